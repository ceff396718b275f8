#pragma once
// Keeps a shadow window behind a component: a "Shadow" component 40 px larger on every side,
// placed directly behind the owner among its siblings (or on the desktop, for an owner on the
// desktop), following it as it moves, resizes, hides and changes parent. It never takes mouse
// clicks. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
class DropShadowFX : public juce::ComponentListener
{
public:
    class ShadowWindow : public juce::Component
    {
    public:
        ShadowWindow (juce::Component& owner, const juce::DropShadow& shadow);
        void paint (juce::Graphics& g) override;
        void resized() override;
        float getDesktopScaleFactor() const override;

        // Where the owner's top left lies inside the window.
        static constexpr int margin = 40;

    private:
        juce::Component::SafePointer<juce::Component> owner;
        juce::DropShadow shadow;
        juce::Point<int> origin { margin, margin };
    };

    explicit DropShadowFX (const juce::DropShadow& shadowSettings);
    ~DropShadowFX() override;

    void setOwner (juce::Component* newOwner);
    juce::Component* getOwner() const { return owner; }
    ShadowWindow* getShadowWindow() const { return shadowWindow.getComponent(); }

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;

private:
    void updateParent();
    void updateShadows();
    void deleteWindow();

    juce::Component* owner = nullptr;
    juce::DropShadow shadowSettings;
    juce::Component::SafePointer<ShadowWindow> shadowWindow;
    bool reentrant = false;
    juce::Component::SafePointer<juce::Component> lastParent;

    JUCE_DECLARE_NON_COPYABLE (DropShadowFX)
};
} // namespace vantor
