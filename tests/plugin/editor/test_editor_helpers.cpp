// The editor's shared helpers: framed box, half-size images, side-by-side placement and
// small geometry.

#include "LookAndFeelTestFixture.h"

#include "editor/EditorHelpers.h"

namespace TessalinePitchV2::test
{
namespace
{

// Exact powers of two come back unchanged and anything else rises to the next power, so 9 gives 16
// and 1025 gives 2048; zero and negative counts give 1, never 0.
TEST(EditorHelpers, RoundUpToPowerOfTwo)
{
    struct Case { int n, expected; };
    for (const auto& c : { Case{ 1, 1 }, Case{ 2, 2 }, Case{ 3, 4 }, Case{ 8, 8 }, Case{ 9, 16 },
                           Case{ 1023, 1024 }, Case{ 1025, 2048 }, Case{ 0, 1 }, Case{ -5, 1 } })
        EXPECT_EQ(roundUpToPowerOfTwo(c.n), c.expected) << c.n;
}

// The row is centred in the area's height but placed from y 0, not from the area's y: (30 - 12) /
// 2 = 9, so y is 9 rather than 49, while x and width are kept. With 7 high and a 4-high row, half
// of 3 rounds down to 1.
TEST(EditorHelpers, CentredRowIsMeasuredFromZero)
{
    EXPECT_EQ(centredRow({ 5, 40, 100, 30 }, 12), juce::Rectangle<int>(5, 9, 100, 12));
    EXPECT_EQ(centredRow({ 0, 0, 10, 7 }, 4), juce::Rectangle<int>(0, 1, 10, 4));
}

// Children keep their width, height and y. The running position starts at the parent's x of 3 and
// grows by each width (3, 33, 73), and a child's own x is added to its place, which puts b at 33 +
// 1 = 34. Children added hidden with addChildComponent are placed too.
TEST(EditorHelpers, ChildrenAreLinedUpFromTheParentsX)
{
    juce::Component parent, a, b, c;
    parent.setBounds(3, 0, 200, 20);
    a.setBounds(0, 2, 30, 16);
    b.setBounds(1, 0, 40, 20);
    c.setBounds(0, 0, 10, 10);
    for (auto* child : { &a, &b, &c })
        parent.addChildComponent(child);
    placeChildrenSideBySide(parent);
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(3, 2, 30, 16));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(34, 0, 40, 20));
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(73, 0, 10, 10));
}

TEST(EditorHelpers, DisplayFontIsTheDisplayFaceAtTitleSize)
{
    const auto font = makeDisplayFont();
    EXPECT_EQ(font.getTypefaceName(), "ZezoDereRO");
    EXPECT_EQ(font.getTypefaceStyle(), "teku");
    EXPECT_FLOAT_EQ(font.getHeight(), 22.0f);
}

using HelperDrawingTest = LookAndFeelTest;

TEST_F(HelperDrawingTest, FramedBoxLightsTheTopAndSidesOnly)
{
    const auto image = draw(60, 30, [](juce::Graphics& g)
                            { drawFramedBox(g, { 0, 0, 60, 30 }, 4.0f, juce::Colours::white); });
    // Strongest just inside the top edge, fading out 5 pixels down.
    EXPECT_GT(image.getPixelAt(30, 1).getAlpha(), 0x70);
    EXPECT_EQ(image.getPixelAt(30, 7).getAlpha(), 0);
    // Faint bands along both sides, nothing in the middle or below the bottom inset.
    EXPECT_GT(image.getPixelAt(1, 15).getAlpha(), 0x18);
    EXPECT_GT(image.getPixelAt(58, 15).getAlpha(), 0x18);
    EXPECT_EQ(image.getPixelAt(30, 15).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(30, 29).getAlpha(), 0);
    // Column 0 is empty while column 1 is lit, so the side bands start one pixel in from the box's
    // edge.
    EXPECT_EQ(image.getPixelAt(0, 15).getAlpha(), 0);
}

// The 20 x 30 art drawn at (6, 5) covers 10 x 15 pixels, x 6 to 15 and y 5 to 19; the checks take
// both inner corners and the first pixel beyond each edge. With the tint each opaque red pixel
// turns fully lime, without it the red stays.
TEST_F(HelperDrawingTest, HalfSizeImageIsDrawnAtHalfItsPixelsTintedOrNot)
{
    juce::Image art(juce::Image::ARGB, 20, 30, true);
    art.clear(art.getBounds(), juce::Colours::red);
    struct Case { bool useTint; juce::uint32 expected; };
    for (const auto& c : { Case{ true, 0xff00ff00 }, Case{ false, 0xffff0000 } })
    {
        const auto image = draw(40, 40, [&](juce::Graphics& g)
                                { drawHalfSizeImage(g, art, { 6, 5 }, juce::Colours::lime, c.useTint); });
        EXPECT_EQ(image.getPixelAt(6, 5).getARGB(), c.expected);
        EXPECT_EQ(image.getPixelAt(15, 19).getARGB(), c.expected);
        EXPECT_EQ(image.getPixelAt(16, 19).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(15, 20).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
    }
}

} // namespace
} // namespace TessalinePitchV2::test
