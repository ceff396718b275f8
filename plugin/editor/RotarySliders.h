#pragma once
// The side column's knobs and the delay unit switch: rotary sliders with their value written
// in the centre and a unit below, one kind bound to a parameter through the editor's change
// messages, one for the feedback delay in milliseconds or note values; and the image buttons
// the unit switch is made of. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;
class ParameterFeedbackDelayTime;
class ParameterIsDelaySynced;

class RotarySlider : public juce::Slider
{
public:
    RotarySlider(const juce::String& unitText, double minimum, double maximum, double interval);

    void paintOverChildren(juce::Graphics& g) override;
    const juce::String& getUnitText() const noexcept { return unitText; }

protected:
    juce::String unitText;
    int textHeight = 12;
};

class RotarySliderConnectedToEditor : public RotarySlider, public juce::ChangeListener
{
public:
    RotarySliderConnectedToEditor(TessalinePluginEditorV2& editor, const ParameterDefinition& definition,
                                  const juce::String& unitText, double minimum, double maximum, double interval);
    ~RotarySliderConnectedToEditor() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void valueChanged() override;
    juce::String getTextFromValue(double v) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    TessalinePluginEditorV2& editor;
    TessalineParameters& parameter;
};

// A unit record: its index (0 milliseconds, 1 synced note values) and its text.
struct DelayUnit
{
    int index;
    juce::String text;
};

class RotarySliderSwitchUnits : public RotarySlider, public juce::ChangeListener
{
public:
    RotarySliderSwitchUnits(TessalinePluginEditorV2& editor, const juce::String& unitText, double minimum,
                            double maximum, double interval);
    ~RotarySliderSwitchUnits() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void valueChanged() override;
    juce::String getTextFromValue(double v) override;
    // From the delay parameter (unit, value) and from the editor (a tempo change the
    // processor announced: the range and the clamped value follow).
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void refreshRange();
    void setUnitText(const juce::String& text);

private:
    TessalinePluginEditorV2& editor;
    ParameterFeedbackDelayTime& delayParameter;
    ParameterIsDelaySynced& syncedParameter;
    bool isSynced;
    DelayUnit unitRecord;
};

class CustomizedImageButton : public juce::ImageButton
{
public:
    CustomizedImageButton();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest(int x, int y) override;
    // The current image's bounds at half size (the artwork is drawn at half its pixels).
    juce::Rectangle<int> getImageArea();

protected:
    juce::Image shownImage(bool down);
    // Draws the shown image centred in box.
    void paintImage(juce::Graphics& g, bool highlighted, bool down, juce::Rectangle<int> box);
    juce::Point<int> imagePosition;
};

class LabeledImageToogleButton : public CustomizedImageButton
{
public:
    LabeledImageToogleButton();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest(int x, int y) override;
    void parentHierarchyChanged() override;
    virtual void setLabelFont(const juce::Font& font);
    juce::Rectangle<int> getPreferredBounds();

    juce::String topLabel, bottomLabel;

protected:
    juce::Font labelFont;
};

class ToggleButtonTP : public LabeledImageToogleButton
{
public:
    ToggleButtonTP();
};

class UnitSelektor : public juce::Button::Listener, public juce::Component, public juce::ChangeListener
{
public:
    explicit UnitSelektor(TessalinePluginEditorV2& editor);
    ~UnitSelektor() override;

    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void resized() override;

    ToggleButtonTP& getToggle() noexcept { return toggle; }

private:
    TessalinePluginEditorV2& editor;
    ParameterIsDelaySynced& syncedParameter;
    ToggleButtonTP toggle;
    bool isSynced;
};

} // namespace TessalinePitchV2
