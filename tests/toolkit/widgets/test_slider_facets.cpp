// The rotary and linear slider facets: layouts, the bipolar text area, ring colours at
// angles, the caption, disabled colours, icons and the contrasting text inside the bar.

#include <cmath>

#include "GuiTestSupport.h"
#include "toolkit/widgets/SliderLookAndFeels.h"
#include "toolkit/widgets/SmallWidgets.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// Flat boxes: no shades, a one-pixel outline, so that probes see the plain colours.
DrawHelpers flatHelpers()
{
    // The first style keeps blue outlines, each variant at its own blue level, so a probe can tell
    // which one was drawn. The copy `d` differs only by a grey outline and is passed second, and a
    // corner size of zero keeps the box edges square.
    DrawHelpers::StateStyle s;
    s.fillColour = juce::Colour (0xff202020);
    s.outlineColour = juce::Colour (0xff0000a0);
    s.outlineHighlightedColour = juce::Colour (0xff0000b0);
    s.outlineOnColour = juce::Colour (0xff0000c0);
    s.outlineThickness = 1.0f;
    s.cornerSize = 0.0f;
    auto d = s;
    d.outlineColour = juce::Colour (0xff505050);
    return DrawHelpers ({ s, d });
}

// Each pure colour is given to one slider colour ID, so a probe only needs to check one dominant
// channel to know which part was painted.
juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff }, yellow { 0xffffff00 };

// Turns an angle measured clockwise from straight up into a pixel. Sine gives the x offset and the
// cosine term is subtracted because screen y grows downward; e.g. centre (50.5, 50.5), radius 42
// and angle 0 give floor (50.5) = 50 and floor (8.5) = 8, so (50, 8).
juce::Point<int> polar (float cx, float cy, float radius, float angle)
{
    return { (int) std::floor (cx + std::sin (angle) * radius), (int) std::floor (cy - std::cos (angle) * radius) };
}

// Shares one 200 x 30 horizontal slider without a text box, and the flat helpers, between the
// linear tests.
struct LinearFixture : ::testing::Test
{
    DrawHelpers helpers = flatHelpers();
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    // The linear tests probe for exactly these track, thumb and text colours.
    void SetUp() override
    {
        slider.setSize (200, 30);
        slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff00c0c0));
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
    }

    // Passes a travel of 0 to 200 over the full 200-pixel width, so sliderPos is already a pixel
    // column; e.g. 100 is the middle.
    juce::Image draw (LinearSliderLookAndFeel& lnf, float sliderPos)
    {
        return renderImage (200, 30, [&] (juce::Graphics& g)
                            { lnf.drawLinearSlider (g, 0, 0, 200, 30, sliderPos, 0, 200, juce::Slider::LinearHorizontal, slider); });
    }
};

// A solid white icon, so any tint seen where it lands comes from the look-and-feel, not the image.
juce::Image whiteIcon()
{
    juce::Image icon (juce::Image::ARGB, 16, 16, true);
    icon.clear (icon.getBounds(), juce::Colours::white);
    return icon;
}
} // namespace

// In every case the knob is a square of the smaller side at the origin: 100 x 100 gives 100, 80 x
// 120 and 120 x 80 give 80, and 30 x 200 gives 30.
TEST (SliderFacetLayout, RotaryValueBoxSitsInsideTheKnob)
{
    RotarySliderLookAndFeel lnf (flatHelpers());
    const struct
    {
        int w, h;
        juce::Rectangle<int> knob, box;
    } cases[] = {
        { 100, 100, { 0, 0, 100, 100 }, { 20, 23, 60, 54 } },
        { 80, 120, { 0, 0, 80, 80 }, { 24, 27, 32, 26 } },
        { 120, 80, { 0, 0, 80, 80 }, { 16, 18, 48, 44 } },
        { 30, 200, { 0, 0, 30, 30 }, { 40, 46, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        juce::Slider slider;
        slider.setSize (c.w, c.h);
        const auto layout = lnf.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.knob);
        // Size is compared in every case. For the 30 x 200 case the expected box is empty, so only
        // its zero size is checked and its position is left free.
        EXPECT_EQ (layout.textBoxBounds.getWidth(), c.box.getWidth());
        EXPECT_EQ (layout.textBoxBounds.getHeight(), c.box.getHeight());
        if (! c.box.isEmpty())
        {
            EXPECT_EQ (layout.textBoxBounds, c.box);
        }
    }
}

// The expected travel starts at x = thumb and is w minus twice the thumb wide, never below zero:
// 100 - 8 = 92 and 200 - 4 = 196, while widths 7 and 3 leave no travel at all.
TEST (SliderFacetLayout, LinearTravelInsetByTheThumbWidth)
{
    const struct
    {
        int thumb, w;
        juce::Rectangle<int> travel;
    } cases[] = { { 4, 100, { 4, 0, 92, 30 } }, { 2, 200, { 2, 0, 196, 30 } }, { 4, 7, { 4, 0, 0, 30 } },
                  { 4, 3, { 4, 0, 0, 30 } } };
    for (const auto& c : cases)
    {
        LinearSliderSettings settings;
        settings.thumbWidth = c.thumb;
        LinearSliderLookAndFeel lnf (flatHelpers(), settings);
        juce::Slider slider;
        slider.setSize (c.w, 30);
        const auto layout = lnf.getSliderLayout (slider);
        // A linear slider's layout is expected to have no text box whatever its width.
        EXPECT_EQ (layout.sliderBounds, c.travel);
        EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    }
}

// The inner area is 98 wide, so each half is 49 wide and the right half starts at x = 50.
TEST (SliderFacetLayout, BipolarTextTakesTheSideAwayFromTheBar)
{
    // Inner area (1, 1, 98, 28); origin 0.5 puts u at 50.
    const struct
    {
        bool bipolar;
        float pos;
        juce::Rectangle<int> area;
    } cases[] = {
        { false, 30.0f, { 1, 1, 98, 28 } },
        { true, 30.0f, { 50, 1, 49, 28 } }, // value left of the centre: text in the right half
        { true, 70.0f, { 1, 1, 49, 28 } },
        { true, 50.0f, { 50, 1, 49, 28 } },
    };
    // Non-bipolar text always takes the whole area. A position equal to the origin (50) is treated
    // like one left of it, so the text goes to the right half.
    for (const auto& c : cases)
        EXPECT_EQ (LinearSliderLookAndFeel::getTextArea (c.bipolar, c.pos, 50.0f, 1, 98, 28), c.area);
}

// Tests the rotary slider: its ring colours at given angles, the caption, and the text box it
// creates.
TEST (RotarySliderFacet, RingColoursAtAnglesAndCaptionOnlyWithAUnit)
{
    RotarySliderLookAndFeel lnf (flatHelpers());
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (101, 101);
    slider.setColour (juce::Slider::backgroundColourId, red);
    slider.setColour (juce::Slider::trackColourId, green);
    slider.setColour (juce::Slider::thumbColourId, blue);
    slider.setColour (juce::Slider::textBoxTextColourId, yellow);

    // Start and end at ±2.5 rad leave a gap of about 2π - 5 ≈ 1.28 rad at the bottom. The probe at
    // (50, 97) relies on that gap.
    const float start = -2.5f, end = 2.5f;
    auto draw = [&] (float pos)
    {
        return renderImage (101, 101, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 101, 101, pos, start, end, slider); });
    };

    // d = 100, r = 50, centre (50.5, 50.5); the ring spans radii 35..50.
    const auto image = draw (0.5f);
    saveSnapshot (image, "toolkit/widgets/rotary_slider");
    // Radius 42 lies mid-ring. Position 0.5 maps to angle 0 (straight up), so -1.5 rad is inside
    // the value arc (track green), 1.5 rad is past it (background red), and 0.025 rad sits on the
    // thumb, which is blue with a looser tolerance for its edges.
    const float cx = 50.5f, cy = 50.5f, ring = 42.0f;
    EXPECT_TRUE (pixelNear (image, polar (cx, cy, ring, -1.5f).x, polar (cx, cy, ring, -1.5f).y, green));
    EXPECT_TRUE (pixelNear (image, polar (cx, cy, ring, 1.5f).x, polar (cx, cy, ring, 1.5f).y, red));
    EXPECT_TRUE (pixelNear (image, polar (cx, cy, ring, 0.025f).x, polar (cx, cy, ring, 0.025f).y, blue, 60));
    // The centre of the knob and the gap below it are expected to stay unpainted.
    EXPECT_TRUE (isTransparent (pixelAt (image, 50, 50)));          // inside the ring
    EXPECT_TRUE (isTransparent (pixelAt (image, 50, 97)));          // the gap at the bottom
    const auto outline = juce::Colour (0xff0000a0);
    // Radius 49.5 sits just inside the outer edge at 50, where the first style's outline colour is
    // expected.
    const auto rim = polar (cx, cy, 49.5f, 1.0f);
    EXPECT_TRUE (pixelNear (image, rim.x, rim.y, outline, 80));

    // At the start the value ring is empty; at the end the thumb has no length.
    auto blueCount = [] (const juce::Image& i)
    { return countPixels (i, i.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 128 && c.getBlue() > 200 && c.getRed() < 60 && c.getGreen() < 60; }); };
    // The green test does not limit blue, so it only has to reject the red background.
    auto greenCount = [] (const juce::Image& i)
    { return countPixels (i, i.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 128 && c.getGreen() > 200 && c.getRed() < 60; }); };
    // At position 0 the value arc has zero length, so no track colour appears, yet the thumb is
    // still drawn.
    const auto atStart = draw (0.0f);
    EXPECT_EQ (greenCount (atStart), 0);
    EXPECT_GT (blueCount (atStart), 5);
    // At position 1 no thumb pixels remain.
    const auto atEnd = draw (1.0f);
    saveSnapshot (atEnd, "toolkit/widgets/rotary_slider_end");
    EXPECT_EQ (blueCount (atEnd), 0);

    // The probed strip lies low in the knob, around the gap, and counts yellowish pixels, which
    // matches the text colour set above.
    auto captionPixels = [] (const juce::Image& i)
    { return countPixels (i, { 20, 85, 61, 16 }, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 90; }); };
    // Without a "unit" property no caption is drawn.
    EXPECT_EQ (captionPixels (image), 0);
    // Setting the "unit" property is what makes the caption appear on the next draw.
    slider.getProperties().set ("unit", "dB");
    const auto captioned = draw (0.5f);
    EXPECT_GT (captionPixels (captioned), 5);
    saveSnapshot (captioned, "toolkit/widgets/rotary_slider_unit");

    // createSliderTextBox hands back a raw pointer, which the unique_ptr takes so the label is
    // deleted when the test ends.
    auto* box = lnf.createSliderTextBox (slider);
    std::unique_ptr<juce::Label> owned (box);
    EXPECT_NE (dynamic_cast<LabelWithoutTextEditorPopup*> (box), nullptr);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), yellow);
    EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    // Both flags start at the opposite of the expected values, so the checks prove the call wrote
    // both of them.
    bool self = true, children = false;
    box->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

// With the thumb at x = 100, the bar fills columns 0 to 100 in the track colour, the box fill
// shows to the right, and the thumb line is white.
TEST_F (LinearFixture, TextContrastsInsideTheBarOnly)
{
    LinearSliderSettings settings;
    settings.text = "50 %";
    settings.thumbWidth = 2;
    LinearSliderLookAndFeel lnf (helpers, settings);

    const auto image = draw (lnf, 100.0f);
    saveSnapshot (image, "toolkit/widgets/linear_slider");
    // Each pixel is probed well away from the text, so plain fills are compared.
    EXPECT_TRUE (pixelNear (image, 30, 15, juce::Colour (0xff00c0c0)));  // the bar
    EXPECT_TRUE (pixelNear (image, 160, 15, juce::Colour (0xff202020))); // the box
    EXPECT_TRUE (pixelNear (image, 100, 15, juce::Colours::white, 10));  // the thumb line

    // `dark` also demands high alpha, so half-blended edge pixels are not counted as dark text.
    auto light = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
    auto dark = [] (juce::Colour c) { return c.getRed() < 40 && c.getGreen() < 70 && c.getBlue() < 70 && c.getAlpha() > 200; };
    // Left of the thumb the text is black on the bar, right of it light on the box.
    EXPECT_GT (countPixels (image, { 70, 5, 28, 20 }, dark), 5);
    // Columns 70 to 97 lie left of the thumb, on the bar; columns 103 to 132 lie right of it, on
    // the box.
    EXPECT_EQ (countPixels (image, { 70, 5, 28, 20 }, light), 0);
    EXPECT_GT (countPixels (image, { 103, 5, 30, 20 }, light), 5);

    // Without a filled bar the text within the bar's columns still contrasts.
    settings.fillBar = false;
    // With fillBar off, x = 30 shows the box fill. The text in columns left of the thumb is still
    // expected to be near black, with a lower count threshold.
    LinearSliderLookAndFeel unfilled (helpers, settings);
    const auto open = draw (unfilled, 100.0f);
    EXPECT_TRUE (pixelNear (open, 30, 15, juce::Colour (0xff202020)));
    // The threshold is only above 2 here, lower than the 5 used with a filled bar.
    EXPECT_GT (countPixels (open, { 70, 5, 28, 20 }, [] (juce::Colour c) { return c.getRed() < 20 && c.getGreen() < 20 && c.getBlue() < 20; }), 2);
    EXPECT_EQ (countPixels (open, { 70, 5, 28, 20 }, light), 0);
    EXPECT_GT (countPixels (open, { 103, 5, 30, 20 }, light), 5);
}

TEST_F (LinearFixture, FormatterTextAndBipolarBar)
{
    // The cast truncates toward zero, so -40.0 becomes "-40".
    struct Percent : ValueFormatter
    {
        void convert (const double& v, std::string& text) override { text = std::to_string ((int) v); }
    } formatter;
    LinearSliderSettings settings;
    settings.bipolar = true;
    settings.origin = 0.5f;
    // The formatter is passed by pointer and must outlive the look-and-feel, which this block
    // scope ensures.
    LinearSliderLookAndFeel lnf (helpers, settings, &formatter);
    // Range -100 to 100 with value -40; the stored text is expected to be the formatter's output
    // followed by the slider's suffix.
    slider.setRange (-100.0, 100.0);
    slider.setValue (-40.0);
    slider.setTextValueSuffix (" st");

    // Position 60 lies left of the origin at 100, so the bar covers only columns 60 to 100.
    const auto image = draw (lnf, 60.0f);
    EXPECT_EQ (lnf.getSettings().text, "-40 st");
    // u = 198 x 0.5 + 1 = 100: the bar runs from 60 to 100, the text sits right of the origin.
    EXPECT_TRUE (pixelNear (image, 80, 3, juce::Colour (0xff00c0c0)));
    // Columns 40 and 120 lie outside the span between position and origin, so both show the box
    // fill.
    EXPECT_TRUE (pixelNear (image, 40, 3, juce::Colour (0xff202020)));
    EXPECT_TRUE (pixelNear (image, 120, 3, juce::Colour (0xff202020)));
    auto light = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
    // The text lies in the half right of the origin (columns 102 to 198). The left area up to
    // column 58 must hold no light text pixels.
    EXPECT_GT (countPixels (image, { 102, 4, 97, 22 }, light), 5);
    EXPECT_EQ (countPixels (image, { 1, 4, 58, 22 }, light), 0);
}

// Checks bar, icon and thumb colours for the same slider when enabled and when disabled.
TEST_F (LinearFixture, DisabledColoursAndIcons)
{
    LinearSliderSettings settings;
    settings.fillBar = true;
    settings.leftIcon = whiteIcon();
    settings.rightIcon = whiteIcon();
    LinearSliderLookAndFeel lnf (helpers, settings);
    EXPECT_TRUE (lnf.getSettings().rightIcon == settings.rightIcon); // shared, not copied

    // The box fill from flatHelpers, over which every expected disabled colour is composed.
    const auto box = juce::Colour (0xff202020);
    // Icons: fill colour 0x20 lightened to trunc(255 - 223 x 0.714) = 95; darkened under the bar to
    // trunc(32 x 0.714) = 22.
    const struct
    {
        // Each case lists the expected bar colour, the right icon colour beyond the bar, and the
        // left icon colour on the bar.
        bool enabled;
        juce::Colour bar, rightIcon, leftIcon;
    } cases[] = {
        { true, juce::Colour (0xff00c0c0), juce::Colour (0xff5f5f5f), juce::Colour (0xff161616) },
        { false,
          box.overlaidWith (juce::Colour (juce::Colour (0xff00c0c0).getHue(), 0.1f, juce::Colour (0xff00c0c0).getBrightness(), (juce::uint8) 51)),
          box.overlaidWith (juce::Colour ((juce::uint8) 95, 95, 95, (juce::uint8) 102)),
          // the left icon lies on the bar: both passes over it
          box.overlaidWith (juce::Colour (juce::Colour (0xff00c0c0).getHue(), 0.1f, juce::Colour (0xff00c0c0).getBrightness(), (juce::uint8) 51))
              .overlaidWith (juce::Colour ((juce::uint8) 95, 95, 95, (juce::uint8) 102))
              .overlaidWith (juce::Colour ((juce::uint8) 22, 22, 22, (juce::uint8) 102)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.enabled);
        slider.setEnabled (c.enabled);
        // Position 120 puts column 60 and the left icon on the bar, and the right icon beyond it.
        const auto image = draw (lnf, 120.0f);
        saveSnapshot (image, c.enabled ? "toolkit/widgets/linear_slider_icons" : "toolkit/widgets/linear_slider_disabled");
        // A tolerance of 3 absorbs rounding from the stacked overlays.
        EXPECT_TRUE (pixelNear (image, 60, 3, c.bar, 3));
        // Right icon at (179, 7, 16, 16) beyond the bar; left icon at (5, 7, 16, 16) on it.
        EXPECT_TRUE (pixelNear (image, 187, 15, c.rightIcon, 3));
        EXPECT_TRUE (pixelNear (image, 12, 15, c.leftIcon, 3));
        // The thumb line (columns 119..120) just past the bar's end, over the box.
        const auto thumb = c.enabled ? juce::Colours::white : box.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 51));
        EXPECT_TRUE (pixelNear (image, 120, 15, thumb, 3));
    }
}
