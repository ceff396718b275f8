// Box drawing with a configuration stack, and the static helpers the facets and painters share.
#include "toolkit/DrawHelpers.h"

#include <gtest/gtest.h>

#include "GuiTestSupport.h"

using vantor::DrawHelpers;

using vantor::test::renderImage;

namespace
{
// Shared by both the enabled and the disabled style, so any interior pixel that shows only fill
// compares equal to this value.
constexpr juce::uint32 fillArgb = 0xff202020;

// The top shade is pure red and the side shade pure green, so a pixel probe can tell which shade
// reached it by its colour channel. The three outline colours differ only in their blue value, so
// each outline state can be identified from one pixel.
DrawHelpers::StateStyle style (juce::uint32 outline, juce::uint32 highlighted, juce::uint32 on)
{
    DrawHelpers::StateStyle s;
    s.fillColour = juce::Colour (fillArgb);
    s.topShadeColour = juce::Colour (0xffff0000);
    s.sideShadeColour = juce::Colour (0xff00ff00);
    s.outlineColour = juce::Colour (outline);
    s.outlineHighlightedColour = juce::Colour (highlighted);
    s.outlineOnColour = juce::Colour (on);
    s.cornerSize = 6.0f;
    s.shadeSize = 8.0f;
    s.outlineThickness = 1.0f;
    return s;
}

// Enabled outlines are 0xff0000a0, b0 and c0 (normal, highlighted, on), and disabled ones are d0,
// e0 and f0. Every outline colour in the configuration is therefore distinct.
DrawHelpers::Configuration configuration()
{
    return { style (0xff0000a0, 0xff0000b0, 0xff0000c0), style (0xff0000d0, 0xff0000e0, 0xff0000f0) };
}


// Returns the pixel as a packed ARGB value, so it can be compared directly against the constants
// above.
juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
} // namespace

// The stack holds only the constructor's configuration, and popping it twice still leaves it in
// place. getStyle (false) then yields the disabled style, whose normal outline is 0xff0000d0.
TEST (DrawHelpersStack, PopOnASingleConfigurationKeepsIt)
{
    DrawHelpers helpers (configuration());
    helpers.popConfiguration();
    helpers.popConfiguration();

    EXPECT_EQ (helpers.getConfiguration().enabled.outlineColour.getARGB(), 0xff0000a0u);
    EXPECT_EQ (helpers.getStyle (false).outlineColour.getARGB(), 0xff0000d0u);
}

TEST (DrawHelpersStack, ScopedChangeIsRestoredForTheNextBox)
{
    DrawHelpers helpers (configuration());
    const auto box = [&helpers] (juce::Graphics& g) { helpers.drawBox (g, { 0, 0, 40, 30 }, false, false, 0); };

    {
        // The fill change made through the scope shows in boxes drawn while the scope lives. Once
        // it ends, the next box is back to fillArgb.
        DrawHelpers::ScopedConfiguration scope (helpers);
        scope.getConfiguration().enabled.fillColour = juce::Colour (0xff40c040);
        // (20, 25) is 20 px from each side and 4 px above the bottom outline, so only the fill
        // reaches it.
        EXPECT_EQ (argb (renderImage (40, 30, box), 20, 25), 0xff40c040u);
    }

    EXPECT_EQ (argb (renderImage (40, 30, box), 20, 25), fillArgb);

    // A copy carries the whole stack, so it pops back to the same bottom.
    helpers.pushConfiguration();
    helpers.getConfiguration().enabled.fillColour = juce::Colours::white;
    // The copy is taken after the push, so it holds two entries. Popping the copy returns to the
    // original fill, while the white fill stays in the source.
    DrawHelpers copy (helpers);
    copy.popConfiguration();
    EXPECT_EQ (copy.getConfiguration().enabled.fillColour.getARGB(), fillArgb);
    EXPECT_EQ (helpers.getConfiguration().enabled.fillColour, juce::Colours::white);
}

TEST (DrawHelpersStack, OutlineColourFollowsState)
{
    struct Case
    {
        bool on, highlighted, enabled;
        juce::uint32 expected;
    };
    // "On" takes precedence over "highlighted": both on rows give the on colour. The enabled flag
    // only chooses between the a0–c0 and d0–f0 sets.
    const Case cases[] = {
        { false, false, true, 0xff0000a0 }, { false, true, true, 0xff0000b0 },  { true, false, true, 0xff0000c0 },
        { true, true, true, 0xff0000c0 },   { false, false, false, 0xff0000d0 }, { false, true, false, 0xff0000e0 },
        { true, false, false, 0xff0000f0 }, { true, true, false, 0xff0000f0 },
    };

    DrawHelpers helpers (configuration());

    for (const auto& c : cases)
        EXPECT_EQ (helpers.getOutlineColour (c.on, c.highlighted, c.enabled).getARGB(), c.expected)
            << "on " << c.on << " highlighted " << c.highlighted << " enabled " << c.enabled;
}

// Probes a 60 x 40 box: which corners are square, which edges carry a shade.
TEST (DrawHelpersBox, ConnectedEdgesSquareCornersAndDropShades)
{
    struct Case
    {
        int edges;
        bool roundTopLeft, roundTopRight, topShade, leftShade, rightShade;
    };
    // Edges value 1 squares the top-left corner and drops only the left shade. Value 15 squares
    // both top corners and drops every shade. Value 0 keeps round corners and all three shades.
    const Case cases[] = {
        { 0, true, true, true, true, true },
        { 1, false, true, true, false, true },
        { 15, false, false, false, false, false },
    };

    DrawHelpers helpers (configuration());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edges);
        const auto image = renderImage (60, 40, [&] (juce::Graphics& g)
                                   { helpers.drawBox (g, { 0, 0, 60, 40 }, false, false, true, c.edges); });

        // With cornerSize 6, a rounded corner leaves the corner pixel itself fully transparent.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() == 0, c.roundTopLeft);
        EXPECT_EQ (image.getPixelAt (59, 0).getAlpha() == 0, c.roundTopRight);
        // Square corners are covered by the outline.
        if (! c.roundTopLeft)
        {
            EXPECT_EQ (argb (image, 0, 0), 0xff0000a0u);
        }

        // With shadeSize 8, (30, 2) lies within the top shade's depth. Likewise (2, 30) and (57,
        // 30) lie within the left and right shades' depth. The 0x60 threshold separates a shaded
        // pixel from the dark grey fill.
        const auto mid = image.getPixelAt (30, 2);
        EXPECT_EQ (mid.getRed() > 0x60, c.topShade) << mid.toDisplayString (true);
        const auto left = image.getPixelAt (2, 30);
        EXPECT_EQ (left.getGreen() > 0x60, c.leftShade) << left.toDisplayString (true);
        const auto right = image.getPixelAt (57, 30);
        EXPECT_EQ (right.getGreen() > 0x60, c.rightShade) << right.toDisplayString (true);

        // The bottom never has a shade, and the middle is plain fill.
        EXPECT_EQ (argb (image, 30, 37), fillArgb);
        // (30, 37) is 2 px above the bottom edge and (30, 30) is 10 px above it. Both equal the
        // fill, so no shade runs along the bottom.
        EXPECT_EQ (argb (image, 30, 30), fillArgb);
        // A one-pixel outline lies exactly on the box's border.
        EXPECT_EQ (argb (image, 30, 39), 0xff0000a0u);
    }
}

// A shade of no depth has a gradient of no length, whose direction is undefined: it draws nothing.
TEST (DrawHelpersBox, ZeroDepthShadesDrawNothing)
{
    // flat removes the shade depth only. clear additionally makes both shade colours transparent.
    // Identical images from the two prove that zero depth adds nothing visible.
    auto flat = configuration();
    flat.enabled.shadeSize = 0.0f;
    auto clear = flat;
    clear.enabled.topShadeColour = juce::Colours::transparentBlack;
    clear.enabled.sideShadeColour = juce::Colours::transparentBlack;

    const auto paint = [] (const DrawHelpers& helpers)
    {
        return renderImage (40, 30, [&] (juce::Graphics& g)
                            {
                                helpers.drawBox (g, { 0, 0, 40, 30 }, false, false, true, 0);
                                helpers.drawShade (g, helpers.createBoxPath ({ 0, 0, 40, 30 }, 0, true), 4, true);
                                // Called directly with 0.0f and red. Any drawn pixel would be red
                                // and would differ from the plain image.
                                DrawHelpers::drawEdgeShade (g, helpers.createBoxPath ({ 0, 0, 40, 30 }, 0, true), 8, 0.0f,
                                                            juce::Colours::red);
                            });
    };
    const auto shaded = paint (DrawHelpers (flat));
    const auto plain = paint (DrawHelpers (clear));

    // ASSERT_EQ stops at the first differing pixel, rather than reporting all 1200.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (argb (shaded, x, y), argb (plain, x, y)) << x << "," << y;
}

TEST (DrawHelpersBox, DisabledBoxUsesTheDisabledStyle)
{
    DrawHelpers helpers (configuration());
    helpers.getConfiguration().disabled.fillColour = juce::Colour (0xff505050);

    const auto image = renderImage (40, 30, [&] (juce::Graphics& g) { helpers.drawBox (g, { 0, 0, 40, 30 }, true, false, false, 0); });

    // The interior shows the changed disabled fill. The bottom outline is 0xff0000f0, which is the
    // on, disabled entry of the outline table.
    EXPECT_EQ (argb (image, 20, 25), 0xff505050u);
    EXPECT_EQ (argb (image, 20, 29), 0xff0000f0u);
}

TEST (DrawHelpersOutline, StrokeLiesInsideTheBoundsAndDegenerateSizesDrawNothing)
{
    juce::Path square;
    square.addRectangle (2.0f, 3.0f, 10.0f, 8.0f);

    // The rectangle covers x 2–12 and y 3–11. A 1 px stroke kept inside it paints columns 2 and 11
    // and leaves columns 1 and 12 untouched.
    const auto image = renderImage (16, 16, [&] (juce::Graphics& g)
                               { DrawHelpers::strokeInside (g, square, juce::FillType (juce::Colours::white), 1.0f); });

    for (int y = 3; y < 11; ++y)
    {
        EXPECT_EQ (argb (image, 2, y), 0xffffffffu) << y;
        EXPECT_EQ (argb (image, 11, y), 0xffffffffu) << y;
        EXPECT_EQ (image.getPixelAt (1, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (12, y).getAlpha(), 0) << y;
    }

    // Zero width or height: the shrinking transform would divide by zero.
    juce::Path line;
    // line has no width, and flat has no height.
    line.startNewSubPath (2.0f, 2.0f);
    line.lineTo (2.0f, 12.0f);
    juce::Path flat;
    flat.startNewSubPath (2.0f, 5.0f);
    flat.lineTo (12.0f, 5.0f);
    DrawHelpers helpers (configuration());

    const auto empty = renderImage (16, 16, [&] (juce::Graphics& g)
                               {
                                   DrawHelpers::strokeInside (g, line, juce::FillType (juce::Colours::white), 3.0f);
                                   DrawHelpers::strokeInside (g, flat, juce::FillType (juce::Colours::white), 3.0f);
                                   helpers.drawOutline (g, line, false, false, true);
                                   // This box has zero width.
                                   helpers.drawBox (g, { 4, 4, 0, 6 }, false, false, 0);
                               });

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (DrawHelpersIcon, LargeIconsAreHalvedUntilTheyFit)
{
    // The icon is opaque white, yet the result shows the graphics colour. The icon's pixels are
    // therefore not copied as they are.
    juce::Image icon (juce::Image::ARGB, 64, 64, true);
    icon.clear (icon.getBounds(), juce::Colours::white);

    const auto image = renderImage (20, 20, [&] (juce::Graphics& g)
                               {
                                   g.setColour (juce::Colour (0xffff8000));
                                   DrawHelpers::drawIconCentred (g, icon, { 0, 0, 20, 20 });
                               });

    // 64 -> 32 -> 16, centred at (2, 2), in the caller's colour.
    EXPECT_EQ (argb (image, 2, 2), 0xffff8000u);
    EXPECT_EQ (argb (image, 17, 17), 0xffff8000u);
    // Each probe lies one pixel outside the 16 × 16 square that spans 2 to 17.
    EXPECT_EQ (image.getPixelAt (1, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (18, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 18).getAlpha(), 0);

    // A null image, or an area too small for any size, draws nothing (and returns).
    const auto nothing = renderImage (20, 20, [&] (juce::Graphics& g)
                                 {
                                     g.setColour (juce::Colours::white);
                                     DrawHelpers::drawIconCentred (g, {}, { 0, 0, 20, 20 });
                                     DrawHelpers::drawIconCentred (g, icon, { 5, 5, 0, 0 });
                                     // A negative width is treated like an empty area.
                                     DrawHelpers::drawIconCentred (g, icon, { 5, 5, -4, 10 });
                                 });

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (nothing.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (DrawHelpersText, PathIsShrunkToItsAreaAndPlacedByJustification)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::plain);
    // Justification 9 is left | top in JUCE's flags. The 1000 × 1000 area gives the path's size at
    // this font.
    const auto natural = DrawHelpers::createTextPath ("Wide text", font, { 0, 0, 1000, 1000 }, 9).getBounds();
    ASSERT_GT (natural.getWidth(), 10.0f);

    // Twice as wide as the area and less than twice as high: exactly as wide as the area.
    const juce::Rectangle<float> area (10.0f, 20.0f, natural.getWidth() / 2.0f, natural.getHeight() * 0.6f);
    const auto shrunk = DrawHelpers::createTextPath ("Wide text", font, area, juce::Justification::centred).getBounds();
    EXPECT_NEAR (shrunk.getWidth(), area.getWidth(), 0.01f);
    EXPECT_NEAR (shrunk.getCentreX(), area.getCentreX(), 0.01f);
    EXPECT_NEAR (shrunk.getCentreY(), area.getCentreY(), 0.01f);

    struct Case
    {
        int justification;
        float x, y; // expected left and top of the path's bounds
    };
    const juce::Rectangle<float> big (5.0f, 7.0f, 400.0f, 100.0f);
    // In JUCE's flags, 1 | 8 is left/top and 2 | 16 is right/bottom. 36 is 4 | 32, fully centred.
    // When left and right (or top and bottom) are both set, the expected placement is the
    // right/bottom one.
    const Case cases[] = {
        { 1 | 8, big.getX(), big.getY() },
        { 2 | 16, big.getRight() - natural.getWidth(), big.getBottom() - natural.getHeight() },
        { 1 | 2 | 8 | 16, big.getRight() - natural.getWidth(), big.getBottom() - natural.getHeight() },
        { 36, big.getCentreX() - natural.getWidth() / 2, big.getCentreY() - natural.getHeight() / 2 },
    };

    for (const auto& c : cases)
    {
        const auto b = DrawHelpers::createTextPath ("Wide text", font, big, c.justification).getBounds();
        // An unchanged width shows that the text is placed, not enlarged, in the large area.
        EXPECT_NEAR (b.getWidth(), natural.getWidth(), 0.01f) << c.justification;
        EXPECT_NEAR (b.getX(), c.x, 0.01f) << c.justification;
        EXPECT_NEAR (b.getY(), c.y, 0.01f) << c.justification;
    }

    // An area without width or height leaves the text unscaled (and finite).
    const auto unscaled = DrawHelpers::createTextPath ("Wide text", font, { 3, 4, 0, 50 }, 9).getBounds();
    EXPECT_NEAR (unscaled.getWidth(), natural.getWidth(), 0.01f);
    EXPECT_TRUE (std::isfinite (unscaled.getX()) && std::isfinite (unscaled.getY()));
}

TEST (DrawHelpersArrow, PointsUpOrDownInsideItsArea)
{
    for (bool down : { false, true })
    {
        const auto image = renderImage (40, 40, [&] (juce::Graphics& g)
                                   { DrawHelpers::drawArrow (g, { 0, 0, 40, 40 }, juce::Colours::white, 1.0f, 0.5f, down); });

        // Centred vertically: 40 wide, 20 high, from y = 10 to 30; the tip at the top or bottom.
        const int tipRow = down ? 28 : 11;
        const int baseRow = down ? 11 : 28;
        // Near x = 5, the base row is filled while the tip row is empty, because the arrow narrows
        // toward its tip. At x = 20, the tip row is filled and the row beyond the tip is empty.
        EXPECT_EQ (image.getPixelAt (5, baseRow).getAlpha(), 255) << down;
        EXPECT_EQ (image.getPixelAt (5, tipRow).getAlpha(), 0) << down;
        EXPECT_EQ (image.getPixelAt (20, tipRow).getAlpha(), 255) << down;
        EXPECT_EQ (image.getPixelAt (20, down ? 31 : 8).getAlpha(), 0) << down;
    }
}
