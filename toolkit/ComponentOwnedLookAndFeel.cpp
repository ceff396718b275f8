#include "toolkit/ComponentOwnedLookAndFeel.h"

namespace vantor
{
void ComponentOwnedLookAndFeelDeleteHelper::objectAboutToBeDeleted (juce::Component& component, juce::LookAndFeel&)
{
    // Does nothing when the component's own reference is already clear; otherwise clears it
    // and tells the component (and its remaining children) that the look-and-feel changed.
    component.setLookAndFeel (nullptr);
}

void setComponentOwnedLookAndFeel (juce::Component& component, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    if (lookAndFeel == nullptr)
        return;

    if (&component.getLookAndFeel() != lookAndFeel.get())
        component.setLookAndFeel (lookAndFeel.get());

    component.addComponentListener (new ComponentOwnedObjectDeleteHelper<juce::LookAndFeel> (
        std::move (lookAndFeel), std::make_unique<ComponentOwnedLookAndFeelDeleteHelper>(), true));
}
} // namespace vantor
