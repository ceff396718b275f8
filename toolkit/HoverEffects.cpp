/*
 * Fades components by keeping reference-counted effect objects in each component's properties
 * under fixed keys, so a component holds at most one setter and one image effect, alive for as
 * long as its properties hold them. The setter listens to the component's mouse events, children
 * included, and to its enablement, and on each change either applies the stored image effect or
 * clears the component's effect.
 */
#include "toolkit/HoverEffects.h"

namespace vantor
{

namespace
{
const juce::Identifier& setterKey()
{
    static const juce::Identifier key ("_Ormida_HoverAndDisableStateEffectSetter");
    return key;
}

const juce::Identifier& effectKey()
{
    static const juce::Identifier key ("_Ormida_HoverImageEffect");
    return key;
}

template <typename T>
T* storedObject (juce::Component& component, const juce::Identifier& key)
{
    // Null when the property is missing or holds an object of another type.
    return dynamic_cast<T*> (component.getProperties()[key].getObject());
}
} // namespace

HoverImageEffect::HoverImageEffect (float alphaFactor) : alpha (alphaFactor) {}

void HoverImageEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float componentAlpha)
{
    // Example: factor 0.5 on a fully opaque component halves every pixel's alpha.
    image.multiplyAllAlphas (componentAlpha * alpha);

    // Nothing is drawn for an invalid image or an empty clip.
    if (image.isValid() && ! g.isClipEmpty())
        g.drawImageAt (image, 0, 0);
}

HoverAndDisableStateEffectSetter::HoverAndDisableStateEffectSetter (juce::WeakReference<juce::Component> c,
                                                                    float alphaFactor)
    : component (std::move (c)), alpha (alphaFactor)
{
    if (auto* target = component.get())
    {
        // True so that entering and leaving children also reach update, matching isMouseOver
        // (true) there.
        target->addMouseListener (this, true);
        target->addComponentListener (this);
    }
}

HoverAndDisableStateEffectSetter::~HoverAndDisableStateEffectSetter()
{
    if (auto* target = component.get())
    {
        target->removeMouseListener (this);
        target->removeComponentListener (this);
    }
}

void HoverAndDisableStateEffectSetter::mouseEnter (const juce::MouseEvent&) { update(); }

void HoverAndDisableStateEffectSetter::mouseExit (const juce::MouseEvent&) { update(); }

void HoverAndDisableStateEffectSetter::componentEnablementChanged (juce::Component&) { update(); }

void HoverAndDisableStateEffectSetter::update()
{
    auto* target = component.get();

    if (target == nullptr)
        return;

    if ((whenDisabled && ! target->isEnabled()) || (onHover && target->isMouseOver (true)))
    {
        applyHoverImageEffect (*target, alpha);
    }
    else if (target->getComponentEffect() != nullptr)
    {
        target->setComponentEffect (nullptr);
        target->repaint();
    }
}

void installHoverAndDisableStateEffect (juce::Component& component, float alpha)
{
    if (storedObject<HoverAndDisableStateEffectSetter> (component, setterKey()) != nullptr)
        return;

    // The properties keep the setter alive through its reference count, tying its lifetime to the
    // component's properties.
    component.getProperties().set (setterKey(),
                                   new HoverAndDisableStateEffectSetter (juce::WeakReference<juce::Component> (&component), alpha));
}

void applyHoverImageEffect (juce::Component& component, float alpha)
{
    if (storedObject<HoverImageEffect> (component, effectKey()) == nullptr)
        component.getProperties().set (effectKey(), new HoverImageEffect (alpha));

    // The component keeps only a pointer to the effect; the object itself stays owned by the
    // properties.
    component.setComponentEffect (storedObject<HoverImageEffect> (component, effectKey()));
}

} // namespace vantor
