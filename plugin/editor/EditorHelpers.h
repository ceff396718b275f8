#pragma once
// Small drawing and layout helpers shared by the editor's controls and its look-and-feel.
// Message thread only; none of them allocates beyond the paths and images the framework
// makes while drawing.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TessalinePitchV2
{

// A soft inner highlight along the top and both sides of the area, inside a 1-pixel inset:
// three bands with rounded corners, each filled with a gradient that fades into the area.
// Nothing else of the area is painted.
void drawFramedBox(juce::Graphics& g, juce::Rectangle<int> area, float corner, juce::Colour colour);

// Draws double-resolution artwork at half its pixel size with its top left at topLeft:
// its pixels, or (useTint) its alpha mask filled with the tint.
void drawHalfSizeImage(juce::Graphics& g, const juce::Image& image, juce::Point<int> topLeft,
                       juce::Colour tint, bool useTint);

// Lines the component's children up from left to right in child order: each keeps its own
// offset and size and is moved right by the widths of the children before it (and by the
// component's own x).
void placeChildrenSideBySide(juce::Component& component);

// Ends unbounded mouse movement on every mouse source that has it and puts the pointer back
// at screenPoint (after a fine drag hid it).
void releaseUnboundedPointer(juce::Point<int> screenPoint);

// The display face at the editor's title size.
juce::Font makeDisplayFont();

// The smallest power of two at least n, for n >= 1 (1 for anything smaller, 2^30 at most).
int roundUpToPowerOfTwo(int n) noexcept;

// A row of the given height centred vertically in r's height, measured from 0 (not r's y).
juce::Rectangle<int> centredRow(juce::Rectangle<int> r, int height) noexcept;

} // namespace TessalinePitchV2
