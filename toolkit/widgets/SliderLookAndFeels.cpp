/*
 * Paints rotary and linear sliders in the DrawHelpers style. The rotary look draws a pie ring with
 * background, track and thumb segments, then radial shades on its inner and outer edges, an
 * outline, and an optional "unit" property as text; its layout puts a label text box inside the
 * square knob. The linear look fills a rounded box and draws the value text, a bar from the origin
 * to the thumb, the thumb line, shades and outline. It then redraws the text clipped to the bar in
 * a contrasting colour, and draws end icons lightened and then darkened left of the thumb.
 */
#include "toolkit/widgets/SliderLookAndFeels.h"

#include <cmath>

#include "toolkit/DrawingHelpers.h"
#include "toolkit/widgets/SmallWidgets.h"

namespace vantor
{
RotarySliderLookAndFeel::RotarySliderLookAndFeel (const DrawHelpers& helpers) : DrawHelperLookAndFeel (helpers) {}

void RotarySliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float startAngle, float endAngle,
                                                juce::Slider& slider)
{
    // The -1 and the 0.5 offset keep the ring's edge on pixel centres, and an empty or 1-pixel
    // area gives a diameter of 0 rather than a negative one.
    const auto d = (float) std::max (0, std::min (width, height) - 1);
    const auto r = d / 2.0f;
    const auto px = (float) x + 0.5f;
    const auto py = (float) y + 0.5f;
    const auto cx = px + r;
    const auto cy = py + r;
    // The angle of the current value, linear in sliderPos; sliderPos 0.5 lies halfway between the
    // start and end angles.
    const auto a = startAngle + sliderPos * (endAngle - startAngle);
    const auto& s = drawHelpers.getConfiguration().enabled;

    auto ring = [&] (float from, float to)
    {
        juce::Path p;
        // 0.7 is the inner radius as a proportion, so every segment is a ring from 0.7r to r.
        p.addPieSegment (px, py, d, d, from, to, 0.7f);
        return p;
    };

    const auto background = ring (startAngle, endAngle);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillPath (background);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillPath (ring (startAngle, a));
    // At the end of the travel the thumb has no length (and a zero-length pie still leaves
    // antialiasing specks).
    if (const auto thumbEnd = std::min (endAngle, a + 0.05f); thumbEnd > a)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillPath (ring (a, thumbEnd));
    }

    // Shade on the ring's inner edge.
    {
        // The radial gradient runs from the centre to radius r. It is opaque shade up to 0.7 of
        // the radius, the ring's inner edge, and fades out by 0.757.
        juce::ColourGradient shade (s.topShadeColour, cx, cy, juce::Colours::transparentBlack, cx + r, cy, true);
        shade.addColour (0.7, s.topShadeColour);
        shade.addColour (0.757, juce::Colours::transparentBlack);
        g.setGradientFill (shade);
        g.fillPath (background);
    }
    // Shade on the outer edge, shifted down.
    {
        // This gradient reaches radius (d+2)/2, one pixel past the ring. It stays transparent up
        // to 0.886 and reaches the shade colour at that radius.
        const auto outer = std::max (0.0f, d + 2.0f) / 2.0f;
        juce::ColourGradient shade (juce::Colours::transparentBlack, cx, cy + 2.0f, s.topShadeColour, cx + outer,
                                    cy + 2.0f, true);
        shade.addColour (0.886, juce::Colours::transparentBlack);
        g.setGradientFill (shade);
        g.fillPath (background);
    }

    juce::Path pointer;
    // JUCE angles run clockwise from 12 o'clock, hence sin for x and minus cos for y. The outline
    // starts at the inner edge at the start angle, follows the outer arc and ends at the inner
    // edge at the end angle, leaving the inner arc unstroked.
    pointer.startNewSubPath (cx + std::sin (startAngle) * 0.7f * r, cy - std::cos (startAngle) * 0.7f * r);
    pointer.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, false);
    pointer.lineTo (cx + std::sin (endAngle) * 0.7f * r, cy - std::cos (endAngle) * 0.7f * r);

    const auto enabled = slider.isEnabled();
    const auto style = drawHelpers.getStyle (enabled);
    // The highlighted outline colour is used only when the slider is enabled and hovered.
    g.setColour (slider.isMouseOver (false) && enabled ? style.outlineHighlightedColour : style.outlineColour);
    g.strokePath (pointer, juce::PathStrokeType (s.outlineThickness, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));

    // The unit comes from the slider's "unit" property and is drawn centred along the bottom of
    // the whole slider, not just the knob.
    const auto unit = slider.getProperties()["unit"].toString();
    if (unit.isNotEmpty())
    {
        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
        g.drawText (unit, juce::Rectangle<float> (0.5f, 0.0f, (float) slider.getWidth(), (float) slider.getHeight()),
                    juce::Justification::centredBottom, true);
    }
}

juce::Label* RotarySliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new LabelWithoutTextEditorPopup();
    label->setBorderSize (juce::BorderSize<int> (0));
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setJustificationType (juce::Justification::centred);
    // The label itself takes no clicks but its children may, so clicks on the text reach the
    // slider.
    label->setInterceptsMouseClicks (false, true);
    return label;
}

juce::Slider::SliderLayout RotarySliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto m = std::min (slider.getWidth(), slider.getHeight());
    const auto h = slider.getHeight();
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, m, m };

    // For example, a 120×100 slider gives m=100, dx=20 and dy=23, so the text box is {20, 23, 60,
    // 54} inside the 100×100 knob.
    const auto dx = (int) (0.2 * h);
    const auto dy = (int) (0.23 * h);
    layout.textBoxBounds = { dx, dy, std::max (0, m - 2 * dx), std::max (0, m - 2 * dy) };
    return layout;
}

//==============================================================================
LinearSliderLookAndFeel::LinearSliderLookAndFeel (const DrawHelpers& helpers, LinearSliderSettings s,
                                                  ValueFormatter* formatter)
    : DrawHelperLookAndFeel (helpers), settings (std::move (s)), valueFormatter (formatter)
{
}

juce::Rectangle<int> LinearSliderLookAndFeel::getTextArea (bool bipolar, float sliderPos, float u, int t,
                                                           int iw, int ih)
{
    // A unipolar slider uses the whole inner area for its text, while a bipolar one places the
    // text on the side of the origin away from the thumb. For example, with t=2, iw=100 and u=52,
    // a thumb at 80 gives {2, 2, 50, ih}, and a thumb at 30 gives {52, 2, 50, ih}.
    if (! bipolar)
        return { t, t, iw, ih };
    const auto iu = (int) u;
    if (sliderPos > u)
        return { std::min (iu, t), t, std::max (0, iu - t), ih };
    return { iu, t, std::max (0, iw + t - iu), ih };
}

namespace
{
juce::Colour scaledRgb (juce::Colour c, bool lighten)
{
    return lighten ? liftedTowardsWhite (c, 0.714) : scaledTowardsBlack (c, 0.714);
}
} // namespace

void LinearSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                                float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    const auto enabled = slider.isEnabled();
    const auto S = drawHelpers.getStyle (enabled);
    const auto T = S.outlineThickness;
    const auto t = (int) T;
    const auto iw = std::max (0, w - 2 * t);
    const auto ih = std::max (0, h - 2 * t);

    auto c = slider.findColour (juce::Slider::trackColourId);
    if (! enabled)
    {
        c = c.withAlpha ((juce::uint8) 51);
        // A disabled track keeps its hue and brightness but drops to saturation 0.1 and alpha 51
        // of 255.
        c = juce::Colour (c.getHue(), 0.1f, c.getBrightness(), (juce::uint8) 51);
    }

    const auto& top = drawHelpers.getConfiguration().enabled;
    const auto box = DrawHelpers::createRoundedBox ({ 0.0f, 0.0f, (float) w, (float) h }, top.cornerSize);
    g.setColour (top.fillColour);
    g.fillPath (box);

    // u is the x of the bar's origin: the origin clamped to [0, 1] across the inner width, offset
    // by the outline. With iw=100, T=2 and origin 0.5, u is 52.
    const auto u = (float) iw * juce::jlimit (0.0f, 1.0f, settings.origin) + T;
    const auto textArea = getTextArea (settings.bipolar, sliderPos, u, t, iw, ih);

    if (valueFormatter != nullptr)
    {
        std::string text;
        valueFormatter->convert (slider.getValue(), text);
        // The formatted text replaces settings.text, so it stays there for the second text pass
        // and for later paints.
        settings.text = juce::String (text) + slider.getTextValueSuffix();
    }

    if (settings.text.isNotEmpty())
    {
        g.setColour (slider.findColour (juce::Slider::textBoxTextColourId));
        g.drawFittedText (settings.text, textArea, juce::Justification::centred, 1);
    }

    // The bar spans from the origin to the thumb in whichever direction the thumb lies.
    const auto lo = juce::roundToInt (std::min (sliderPos, u));
    const auto hi = juce::roundToInt (std::max (sliderPos, u));
    if (settings.fillBar)
    {
        g.setColour (c);
        g.fillRect (juce::Rectangle<int> (lo, t, std::max (0, hi - lo), ih));
    }

    auto thumb = slider.findColour (juce::Slider::thumbColourId);
    if (! enabled)
        thumb = thumb.withAlpha ((juce::uint8) 51);
    g.setColour (thumb);
    // The thumb is truncated to a whole pixel and drawn from the top inner edge to h - T.
    const auto thumbX = (float) (int) sliderPos;
    g.drawLine (thumbX, (float) t, thumbX, (float) (int) ((float) h - T), (float) settings.thumbWidth);

    drawHelpers.drawShades (g, box, enabled);
    drawHelpers.drawOutline (g, box, false, slider.isMouseOver (true) && enabled, enabled);

    if (settings.text.isNotEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto clip = g.getClipBounds();
        // The second text pass is clipped to the bar's horizontal span and uses a colour
        // contrasting with the bar, so the text stays readable both on and off the bar.
        g.reduceClipRegion (lo, clip.getY(), hi - lo, clip.getHeight());
        g.setColour (c.contrasting (1.0f));
        g.drawFittedText (settings.text, textArea, juce::Justification::centred, 1);
    }

    // Icons as masks at both ends: lightened, and darkened where the filled bar lies under them.
    auto b = S.fillColour;
    if (! enabled)
        b = b.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (b.getAlpha() * 0.4)));

    const auto k = 0.8f * (float) h;
    auto iconArea = [&] (const juce::Image& icon, bool left) -> juce::Rectangle<int>
    {
        if (! icon.isValid())
            return {};
        // Icons are at most 80% of the slider height, keep their aspect ratio, sit 5 px from their
        // edge and are centred vertically. For example, h=30 with a 48×32 icon gives a 36×24 area.
        const auto ih2 = std::min (k, (float) icon.getHeight());
        const auto iw2 = ih2 * (float) icon.getWidth() / (float) icon.getHeight();
        const auto x = left ? 5.0f : (float) w - iw2 - 5.0f;
        return juce::Rectangle<float> (x, (float) h / 2.0f - ih2 / 2.0f, iw2, ih2).getSmallestIntegerContainer();
    };
    auto drawIcons = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        for (const auto& [icon, left] : { std::pair { settings.leftIcon, true }, std::pair { settings.rightIcon, false } })
            if (icon.isValid())
                DrawHelpers::drawImageAsMask (g, icon, iconArea (icon, left), juce::RectanglePlacement::centred);
    };

    // The first pass draws both icons lightened, across the whole slider.
    drawIcons (scaledRgb (b, true));

    if (settings.fillBar)
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto clip = g.getClipBounds();
        // The second pass darkens the icons only from the clip's left edge up to the thumb's x.
        g.reduceClipRegion (clip.getX(), clip.getY(), (int) sliderPos - clip.getX(), clip.getHeight());
        drawIcons (scaledRgb (b, false));
    }
}

juce::Slider::SliderLayout LinearSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto t = settings.thumbWidth;
    juce::Slider::SliderLayout layout;
    // The slider's travel is inset by thumbWidth on both sides: a width of 100 with thumbWidth 4
    // gives {4, 0, 92, h}, so sliderPos runs between 4 and 96.
    layout.sliderBounds = { t, 0, std::max (0, std::max (0, slider.getWidth() - t) - t), slider.getHeight() };
    return layout;
}
} // namespace vantor
