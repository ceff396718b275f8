/*
 * Searches the desktop's top-level components, in desktop order, for a BasePeer. A resizable
 * window whose content component is a peer wins at once. A peer deeper in a component tree counts
 * only if the main mouse pointer lies within its screen bounds.
 */
#include "toolkit/BasePeer.h"

namespace vantor
{
// Depth first, each child tested before the search descends into it.
static BasePeer* findPeerBelow (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* peer = dynamic_cast<BasePeer*> (child))
            return peer;
        if (auto* peer = findPeerBelow (*child))
            return peer;
    }
    return nullptr;
}

BasePeer* findBasePeer()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent (i);
        if (top == nullptr)
            continue;

        if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
            if (auto* peer = dynamic_cast<BasePeer*> (window->getContentComponent()))
                return peer;

        // Only the first peer found below each top-level component is tested against the pointer;
        // if it misses, later peers in the same tree are never tried.
        if (auto* peer = findPeerBelow (*top))
            if (peer->getScreenBounds().contains (desktop.getMainMouseSource().getScreenPosition().roundToInt()))
                return peer;
    }
    return nullptr;
}
} // namespace vantor
