#pragma once
// The toolkit's fixed colours (ARGB): the drawing helpers, panels, dialogs and the about box
// use them directly; the look-and-feel's colour table holds the ones a component may override.

#include <juce_graphics/juce_graphics.h>

namespace vantor::colours
{
inline constexpr juce::uint32 panelGrey = 0xff333333;
inline constexpr juce::uint32 shadowBase = 0xff171717;
inline constexpr juce::uint32 outlineNormal = 0xff666666;
inline constexpr juce::uint32 outlineMouseOver = 0xffa5a5a5;
inline constexpr juce::uint32 outlinePressed = 0xfff1f1f1;
inline constexpr juce::uint32 textSecondary = 0xff9c9c9c;
inline constexpr juce::uint32 textPrimary = 0xfff1f1f1;
inline constexpr juce::uint32 logoGrey = 0xff808080;
inline constexpr juce::uint32 logoOrange = 0xffffa500;
// Text of dialog messages and about-box buttons.
inline constexpr juce::uint32 textLight = 0xffcdcdcd;
} // namespace vantor::colours
