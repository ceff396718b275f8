// Pixels drawn by the plug-in look-and-feel: three-piece artwork, text buttons, bar and
// rotary sliders.

#include <cmath>

#include "LookAndFeelTestFixture.h"

namespace TessalinePitchV2::test
{
namespace
{

using DrawingTest = LookAndFeelTest;

// A 4 x 4 piece whose left half is opaque red and right half transparent.
juce::Image halfRedPiece()
{
    juce::Image piece(juce::Image::ARGB, 4, 4, true);
    piece.clear({ 0, 0, 2, 4 }, juce::Colours::red);
    return piece;
}

// The three pieces are the same half-red image, so each drawn piece shows red on its left half
// only, and the tint decides how that red comes out.
TEST_F(DrawingTest, ThreePartImageTintSelectsPixelsOrSilhouette)
{
    // tint is the colour passed to drawThreePartImage; inside is the colour expected on the red
    // half of each piece.
    struct Case { juce::uint32 tint; juce::uint32 inside; };
    // Opaque tint: the silhouette alone; none: the artwork; translucent: artwork brightened.
    for (const auto& c : { Case{ 0xff0000ff, 0xff0000ff }, Case{ 0x00000000, 0xffff0000 },
                           Case{ 0x33ffffff, 0xffff3333 } })
    {
        const auto piece = halfRedPiece();
        // With a scale of 1 the 4-pixel end pieces keep their size, and the middle is stretched
        // fourfold to fill 4..20, so its red half covers 4..12.
        const auto image = draw(24, 4, [&](juce::Graphics& g)
        { lnf->drawThreePartImage(g, piece, piece, piece, 1.0f, juce::Colour(c.tint), { 0.0f, 0.0f, 24.0f, 4.0f }); });
        // Left piece at 0..4, middle stretched over 4..20 (red to 12), right at 20..24.
        for (int x : { 0, 1, 5, 6, 20, 21 })
            EXPECT_TRUE(sameColour(image.getPixelAt(x, 2), juce::Colour(c.inside), 2))
                << std::hex << c.tint << " x=" << std::dec << x << " " << image.getPixelAt(x, 2).toString();
        // These x values fall in the transparent right halves: 3 in the left piece, 16 and 17 in
        // the stretched middle, 23 in the right piece.
        for (int x : { 3, 16, 17, 23 })
            EXPECT_EQ(image.getPixelAt(x, 2).getAlpha(), 0) << std::hex << c.tint << " x=" << std::dec << x;
    }
}

// firstRow and lastRow are the first and last rows that opaqueRowSpan reports as holding opaque
// artwork.
struct ButtonCase { int height; int firstRow; int lastRow; };

TEST_F(DrawingTest, TextButtonArtworkIsHalfSizeAtMostAndCentred)
{
    // At height 30 the artwork spans 17 rows, 6..22, leaving 6 rows above and 7 below. At heights
    // 10 and 17 it fills every row.
    for (const auto& c : { ButtonCase{ 10, 0, 9 }, ButtonCase{ 30, 6, 22 }, ButtonCase{ 17, 0, 16 } })
    {
        juce::TextButton button;
        button.setSize(60, c.height);
        const auto image = draw(60, c.height, [&](juce::Graphics& g)
                                { lnf->drawButtonBackground(g, button, juce::Colours::black, false, false); });
        const auto span = opaqueRowSpan(image);
        EXPECT_EQ(span.first, c.firstRow) << c.height;
        EXPECT_EQ(span.second, c.lastRow) << c.height;
    }
}

TEST_F(DrawingTest, ToggledButtonDrawsTheSecondFrameAndHoverOnlyBrightensIt)
{
    juce::TextButton button;
    button.setSize(60, 17);
    // Draws the button background with its current toggle state and the given highlight, and never
    // as pressed.
    const auto render = [&](bool highlighted)
    {
        return draw(60, 17, [&](juce::Graphics& g)
                    { lnf->drawButtonBackground(g, button, juce::Colours::black, highlighted, false); });
    };
    // Draws frame f of the three button pieces at half scale with the given tint. This is what
    // drawButtonBackground is expected to match pixel for pixel.
    const auto frame = [&](int f, juce::Colour tint)
    {
        return draw(60, 17, [&](juce::Graphics& g)
                    {
                        lnf->drawThreePartImage(g, lnf->getButtonFrame(0, f), lnf->getButtonFrame(1, f),
                                                lnf->getButtonFrame(2, f), 0.5f, tint, { 0.0f, 0.0f, 60.0f, 17.0f });
                    });
    };
    const auto off = render(false);
    button.setToggleState(true, juce::dontSendNotification);
    const auto on = render(false);
    // The toggle state was set with dontSendNotification, so only the state read at draw time
    // changes between the renders.
    const auto onHighlighted = render(true);

    EXPECT_TRUE(sameImages(off, frame(0, {})));
    EXPECT_TRUE(sameImages(on, frame(1, {})));
    EXPECT_FALSE(sameImages(on, off));
    // Hovering only adds the 0x33ffffff tint to the toggled frame. It does not switch frames.
    EXPECT_TRUE(sameImages(onHighlighted, frame(1, juce::Colour(0x33ffffff))));
}

TEST_F(DrawingTest, MenuBackgroundThroughTheToolkitBaseDrawsTheMenu)
{
    juce::ComboBox box;
    box.setSize(120, 21);
    struct Case { int height; int edgeTop; };
    // The edge takes the last 6 pixels; a menu as high as the box has neither body nor edge.
    for (const auto& c : { Case{ 80, 74 }, Case{ 21, 21 } })
    {
        const auto image = draw(120, c.height, [&](juce::Graphics& g)
        {
            // The call goes through a vntLookAndFeel reference, so it is the drawing reached
            // through that type that gets checked.
            vantor::vntLookAndFeel& base = *lnf;
            base.drawComboBoxMenuBackground(g, 120, c.height, box);
        });
        // The box, pressed, on top (inside its outline, where its artwork is opaque).
        const auto pressedBox = draw(120, 21, [&](juce::Graphics& g)
                                     { lnf->drawComboBox(g, 120, 21, true, 0, 0, 0, 0, box); });
        // Only the inner area of the box, 3 pixels in from each side, is compared. That is where
        // the pressed box's artwork is opaque.
        for (int y = 3; y < 18; ++y)
            for (int x = 3; x < 117; ++x)
                ASSERT_EQ(image.getPixelAt(x, y), pressedBox.getPixelAt(x, y)) << c.height << ": " << x << "," << y;
        // Only a menu taller than the box has a body at y = 40 and an edge in its last rows.
        if (c.height > 21)
        {
            EXPECT_TRUE(sameColour(image.getPixelAt(60, 40), juce::Colour(0xff454445), 2));
            EXPECT_NE(image.getPixelAt(60, c.edgeTop + 5), image.getPixelAt(60, 40));
        }
    }
}

TEST_F(DrawingTest, LabelTextFadesWhenDisabledAndEditingShowsOnlyTheEditFill)
{
    juce::Label label("label", "Label");
    label.setSize(80, 20);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    // Returns the largest alpha in the label's drawing, which for white text tells how faded the
    // text is.
    const auto brightest = [&]
    {
        const auto image = draw(80, 20, [&](juce::Graphics& g) { lnf->drawLabel(g, label); });
        int alpha = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
                alpha = std::max(alpha, int(image.getPixelAt(x, y).getAlpha()));
        return alpha;
    };
    EXPECT_EQ(brightest(), 255);
    label.setEnabled(false);
    // A disabled label draws its text at about half alpha.
    EXPECT_NEAR(brightest(), 128, 2);

    label.setEnabled(true);
    label.setEditable(true);
    label.showEditor();
    ASSERT_TRUE(label.isBeingEdited());
    const auto editing = draw(80, 20, [&](juce::Graphics& g) { lnf->drawLabel(g, label); });
    // While the editor is shown, every pixel must be exactly the edit fill colour 0xff646363, so
    // no label text is drawn under the editor.
    EXPECT_EQ(vantor::test::countPixels(editing, { 0, 0, 80, 20 },
                                        [](juce::Colour c) { return c != juce::Colour(0xff646363); }),
              0);
}

class BarSliderTest : public LookAndFeelTest
{
protected:
    static constexpr int width = 100;
    static constexpr int height = 20;

    // Draws the bar from 0 to width, so position is the fill's end in pixels.
    juce::Image drawBar(float position)
    {
        slider.setSliderStyle(juce::Slider::LinearBar);
        slider.setSize(width, height);
        return draw(width, height, [&](juce::Graphics& g)
                    {
                        lnf->drawLinearSlider(g, 0, 0, width, height, position, 0.0f, float(width),
                                              juce::Slider::LinearBar, slider);
                    });
    }

    static bool isAccent(juce::Colour c) { return sameColour(c, juce::Colour(0xff73e0e0), 8); }
    // A marker pixel is opaque, with red above 0xc8 and red and blue within 8 of each other.
    static bool isMarker(juce::Colour c) { return c.getAlpha() == 255 && c.getRed() > 0xc8 && std::abs(c.getRed() - c.getBlue()) < 8; }
    static int countAccent(const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += isAccent(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    }

    juce::Slider slider;
};

TEST_F(BarSliderTest, BelowSixPixelsOnlyTheStartCapAndFrame)
{
    const auto image = drawBar(5.0f);
    EXPECT_EQ(countAccent(image), 0);
    // x = 3 is where the start cap is drawn.
    EXPECT_TRUE(isMarker(image.getPixelAt(3, 10))) << image.getPixelAt(3, 10).toString();
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 0);
    // The outline of the bar style, in its resting grey.
    EXPECT_TRUE(sameColour(image.getPixelAt(50, 0), juce::Colour(0xff666666), 0x30)) << image.getPixelAt(50, 0).toString();
}

TEST_F(BarSliderTest, MidwayFillEndsAtTheMarker)
{
    const auto image = drawBar(50.0f);
    EXPECT_TRUE(isAccent(image.getPixelAt(20, 10)));
    // At position 50 the marker sits a few pixels before the fill's end, at x = 46.
    EXPECT_TRUE(isMarker(image.getPixelAt(46, 10))) << image.getPixelAt(46, 10).toString();
    EXPECT_EQ(image.getPixelAt(60, 10).getAlpha(), 0);
    // Once the fill is long enough, x = 3 no longer shows a marker.
    EXPECT_FALSE(isMarker(image.getPixelAt(3, 10)));
}

TEST_F(BarSliderTest, AtTheEndTheWholeBarFillsAndTheEndMarkerShows)
{
    // width - 2 = 98 is taken as the end of the bar, where the end marker shows at x = 94.
    const auto image = drawBar(float(width - 2));
    EXPECT_TRUE(isAccent(image.getPixelAt(10, 10)));
    EXPECT_TRUE(isAccent(image.getPixelAt(90, 10)));
    EXPECT_TRUE(isMarker(image.getPixelAt(94, 10))) << image.getPixelAt(94, 10).toString();
    EXPECT_FALSE(isMarker(image.getPixelAt(3, 10)));
}

class RotaryTest : public LookAndFeelTest
{
protected:
    static constexpr int size = 200;
    static constexpr float start = 3.895575f;
    static constexpr float end = 8.639380f;

    juce::Image drawRotary(float position)
    {
        slider.setSliderStyle(juce::Slider::Rotary);
        slider.setSize(size, size);
        slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff73e0e0));
        return draw(size, size, [&](juce::Graphics& g)
                    { lnf->drawRotarySlider(g, 0, 0, size, size, position, start, end, slider); });
    }

    // The pixel in the middle of the value ring at an angle (clockwise from 12 o'clock).
    static juce::Colour ringPixel(const juce::Image& image, float angle)
    {
        // With size 200: r = 98, centre 100, mid ≈ 83.3. At angle 0 this reads pixel (100, 16).
        // The coordinates are truncated to int.
        const float r = float(size / 2 - 2);
        const float c = float(size) * 0.5f;
        const float mid = r * 0.85f;
        return image.getPixelAt(int(c + mid * std::sin(angle)), int(c - mid * std::cos(angle)));
    }

    juce::Slider slider;
};

TEST_F(RotaryTest, AtZeroTheValueArcIsEmptyAndTheStartTickReachesBack)
{
    const auto image = drawRotary(0.0f);
    // The ticks sit just outside the arc's range, 0.025 before start and 0.025 after end.
    EXPECT_TRUE(sameColour(ringPixel(image, start - 0.025f), juce::Colour(0xff666666), 0x20))
        << ringPixel(image, start - 0.025f).toString();
    EXPECT_EQ(ringPixel(image, start + 0.3f).getAlpha(), 0);
    // 0.3 before start lies outside the arc's range, so it stays transparent at any value.
    EXPECT_EQ(ringPixel(image, start - 0.3f).getAlpha(), 0);
    EXPECT_TRUE(sameColour(ringPixel(image, end + 0.025f), juce::Colour(0xff666666), 0x20));
}

TEST_F(RotaryTest, HalfwayTheArcFillsToTheValueTick)
{
    const auto image = drawRotary(0.5f);
    // The angle is midway between start and end, about 6.267 with these constants.
    const float angle = start + 0.5f * (end - start);
    EXPECT_TRUE(sameColour(ringPixel(image, start + 0.3f), juce::Colour(0xff73e0e0), 8));
    EXPECT_TRUE(sameColour(ringPixel(image, angle - 0.3f), juce::Colour(0xff73e0e0), 8));
    // The value tick just past the fill's end is near white, and beyond it the arc is empty.
    EXPECT_TRUE(sameColour(ringPixel(image, angle + 0.025f), juce::Colour(0xfff1f1f1), 0x20));
    EXPECT_EQ(ringPixel(image, angle + 0.3f).getAlpha(), 0);
}

TEST_F(RotaryTest, DisabledArcIsGrey)
{
    slider.setEnabled(false);
    const auto image = drawRotary(0.5f);
    // The disabled fill is grey at half alpha.
    EXPECT_TRUE(sameColour(ringPixel(image, start + 0.3f), juce::Colour(0x80808080), 4))
        << ringPixel(image, start + 0.3f).toString();
}

} // namespace
} // namespace TessalinePitchV2::test
