#pragma once
// Merges mouse-downs that follow one another at the same place into one press with a click
// count, delivered when no further click can come (after the interval, at maxClicks, or when
// the press is dragged). Feed it the mouse callbacks of a component. Message thread.

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class ConsecutiveClickAggregator
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The first click of a new press, at once.
        virtual void rawMouseDown (const juce::MouseEvent&) {}
        virtual void aggregatedMouseDown (const juce::MouseEvent&) {}
        virtual void mouseDrag (const juce::MouseEvent&) {}
        virtual void mouseUp (const juce::MouseEvent&) {}
    };

    class PendingMouseDown : public juce::Timer
    {
    public:
        PendingMouseDown (ConsecutiveClickAggregator& owner, const juce::MouseEvent& down);
        ~PendingMouseDown() override;
        void timerCallback() override;

        ConsecutiveClickAggregator& owner;
        int clickCount = 1;
        std::unique_ptr<juce::MouseEvent> downEvent;
        juce::Component::SafePointer<juce::Component> component;
        juce::Point<int> downScreenPosition;
        bool downDelivered = false;
        std::unique_ptr<juce::MouseEvent> upEvent;
        juce::Point<int> upScreenPosition;
    };

    // interval: ms after a press's first mouse-down within which further clicks join it;
    // maxDistance: millimetres between the clicks of one press.
    explicit ConsecutiveClickAggregator (int intervalMs = 400, int maxClicks = 3, double maxDistanceMm = 2.0);
    ~ConsecutiveClickAggregator();

    void mouseDown (const juce::MouseEvent& e);
    void mouseDrag (const juce::MouseEvent& e);
    void mouseUp (const juce::MouseEvent& e);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    // The events' source type (0 mouse, 1 touch, 2 pen); tests replace the reader.
    std::function<int (const juce::MouseEvent&)> sourceTypeOf;

    int getNumPending() const { return pending.size(); }
    PendingMouseDown* getPending (int index) const { return pending[index]; }

    // A copy of the event that reports the given number of clicks.
    static std::unique_ptr<juce::MouseEvent> copyWithClicks (const juce::MouseEvent& e, int clicks);

private:
    PendingMouseDown* findPending (const juce::MouseEvent& e, juce::Point<int> where) const;
    static juce::Point<int> pressPositionOf (const juce::MouseEvent& e);
    void finish (PendingMouseDown* press);

    int interval;
    int maxClicks;
    std::vector<Listener*> listeners;
    juce::OwnedArray<PendingMouseDown> pending;
    double maxDistance;
};
} // namespace vantor
