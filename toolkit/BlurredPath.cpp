/*
 * Holds an outline, the path its shadow is cast for, and the shadow. Painting draws only that
 * shadow, bounds and outline queries report the unmoved outline, and copies keep all three as they
 * are.
 */
#include "toolkit/BlurredPath.h"

#include <cmath>

namespace vantor
{
BlurredPath::BlurredPath (const juce::Path& p, const juce::Path& s, const juce::DropShadow& d)
    : path (p), shadowPath (s), shadow (d)
{
}

BlurredPath::BlurredPath (const juce::Path& p, const juce::DropShadow& d)
    : path (p), shadowPath (p), shadow (d)
{
    const auto b = path.getBounds();
    // Example: an outline whose bounds start at (10.4, 7.6) is shifted by (-10, -8).
    shadowPath.applyTransform (juce::AffineTransform::translation (-std::round (b.getX()), -std::round (b.getY())));
}

void BlurredPath::paint (juce::Graphics& g)
{
    shadow.drawForPath (g, shadowPath);
}

juce::Rectangle<float> BlurredPath::getDrawableBounds() const
{
    return path.getBounds();
}

juce::Path BlurredPath::getOutlineAsPath() const
{
    return path;
}

std::unique_ptr<juce::Drawable> BlurredPath::createCopy() const
{
    return std::make_unique<BlurredPath> (path, shadowPath, shadow);
}
} // namespace vantor
