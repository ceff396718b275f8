#pragma once
// The bars' double-resolution icons, decoded from the embedded artwork.

#include <juce_graphics/juce_graphics.h>

namespace TessalinePitchV2::EditorImages
{
juce::Image note();
juce::Image percent();
juce::Image bassClef();
juce::Image trebleClef();
} // namespace TessalinePitchV2::EditorImages
