// The layout tree: limit setters, paths, attached components, visibility and re-layout.

#include <gtest/gtest.h>

#include "toolkit/layout/Section.h"
#include "support/LayoutTestSupport.h"

using namespace vantor::Layout;
using vantor::Layout::test::CapturedLines;

namespace
{
// A component that notes its own deletion.
struct Tracked : juce::Component
{
    // Holds a reference, so the flag must outlive the component. It is set from the destructor.
    explicit Tracked (bool& deletedFlag) : deleted (deletedFlag) {}
    ~Tracked() override { deleted = true; }
    bool& deleted;
};
} // namespace

TEST (LayoutSection, LimitSettersClampAndKeepPairsOrdered)
{
    struct Case
    {
        const char* name;
        std::function<void (Section&)> set;
        SizeRange width, height;
        RelativeRange relativeWidth;
    };
    // -1 marks an unset relative limit. The pair is {min, max}, as the "relative below 0 is kept"
    // case shows with {-3, -1}.
    const RelativeRange unset { -1.0f, -1.0f };
    // Absolute values are clamped into 0 to maxLayoutSize and relative values are capped at 1 but
    // not raised from below. When a new value crosses the other end of its pair, the other end is
    // moved to it, so min never exceeds max. Setting an absolute minimum clears only the relative
    // minimum and leaves the relative maximum of 0.5 in place.
    const std::vector<Case> cases {
        { "maxWidth 2000000", [] (Section& s) { s.setMaxWidth (2000000); }, { 0, maxLayoutSize }, { 0, maxLayoutSize }, unset },
        { "minWidth -5", [] (Section& s) { s.setMinWidth (-5); }, { 0, maxLayoutSize }, { 0, maxLayoutSize }, unset },
        { "relativeWidth 1.5", [] (Section& s) { s.setRelativeWidth (1.5f); }, { 0, maxLayoutSize }, { 0, maxLayoutSize }, { 1.0f, 1.0f } },
        { "relative below 0 is kept", [] (Section& s) { s.setMinRelativeWidth (-3.0f); }, { 0, maxLayoutSize }, { 0, maxLayoutSize }, { -3.0f, -1.0f } },
        { "max below min lowers min", [] (Section& s) { s.setMinWidth (50); s.setMaxWidth (10); }, { 10, 10 }, { 0, maxLayoutSize }, unset },
        { "min above max raises max", [] (Section& s) { s.setMaxHeight (5); s.setMinHeight (20); }, { 0, maxLayoutSize }, { 20, 20 }, unset },
        { "negative max", [] (Section& s) { s.setMaxWidth (-3); }, { 0, 0 }, { 0, maxLayoutSize }, unset },
        { "absolute clears its relative", [] (Section& s) { s.setRelativeWidth (0.5f); s.setMinWidth (7); }, { 7, maxLayoutSize }, { 0, maxLayoutSize }, { -1.0f, 0.5f } },
        { "size", [] (Section& s) { s.setSize (16, 24); }, { 16, 16 }, { 24, 24 }, unset },
        { "dimension limit", [] (Section& s) { s.setDimensionLimit (true, true, 40); }, { 0, maxLayoutSize }, { 0, 40 }, unset },
    };
    for (const auto& c : cases)
    {
        // No children, so effective and base ranges must agree. Only the width's relative range is
        // checked.
        Section s ("s");
        c.set (s);
        const auto& limits = s.getLimits();
        EXPECT_EQ (limits.effectiveRange (false), c.width) << c.name;
        EXPECT_EQ (limits.effectiveRange (true), c.height) << c.name;
        EXPECT_EQ (limits.baseRange (false), c.width) << c.name;
        EXPECT_EQ (limits.relativeRange (false), c.relativeWidth) << c.name;
    }
}

TEST (LayoutSection, WidthSettersSetContentFlagsOthersClearThem)
{
    struct Case
    {
        const char* name;
        std::function<void (Section&)> set;
        bool flags;
    };
    // Width-only setters set both content flags, while height setters and the two-axis setters
    // clear both.
    const std::vector<Case> cases {
        { "setWidth", [] (Section& s) { s.setWidth (100); }, true },
        { "setMaxWidth", [] (Section& s) { s.setMaxWidth (100); }, true },
        { "setMinRelativeWidth", [] (Section& s) { s.setMinRelativeWidth (0.2f); }, true },
        { "setHeight", [] (Section& s) { s.setHeight (50); }, false },
        { "setMaxRelativeHeight", [] (Section& s) { s.setMaxRelativeHeight (0.2f); }, false },
        { "setSize", [] (Section& s) { s.setSize (1, 2); }, false },
        { "setMinSize", [] (Section& s) { s.setMinSize (1, 2); }, false },
        { "setRelativeSize", [] (Section& s) { s.setRelativeSize (0.1f, 0.2f); }, false },
    };
    for (const auto& c : cases)
    {
        Section s ("s");
        // Each flag starts opposite to what the setter should leave, so a setter that does nothing
        // fails.
        s.setSizeFromContent (! c.flags);
        c.set (s);
        EXPECT_EQ (s.isSizeFromContent (false), c.flags) << c.name;
        EXPECT_EQ (s.isSizeFromContent (true), c.flags) << c.name;
    }

    Section s ("s");
    s.setWidth (100);
    s.setHeight (50);
    EXPECT_FALSE (s.isSizeFromContent (false));
    // The two-argument form changes one axis. Here it sets only the height flag and leaves width
    // off.
    s.setSizeFromContent (true, true);
    EXPECT_FALSE (s.isSizeFromContent (false));
    EXPECT_TRUE (s.isSizeFromContent (true));
}

TEST (LayoutSection, ContentFlagsNarrowTheLimitsByTheChildren)
{
    Section parent ("parent");
    // Content flags are on by default, so the parent's width is narrowed to exactly its only
    // child's 30.
    parent.addChild ("A")->setSize (30, 20);
    EXPECT_EQ (parent.getSizeLimits().effectiveRange (false), (SizeRange { 30, 30 }));
    // This turns off only the width flag: width opens to the full range while height stays held at
    // the child's 20.
    parent.setSizeFromContent (false, false);
    EXPECT_EQ (parent.getSizeLimits().effectiveRange (false), (SizeRange { 0, maxLayoutSize }));
    EXPECT_EQ (parent.getSizeLimits().effectiveRange (true), (SizeRange { 20, 20 }));
    parent.setMaxHeight (10); // clears both flags
    EXPECT_EQ (parent.getSizeLimits().effectiveRange (true), (SizeRange { 0, 10 }));
}

TEST (LayoutSection, FindSectionWalksPaths)
{
    // Top: A { B { X }, X }, C { X }, A { Y }
    Section top ("Top");
    auto* a = top.addChild ("A");
    auto* b = a->addChild ("B");
    b->addChild ("X");
    a->addChild ("X");
    top.addChild ("C")->addChild ("X");
    top.addChild ("A")->addChild ("Y");

    struct Case
    {
        Section* start;
        const char* path;
        const char* found; // path of the result, or null
        // The one line a failed lookup must print. It names the starting path only when that path
        // is non-empty.
        const char* debugLine;
    };
    const std::vector<Case> cases {
        { &top, "", "", nullptr },
        { &top, "///", "", nullptr },
        { &top, "A/B", "A/B", nullptr },
        { &top, "/A/B/", "A/B", nullptr },
        { &top, "A//B", "A/B", nullptr },
        { &top, "*/X", "A/B/X", nullptr },
        { &top, "A/*/X", "A/B/X", nullptr },
        { &top, "C/X", "C/X", nullptr },
        { &top, "*/Top", "", nullptr },
        { a, "*/A", "A", nullptr },
        { a, "X", "A/X", nullptr },
        { b, "..", "A", nullptr },
        { b, "../../C", "C", nullptr },
        { &top, "..", nullptr, "vantor::Layout::Section: path '..' could not be found!" },
        { b, "Q", nullptr, "vantor::Layout::Section: path 'Q' could not be found, starting from 'A/B'!" },
        { &top, "a/b", nullptr, "vantor::Layout::Section: path 'a/b' could not be found!" },
        // The first child of a name decides, even when a later one would match.
        { &top, "A/Y", nullptr, "vantor::Layout::Section: path 'A/Y' could not be found!" },
    };
    for (const auto& c : cases)
    {
        CapturedLines captured;
        auto* found = c.start->findSection (c.path);
        if (c.found == nullptr)
        {
            EXPECT_EQ (found, nullptr) << c.path;
            EXPECT_EQ (captured.lines(), std::vector<std::string> { c.debugLine }) << c.path;
        }
        else
        {
            ASSERT_NE (found, nullptr) << c.path << "\n" << captured.text();
            EXPECT_EQ (found->getPath().toStdString(), c.found) << c.path;
            EXPECT_TRUE (captured.lines().empty()) << captured.text();
        }
    }
}

TEST (LayoutSection, ComponentsJoinTheRootComponentAndFollowIt)
{
    juce::Component host;
    host.setBounds (5, 5, 50, 50);
    // Attaching the root Section sets the host's bounds from the Section's own, which are still
    // empty, so the host loses its earlier position and size.
    Section root ("", &host);
    // Attached to a Section with empty bounds, the root's component starts empty at the origin.
    EXPECT_EQ (host.getBounds(), juce::Rectangle<int> ());

    auto* a = root.addChild ("A");
    auto* b = root.addChild ("B");
    bool ownedDeleted = false;
    auto* owned = new Tracked (ownedDeleted);
    a->attachComponent (owned, true);
    juce::Component external;
    b->attachComponent (&external);
    // Components of descendant Sections become children of the root's component directly, not of
    // any intermediate component.
    EXPECT_EQ (owned->getParentComponent(), &host);
    EXPECT_EQ (external.getParentComponent(), &host);
    EXPECT_TRUE (external.isVisible());

    host.setSize (100, 60);
    EXPECT_EQ (root.getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    // The root follows the host's new size, and its two children split the 60 pixels of height
    // into 30 each.
    EXPECT_EQ (owned->getBounds(), juce::Rectangle<int> (0, 0, 100, 30));
    EXPECT_EQ (external.getBounds(), juce::Rectangle<int> (0, 30, 100, 30));

    // Removing a Section deletes a component it owns, and the remaining sibling takes the full
    // height.
    root.removeChild (a);
    EXPECT_TRUE (ownedDeleted);
    EXPECT_EQ (external.getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    root.removeChild (b);
    // A component that is not owned is only taken out of the host, never deleted.
    EXPECT_EQ (external.getParentComponent(), nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST (LayoutSection, ReplacedAndDeletedComponents)
{
    juce::Component host;
    Section root ("", &host);
    auto* a = root.addChild ("A");

    bool firstDeleted = false;
    auto* first = new Tracked (firstDeleted);
    a->attachComponent (first, true);
    // Attaching the component the Section already holds must not delete it as a replaced one.
    a->attachComponent (first, true); // the same component again stays alive
    EXPECT_FALSE (firstDeleted);
    EXPECT_EQ (first->getParentComponent(), &host);

    bool secondDeleted = false;
    // Attaching a different owned component deletes the one it replaces.
    a->attachComponent (new Tracked (secondDeleted), true);
    EXPECT_TRUE (firstDeleted);

    // Deleted elsewhere: the Section lets go and never touches it again.
    delete a->getComponent();
    EXPECT_TRUE (secondDeleted);
    EXPECT_EQ (a->getComponent(), nullptr);
    EXPECT_FALSE (a->ownsAttachedComponent());
    // After the component is gone, layout still runs on the Section without touching it.
    host.setSize (40, 40);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));

    juce::Component external;
    a->attachComponent (&external);
    // Detaching hands the component back and takes it out of the host without deleting it.
    EXPECT_EQ (a->detachComponent(), &external);
    EXPECT_EQ (external.getParentComponent(), nullptr);
    EXPECT_EQ (a->getComponent(), nullptr);
}

TEST (LayoutSection, ComponentOfASectionStaysBehindItsDescendants)
{
    juce::Component host;
    Section root ("", &host);
    auto* a = root.addChild ("A");
    auto* b = a->addChild ("B");
    juce::Component childBox, parentBox, siblingBox;
    b->attachComponent (&childBox);
    root.addChild ("S")->attachComponent (&siblingBox);
    a->attachComponent (&parentBox); // attached last, yet placed behind its descendant
    // Inside the host, a Section's component is placed below its descendants' components in child
    // order, so the descendant's component draws in front.
    EXPECT_LT (host.getIndexOfChildComponent (&parentBox), host.getIndexOfChildComponent (&childBox));
    EXPECT_EQ (parentBox.getParentComponent(), &host);
    EXPECT_EQ (childBox.getParentComponent(), &host);
}

TEST (LayoutSection, VisibilityReachesDescendantsComponents)
{
    juce::Component host;
    Section root ("", &host);
    auto* a = root.addChild ("A");
    auto* b = a->addChild ("B");
    juce::Component boxA, boxB;
    a->attachComponent (&boxA);
    b->attachComponent (&boxB);

    // Hiding a Section hides its descendants' components and gives them an effective visibility of
    // hidden.
    a->setVisibility (Visibility::hidden);
    EXPECT_FALSE (boxA.isVisible());
    EXPECT_FALSE (boxB.isVisible());
    EXPECT_EQ (b->getEffectiveVisibility(), Visibility::hidden);
    b->setVisibility (Visibility::collapsed); // its own non-visible value wins
    EXPECT_EQ (b->getEffectiveVisibility(), Visibility::collapsed);
    b->setVisibility (Visibility::visible);
    a->setVisibility (Visibility::visible);
    EXPECT_TRUE (boxA.isVisible());
    EXPECT_TRUE (boxB.isVisible());

    // Hidden keeps its space, collapsed gives it up.
    auto* c = root.addChild ("C");
    a->setVisibility (Visibility::hidden);
    host.setSize (10, 40);
    // A hidden A still takes its half of the 40 pixels, so C starts at 20.
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 20, 10, 20));
    a->setVisibility (Visibility::collapsed);
    root.relayout();
    // Collapsed, A's maximum height becomes 0 after relayout, and C takes all 40 pixels.
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 0, 10, 40));
    EXPECT_EQ (a->getSizeLimits().getMaxHeight(), 0);
}

TEST (LayoutSection, RelayoutKeepsAMarginedSectionInPlace)
{
    juce::Component host;
    Section root ("", &host);
    auto* a = root.addChild ("A");
    a->setMargin (juce::BorderSize<int> (3));
    juce::Component box;
    a->attachComponent (&box);
    host.setSize (60, 40);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    // The Section's bounds include the margin, while the component is inset by 3 on each side: 60
    // - 6 = 54 by 40 - 6 = 34.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (3, 3, 54, 34));
    // Running relayout twice on the Section itself must not apply the margin again or move it.
    a->relayout();
    a->relayout();
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (3, 3, 54, 34));
}

TEST (LayoutSection, TreeEditsAndBoundsListeners)
{
    Section root ("");
    auto* a = root.addChild ("A");
    auto* b = a->addChild ("B");
    EXPECT_EQ (root.getPath(), "");
    EXPECT_EQ (b->getPath(), "A/B");

    // A Section cannot go below itself.
    EXPECT_EQ (b->addChild (&root), &root);
    EXPECT_EQ (b->addChild (b), b);
    EXPECT_EQ (a->addChild (a), a);
    EXPECT_EQ (b->getChildren().size(), 0u);
    EXPECT_EQ (root.getChildren().size(), 1u);

    // Moving a Section between parents.
    EXPECT_EQ (root.addChild (b), b);
    EXPECT_EQ (b->getParent(), &root);
    EXPECT_EQ (b->getPath(), "B");
    EXPECT_TRUE (a->getChildren().empty());

    std::vector<int> calls;
    // Listeners run in key order rather than insertion order. A and B share the root's 8 pixels,
    // so A's height 4 gives 41 before 42.
    a->boundsListeners[2] = [&] (Section& s) { calls.push_back (s.getBounds().getHeight() * 10 + 2); };
    a->boundsListeners[1] = [&] (Section& s) { calls.push_back (s.getBounds().getHeight() * 10 + 1); };
    root.setBounds ({ 0, 0, 10, 8 });
    EXPECT_EQ (calls, (std::vector<int> { 41, 42 }));

    root.clearChildren();
    EXPECT_TRUE (root.getChildren().empty());
}
