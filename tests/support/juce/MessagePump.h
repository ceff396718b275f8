#pragma once
// Runs the framework's message loop from a test's own thread: with modal loops off there is no
// loop to hand control to, so messages are dispatched one by one from the system queue.

#include <functional>

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's system-queue dispatch (juce_events); declared by the framework only where
// it uses it itself.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vnttest
{

// Dispatches every pending message, then keeps dispatching for the given time.
inline void pumpMessages(int milliseconds = 0)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(juce::jmax(0, milliseconds));
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        if (juce::Time::getMillisecondCounter() >= end)
            return;
        juce::Thread::sleep(1);
    }
}

// Pumps messages until the condition holds (true) or the time is up (false): for what another
// thread tells the message thread.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(juce::jmax(0, timeoutMilliseconds));
    for (;;)
    {
        pumpMessages();
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep(1);
    }
}

} // namespace vnttest
