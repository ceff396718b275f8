#pragma once
// The text styles of the editor's controls, as the toolkit's font records (typeface name,
// style, height, colour). Module constants, built when the module loads.

#include "toolkit/FontSpec.h"

namespace TessalinePitchV2
{

using vantor::FontSpec;

inline const FontSpec comboBoxFont{ "Roboto", "Light", 15.0f, juce::Colour(0xffd3d3d3) };
inline const FontSpec comboBoxDisabledFont{ "Roboto", "Medium", 16.0f, juce::Colour(0xffd3d3d3) };
inline const FontSpec buttonFont{ "Roboto", "Light", 14.0f, juce::Colour(0xffcdcdcd) };
inline const FontSpec valueFont{ "Roboto", "Light", 16.0f, juce::Colour(0xff73e0e0) };
inline const FontSpec valueFractionFont{ "Roboto", "Light", 14.0f, juce::Colour(0xff73e0e0) };
inline const FontSpec tooltipFont{ "Roboto", "Medium", 14.0f, juce::Colour(0xff73e0e0) };

// A font of the record's typeface, style and height.
juce::Font fontFromDescriptor(const FontSpec& spec);

} // namespace TessalinePitchV2
