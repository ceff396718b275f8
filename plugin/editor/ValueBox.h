#pragma once
// The numeric value boxes of the head and foot bars: a parameter (Pitch or Timbre) shown and
// typed in semitones or in percent, with a button that switches the unit.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MinSizedComponent.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;

// Units of a value box.
enum ValueUnit
{
    percentUnit = 0,
    semitonesUnit = 1
};

// v with two decimals and a '.' as the decimal mark whatever the process locale is; values
// from 0 up carry a "+", negative ones are padded to six characters.
juce::String formatSignedValue(double v);
// A normalised value (0..1, a shift of -12..+12 semitones) as the text of a unit.
juce::String normalisedValueToText(float value, int unit);
// A typed value of a unit as a normalised value (not limited); ',' and '.' both read as the
// decimal mark, whatever the process locale is.
float textToNormalisedValue(const juce::String& text, int unit);

class ChangeUnit : public juce::Component, public juce::SettableTooltipClient
{
public:
    ChangeUnit();

    void setUnit(int u) noexcept { unit = u; }
    int getUnit() const noexcept { return unit; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

private:
    void repaintBox();

    juce::Image noteImage;
    juce::Image percentImage;
    int unit = semitonesUnit;
};

class TextBoxCombo : public MinSizedComponent, public juce::Label::Listener, public juce::ChangeListener
{
public:
    TextBoxCombo(TessalinePluginEditorV2& editor, const ParameterDefinition& definition);
    ~TextBoxCombo() override;

    void resizeTo(int width, int height) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label* label, juce::TextEditor& textEditor) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Rewrites the text and the tooltip for the current unit.
    void refreshText();
    // The unit button was clicked.
    void unitChanged();

    void saveState(juce::XmlElement& element) const;
    void restoreState(const juce::XmlElement& element);

    int getUnit() const noexcept { return unitButton.getUnit(); }
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    ChangeUnit& getUnitButton() noexcept { return unitButton; }

private:
    bool isPitch() const noexcept;

    TessalinePluginEditorV2& editor;
    TessalineParameters* parameter;
    juce::Label nameLabel;
    juce::Label valueLabel;
    ChangeUnit unitButton;
    // No parameter value is negative: the first change message always writes the text.
    float lastShownValue = -1.0f;
};

} // namespace TessalinePitchV2
