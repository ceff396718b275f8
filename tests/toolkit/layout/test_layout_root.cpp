// The layout root in a host component, its content area and background, the coloured box, the
// debug overlay's label and placement areas.

#include <gtest/gtest.h>

#include "toolkit/layout/ColoredBox.h"
#include "toolkit/layout/LayoutDebugOverlay.h"
#include "toolkit/layout/LayoutRoot.h"
#include "toolkit/layout/PlacementArea.h"
#include "support/LayoutTestSupport.h"

using namespace vantor::Layout;
using vantor::ColoredBox;

namespace
{
// Reads the background colour of a ColoredBox. Any other component, or a null one, gives a
// default-constructed colour, so tests can compare without a separate null check.
juce::Colour colourOf (juce::Component* c)
{
    auto* box = dynamic_cast<ColoredBox*> (c);
    return box != nullptr ? box->findColour (ColoredBox::backgroundColourId) : juce::Colour();
}
} // namespace

TEST (LayoutRoot, NamesItsComponentAfterTheHost)
{
    juce::Component named ("Editor"), unnamed;
    LayoutRoot root (&named);
    // The component's name is the host's name followed by "::LayoutComponent". It is added to the
    // host and made visible on construction.
    EXPECT_EQ (root.getComponent().getName(), "Editor::LayoutComponent");
    EXPECT_EQ (root.getComponent().getParentComponent(), &named);
    EXPECT_TRUE (root.getComponent().isVisible());

    // Changing host takes the component out of the old host and renames it from the new one. An
    // unnamed host gives just "::LayoutComponent".
    root.setHost (&unnamed);
    EXPECT_EQ (root.getComponent().getName(), "::LayoutComponent");
    EXPECT_EQ (named.getNumChildComponents(), 0);
    EXPECT_EQ (root.getComponent().getParentComponent(), &unnamed);

    // The old host is no longer followed.
    named.setSize (50, 50);
    EXPECT_EQ (root.getComponent().getBounds(), juce::Rectangle<int> ());
}

TEST (LayoutRoot, LayoutFollowsTheHostFromTheOrigin)
{
    juce::Component host ("Host");
    // The host is deliberately placed away from the origin: the layout uses the host's size but
    // sits at (0, 0) inside it.
    host.setBounds (40, 30, 10, 10);
    LayoutRoot root (&host);
    root.getContentRoot()->findSection ("Content")->applyMarkup ("Head height=20, Body");
    host.setSize (300, 200);

    EXPECT_EQ (root.getComponent().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    auto* content = root.getContentRoot();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getPath(), "contentRoot");
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (content->getComponent()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (root.getRoot().findSection ("contentRoot/Content/Head")->getBounds(), juce::Rectangle<int> (0, 0, 300, 20));
    // Head gets its 20 pixels and Body gets the remaining 200 - 20 = 180 of the 300 x 200 host.
    EXPECT_EQ (root.getRoot().findSection ("contentRoot/Content/Body")->getBounds(), juce::Rectangle<int> (0, 20, 300, 180));

    // Content that asks for less than the host still leaves the background at full size.
    root.getRoot().findSection ("contentRoot/Content/Body")->setHeight (30);
    host.setSize (320, 210);
    EXPECT_EQ (content->getComponent()->getBounds(), juce::Rectangle<int> (0, 0, 320, 210));
}

TEST (LayoutRoot, ContentBackgroundAndReset)
{
    juce::Component host;
    LayoutRoot root (&host);
    auto* content = root.getContentRoot();
    ASSERT_NE (content, nullptr);
    // The default background is black with alpha 178, in a component the content root owns, and
    // its size does not follow the content on either axis.
    EXPECT_EQ (colourOf (content->getComponent()), juce::Colours::black.withAlpha ((juce::uint8) 178));
    EXPECT_TRUE (content->ownsAttachedComponent());
    EXPECT_FALSE (content->isSizeFromContent (false));
    EXPECT_FALSE (content->isSizeFromContent (true));

    juce::Component::SafePointer<juce::Component> firstBox (content->getComponent());
    // A fully transparent colour removes the background box. The SafePointer turning null shows
    // the box was deleted, not just detached.
    root.setContentBackground (juce::Colours::red.withAlpha ((juce::uint8) 0));
    EXPECT_EQ (content->getComponent(), nullptr);
    EXPECT_EQ (firstBox.getComponent(), nullptr);

    root.setContentBackground (juce::Colours::red);
    EXPECT_EQ (colourOf (content->getComponent()), juce::Colours::red);
    // A new background box is created and parented to the root's component.
    EXPECT_EQ (content->getComponent()->getParentComponent(), &root.getComponent());

    content->applyMarkup ("Extra, More");
    content->setSizeFromContent (true);
    // Resetting removes the added children, leaving only "Content". It also clears
    // size-from-content and restores the default background.
    root.resetContent();
    ASSERT_EQ (content->getChildren().size(), 1u);
    EXPECT_EQ (content->getChildren()[0]->getName(), "Content");
    EXPECT_FALSE (content->isSizeFromContent (false));
    EXPECT_EQ (colourOf (content->getComponent()), juce::Colours::black.withAlpha ((juce::uint8) 178));

    // After this reset the root has no host, and its component is gone from the former host.
    root.reset (false);
    EXPECT_EQ (root.getHost(), nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST (LayoutRoot, HostAndRootMayGoInEitherOrder)
{
    juce::Component host;
    {
        LayoutRoot root (&host);
        EXPECT_EQ (host.getNumChildComponents(), 1);
    }
    EXPECT_EQ (host.getNumChildComponents(), 0);

    auto other = std::make_unique<juce::Component>();
    LayoutRoot root (other.get());
    // With the host destroyed first, the root drops its host pointer instead of keeping a dangling
    // one, and it can be given a new host afterwards.
    other.reset();
    EXPECT_EQ (root.getHost(), nullptr);
    root.setHost (&host);
    host.setSize (20, 10);
    EXPECT_EQ (root.getContentRoot()->getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
}

TEST (LayoutRoot, ColoredBoxFillsWithItsColour)
{
    ColoredBox box (juce::Colour (0xff336699));
    // The test pins the colour id to this exact value.
    EXPECT_EQ (box.colourId, 0x9000100);
    box.setSize (4, 4);
    // The image starts cleared, so the opposite corners can only match if paint filled the whole
    // box.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (image);
        box.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff336699));
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff336699));
}

TEST (LayoutDebugOverlay, LabelWritesUnlimitedSizesAsTilde)
{
    // setAbsolute's first argument selects height and its second selects the maximum. That sets
    // min width 10, min height 20 and max height 40.
    SizeLimits limits;
    limits.setAbsolute (false, false, 10);
    limits.setAbsolute (true, false, 20);
    limits.setAbsolute (true, true, 40);
    // Two lines come back: the path, then bounds | min | max, each as x, y, w, h. Limits print 0,
    // 0 for position, and a maximum with no limit prints "~".
    const auto lines = LayoutDebugOverlay::describe ("A/B", { 5, 6, 70, 80 }, limits);
    EXPECT_EQ (lines, juce::StringArray ({ "A/B", "5, 6, 70, 80 | min 0, 0, 10, 20 | max 0, 0, ~, 40" }));

    // A bounds width equal to maxLayoutSize is also printed as "~". Default limits give zero
    // minimums and unlimited maximums.
    const auto unlimited = LayoutDebugOverlay::describe ("", { 0, 0, maxLayoutSize, 3 }, SizeLimits());
    EXPECT_EQ (unlimited[1], "0, 0, ~, 3 | min 0, 0, 0, 0 | max 0, 0, ~, ~");
}

TEST (LayoutDebugOverlay, CoversItsTarget)
{
    juce::Component target;
    Section tree ("", &target);
    target.setSize (120, 90);
    {
        // The overlay adds itself as a child of its target and covers all of it, with its toggle
        // initially off. Destroying it removes it from the target.
        LayoutDebugOverlay overlay (target, tree);
        EXPECT_EQ (overlay.getParentComponent(), &target);
        EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 120, 90));
        EXPECT_FALSE (overlay.getToggle().getToggleState());
    }
    EXPECT_EQ (target.getNumChildComponents(), 0);
}

TEST (LayoutPlacementArea, LocalOrFromScreen)
{
    juce::Component top, child;
    top.setBounds (100, 50, 200, 200);
    child.setBounds (10, 20, 50, 50);
    top.addAndMakeVisible (child);

    // A local area is returned unchanged for any component.
    const PlacementArea local { { 1, 2, 3, 4 }, PlacementArea::local };
    EXPECT_EQ (local.getBoundsIn (&child), juce::Rectangle<int> (1, 2, 3, 4));
    const PlacementArea screen { { 115, 75, 5, 6 }, PlacementArea::screen };
    EXPECT_EQ (screen.getBoundsIn (nullptr), juce::Rectangle<int> (115, 75, 5, 6));
    // A screen area is converted into the component's coordinates. The child is at 100 + 10 = 110
    // and 50 + 20 = 70, so (115, 75) becomes (5, 5). With no component, the area is returned as
    // given.
    EXPECT_EQ (screen.getBoundsIn (&child), juce::Rectangle<int> (5, 5, 5, 6));
}
