#pragma once
// A component that owns an object (its look-and-feel): the object is deleted after the
// component, later on the message thread, once nothing points to it any more. Message thread.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
// A message that holds an object and deletes it when the message is released, after the
// message queue has delivered it (or at once when there is no queue any more).
template <typename T>
class AsyncDeleter : public juce::MessageManager::MessageBase
{
public:
    explicit AsyncDeleter (std::unique_ptr<T> owned) : object (std::move (owned)) {}
    void messageCallback() override {}

private:
    std::unique_ptr<T> object;
};

// Listens to a component and, when it is being deleted, tells its listener and then deletes
// the object (posted in an AsyncDeleter when asynchronous), then itself.
template <typename T>
class ComponentOwnedObjectDeleteHelper : public juce::ComponentListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void objectAboutToBeDeleted (juce::Component& component, T& object) = 0;
    };

    ComponentOwnedObjectDeleteHelper (std::unique_ptr<T> ownedObject, std::unique_ptr<Listener> objectListener,
                                      bool shouldDeleteAsynchronously)
        : deleteAsynchronously (shouldDeleteAsynchronously), object (std::move (ownedObject)),
          listener (std::move (objectListener))
    {
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        if (listener != nullptr && object != nullptr)
            listener->objectAboutToBeDeleted (component, *object);
        if (deleteAsynchronously && object != nullptr)
            (new AsyncDeleter<T> (std::move (object)))->post();
        delete this;
    }

private:
    bool deleteAsynchronously;
    std::unique_ptr<T> object;
    std::unique_ptr<Listener> listener;
};

// Clears the component's reference to its look-and-feel before the look-and-feel goes.
class ComponentOwnedLookAndFeelDeleteHelper : public ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener
{
public:
    void objectAboutToBeDeleted (juce::Component& component, juce::LookAndFeel& object) override;
};

// Gives the component the look-and-feel and makes the component its owner: it is deleted on
// the message thread after the component is gone.
void setComponentOwnedLookAndFeel (juce::Component& component, std::unique_ptr<juce::LookAndFeel> lookAndFeel);
} // namespace vantor
