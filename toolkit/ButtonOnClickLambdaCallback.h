#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

/** Attaches a click callback to a button without subclassing it. */
class ButtonOnClickLambdaCallback
{
public:
    /** Calls callback with the button on every click. The callback is owned by the button: it is
        no longer called once the button is deleted, and is itself deleted later on the message
        thread. Message thread. */
    static void onClick (juce::Button& button, std::function<void (juce::Button*)> callback);
};

} // namespace vantor
