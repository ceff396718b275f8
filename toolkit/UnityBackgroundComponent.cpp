#include "toolkit/UnityBackgroundComponent.h"

#include <cmath>

#include "toolkit/ProductInfo.h"
#include "toolkit/ToolkitColours.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor
{
juce::AttributedString UnityBackgroundComponent::createCopyrightText (int year, const juce::Font& textFont, const juce::Font& nameFont)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.append (juce::String (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 ")) + juce::String (year) + " ", textFont,
                 juce::Colour (colours::textSecondary));
    text.append (maker::name, nameFont, juce::Colour (colours::textSecondary));
    return text;
}

UnityBackgroundComponent::UnityBackgroundComponent (const juce::TextLayout& title)
    : titleLayout (title)
{
    juce::Font textFont, nameFont;
    // The fonts come only from a vntLookAndFeel; with any other look-and-feel both stay default
    // fonts.
    if (auto* lnf = dynamic_cast<vntLookAndFeel*> (&getLookAndFeel()))
    {
        textFont = lnf->lightFont;
        nameFont = lnf->mediumFont;
    }

    // The year is read once, so the line keeps it for as long as the component lives.
    const auto text = createCopyrightText (juce::Time::getCurrentTime().getYear(), textFont, nameFont);
    // Rounded up so that the line in the narrower font A never wraps on a rounding error.
    copyrightLayout.createLayout (text, std::ceil (nameFont.getStringWidthFloat (text.getText())) + 1.0f, 10000000.0f);
}
} // namespace vantor
