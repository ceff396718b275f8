#include "editor/EditorHelpers.h"

#include <algorithm>

namespace TessalinePitchV2
{

namespace
{
void fillBand(juce::Graphics& g, const juce::Path& open, float corner, juce::ColourGradient gradient)
{
    auto band = open.createPathWithRoundedCorners(corner);
    band.closeSubPath();
    g.setGradientFill(gradient);
    g.fillPath(band);
}
} // namespace

void drawFramedBox(juce::Graphics& g, juce::Rectangle<int> area, float corner, juce::Colour colour)
{
    const float left = float(area.getX() + 1);
    const float top = float(area.getY() + 1);
    const float w2 = float(std::max(0, area.getWidth() - 2));
    const float h2 = float(std::max(0, area.getHeight() - 2));
    const float right = left + w2;
    const float y1 = float(area.getY() + 2);
    const float z = float(int(h2 - 2.0f));
    const juce::Colour transparent(0x00000000);

    juce::Path topBand;
    topBand.startNewSubPath(left, top + 5.0f);
    topBand.lineTo(left, top);
    topBand.lineTo(left + w2 - 1.0f, top);
    topBand.lineTo(left + w2 - 1.0f, top + 5.0f);
    fillBand(g, topBand, corner,
             juce::ColourGradient(colour.withAlpha(juce::uint8(0x99)), left, top, transparent, left, top + 5.0f, false));

    juce::Path rightBand;
    rightBand.startNewSubPath(right - 3.0f, y1);
    rightBand.lineTo(right - 3.0f, y1 + z);
    rightBand.lineTo(right, y1 + z);
    rightBand.lineTo(right, y1);
    fillBand(g, rightBand, corner,
             juce::ColourGradient(transparent, right - 3.0f, y1, colour.withAlpha(juce::uint8(0x33)), right, y1, false));

    juce::Path leftBand;
    leftBand.startNewSubPath(left, y1);
    leftBand.lineTo(left, y1 + z);
    leftBand.lineTo(left + 3.0f, y1 + z);
    leftBand.lineTo(left + 3.0f, y1);
    fillBand(g, leftBand, corner,
             juce::ColourGradient(transparent, left + 3.0f, y1, colour.withAlpha(juce::uint8(0x33)), left, y1, false));
}

void drawHalfSizeImage(juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft, juce::Colour tint,
                       bool useTint)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (useTint)
        g.setColour(tint);
    const int w = image.getWidth();
    const int h = image.getHeight();
    g.drawImage(image, topLeft.x, topLeft.y, int(float(w) * 0.5f), std::max(0, int(float(h) * 0.5f)), 0, 0, w, h,
                useTint);
}

void placeChildrenSideBySide(juce::Component& component)
{
    int x = component.getX();
    for (int i = 0; i < component.getNumChildComponents(); ++i)
    {
        auto* child = component.getChildComponent(i);
        if (child == nullptr)
            break;
        child->setBounds(x + child->getX(), child->getY(), child->getWidth(), child->getHeight());
        x += child->getWidth();
    }
}

juce::Font makeDisplayFont()
{
    return juce::Font("ZezoDereRO", "teku", 22.0f);
}

} // namespace TessalinePitchV2
