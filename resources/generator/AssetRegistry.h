#pragma once
// The generator's table of drawings: each source file of the generator registers the files it
// draws with a static AssetRegistration, by file name. A drawing returns the file's bytes.

#include <functional>
#include <map>

#include <juce_graphics/juce_graphics.h>

namespace vantor::assets
{
using Drawing = std::function<juce::MemoryBlock()>;

std::map<juce::String, Drawing>& registry();

struct AssetRegistration
{
    AssetRegistration (const char* fileName, Drawing drawing);
};

// Helpers for drawings.
juce::MemoryBlock encodePng (const juce::Image& image);
juce::MemoryBlock textFile (const juce::String& text);
// SVG path data ("M x y L ... Z") of a path, coordinates with two decimals.
juce::String svgPathData (const juce::Path& path);
// The embedded Roboto face of one weight ("Thin", "Light", "Regular", "Medium", "Bold").
juce::Typeface::Ptr robotoTypeface (const juce::String& style);
// The outline of a text in a typeface at a height, its baseline starting at (x, y).
juce::Path textOutline (const juce::String& text, const juce::Typeface::Ptr& typeface, float height, float x, float y);
} // namespace vantor::assets
