/*
 * Keeps one shadow window behind an owner component: setOwner starts listening to the owner and
 * its parent, and each move, resize, visibility, z-order or children change calls updateShadows,
 * which creates, repositions or deletes the window. The window is a child of the owner's parent,
 * or a desktop window of its own for a desktop owner, and it paints the panel shape of the owner's
 * current size. The reentrant flag keeps the listener callbacks that updateShadows itself triggers
 * from calling it again.
 */
#include "toolkit/DropShadowFX.h"

#include "toolkit/DrawingHelpers.h"

namespace vantor
{
DropShadowFX::ShadowWindow::ShadowWindow (juce::Component& o, const juce::DropShadow&)
    : owner (&o), shadow (juce::Colour (0x90000000), 4, { 0, 0 })
{
    setName ("Shadow");
    setInterceptsMouseClicks (false, false);
}

void DropShadowFX::ShadowWindow::paint (juce::Graphics& g)
{
    if (auto* o = owner.getComponent())
    {
        // The shape is rebuilt from the owner's size at each paint, so it follows resizes without
        // being stored.
        auto shape = createPanelShape ({ 0.0f, 0.0f, (float) o->getWidth(), (float) o->getHeight() });
        // Shifting by origin (40, 40) puts the shape where the owner lies inside the larger
        // window.
        shape.applyTransform (juce::AffineTransform::translation (origin.toFloat()));
        shadow.drawForPath (g, shape);
    }
}

void DropShadowFX::ShadowWindow::resized()
{
    // Repaints because the window's size changes only together with the owner's, and the drawn
    // shape depends on that size.
    repaint();
}

float DropShadowFX::ShadowWindow::getDesktopScaleFactor() const
{
    // A desktop shadow window follows the owner's scale; without an owner it falls back to the
    // global scale.
    if (auto* o = owner.getComponent())
        return o->getDesktopScaleFactor();
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

DropShadowFX::DropShadowFX (const juce::DropShadow& settings)
    : shadowSettings (settings)
{
}

DropShadowFX::~DropShadowFX()
{
    if (owner != nullptr)
        owner->removeComponentListener (this);
    // Clearing owner first makes updateParent drop the parent listener and add none; reentrant
    // then turns any later updateShadows into a no-op while the window is deleted.
    owner = nullptr;
    updateParent();
    reentrant = true;
    deleteWindow();
}

void DropShadowFX::setOwner (juce::Component* newOwner)
{
    // Setting the same owner again does nothing.
    if (newOwner == owner)
        return;

    if (owner != nullptr)
        owner->removeComponentListener (this);
    owner = newOwner;
    updateParent();
    if (owner != nullptr)
        owner->addComponentListener (this);
    updateShadows();
}

void DropShadowFX::updateParent()
{
    if (auto* p = lastParent.getComponent())
        p->removeComponentListener (this);

    // lastParent is a SafePointer, so a parent that was deleted is simply skipped at the next
    // call.
    lastParent = owner != nullptr ? owner->getParentComponent() : nullptr;

    if (auto* p = lastParent.getComponent())
        p->addComponentListener (this);
}

void DropShadowFX::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentBroughtToFront (juce::Component& c)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentVisibilityChanged (juce::Component& c)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentChildrenChanged (juce::Component&)
{
    // No check of the component here: children changes of the owner's parent (siblings added or
    // reordered) must also put the window back behind the owner.
    updateShadows();
}

void DropShadowFX::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c == owner)
    {
        // Listens to the new parent instead of the old one.
        updateParent();
        updateShadows();
    }
}

void DropShadowFX::deleteWindow()
{
    // Deleting the component also takes it out of its parent or off the desktop.
    delete shadowWindow.getComponent();
    shadowWindow = nullptr;
}

void DropShadowFX::updateShadows()
{
    if (reentrant)
        return;

    const juce::ScopedValueSetter<bool> guard (reentrant, true);

    if (owner == nullptr)
    {
        deleteWindow();
        return;
    }

    // A hidden or zero-sized owner has no shadow; the window is made again once it shows.
    if (! owner->isShowing() || owner->getWidth() < 1 || owner->getHeight() < 1)
    {
        deleteWindow();
        return;
    }

    auto* window = shadowWindow.getComponent();
    if (window == nullptr)
    {
        window = new ShadowWindow (*owner, shadowSettings);
        shadowWindow = window;
        window->setVisible (true);

        if (owner->isOnDesktop())
        {
            // The 1 x 1 size is only a start; the real bounds are set below.
            window->setBounds (owner->getX(), owner->getY(), 1, 1);
            window->addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks
                                  | juce::ComponentPeer::windowIsTemporary);
        }
        else if (auto* parent = owner->getParentComponent())
        {
            parent->addAndMakeVisible (window);
            window->toBehind (owner);
        }
    }

    const auto m = ShadowWindow::margin;
    const auto b = owner->getBounds();
    // Sizes that overflow become 0.
    const auto w = b.getWidth() > std::numeric_limits<int>::max() - 2 * m ? 0 : b.getWidth() + 2 * m;
    const auto h = b.getHeight() > std::numeric_limits<int>::max() - 2 * m ? 0 : b.getHeight() + 2 * m;
    // Example: an owner at (100, 50) sized 200 x 120 gives a window at (60, 10) sized 280 x 200.
    window->setBounds (b.getX() - m, b.getY() - m, w, h);
    // Done on every update, so the shadow stays behind the owner after the owner is brought to
    // front.
    window->toBehind (owner);
}
} // namespace vantor
