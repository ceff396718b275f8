/*
 * Merges quick presses of one pointer type near one screen spot into a single press carrying a
 * click count. A first press is passed on raw at once and becomes a timed pending entry; later
 * nearby presses raise its count. When the timer fires, a drag starts, or a release reaches
 * maxClicks, finish delivers the aggregated press once, then the release if it has arrived, and
 * drops the entry. Releases with no matching entry pass straight through; drags with none are
 * dropped.
 */
#include "toolkit/input/ConsecutiveClickAggregator.h"

#include "toolkit/NewestFirst.h"
#include "toolkit/widgets/Millimetres.h"

namespace vantor
{
std::unique_ptr<juce::MouseEvent> ConsecutiveClickAggregator::copyWithClicks (const juce::MouseEvent& e, int clicks)
{
    // Copies every field of the event but replaces the click count; the dragged flag is kept.
    return std::make_unique<juce::MouseEvent> (e.source, e.position, e.mods, e.pressure, e.orientation, e.rotation,
                                               e.tiltX, e.tiltY, e.eventComponent, e.originalComponent, e.eventTime,
                                               e.mouseDownPosition, e.mouseDownTime, clicks,
                                               e.mouseWasDraggedSinceMouseDown());
}

ConsecutiveClickAggregator::PendingMouseDown::PendingMouseDown (ConsecutiveClickAggregator& o,
                                                                const juce::MouseEvent& down)
    : owner (o),
      downEvent (copyWithClicks (down, 1)),
      component (down.eventComponent),
      downScreenPosition (down.getScreenPosition())
{
}

// Stopping the timer ensures no callback reaches the owner after the entry is deleted.
ConsecutiveClickAggregator::PendingMouseDown::~PendingMouseDown() { stopTimer(); }

void ConsecutiveClickAggregator::PendingMouseDown::timerCallback() { owner.finish (this); }

ConsecutiveClickAggregator::ConsecutiveClickAggregator (int intervalMs, int clicks, double distanceMm)
    : sourceTypeOf ([] (const juce::MouseEvent& e) { return (int) e.source.getType(); }),
      interval (intervalMs),
      maxClicks (clicks),
      maxDistance (distanceMm)
{
}

ConsecutiveClickAggregator::~ConsecutiveClickAggregator()
{
    listeners.clear();
    pending.clear();
}

void ConsecutiveClickAggregator::addListener (Listener* l)
{
    // Null and already registered listeners are ignored.
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void ConsecutiveClickAggregator::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

ConsecutiveClickAggregator::PendingMouseDown* ConsecutiveClickAggregator::findPending (const juce::MouseEvent& e,
                                                                                     juce::Point<int> where) const
{
    const auto limit = millimetresToPixels (maxDistance, where);
    const auto type = sourceTypeOf (e);

    PendingMouseDown* best = nullptr;
    double bestDistance = 0.0;
    for (auto* p : pending)
    {
        // Entries whose component is gone, whose pointer type differs, or whose press is newer
        // than this event are skipped.
        if (p->component == nullptr || sourceTypeOf (*p->downEvent) != type || p->downEvent->eventTime > e.eventTime)
            continue;
        const auto d = p->downScreenPosition.toDouble().getDistanceFrom (where.toDouble());
        // Picks the nearest entry strictly inside the limit; with entries 3 and 5 pixels away and
        // a limit of 8, the 3-pixel one wins.
        if (d < limit && (best == nullptr || d < bestDistance))
        {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

// Drags and releases belong to the press where their button went down: judged by where they
// are now, a drag that left the click distance would lose its press, which would then linger
// and count a later click at its place as one more.
juce::Point<int> ConsecutiveClickAggregator::pressPositionOf (const juce::MouseEvent& e)
{
    return e.getMouseDownScreenPosition();
}

void ConsecutiveClickAggregator::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = findPending (e, e.getScreenPosition()))
    {
        // A repeat press sends no raw press; it replaces the stored press, drops any earlier
        // release and leaves the timer running, so the window is counted from the first press.
        p->clickCount += 1;
        p->downEvent = copyWithClicks (e, p->clickCount);
        p->component = e.eventComponent;
        p->upEvent.reset();
        return;
    }

    auto* p = pending.add (new PendingMouseDown (*this, e));
    // An interval of 0 or less still gets a 1 ms timer.
    p->startTimer (std::max (1, interval));
    callNewestFirst (listeners, [&e] (Listener& l) { l.rawMouseDown (e); });
}

void ConsecutiveClickAggregator::mouseUp (const juce::MouseEvent& e)
{
    auto* p = findPending (e, pressPositionOf (e));
    if (p == nullptr)
    {
        callNewestFirst (listeners, [&e] (Listener& l) { l.mouseUp (e); });
        return;
    }

    p->upEvent = copyWithClicks (e, p->clickCount);
    p->upScreenPosition = e.getScreenPosition();
    // Delivered at once when no further click may join, or when a drag has already delivered
    // the press (its timer no longer runs): the press then ends here instead of lingering.
    if (p->clickCount >= maxClicks || ! p->isTimerRunning())
        finish (p);
}

void ConsecutiveClickAggregator::mouseDrag (const juce::MouseEvent& e)
{
    auto* p = findPending (e, pressPositionOf (e));
    // Drag events without movement since the press are ignored.
    if (p == nullptr || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // With the timer stopped, the entry waits for its release; mouseUp then finishes it.
    p->stopTimer();
    const auto clicks = p->clickCount;
    if (! p->downDelivered)
    {
        p->downDelivered = true;
        const auto down = copyWithClicks (*p->downEvent, clicks);
        callNewestFirst (listeners, [&down] (Listener& l) { l.aggregatedMouseDown (*down); });
    }
    const auto drag = copyWithClicks (e, clicks);
    callNewestFirst (listeners, [&drag] (Listener& l) { l.mouseDrag (*drag); });
}

void ConsecutiveClickAggregator::finish (PendingMouseDown* p)
{
    p->stopTimer();
    if (! p->downDelivered)
    {
        p->downDelivered = true;
        const auto down = copyWithClicks (*p->downEvent, p->clickCount);
        callNewestFirst (listeners, [&down] (Listener& l) { l.aggregatedMouseDown (*down); });
    }

    // Without a release yet, the entry stays pending with its timer stopped, and the later mouseUp
    // calls finish again.
    if (! pending.contains (p) || p->upEvent == nullptr)
        return;

    const auto up = copyWithClicks (*p->upEvent, p->clickCount);
    callNewestFirst (listeners, [&up] (Listener& l) { l.mouseUp (*up); });

    // The array shrinks its storage itself once it falls below half.
    pending.removeObject (p, true);
}
} // namespace vantor
