/*
 * Builds and evaluates selector queries over component trees, then edits drawables through them.
 * tokenFor turns a component into a type, name or ID token, and matchesToken compares a query
 * token against a child's token of the same kind. DrawableSelector::find walks the token list
 * recursively, consuming one token per tree level except for "**". recolourDrawable and
 * addBlurredShadowPaths both select paths with "**" followed by the DrawablePath type token, then
 * edit what was found.
 */
#include "toolkit/DrawableQueries.h"

#include <algorithm>

#include "toolkit/BlurredPath.h"

namespace vantor
{
juce::String typeToken (const std::type_info& type)
{
    return "[" + juce::String (type.name()) + "]";
}

juce::String typeToken (const juce::Component& component)
{
    // typeid on a reference to a polymorphic class gives the dynamic type, so a type token matches
    // only components of exactly that class, not its subclasses.
    return typeToken (typeid (component));
}

juce::String nameToken (const juce::Component& component)
{
    return "{" + component.getName() + "}";
}

juce::String idToken (const juce::Component& component)
{
    return component.getComponentID();
}

static juce::String withoutNegation (const juce::String& token)
{
    return token.trimCharactersAtStart (tokens::negation);
}

TokenKind tokenKind (const juce::String& token)
{
    // trimCharactersAtStart removes every leading '!', so the kind is read from the first
    // character after them.
    const auto bare = withoutNegation (token);
    if (bare.startsWithChar ('['))
        return TokenKind::type;
    if (bare.startsWithChar ('{'))
        return TokenKind::name;
    return TokenKind::id;
}

TokenKind preferredTokenKind (const juce::Component& component)
{
    if (component.getComponentID().isNotEmpty())
        return TokenKind::id;
    if (component.getName().isNotEmpty())
        return TokenKind::name;
    return TokenKind::type;
}

juce::String tokenFor (const juce::Component& component, TokenKind kind)
{
    switch (kind)
    {
        case TokenKind::type: return typeToken (component);
        case TokenKind::name: return nameToken (component);
        case TokenKind::id: break;
    }
    return idToken (component);
}

bool isNegated (const juce::String& token)
{
    return token.startsWith (tokens::negation);
}

bool matchesToken (const juce::String& token, const juce::Component& child)
{
    if (token.isEmpty())
        return false;
    if (token == tokens::anyChild || token == tokens::anyDepth)
        return true;

    // The child is rendered as a token of the query token's kind, so the test is plain string
    // equality. For example, "!{Knob}" against a child named Knob: own is "{Knob}", equal to the
    // bare token, so it does not match.
    const auto own = tokenFor (child, tokenKind (token));
    if (isNegated (token))
        return own != withoutNegation (token);
    return own == token;
}

std::vector<juce::Component*> findMatchingChildren (const juce::String& token, const juce::Component& parent)
{
    std::vector<juce::Component*> result;
    for (auto* child : parent.getChildren())
        if (matchesToken (token, *child))
            result.push_back (child);
    return result;
}

DrawableSelector::DrawableSelector (const juce::StringArray& list)
    : tokenList (list)
{
}

std::vector<juce::Component*> DrawableSelector::find (juce::Component& root) const
{
    return find (root, tokenList.begin(), tokenList.end());
}

std::vector<juce::Component*> DrawableSelector::find (juce::Component& root, const juce::String* first, const juce::String* last)
{
    std::vector<juce::Component*> result;
    const auto append = [&result] (std::vector<juce::Component*> more)
    { result.insert (result.end(), more.begin(), more.end()); };

    // Once every token is used, the component reached is itself a result.
    if (first == last)
        return { &root };

    // An ordinary token consumes one level: each matching child continues with the remaining
    // tokens.
    if (*first != tokens::anyDepth)
    {
        for (auto* child : findMatchingChildren (*first, root))
            append (find (*child, first + 1, last));
        return result;
    }

    // A trailing "**" selects every descendant: first the direct children, then the descendants of
    // each child in turn.
    if (last - first == 1)
    {
        const auto children = root.getChildren();
        result.assign (children.begin(), children.end());
        for (auto* child : children)
            append (find (*child, first, last));
        return result;
    }

    // Otherwise "**" looks for the next token among the direct children. Matches consume both
    // tokens, and only non-matching children keep "**" and are searched deeper. For example,
    // ["**", "[DrawablePath]"] over a composite holding path P and composite C with path Q yields
    // P, then Q through C.
    const auto matched = findMatchingChildren (first[1], root);
    if (last - first == 2)
        result = matched;
    else
        for (auto* m : matched)
            append (find (*m, first + 2, last));

    for (auto* child : root.getChildren())
        if (std::find (matched.begin(), matched.end(), child) == matched.end())
            append (find (*child, first, last));

    return result;
}

static bool isInvisible (const juce::FillType& fill)
{
    return fill.isInvisible();
}

void recolourDrawable (juce::Drawable& root, const juce::FillType& fill)
{
    std::vector<juce::DrawableShape*> candidates;
    if (auto* shape = dynamic_cast<juce::DrawableShape*> (&root))
        candidates.push_back (shape);

    // Only components whose class is exactly DrawablePath are found; the root is excluded here
    // because it was added above.
    for (auto* c : DrawableSelector ({ tokens::anyDepth, typeToken (typeid (juce::DrawablePath)) }).find (root))
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (c); shape != nullptr && shape != &root)
            candidates.push_back (shape);

    for (auto* shape : candidates)
    {
        // Fill and stroke are tested separately, so a shape with only a visible outline gets only
        // its stroke recoloured.
        if (! isInvisible (shape->getFill()))
            shape->setFill (fill);
        if (! isInvisible (shape->getStrokeFill()))
            shape->setStrokeFill (fill);
    }
}

void addBlurredShadowPaths (juce::Drawable& root, const juce::DropShadow& shadow)
{
    // Only a composite deletes its children: any other root would leak the shadows.
    if (shadow.colour.getAlpha() == 0 || dynamic_cast<juce::DrawableComposite*> (&root) == nullptr)
        return;

    // The range expression runs once, so the list of paths is complete before any BlurredPath is
    // added, and the new children are never visited.
    for (auto* c : DrawableSelector ({ tokens::anyDepth, typeToken (typeid (juce::DrawablePath)) }).find (root))
    {
        auto* path = dynamic_cast<juce::DrawablePath*> (c);
        if (path == nullptr)
            continue;

        auto* blurred = new BlurredPath (path->getPath(), shadow);
        blurred->setVisible (true);
        // Index 0 is the back of the z-order, so each new shadow goes behind those added before
        // it.
        root.addChildComponent (blurred, 0);
    }
}
} // namespace vantor
