/*
 * Paints a translucent dark cover over the panels with a centred warning that ends with a fixed
 * rate in Hz.
 */
#include "editor/SampleRateWarningPage.h"

#include "editor/EditorHelpers.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

SampleRateWarningPage::SampleRateWarningPage()
    : warningText(sampleRateWarningText + "11025" + "Hz" + "\n")
{
    setOpaque(false);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
}

void SampleRateWarningPage::paint(juce::Graphics& g)
{
    g.fillAll(darkGreyColour.withAlpha(juce::uint8(0xd9)));
    g.setColour(juce::Colour(0xff73e0e0));
    g.setFont(makeDisplayFont());
    // The text may wrap onto up to four lines and is shrunk as needed to fit.
    g.drawFittedText(warningText, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 4, 0.0f);
}

} // namespace TessalinePitchV2
