#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::Layout
{
// A rectangle that may be given in screen coordinates. Message thread only.
struct PlacementArea
{
    enum CoordinateSpace
    {
        local = 0,
        screen = 1
    };

    juce::Rectangle<int> area;
    int coordinateSpace = local;

    // The rectangle in the component's local coordinates: unchanged unless it is in screen
    // space and a component is given; then converted through the component's top-level
    // ancestor (transforms and display scaling included).
    juce::Rectangle<int> getBoundsIn (const juce::Component* component) const;
};
} // namespace vantor::Layout
