#pragma once
// Small drawing and placement helpers the editor's controls share.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessalinePitchV2
{

// A soft inner highlight along the top and both sides of area, inside a 1-pixel inset.
void drawFramedBox(juce::Graphics& g, juce::Rectangle<int> area, float corner, juce::Colour colour);

// Draws double-resolution artwork at half its pixel size; with useTint, its alpha mask in tint.
void drawHalfSizeImage(juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft, juce::Colour tint,
                       bool useTint);

// Places the children of component in a row from the component's own x, in child order.
void placeChildrenSideBySide(juce::Component& component);

// The display face at the size of the editor's titles.
juce::Font makeDisplayFont();

} // namespace TessalinePitchV2
