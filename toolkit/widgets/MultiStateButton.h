#pragma once
// A button with any number of painted states; a click may advance to the next one. A state
// with a frame rate animates (the button repaints at that rate) and may finish a transition
// before the button leaves it. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class MultiStateButton : public juce::Component,
                         public juce::SettableTooltipClient,
                         private juce::Timer
{
public:
    class State
    {
    public:
        virtual ~State() = default;
        virtual void paint (juce::Graphics& g, juce::Rectangle<float> area, bool isMouseDown, bool isMouseOver) = 0;
        // 0 (or less) for a still state.
        virtual int getFramesPerSecond() { return 0; }
        // Exactly 1.0 once the state's outgoing transition has finished.
        virtual float getTransitionProgress() { return 1.0f; }
        virtual void startTransition() {}
        virtual void stateEntered() {}
        virtual void stateLeft() {}
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void buttonClicked (MultiStateButton&) {}
        virtual void stateChanged (MultiStateButton&) {}
    };

    MultiStateButton() = default;
    ~MultiStateButton() override;

    // The button owns the state. The first state added is entered at once.
    void addState (std::unique_ptr<State> state);
    void setState (int index, bool animated);
    int getNumStates() const { return states.size(); }
    int getStateIndex() const { return currentIndex; }
    bool isChangePending() const { return pendingChange; }
    int getPendingIndex() const { return pendingIndex; }
    void setAdvanceOnClick (bool shouldAdvance) { advanceOnClick = shouldAdvance; }
    juce::ModifierKeys getLastModifiers() const { return lastModifiers; }
    // The repaint interval in ms while the current state animates; 0 when the timer is off.
    int getTimerIntervalMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    // stateEntered, then the timer at the state's rate (stopped for a still state), repaint.
    void enterCurrentState();

    int currentIndex = 0;
    bool advanceOnClick = true;
    juce::OwnedArray<State> states;
    std::vector<Listener*> listeners;
    juce::ModifierKeys lastModifiers;
    bool pendingChange = false;
    int pendingIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (MultiStateButton)
};
} // namespace vantor
