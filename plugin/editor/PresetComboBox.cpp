/*
 * Drives the head bar's preset menu. The box opens its own modal list instead of the stock popup,
 * and a chosen row comes back through the completion callback as an asynchronous selection, which
 * the box's own listener turns into pitch and timbre values. The list is a CustomComboBoxMenu
 * placed under the box, inside the nearest ancestor that holds it or else on the desktop, and it
 * is deleted by the modal manager once it leaves the modal state. On each editor broadcast, a
 * pitch that no longer equals the last preset's value puts the box back to id 1.
 */
#include "editor/PresetComboBox.h"

#include <cmath>

#include "editor/EditorPalette.h"
#include "editor/TessalinePluginEditorV2.h"
#include "toolkit/vntLookAndFeel.h"
#include "processor/TessalineParameters.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
const juce::Colour rowColour{ palette::idleText };
const juce::Colour rowHoverColour{ 0xffcdcdcd };

// The menu is drawn by the toolkit's look-and-feel as the box opened downwards.
void paintMenuBackground(juce::Graphics& g, int width, int height, juce::ComboBox& box)
{
    // Any other look-and-feel leaves the background unpainted; only the rows and the highlight
    // band are drawn.
    if (auto* lf = dynamic_cast<vantor::vntLookAndFeel*>(&box.getLookAndFeel()))
        lf->drawComboBoxMenuBackground(g, width, height, box);
}
} // namespace

// --- combo box --------------------------------------------------------------------------

CustomizedComboBox::CustomizedComboBox(const juce::String& name) : juce::ComboBox(name)
{
    setEditableText(false);
}

CustomizedComboBox::~CustomizedComboBox()
{
    // The menu outlives no box: it is dismissed and the modal manager deletes it.
    if (auto* menu = openMenu.getComponent())
        menu->dismiss();
}

CustomComboBoxMenu* CustomizedComboBox::getOpenMenu() const noexcept
{
    return openMenu.getComponent();
}

void CustomizedComboBox::mouseEnter(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter(e);
    hovered = true;
    repaint();
}

void CustomizedComboBox::mouseExit(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit(e);
    hovered = false;
    repaint();
}

// Claims every point inside its own bounds and none outside, so a press anywhere on the box
// reaches it.
bool CustomizedComboBox::hitTest(int x, int y)
{
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

void CustomizedComboBox::showPopup()
{
    // A second open request while the list is up is ignored; popupShown is cleared only by the
    // completion below.
    if (popupShown)
        return;
    popupShown = true;

    // No modal loop: the modal state's completion closes the box's popup and applies the
    // choice, reaching the box only while it still exists.
    auto completion = [safeBox = juce::Component::SafePointer<CustomizedComboBox>(this)](int result)
    {
        if (auto* box = safeBox.getComponent())
        {
            box->popupShown = false;
            box->hidePopup();
            box->repaint();
            // Result 0 means the list closed with no choice. The asynchronous notification reaches
            // comboBoxChanged later, from the message loop.
            if (result != 0)
                box->setSelectedId(result, juce::sendNotificationAsync);
        }
    };
    auto* menu = new CustomComboBoxMenu(std::move(completion), *this);
    // Rows start at item index 1, so the first item gets no row, and each row gets id index + 1:
    // with four items, rows are indexes 1 to 3 with ids 2 to 4, and the row whose id equals the
    // selection is bold.
    for (int i = 2; i <= getNumItems(); ++i)
        menu->addRow(getItemText(i - 1), i, i == getSelectedId());
    // Kept as a safe pointer so the destructor can dismiss the list; it reads null once the modal
    // manager has deleted the menu.
    openMenu = menu;
    menu->showModal();
}

// --- preset box -------------------------------------------------------------------------

ComboBoxTP::ComboBoxTP(const juce::String& name, TessalinePluginEditorV2& e)
    : CustomizedComboBox(name),
      editor(e),
      pitchParameter(e.findParameterByIndex(pitchDefinition.index)),
      timbreParameter(e.findParameterByIndex(timbreDefinition.index)),
      linkedParameter(e.findParameterByIndex(dimensionLinkDefinition.index)),
      presetPitchValue(pitchDefinition.defaultValue)
{
    // The box listens to itself to turn selections into parameter values, and to the editor to
    // notice pitch changes made elsewhere. Any parameter looked up above may be null, which
    // comboBoxChanged and changeListenerCallback check before use.
    addListener(this);
    editor.addChangeListener(this);
    setTooltip(presetTooltip);
    // The child label takes the mouse over the text, so it carries the tooltip too.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* label = dynamic_cast<juce::Label*>(getChildComponent(i)))
            label->setTooltip(presetTooltip);
}

ComboBoxTP::~ComboBoxTP()
{
    editor.removeChangeListener(this);
    removeListener(this);
}

void ComboBoxTP::addPresetItems()
{
    // Rows without a name are skipped, but the id stays row + 1, so comboBoxChanged can index
    // factoryPresets[id - 1] directly.
    for (size_t row = 0; row < factoryPresets.size(); ++row)
        if (factoryPresets[row].name.isNotEmpty())
            addItem(factoryPresets[row].name, int(row) + 1);
    setTextWhenNothingSelected(factoryPresets[0].name);
    setTextWhenNoChoicesAvailable("Select Presett");
    // No notification, so filling the list sends nothing to the parameters.
    setSelectedId(1, juce::dontSendNotification);
}

void ComboBoxTP::comboBoxChanged(juce::ComboBox* box)
{
    if (box != this || pitchParameter == nullptr || timbreParameter == nullptr || linkedParameter == nullptr)
        return;
    const int id = getSelectedId();
    // Id 0 (nothing selected) has no row, like negative ids.
    if (id <= 0 || id > int(factoryPresets.size()))
        return;
    // Maps the factor onto the normalised pitch: factor 1 gives 0.5, factor 2 gives 1.0 and factor
    // 0.5 gives 0.0.
    presetPitchValue = float((std::log2(double(factoryPresets[size_t(id - 1)].pitchFactor)) + 1.0) / 2.0);
    // Each value sent goes inside a gesture of its own, as the other controls send theirs:
    // hosts record what a control sends only between begin and end.
    timbreParameter->beginChangeGesture();
    // The gestures nest: the timbre's opens first and closes last.
    pitchParameter->beginChangeGesture();
    if (linkedParameter->getValue() > 0.5f)
    {
        // Re-linking at equal values makes the offset 0: the timbre then follows the pitch.
        linkedParameter->setValue(0.0f);
        pitchParameter->setValue(0.5f);
        timbreParameter->setValue(0.5f);
        linkedParameter->setValue(1.0f);
    }
    else
    {
        // Unlinked, the timbre is sent its own present value, so its gesture still carries a send.
        timbreParameter->setValue(timbreParameter->getValue());
    }
    pitchParameter->setValue(presetPitchValue);
    // The values held: the pitch chosen and the timbre where the link has taken it.
    timbreParameter->tellListeners();
    pitchParameter->tellListeners();
    pitchParameter->endChangeGesture();
    timbreParameter->endChangeGesture();
    editor.keepStateWithProcessor();
}

void ComboBoxTP::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // There is nothing to reset when the pitch still equals the last preset's value or the box
    // already shows id 1.
    if (pitchParameter == nullptr || pitchParameter->getValue() == presetPitchValue || getSelectedId() == 1)
        return;
    // Without notification, so this reset does not reach comboBoxChanged.
    setSelectedId(1, juce::dontSendNotification);
    editor.keepStateWithProcessor();
}

void ComboBoxTP::saveState(juce::XmlElement& element) const
{
    // Stores the selected id as text; it is 0 when nothing is selected.
    element.setAttribute("ComboBoxPreset", juce::String(getSelectedId()));
}

void ComboBoxTP::restoreState(const juce::XmlElement& element)
{
    const int id = element.getIntAttribute("ComboBoxPreset", 0);
    // The stored id is applied as an item index: id 3 selects index 2, and a missing attribute
    // gives index -1, which selects nothing.
    setSelectedItemIndex(id - 1, juce::dontSendNotification);
    // The restored pitch becomes the reference value, so changeListenerCallback keeps the restored
    // choice until the pitch is moved.
    if (pitchParameter != nullptr)
        presetPitchValue = pitchParameter->getValue();
}

// --- popup ------------------------------------------------------------------------------

CustomComboBoxMenu::CustomComboBoxMenu(std::function<void(int)> completion, CustomizedComboBox& box)
    : completionCallback(std::move(completion)), comboBox(&box)
{
    setName("PresetMenu");
    // Listens to its children too: the rows' enter, exit and up events arrive here with the row as
    // eventComponent.
    addMouseListener(this, true);
}

CustomComboBoxMenu::~CustomComboBoxMenu()
{
    removeMouseListener(this);
}

void CustomComboBoxMenu::addRow(const juce::String& text, int id, bool selected)
{
    auto* row = rows.add(new juce::Label({}, text));
    // The id travels as the row's component ID and is read back in mouseUp.
    row->setComponentID(juce::String(id));
    row->setJustificationType(juce::Justification::centredLeft);
    row->setColour(juce::Label::textColourId, rowColour);
    // Without the box, the row falls back to a 15-point font.
    auto font = comboBox != nullptr ? getLookAndFeel().getComboBoxFont(*comboBox) : juce::Font(15.0f);
    if (selected)
        font = font.boldened();
    row->setFont(font);
    // Rows take clicks themselves, which lets rowOf match them by eventComponent.
    row->setInterceptsMouseClicks(true, false);
    addAndMakeVisible(row);
    // The choice starts at the current selection, so a plain dismissal returns it rather than 0.
    if (selected)
        chosenId = id;
}

void CustomComboBoxMenu::showModal()
{
    auto* box = comboBox.getComponent();
    if (box == nullptr)
        return;
    const auto boxScreen = box->getScreenBounds();
    // The menu starts at the box's top edge and is as wide as the box: three rows under a 22-high
    // box make 6 + 75 + 22 = 103 pixels of height.
    const juce::Rectangle<int> area(boxScreen.getX(), boxScreen.getY(), box->getWidth(),
                                    std::max(0, bottomPadding + 25 * rows.size() + box->getHeight()));

    juce::Component* parent = nullptr;
    // The nearest ancestor that holds the whole area on screen hosts the menu as a child, in its
    // own coordinates; when none does, the menu becomes a desktop window at screen coordinates.
    for (auto* c = box->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->getScreenBounds().contains(area))
        {
            parent = c;
            break;
        }
    if (parent != nullptr)
    {
        parent->addChildComponent(this);
        setBounds(parent->getLocalArea(nullptr, area));
    }
    else
    {
        setBounds(area);
        addToDesktop(0);
    }
    setVisible(true);
    setAlwaysOnTop(true);
    toFront(false);
    auto callback = completionCallback;
    // The modal callback holds its own copy of the completion. The first true gives the menu
    // keyboard focus, and the last deletes it once it leaves the modal state.
    enterModalState(true, juce::ModalCallbackFunction::create([callback](int result) { callback(result); }), true);
}

void CustomComboBoxMenu::resized()
{
    // Rows begin under the strip that the box's height covers, 25 high each, cut to what is left
    // and inset 20 at both sides: in a 128 by 103 menu over a 22-high box, three 88-wide rows sit
    // at y 22, 47 and 72, and 6 pixels remain.
    const int top = comboBox != nullptr ? comboBox->getHeight() : 0;
    int y = top;
    for (auto* row : rows)
    {
        const int h = std::min(25, std::max(0, getHeight() - y));
        row->setBounds(20, y, std::max(0, getWidth() - 40), h);
        y += h;
    }
}

void CustomComboBoxMenu::paint(juce::Graphics& g)
{
    if (auto* box = comboBox.getComponent())
        paintMenuBackground(g, getWidth(), getHeight(), *box);
    // 0 stands for no hovered row; the band is 25 high and starts 12 above the row's centre.
    if (highlightCentreY != 0)
    {
        g.setColour(juce::Colour(0xff808080));
        g.fillRect(2, highlightCentreY - 12, getWidth() - 4, 25);
    }
}

juce::Label* CustomComboBoxMenu::rowOf(const juce::MouseEvent& e) const
{
    // Events from the menu itself or from any other component give null.
    for (auto* row : rows)
        if (e.eventComponent == row)
            return row;
    return nullptr;
}

void CustomComboBoxMenu::mouseEnter(const juce::MouseEvent& e)
{
    if (auto* row = rowOf(e))
    {
        row->setColour(juce::Label::textColourId, rowHoverColour);
        // Records where the band goes; paint draws it.
        highlightCentreY = row->getBounds().getCentreY();
        repaint();
    }
}

void CustomComboBoxMenu::mouseExit(const juce::MouseEvent& e)
{
    if (auto* row = rowOf(e))
    {
        row->setColour(juce::Label::textColourId, rowColour);
        highlightCentreY = 0;
        repaint();
    }
}

void CustomComboBoxMenu::mouseUp(const juce::MouseEvent& e)
{
    if (auto* row = rowOf(e))
    {
        // Leaving the modal state first: hiding a modal component ends it without a result.
        chosenId = row->getComponentID().getIntValue();
        exitModalState(chosenId);
        setVisible(false);
    }
    else if (e.eventComponent == this)
    {
        // Hiding ends the modal state with no choice.
        setVisible(false);
    }
}

void CustomComboBoxMenu::inputAttemptWhenModal()
{
    // Any input outside the menu while it is modal closes it with the current choice.
    dismiss();
}

void CustomComboBoxMenu::dismiss()
{
    // Exits only while the menu is still among the modal components; it is hidden in either case.
    if (isCurrentlyModal(false))
        exitModalState(chosenId);
    setVisible(false);
}

} // namespace TessalinePitchV2
