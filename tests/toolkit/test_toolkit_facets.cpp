// Look-and-feel facets: the box look of the draw helpers on buttons and text editors.
#include "toolkit/LookAndFeelFacets.h"

#include <gtest/gtest.h>

#include "GuiTestSupport.h"

using vantor::DrawHelpers;

using vantor::test::renderImage;

namespace
{
// Builds a flat box style with transparent shades, square corners and a 1-pixel outline, so an
// interior pixel shows exactly the fill and the edge column shows exactly the outline colour of
// the state drawn.
DrawHelpers::StateStyle style (juce::uint32 fill, juce::uint32 outline, juce::uint32 highlighted, juce::uint32 on)
{
    DrawHelpers::StateStyle s;
    s.fillColour = juce::Colour (fill);
    s.topShadeColour = juce::Colours::transparentBlack;
    s.sideShadeColour = juce::Colours::transparentBlack;
    s.outlineColour = juce::Colour (outline);
    s.outlineHighlightedColour = juce::Colour (highlighted);
    s.outlineOnColour = juce::Colour (on);
    s.cornerSize = 0.0f;
    s.shadeSize = 4.0f;
    s.outlineThickness = 1.0f;
    return s;
}

// The two styles differ in fill and in every outline colour, so each pixel check tells which style
// and which state was drawn: the tests read the second one as the disabled look (outlines
// 0xff0000d0, e0, f0).
DrawHelpers helpers()
{
    return DrawHelpers ({ style (0xff202020, 0xff0000a0, 0xff0000b0, 0xff0000c0),
                          style (0xff101010, 0xff0000d0, 0xff0000e0, 0xff0000f0) });
}


juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

/** Every channel within 3 steps: edge pixels of curved paths are not always fully covered. */
bool near (juce::Colour a, juce::uint32 b)
{
    // Channels are compared as ints, so a difference in either direction counts.
    const juce::Colour c (b);
    return std::abs (a.getAlpha() - c.getAlpha()) <= 3 && std::abs (a.getRed() - c.getRed()) <= 3
           && std::abs (a.getGreen() - c.getGreen()) <= 3 && std::abs (a.getBlue() - c.getBlue()) <= 3;
}
} // namespace

// Checks that a colour passed to one paint is used only for that paint, and only while
// ignoreButtonColour is false.
TEST (ButtonFacet, ButtonColourFillIsScopedToOnePaint)
{
    vantor::ButtonLookAndFeel lookAndFeel (helpers());
    juce::TextButton button;
    button.setSize (40, 20);
    const auto paint = [&] (juce::Colour background)
    {
        return renderImage (40, 20, [&] (juce::Graphics& g)
                       { lookAndFeel.drawButtonBackground (g, button, background, false, false); });
    };

    // With the default setting, the red passed in is not drawn: the centre (20, 10) shows the
    // style's fill.
    EXPECT_EQ (argb (paint (juce::Colours::red), 20, 10), 0xff202020u);

    lookAndFeel.ignoreButtonColour = false;
    EXPECT_EQ (argb (paint (juce::Colour (0xff336699)), 20, 10), 0xff336699u);
    // The second colour shows on its own, so the first one did not stay behind after its paint.
    EXPECT_EQ (argb (paint (juce::Colour (0xff996633)), 20, 10), 0xff996633u);

    lookAndFeel.ignoreButtonColour = true;
    EXPECT_EQ (argb (paint (juce::Colour (0xff336699)), 20, 10), 0xff202020u);
}

TEST (ButtonFacet, ToggledBeatsHoverAndDisabledUsesEnabledStyle)
{
    vantor::ButtonLookAndFeel lookAndFeel (helpers());
    juce::TextButton button;
    button.setSize (40, 20);

    struct Case
    {
        bool toggled, highlighted, enabled;
        juce::uint32 outline;
    };
    // Toggled beats highlighted: toggled and highlighted gives outlineOnColour (c0), highlighted
    // alone gives outlineHighlightedColour (b0), neither gives outlineColour (a0). A disabled
    // button still gets a0 from the first style, not d0 from the second.
    const Case cases[] = {
        { true, true, true, 0xff0000c0 },
        { false, true, true, 0xff0000b0 },
        { false, false, true, 0xff0000a0 },
        { false, false, false, 0xff0000a0 },
    };

    for (const auto& c : cases)
    {
        // dontSendNotification changes the state without calling any listeners.
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = renderImage (40, 20, [&] (juce::Graphics& g)
                                   { lookAndFeel.drawButtonBackground (g, button, {}, c.highlighted, true); });
        // Column 0 is the 1-pixel outline. Streaming the three flags names the failing case.
        EXPECT_EQ (argb (image, 0, 10), c.outline) << c.toggled << c.highlighted << c.enabled;
        EXPECT_EQ (argb (image, 20, 10), 0xff202020u);
    }
}

TEST (IconFacet, JoinedButtonsShowLeftIconNoneAndRightIcon)
{
    // Told apart by shape: the left icon fills its left half, the right icon its right half.
    juce::Image left (juce::Image::ARGB, 16, 16, true);
    // The left icon is white in columns 0 to 7 and the right icon in columns 8 to 15, so one
    // sampled pixel per half tells them apart.
    juce::Image right (juce::Image::ARGB, 16, 16, true);
    left.clear ({ 0, 0, 8, 16 }, juce::Colours::white);
    right.clear ({ 8, 0, 8, 16 }, juce::Colours::white);
    vantor::IconButtonLookAndFeel lookAndFeel (helpers(), left, right);

    struct Case
    {
        int flags;
        bool leftHalf, rightHalf;
    };
    // JUCE's ConnectedOnLeft is 1 and ConnectedOnRight is 2. Flag 2 is the leftmost button of a
    // row and shows the left icon. Flag 3 is a middle button and shows no icon. Flag 1 is the
    // rightmost button and shows the right icon.
    const Case cases[] = { { 2, true, false }, { 3, false, false }, { 1, false, true } };

    juce::TextButton button;
    button.setSize (30, 21);

    for (const auto& c : cases)
    {
        button.setConnectedEdges (c.flags);
        const auto image = renderImage (30, 21, [&] (juce::Graphics& g)
                                   { lookAndFeel.drawButtonBackground (g, button, {}, false, false); });

        // The icon area starts at y = 1: the 16 x 16 icon lies at (7, 3).
        EXPECT_EQ (argb (image, 10, 10) == 0xff0000a0u, c.leftHalf) << c.flags;
        // With the icon at (7, 3), x = 10 is icon column 3 (left half) and x = 19 is column 12
        // (right half), both in icon row 7. The icon's white is drawn in the outline colour.
        EXPECT_EQ (argb (image, 19, 10) == 0xff0000a0u, c.rightHalf) << c.flags;
    }

    // The icon takes the outline colour of the button's state, disabled included.
    button.setConnectedEdges (0);
    button.setEnabled (false);
    const auto disabled = renderImage (30, 21, [&] (juce::Graphics& g)
                                  { lookAndFeel.drawButtonBackground (g, button, {}, true, false); });
    // Unjoined, the left icon shows. Disabled and highlighted, it takes the second style's
    // highlighted outline (e0).
    EXPECT_EQ (argb (disabled, 10, 10), 0xff0000e0u);
}

TEST (TextToggleFacet, DisabledButtonUsesDisabledBoxAndThirtyPercentCaption)
{
    auto h = helpers();
    // Both fills are transparent, so only the caption's glyphs and the outline add alpha to the
    // image.
    h.getConfiguration().enabled.fillColour = juce::Colours::transparentBlack;
    h.getConfiguration().disabled.fillColour = juce::Colours::transparentBlack;
    vantor::TextToggleButtonLookAndFeel lookAndFeel (h, "ON", "MW");

    juce::ToggleButton button;
    button.setSize (60, 30);
    button.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffffffff));

    const auto strongestCaption = [&]
    {
        const auto image = renderImage (60, 30, [&] (juce::Graphics& g)
                                   {
                                       // Large enough for glyph pixels of full coverage.
                                       g.setFont (juce::Font (26.0f, juce::Font::bold));
                                       lookAndFeel.drawToggleButton (g, button, false, false);
                                   });
        int alpha = 0;

        // The scan stays 3 pixels inside the edges so the outline never counts as caption.
        for (int y = 3; y < 27; ++y)
            for (int x = 3; x < 57; ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

        // Pixel (0, 15) lies on the left outline, so it shows which style's box was drawn.
        return std::make_pair (alpha, argb (image, 0, 15));
    };

    const auto enabled = strongestCaption();
    EXPECT_EQ (enabled.first, 255);
    EXPECT_EQ (enabled.second, 0xff0000a0u);

    button.setEnabled (false);
    const auto disabled = strongestCaption();
    EXPECT_NEAR (disabled.first, 77, 1); // 30 % of 255
    // The disabled box takes the second style's outline colour (d0).
    EXPECT_EQ (disabled.second, 0xff0000d0u);
}

TEST (EditorFacets, EditorBoxWithAndWithoutBackgroundText)
{
    juce::TextEditor editor;
    editor.setSize (60, 24);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);

    // With empty background text, the plain editor draws only the box.
    vantor::TextEditorLookAndFeel plain (helpers(), {});
    const auto box = renderImage (60, 24, [&] (juce::Graphics& g) { plain.fillTextEditorBackground (g, 60, 24, editor); });
    vantor::TextEditorLookAndFeel labelled (helpers(), "Search");
    const auto text = renderImage (60, 24, [&] (juce::Graphics& g) { labelled.fillTextEditorBackground (g, 60, 24, editor); });

    int plainPixels = 0;
    int textPixels = 0;

    // The loops skip the 1-pixel outline ring, so every pixel checked should be fill.
    for (int y = 1; y < 23; ++y)
        for (int x = 1; x < 59; ++x)
        {
            plainPixels += argb (box, x, y) != 0xff202020u ? 1 : 0;
            // White text on the dark fill is the only thing brighter than 0.5, so this counts the
            // pixels of the background text.
            textPixels += text.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        }

    EXPECT_EQ (plainPixels, 0);
    EXPECT_GT (textPixels, 10);
    // The text starts at (4, 5): nothing bright above or left of it.
    for (int x = 1; x < 59; ++x)
        EXPECT_LT (text.getPixelAt (x, 3).getBrightness(), 0.5f);
}

TEST (EditorFacets, FieldAndButtonJoinIntoOneBox)
{
    juce::TextEditor editor;
    editor.setSize (30, 20);
    juce::TextButton button;
    button.setSize (30, 20);

    auto h = helpers();
    // Only the enabled style gets round corners.
    h.getConfiguration().enabled.cornerSize = 6.0f;
    vantor::EditorWithButtonLookAndFeel rounded (h);
    const auto field = renderImage (30, 20, [&] (juce::Graphics& g) { rounded.fillTextEditorBackground (g, 30, 20, editor); });
    // The button is drawn highlighted, so its outline is b0, not a0.
    const auto side = renderImage (30, 20, [&] (juce::Graphics& g) { rounded.drawButtonBackground (g, button, {}, true, false); });

    // The field's right corners and the button's left corners are square, the outer ones round.
    EXPECT_EQ (field.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (near (field.getPixelAt (29, 0), 0xff0000a0u));
    EXPECT_TRUE (near (side.getPixelAt (0, 0), 0xff0000b0u));
    // A 6-pixel corner leaves pixel (0, 0) outside the shape, with zero alpha. The square corners
    // are compared with near because their edge pixels are antialiased.
    EXPECT_EQ (side.getPixelAt (29, 0).getAlpha(), 0);
}
