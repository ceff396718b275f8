/*
 * Paints switch and text buttons from settings stored on the button. Each painter first resolves
 * its colours by walking id fallback lists, on the button and then on its look-and-feel, and dims
 * them for a disabled button. It reads the corner radius and shadow width from the component's
 * properties and draws its boxes through paintRoundedBox. Caption texts and the font name also
 * come from those properties.
 */
#include "toolkit/ButtonPainters.h"

#include "toolkit/DrawHelpers.h"
#include "toolkit/PropertyIds.h"

namespace vantor
{

namespace
{
/** The colours one painter call reads, already dimmed for a disabled button. */
struct ButtonColours
{
    juce::Colour fill, outline, outlineOver, shadow, text, knob;
};

juce::Colour dimmed (juce::Colour c, float brightness)
{
    // A brightness of 1 or more leaves the colour as it is; lookUpButtonColours passes 1 when
    // enabled and 0.5 when disabled.
    return brightness < 1.0f ? c.withMultipliedBrightness (brightness) : c;
}

ButtonColours lookUpButtonColours (juce::Button& button)
{
    const juce::WeakReference<juce::Component> c (&button);
    const bool on = button.getToggleState();
    const float f = button.isEnabled() ? 1.0f : 0.5f;

    // Each colour tries the on list when toggled and the off list otherwise, taking the first
    // specified id or else the fallback. For example, an untoggled fill checks the off fill id,
    // then the button fill id, then the generic fill id.
    const auto pick = [&] (juce::Array<int> onIds, juce::Array<int> offIds, juce::uint32 fallback)
    { return dimmed (lookUpColour (c, on ? onIds : offIds, juce::Colour (fallback)), f); };

    ButtonColours colours;
    colours.fill = pick ({ buttonFillColourId, fillColourId },
                         { buttonFillOffColourId, buttonFillColourId, fillColourId }, 0x00ffffff);
    colours.outline = pick ({ buttonOutlineColourId, outlineColourId },
                            { buttonOutlineOffColourId, buttonOutlineColourId, outlineColourId }, 0xff9c9c9c);
    colours.outlineOver = pick ({ buttonOutlineOverColourId, buttonOutlineColourId, outlineColourId },
                                { buttonOutlineOverOffColourId, buttonOutlineOffColourId, buttonOutlineColourId,
                                  outlineColourId },
                                0xff9c9c9c);
    colours.shadow = pick ({ buttonShadowColourId, shadowColourId },
                           { buttonShadowOffColourId, buttonShadowColourId, shadowColourId }, 0xff171817);
    colours.text = pick ({ buttonTextColourId, textColourId },
                         { buttonTextOffColourId, buttonTextColourId, textColourId }, 0xffffffff);
    colours.knob = pick ({ switchKnobColourId }, { switchKnobOffColourId, switchKnobColourId }, 0xffffffff);
    return colours;
}

float intProperty (const juce::Component& c, const juce::Identifier& key)
{
    // The property is converted to int first, so a fractional value is cut (2.7 gives 2) and a
    // missing property gives 0.
    return (float) static_cast<int> (c.getProperties()[key]);
}

juce::String textProperty (const juce::Component& c, const juce::Identifier& key)
{
    return c.getProperties()[key].toString();
}

/** The caption font of the component's properties; no name means the default sans-serif face. */
juce::Font captionFont (const juce::Component& c, float height)
{
    auto name = textProperty (c, properties::fontNameId);

    if (name.isEmpty())
        name = juce::Font::getDefaultSansSerifFontName();

    return juce::Font (name, textProperty (c, properties::fontTypefaceNameId), height);
}

juce::Colour halfAlpha (juce::Colour c)
{
    // Halves the alpha and keeps it within a byte; alpha 200 becomes 100.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.5f)));
}

bool isVisible (const juce::FillType& fill)
{
    // A plain colour counts only when it is not fully transparent; a gradient or tiled image
    // always counts.
    return fill.isGradient() || fill.isTiledImage() || fill.colour.getAlpha() != 0;
}
} // namespace

juce::Colour lookUpColour (const juce::WeakReference<juce::Component>& component, const juce::Array<int>& colourIds,
                           juce::Colour defaultColour)
{
    auto* c = component.get();
    jassert (c != nullptr);

    if (c == nullptr)
        return defaultColour;

    for (auto id : colourIds)
    {
        // For a single id the component's own colour beats the look-and-feel. An earlier id on the
        // look-and-feel still beats a later id on the component.
        if (c->isColourSpecified (id))
            return c->findColour (id);

        auto& lookAndFeel = c->getLookAndFeel();

        if (lookAndFeel.isColourSpecified (id))
            return lookAndFeel.findColour (id);
    }

    return defaultColour;
}

void paintRoundedBox (juce::Graphics& g, const juce::Rectangle<float>& area, float cornerSize, float outlineThickness,
                      juce::FillType fill, juce::FillType outlineFill, float shadowWidth, juce::Colour shadowColour)
{
    // A zero or negative width or height draws nothing at all, not even the shadow.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // A negative radius would bend the corners outwards.
    const auto box = DrawHelpers::createRoundedBox (area, juce::jmax (0.0f, cornerSize));

    if (isVisible (fill))
    {
        g.setFillType (fill);
        g.fillPath (box);
    }

    // The top edge gets the full shadow colour and the sides half its alpha; the bottom edge gets
    // no shade.
    if (shadowWidth > 0.0f && shadowColour.getAlpha() != 0)
    {
        const auto side = halfAlpha (shadowColour);
        DrawHelpers::drawEdgeShade (g, box, juce::Justification::top, shadowWidth, shadowColour);
        DrawHelpers::drawEdgeShade (g, box, juce::Justification::left, shadowWidth, side);
        DrawHelpers::drawEdgeShade (g, box, juce::Justification::right, shadowWidth, side);
    }

    // Skipped when the outline fill equals the body fill, as the knob passes, since the stroke
    // would only repeat the fill.
    if (outlineThickness > 0.0f && outlineFill != fill)
        DrawHelpers::strokeInside (g, box, outlineFill, outlineThickness);
}

void paintSwitchButton (juce::Graphics& g, juce::Button& button)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const bool on = button.getToggleState();
    // The track is 40% of the height wide, capped by the width: a 100x30 button gets a 12 px
    // track.
    const auto k = juce::jmin (w, 0.4f * h);
    const auto colours = lookUpButtonColours (button);
    const auto r = intProperty (button, properties::roundedOutlineCornerRadiusInPx);
    const auto s = intProperty (button, properties::shadowWidthInPxId);

    paintRoundedBox (g, { 0.0f, 0.0f, k, h }, r, 1.0f, colours.fill, colours.outline, s, colours.shadow);

    // The knob sits 2 px inside the track and is 40% of the inner height, rounded. For h 30 the
    // room is 26 and the knob 10 high and 8 wide, at y 2 when on and 18 when off.
    const auto knobRoom = juce::jmax (0.0f, h - 4.0f);
    const auto kh = juce::jmin (knobRoom, (float) juce::roundToInt (0.4f * knobRoom));
    const juce::Rectangle<float> knob (2.0f, on ? 2.0f : knobRoom + 2.0f - kh, juce::jmax (0.0f, k - 4.0f), kh);
    // Knob corners are 2 px smaller; a result below zero is clamped to 0 by paintRoundedBox.
    paintRoundedBox (g, knob, r - 2.0f, 1.0f, colours.knob, colours.knob, 0.0f, juce::Colours::transparentWhite);

    const auto room = w - k;

    // Texts are drawn only when the room right of the track exceeds the height; a 100x30 button
    // leaves 88, so they show.
    if (room <= h)
        return;

    const auto gap = juce::jmin (room, 5.0f);
    const auto font = captionFont (button, 0.5f * h);
    // Each label band is 40% of the height. The on text is top-aligned in the upper band, and the
    // off text is bottom-aligned in the band starting at 60%.
    const auto labelHeight = juce::jmax (0.0f, h - 0.6f * h);
    using J = juce::Justification;

    g.setColour (colours.text);
    g.fillPath (DrawHelpers::createTextPath (textProperty (button, properties::onTextId), font,
                                             { k + gap, 0.0f, room - gap, labelHeight }, J::left | J::top));
    g.fillPath (DrawHelpers::createTextPath (textProperty (button, properties::offTextId), font,
                                             { k + gap, 0.6f * h, room - gap, labelHeight }, J::left | J::bottom));
}

void paintTextButton (juce::Graphics& g, juce::Button& button)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto colours = lookUpButtonColours (button);
    const auto r = intProperty (button, properties::roundedOutlineCornerRadiusInPx);
    const auto s = intProperty (button, properties::shadowWidthInPxId);
    // isMouseOver(false) ignores children, so only the pointer over the button itself selects the
    // hover outline.
    const auto outline = button.isMouseOver (false) ? colours.outlineOver : colours.outline;

    paintRoundedBox (g, juce::Rectangle<int> (w, h).toFloat(), r, 1.0f, colours.fill, outline, s, colours.shadow);

    const auto caption = textProperty (button, button.getToggleState() ? properties::onTextId : properties::offTextId);

    if (caption.isEmpty())
        return;

    g.setColour (colours.text);
    g.setFont (captionFont (button, 0.5f * (float) h));
    // Fits the caption into at most one line.
    g.drawFittedText (caption, 0, 0, w, h, juce::Justification::centred, 1);
}

} // namespace vantor
