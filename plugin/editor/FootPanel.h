#pragma once
// The foot bar: the link switch, the voicing bar between its clefs, and the timbre value box.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HeadPanel.h"
#include "editor/ValueBox.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;

// A slide switch labelled "Link" for the pitch/timbre link: a click toggles it, a drag sets
// it by the side the pointer ends on.
class DimensionLinkButton : public MinSizedNotScalable, public juce::ChangeListener, public juce::SettableTooltipClient
{
public:
    explicit DimensionLinkButton(TessalinePluginEditorV2& editor);
    ~DimensionLinkButton() override;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    bool isSwitchedOn() const noexcept { return isOn; }

private:
    void send();

    TessalinePluginEditorV2& editor;
    TessalineParameters* linkedParameter;
    bool isOn;
    bool wasDragged = false;
    juce::Font font;
};

// Connects the voicing bar to its parameter: the user's moves go out, change messages in.
class SliderController : public juce::Slider::Listener, public juce::ChangeListener
{
public:
    SliderController(TessalinePluginEditorV2& editor, TessalineParameters* parameter, juce::Slider& slider);
    ~SliderController() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    TessalinePluginEditorV2& editor;
    TessalineParameters* parameter;
    juce::Slider& slider;
    float lastValue = 0.0f;
};

class InputSliderWithLabels : public MinSizedNotScalable
{
public:
    explicit InputSliderWithLabels(TessalinePluginEditorV2& editor);
    ~InputSliderWithLabels() override;

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paintOverChildren(juce::Graphics& g) override;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    TessalinePluginEditorV2& editor;
    TessalineParameters* voicingParameter;
    juce::Slider slider;
    SliderController controller;
    juce::Image trebleClef;
    juce::Image bassClef;
};

namespace Panel
{

class FootPanel : public HeadAndFootPanel
{
public:
    explicit FootPanel(TessalinePluginEditorV2& editor);

    void saveState(juce::XmlElement& element) const;
    void restoreState(const juce::XmlElement& element);

    DimensionLinkButton& getLinkButton() noexcept { return linkButton; }
    InputSliderWithLabels& getVoicingSlider() noexcept { return voicingSlider; }
    TextBoxCombo& getTimbreBox() noexcept { return timbreBox; }

private:
    TessalinePluginEditorV2& editor;
    DimensionLinkButton linkButton;
    InputSliderWithLabels voicingSlider;
    TextBoxCombo timbreBox;
};

} // namespace Panel
} // namespace TessalinePitchV2
