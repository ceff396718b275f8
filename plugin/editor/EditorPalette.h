#pragma once
// The greys the editor's controls share (ARGB). Compile-time constants.

#include <juce_core/juce_core.h>

namespace TessalinePitchV2::palette
{
inline constexpr juce::uint32 idleText = 0xff9c9c9c;     // text and icons at rest
inline constexpr juce::uint32 outline = 0xff666666;      // outlines at rest
inline constexpr juce::uint32 outlineHover = 0xff909090; // outlines under the pointer
inline constexpr juce::uint32 selected = 0xffd3d3d3;     // outlines pressed or selected, bright text
inline constexpr juce::uint32 boxFill = 0xff171817;      // the dark ground of framed boxes and bars
} // namespace TessalinePitchV2::palette
