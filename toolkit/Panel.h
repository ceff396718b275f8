#pragma once
// The toolkit's overlay: a rounded, shadowed component floating over its owner (or on the
// desktop without one), usually modal. The user drags it (it stays inside its parent), closes
// it with Escape, a double click (when enabled) or a click outside (when enabled). Shown once,
// it owns itself: it is deleted when dismissed, or when the top-level window it watches (its
// owner's, or the BasePeer's window found on the desktop) is hidden or deleted.
//
// Needs a vntLookAndFeel as its effective look-and-feel. Message thread, except
// showOnMessageThread.

#include <atomic>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/DropShadowFX.h"

namespace vantor
{
class Panel : public juce::Component,
              public juce::ComponentListener
{
public:
    // With an owner, the panel takes the owner's effective look-and-feel.
    Panel (juce::Rectangle<int> bounds, bool deleteOnOutsideClick, juce::Component* owner);
    ~Panel() override;

    // The component to watch and to centre on without an owner: the BasePeer's on the desktop.
    virtual juce::Component* findTopLevelComponent();
    virtual int getReturnValue() const { return returnValue; }

    // Places and shows the panel: centred on area when it is not empty, else on its owner,
    // else on the watched component, else on the display under the mouse.
    void show (juce::Rectangle<int> area = {});

    // Shows the panel modally; when it is dismissed, onResult gets its value and the panel is
    // deleted right after. It is not deleted by dismissal before that, and it is closed with 0
    // when the window it watches goes away. Whatever onResult touches must be held weakly.
    void runModal (juce::Rectangle<int> area, std::function<void (int)> onResult);

    // Shows the panel (show with an empty area) on the message thread: at once when called
    // there, otherwise posted, returning without waiting. Any thread.
    static void showOnMessageThread (Panel* panel);

    void close();
    void closeWithValue (int value);

    void setModal (bool shouldBeModal) { modal = shouldBeModal; }
    void setCloseOnDoubleClick (bool shouldClose) { closeOnDoubleClick = shouldClose; }
    void setDeleteOnOutsideClick (bool shouldDelete) { deleteOnOutsideClick = shouldDelete; }
    bool isBeingDeleted() const { return beingDeleted.load() != 0; }
    juce::Component* getOwner() const { return owner.getComponent(); }
    juce::Component* getWatchedComponent() const { return watched.getComponent(); }
    const DropShadowFX& getShadow() const { return shadow; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void broughtToFront() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;

    void componentVisibilityChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

protected:
    juce::Rectangle<int> getInitialBounds() const { return initialBounds; }

private:
    void placeForShow (juce::Rectangle<int> area, juce::Component* topLevel);
    void stopWatching();
    // Ends a panel that the user or its window dismissed: a modally run one closes with 0
    // (its result callback deletes it), any other deletes itself now.
    void dismiss();

    juce::Component::SafePointer<juce::Component> owner;
    int returnValue = 0;
    DropShadowFX shadow;
    bool deleteOnOutsideClick;
    bool modal = true;
    bool runsModalLoop = false;
    bool closeOnDoubleClick = false;
    juce::Point<int> dragStart;
    juce::Rectangle<int> initialBounds;
    juce::Component::SafePointer<juce::Component> watched;
    std::atomic<int> beingDeleted { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
} // namespace vantor
