#pragma once
// The notice that covers the editor's panels while the processor runs below the lowest
// sample rate it shifts at.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessalinePitchV2
{

class SampleRateWarningPage : public juce::Component,
                              public juce::SettableTooltipClient,
                              public juce::ChangeBroadcaster
{
public:
    SampleRateWarningPage();
    void paint(juce::Graphics& g) override;
    const juce::String& getWarningText() const noexcept { return warningText; }

private:
    juce::String warningText;
};

} // namespace TessalinePitchV2
