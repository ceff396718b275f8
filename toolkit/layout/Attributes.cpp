/*
 * Maps markup attribute keys to the objects that apply them to a Section, and holds those objects
 * plus the keyword tables they use. The registry is a map from key text to an owned Attribute,
 * built with the standard keys on first use; registerAttribute can replace an entry at any time,
 * so a pointer from findAttribute is good only until its key is registered again. Each apply reads
 * its tokens with the AttributeReaders, logs what it cannot use, then calls Section or
 * BasicArranger setters; the limit attributes use one class per key family and learn from
 * limitKeyOf which limit and axis a key names.
 */
#include "Attributes.h"

#include "AttributeReaders.h"

#include <map>
#include <utility>

namespace vantor::Layout
{
namespace
{
using Registry = std::map<std::string, std::unique_ptr<Attribute>>;

Registry makeStandardRegistry()
{
    Registry r;
    namespace K = AttributeKeys;
    // Each key gets its own instance, even keys served by the same class, since the class looks at
    // the key text when applied.
    auto add = [&r] (const char* key, std::unique_ptr<Attribute> a) { r[key] = std::move (a); };
    add (K::margin, std::make_unique<MarginAttribute>());
    add (K::padding, std::make_unique<PaddingAttribute>());
    for (const char* key : { K::size, K::minSize, K::maxSize })
        add (key, std::make_unique<SizeAttribute>());
    for (const char* key : { K::relativeSize, K::minRelativeSize, K::maxRelativeSize })
        add (key, std::make_unique<RelativeSizeAttribute>());
    for (const char* key : { K::width, K::minWidth, K::maxWidth, K::height, K::minHeight, K::maxHeight })
        add (key, std::make_unique<DimensionAttribute>());
    for (const char* key : { K::relativeWidth, K::minRelativeWidth, K::maxRelativeWidth,
                             K::relativeHeight, K::minRelativeHeight, K::maxRelativeHeight })
        add (key, std::make_unique<RelativeDimensionAttribute>());
    add (K::justification, std::make_unique<JustificationAttribute>());
    add (K::visibility, std::make_unique<VisibilityAttribute>());
    add (K::arrange, std::make_unique<ArrangeAttribute>());
    add (K::childSpacerSize, std::make_unique<ChildSpacerSizeAttribute>());
    add (K::childSpacerPlacement, std::make_unique<ChildSpacerPlacementAttribute>());
    return r;
}

Registry& registry()
{
    // Built once, even when two threads race to the first use.
    static Registry instance = makeStandardRegistry();
    return instance;
}

// Which limit a key names: its axis and whether it sets the minimum, the maximum or both.
struct LimitKey
{
    bool vertical;
    bool setsMin;
    bool setsMax;
};

LimitKey limitKeyOf (const std::string& key)
{
    // Both spellings are checked because "height" alone is lower case while "minHeight" and the
    // relative keys use "Height"; any other key counts as horizontal.
    const bool vertical = key.find ("Height") != std::string::npos || key.find ("height") != std::string::npos;
    const bool isMin = key.rfind ("min", 0) == 0;
    const bool isMax = key.rfind ("max", 0) == 0;
    // A key with neither prefix sets both limits: "width" sets min and max width, "minWidth" only
    // the minimum, "maxRelativeHeight" only the vertical maximum.
    return { vertical, ! isMax, ! isMin };
}

void logCount (const std::string& what, const Token& key)
{
    logMarkupDiagnostic ("invalid element count for " + what, key.line, true);
}

BasicArranger* basicArrangerOf (Section& section, const Token& key)
{
    // Only BasicArranger offers these settings, so any other arranger, or none, gets a warning and
    // the attribute is skipped.
    auto* basic = dynamic_cast<BasicArranger*> (section.getArranger());
    if (basic == nullptr)
        logMarkupDiagnostic ("setting '" + key.text + "' is only supported if the Section has an arranger of type BasicArranger", key.line, false);
    return basic;
}
} // namespace

void registerAttribute (const std::string& key, std::unique_ptr<Attribute> attribute)
{
    registry()[key] = std::move (attribute);
}

const Attribute* findAttribute (const std::string& key)
{
    const auto& r = registry();
    const auto it = r.find (key);
    // Returns a non-owning pointer; the registry keeps ownership.
    return it != r.end() ? it->second.get() : nullptr;
}

//==============================================================================
std::optional<int> justificationKeyword (const std::string& word)
{
    static const std::map<std::string, int> table {
        { "left", 1 }, { "right", 2 }, { "horizontallyCentred", 4 }, { "top", 8 }, { "topLeft", 9 },
        { "topRight", 10 }, { "centredTop", 12 }, { "bottom", 16 }, { "bottomLeft", 17 },
        { "bottomRight", 18 }, { "centredBottom", 20 }, { "verticallyCentred", 32 },
        { "centredLeft", 33 }, { "centredRight", 34 }, { "centred", 36 }
    };
    // Composite words hold the OR of their parts: topLeft 9 is top 8 with left 1, centred 36 is
    // horizontallyCentred 4 with verticallyCentred 32.
    const auto it = table.find (word);
    return it != table.end() ? std::optional<int> (it->second) : std::nullopt;
}

std::optional<Visibility> visibilityKeyword (const std::string& word)
{
    if (word == "visible")
        return Visibility::visible;
    if (word == "hidden")
        return Visibility::hidden;
    if (word == "collapsed")
        return Visibility::collapsed;
    return std::nullopt;
}

std::optional<int> spacerPlacementKeyword (const std::string& word)
{
    static const std::map<std::string, int> table {
        { "inBetween", 1 }, { "before", 2 }, { "beforeAndAfter", 6 }, { "after", 4 }, { "all", 7 }
    };
    // The values are BasicArranger::SpacerPlacement bits: beforeAndAfter 6 is spacerBefore 2 with
    // spacerAfter 4, and all 7 adds spacerBetween 1.
    const auto it = table.find (word);
    return it != table.end() ? std::optional<int> (it->second) : std::nullopt;
}

//==============================================================================
void MarginAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    section.setMargin (readBorder (values, key));
}

void PaddingAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    section.setPadding (readBorder (values, key));
}

void SizeAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    // The axis from limitKeyOf is not used here because the pair sets width and height together; a
    // count error arrives as (0, 0) and is applied as such.
    const auto [width, height] = readIntPair (values, key);
    const auto which = limitKeyOf (key.text);
    if (which.setsMin)
        section.setSizeLimit (false, width, height);
    if (which.setsMax)
        section.setSizeLimit (true, width, height);
}

void RelativeSizeAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    const auto [width, height] = readFloatPair (values, key);
    const auto which = limitKeyOf (key.text);
    if (which.setsMin)
        section.setRelativeSizeLimit (false, width, height);
    if (which.setsMax)
        section.setRelativeSizeLimit (true, width, height);
}

void DimensionAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    const auto value = readInt (values, key);
    // A missing value leaves the limits unchanged, unlike the pair readers, which set zeros.
    if (! value)
        return;
    const auto which = limitKeyOf (key.text);
    if (which.setsMin)
        section.setDimensionLimit (which.vertical, false, *value);
    if (which.setsMax)
        section.setDimensionLimit (which.vertical, true, *value);
}

void RelativeDimensionAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    const auto value = readFloat (values, key);
    if (! value)
        return;
    const auto which = limitKeyOf (key.text);
    if (which.setsMin)
        section.setRelativeDimensionLimit (which.vertical, false, *value);
    if (which.setsMax)
        section.setRelativeDimensionLimit (which.vertical, true, *value);
}

void JustificationAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    // Extra tokens are reported, but the first one is still applied.
    if (values.size() != 1)
        logCount ("juce::Justification", key);
    if (values.empty())
        return;
    const auto& word = values.front().text;
    const auto flags = justificationKeyword (word);
    if (! flags)
        logMarkupDiagnostic ("invalid value '" + word + "' for juce::Justification", key.line, true);
    // An unknown word stores flags 0 rather than keeping the previous justification.
    section.setJustification (flags.value_or (0));
}

void VisibilityAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    if (values.size() != 1)
        logCount ("vantor::Layout::Visibility", key);
    if (values.empty())
        return;
    const auto& word = values.front().text;
    const auto visibility = visibilityKeyword (word);
    if (! visibility)
        logMarkupDiagnostic ("invalid value '" + word + "' for vantor::Layout::Visibility", key.line, true);
    // An unknown word falls back to visible.
    section.setVisibility (visibility.value_or (Visibility::visible));
}

void ArrangeAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    // The arranger check comes first, so with no BasicArranger the token count is not checked at
    // all.
    auto* basic = basicArrangerOf (section, key);
    if (basic == nullptr)
        return;
    if (values.size() != 1)
        logCount ("'" + key.text + "'", key);
    if (values.empty())
        return;
    const auto& value = values.front();
    if (value.text == "vertical")
        basic->setArrangement (BasicArranger::vertical);
    else if (value.text == "horizontal")
        basic->setArrangement (BasicArranger::horizontal);
    else
        logMarkupDiagnostic ("invalid value '" + value.text + "' for '" + key.text + "'", value.line, true);
}

void ChildSpacerSizeAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    auto* basic = basicArrangerOf (section, key);
    if (basic == nullptr)
        return;
    const auto [min, max] = readSpacerSize (values, key);
    // setChildSpacerSize raises max to min again; a count error stores (0, 0), which does not
    // trigger the automatic placement below.
    basic->setChildSpacerSize (min, max);
    // A spacer that can take room is of no use unless it is placed somewhere.
    if (basic->getChildSpacerSize().max > 0 && basic->getChildSpacerPlacement() == BasicArranger::spacerNone)
        basic->setChildSpacerPlacement (BasicArranger::spacerBetween);
}

void ChildSpacerPlacementAttribute::apply (Section& section, const Token& key, const std::vector<Token>& values) const
{
    auto* basic = basicArrangerOf (section, key);
    if (basic == nullptr)
        return;
    // No tokens is reported and still stores spacerNone, switching spacers off.
    if (values.empty())
        logCount ("'" + key.text + "'", key);
    // Every token is looked up, brackets included: [before after] reports "[" and "]".
    int placement = BasicArranger::spacerNone;
    for (const auto& value : values)
    {
        // Words combine by OR, so "before after" equals beforeAndAfter; unknown words add nothing
        // and the rest still apply.
        if (const auto bits = spacerPlacementKeyword (value.text))
            placement |= *bits;
        else
            logMarkupDiagnostic ("invalid value '" + value.text + "' for '" + key.text + "'", key.line, true);
    }
    basic->setChildSpacerPlacement (placement);
}
} // namespace vantor::Layout
