/*
 * Flips its toggle state on every click and leaves all painting to a plain function pointer; with
 * none set, nothing is drawn.
 */
#include "toolkit/ToggleButton.h"

namespace vantor::Components
{

ToggleButton::ToggleButton (PaintFunction paint, const juce::String& name) : juce::Button (name), paintFunction (paint)
{
    setClickingTogglesState (true);
}

void ToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (paintFunction != nullptr)
        paintFunction (g, *this);
}

} // namespace vantor::Components
