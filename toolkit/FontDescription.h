#pragma once
// A constant description of a text style (typeface name, style, height, colour) and the
// toolkit's four records. The names are resolved when the font is used, through the default
// look-and-feel's typeface selection ("Roboto" gives the toolkit's embedded faces).

#include <juce_graphics/juce_graphics.h>

namespace vantor
{
struct FontSpec
{
    const char* typefaceName;
    const char* typefaceStyle;
    float height;
    juce::uint32 colour;

    juce::Colour getColour() const { return juce::Colour (colour); }
};

// A font of the record's typeface name, style and height (the framework limits the height to
// 0.1..10000). Any thread; allocates.
juce::Font createFont (const FontSpec& spec);

inline constexpr FontSpec lightFontSpec { "Roboto", "Light", 14.0f, 0xffcdcdcd };
inline constexpr FontSpec mediumFontSpec { "Roboto", "Medium", 14.0f, 0xffcdcdcd };
inline constexpr FontSpec dialogTitleFontSpec { "Roboto", "Light", 18.0f, 0xfff1f1f1 };
inline constexpr FontSpec dialogMessageFontSpec { "Roboto", "Light", 15.0f, 0xfff1f1f1 };
} // namespace vantor
