// The GUI tests' snapshot comparison: one pixel off by more than the tolerance fails, within it
// passes; another size fails; the difference image marks only the pixels off.

#include "GuiTestSupport.h"

using namespace vantor::test;

namespace
{
juce::Image filled (int width, int height, juce::Colour colour)
{
    return renderImage (width, height, [&] (juce::Graphics& g) { g.fillAll (colour); });
}

juce::Image withPixel (const juce::Image& image, int x, int y, juce::Colour colour)
{
    auto copy = image.createCopy();
    copy.setPixelAt (x, y, colour);
    return copy;
}
} // namespace

TEST (SnapshotComparison, OnePixelOffByMoreThanTheToleranceFails)
{
    const auto reference = filled (40, 30, juce::Colour (0xff2e2e2e));
    struct Case
    {
        const char* what;
        juce::Colour pixel;
        int tolerance, off, largest;
    };
    // The snapshots' own tolerance first (none), then a wider one to show where it stops.
    const Case cases[] = {
        { "same", juce::Colour (0xff2e2e2e), snapshotTolerance, 0, 0 },
        { "blue +1", juce::Colour (0xff2e2e2f), snapshotTolerance, 1, 1 },
        { "red -3", juce::Colour (0xff2b2e2e), snapshotTolerance, 1, 3 },
        { "half transparent", juce::Colour (0x802e2e2e), snapshotTolerance, 1, 0x7f },
        { "white", juce::Colours::white, snapshotTolerance, 1, 0xd1 },
        { "blue +2 within 2", juce::Colour (0xff2e2e30), 2, 0, 0 },
        { "blue +3 beyond 2", juce::Colour (0xff2e2e31), 2, 1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = compareImages (withPixel (reference, 17, 9, c.pixel), reference, c.tolerance);
        EXPECT_FALSE (result.sizesDiffer);
        EXPECT_EQ (result.pixelsOff, c.off);
        EXPECT_EQ (result.largest, c.largest);
        if (c.off > 0)
        {
            EXPECT_EQ (result.at, juce::Point<int> (17, 9));
        }
        // Magenta where a pixel is off, the dimmed reference (a grey) everywhere else.
        EXPECT_EQ (result.image.getPixelAt (17, 9).getARGB() == 0xffff00ffu, c.off > 0);
        EXPECT_EQ (countPixels (result.image, result.image.getBounds(), [] (juce::Colour p) { return p.getARGB() == 0xffff00ffu; }),
                   c.off);
    }
}

TEST (SnapshotComparison, AnotherSizeFailsAtEveryPixelOutsideTheSmaller)
{
    const auto reference = filled (40, 30, juce::Colour (0xff2e2e2e));
    const auto result = compareImages (filled (40, 31, juce::Colour (0xff2e2e2e)), reference, snapshotTolerance);
    EXPECT_TRUE (result.sizesDiffer);
    EXPECT_EQ (result.pixelsOff, 40);
    EXPECT_EQ (result.image.getBounds(), juce::Rectangle<int> (0, 0, 40, 31));
}
