/*
 * Builds a font from a record's typeface name, style and height.
 */
#include "toolkit/FontDescription.h"

namespace vantor
{
juce::Font createFont (const FontSpec& spec)
{
    return juce::Font (juce::String (spec.typefaceName), juce::String (spec.typefaceStyle), spec.height);
}
} // namespace vantor
