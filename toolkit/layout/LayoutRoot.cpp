/*
 * Owns a Section tree whose root is given an internal component, which it places into a host and
 * keeps sized to it. The root holds the content root, which holds one content Section and a
 * translucent black background box; resetContent restores that state.
 */
#include "LayoutRoot.h"

#include "ColoredBox.h"

namespace vantor::Layout
{
LayoutRoot::LayoutRoot (juce::Component* newHost)
{
    root = std::make_unique<Section> (juce::String(), &component);
    root->addChild (contentRootName)->setSizeFromContent (false);
    resetContent();
    setHost (newHost);
}

LayoutRoot::~LayoutRoot()
{
    setHost (nullptr);
}

void LayoutRoot::setHost (juce::Component* newHost)
{
    if (auto* current = host.getComponent())
    {
        current->removeChildComponent (&component);
        current->removeComponentListener (this);
    }
    host = newHost;
    if (newHost != nullptr)
    {
        // addChildComponent leaves visibility as it is, so the component is made visible first.
        component.setVisible (true);
        newHost->addChildComponent (component);
        newHost->addComponentListener (this);
        component.setName (newHost->getName() + "::LayoutComponent");
    }
}

Section* LayoutRoot::getContentRoot()
{
    return root->findSection (contentRootName);
}

void LayoutRoot::resetContent()
{
    auto* content = getContentRoot();
    if (content == nullptr)
        return;
    content->clearChildren();
    content->setSizeFromContent (false);
    content->addChild (contentName);
    setContentBackground (juce::Colours::black.withAlpha ((juce::uint8) 178));
}

void LayoutRoot::setContentBackground (juce::Colour colour)
{
    auto* content = getContentRoot();
    if (content == nullptr)
        return;
    const bool owned = content->ownsAttachedComponent();
    // Ownership is read before detaching; only an owned component is deleted, and one attached
    // without ownership is just let go.
    if (auto* previous = content->detachComponent(); owned)
        delete previous;
    // A fully transparent colour leaves the content root with no box.
    if (colour.getAlpha() != 0)
        content->attachComponent (new ColoredBox (colour), true);
}

void LayoutRoot::reset (bool alsoResetContent)
{
    if (alsoResetContent)
        resetContent();
    setHost (nullptr);
}

void LayoutRoot::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // The component follows the host only on resizes; setHost itself does not size it.
    if (&c == host.getComponent() && wasResized)
        component.setBounds (0, 0, c.getWidth(), c.getHeight());
}
} // namespace vantor::Layout
