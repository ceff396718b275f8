#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

/** Multiplies the alpha of a component's whole image (children included) by a factor. Lives in
    the component's properties; see applyHoverImageEffect. */
class HoverImageEffect : public juce::ImageEffectFilter,
                         public juce::ReferenceCountedObject
{
public:
    explicit HoverImageEffect (float alphaFactor);

    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    float alpha;
};

/** Fades a component while it is disabled or while the mouse is over it or one of its children.
    It evaluates the state only on mouse entry and exit and on changes of enablement, and does
    nothing once its component is gone. Message thread only. */
class HoverAndDisableStateEffectSetter : public juce::MouseListener,
                                         public juce::ComponentListener,
                                         public juce::ReferenceCountedObject
{
public:
    HoverAndDisableStateEffectSetter (juce::WeakReference<juce::Component> component, float alpha);
    ~HoverAndDisableStateEffectSetter() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void componentEnablementChanged (juce::Component&) override;

    void update();

    juce::WeakReference<juce::Component> component;
    bool onHover = true;
    bool whenDisabled = true;
    float alpha;
};

/** Gives the component a fading setter unless it already has one (which keeps its factor). */
void installHoverAndDisableStateEffect (juce::Component& component, float alpha);

/** Sets the component's stored HoverImageEffect as its image effect, storing a new one with
    this factor first when it has none (an existing effect keeps its own factor). */
void applyHoverImageEffect (juce::Component& component, float alpha);

} // namespace vantor
