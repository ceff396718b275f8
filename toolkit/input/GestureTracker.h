#pragma once
// Follows every pointer that is down as a trace, averages the traces and classifies the
// movement as a tap, a move, a swipe with a direction or a pinch with a scale and an axis.
// Attach it as a mouse listener of a component. Message thread.

#include <array>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
struct GestureTrace
{
    struct Point
    {
        juce::int64 time; // ms
        int x;
        int y;
    };

    enum Direction { none = 0, up, down, left, right };

    int sourceType = 0; // 0 mouse, 1 touch, 2 pen
    int clicks = 0;
    int modifiers = 0;
    juce::Component::SafePointer<juce::Component> component;
    double distance = 0.0;
    std::array<double, 5> directionDistances {};
    double speed = 0.0; // px/s of the last step
    int direction = none;
    std::vector<Point> points; // only the first and the last without keepAllPoints
    bool finished = false;
    bool keepAllPoints = false;

    void start (Point first);
    void step (Point p);
    const Point& first() const { return points.front(); }
    const Point& last() const { return points.back(); }
    // Index of the largest direction distance (the first on ties; none when all are 0).
    int dominantDirection() const;
};

// Merges trace i (counting from 0) into the running mean m.
void mergeTrace (GestureTrace& m, const GestureTrace& trace, int i);

struct GestureThresholds
{
    double tapDistance = 2.0;   // mm
    double swipeLength = 10.0;  // mm
    double swipeSpeed = 60.0;   // mm/s (horizontal; vertical needs half)
    double pinchDistance = 5.0; // mm
};

class GestureTracker : public juce::MouseListener,
                       private juce::Timer
{
public:
    enum Kind { noGesture = 0, tap, move, swipe, pinch, spare };
    enum Axis { mixedAxis = 0, horizontalAxis, verticalAxis };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void gestureStarted (GestureTracker&) {}
        virtual void traceMoved (GestureTracker&, const GestureTrace&) {}
        virtual void traceEnded (GestureTracker&, const GestureTrace&) {}
        virtual void gestureEnded (GestureTracker&) {}
    };

    // Told when a single touch has been held for the timer interval of its source type.
    class TimerListener
    {
    public:
        virtual ~TimerListener() = default;
        virtual void gestureTimerFired (GestureTracker&) = 0;
    };

    using Thresholds = GestureThresholds;

    explicit GestureTracker (Thresholds thresholds = {}, std::array<int, 3> intervalsMs = { 500, 500, 500 },
                             bool keepAllPoints = false);
    ~GestureTracker() override;

    void addListener (Listener* l);
    void removeListener (Listener* l);
    void addTimerListener (TimerListener* l);
    void removeTimerListener (TimerListener* l);

    // The events' source type (0 mouse, 1 touch, 2 pen). Touch and pen cannot be produced on
    // every desktop, so tests replace the reader.
    std::function<int (const juce::MouseEvent&)> sourceTypeOf;

    // While enabled, mouse callbacks are also forwarded to the sub-trackers (either may be
    // null), after giving them this tracker's interval for the event's source type.
    void setSubTrackers (GestureTracker* first, GestureTracker* second);
    void setForwardingEnabled (bool enabled) { forwarding = enabled; }
    void setTimerIntervalMs (int sourceType, int ms);
    int getTimerIntervalMs (int sourceType) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // The same steps on plain values (screen positions, ms), for callers without events.
    void pointerDown (int sourceType, GestureTrace::Point p, int clicks = 1, int modifiers = 0,
                      juce::Component* component = nullptr);
    void pointerMoved (int sourceType, juce::int64 downTime, juce::Point<int> downPosition, GestureTrace::Point p);
    void pointerUp (int sourceType, juce::int64 downTime, juce::Point<int> downPosition, GestureTrace::Point p);

    int getKind() const { return kind; }
    int getSwipeDirection() const { return swipeDirection; }
    double getPinchScale() const { return pinchScale; }
    int getPinchAxis() const { return pinchAxis; }
    const std::vector<GestureTrace>& getTraces() const { return traces; }
    const GestureTrace& getMergedTrace() const { return merged; }
    const std::array<juce::int64, 6>& getKindDurations() const { return kindDurations; }
    const Thresholds& getThresholds() const { return thresholds; }

    // The swipe score of a trace (a swipe above 0.66) and the tap test.
    double swipeScore (const GestureTrace& trace) const;
    bool isTap (const GestureTrace& trace) const;

private:
    void timerCallback() override;
    GestureTrace* findTrace (int sourceType, juce::int64 downTime, juce::Point<int> downPosition);
    void classify();
    void endGesture();
    void resetState();
    void forward (const juce::MouseEvent& e, void (GestureTracker::*callback) (const juce::MouseEvent&));
    double toMm (double pixels, const GestureTrace& trace) const;

    Thresholds thresholds;
    std::array<int, 3> intervals;
    bool keepAllPoints;

    std::vector<GestureTrace> traces;
    GestureTrace merged, firstTouch;
    std::array<juce::int64, 6> kindDurations {};
    juce::int64 lastTime = 0;
    int kind = noGesture;
    int swipeDirection = 0;
    double pinchScale = 1.0;
    int pinchAxis = mixedAxis;

    std::vector<Listener*> listeners;
    std::vector<TimerListener*> timerListeners;
    GestureTracker* subTrackers[2] { nullptr, nullptr };
    bool forwarding = false;
};
} // namespace vantor
