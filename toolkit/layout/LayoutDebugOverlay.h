#pragma once

#include "Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace vantor::Layout
{
// A development aid laid over a component: while its toggle button is on, it outlines every
// visible Section of a tree in a colour of its own and labels the Section under the mouse
// with its path, natural bounds and limits. It follows the target's size on a timer and
// stops when the target is gone. The tree must outlive the overlay. Message thread only.
class LayoutDebugOverlay : public juce::Component, private juce::Timer
{
public:
    LayoutDebugOverlay (juce::Component& target, Section& root);
    ~LayoutDebugOverlay() override;

    juce::Button& getToggle() { return toggle; }

    // The label of a Section: its path, then "x, y, w, h | min 0, 0, w, h | max 0, 0, w, h"
    // with every unlimited width or height written as "~".
    static juce::StringArray describe (const juce::String& path, juce::Rectangle<int> naturalBounds, const SizeLimits& limits);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    juce::Colour colourFor (const Section& section, juce::Random& random);

    juce::Component::SafePointer<juce::Component> target;
    Section& root;
    juce::ToggleButton toggle { "Layout" };
    std::map<const Section*, juce::Colour> colours;
};
} // namespace vantor::Layout
