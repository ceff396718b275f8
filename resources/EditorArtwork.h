#pragma once
// The editor's artwork, drawn from code: the plug-in's control images (double resolution
// except the knob) and its display face, a serialised custom typeface built from a
// free font file. Used by the asset generator at build time only.

#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace TessalinePitchV2::artwork
{

struct NamedImage
{
    juce::String fileName;
    juce::Image image;
};

// Every image of the editor, each with the file name it is embedded under.
std::vector<NamedImage> drawEditorImages();

// The characters of the display face: printable ASCII, the control characters 0x09 to
// 0x0d, no-break space, yen, copyright, registered and middle dot (105).
juce::Array<juce::juce_wchar> displayFaceCharacters();

// Writes the display face (family "Tekuteku AL", ascent 0.875, no kerning) as the
// framework's zlib-compressed custom-typeface stream, its outlines copied from the font
// file. False when the font cannot be read.
bool writeDisplayFace(const juce::File& sourceFont, juce::OutputStream& out);

} // namespace TessalinePitchV2::artwork
