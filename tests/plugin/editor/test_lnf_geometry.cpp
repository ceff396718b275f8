// Sizes and placements the plug-in look-and-feel computes: value texts, tooltips, combo
// boxes and menu items.

#include "LookAndFeelTestFixture.h"

namespace TessalinePitchV2::test
{
namespace
{

using GeometryTest = LookAndFeelTest;

TEST_F(GeometryTest, EditableValueSplitsIntoSignedIntegerAndTwoDecimals)
{
    struct Case { float value; const char* integer; const char* fraction; };
    // Values are rounded to two decimals before the split, so 12.9999 gives "+13" and 49.9995
    // gives "+50". The exact values 50 and 100 show no sign. -0.0004 rounds to "+0", but -0.004
    // keeps "-0".
    for (const auto& c : { Case{ 100.0f, "100", ".00" }, Case{ 0.0f, "+0", ".00" }, Case{ -12.0f, "-12", ".00" },
                           Case{ 12.9999f, "+13", ".00" }, Case{ 50.0f, "50", ".00" }, Case{ 49.9995f, "+50", ".00" },
                           Case{ 3.25f, "+3", ".25" }, Case{ -0.0004f, "+0", ".00" }, Case{ -0.004f, "-0", ".00" } })
    {
        const auto parts = TessalineLookAndFeel::splitEditableValue(c.value);
        EXPECT_EQ(parts.first, c.integer) << c.value;
        EXPECT_EQ(parts.second, c.fraction) << c.value;
    }
}

TEST_F(GeometryTest, EditableValueIsCentredInTheAccentColour)
{
    // -12 is drawn into a 120 x 30 area, and every pixel that is at least half opaque must be the
    // accent colour.
    const auto image = draw(120, 30, [&](juce::Graphics& g) { lnf->drawEditableValue(-12.0f, g, { 0, 0, 120, 30 }); });
    int left = 120, right = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getAlpha() < 0x80)
                continue;
            // Translucent edge pixels are stored premultiplied: allow their rounding.
            EXPECT_TRUE(sameColour(pixel.withAlpha(juce::uint8(255)), juce::Colour(0xff73e0e0), 6)) << x << "," << y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    ASSERT_GE(right, left);
    // left + right close to 120 puts the text's midpoint within 3 pixels of x = 60.
    EXPECT_NEAR(left + right, 120, 6) << left << ".." << right;
}

TEST_F(GeometryTest, TooltipSitsBesideThePointerAwayFromTheNearestEdges)
{
    const juce::Rectangle<int> screen(0, 0, 1000, 800);
    const juce::String tip("Set the amount of audio output");
    // The probe gives the tooltip's size. The cases below check only where it is placed.
    const auto probe = lnf->getTooltipBounds(tip, { 100, 100 }, screen);
    const int w = probe.getWidth(), h = probe.getHeight();
    ASSERT_GT(w, 14);
    ASSERT_GT(h, 6);

    struct Case { int px, py, x, y; };
    // A pointer in the left half puts the tooltip 24 to its right, and in the right half w + 12 to
    // its left. A pointer in the upper half puts it 6 below, and in the lower half h + 6 above.
    for (const auto& c : { Case{ 100, 100, 124, 106 }, Case{ 900, 100, 900 - w - 12, 106 },
                           Case{ 100, 700, 124, 700 - h - 6 }, Case{ 900, 700, 900 - w - 12, 700 - h - 6 },
                           // Exactly on the centre counts as the left and upper half.
                           Case{ 500, 400, 524, 406 } })
        EXPECT_EQ(lnf->getTooltipBounds(tip, { c.px, c.py }, screen), juce::Rectangle<int>(c.x, c.y, w, h))
            << c.px << "," << c.py;

    // Near the parent's edges it is moved (and if need be shrunk) to stay inside.
    const juce::Rectangle<int> narrow(200, 100, w + 30, 400);
    // At 210 the tooltip would start at 234 and end 4 pixels past the parent's right edge, so it
    // is pushed left to right - w = 230.
    const auto atEdge = lnf->getTooltipBounds(tip, { 210, 110 }, narrow);
    EXPECT_EQ(atEdge, juce::Rectangle<int>(narrow.getRight() - w, 116, w, h));
    const juce::Rectangle<int> tiny(0, 0, w / 2, h / 2);
    // A parent smaller than the tooltip in both directions is returned as the bounds.
    EXPECT_EQ(lnf->getTooltipBounds(tip, { 1, 1 }, tiny), tiny);
}

TEST_F(GeometryTest, ComboBoxTextLeavesTheArrowSquareFree)
{
    struct Case { int w, h; juce::Rectangle<int> expected; };
    // At width 150 the text takes 18..129, leaving the last 21 pixels, the box height minus one,
    // for the arrow. At widths 20 and 30 the text width falls to 0, and at 0 x 0 the height is 0.
    for (const auto& c : { Case{ 20, 22, { 0, 1, 0, 21 } }, Case{ 150, 22, { 18, 1, 111, 21 } },
                           Case{ 30, 22, { 9, 1, 0, 21 } }, Case{ 0, 0, { 0, 1, 0, 0 } } })
    {
        juce::ComboBox box;
        box.setSize(c.w, c.h);
        juce::Label label;
        lnf->positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), c.expected) << c.w << "x" << c.h;
        // Every case also restyles the label: light grey text in the Light face at height 15.
        EXPECT_EQ(label.findColour(juce::Label::textColourId).getARGB(), 0xffd3d3d3u);
        EXPECT_EQ(label.getFont().getTypefaceStyle(), "Light");
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), 15.0f);
    }
}

TEST_F(GeometryTest, ComboBoxFontFollowsTheEnabledState)
{
    juce::ComboBox box;
    EXPECT_EQ(lnf->getComboBoxFont(box).getTypefaceStyle(), "Light");
    box.setEnabled(false);
    // A disabled box switches to the Medium style, still at height 16.
    EXPECT_EQ(lnf->getComboBoxFont(box).getTypefaceStyle(), "Medium");
    EXPECT_FLOAT_EQ(lnf->getComboBoxFont(box).getHeight(), 16.0f);
}

TEST_F(GeometryTest, ComboBoxImageBoundsAreOneFrameAsDrawn)
{
    EXPECT_EQ(lnf->getComboBoxImageBounds(), juce::Rectangle<int>(0, 0, 54, 21));
}

TEST_F(GeometryTest, MenuItemSizes)
{
    int width = 123, height = 0;
    // An empty separator item gets height 12 and keeps the width it was given.
    lnf->getIdealPopupMenuItemSize({}, true, 17, width, height);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 12);

    lnf->getIdealPopupMenuItemSize("Select Preset", false, 17, width, height);
    EXPECT_EQ(height, 28);
    // A regular item is 28 high, and its width is the Roboto Light 14 text width rounded up.
    EXPECT_EQ(width, int(std::ceil(juce::Font("Roboto", "Light", 14.0f).getStringWidthFloat("Select Preset"))));
    EXPECT_GT(width, 40);
}

} // namespace
} // namespace TessalinePitchV2::test
