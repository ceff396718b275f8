#pragma once
// Keys of a component's properties through which it hands per-component settings to the
// toolkit's painters: font name, typeface name, corner radius of a rounded outline and shadow
// width (pixels), and the texts of the on and off states. Built when the module loads.

#include <juce_core/juce_core.h>

namespace vantor::properties
{
extern const juce::Identifier fontNameId;
extern const juce::Identifier fontTypefaceNameId;
extern const juce::Identifier roundedOutlineCornerRadiusInPx;
extern const juce::Identifier shadowWidthInPxId;
extern const juce::Identifier onTextId;
extern const juce::Identifier offTextId;
} // namespace vantor::properties
