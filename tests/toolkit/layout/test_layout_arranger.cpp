// How a row or column hands out its space: pixel by pixel distribution, packing, spacers,
// collapsed items, cross-axis justification and relative sizes.

#include <gtest/gtest.h>

#include "toolkit/layout/Section.h"

using namespace vantor::Layout;

namespace
{
// A parent Section with a row or column of named children.
struct Strip
{
    // Creates a BasicArranger with the given arrangement and sets it on the parent before the
    // children are added, so the children lie along the axis in the order of names.
    explicit Strip (int arrangement, std::initializer_list<const char*> names)
    {
        auto* arranger = new BasicArranger();
        arranger->setArrangement (arrangement);
        parent.setArranger (arranger);
        for (const auto* n : names)
            parent.addChild (n);
    }

    // Dereferences the cast result, so it depends on the parent still having the BasicArranger
    // that the constructor set.
    BasicArranger& arranger() { return *dynamic_cast<BasicArranger*> (parent.getArranger()); }
    // Dereferences findSection's result, so the name must be one of the names the Strip was built
    // with.
    Section& operator[] (const char* name) { return *parent.findSection (name); }

    // Setting this Section's bounds is what arranges the children in these tests.
    Section parent { "strip" };
};
} // namespace

// Five pixels go to two growable items. Each gets 2, and the one pixel left over goes to the
// second item, so A is 2 wide at x 10 and B is 3 wide at x 12.
TEST (LayoutArranger, TwoGrowablesShareFivePixelsSecondFirst)
{
    Strip row (BasicArranger::horizontal, { "A", "B" });
    row.parent.setBounds ({ 10, 20, 5, 8 });
    EXPECT_EQ (row["A"].getBounds(), juce::Rectangle<int> (10, 20, 2, 8));
    EXPECT_EQ (row["B"].getBounds(), juce::Rectangle<int> (12, 20, 3, 8));
}

// B's minimum of 30 lifts the even share. 90 over three items is 30 each, so A and C catch up with
// B instead of splitting what is left after B.
TEST (LayoutArranger, SmallItemsCatchUpWithALargerMinimum)
{
    Strip row (BasicArranger::horizontal, { "A", "B", "C" });
    row["B"].setMinWidth (30);
    row.parent.setBounds ({ 0, 0, 90, 10 });
    EXPECT_EQ (row["A"].getBounds(), juce::Rectangle<int> (0, 0, 30, 10));
    EXPECT_EQ (row["B"].getBounds(), juce::Rectangle<int> (30, 0, 30, 10));
    EXPECT_EQ (row["C"].getBounds(), juce::Rectangle<int> (60, 0, 30, 10));

    // Short of the minimum, the items keep their minimums and overflow the area.
    row.parent.setBounds ({ 0, 0, 20, 10 });
    // At 20 pixels A ends up with no width, B keeps its 30 from x 0, and C starts at 30, past the
    // parent's right edge.
    EXPECT_EQ (row["B"].getBounds(), juce::Rectangle<int> (0, 0, 30, 10));
    EXPECT_EQ (row["C"].getBounds().getX(), 30);
}

TEST (LayoutArranger, ColumnIsPackedFromTheTop)
{
    // The maximums of 50 and 70 add up to 120 of the 200 pixels. The items are not spread out to
    // fill the rest, and both fill the full 40 width on the cross axis.
    Strip column (BasicArranger::vertical, { "A", "B" });
    column["A"].setMaxHeight (50);
    column["B"].setMaxHeight (70);
    column.parent.setBounds ({ 0, 0, 40, 200 });
    EXPECT_EQ (column["A"].getBounds(), juce::Rectangle<int> (0, 0, 40, 50));
    EXPECT_EQ (column["B"].getBounds(), juce::Rectangle<int> (0, 50, 40, 70));
    // The last 80 pixels stay empty.
    EXPECT_EQ (column["B"].getBounds().getBottom(), 120);
}

// A 40-pixel item sits in a 100-pixel area. On the cross axis the justification places it at 0, at
// 30 when centred ((100 - 40) / 2) or at 60. Along the main axis it stays at 0. A column reads the
// horizontal flags and a row the vertical ones, so centredTop centres in a column and goes to the
// top in a row, and 0 places it at the origin.
TEST (LayoutArranger, CrossAxisJustification)
{
    struct Case
    {
        int justification;
        juce::Point<int> column; // position in a column 100 wide
        juce::Point<int> row;    // position in a row 100 high
    };
    for (const auto& c : { Case { juce::Justification::centred, { 30, 0 }, { 0, 30 } },
                           Case { juce::Justification::left, { 0, 0 }, { 0, 0 } },
                           Case { juce::Justification::right, { 60, 0 }, { 0, 0 } },
                           Case { juce::Justification::bottomRight, { 60, 0 }, { 0, 60 } },
                           Case { juce::Justification::centredTop, { 30, 0 }, { 0, 0 } },
                           Case { 0, { 0, 0 }, { 0, 0 } } })
    {
        for (const int arrangement : { BasicArranger::vertical, BasicArranger::horizontal })
        {
            Strip strip (arrangement, { "A" });
            strip["A"].setSize (40, 40);
            strip["A"].setJustification (c.justification);
            strip.parent.setBounds ({ 0, 0, 100, 100 });
            EXPECT_EQ (strip["A"].getBounds(),
                       juce::Rectangle<int> (40, 40).withPosition (arrangement == BasicArranger::vertical ? c.column : c.row))
                << "justification " << c.justification << " arrangement " << arrangement;
        }
    }
}

// Spacers of 5 go around two 20-pixel items. Placement bit 1 puts one between them, bit 2 one
// before and bit 4 one after. With all three (7), A is at 5, B at 5 + 20 + 5 = 30, and the natural
// width is 5 + 20 + 5 + 20 + 5 = 55. The minimum width equals the natural width in every case.
TEST (LayoutArranger, SpacerPlacementBits)
{
    struct Case
    {
        int placement;
        int ax, bx, naturalWidth;
    };
    for (const auto& c : { Case { 0, 0, 20, 40 }, Case { 1, 0, 25, 45 }, Case { 2, 5, 25, 45 }, Case { 4, 0, 20, 45 },
                           Case { 6, 5, 25, 50 }, Case { 7, 5, 30, 55 } })
    {
        Strip row (BasicArranger::horizontal, { "A", "B" });
        row.arranger().setChildSpacerSize (5, 5);
        row.arranger().setChildSpacerPlacement (c.placement);
        row["A"].setSize (20, 10);
        row["B"].setSize (20, 10);
        row.parent.setBounds ({ 0, 0, 100, 10 });
        EXPECT_EQ (row["A"].getBounds().getX(), c.ax) << "placement " << c.placement;
        EXPECT_EQ (row["B"].getBounds().getX(), c.bx) << "placement " << c.placement;
        EXPECT_EQ (row.parent.getNaturalSize().getWidth(), c.naturalWidth) << "placement " << c.placement;
        EXPECT_EQ (row.parent.getSizeLimits().getMinWidth(), c.naturalWidth) << "placement " << c.placement;
    }
}

// With B collapsed only one 10-pixel spacer remains, between A and C. C starts at 20 + 10 = 30,
// and the natural width is 20 + 10 + 20 = 50.
TEST (LayoutArranger, CollapsedChildTakesNoSpaceAndNoSpacer)
{
    Strip row (BasicArranger::horizontal, { "A", "B", "C" });
    row.arranger().setChildSpacerSize (10, 10);
    row.arranger().setChildSpacerPlacement (BasicArranger::spacerBetween);
    for (const auto* n : { "A", "B", "C" })
        row[n].setSize (20, 10);
    row["B"].setVisibility (Visibility::collapsed);
    row.parent.setBounds ({ 0, 0, 100, 10 });

    EXPECT_EQ (row["A"].getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    // Centred on the cross axis like any item, at zero size.
    EXPECT_EQ (row["B"].getBounds(), juce::Rectangle<int> (20, 5, 0, 0));
    EXPECT_EQ (row["C"].getBounds(), juce::Rectangle<int> (30, 0, 20, 10));
    EXPECT_EQ (row.parent.getNaturalSize(), juce::Rectangle<int> (50, 10));
    // A collapsed Section's limits allow it no width at all.
    EXPECT_EQ (row["B"].getSizeLimits().getMaxWidth(), 0);
}

// Mode 0 takes the relative width from the whole 200 pixels, so 0.5 gives 100. Mode 1 takes it
// from what the fixed item leaves, 200 - 50 = 150, giving 75.
TEST (LayoutArranger, RelativeSizesReferToTheWholeAreaOrTheRest)
{
    struct Case
    {
        int mode;
        int expectedWidth;
    };
    for (const auto& c : { Case { 0, 100 }, Case { 1, 75 } })
    {
        Strip row (BasicArranger::horizontal, { "Fixed", "Half" });
        row.arranger().setRelativeSizeMode (c.mode);
        row["Fixed"].setWidth (50);
        row["Half"].setRelativeWidth (0.5f);
        row.parent.setBounds ({ 0, 0, 200, 10 });
        EXPECT_EQ (row["Fixed"].getBounds(), juce::Rectangle<int> (0, 0, 50, 10)) << "mode " << c.mode;
        EXPECT_EQ (row["Half"].getBounds(), juce::Rectangle<int> (50, 0, c.expectedWidth, 10)) << "mode " << c.mode;
        // Relative limits are in force only during the arrangement.
        EXPECT_EQ (row["Half"].getLimits().getMinWidth(), 0);
        EXPECT_EQ (row["Half"].getLimits().getMaxWidth(), maxLayoutSize);
        // The relative range itself stays set, so the next arrangement applies it again.
        EXPECT_EQ (row["Half"].getLimits().relativeRange (false), (RelativeRange { 0.5f, 0.5f }));
    }
}

TEST (LayoutArranger, RelativeMinimumAndMaximumRoundHalfToEven)
{
    // 0.25 of 10 is 2.5 and rounds to 2; 0.35 of 10 is 3.5 and rounds to 4.
    Strip column (BasicArranger::vertical, { "A", "B" });
    column["A"].setMaxRelativeHeight (0.25f);
    column["B"].setMaxRelativeHeight (0.35f);
    column.parent.setBounds ({ 0, 0, 10, 10 });
    EXPECT_EQ (column["A"].getBounds().getHeight(), 2);
    EXPECT_EQ (column["B"].getBounds().getHeight(), 4);
}

// The BorderSize is top, left, bottom, right. Padding (1, 2, 3, 4) in 100 by 50 puts A at (2, 1),
// 100 - 2 - 4 = 94 wide and 50 - 1 - 3 = 46 high. A's margin of 5 then leaves the box 84 by 36 at
// (7, 6).
TEST (LayoutArranger, PaddingAndMarginShapeTheAreas)
{
    Strip column (BasicArranger::vertical, { "A" });
    column.parent.setPadding ({ 1, 2, 3, 4 });
    column["A"].setMargin ({ 5, 5, 5, 5 });
    juce::Component box;
    column["A"].attachComponent (&box);
    column.parent.setBounds ({ 0, 0, 100, 50 });
    EXPECT_EQ (column["A"].getBounds(), juce::Rectangle<int> (2, 1, 94, 46));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (7, 6, 84, 36));
    // A margin counts in the limits; padding counts while there are children.
    column["A"].setSize (10, 10);
    // The minimum width is 10 plus the margin on both sides, 5 + 5.
    EXPECT_EQ (column["A"].getSizeLimits().getMinWidth(), 20);
    // The minimum width is A's 20 plus the left and right padding, 2 + 4. The minimum height is 20
    // plus the top and bottom padding, 1 + 3, giving 24.
    EXPECT_EQ (column.parent.getSizeLimits().getMinWidth(), 26);
    EXPECT_EQ (column.parent.getSizeLimits().getMinHeight(), 24);
}

TEST (LayoutSizeLimits, CombinersAndBorders)
{
    // sum adds the minimums and the maximums, keeping the maximum at maxLayoutSize. stackMax takes
    // the larger of each, and a larger minimum of 12 also lifts the maximum to 12.
    EXPECT_EQ (SizeLimits::sum ({ 3, 10 }, { 4, maxLayoutSize }), (SizeRange { 7, maxLayoutSize }));
    EXPECT_EQ (SizeLimits::stackMax ({ 3, 10 }, { 4, 8 }), (SizeRange { 4, 10 }));
    EXPECT_EQ (SizeLimits::stackMax ({ 12, 12 }, { 4, 8 }), (SizeRange { 12, 12 }));

    SizeLimits limits;
    // Axis false is the width here. After the width's maximum is set to 100, a border of (1, 2, 3,
    // 4) adds left plus right, 6, to both ends of the width. The height's minimum gets top plus
    // bottom, 4, while its maximum stays at maxLayoutSize.
    limits.setAbsolute (false, true, 100);
    limits.expandBy ({ 1, 2, 3, 4 });
    EXPECT_EQ (limits.effectiveRange (false), (SizeRange { 6, 106 }));
    EXPECT_EQ (limits.effectiveRange (true), (SizeRange { 4, maxLayoutSize }));
    EXPECT_EQ (limits.baseRange (false), (SizeRange { 6, 106 }));
    // A negative border takes 40 off each axis. The width's minimum stops at 0 and its maximum
    // goes from 106 to 66.
    limits.expandBy ({ -20, -20, -20, -20 });
    EXPECT_EQ (limits.effectiveRange (false), (SizeRange { 0, 66 }));

    // Constraining to 70..80 cannot raise the maximum of 66, so the width is pinned at 66.
    limits.constrainAxis (false, { 70, 80 });
    EXPECT_EQ (limits.effectiveRange (false), (SizeRange { 66, 66 }));
    // The height's maximum was held at maxLayoutSize by the first expansion, and it still carries
    // the 40 taken off by the negative border.
    limits.constrainAxis (true, { 0, maxLayoutSize });
    EXPECT_EQ (limits.effectiveRange (true), (SizeRange { 0, maxLayoutSize - 40 }));
}
