// Queries over drawable trees, recolouring and blurred shadow paths.

#include "GuiTestSupport.h"
#include "toolkit/BlurredPath.h"
#include "toolkit/DrawableQueries.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// A small tree of named components; types chosen per node.
struct Outer : juce::Component
{
};
// A type distinct from Outer, so the two produce different type tokens.
struct Inner : juce::Component
{
};

template <typename T>
T* addNamed (juce::Component& parent, const juce::String& name, const juce::String& id = {})
{
    // addAndMakeVisible does not take ownership of c. Tree's destructor deletes every added
    // component itself.
    auto* c = new T();
    c->setName (name);
    c->setComponentID (id);
    parent.addAndMakeVisible (c);
    return c;
}

struct Tree
{
    // root
    //   a (Outer)      -> a1 (Inner) -> a1x (Outer)
    //                  -> a2 (Outer, id "two")
    //   Back (Inner)   -> b1 (Outer)
    //   c (Component)
    Tree()
    {
        a = addNamed<Outer> (root, "a");
        a1 = addNamed<Inner> (*a, "a1");
        a1x = addNamed<Outer> (*a1, "a1x");
        a2 = addNamed<Outer> (*a, "a2", "two");
        back = addNamed<Inner> (root, "Back");
        b1 = addNamed<Outer> (*back, "b1");
        c = addNamed<juce::Component> (root, "c");
    }
    ~Tree() { deleteAll (root); }
    // Children are removed depth first. Each child's subtree is emptied, the child is detached
    // from its parent, and the unique_ptr then deletes it at the end of the iteration. The root is
    // a member and is never deleted here.
    static void deleteAll (juce::Component& parent)
    {
        while (parent.getNumChildComponents() > 0)
        {
            std::unique_ptr<juce::Component> child (parent.getChildComponent (0));
            deleteAll (*child);
            parent.removeChildComponent (child.get());
        }
    }

    juce::Component root;
    // These are non-owning pointers into root's subtree.
    juce::Component *a, *a1, *a1x, *a2, *back, *b1, *c;
};

// The root has no name and is listed as "<root>". An empty result joins to "".
juce::String names (const std::vector<juce::Component*>& found)
{
    juce::StringArray list;
    for (auto* f : found)
        list.add (f->getName().isEmpty() ? "<root>" : f->getName());
    return list.joinIntoString (",");
}
} // namespace

TEST (DrawableQueries, TokenKindsAndHelpers)
{
    Tree t;
    EXPECT_EQ (tokenKind ("[x]"), TokenKind::type);
    EXPECT_EQ (tokenKind ("!!{x}"), TokenKind::name);
    EXPECT_EQ (tokenKind ("x"), TokenKind::id);
    EXPECT_EQ (tokenKind ("*"), TokenKind::id);
    EXPECT_TRUE (isNegated ("!{x}"));
    EXPECT_FALSE (isNegated ("{x}"));

    // The kind follows what a component has: a2 has an ID, a has a name, and the root has neither
    // and falls back to its type.
    EXPECT_EQ (preferredTokenKind (*t.a2), TokenKind::id);
    EXPECT_EQ (preferredTokenKind (*t.a), TokenKind::name);
    EXPECT_EQ (preferredTokenKind (t.root), TokenKind::type);
    EXPECT_EQ (tokenFor (*t.a2, TokenKind::id), "two");
    EXPECT_EQ (tokenFor (*t.back, TokenKind::name), "{Back}");
    EXPECT_EQ (tokenFor (*t.a, TokenKind::type), typeToken (typeid (Outer)));
    EXPECT_NE (typeToken (*t.a), typeToken (*t.a1));

    // An empty token matches nothing, while "*" and "**" each match any component.
    EXPECT_FALSE (matchesToken ("", *t.a));
    EXPECT_TRUE (matchesToken ("*", *t.a));
    EXPECT_TRUE (matchesToken ("**", *t.a));
    EXPECT_TRUE (matchesToken ("{a}", *t.a));
    EXPECT_FALSE (matchesToken ("!{a}", *t.a));
    EXPECT_TRUE (matchesToken ("!!{b}", *t.a));
}

TEST (DrawableQueries, FindOverATree)
{
    Tree t;
    const auto outer = typeToken (typeid (Outer));
    const auto inner = typeToken (typeid (Inner));
    // An empty query yields the root itself. Each further token steps one level down, which is why
    // "two" alone misses a2, a grandchild. For "**", Outer: a matches at the first level and is
    // kept without being searched further, so a1x is never reached. Back does not match, so its
    // child b1 is found inside it.
    const struct
    {
        juce::StringArray query;
        juce::String expected;
    } cases[] = {
        { {}, "<root>" },
        { { "{nothing}" }, "" },
        { { "" }, "" },
        { { "*" }, "a,Back,c" },
        { { "*", "*" }, "a1,a2,b1" },
        { { "!{Back}" }, "a,c" },
        { { "!{Back}", "*" }, "a1,a2" },
        { { "two" }, "" },
        { { "{a}", "two" }, "a2" },
        { { "**" }, "a,Back,c,a1,a2,a1x,b1" },
        // Matches at this level first, then the rest searched child by child; a T inside a
        // T gives only the outer one.
        { { "**", outer }, "a,b1" },
        { { "**", inner }, "Back,a1" },
        { { "**", inner, outer }, "b1,a1x" },
        { { "**", "{a1x}" }, "a1x" },
        { { "{a}", "**", outer }, "a2,a1x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query.joinIntoString (" ").toStdString());
        EXPECT_EQ (names (DrawableSelector (c.query).find (t.root)), c.expected);
    }
}

TEST (BlurredPaths, ShadowPathMovedToTheRoundedOrigin)
{
    juce::Path outline;
    outline.addRectangle (10.4f, 20.6f, 30.0f, 12.0f);
    const juce::DropShadow shadow (juce::Colours::black, 4, { 0, 0 });
    // The shadow path is shifted by the rounded origin (10, 21). The outline's x of 10.4 becomes
    // 0.4, and its y of 20.6 becomes −0.4.
    BlurredPath blurred (outline, shadow);

    EXPECT_EQ (blurred.getDrawableBounds(), outline.getBounds());
    EXPECT_EQ (blurred.getOutlineAsPath().getBounds(), outline.getBounds());
    const auto moved = blurred.getShadowPath().getBounds();
    EXPECT_NEAR (moved.getX(), 0.4f, 1e-4f);
    EXPECT_NEAR (moved.getY(), -0.4f, 1e-4f);
    EXPECT_NEAR (moved.getWidth(), 30.0f, 1e-4f);

    // The copy keeps the moved shadow path as well as the shadow's colour and radius.
    auto copy = blurred.createCopy();
    auto* copied = dynamic_cast<BlurredPath*> (copy.get());
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->getShadowPath().getBounds(), blurred.getShadowPath().getBounds());
    EXPECT_EQ (copied->getShadow().colour, shadow.colour);
    EXPECT_EQ (copied->getShadow().radius, shadow.radius);

    // Paints only the shadow: nothing where the outline's middle lies beyond the blur.
    juce::Path big;
    big.addRectangle (0.0f, 0.0f, 40.0f, 40.0f);
    BlurredPath wide (big, big, juce::DropShadow (juce::Colours::black, 2, { 0, 0 }));
    const auto image = renderImage (60, 60, [&] (juce::Graphics& g) { wide.paint (g); });
    // (41, 20) lies one pixel outside the 40 × 40 square and receives blurred alpha.
    EXPECT_GT (pixelAt (image, 41, 20).getAlpha(), 0);
    EXPECT_GT (pixelAt (image, 20, 20).getAlpha(), 200); // the shadow fills its own path
}

namespace
{
std::unique_ptr<juce::Drawable> svgDrawable (const char* svg)
{
    const auto xml = juce::parseXML (juce::String (svg));
    // Returns nullptr when the text does not parse as XML.
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

// One path is fill-only, one is stroke-only with an invisible fill, and the rect lies outside the
// group. This covers both fill kinds and both depths.
const char* const twoShapes = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
  <g id="group">
    <path id="filled" d="M10 10 L40 10 L40 40 Z" fill="#ff0000" stroke="none"/>
    <path id="clear" d="M50 50 L90 50 L90 90 Z" fill="none" stroke="#00ff00" stroke-width="2"/>
  </g>
  <rect id="box" x="60" y="5" width="20" height="20" fill="#0000ff"/>
</svg>)";
} // namespace

TEST (DrawableRecolouring, VisibleFillsAndStrokesOnly)
{
    auto drawable = svgDrawable (twoShapes);
    ASSERT_NE (drawable, nullptr);
    recolourDrawable (*drawable, juce::FillType (juce::Colours::orange));

    const auto shape = [&] (const char* id)
    {
        // "**" followed by the ID searches every depth. Anything other than exactly one match
        // yields nullptr.
        const auto found = DrawableSelector ({ "**", id }).find (*drawable);
        return found.size() == 1 ? dynamic_cast<juce::DrawableShape*> (found.front()) : nullptr;
    };
    ASSERT_NE (shape ("filled"), nullptr);
    ASSERT_NE (shape ("clear"), nullptr);
    ASSERT_NE (shape ("box"), nullptr);
    EXPECT_EQ (shape ("filled")->getFill().colour, juce::Colours::orange);
    EXPECT_TRUE (shape ("clear")->getFill().isInvisible());
    EXPECT_EQ (shape ("clear")->getStrokeFill().colour, juce::Colours::orange);
    EXPECT_EQ (shape ("box")->getFill().colour, juce::Colours::orange);

    // A shape given as the root is recoloured itself.
    juce::DrawablePath single;
    single.setFill (juce::Colours::white);
    recolourDrawable (single, juce::FillType (juce::Colours::red));
    EXPECT_EQ (single.getFill().colour, juce::Colours::red);
}

TEST (DrawableShadows, OneBlurredPathBehindEachPath)
{
    auto drawable = svgDrawable (twoShapes);
    ASSERT_NE (drawable, nullptr);
    // Counted before any shadow is added, so the BlurredPath type token cannot affect the count.
    const auto pathsBefore = DrawableSelector ({ "**", typeToken (typeid (juce::DrawablePath)) }).find (*drawable).size();

    // A fully transparent shadow adds no BlurredPath anywhere in the tree.
    addBlurredShadowPaths (*drawable, juce::DropShadow (juce::Colours::transparentBlack, 4, {}));
    EXPECT_TRUE (DrawableSelector ({ "**", typeToken (typeid (BlurredPath)) }).find (*drawable).empty());

    addBlurredShadowPaths (*drawable, juce::DropShadow (juce::Colour (0x80000000), 4, { 1, 1 }));
    // A single token searches only the top level, so all shadows are found as direct children of
    // the drawable. Their indices 0 to n−1 place them before, and therefore behind, every other
    // child.
    const auto shadows = DrawableSelector (juce::StringArray (typeToken (typeid (BlurredPath)))).find (*drawable);
    EXPECT_EQ (shadows.size(), pathsBefore);
    for (size_t i = 0; i < shadows.size(); ++i)
    {
        EXPECT_EQ (drawable->getIndexOfChildComponent (shadows[i]), (int) i);
        EXPECT_TRUE (shadows[i]->isVisible());
    }

    const auto image = renderImage (100, 100, [&] (juce::Graphics& g) { drawable->draw (g, 1.0f); });
    // The blurred copy darkens just beyond the red triangle's diagonal edge.
    EXPECT_GT (pixelAt (image, 20, 23).getAlpha(), 0);
    // (20, 23) lies below the diagonal from (10, 10) to (40, 40), just outside the triangle. The
    // shadow, offset by (1, 1), reaches it with low red.
    EXPECT_LT (pixelAt (image, 20, 23).getRed(), 40);
}
