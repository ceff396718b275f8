#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
// A component filled with one colour, taken from colourId: the component's own colour when
// set, otherwise the look-and-feel's. Message thread only.
class ColoredBox : public juce::Component
{
public:
    static constexpr int backgroundColourId = 0x9000100;

    explicit ColoredBox (juce::Colour colour);
    void paint (juce::Graphics& g) override;

    const int colourId = backgroundColourId;
};
} // namespace vantor
