#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::Components
{

/** A button that flips its toggle state on each click and is painted by a plain function given
    by its creator, e.g. one that forwards to paintSwitchButton. */
class ToggleButton : public juce::Button
{
public:
    using PaintFunction = void (*) (juce::Graphics&, ToggleButton&);

    explicit ToggleButton (PaintFunction paint, const juce::String& name = {});

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    PaintFunction paintFunction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButton)
};

} // namespace vantor::Components
