/*
 * Converts a rectangle given in screen space into a component's local space by way of its
 * top-level ancestor.
 */
#include "PlacementArea.h"

namespace vantor::Layout
{
juce::Rectangle<int> PlacementArea::getBoundsIn (const juce::Component* component) const
{
    if (coordinateSpace != screen || component == nullptr)
        return area;
    const auto* top = component->getTopLevelComponent();
    return component->getLocalArea (top, top->getLocalArea (nullptr, area));
}
} // namespace vantor::Layout
