/*
 * Paints the box look that DrawHelpers describes. A path from createBoxPath is filled, shaded
 * along its unconnected top and side edges with gradients that fade to transparent, and then
 * stroked just inside its bounds. Every colour and size is read from the back of the configuration
 * deque on each call, so a ScopedConfiguration pushed around a drawing changes that drawing and
 * its destructor restores the earlier values. The static helpers use no configuration: they shrink
 * or place paths and images (text outlines, centred icons, arrows) into a given area.
 */
#include "toolkit/DrawHelpers.h"

namespace vantor
{

namespace
{
using Edges = juce::Button::ConnectedEdgeFlags;

// The edge constants reuse juce::Justification's flag values, so callers of drawShade pass
// Justification::left and the like directly, and shadeLine can switch on each single flag.
constexpr int leftEdge = juce::Justification::left;
constexpr int rightEdge = juce::Justification::right;
constexpr int topEdge = juce::Justification::top;
constexpr int bottomEdge = juce::Justification::bottom;

bool isConnected (int connectedEdges, int flag) { return (connectedEdges & flag) != 0; }

/** Fills with a linear gradient, skipping what would draw nothing: an empty clip or path, and
    a gradient of zero length (a zero-depth shade), whose direction is undefined. */
void fillGradient (juce::Graphics& g, const juce::Path& path, juce::Colour from, juce::Point<float> start,
                   juce::Colour to, juce::Point<float> end)
{
    // start == end happens when a right- or bottom-edge shade has shadeSize 0: both points are
    // then (w, 0) or (0, h), which gives no direction for the gradient.
    if (g.isClipEmpty() || path.isEmpty() || start == end)
        return;

    g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
    g.fillPath (path);
}

/** Start and end of the shade gradient along one edge of bounds, d pixels deep. */
std::pair<juce::Point<float>, juce::Point<float>> shadeLine (juce::Rectangle<float> bounds, int edge, float d)
{
    // Left and top lines start at coordinate 0 and end d past the bounds' near side, while right
    // and bottom lines start at the bounds' width or height. This anchoring is why boxes are drawn
    // at the component origin. For example, a left edge with bounds x 0 and d 4 fades from x 0 to
    // x 4.
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    switch (edge)
    {
        case leftEdge: return { { 0.0f, 0.0f }, { bounds.getX() + d, 0.0f } };
        case rightEdge: return { { w, 0.0f }, { w - d, 0.0f } };
        case topEdge: return { { 0.0f, 0.0f }, { 0.0f, bounds.getY() + d } };
        case bottomEdge: return { { 0.0f, h }, { 0.0f, h - d } };
        // Any other value, including a combination of flags, gives two equal points, which
        // fillGradient then skips.
        default: return { { 0.0f, 0.0f }, { 0.0f, 0.0f } };
    }
}
} // namespace

// The push happens here and the pop in the destructor, so nested scopes unwind in reverse order.
DrawHelpers::ScopedConfiguration::ScopedConfiguration (DrawHelpers& owner) : helpers (&owner)
{
    helpers->pushConfiguration();
}

DrawHelpers::ScopedConfiguration::~ScopedConfiguration() { helpers->popConfiguration(); }

DrawHelpers::Configuration& DrawHelpers::ScopedConfiguration::getConfiguration()
{
    return helpers->getConfiguration();
}

DrawHelpers::DrawHelpers (const Configuration& initial) : configurations { initial } {}

// Duplicates the back entry so the new one starts with the current values. Pushing and popping at
// the end of a deque leaves references to the other entries valid.
void DrawHelpers::pushConfiguration() { configurations.push_back (configurations.back()); }

void DrawHelpers::popConfiguration()
{
    // Keeps at least one entry, so back() in getConfiguration always has an element; an unmatched
    // pop is ignored.
    if (configurations.size() > 1)
        configurations.pop_back();
}

DrawHelpers::Configuration& DrawHelpers::getConfiguration() { return configurations.back(); }

const DrawHelpers::Configuration& DrawHelpers::getConfiguration() const { return configurations.back(); }

// Returns a copy, so later edits to the configuration do not reach a style already fetched.
DrawHelpers::StateStyle DrawHelpers::getStyle (bool enabled) const
{
    const auto& top = getConfiguration();
    return enabled ? top.enabled : top.disabled;
}

juce::Colour DrawHelpers::getOutlineColour (bool on, bool highlighted, bool enabled) const
{
    const auto style = getStyle (enabled);

    if (on)
        return style.outlineOnColour;

    return highlighted ? style.outlineHighlightedColour : style.outlineColour;
}

juce::Path DrawHelpers::createBoxPath (juce::Rectangle<float> area, int connectedEdges, bool enabled) const
{
    // A corner is rounded only when neither of its two edges is connected. With ConnectedOnLeft,
    // for example, the top-left and bottom-left corners stay square and the right ones keep
    // cornerSize.
    const auto corner = getStyle (enabled).cornerSize;
    const bool left = isConnected (connectedEdges, Edges::ConnectedOnLeft);
    const bool right = isConnected (connectedEdges, Edges::ConnectedOnRight);
    const bool top = isConnected (connectedEdges, Edges::ConnectedOnTop);
    const bool bottom = isConnected (connectedEdges, Edges::ConnectedOnBottom);

    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    return path;
}

void DrawHelpers::drawBox (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                           bool enabled, int connectedEdges) const
{
    const auto style = getStyle (enabled);
    const auto path = createBoxPath (area, connectedEdges, enabled);

    // Order matters: the shades are painted over the fill and the outline over both. No bottom
    // shade is drawn, even when the bottom edge is unconnected.
    fillBackground (g, path, enabled);

    if (! isConnected (connectedEdges, Edges::ConnectedOnTop))
        fillShade (g, path, topEdge, style);

    if (! isConnected (connectedEdges, Edges::ConnectedOnLeft))
        fillShade (g, path, leftEdge, style);

    if (! isConnected (connectedEdges, Edges::ConnectedOnRight))
        fillShade (g, path, rightEdge, style);

    drawOutline (g, path, on, highlighted, enabled);
}

void DrawHelpers::drawBox (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                           int connectedEdges) const
{
    // This overload always draws with the enabled style.
    drawBox (g, area, on, highlighted, true, connectedEdges);
}

void DrawHelpers::fillBackground (juce::Graphics& g, const juce::Path& path, bool enabled) const
{
    if (g.isClipEmpty() || path.isEmpty())
        return;

    g.setColour (getStyle (enabled).fillColour);
    g.fillPath (path);
}

void DrawHelpers::drawShades (juce::Graphics& g, const juce::Path& path, bool enabled) const
{
    const auto style = getStyle (enabled);

    for (auto edge : { topEdge, leftEdge, rightEdge })
        fillShade (g, path, edge, style);
}

void DrawHelpers::drawShade (juce::Graphics& g, const juce::Path& path, int edge, bool enabled) const
{
    fillShade (g, path, edge, getStyle (enabled));
}

void DrawHelpers::fillShade (juce::Graphics& g, const juce::Path& path, int edge, const StateStyle& style) const
{
    // Left and right shades use sideShadeColour, top and bottom shades use topShadeColour, and
    // each fades to transparent black.
    const bool side = edge == leftEdge || edge == rightEdge;
    const auto colour = side ? style.sideShadeColour : style.topShadeColour;
    const auto [start, end] = shadeLine (path.getBounds(), edge, style.shadeSize);

    fillGradient (g, path, colour, start, juce::Colours::transparentBlack, end);
}

void DrawHelpers::drawOutline (juce::Graphics& g, juce::Path path, bool on, bool highlighted, bool enabled) const
{
    strokeInside (g, std::move (path), juce::FillType (getOutlineColour (on, highlighted, enabled)),
                  getStyle (enabled).outlineThickness);
}

void DrawHelpers::strokeInside (juce::Graphics& g, juce::Path path, const juce::FillType& fill, float thickness)
{
    const auto bounds = path.getBounds();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    // The shrinking transform divides by the path's size.
    if (w <= 0.0f || h <= 0.0f)
        return;

    // Scales the path by (w-1)/w about its corner and shifts it by half a pixel. For example,
    // bounds x 0 and width 10 give sx 0.9 and offset 0.5, so x 0 maps to 0.5 and x 10 maps to 9.5,
    // the centres of the outer pixels. jmax keeps the scale at 0 for sizes below one pixel.
    const auto sx = juce::jmax (w - 1.0f, 0.0f) / w;
    const auto sy = juce::jmax (h - 1.0f, 0.0f) / h;
    path.applyTransform (juce::AffineTransform::scale (sx, sy).translated (bounds.getX() + 0.5f - bounds.getX() * sx,
                                                                           bounds.getY() + 0.5f - bounds.getY() * sy));

    g.setFillType (fill);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void DrawHelpers::drawEdgeShade (juce::Graphics& g, const juce::Path& path, int edge, float size, juce::Colour colour)
{
    const auto [start, end] = shadeLine (path.getBounds(), edge, size);
    // Fades to the same colour at alpha 0, rather than to transparent black as fillShade does.
    fillGradient (g, path, colour, start, colour.withAlpha ((juce::uint8) 0), end);
}

juce::Path DrawHelpers::createRoundedBox (juce::Rectangle<float> area, float cornerSize)
{
    juce::Path path;
    path.addRoundedRectangle (area, cornerSize);
    return path;
}

// The glyphs are laid out at the origin, shrunk about the origin only when too large (never
// enlarged), and then moved into place.
juce::Path DrawHelpers::createTextPath (const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                                        int justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path path;
    glyphs.createPath (path);

    const auto size = path.getBounds();

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
    {
        // The larger of the two overflow ratios decides, so both sides fit. For example, text 200
        // by 40 in an area 100 by 40 gives ratios 1 and 2, so the scale is 0.5 and the result is
        // 100 by 20.
        const auto ratio = juce::jmax (size.getHeight() / area.getHeight(), size.getWidth() / area.getWidth());

        if (ratio > 1.0f)
            path.applyTransform (juce::AffineTransform::scale (1.0f / ratio));
    }

    const auto b = path.getBounds();
    const juce::Justification just (justification);
    float dx = area.getCentreX() - b.getCentreX();
    float dy = area.getCentreY() - b.getCentreY();

    // Right wins over left, and bottom over top, when both flags are set; with neither flag, the
    // path is centred on that axis.
    if (just.testFlags (juce::Justification::right))
        dx = area.getRight() - b.getRight();
    else if (just.testFlags (juce::Justification::left))
        dx = area.getX() - b.getX();

    if (just.testFlags (juce::Justification::bottom))
        dy = area.getBottom() - b.getBottom();
    else if (just.testFlags (juce::Justification::top))
        dy = area.getY() - b.getY();

    path.applyTransform (juce::AffineTransform::translation (dx, dy));
    return path;
}

void DrawHelpers::drawIconCentred (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    // An invalid image counts as 0 by 0 and draws nothing.
    int w = image.isValid() ? image.getWidth() : 0;
    int h = image.isValid() ? image.getHeight() : 0;

    // Stops at zero: an area of negative size would otherwise never be reached.
    while ((w > area.getWidth() || h > area.getHeight()) && (w > 0 || h > 0))
    {
        w /= 2;
        h /= 2;
    }

    // Integer halving can drop one side to 0 before the other, so 3 by 1 becomes 1 by 0; such an
    // image is skipped.
    if (w <= 0 || h <= 0)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The destination rectangle is already centred here; the final true draws the image's alpha as
    // a mask filled with the current colour.
    g.drawImageWithin (image, area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2,
                       w, h, juce::RectanglePlacement::centred, true);
}

void DrawHelpers::drawImageAsMask (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                   juce::RectanglePlacement placement)
{
    g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), placement, true);
}

void DrawHelpers::drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale,
                             float heightRatio, bool pointDown)
{
    g.setColour (colour);

    juce::Path arrow;
    // A unit triangle with its apex at (0.5, 0) and its base at y heightRatio; heightRatio sets
    // its proportions before fitting.
    arrow.addTriangle (0.5f, 0.0f, 0.0f, heightRatio, 1.0f, heightRatio);

    // Flipping about y 0 moves the triangle into negative y, and the fit below moves it back.
    if (pointDown)
        arrow.applyTransform (juce::AffineTransform::scale (1.0f, -1.0f));

    // The fit keeps proportions and centres the triangle; the scale then shrinks or grows it about
    // its own centre, so it stays centred in area.
    arrow.applyTransform (arrow.getTransformToScaleToFit (area, true, juce::Justification::centred));
    const auto centre = arrow.getBounds().getCentre();
    arrow.applyTransform (juce::AffineTransform::scale (scale, scale, centre.x, centre.y));
    g.fillPath (arrow);
}

} // namespace vantor
