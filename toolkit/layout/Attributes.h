#pragma once

#include "Markup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::Layout
{
// One markup attribute: what a key does to the Section it follows. Stateless; a class that
// serves several keys tells them apart by the key token's text. Message thread only.
class Attribute
{
public:
    virtual ~Attribute() = default;
    virtual void apply (Section& section, const Token& key, const std::vector<Token>& values) const = 0;
};

class MarginAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

class PaddingAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// size, minSize, maxSize: an integer pair.
class SizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// relativeSize, minRelativeSize, maxRelativeSize: a float pair.
class RelativeSizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// width, minWidth, maxWidth, height, minHeight, maxHeight: one integer.
class DimensionAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// relativeWidth ... maxRelativeHeight: one float.
class RelativeDimensionAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

class JustificationAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

class VisibilityAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// The following three need the Section's arranger to be a BasicArranger.
class ArrangeAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

class ChildSpacerSizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

class ChildSpacerPlacementAttribute : public Attribute
{
public:
    void apply (Section&, const Token& key, const std::vector<Token>& values) const override;
};

// The attribute keys of the markup.
namespace AttributeKeys
{
inline constexpr const char* margin = "margin";
inline constexpr const char* padding = "padding";
inline constexpr const char* size = "size";
inline constexpr const char* minSize = "minSize";
inline constexpr const char* maxSize = "maxSize";
inline constexpr const char* relativeSize = "relativeSize";
inline constexpr const char* minRelativeSize = "minRelativeSize";
inline constexpr const char* maxRelativeSize = "maxRelativeSize";
inline constexpr const char* width = "width";
inline constexpr const char* minWidth = "minWidth";
inline constexpr const char* maxWidth = "maxWidth";
inline constexpr const char* height = "height";
inline constexpr const char* minHeight = "minHeight";
inline constexpr const char* maxHeight = "maxHeight";
inline constexpr const char* relativeWidth = "relativeWidth";
inline constexpr const char* minRelativeWidth = "minRelativeWidth";
inline constexpr const char* maxRelativeWidth = "maxRelativeWidth";
inline constexpr const char* relativeHeight = "relativeHeight";
inline constexpr const char* minRelativeHeight = "minRelativeHeight";
inline constexpr const char* maxRelativeHeight = "maxRelativeHeight";
inline constexpr const char* justification = "justification";
inline constexpr const char* visibility = "visibility";
inline constexpr const char* arrange = "arrange";
inline constexpr const char* childSpacerSize = "childSpacerSize";
inline constexpr const char* childSpacerPlacement = "childSpacerPlacement";
} // namespace AttributeKeys

// The process-wide registry, built with the 25 standard keys on first use (thread-safe).
// registerAttribute replaces (and deletes) an attribute already stored under the key; it and
// findAttribute are for the message thread.
void registerAttribute (const std::string& key, std::unique_ptr<Attribute> attribute);
const Attribute* findAttribute (const std::string& key);

// Keyword tables; nullopt for a word not in the table.
std::optional<int> justificationKeyword (const std::string& word);
std::optional<Visibility> visibilityKeyword (const std::string& word);
std::optional<int> spacerPlacementKeyword (const std::string& word);
} // namespace vantor::Layout
