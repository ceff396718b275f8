#pragma once
// Shared fixture of the look-and-feel tests: one plug-in look-and-feel installed as the
// process default (so "Roboto" and the display face resolve through it) over the GUI test
// support's set-up, and pixel probes on images drawn into memory.

#include <functional>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GuiTestSupport.h"
#include "editor/TessalineLookAndFeel.h"

namespace TessalinePitchV2::test
{

class LookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lnf = std::make_unique<TessalineLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(lnf.get());
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&vantor::test::defaultLookAndFeel());
        juce::Typeface::clearTypefaceCache();
        lnf.reset();
    }

    // A transparent ARGB image of the given size, drawn into by the function.
    static juce::Image draw(int w, int h, const std::function<void(juce::Graphics&)>& paint)
    {
        return vantor::test::renderImage(w, h, paint);
    }

    std::unique_ptr<TessalineLookAndFeel> lnf;
};

// Rows [first, last] that hold any pixel with alpha above the threshold; (-1, -1) if none.
inline std::pair<int, int> opaqueRowSpan(const juce::Image& image, int alphaThreshold = 0)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > alphaThreshold)
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

inline bool sameColour(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline bool sameImages(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

} // namespace TessalinePitchV2::test
