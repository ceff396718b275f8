#pragma once
// Conversion between pixels and millimetres on the display that holds a point (logical
// coordinates). Without a display: 300 dots per inch at scale 1. Message thread.

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
double pixelsToMillimetres (double pixels, juce::Point<int> position);
double millimetresToPixels (double millimetres, juce::Point<int> position);

struct DisplayMetrics
{
    double dpi = 300.0;
    double scale = 1.0;
};

// Finds the display under a point; empty when there is none. The default asks juce::Desktop.
using DisplayLookup = std::function<std::optional<DisplayMetrics> (juce::Point<int>)>;
// Replaces the lookup (an empty function restores the default); returns the previous one.
DisplayLookup setDisplayLookup (DisplayLookup lookup);
} // namespace vantor
