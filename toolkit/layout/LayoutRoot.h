#pragma once

#include "Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor::Layout
{
// Binds a layout tree to a host component. The root puts a component of its own into the
// host and keeps it at the host's full size from (0, 0): Section bounds are in the space of
// the root component's parent, so the root must sit at its parent's origin.
//
// Construction: the root Section has an empty name (a root's name is never part of a path)
// and is attached, not owned, to the layout component. Below it the constructor adds the one
// child "contentRoot" with both content flags cleared, so that it always fills the root
// whatever its children ask for, and then resets the content: "contentRoot" holds one child
// "Content" and a translucent black background box. Callers build their layout with markup
// on getContentRoot() (or on its "Content" child) and attach components by path.
//
// Message thread only.
class LayoutRoot : private juce::ComponentListener
{
public:
    static constexpr const char* contentRootName = "contentRoot";
    static constexpr const char* contentName = "Content";

    explicit LayoutRoot (juce::Component* host = nullptr);
    ~LayoutRoot() override;

    // Moves the layout component from the current host (if any) into the new one (if any)
    // and names it after the host.
    void setHost (juce::Component* newHost);
    juce::Component* getHost() const { return host.getComponent(); }

    juce::Component& getComponent() { return component; }
    Section& getRoot() { return *root; }
    Section* getContentRoot();

    // Deletes the content root's children and gives it a fresh "Content" child and the
    // default background (black at alpha 178).
    void resetContent();
    // A box of this colour behind the content; a fully transparent colour removes the box.
    void setContentBackground (juce::Colour colour);
    // Resets the content when asked to, then leaves the host.
    void reset (bool alsoResetContent);

private:
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

    juce::Component::SafePointer<juce::Component> host;
    std::unique_ptr<Section> root;
    juce::Component component;
};
} // namespace vantor::Layout
