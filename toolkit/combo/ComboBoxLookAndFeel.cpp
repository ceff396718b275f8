/*
 * Draws a combo box and its popup as one joined shape. menuPosition finds the open popup, a modal
 * component named "menu", and tells whether it lies below or above the owner. drawComboBox,
 * drawPopupMenuBackground and the edit buttons set their corners and open sides from that answer.
 * Popup and button colours come from the owner through ownerColour, while the box shapes, outlines
 * and fills come from drawHelpers.
 */
#include "toolkit/combo/ComboBoxLookAndFeel.h"

#include <cmath>

#include "toolkit/DrawingHelpers.h"

namespace vantor
{
namespace
{
// Each of red, green and blue moves 2/7 of the way to white.
juce::Colour lightened (juce::Colour c)
{
    return liftedTowardsWhite (c, 0.714286);
}

// Every click on the text goes to the combo box.
struct MouseTransparentLabel : juce::Label
{
    bool hitTest (int, int) override { return false; }
};
} // namespace

ComboBoxLookAndFeel::ComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* ownerToUse)
    : DrawHelperLookAndFeel (helpers), owner (ownerToUse)
{
}

juce::Colour ComboBoxLookAndFeel::ownerColour (int colourId) const
{
    // With an owner, uses the owner's own colour or else its look-and-feel's, without looking at
    // parent components; with no owner, uses this look-and-feel's table.
    return owner != nullptr ? owner->findColour (colourId, false) : findColour (colourId);
}

int ComboBoxLookAndFeel::menuPosition() const
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    if (modal.getNumModalComponents() <= 0 || owner == nullptr)
        return noMenu;

    // Only the topmost modal component counts, and only if it is named "menu"; any other modal
    // component gives noMenu.
    auto* menu = modal.getModalComponent (0);
    if (menu == nullptr || menu->getName() != "menu")
        return noMenu;

    const int ownerCentre = owner->getScreenY() + owner->getHeight() / 2;
    const int menuCentre = menu->getScreenY() + menu->getHeight() / 2;
    // Compares vertical centres in screen coordinates: owner centre 100 and menu centre 180 give
    // menuBelow, and equal centres give menuAbove.
    return ownerCentre < menuCentre ? menuBelow : menuAbove;
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool popupShown = box.isPopupActive();
    const int position = menuPosition();
    int edges = connectedEdges;
    // While the popup is open, the box's edge facing it is marked connected, so the two meet with
    // square corners.
    if (popupShown)
        edges |= position == menuAbove ? juce::Button::ConnectedOnTop : juce::Button::ConnectedOnBottom;

    // True while the mouse is over the box or any of its children, or while the popup is open.
    const bool highlighted = box.isMouseOver (true) || popupShown;
    drawHelpers.drawBox (g, { 0.0f, 0.0f, (float) width, (float) height }, false, highlighted, true, edges);

    const juce::Rectangle<float> arrowArea ((float) buttonX + 0.5f, (float) buttonY + 0.5f,
                                            (float) juce::jmax (0, buttonW - 1), (float) juce::jmax (0, buttonH - 1));
    const auto style = drawHelpers.getStyle (box.isEnabled());
    const auto arrowColour = highlighted ? style.outlineHighlightedColour : style.outlineColour;
    // The last flag is false only while the popup is open below the box, so only then is the arrow
    // drawn differently.
    DrawHelpers::drawArrow (g, arrowArea, arrowColour, 0.4f, 0.707f, ! (popupShown && position == menuBelow));

    g.setColour (arrowColour);
    // The divider left of the arrow uses the enabled outline thickness even on a disabled box.
    g.drawLine ((float) buttonX + 0.5f, 0.0f, (float) buttonX + 0.5f, (float) juce::jmax (0, buttonH - 1),
                drawHelpers.getStyle (true).outlineThickness);
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (font != nullptr)
        return *font;
    return juce::Font (0.8f * (float) box.getHeight());
}

juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&) { return new MouseTransparentLabel(); }

void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = juce::jmax (0, box.getHeight() - 1);
    const int c = (int) (0.8 * h);
    // Example: a box 100 x 26 gives h 25 and c 20, so the label takes (0, 1, 80, 25). jmin keeps
    // the width from going negative on very narrow boxes.
    label.setBounds (0, 1, box.getWidth() - juce::jmin (box.getWidth(), c), h);
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, isColourSpecified (juce::Label::textColourId)
                                                    ? findColour (juce::Label::textColourId)
                                                    : juce::Colours::black);
    // The border is set only when it differs, so repeated positioning leaves an unchanged label
    // alone.
    if (label.getBorderSize() != labelBorder)
        label.setBorderSize (labelBorder);
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const auto corner = drawHelpers.getStyle (true).cornerSize;
    // Traces three sides and leaves out the side facing the box. Each open end reaches one pixel
    // past the edge, so the outline meets the box's.
    const auto path = menuPosition() == menuAbove
                          ? createRoundedPolyline ({ { 0.0f, h + 1.0f }, { 0.0f, 0.0f }, { w, 0.0f }, { w, h + 1.0f } },
                                                   corner, false)
                          : createRoundedPolyline ({ { 0.0f, -1.0f }, { 0.0f, h }, { w, h }, { w, -1.0f } }, corner, false);

    g.setColour (ownerColour (juce::PopupMenu::backgroundColourId));
    g.fillPath (path);
    drawHelpers.drawOutline (g, path, false, true, true);
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                             bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        const int t = (int) drawHelpers.getStyle (true).outlineThickness;
        g.setColour (ownerColour (juce::PopupMenu::highlightedBackgroundColourId));
        // The highlight is inset by the outline thickness on the left and right, so it does not
        // cover the menu's outline.
        g.fillRect (area.getX() + t, area.getY(), juce::jmax (0, area.getWidth() - 2 * t), juce::jmax (0, area.getHeight()));
    }
    g.setColour (ownerColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId));
    if (isTicked)
        g.setFont (g.getCurrentFont().boldened());
    g.drawText (text, area, juce::Justification::centred, true);
}

void ComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    idealHeight = standardMenuItemHeight;
    // The text is ignored: every item asks for a width of twice the standard height, e.g. 48 x 24
    // for a height of 24.
    idealWidth = 2 * standardMenuItemHeight;
}

void ComboBoxLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int, int width, int,
                                         bool isVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                         bool isMouseDown)
{
    if (! isVertical)
        return;
    auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver || isMouseDown)
        colour = lightened (colour);
    g.setColour (colour);
    // Only a vertical bar is drawn; its thumb is inset 2 px on each side and lightened under the
    // mouse.
    g.fillRect (x + 2, thumbStartPosition, juce::jmax (0, width - 4), juce::jmax (0, thumbSize));
}

void ComboBoxLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (drawHelpers.getStyle (true).fillColour);
    g.fillRect (0, 0, editor.getWidth(), editor.getHeight());
}

void ComboBoxLookAndFeel::drawAddButton (juce::Graphics& g, juce::Button& b) { drawEditButton (g, b, addKind); }
void ComboBoxLookAndFeel::drawDeleteButton (juce::Graphics& g, juce::Button& b) { drawEditButton (g, b, deleteKind); }
void ComboBoxLookAndFeel::drawItemDeleteButton (juce::Graphics& g, juce::Button& b) { drawEditButton (g, b, itemDeleteKind); }

void ComboBoxLookAndFeel::drawEditButton (juce::Graphics& g, juce::Button& button, int kind)
{
    DrawHelpers::ScopedConfiguration scope (drawHelpers);
    auto& style = scope.getConfiguration().enabled;

    bool active = button.getToggleState();
    if (kind == itemDeleteKind)
    {
        auto* row = button.getParentComponent();
        // An item's delete button counts as active while the mouse is anywhere over its parent
        // component, not just over the button itself.
        active = row != nullptr && row->isMouseOver (true);
    }
    const bool over = button.isMouseOver();

    auto fill = style.fillColour;
    if (over && button.isEnabled())
        fill = lightened (fill);
    if (active)
    {
        fill = ownerColour (kind == addKind ? (int) EditableComboBox::addButtonOnColourId
                                            : (int) EditableComboBox::deleteButtonOnColourId);
        if (kind == itemDeleteKind && over)
            fill = fill.withSaturation (juce::jmin (1.0f, fill.getSaturation() * 1.5f));
    }
    // The sign is white only on active delete buttons; the add button's sign is always black.
    const auto sign = active && kind != addKind ? juce::Colour (0xffffffff) : juce::Colour (0xff000000);

    style.cornerSize -= 2.0f;
    const float corner = juce::jmax (0.0f, style.cornerSize);

    const int w = button.getWidth(), h = button.getHeight();
    juce::Rectangle<int> r;
    juce::Path shape;
    if (active || kind == itemDeleteKind)
    {
        // Odd sizes shift the inset square by one pixel: width 21 gives x 3 and width 15, width 20
        // gives x 2 and width 16, and both centres land at 10.
        const int px = w % 2, py = h % 2;
        r = { 2 + px, 2 + py, juce::jmax (0, w - 2 * px - 4), juce::jmax (0, h - 2 * py - 4) };
        shape.addRectangle (r);
    }
    else
    {
        // Inactive add and delete buttons are tabs along the top. With the menu below, they lose a
        // pixel of height and round only one bottom corner, left for add and right for delete. For
        // width 20, add starts at 3 and delete at 1, both 16 wide.
        const bool below = menuPosition() == menuBelow;
        const int x = kind == addKind ? 3 : 1;
        const int width = kind == addKind ? juce::jmax (0, juce::jmax (0, w - 3) - 1) : juce::jmax (0, juce::jmax (0, w - 1) - 3);
        r = { x, 0, width, juce::jmax (0, h - 2 - (below ? 1 : 0)) };
        shape.addRoundedRectangle ((float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(),
                                   corner, corner, false, false, kind == addKind && below,
                                   kind == deleteKind && below);
    }
    g.setColour (fill);
    g.fillPath (shape);

    const int cx = r.getX() + r.getWidth() / 2, cy = r.getY() + r.getHeight() / 2;
    // The sign's half-length is 0.35 of the shorter side: a 16 x 12 area gives 4, so the line
    // through the centre is 8 px long.
    const int a = juce::roundToInt (0.35 * juce::jmin (r.getWidth(), r.getHeight()));
    g.setColour (sign);
    g.drawLine ((float) (cx - a), (float) cy, (float) (cx + a), (float) cy, 2.0f);
    if (kind == addKind)
        g.drawLine ((float) cx, (float) (cy - a), (float) cx, (float) (cy + a), 2.0f);
}
} // namespace vantor
