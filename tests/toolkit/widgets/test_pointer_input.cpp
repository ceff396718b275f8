// The click aggregator on constructed events with fired timers, trace steps, swipe scores,
// gesture classification (swipe, tap, pinch), the hold timer, sub-trackers and worker stops.

#include <functional>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "toolkit/input/ConsecutiveClickAggregator.h"
#include "toolkit/input/GestureTracker.h"
#include "toolkit/input/WorkerStop.h"
#include "toolkit/widgets/Millimetres.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// One pixel is one millimetre (25.4 dpi at scale 1).
struct MillimetrePixels
{
    // Installs a display lookup reporting 25.4 dpi at scale 1 for every point, so one pixel reads
    // as one millimetre, and keeps what setDisplayLookup returned to put back in the destructor;
    // distances below are given in pixels and read in mm.
    MillimetrePixels() : previous (setDisplayLookup ([] (juce::Point<int>) { return std::optional<DisplayMetrics> ({ 25.4, 1.0 }); })) {}
    ~MillimetrePixels() { setDisplayLookup (previous); }
    DisplayLookup previous;
};

// Events carry their source type in the pressure field (touch and pen cannot be made here).
int typeFromPressure (const juce::MouseEvent& e) { return (int) std::lround (e.pressure * 10.0f); }

// Builds an event at pos with its press at downPos and downTime; the type rides in pressure as
// type / 10, which typeFromPressure rounds back, e.g. 1 gives 0.1f, then lround (1.0f) = 1. The
// click count is 1 and dragged says whether the pointer has moved.
juce::MouseEvent event (juce::Component& c, juce::Point<int> pos, juce::int64 time, juce::Point<int> downPos,
                        juce::int64 downTime, int type = 0, bool dragged = false)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {}, (float) type / 10.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (time), downPos.toFloat(), juce::Time (downTime), 1,
                             dragged);
}

// Records each call as its kind and the event's click count, e.g. "down 2" for a press delivered
// as a double click.
struct ClickLog : ConsecutiveClickAggregator::Listener
{
    void rawMouseDown (const juce::MouseEvent& e) override { add ("raw", e); }
    void aggregatedMouseDown (const juce::MouseEvent& e) override { add ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { add ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { add ("up", e); }
    void add (const char* what, const juce::MouseEvent& e)
    {
        lines.push_back (juce::String (what) + " " + juce::String (e.getNumberOfClicks()));
    }
    std::vector<juce::String> lines;
};

using Lines = std::vector<juce::String>;

struct AggregatorFixture : ::testing::Test
{
    MillimetrePixels scale;
    juce::Component target;
    ClickLog log;
    // Clicks closer than the third argument (4 mm) join one press; as MaxClicksDeliversAtOnce
    // shows with 2, reaching the second argument's count delivers at once.
    ConsecutiveClickAggregator aggregator { 400, 3, 4.0 };

    void SetUp() override
    {
        target.setBounds (0, 0, 200, 200);
        // Reads the source type back from pressure, so type 1 marks a touch in these events.
        aggregator.sourceTypeOf = typeFromPressure;
        aggregator.addListener (&log);
    }
    // A press and a release 40 ms later at the same point, both carrying the press position and
    // time.
    void click (juce::Point<int> p, juce::int64 t, int type = 0)
    {
        aggregator.mouseDown (event (target, p, t, p, t, type));
        aggregator.mouseUp (event (target, p, t + 40, p, t, type));
    }
    // Runs the pending press's timer callback directly instead of waiting, so delivery happens
    // exactly here; the ASSERT stops the test before an index past the pending list is used.
    void fire (int index = 0)
    {
        ASSERT_LT (index, aggregator.getNumPending());
        aggregator.getPending (index)->timerCallback();
    }
};

// gestureEnded records the kind as a number: the tests expect 3 after the fast drag and 1 after
// the short tap.
struct GestureLog : GestureTracker::Listener
{
    void gestureStarted (GestureTracker&) override { lines.push_back ("started"); }
    void traceMoved (GestureTracker&, const GestureTrace&) override { lines.push_back ("moved"); }
    void traceEnded (GestureTracker&, const GestureTrace&) override { lines.push_back ("ended"); }
    void gestureEnded (GestureTracker& t) override
    {
        lines.push_back ("gesture " + juce::String (t.getKind()));
    }
    std::vector<juce::String> lines;
};

// A trace with direction, distance and speed set directly instead of stepped, so swipeScore sees
// just these values; start leaves two points at time 0, and the still case later moves the last to
// 200 ms.
GestureTrace traceOf (int direction, double distance, double speed)
{
    GestureTrace t;
    t.start ({ 0, 100, 100 });
    t.direction = direction;
    t.directionDistances[(size_t) direction] = distance;
    t.distance = distance;
    t.speed = speed;
    return t;
}
} // namespace

TEST_F (AggregatorFixture, DoubleClickIsOneRawDownThenOneDownWithTwoClicksThenUp)
{
    // (52, 51) lies about 2.2 mm from (50, 50), inside 4 mm, so the second click joins the first
    // press: one pending entry with count 2, its timer still running, and only the raw down
    // delivered so far.
    click ({ 50, 50 }, 1000);
    click ({ 52, 51 }, 1100); // within 4 mm
    EXPECT_EQ (aggregator.getNumPending(), 1);
    EXPECT_EQ (aggregator.getPending (0)->clickCount, 2);
    EXPECT_TRUE (aggregator.getPending (0)->isTimerRunning());
    EXPECT_EQ (log.lines, Lines { "raw 1" });

    // When the timer fires the held press comes out as one down and one up, each with two clicks,
    // and the entry goes.
    fire();
    EXPECT_EQ (log.lines, (Lines { "raw 1", "down 2", "up 2" }));
    EXPECT_EQ (aggregator.getNumPending(), 0);
}

TEST_F (AggregatorFixture, MaxClicksDeliversAtOnce)
{
    // With at most two clicks the second click completes the press, so down and up come out
    // without a timer.
    ConsecutiveClickAggregator two (400, 2, 4.0);
    two.sourceTypeOf = typeFromPressure;
    two.addListener (&log);
    for (juce::int64 t : { 1000, 1100 })
    {
        two.mouseDown (event (target, { 50, 50 }, t, { 50, 50 }, t));
        two.mouseUp (event (target, { 50, 50 }, t + 40, { 50, 50 }, t));
    }
    EXPECT_EQ (log.lines, (Lines { "raw 1", "down 2", "up 2" }));
    EXPECT_EQ (two.getNumPending(), 0);
}

TEST_F (AggregatorFixture, DragDeliversThePressAndTheUpEndsIt)
{
    aggregator.mouseDown (event (target, { 50, 50 }, 1000, { 50, 50 }, 1000));
    // dragged false means no movement yet, so this drag is swallowed and the press stays pending.
    aggregator.mouseDrag (event (target, { 50, 50 }, 1010, { 50, 50 }, 1000, 0, false)); // not moved yet
    EXPECT_EQ (log.lines, Lines { "raw 1" });
    // The drag goes well beyond the click distance (4 mm): it still belongs to its press.
    aggregator.mouseDrag (event (target, { 58, 50 }, 1020, { 50, 50 }, 1000, 0, true));
    aggregator.mouseDrag (event (target, { 60, 50 }, 1030, { 50, 50 }, 1000, 0, true));
    // The first moved drag delivered the held press as "down 1" and stopped its timer; each drag
    // then follows it.
    EXPECT_FALSE (aggregator.getPending (0)->isTimerRunning());
    aggregator.mouseUp (event (target, { 90, 50 }, 1040, { 50, 50 }, 1000));
    EXPECT_EQ (log.lines, (Lines { "raw 1", "down 1", "drag 1", "drag 1", "up 1" }));
    // The press is over: the next click starts a new one.
    EXPECT_EQ (aggregator.getNumPending(), 0);
    // The next click starts a fresh press, delivered so far only as its raw down.
    click ({ 50, 50 }, 1100);
    EXPECT_EQ (log.lines.back(), "raw 1");
}

TEST_F (AggregatorFixture, OtherSourceTypeOrFarClickNeverJoins)
{
    // Each click differs from the one before in source type or lies 10 mm away, so none joins and
    // three single-click presses wait.
    click ({ 50, 50 }, 1000, 0);
    click ({ 50, 50 }, 1050, 1); // touch after mouse
    click ({ 60, 50 }, 1100, 0); // 10 mm away
    EXPECT_EQ (aggregator.getNumPending(), 3);
    EXPECT_EQ (log.lines, (Lines { "raw 1", "raw 1", "raw 1" }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (aggregator.getPending (i)->clickCount, 1);

    // A mouse-up that belongs to no press goes straight through.
    aggregator.mouseUp (event (target, { 150, 150 }, 1200, { 150, 150 }, 1190));
    EXPECT_EQ (log.lines.back(), "up 1");
}

TEST_F (AggregatorFixture, ListenersNewestFirstAndMayLeaveDuringTheCall)
{
    // Added last, this listener is told first and removes itself while being told; ClickLog's
    // entry after it shows the round goes on.
    struct Leaver : ConsecutiveClickAggregator::Listener
    {
        Leaver (ConsecutiveClickAggregator& a, Lines& l) : agg (a), lines (l) {}
        void rawMouseDown (const juce::MouseEvent&) override
        {
            lines.push_back ("leaver");
            agg.removeListener (this);
        }
        ConsecutiveClickAggregator& agg;
        Lines& lines;
    } leaver (aggregator, log.lines);
    aggregator.addListener (&leaver);
    click ({ 50, 50 }, 1000);
    EXPECT_EQ (log.lines, (Lines { "leaver", "raw 1" }));
}

// The newest listener removes an older one while it is told: every listener is told once, the
// removed one not at all, at the tracker's and the aggregator's first notification alike.
TEST (NewestFirst, TrackerAndAggregatorTellEachListenerOnce)
{
    MillimetrePixels scale;
    juce::Component target;
    target.setBounds (0, 0, 200, 200);
    GestureTracker tracker ({ 2.0, 10.0, 60.0, 5.0 });
    tracker.sourceTypeOf = typeFromPressure;
    ConsecutiveClickAggregator aggregator { 400, 3, 4.0 };
    aggregator.sourceTypeOf = typeFromPressure;

    std::vector<int> told;
    struct Probe : GestureTracker::Listener, ConsecutiveClickAggregator::Listener
    {
        Probe (std::vector<int>& t, int i) : told (t), id (i) {}
        void gestureStarted (GestureTracker& g) override
        {
            told.push_back (id);
            if (onTold)
                onTold (&g, nullptr);
        }
        void rawMouseDown (const juce::MouseEvent&) override
        {
            told.push_back (id);
            if (onTold)
                onTold (nullptr, this);
        }
        std::vector<int>& told;
        int id;
        std::function<void (GestureTracker*, Probe*)> onTold;
    };
    Probe p0 (told, 0), p1 (told, 1), p2 (told, 2);
    // p2, the newest, is told first and removes p0 from whichever notifier is calling;
    // gestureStarted passes the tracker and rawMouseDown passes null, which is how the lambda
    // tells them apart.
    p2.onTold = [&] (GestureTracker* g, Probe*) {
        if (g != nullptr)
            tracker.removeListener (&p0);
        else
            aggregator.removeListener (&p0);
    };
    for (auto* p : { &p0, &p1, &p2 })
    {
        tracker.addListener (p);
        aggregator.addListener (p);
    }
    tracker.mouseDown (event (target, { 10, 10 }, 0, { 10, 10 }, 0));
    // p2 then p1 are told; p0, removed mid-round, is not.
    EXPECT_EQ (told, (std::vector<int> { 2, 1 }));
    told.clear();
    aggregator.mouseDown (event (target, { 50, 50 }, 1000, { 50, 50 }, 1000));
    EXPECT_EQ (told, (std::vector<int> { 2, 1 }));
}

TEST (GestureTrace, StepTable)
{
    GestureTrace trace;
    // start gives the trace two points, its first and its last, and later steps keep that count.
    trace.start ({ 0, 0, 0 });
    ASSERT_EQ (trace.points.size(), 2u);

    // Each leg is measured from the last point that moved: (0, 0) to (3, 4) is 5 mm in 0.1 s, 50
    // mm/s down; then 10 mm left over 0.4 s counted from 100 ms, and 20 mm up and 20 mm right in
    // 0.1 s each, 200 mm/s; distance sums the legs to 55.
    const struct
    {
        GestureTrace::Point p;
        double distance;
        int direction;
        double speed;
    } steps[] = {
        { { 100, 3, 4 }, 5.0, GestureTrace::down, 50.0 },
        { { 200, 3, 4 }, 5.0, GestureTrace::down, 50.0 },  // still for 0.1 s: speed kept
        { { 400, 3, 4 }, 5.0, GestureTrace::down, 0.0 },   // still for 0.3 s (from the last point)
        { { 500, -7, 4 }, 15.0, GestureTrace::left, 25.0 }, // 10 px over 0.4 s
        { { 600, -7, -16 }, 35.0, GestureTrace::up, 200.0 },
        { { 700, 13, -16 }, 55.0, GestureTrace::right, 200.0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.p.time);
        trace.step (s.p);
        EXPECT_DOUBLE_EQ (trace.distance, s.distance);
        EXPECT_EQ (trace.direction, s.direction);
        EXPECT_DOUBLE_EQ (trace.speed, s.speed);
    }
    // Each leg's length is added under its direction: 5 down, 10 left, 20 up, 20 right, with index
    // 0 left at 0.
    EXPECT_EQ (trace.directionDistances, (std::array<double, 5> { 0.0, 20.0, 5.0, 10.0, 20.0 }));
    EXPECT_EQ (trace.points.size(), 2u);
    EXPECT_EQ (trace.last().x, 13);
    EXPECT_EQ (trace.first().time, 0);

    GestureTrace all;
    // With keepAllPoints the trace grows past the two points a plain trace holds.
    all.keepAllPoints = true;
    all.start ({ 0, 0, 0 });
    all.step ({ 10, 1, 0 });
    all.step ({ 20, 1, 0 });
    all.step ({ 30, 2, 0 });
    EXPECT_EQ (all.points.size(), 3u);
}

TEST (GestureTracker, HorizontalSwipeNeedsTwiceTheVerticalSpeed)
{
    MillimetrePixels scale;
    GestureTracker tracker ({ 2.0, 10.0, 60.0, 5.0 });
    const struct
    {
        double distance, speed;
    } cases[] = { { 10.0, 30.0 }, { 10.0, 45.0 }, { 7.0, 50.0 }, { 20.0, 100.0 }, { 4.0, 10.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        // A horizontal trace at twice the speed scores the same as a vertical one, and a
        // horizontal one at the same speed never scores higher.
        const auto horizontal = tracker.swipeScore (traceOf (GestureTrace::right, c.distance, c.speed * 2.0));
        const auto vertical = tracker.swipeScore (traceOf (GestureTrace::up, c.distance, c.speed));
        EXPECT_DOUBLE_EQ (horizontal, vertical);
        EXPECT_LT (tracker.swipeScore (traceOf (GestureTrace::left, c.distance, c.speed)), vertical + 1e-12);
    }
    // 20 mm at 100 mm/s scores full and 4 mm at 10 mm/s scores nothing.
    EXPECT_DOUBLE_EQ (tracker.swipeScore (traceOf (GestureTrace::right, 20.0, 100.0)), 1.0);
    EXPECT_DOUBLE_EQ (tracker.swipeScore (traceOf (GestureTrace::right, 4.0, 10.0)), 0.0);
    // Half length and the threshold speed: a = 0, b = 1 gives 0.25, no swipe.
    EXPECT_DOUBLE_EQ (tracker.swipeScore (traceOf (GestureTrace::right, 5.0, 60.0)), 0.25);

    // Without a last-step speed the mean speed of the trace counts.
    auto still = traceOf (GestureTrace::right, 20.0, 0.0);
    // Speed 0 makes swipeScore use the mean speed: 20 mm from time 0 to 200 ms is 100 mm/s, which
    // at 20 mm scores the full 1.0 as above.
    still.points.back().time = 200; // 100 mm/s
    EXPECT_DOUBLE_EQ (tracker.swipeScore (still), 1.0);
}

TEST (GestureTracker, FastHorizontalDragIsASwipeAndATapStaysATap)
{
    MillimetrePixels scale;
    juce::Component target;
    target.setBounds (0, 0, 400, 400);
    GestureTracker tracker ({ 2.0, 10.0, 60.0, 5.0 });
    tracker.sourceTypeOf = typeFromPressure;
    GestureLog log;
    tracker.addListener (&log);

    tracker.mouseDown (event (target, { 100, 100 }, 0, { 100, 100 }, 0));
    EXPECT_EQ (tracker.getKind(), GestureTracker::tap);
    // A 1 mm move in 20 ms is still a tap.
    tracker.mouseDrag (event (target, { 101, 100 }, 20, { 100, 100 }, 0, 0, true));
    EXPECT_EQ (tracker.getKind(), GestureTracker::tap);
    // Five more steps of 8 mm every 20 ms run at 400 mm/s to 41 mm in all, making a swipe to the
    // right.
    for (int i = 1; i <= 5; ++i)
        tracker.mouseDrag (event (target, { 101 + 8 * i, 100 }, 20 + 20 * i, { 100, 100 }, 0, 0, true));
    EXPECT_EQ (tracker.getKind(), GestureTracker::swipe);
    EXPECT_EQ (tracker.getSwipeDirection(), GestureTrace::right);
    tracker.mouseUp (event (target, { 141, 100 }, 130, { 100, 100 }, 0));
    // One "moved" per drag (six), then the trace ends and the gesture ends as kind 3; afterwards
    // the tracker holds no gesture and no traces.
    EXPECT_EQ (log.lines, (Lines { "started", "moved", "moved", "moved", "moved", "moved", "moved", "ended", "gesture 3" }));
    EXPECT_EQ (tracker.getKind(), GestureTracker::noGesture);
    EXPECT_TRUE (tracker.getTraces().empty());

    // A slow long drag is a move.
    tracker.mouseDown (event (target, { 100, 100 }, 1000, { 100, 100 }, 1000));
    // 3 mm every 200 ms is 15 mm/s, 30 mm in all: long but slow, so a move, heading down.
    for (int i = 1; i <= 10; ++i)
        tracker.mouseDrag (event (target, { 100, 100 + 3 * i }, 1000 + 200 * i, { 100, 100 }, 1000, 0, true));
    EXPECT_EQ (tracker.getKind(), GestureTracker::move);
    EXPECT_EQ (tracker.getSwipeDirection(), GestureTrace::down);
    tracker.mouseUp (event (target, { 100, 130 }, 3100, { 100, 100 }, 1000));

    log.lines.clear();
    tracker.mouseDown (event (target, { 10, 10 }, 5000, { 10, 10 }, 5000));
    tracker.mouseUp (event (target, { 11, 10 }, 5080, { 10, 10 }, 5000));
    // A 1 mm release after 80 ms with no drag between gives no "moved" and ends as kind 1.
    EXPECT_EQ (log.lines, (Lines { "started", "ended", "gesture 1" }));
}

TEST (GestureTracker, TwoFingersApartArePinchAboveOne)
{
    MillimetrePixels scale;
    juce::Component target;
    target.setBounds (0, 0, 400, 400);
    // Default settings; type 1 marks every event as touch.
    GestureTracker tracker;
    tracker.sourceTypeOf = typeFromPressure;
    const int touch = 1;

    const struct
    {
        juce::Point<int> a0, b0, step;
        int axis;
        bool apart;
    } cases[] = {
        { { 100, 100 }, { 120, 100 }, { 8, 0 }, GestureTracker::horizontalAxis, true },
        { { 100, 100 }, { 100, 120 }, { 0, 8 }, GestureTracker::verticalAxis, true },
        { { 20, 100 }, { 200, 100 }, { -8, 0 }, GestureTracker::horizontalAxis, false },
    };
    juce::int64 t0 = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.axis);
        t0 += 10000;
        tracker.mouseDown (event (target, c.a0, t0, c.a0, t0, touch));
        tracker.mouseDown (event (target, c.b0, t0, c.b0, t0, touch));
        // Two touch presses give two traces at once.
        ASSERT_EQ (tracker.getTraces().size(), 2u);
        for (int i = 1; i <= 5; ++i)
        {
            const auto t = t0 + 30 * i;
            tracker.mouseDrag (event (target, c.a0 - c.step * i, t, c.a0, t0, touch, true));
            tracker.mouseDrag (event (target, c.b0 + c.step * i, t, c.b0, t0, touch, true));
        }
        EXPECT_EQ (tracker.getKind(), GestureTracker::pinch);
        EXPECT_EQ (tracker.getPinchAxis(), c.axis);
        if (c.apart)
            EXPECT_GT (tracker.getPinchScale(), 1.0);
        else
            EXPECT_LT (tracker.getPinchScale(), 1.0);
        // A mouse event at the same place does not belong to either finger.
        tracker.mouseUp (event (target, c.a0 - c.step * 5, t0 + 200, c.a0, t0, 0));
        EXPECT_EQ (tracker.getTraces().size(), 2u);
        tracker.mouseUp (event (target, c.a0 - c.step * 5, t0 + 200, c.a0, t0, touch));
        tracker.mouseUp (event (target, c.b0 + c.step * 5, t0 + 200, c.b0, t0, touch));
        EXPECT_TRUE (tracker.getTraces().empty());
        // With both fingers up the traces are gone and the scale is back to 1.
        EXPECT_DOUBLE_EQ (tracker.getPinchScale(), 1.0);
    }
}

TEST (GestureTracker, TwoSecondFastDragStaysAHorizontalSwipe)
{
    MillimetrePixels scale;
    GestureTracker tracker ({ 2.0, 10.0, 60.0, 5.0 });
    GestureLog log;
    tracker.addListener (&log);

    // 60 events a second, 10 mm each: 600 mm/s to the right for two seconds.
    const juce::Point<int> down { 100, 100 };
    // pointerDown and the calls after it take the type, times and points directly, with no
    // component or event.
    tracker.pointerDown (0, { 0, down.x, down.y });
    for (int i = 1; i <= 120; ++i)
    {
        SCOPED_TRACE (i);
        // i * 1000 / 60 in integers puts the last of 120 moves at exactly 2000 ms; each move is 10
        // px, so 600 mm/s.
        tracker.pointerMoved (0, 0, down, { (juce::int64) i * 1000 / 60, down.x + 10 * i, down.y });
        // The kind and direction must hold at every step, not just at the end.
        ASSERT_EQ (tracker.getKind(), GestureTracker::swipe);
        ASSERT_EQ (tracker.getSwipeDirection(), GestureTrace::right);
    }
    // The swipe's time counts twice, once.
    EXPECT_EQ (tracker.getKindDurations()[GestureTracker::swipe], 2 * 2000);
    // The release 10 ms later ends the gesture as a swipe, kind 3.
    tracker.pointerUp (0, 0, down, { 2010, down.x + 1210, down.y });
    EXPECT_EQ (log.lines.back(), "gesture 3");
}

TEST (GestureTracker, PinchWithOneFingerHeldStillKeepsItsAxis)
{
    MillimetrePixels scale;
    GestureTracker tracker;
    const int touch = 1;

    // One finger stays put; the other moves 8 mm a step, five steps.
    const struct
    {
        juce::Point<int> still, moving0, step;
        bool movingFirst;
        int axis;
        double scale;
    } cases[] = {
        { { 100, 100 }, { 120, 100 }, { 8, 0 }, false, GestureTracker::horizontalAxis, 3.0 },
        { { 100, 100 }, { 100, 120 }, { 0, 8 }, false, GestureTracker::verticalAxis, 3.0 },
        { { 100, 100 }, { 80, 100 }, { -8, 0 }, true, GestureTracker::horizontalAxis, 3.0 },
        { { 100, 100 }, { 100, 160 }, { 0, -8 }, true, GestureTracker::verticalAxis, 1.0 / 3.0 },
        { { 100, 100 }, { 160, 100 }, { -8, 0 }, false, GestureTracker::horizontalAxis, 1.0 / 3.0 },
    };
    juce::int64 t0 = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.axis) + (c.movingFirst ? " moving first" : " still first"));
        t0 += 10000;
        const juce::Point<int> first = c.movingFirst ? c.moving0 : c.still;
        const juce::Point<int> second = c.movingFirst ? c.still : c.moving0;
        tracker.pointerDown (touch, { t0, first.x, first.y });
        tracker.pointerDown (touch, { t0, second.x, second.y });
        for (int i = 1; i <= 5; ++i)
        {
            const auto p = c.moving0 + c.step * i;
            // Both fingers share the down time t0, so the down position c.moving0 is what
            // separates the moving finger's events from the still one's.
            tracker.pointerMoved (touch, t0, c.moving0, { t0 + 30 * i, p.x, p.y });
        }
        EXPECT_EQ (tracker.getKind(), GestureTracker::pinch);
        EXPECT_EQ (tracker.getPinchAxis(), c.axis);
        EXPECT_NEAR (tracker.getPinchScale(), c.scale, 1e-9) << "the ratio of the fingers' distances";
        const auto end = c.moving0 + c.step * 5;
        tracker.pointerUp (touch, t0, c.moving0, { t0 + 200, end.x, end.y });
        // Each finger is released by its own down position.
        tracker.pointerUp (touch, t0, c.still, { t0 + 200, c.still.x, c.still.y });
        EXPECT_TRUE (tracker.getTraces().empty());
    }
}

TEST (GestureTracker, HeldTouchFiresTheTimerAndSubTrackersFollow)
{
    MillimetrePixels scale;
    juce::Component target;
    target.setBounds (0, 0, 400, 400);
    // The second settings drive the hold timer; the held touch below fires it once within 2000 ms
    // of pumping.
    GestureTracker tracker ({}, { 500, 40, 500 });
    GestureTracker first, second;
    for (auto* t : { &tracker, &first, &second })
        t->sourceTypeOf = typeFromPressure;
    // The sub-trackers get this tracker's events only once forwarding is enabled.
    tracker.setSubTrackers (&first, &second);

    struct Held : GestureTracker::TimerListener
    {
        void gestureTimerFired (GestureTracker&) override { ++count; }
        int count = 0;
    } held;
    tracker.addTimerListener (&held);

    tracker.mouseDown (event (target, { 50, 50 }, 0, { 50, 50 }, 0, 1));
    EXPECT_TRUE (first.getTraces().empty()); // forwarding is off
    EXPECT_TRUE (pumpUntil ([&] { return held.count == 1; }, 2000));
    // A hundred more rounds of the loop show the timer does not fire again for the same gesture.
    pumpMessages (100);
    EXPECT_EQ (held.count, 1); // once per gesture
    tracker.mouseUp (event (target, { 50, 50 }, 900, { 50, 50 }, 0, 1));

    tracker.setForwardingEnabled (true);
    tracker.mouseDown (event (target, { 50, 50 }, 1000, { 50, 50 }, 1000, 1));
    EXPECT_EQ (first.getTraces().size(), 1u);
    EXPECT_EQ (second.getTraces().size(), 1u);
    // The forwarded sub-tracker reports 40 ms for type 1, the middle value of the tracker's timer
    // settings.
    EXPECT_EQ (first.getTimerIntervalMs (1), 40);
    tracker.mouseUp (event (target, { 50, 50 }, 1010, { 50, 50 }, 1000, 1));
    // The release 10 ms after the press ends the sub-trackers' traces too.
    EXPECT_TRUE (first.getTraces().empty());
    EXPECT_EQ (held.count, 1); // released before the interval
}

TEST (WorkerStop, WakesTheWaitingWorkerAndReleasesTheState)
{
    // Stops the worker once with stopWorker on the control and once with stopWorkerAndRelease on
    // the pointer.
    for (bool release : { false, true })
    {
        auto control = std::make_shared<WorkerControl>();
        control->running = true;
        control->busy = true;
        std::atomic<bool> stopped { false };
        // The worker holds its own copy of the shared pointer and loops on waitFor with a
        // condition that never holds, so only a stop can make waitFor return true and end the
        // loop.
        std::thread worker ([state = control, &stopped]
                            {
                                while (! state->waitFor ([] { return false; })) {}
                                stopped = true;
                            });
        std::weak_ptr<WorkerControl> watch = control;
        if (release)
            stopWorkerAndRelease (control);
        else
            stopWorker (*control);
        // After join the worker's function has finished; the test expects its captured pointer
        // gone with it.
        worker.join();
        EXPECT_TRUE (stopped);
        // stopWorkerAndRelease also resets the caller's pointer; stopWorker leaves it set and
        // clears running and busy.
        EXPECT_EQ (control == nullptr, release);
        if (! release)
        {
            EXPECT_FALSE (control->running);
            EXPECT_FALSE (control->busy);
        }
        // The weak pointer expires only in the release case, once both the caller's and the
        // worker's copies are gone.
        EXPECT_TRUE (watch.expired() == release);
    }
}
