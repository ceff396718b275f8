/*
 * Each look-and-feel property key is a function-local static Identifier, made on first call, so
 * every caller gets the same object and none is built during static initialisation.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the look-and-feel property keys until they are shared.
namespace vantor
{
// A key's text is what property sets store values under; changing it leaves values stored under
// the old text unread.
inline const juce::Identifier& painterFontNameId() { static const juce::Identifier id ("vnt::FontNameId"); return id; }
inline const juce::Identifier& painterFontStyleId() { static const juce::Identifier id ("vnt::FontTypefaceNameId"); return id; }
inline const juce::Identifier& painterCornerRadiusId() { static const juce::Identifier id ("vnt::roundedOutlineCornerRadiusInPx"); return id; }
inline const juce::Identifier& painterShadowWidthId() { static const juce::Identifier id ("vnt::ShadowWidthInPxId"); return id; }
inline const juce::Identifier& painterOnTextId() { static const juce::Identifier id ("vnt::OnTextId"); return id; }
inline const juce::Identifier& painterOffTextId() { static const juce::Identifier id ("vnt::OffTextId"); return id; }
}
