#include "toolkit/PropertyIds.h"

namespace vantor::properties
{
// One translation unit, so they are made in this order when the module loads.
const juce::Identifier fontNameId { "vnt::FontNameId" };
const juce::Identifier fontTypefaceNameId { "vnt::FontTypefaceNameId" };
const juce::Identifier roundedOutlineCornerRadiusInPx { "vnt::roundedOutlineCornerRadiusInPx" };
const juce::Identifier shadowWidthInPxId { "vnt::ShadowWidthInPxId" };
const juce::Identifier onTextId { "vnt::OnTextId" };
const juce::Identifier offTextId { "vnt::OffTextId" };
} // namespace vantor::properties
