/*
 * Stateless helpers for the editor's controls: a framed highlight, half-size icon drawing, a
 * side-by-side layout, pointer release and small size arithmetic. Each works only on the context,
 * component or values it is given and keeps nothing between calls.
 */
#include "editor/EditorHelpers.h"

#include <algorithm>

#include "toolkit/DrawingHelpers.h"

namespace TessalinePitchV2
{

void drawFramedBox(juce::Graphics& g, juce::Rectangle<int> area, float corner, juce::Colour colour)
{
    // The bands sit inside a 1-pixel inset. For a 72x22 area at the origin, left = top = 1, w2 =
    // 70, h2 = 20, right = 71, y1 = 2, and the side bands are z = 18 tall.
    const auto transparent = juce::Colour(0x00000000);
    const float left = float(area.getX() + 1);
    const float top = float(area.getY() + 1);
    const float w2 = float(std::max(0, area.getWidth() - 2));
    const float h2 = float(std::max(0, area.getHeight() - 2));
    const float right = left + w2;
    const float y1 = float(area.getY() + 2);
    const float z = float(int(h2 - 2.0f));

    // The top band fades from the colour to transparent over its 5 pixels. The side bands fade
    // from their outer edge inward over 3 pixels.
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(juce::uint8(0x99)), left, top,
                                           transparent, left, top + 5.0f, false));
    g.fillPath(vantor::createRoundedPolyline(
        { { left, top + 5.0f }, { left, top }, { left + w2 - 1.0f, top }, { left + w2 - 1.0f, top + 5.0f } }, corner, true));

    g.setGradientFill(juce::ColourGradient(transparent, right - 3.0f, y1,
                                           colour.withAlpha(juce::uint8(0x33)), right, y1, false));
    g.fillPath(vantor::createRoundedPolyline(
        { { right - 3.0f, y1 }, { right - 3.0f, y1 + z }, { right, y1 + z }, { right, y1 } }, corner, true));

    g.setGradientFill(juce::ColourGradient(transparent, left + 3.0f, y1,
                                           colour.withAlpha(juce::uint8(0x33)), left, y1, false));
    g.fillPath(vantor::createRoundedPolyline(
        { { left, y1 }, { left, y1 + z }, { left + 3.0f, y1 + z }, { left + 3.0f, y1 } }, corner, true));
}

void drawHalfSizeImage(juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft,
                       juce::Colour tint, bool useTint)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (useTint)
        g.setColour(tint);
    else
        g.setOpacity(1.0f);
    const int w = image.getWidth();
    const int h = image.getHeight();
    // With useTint, the image's alpha channel is filled with the current colour; otherwise its own
    // pixels are drawn at full opacity. Halved sizes truncate, so a 27x27 image is drawn 13x13.
    g.drawImage(image, topLeft.x, topLeft.y, int(float(w) * 0.5f), std::max(0, int(float(h) * 0.5f)),
                0, 0, w, h, useTint);
}

void placeChildrenSideBySide(juce::Component& component)
{
    int x = component.getX();
    for (int i = 0; i < component.getNumChildComponents(); ++i)
    {
        auto* child = component.getChildComponent(i);
        // A missing child ends the walk, and the children after it stay where they were.
        if (child == nullptr)
            break;
        child->setBounds(x + child->getX(), child->getY(), child->getWidth(), child->getHeight());
        x += child->getWidth();
    }
}

void releaseUnboundedPointer(juce::Point<int> screenPoint)
{
    // A source is a handle: the copy moves the real pointer.
    for (auto source : juce::Desktop::getInstance().getMouseSources())
    {
        if (source.isUnboundedMouseMovementEnabled())
        {
            source.enableUnboundedMouseMovement(false);
            source.setScreenPosition(screenPoint.toFloat());
        }
    }
}

juce::Font makeDisplayFont()
{
    return juce::Font("ZezoDereRO", "teku", 22.0f);
}

int roundUpToPowerOfTwo(int n) noexcept
{
    int p = 1;
    // Doubling stops at 2^30 so p never overflows. For n = 5, p goes 1, 2, 4, 8 and 8 is returned;
    // n = 8 also gives 8.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

juce::Rectangle<int> centredRow(juce::Rectangle<int> r, int height) noexcept
{
    // The halves use integer division: for r 23 high and a 10-pixel row, y = 11 - 5 = 6.
    return { r.getX(), r.getHeight() / 2 - height / 2, r.getWidth(), height };
}

} // namespace TessalinePitchV2
