/*
 * Implements the panel's lifecycle: show places it, parents it in its owner or on the desktop,
 * listens to its watched window and owner, and enters modal state. Escape, a double click, an
 * outside click or the window or owner going dismiss it; dismiss deletes the panel, or under
 * runModal ends the modal state so the attached callback reports the result and deletes it. Every
 * path that deletes the panel sets beingDeleted.
 */
#include "toolkit/Panel.h"

#include "toolkit/BasePeer.h"
#include "toolkit/DrawingHelpers.h"

namespace vantor
{
// The drop shadow has radius 4 and no offset.
Panel::Panel (juce::Rectangle<int> bounds, bool shouldDeleteOnOutsideClick, juce::Component* ownerComponent)
    : owner (ownerComponent),
      shadow (juce::DropShadow (juce::Colour (0x90000000), 4, { 0, 0 })),
      deleteOnOutsideClick (shouldDeleteOnOutsideClick),
      initialBounds (bounds)
{
    setName ("Panel");
    setOpaque (false);
    // Keys reach only a focused component: the panel takes focus to hear Escape.
    setWantsKeyboardFocus (true);
    setBounds (bounds);
    shadow.setOwner (this);
    if (ownerComponent != nullptr)
        setLookAndFeel (&ownerComponent->getLookAndFeel());
}

Panel::~Panel()
{
    // Listeners are removed first so the owner and watched window stop calling into a panel being
    // destroyed; the look-and-feel taken from the owner is dropped last.
    stopWatching();
    beingDeleted.exchange (1);
    setLookAndFeel (nullptr);
}

juce::Component* Panel::findTopLevelComponent()
{
    return findBasePeer();
}

void Panel::placeForShow (juce::Rectangle<int> area, juce::Component* topLevel)
{
    const auto centreOn = [this] (juce::Point<int> centre, juce::Rectangle<int> size)
    { setBounds (centre.x - size.getWidth() / 2, centre.y - size.getHeight() / 2, size.getWidth(), size.getHeight()); };

    // A non-empty area wins: an area at (100, 50) of 200 by 100 with 300 by 300 initial bounds
    // gives (50, -50, 300, 300). The owner case uses the owner's own coordinates, as the panel
    // becomes its child; the desktop cases use screen coordinates and the current size.
    if (area.getWidth() >= 1 && area.getHeight() >= 1)
        centreOn ({ area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 }, initialBounds);
    else if (auto* o = owner.getComponent())
        centreOn ({ o->getWidth() / 2, o->getHeight() / 2 }, initialBounds);
    else if (topLevel != nullptr)
        centreOn (topLevel->getScreenBounds().getCentre(), getBounds());
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
                 juce::Desktop::getMousePosition()))
        centreOn (display->userArea.getCentre(), getBounds());
}

void Panel::show (juce::Rectangle<int> area)
{
    auto* topLevel = findTopLevelComponent();
    watched = topLevel;
    placeForShow (area, topLevel);
    // Called directly because setBounds lays children out only when the size changes.
    resized();

    if (auto* o = owner.getComponent())
    {
        setVisible (true);
        o->addAndMakeVisible (this);
        setAlwaysOnTop (true);
    }
    else
    {
        addToDesktop (0);
    }

    // Watch the window the panel belongs to: its owner's top-level component. (The desktop's
    // first window could be another plug-in instance's editor or a tooltip.)
    if (watched == nullptr)
        if (auto* o = owner.getComponent())
            watched = o->getTopLevelComponent();
    // At most two listeners: one on the watched window, one on the owner when it is a different
    // component.
    if (auto* w = watched.getComponent())
        w->addComponentListener (this);
    // An owner inside that window may go first: the panel goes with it, rather than staying
    // behind parentless.
    if (auto* o = owner.getComponent(); o != nullptr && o != watched.getComponent())
        o->addComponentListener (this);

    if (modal)
    {
        // Shown with show alone, JUCE deletes the panel when its modal state ends; under runModal
        // it does not, and the attached callback deletes it instead.
        enterModalState (true, nullptr, ! runsModalLoop);
        toFront (true);
    }
    else
    {
        toFront (true);
        setVisible (true);
    }

    if (! juce::JUCEApplicationBase::isStandaloneApp())
        setAlwaysOnTop (true);
}

void Panel::runModal (juce::Rectangle<int> area, std::function<void (int)> onResult)
{
    runsModalLoop = true;
    modal = true;
    show (area);

    juce::Component::SafePointer<Panel> self (this);
    juce::ModalComponentManager::getInstance()->attachCallback (
        this, juce::ModalCallbackFunction::create ([self, onResult = std::move (onResult)] (int result)
                                                   {
                                                       if (onResult)
                                                           onResult (result);
                                                       // The panel may already be gone by now; onResult
                                                       // still runs, and always before the panel is
                                                       // deleted.
                                                       if (auto* panel = self.getComponent())
                                                       {
                                                           panel->stopWatching();
                                                           panel->beingDeleted.exchange (1);
                                                           delete panel;
                                                       }
                                                   }));
}

void Panel::showOnMessageThread (Panel* panel)
{
    if (panel == nullptr)
        return;

    // On the message thread the panel is shown at once; elsewhere the raw pointer is posted, so
    // the panel must still exist when the call runs.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        panel->show();
        return;
    }

    // Never waits for the message thread: a host may be holding it while it waits for us.
    juce::MessageManager::callAsync ([panel] { panel->show(); });
}

void Panel::close()
{
    exitModalState (0);
}

void Panel::closeWithValue (int value)
{
    returnValue = value;
    exitModalState (value);
}

void Panel::paint (juce::Graphics& g)
{
    drawPanelBackground (g, *this);
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.getPosition();
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    if (isBeingDeleted())
        return;

    if (auto* parent = getParentComponent())
    {
        const auto p = e.getEventRelativeTo (parent).getPosition();
        const auto w = getWidth();
        const auto h = getHeight();
        // Clamped inside the parent: with a 400 by 300 parent, a 300 by 300 panel and the mouse at
        // (250, 100) grabbed at (20, 10), it lands at (100, 0); a panel larger than its parent is
        // shrunk to fit.
        setBounds (juce::jlimit (0, juce::jmax (0, parent->getWidth() - w), p.x - dragStart.x),
                   juce::jlimit (0, juce::jmax (0, parent->getHeight() - h), p.y - dragStart.y),
                   juce::jmin (parent->getWidth(), w), juce::jmin (parent->getHeight(), h));
    }
    else
    {
        setTopLeftPosition (e.getScreenPosition() - dragStart);
    }
}

void Panel::mouseDoubleClick (const juce::MouseEvent&)
{
    if (closeOnDoubleClick)
        close();
}

bool Panel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && modal)
        close();
    // Every key is consumed, so none reaches the components behind the panel; Escape closes only a
    // modal panel.
    return true;
}

void Panel::broughtToFront()
{
    if (! isBeingDeleted())
        resized();
}

bool Panel::canModalEventBeSentToComponent (const juce::Component*)
{
    // No other component gets events while the panel is modal; each attempt comes to
    // inputAttemptWhenModal.
    return false;
}

void Panel::inputAttemptWhenModal()
{
    if (deleteOnOutsideClick)
    {
        dismiss();
        return;
    }

    if (juce::Component::getCurrentlyModalComponent() == this)
        toFront (true);
}

void Panel::componentVisibilityChanged (juce::Component& c)
{
    if (&c != watched.getComponent() || (c.isVisible() && c.isShowing()))
        return;
    dismiss();
}

void Panel::componentBeingDeleted (juce::Component& c)
{
    if (&c != watched.getComponent() && &c != owner.getComponent())
        return;
    dismiss();
}

void Panel::stopWatching()
{
    if (auto* w = watched.getComponent())
        w->removeComponentListener (this);
    if (auto* o = owner.getComponent())
        o->removeComponentListener (this);
    watched = nullptr;
}

void Panel::dismiss()
{
    stopWatching();
    // A panel run modally ends through its callback, which deletes it; deleting it here as well
    // would delete it twice.
    if (runsModalLoop)
    {
        exitModalState (0);
        return;
    }
    beingDeleted.exchange (1);
    delete this;
}
} // namespace vantor
