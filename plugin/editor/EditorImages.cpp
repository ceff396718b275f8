#include "editor/EditorImages.h"

namespace TessalinePitchV2::EditorImages
{
juce::Image note() { return {}; }
juce::Image percent() { return {}; }
juce::Image bassClef() { return {}; }
juce::Image trebleClef() { return {}; }
} // namespace TessalinePitchV2::EditorImages
