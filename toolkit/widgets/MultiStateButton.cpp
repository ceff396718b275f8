/*
 * Paints one of several owned states, advances on mouse-up, and tells listeners, newest first,
 * about clicks and state changes. A state with a positive frame rate keeps the timer running. An
 * animated setState away from such a state only starts its transition and records a pending index,
 * which timerCallback applies once the transition progress is exactly 1.0.
 */
#include "toolkit/widgets/MultiStateButton.h"

#include "toolkit/NewestFirst.h"

namespace vantor
{
MultiStateButton::~MultiStateButton()
{
    listeners.clear();
    states.clear();
    stopTimer();
}

void MultiStateButton::addState (std::unique_ptr<State> state)
{
    if (state == nullptr)
        return;
    states.add (state.release());
    // The button shows state 0 from the start: it is entered like any other, so an animated
    // one runs its timer and a click from it can finish its transition.
    if (states.size() == 1)
        enterCurrentState();
}

void MultiStateButton::enterCurrentState()
{
    // OwnedArray's operator[] gives nullptr for an out-of-range index; the first addState ensures
    // index 0 exists here.
    auto* entered = states[currentIndex];
    entered->stateEntered();

    const auto fps = entered->getFramesPerSecond();
    // The interval is in whole milliseconds: 30 fps gives 33 ms.
    if (fps > 0)
        startTimer (1000 / fps);
    else
        stopTimer();
    repaint();
}

void MultiStateButton::setState (int index, bool animated)
{
    // Out-of-range indices and the current index are ignored.
    if (index < 0 || index >= states.size() || index == currentIndex)
        return;

    auto* old = states[currentIndex];
    // Only a state whose timer runs (a positive frame rate) can finish a transition.
    if (animated && old != nullptr && old->getFramesPerSecond() > 0)
    {
        old->startTransition();
        pendingChange = true;
        pendingIndex = index;
        return;
    }

    currentIndex = index;
    if (old != nullptr)
        old->stateLeft();
    enterCurrentState();
    callNewestFirst (listeners, [this] (Listener& l) { l.stateChanged (*this); });
}

void MultiStateButton::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void MultiStateButton::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void MultiStateButton::mouseUp (const juce::MouseEvent& event)
{
    lastModifiers = event.mods;
    // Clicks during a pending transition are dropped entirely, including the buttonClicked
    // notification.
    if (pendingChange)
        return;

    if (advanceOnClick && ! states.isEmpty())
        setState ((currentIndex + 1) % states.size(), true);

    callNewestFirst (listeners, [this] (Listener& l) { l.buttonClicked (*this); });
}

void MultiStateButton::paint (juce::Graphics& g)
{
    // Nothing is painted before the first state is added.
    if (auto* state = states[currentIndex])
        state->paint (g, getLocalBounds().toFloat(), isMouseButtonDown (false), isMouseOver (false));
}

void MultiStateButton::timerCallback()
{
    repaint();

    auto* state = states[currentIndex];
    // Exact comparison: a state must report precisely 1.0 for the pending change to be applied.
    if (pendingChange && state != nullptr && state->getTransitionProgress() == 1.0f)
    {
        const auto index = pendingIndex;
        // Cleared before setState, which then takes the immediate path and notifies stateChanged.
        pendingChange = false;
        pendingIndex = 0;
        setState (index, false);
    }
}
} // namespace vantor
