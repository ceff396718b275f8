/*
 * The head bar and its view selector. A view button's press asks its parent ViewSelektor to select
 * it. The selector switches the editor's view and marks that button alone as selected, then paints
 * the separators between buttons from their selection and hover state. HeadAndFootPanel lays out
 * exactly five children by index: item, spacer, item, spacer, item. HeadPanel fills it with the
 * selector, preset box and pitch box, and saves each under its own child element.
 */
#include "editor/HeadPanel.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorPalette.h"
#include "editor/TessalinePluginEditorV2.h"
#include "processor/TessalinePitchConstants.h"
#include "toolkit/DrawingHelpers.h"

namespace TessalinePitchV2
{

namespace
{
const juce::Colour idleColour{ palette::idleText };
const juce::Colour idleOutline{ palette::outline };
const juce::Colour hoverOutline{ palette::outlineHover };
const juce::Colour pressedOutline{ palette::selected };
} // namespace

// --- view buttons -----------------------------------------------------------------------

SelectViewButton::SelectViewButton(const juce::String& name, int iconHeight, int iconLeft, int width,
                                   const juce::String& tooltip)
    : iconArea(iconLeft + 1, 5, 13, iconHeight), viewName(name)
{
    // The icon box is 13 wide at y = 5: (6, 5, 13, 3) for simple, (6, 5, 13, 13) for normal and
    // (2, 5, 13, 13) for advanced.
    setName(name + "Button");
    minWidth = width;
    minHeight = 22;
    setTooltip(tooltip);
}

juce::Colour SelectViewButton::fillColour() const
{
    // Selected takes precedence over hover and hover over rest; outlineColour follows the same
    // order.
    return selected ? juce::Colour(0xfff1f1f1) : isMouseOver() ? pressedOutline : idleColour;
}

juce::Colour SelectViewButton::outlineColour() const
{
    return selected ? pressedOutline : isMouseOver() ? hoverOutline : idleOutline;
}

void SelectViewButton::strokeOutline(juce::Graphics& g, std::initializer_list<juce::Point<float>> points) const
{
    g.setColour(outlineColour());
    // Draws an open polyline, so an unlisted edge stays undrawn. The simple button leaves its
    // right edge open and the advanced its left; the selector's separators draw the edges between
    // buttons.
    g.strokePath(vantor::createRoundedPolyline(points, 4.0f, false),
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SelectViewButton::paint(juce::Graphics& g)
{
    g.setColour(fillColour());
    g.fillRect(iconArea);
    paintShape(g);
}

void SelectViewButton::repaintSelector()
{
    // The separators depend on this button's state but are painted by the selector, so the whole
    // selector repaints.
    if (auto* selector = getParentComponent())
        selector->repaint();
}

void SelectViewButton::mouseDown(const juce::MouseEvent&)
{
    selected = true;
    // Outside a ViewSelektor, a press only marks this button.
    if (auto* selector = dynamic_cast<ViewSelektor*>(getParentComponent()))
        selector->select(*this);
    repaintSelector();
}

void SelectViewButton::mouseEnter(const juce::MouseEvent&)
{
    repaintSelector();
}

void SelectViewButton::mouseExit(const juce::MouseEvent&)
{
    repaintSelector();
}

SelectSimpleViewButton::SelectSimpleViewButton() : SelectViewButton("SimpleView", 3, 5, 24, simpleViewTooltip) {}

void SelectSimpleViewButton::paintShape(juce::Graphics& g)
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    strokeOutline(g, { { w, 0.5f }, { 0.5f, 0.5f }, { 0.5f, h - 0.5f }, { w, h - 0.5f } });
}

SelectNormalViewButton::SelectNormalViewButton() : SelectViewButton("NormalView", 13, 5, 25, normalViewTooltip) {}

void SelectNormalViewButton::paintShape(juce::Graphics& g)
{
    g.setColour(outlineColour());
    g.drawRect(getLocalBounds(), 1);
}

SelectAdvancedViewButton::SelectAdvancedViewButton()
    : SelectViewButton("AdvancedView", 13, 1, 24, advancedViewTooltip)
{
}

void SelectAdvancedViewButton::paintShape(juce::Graphics& g)
{
    // The side column of the icon.
    g.setColour(fillColour());
    // A 3-wide column 2 pixels right of the icon box, at x 17 to 20.
    g.fillRect(iconArea.getRight() + 2, 5, 3, 13);
    const float w = float(getWidth());
    const float h = float(getHeight());
    strokeOutline(g, { { 0.0f, 0.5f }, { w - 0.5f, 0.5f }, { w - 0.5f, h - 0.5f }, { 0.0f, h - 0.5f } });
}

// --- view selector ----------------------------------------------------------------------

ViewSelektor::ViewSelektor(TessalinePluginEditorV2& e) : editor(e)
{
    setName("ViewSelektor");
    for (SelectViewButton* b : { static_cast<SelectViewButton*>(&simpleButton),
                                 static_cast<SelectViewButton*>(&normalButton),
                                 static_cast<SelectViewButton*>(&advancedButton) })
    {
        buttons.add(b);
        b->resizeTo(0, 0);
        // minWidth becomes the sum of the buttons' widths, and placeChildrenSideBySide lines them
        // up in this order.
        minWidth += b->getWidth();
        addAndMakeVisible(b);
    }
    minHeight = simpleButton.getMinHeight();
    placeChildrenSideBySide(*this);
    advancedButton.markSelected();
}

void ViewSelektor::select(SelectViewButton& button)
{
    currentButton = &button;
    // The editor switches view first. Then each button is marked selected or deselected, so only
    // this one stays selected.
    if (&button == &simpleButton)
        editor.showSimpleView();
    else if (&button == &normalButton)
        editor.showNormalView();
    else
        editor.showAdvancedView();
    for (auto* b : buttons)
        if (b == &button)
            b->markSelected();
        else
            b->markDeselected();
    repaint();
}

void ViewSelektor::saveState(juce::XmlElement& element) const
{
    element.setAttribute("View", currentButton->getViewName());
}

void ViewSelektor::restoreState(const juce::XmlElement& element)
{
    const auto view = element.getStringAttribute("View");
    // A missing or unknown view name falls back to the advanced view.
    SelectViewButton& button = view == simpleButton.getViewName()   ? static_cast<SelectViewButton&>(simpleButton)
                               : view == normalButton.getViewName() ? static_cast<SelectViewButton&>(normalButton)
                                                                    : static_cast<SelectViewButton&>(advancedButton);
    button.markSelected();
    select(button);
}

void ViewSelektor::paint(juce::Graphics& g)
{
    drawFramedBox(g, getLocalBounds(), 4.0f, juce::Colour(palette::boxFill));
}

juce::Colour ViewSelektor::separatorColour(SelectViewButton& a, SelectViewButton& b) const
{
    // A selected neighbour takes precedence over hover, so the selected button's edges stay
    // bright.
    if (a.isSelectedButton() || b.isSelectedButton())
        return pressedOutline;
    return a.isMouseOver() || b.isMouseOver() ? hoverOutline : idleOutline;
}

void ViewSelektor::paintOverChildren(juce::Graphics& g)
{
    const int h = getHeight();
    // With widths 24 and 25, x1 = 24 and x2 = 48, the normal button's first and last columns; both
    // are kept within the selector's width.
    const int x1 = std::min(getWidth(), simpleButton.getWidth());
    g.setColour(separatorColour(simpleButton, normalButton));
    g.fillRect(x1, 0, 1, h);
    const int x2 = x1 + std::min(getWidth() - x1, normalButton.getWidth() - 1);
    g.setColour(separatorColour(normalButton, advancedButton));
    g.fillRect(x2, 0, 1, h);
}

namespace Panel
{

// --- bars -------------------------------------------------------------------------------

HeadAndFootPanel::HeadAndFootPanel()
{
    // Bars are not focus containers by default; HeadPanel makes itself a keyboard focus container.
    setFocusContainerType(FocusContainerType::none);
}

void HeadAndFootPanel::addItem(juce::Component* component)
{
    if (component != nullptr)
        addAndMakeVisible(component);
    // A spacer follows each item until there are five children, and a null item still gets its
    // spacer.
    if (getNumChildComponents() <= 4)
        addAndMakeVisible(spacers.add(new SpaceArea()));
}

void HeadAndFootPanel::resized()
{
    // Any other child count leaves the layout as it is.
    if (getNumChildComponents() != 5)
        return;
    auto* left = getChildComponent(0);
    auto* spacer1 = getChildComponent(1);
    auto* centre = getChildComponent(2);
    auto* spacer2 = getChildComponent(3);
    auto* right = getChildComponent(4);

    // The centre item is centred and the spacers fill the gaps, while the left item keeps its own
    // position. At width 400, with a 73-wide left item at x 0 and a 128-wide centre, the centre
    // starts at 136 and spacer 1 spans 73 to 136.
    centre->setCentrePosition(getLocalBounds().getCentre());
    spacer1->setBounds(left->getRight(), spacer1->getY(), centre->getX() - left->getRight(), spacer1->getHeight());
    const int start = centre->getRight();
    spacer2->setBounds(start, spacer2->getY(), getWidth() - right->getWidth() - start, spacer2->getHeight());
    // The right item takes spacer 2's y and height and runs to the bar's end.
    right->setBounds(spacer2->getRight(), spacer2->getY(), getWidth() - spacer2->getRight(), spacer2->getHeight());
}

HeadPanel::HeadPanel(TessalinePluginEditorV2& editor)
    : viewSelektor(editor), presetBox("PresetBox", editor), pitchBox(editor, pitchDefinition)
{
    setName("HeadPanel");
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    minHeight += 22;

    viewSelektor.resizeTo(0, 0);
    // Items are added left, centre, right, the order resized expects.
    addItem(&viewSelektor);

    presetBox.setColour(juce::ComboBox::textColourId, juce::Colour(palette::idleText));
    presetBox.setSize(128, 22);
    presetBox.addPresetItems();
    addItem(&presetBox);

    pitchBox.resizeTo(0, 0);
    addItem(&pitchBox);
}

void HeadPanel::saveState(juce::XmlElement& element) const
{
    viewSelektor.saveState(*element.createNewChildElement("ViewSelektor"));
    presetBox.saveState(*element.createNewChildElement("PresetComboBox"));
    pitchBox.saveState(*element.createNewChildElement("PitchBox"));
}

void HeadPanel::restoreState(const juce::XmlElement& element)
{
    // Each part is restored only if its element exists; the view comes first.
    if (const auto* selector = element.getChildByName("ViewSelektor"))
        viewSelektor.restoreState(*selector);
    if (const auto* preset = element.getChildByName("PresetComboBox"))
        presetBox.restoreState(*preset);
    if (const auto* pitch = element.getChildByName("PitchBox"))
        pitchBox.restoreState(*pitch);
}

} // namespace Panel
} // namespace TessalinePitchV2
