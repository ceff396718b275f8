/*
 * Converts between pixels and millimetres using the dpi and scale of the display under a point.
 * The display is found by an installable lookup or, by default, by juce::Desktop, with 300 dpi at
 * scale 1 when no display is found.
 */
#include "toolkit/widgets/Millimetres.h"

namespace vantor
{
namespace
{
std::optional<DisplayMetrics> desktopDisplayAt (juce::Point<int> position)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (position))
        return DisplayMetrics { display->dpi, display->scale };
    return std::nullopt;
}

DisplayLookup& currentLookup()
{
    // A function-local static, so one lookup exists from first use and is shared by every
    // conversion.
    static DisplayLookup lookup;
    return lookup;
}

std::optional<DisplayMetrics> displayAt (juce::Point<int> position)
{
    auto& lookup = currentLookup();
    // An empty lookup falls back to the desktop displays.
    return lookup ? lookup (position) : desktopDisplayAt (position);
}
} // namespace

double pixelsToMillimetres (double pixels, juce::Point<int> position)
{
    if (const auto d = displayAt (position))
        return pixels * 25.4 * d->scale / d->dpi;
    return pixels * 25.4 / 300.0;
}

double millimetresToPixels (double millimetres, juce::Point<int> position)
{
    if (const auto d = displayAt (position))
        return d->dpi * millimetres / (d->scale * 25.4);
    return 300.0 * millimetres / 25.4;
}

DisplayLookup setDisplayLookup (DisplayLookup lookup)
{
    auto previous = std::move (currentLookup());
    currentLookup() = std::move (lookup);
    return previous;
}
} // namespace vantor
