/*
 * Each pointer down opens a trace, and drags and ups extend the trace that matches the press's
 * down time and screen position. After every event, classify averages the traces into one merged
 * trace and picks the kind of that moment: move, swipe, pinch or none. It adds the time since the
 * previous event to that kind, so the reported kind is the one that has lasted longest, with a
 * swipe's time counted twice. Tap holds while every trace stays within the tap distance. The
 * gesture ends and its state is cleared once every trace has finished, and a one-shot timer
 * started at the first down reports a single pointer held down.
 */
#include "toolkit/input/GestureTracker.h"

#include <cmath>

#include "toolkit/NewestFirst.h"
#include "toolkit/widgets/Millimetres.h"

namespace vantor
{
void GestureTrace::start (Point p)
{
    distance = 0.0;
    directionDistances = {};
    speed = 0.0;
    direction = none;
    finished = false;
    points.clear();
    points.push_back (p);
    // Without keepAllPoints the list holds exactly two entries, the first point and the latest
    // one, which step overwrites; both start as p so first() and last() are valid at once.
    if (! keepAllPoints)
        points.push_back (p);
}

void GestureTrace::step (Point p)
{
    // A step on a trace that was never started starts it instead.
    if (points.empty())
    {
        start (p);
        return;
    }
    const auto q = points.back();
    const auto dx = (double) (p.x - q.x);
    const auto dy = (double) (p.y - q.y);
    const auto d = std::sqrt (dx * dx + dy * dy);
    distance += d;
    const auto t = (double) (p.time - q.time) * 0.001;

    // With no movement the point is not recorded, so the last point keeps its old time and t grows
    // over repeated still events; after more than 0.2 s the trace counts as paused and its speed
    // drops to 0.
    if (! (d > 0.0))
    {
        if (t > 0.2)
            speed = 0.0;
        return;
    }

    // The larger axis decides and ties go horizontal; screen y grows downward, so a negative dy is
    // up, e.g. dx 3, dy -4 gives up and adds 5 to its distance.
    if (std::abs (dy) > std::abs (dx))
        direction = dy <= 0.0 ? up : down;
    else
        direction = dx <= 0.0 ? left : right;
    directionDistances[(size_t) direction] += d;
    if (t > 0.0)
        speed = d / t;

    if (keepAllPoints)
        points.push_back (p);
    else
        points.back() = p;
}

int GestureTrace::dominantDirection() const
{
    // Slot 0 (none) starts as the best and wins only if nothing beats it, which holds when all are
    // 0 or after mergeTrace has set it to 1.
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (directionDistances[(size_t) i] > directionDistances[(size_t) best])
            best = i;
    return best;
}

void mergeTrace (GestureTrace& m, const GestureTrace& trace, int i)
{
    if (i == 0 || m.points.empty())
    {
        m = trace;
        m.direction = m.dominantDirection();
        return;
    }

    const auto differed = m.dominantDirection() != trace.dominantDirection();
    // e and f turn the mean of i traces into the mean of i + 1: (m + x / i) * i / (i + 1) = (i * m
    // + x) / (i + 1); e.g. i = 1, m = 10, x = 20 gives 15.
    const auto e = 1.0 / i;
    const auto f = (double) i / (i + 1);

    // Clicks and modifiers combine rather than average, and the merge counts as finished only when
    // every trace is.
    m.clicks = std::max (m.clicks, trace.clicks);
    m.modifiers |= trace.modifiers;
    m.finished = m.finished && trace.finished;

    auto mean = [e, f] (int a, int b) { return (int) std::lround (((double) a + (double) b * e) * f); };
    auto& mf = m.points.front();
    auto& ml = m.points.back();
    // End-point positions are averaged, but the times span all traces: the earliest start and the
    // latest end.
    mf = { std::min (mf.time, trace.first().time), mean (mf.x, trace.first().x), mean (mf.y, trace.first().y) };
    ml = { std::max (ml.time, trace.last().time), mean (ml.x, trace.last().x), mean (ml.y, trace.last().y) };
    for (size_t k = 0; k < 5; ++k)
        m.directionDistances[k] = (m.directionDistances[k] + e * trace.directionDistances[k]) * f;
    m.distance = (m.distance + e * trace.distance) * f;
    m.speed = (m.speed + e * trace.speed) * f;

    m.direction = m.dominantDirection();
    // Traces that disagree on their dominant direction cancel it: slot 0 is made the largest, so
    // the merged trace reports none and classify tests for a pinch instead.
    if (differed)
    {
        m.directionDistances = { 1.0, 0.0, 0.0, 0.0, 0.0 };
        m.direction = GestureTrace::none;
    }
}

//==============================================================================
GestureTracker::GestureTracker (Thresholds t, std::array<int, 3> intervalsMs, bool keepAll)
    : sourceTypeOf ([] (const juce::MouseEvent& e) { return (int) e.source.getType(); }),
      thresholds (t),
      intervals (intervalsMs),
      keepAllPoints (keepAll)
{
    merged.keepAllPoints = keepAll;
}

GestureTracker::~GestureTracker() { stopTimer(); }

void GestureTracker::addListener (Listener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}
void GestureTracker::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}
void GestureTracker::addTimerListener (TimerListener* l)
{
    if (l != nullptr && std::find (timerListeners.begin(), timerListeners.end(), l) == timerListeners.end())
        timerListeners.push_back (l);
}
void GestureTracker::removeTimerListener (TimerListener* l)
{
    timerListeners.erase (std::remove (timerListeners.begin(), timerListeners.end(), l), timerListeners.end());
}

void GestureTracker::setSubTrackers (GestureTracker* first, GestureTracker* second)
{
    subTrackers[0] = first;
    subTrackers[1] = second;
}

void GestureTracker::setTimerIntervalMs (int sourceType, int ms)
{
    if (sourceType >= 0 && sourceType < 3)
        intervals[(size_t) sourceType] = ms;
}

int GestureTracker::getTimerIntervalMs (int sourceType) const
{
    return sourceType >= 0 && sourceType < 3 ? intervals[(size_t) sourceType] : intervals[0];
}

void GestureTracker::forward (const juce::MouseEvent& e, void (GestureTracker::*callback) (const juce::MouseEvent&))
{
    if (! forwarding)
        return;
    const auto type = sourceTypeOf (e);
    for (auto* sub : subTrackers)
        if (sub != nullptr)
        {
            // Each sub-tracker gets this tracker's interval for the event's source type before the
            // call, so its hold timer matches this one's.
            sub->setTimerIntervalMs (type, getTimerIntervalMs (type));
            (sub->*callback) (e);
        }
}

namespace
{
GestureTrace::Point pointOf (const juce::MouseEvent& e)
{
    const auto p = e.getScreenPosition();
    return { e.eventTime.toMilliseconds(), p.x, p.y };
}

juce::Point<int> downPositionOf (const juce::MouseEvent& e)
{
    return e.getMouseDownScreenPosition();
}
} // namespace

void GestureTracker::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (sourceTypeOf (e), pointOf (e), e.getNumberOfClicks(), e.mods.getRawFlags(), e.eventComponent);
    forward (e, &GestureTracker::mouseDown);
}

void GestureTracker::mouseDrag (const juce::MouseEvent& e)
{
    // Events carry no trace identity, so the trace is found by the press's down time and down
    // position.
    pointerMoved (sourceTypeOf (e), e.mouseDownTime.toMilliseconds(), downPositionOf (e), pointOf (e));
    forward (e, &GestureTracker::mouseDrag);
}

void GestureTracker::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (sourceTypeOf (e), e.mouseDownTime.toMilliseconds(), downPositionOf (e), pointOf (e));
    forward (e, &GestureTracker::mouseUp);
}

void GestureTracker::pointerDown (int sourceType, GestureTrace::Point p, int clicks, int modifiers,
                                  juce::Component* component)
{
    GestureTrace trace;
    trace.keepAllPoints = keepAllPoints;
    trace.sourceType = sourceType;
    trace.clicks = clicks;
    trace.modifiers = modifiers;
    trace.component = component;
    trace.start (p);
    traces.push_back (trace);

    // The first pointer of a gesture resets classification and starts as a tap with a duration of
    // 1, so tap leads until another kind gathers time; lastTime marks where that time begins.
    if (traces.size() == 1)
    {
        resetState();
        kind = tap;
        kindDurations[tap] = 1;
        firstTouch = trace;
        lastTime = p.time;
        startTimer (std::max (1, getTimerIntervalMs (sourceType)));
    }

    callNewestFirst (listeners, [this] (Listener& l) { l.gestureStarted (*this); });
    classify();
}

GestureTrace* GestureTracker::findTrace (int sourceType, juce::int64 downTime, juce::Point<int> downPosition)
{
    for (auto& t : traces)
    {
        // Only unfinished traces of the same source type and down time match, and their first
        // point must lie within 2 px after truncation: offsets 2, 2 give 2.83, truncated to 2, a
        // match; an offset of 3 does not.
        if (t.finished || t.sourceType != sourceType || t.points.empty() || t.first().time != downTime)
            continue;
        const auto dx = t.first().x - downPosition.x;
        const auto dy = t.first().y - downPosition.y;
        if ((int) std::sqrt ((double) (dx * dx + dy * dy)) <= 2)
            return &t;
    }
    return nullptr;
}

void GestureTracker::pointerMoved (int sourceType, juce::int64 downTime, juce::Point<int> downPosition,
                                   GestureTrace::Point p)
{
    auto* trace = findTrace (sourceType, downTime, downPosition);
    if (trace == nullptr)
        return;
    trace->step (p);
    // Listeners get a copy: a listener that starts another pointer pushes onto traces, which may
    // reallocate and leave a reference into it dangling.
    const auto copy = *trace;
    callNewestFirst (listeners, [this, &copy] (Listener& l) { l.traceMoved (*this, copy); });
    classify();
}

void GestureTracker::pointerUp (int sourceType, juce::int64 downTime, juce::Point<int> downPosition,
                                GestureTrace::Point p)
{
    auto* trace = findTrace (sourceType, downTime, downPosition);
    if (trace == nullptr)
        return;
    trace->step (p);
    trace->finished = true;
    const auto copy = *trace;
    callNewestFirst (listeners, [this, &copy] (Listener& l) { l.traceEnded (*this, copy); });
    classify();

    if (std::none_of (traces.begin(), traces.end(), [] (const GestureTrace& t) { return ! t.finished; }))
        endGesture();
}

double GestureTracker::toMm (double pixels, const GestureTrace& trace) const
{
    const auto where = trace.points.empty() ? juce::Point<int>() : juce::Point<int> (trace.first().x, trace.first().y);
    return pixelsToMillimetres (pixels, where);
}

bool GestureTracker::isTap (const GestureTrace& trace) const
{
    return toMm (trace.distance, trace) < thresholds.tapDistance;
}

double GestureTracker::swipeScore (const GestureTrace& trace) const
{
    auto v = toMm (trace.speed, trace);
    // Without a last-step speed, as after a pause, the trace's average speed over its whole
    // duration is used.
    if (v == 0.0 && ! trace.points.empty())
    {
        const auto duration = (double) (trace.last().time - trace.first().time) * 0.001;
        v = duration > 0.0 ? toMm (trace.distance, trace) / duration : 0.0;
    }

    const auto L = thresholds.swipeLength;
    const auto horizontal = trace.direction == GestureTrace::left || trace.direction == GestureTrace::right;
    const auto S = horizontal ? thresholds.swipeSpeed : thresholds.swipeSpeed * 0.5;

    // a ramps from 0 at half the swipe length to 1 at the full length, b likewise for speed, and
    // the score mixes their product with their mean. With the defaults, 8 mm horizontally at 60
    // mm/s gives a = 0.6, b = 1 and 0.3 + 0.4 = 0.7, a swipe; 7.5 mm gives 0.625, not one.
    const auto a = juce::jlimit (0.0, 1.0, (toMm (trace.distance, trace) - L / 2) / (L - L / 2));
    const auto b = juce::jlimit (0.0, 1.0, (v - S / 2) / (S - S / 2));
    return a * b * 0.5 + (a + b) * 0.25;
}

void GestureTracker::classify()
{
    if (traces.empty())
        return;

    // While still a tap nothing is merged or timed, so lastTime stays at the first down and the
    // first other kind receives all the time since then.
    if (kind == tap && std::all_of (traces.begin(), traces.end(), [this] (const GestureTrace& t) { return isTap (t); }))
        return;

    merged = {};
    merged.keepAllPoints = keepAllPoints;
    for (size_t i = 0; i < traces.size(); ++i)
        mergeTrace (merged, traces[i], (int) i);

    int current = noGesture;
    const auto common = merged.dominantDirection();
    if (common != GestureTrace::none)
    {
        swipeDirection = common;
        // A move becomes a swipe only when every trace scores as one.
        const auto allSwipe = std::all_of (traces.begin(), traces.end(),
                                           [this] (const GestureTrace& t) { return swipeScore (t) > 0.66; });
        current = allSwipe ? swipe : move;
    }
    else
    {
        // Pinch: how far each pointer moved from or towards the centre of all pointers. Each
        // end is measured from the centre at that moment (start from start, end from end), so
        // the scale is the ratio of the pointers' spreads even when the whole hand moves or one
        // finger is held still. For the same reason the axis is that of a pointer's movement
        // relative to the centre, not of its own travel: a finger held still while the other
        // moves away has moved, relative to the centre, along the pinch's axis.
        const auto c0 = merged.first();
        const auto c1 = merged.last();
        double startSum = 0.0, endSum = 0.0;
        int axis = -1;
        bool any = false;
        for (const auto& t : traces)
        {
            const auto x0 = (double) (t.first().x - c0.x), y0 = (double) (t.first().y - c0.y);
            const auto x1 = (double) (t.last().x - c1.x), y1 = (double) (t.last().y - c1.y);
            const auto d0 = std::hypot (x0, y0);
            const auto d1 = std::hypot (x1, y1);
            // Pointers that changed their distance to the centre by no more than pinchDistance
            // take no part.
            if (std::abs (toMm (d1 - d0, t)) <= thresholds.pinchDistance)
                continue;
            any = true;
            startSum += d0;
            endSum += d1;
            // Ties go to horizontal, as in a trace's step.
            const auto cls = std::abs (y1 - y0) > std::abs (x1 - x0) ? verticalAxis : horizontalAxis;
            // The first moving pointer sets the axis, and any disagreement makes it mixed.
            axis = axis < 0 ? cls : (axis == cls ? axis : mixedAxis);
        }
        current = any ? pinch : noGesture;
        // Two pointers 40 px apart that end 80 px apart are 20 and then 40 px from the centre
        // each, a scale of 2. With no moving pointer the axis stays -1, read as mixedAxis.
        pinchScale = any && startSum > 0.0 ? endSum / startSum : 1.0;
        pinchAxis = std::max (0, axis);
    }

    // The time up to the newest point of any trace is added to the current kind, noGesture
    // included.
    juce::int64 latest = lastTime;
    for (const auto& t : traces)
        latest = std::max (latest, t.last().time);
    const auto elapsed = latest - lastTime;
    kindDurations[(size_t) current] += elapsed;
    lastTime = latest;

    auto largest = [this]
    {
        size_t best = 0;
        for (size_t i = 1; i < kindDurations.size(); ++i)
            if (kindDurations[i] > kindDurations[best])
                best = i;
        return (int) best;
    };

    // Once another kind has outlasted tap, tap is cleared and cannot win again.
    if (largest() != tap)
        kindDurations[tap] = 0;
    if (current == move)
    {
        // A move takes over the swipe time, and a swipe takes over the move time. For example, 100
        // ms of move then 60 ms of swipe leaves swipe at 120 and move at 0, so the kind is swipe.
        kindDurations[move] += kindDurations[swipe];
        kindDurations[swipe] = 0;
    }
    else if (current == swipe)
    {
        // A swipe outweighs its duration: its time counts twice. Doubling the running total
        // on every swipe event instead would overflow it within a second of fast dragging.
        kindDurations[swipe] += elapsed;
        kindDurations[move] = 0;
    }
    kind = largest();
}

void GestureTracker::timerCallback()
{
    // One-shot: it is stopped first, and reports only a single pointer still down.
    stopTimer();
    if (traces.size() == 1 && ! traces.front().finished)
        callNewestFirst (timerListeners, [this] (TimerListener& l) { l.gestureTimerFired (*this); });
}

void GestureTracker::endGesture()
{
    stopTimer();
    // Listeners see the final classification before it is reset.
    callNewestFirst (listeners, [this] (Listener& l) { l.gestureEnded (*this); });
    resetState();
    traces.clear();
}

void GestureTracker::resetState()
{
    kind = noGesture;
    swipeDirection = 0;
    kindDurations = {};
    pinchScale = 1.0;
    pinchAxis = mixedAxis;
}
} // namespace vantor
