#include "toolkit/ButtonOnClickLambdaCallback.h"

#include "toolkit/ComponentOwnedLookAndFeel.h"

namespace vantor
{

void ButtonOnClickLambdaCallback::onClick (juce::Button& button, std::function<void (juce::Button*)> callback)
{
    struct OnClick : juce::Button::Listener
    {
        explicit OnClick (std::function<void (juce::Button*)> f) : function (std::move (f)) {}

        void buttonClicked (juce::Button* b) override
        {
            if (function)
                function (b);
        }

        void buttonStateChanged (juce::Button*) override {}

        std::function<void (juce::Button*)> function;
    };

    auto listener = std::make_unique<OnClick> (std::move (callback));
    button.addListener (listener.get());

    // Deleted with the button, through the message queue: the button may be deleted from
    // inside its own click.
    button.addComponentListener (new ComponentOwnedObjectDeleteHelper<OnClick> (std::move (listener), nullptr, true));
}

} // namespace vantor
