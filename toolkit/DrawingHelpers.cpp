/*
 * Free painting functions for the toolkit's panels and controls, each of which sets its own colour
 * or gradient on the Graphics before filling or stroking. Panel drawing fills a rounded rectangle
 * with 6-pixel corners, then strokes an outline inset by half a pixel; state outlines, inner
 * shadows and polylines are built from rounded paths in the same way. Colours come from the
 * colours namespace, and createTitleLayout builds a text layout from a word and a product name in
 * two font weights.
 */
#include "toolkit/DrawingHelpers.h"

namespace vantor
{
juce::Path createRoundedRectPath (juce::Rectangle<float> area, float cornerSize)
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    return p;
}

juce::Path createPanelShape (juce::Rectangle<float> area)
{
    return createRoundedRectPath (area, 6.0f);
}

void fillPanelBackground (juce::Graphics& g, int width, int height)
{
    const juce::Colour grey (colours::panelGrey);
    // Both gradient stops are the same grey, so the fill is flat.
    g.setGradientFill (juce::ColourGradient (grey, 0.0f, 0.0f, grey, 0.0f, (float) height, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void drawPanelOutline (juce::Graphics& g, int width, int height)
{
    const juce::Colour grey (colours::panelGrey);
    // The outline darkens from brightness 0.5 at the top to 0.1 at the bottom, whatever the grey's
    // own brightness.
    g.setGradientFill (juce::ColourGradient (grey.withBrightness (0.5f), 0.0f, 0.0f,
                                             grey.withBrightness (0.1f), 0.0f, (float) height, false));
    // Insetting by half a pixel and shrinking by one puts the stroke on the centres of the
    // outermost pixels; jmax keeps a zero-sized component from giving a negative rectangle.
    const auto outline = createPanelShape ({ 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) });
    g.strokePath (outline, juce::PathStrokeType (0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void drawPanelBackground (juce::Graphics& g, int width, int height)
{
    fillPanelBackground (g, width, height);
    drawPanelOutline (g, width, height);
}

void drawPanelBackground (juce::Graphics& g, const juce::Component& component)
{
    drawPanelBackground (g, component.getWidth(), component.getHeight());
}

juce::Colour getStateOutlineColour (bool pressed, bool mouseOver)
{
    // Pressed wins over mouse-over.
    if (pressed)
        return juce::Colour (colours::outlinePressed);
    return juce::Colour (mouseOver ? colours::outlineMouseOver : colours::outlineNormal);
}

juce::Colour liftedTowardsWhite (juce::Colour c, double keep)
{
    // Keeps the fraction keep of each channel's distance to white. For example, keep 0.5 with red
    // 55 gives 255 - 200 x 0.5 = 155. Alpha is left untouched.
    auto lift = [keep] (juce::uint8 v) { return (juce::uint8) (int) (255.0 - (255.0 - v) * keep); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

juce::Colour scaledTowardsBlack (juce::Colour c, double keep)
{
    // For example, keep 0.5 with red 200 gives 100; alpha is left untouched.
    auto scale = [keep] (juce::uint8 v) { return (juce::uint8) (int) (v * keep); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

void drawStateOutline (juce::Graphics& g, const juce::Component& component, bool mouseOver, bool pressed)
{
    g.setColour (getStateOutlineColour (pressed, mouseOver));
    const auto outline = createRoundedRectPath ({ 0.5f, 0.5f, (float) juce::jmax (0, component.getWidth() - 1),
                                                  (float) juce::jmax (0, component.getHeight() - 1) },
                                                4.0f);
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path createRoundedPolyline (std::initializer_list<juce::Point<float>> points, float cornerSize, bool closed)
{
    juce::Path line;
    auto it = points.begin();
    // No points give an empty path, with no sub-path to round or close.
    if (it == points.end())
        return line;
    line.startNewSubPath (*it);
    for (++it; it != points.end(); ++it)
        line.lineTo (*it);

    // The corners of the open polyline are rounded first; the sub-path is closed afterwards, only
    // when closed is set.
    auto rounded = line.createPathWithRoundedCorners (cornerSize);
    if (closed)
        rounded.closeSubPath();
    return rounded;
}

static void fillBand (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float cornerSize,
                      juce::ColourGradient gradient)
{
    g.setGradientFill (gradient);
    g.fillPath (createRoundedPolyline (points, cornerSize, true));
}

void drawInnerShadow (juce::Graphics& g, juce::Rectangle<int> area, float c)
{
    // All three bands lie inside the area inset by half a pixel. A 5-pixel top band fades downward
    // from deep to clear, and 3-pixel right and left bands fade from soft at the outer edge to
    // clear inward. The side bands run from one pixel below the top to one pixel above the bottom.
    const auto x = (float) area.getX() + 0.5f;
    const auto y = (float) area.getY() + 0.5f;
    const auto w = (float) juce::jmax (0, area.getWidth() - 1);
    const auto h = (float) juce::jmax (0, area.getHeight() - 1);
    const auto clear = juce::Colour (0x00000000);
    const auto deep = juce::Colour (0x99171717);
    const auto soft = juce::Colour (0x33171717);

    fillBand (g, { { x, y + 5 }, { x, y }, { x + w, y }, { x + w, y + 5 } }, c,
              juce::ColourGradient (deep, x, y, clear, x, y + 5, false));
    fillBand (g, { { x + w - 3, y + 1 }, { x + w - 3, y + h - 1 }, { x + w, y + h - 1 }, { x + w, y + 1 } }, c,
              juce::ColourGradient (clear, x + w - 3, y, soft, x + w, y, false));
    fillBand (g, { { x, y + 1 }, { x, y + h - 1 }, { x + 3, y + h - 1 }, { x + 3, y + 1 } }, c,
              juce::ColourGradient (clear, x + 3, y, soft, x, y, false));
}

juce::TextLayout createTitleLayout (const juce::String& firstWord, const juce::String& productName)
{
    int k = 0;
    // isPositiveAndBelow (ch - 'A', 26) holds only for 'A' to 'Z', so k becomes the index of the
    // first uppercase ASCII letter, or the length when there is none.
    while (k < productName.length() && ! juce::isPositiveAndBelow (productName[k] - 'A', 26))
        ++k;

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.append (firstWord, juce::Font ("Roboto", "Medium", 17.0f), juce::Colour (colours::textPrimary));
    // For example, product name "abCd" gives k 2, so " ab" is set light and "Cd" medium. With no
    // uppercase letter the whole name is light, and the leading space is appended even when k is
    // 0.
    text.append (" " + productName.substring (0, k), juce::Font ("Roboto", "Light", 17.0f), juce::Colour (colours::textSecondary));
    if (k < productName.length())
        text.append (productName.substring (k), juce::Font ("Roboto", "Medium", 17.0f), juce::Colour (colours::textSecondary));

    juce::TextLayout layout;
    // 1000 is the wrap width, so short titles stay on one line.
    layout.createLayout (text, 1000.0f);
    return layout;
}
} // namespace vantor
