#pragma once
// Queries over the component tree of a drawable (every juce::Drawable is a component), and
// the edits made through them: recolouring and blurred shadow paths.
//
// A query is a list of tokens, each selecting children: "[Type]" by run-time type (as the
// platform's type information spells it: compare only with tokens built by typeToken),
// "{Name}" by component name, anything else by component ID; "*" any child, "**" any child at
// any depth, a leading "!" negates. Message thread; queries allocate their result only.

#include <typeinfo>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{
enum class TokenKind
{
    type,
    name,
    id
};

namespace tokens
{
inline const juce::String anyChild { "*" };
inline const juce::String anyDepth { "**" };
inline const juce::String negation { "!" };
} // namespace tokens

juce::String typeToken (const std::type_info& type);
juce::String typeToken (const juce::Component& component);
juce::String nameToken (const juce::Component& component);
juce::String idToken (const juce::Component& component);
TokenKind tokenKind (const juce::String& token);
// ID when the component has one, else name when it has one, else type.
TokenKind preferredTokenKind (const juce::Component& component);
juce::String tokenFor (const juce::Component& component, TokenKind kind);
bool isNegated (const juce::String& token);
bool matchesToken (const juce::String& token, const juce::Component& child);
std::vector<juce::Component*> findMatchingChildren (const juce::String& token, const juce::Component& parent);

class DrawableSelector
{
public:
    explicit DrawableSelector (const juce::StringArray& tokenList);

    // The components under root that the token list selects, in tree order; root itself for
    // an empty list. "**" does not descend below a component that matched the token after it.
    std::vector<juce::Component*> find (juce::Component& root) const;

private:
    static std::vector<juce::Component*> find (juce::Component& root, const juce::String* first, const juce::String* last);

    juce::StringArray tokenList;
};

// Gives every visible fill and stroke of root (when it is a shape) and of every path below it
// the fill; invisible ones stay invisible.
void recolourDrawable (juce::Drawable& root, const juce::FillType& fill);

// Adds, behind everything in root, a BlurredPath casting the shadow for each path below it.
// Nothing for a transparent shadow colour, or for a root that is not a composite (only a
// composite owns its children).
void addBlurredShadowPaths (juce::Drawable& root, const juce::DropShadow& shadow);
} // namespace vantor
