#pragma once
// The preset menu of the head bar: a combo box that sets the pitch factor from the factory
// presets and shows its list in a popup of its own, drawn as the box opened downwards.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;
class CustomComboBoxMenu;

class CustomizedComboBox : public juce::ComboBox
{
public:
    explicit CustomizedComboBox(const juce::String& name);
    ~CustomizedComboBox() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void showPopup() override;

    bool isPopupShown() const noexcept { return popupShown; }
    bool isHovered() const noexcept { return hovered; }
    // The open popup, or null.
    CustomComboBoxMenu* getOpenMenu() const noexcept;

private:
    bool popupShown = false;
    bool hovered = false;
    juce::Component::SafePointer<CustomComboBoxMenu> openMenu;
};

class ComboBoxTP : public CustomizedComboBox, private juce::ComboBox::Listener, public juce::ChangeListener
{
public:
    ComboBoxTP(const juce::String& name, TessalinePluginEditorV2& editor);
    ~ComboBoxTP() override;

    // One item per named preset, id = row + 1; "Select Preset" (id 1) selected.
    void addPresetItems();

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void saveState(juce::XmlElement& element) const;
    void restoreState(const juce::XmlElement& element);

    float getPresetPitchValue() const noexcept { return presetPitchValue; }

    static constexpr int preferredWidth = 128;
    static constexpr int preferredHeight = 22;

private:
    void comboBoxChanged(juce::ComboBox* box) override;

    TessalinePluginEditorV2& editor;
    TessalineParameters* pitchParameter;
    TessalineParameters* timbreParameter;
    TessalineParameters* linkedParameter;
    float presetPitchValue;
};

// The popup's list: the box's own strip at the top, one row per preset below it. It owns
// itself while modal and is deleted when dismissed.
class CustomComboBoxMenu : public juce::Component
{
public:
    CustomComboBoxMenu(std::function<void(int)> completion, CustomizedComboBox& box);
    ~CustomComboBoxMenu() override;

    void addRow(const juce::String& text, int id, bool selected);
    // Places the menu below the box and enters the modal state.
    void showModal();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void inputAttemptWhenModal() override;

    int getNumRows() const noexcept { return rows.size(); }
    juce::Label* getRow(int i) const noexcept { return rows[i]; }
    int getChosenId() const noexcept { return chosenId; }
    // Leaves the modal state with the current choice.
    void dismiss();

private:
    juce::Label* rowOf(const juce::MouseEvent& e) const;

    std::function<void(int)> completionCallback;
    juce::Component::SafePointer<CustomizedComboBox> comboBox;
    juce::OwnedArray<juce::Label> rows;
    int highlightCentreY = 0;
    int bottomPadding = 6;
    int chosenId = 0;
};

} // namespace TessalinePitchV2
