/*
 * Each accessor passes one embedded PNG's bytes and size to decodeEmbeddedPng and returns the
 * image. Callers such as the voicing bar keep the result in a member.
 */
#include "editor/EditorImages.h"

#include "TessalineEditorData.h"
#include "editor/TessalineLookAndFeel.h"

namespace TessalinePitchV2::EditorImages
{
juce::Image note() { return decodeEmbeddedPng(TessalineEditorData::noteIcon_png, TessalineEditorData::noteIcon_pngSize); }
juce::Image percent() { return decodeEmbeddedPng(TessalineEditorData::percentIcon_png, TessalineEditorData::percentIcon_pngSize); }
juce::Image bassClef() { return decodeEmbeddedPng(TessalineEditorData::bassClef_png, TessalineEditorData::bassClef_pngSize); }
juce::Image trebleClef() { return decodeEmbeddedPng(TessalineEditorData::trebleClef_png, TessalineEditorData::trebleClef_pngSize); }
} // namespace TessalinePitchV2::EditorImages
