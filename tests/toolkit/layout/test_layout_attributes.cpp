// Markup attributes applied through Section::applyMarkup: what each key does, how values are
// read, and the diagnostics for values that do not fit.

#include <gtest/gtest.h>

#include "toolkit/layout/AttributeReaders.h"
#include "toolkit/layout/Attributes.h"
#include "support/LayoutTestSupport.h"

using namespace vantor::Layout;
using vantor::Layout::test::CapturedLines;

namespace
{
// Applies "A <attributes>" to a fresh start Section and keeps A and the diagnostics.
struct Applied
{
    // Wraps the attributes in a child named A, so applyMarkup creates A under start and applies
    // them to it. The constants are what named values in the markup resolve to. section stays null
    // if A was not created.
    Applied (const std::string& attributes, const Constants& constants = {})
    {
        start.applyMarkup ("A " + attributes, constants);
        section = start.findSection ("A");
    }

    // Returns null unless A's arranger is a BasicArranger. The tests call through it directly,
    // relying on a Section made from markup getting one, as the vertical default read by the tests
    // shows.
    BasicArranger* arranger() const { return dynamic_cast<BasicArranger*> (section->getArranger()); }
    const SizeLimits& limits() const { return section->getLimits(); }

    // Declared before start, so the debug sink is replaced before the markup is applied and
    // restored only after start is destroyed.
    CapturedLines captured;
    Section start { "start" };
    Section* section = nullptr;
};

// Builds one expected diagnostic. n is the markup line counted from 1, and 0 is used for messages
// that carry no line.
std::string line (int n, const char* level, const std::string& message)
{
    return "Section markup (" + std::to_string (n) + "): " + level + ": " + message;
}

using Lines = std::vector<std::string>;
} // namespace

TEST (LayoutAttributes, BorderForms)
{
    struct Case
    {
        const char* markup;
        juce::BorderSize<int> expected; // top, left, bottom, right
        Lines diagnostics;
    };
    // Four values are top, left, bottom, right. Two values are horizontal then vertical, so [4 2]
    // gives 2 above and below and 4 at the sides. One value sets all sides. Three or zero values
    // are rejected and leave the margin at zero. In "margin=1 2" the 2 is read as a separate key.
    const std::vector<Case> cases {
        { "margin=[3 1 2 1]", { 3, 1, 2, 1 }, {} },
        { "margin=[4 2]", { 2, 4, 2, 4 }, {} },
        { "margin=5", juce::BorderSize<int> (5), {} },
        { "margin=[1 2 3]", {}, { line (1, "error", "invalid element count for 'margin'") } },
        { "margin=[]", {}, { line (1, "error", "invalid element count for 'margin'") } },
        { "margin=1 2", juce::BorderSize<int> (1), { line (1, "warning", "unknown attribute '2'") } },
        { "padding=[7 8 9 10]", {}, {} },
    };
    for (const auto& c : cases)
    {
        Applied a (c.markup);
        ASSERT_NE (a.section, nullptr);
        // The padding case checks the padding against its own numbers, because the expected field
        // describes the margin. rfind at position 0 is a prefix test.
        if (std::string (c.markup).rfind ("padding", 0) == 0)
            EXPECT_EQ (a.section->getPadding(), juce::BorderSize<int> (7, 8, 9, 10));
        else
            EXPECT_EQ (a.section->getMargin(), c.expected) << c.markup;
        EXPECT_EQ (a.captured.lines(), c.diagnostics) << c.markup;
    }
}

TEST (LayoutAttributes, SizeKeysSetLimitsAndContentFlags)
{
    struct Case
    {
        const char* markup;
        SizeRange width, height;
        RelativeRange relativeWidth, relativeHeight;
        bool flags;
    };
    const SizeRange any { 0, maxLayoutSize };
    const RelativeRange unset { -1.0f, -1.0f };
    // Limits are clamped to their ranges: 2000000 and 1000000 stop at maxLayoutSize, -3 stops at
    // 0, and relative 1.5 and 2 stop at 1. A value of -1 marks an unset relative end, so setting a
    // minimum leaves the maximum unset and the reverse. An expression in angle brackets is
    // evaluated, so 2 * (3 + 4) gives 14.
    const std::vector<Case> cases {
        { "size=[16 16]", { 16, 16 }, { 16, 16 }, unset, unset, false },
        { "size=16", { 16, 16 }, { 16, 16 }, unset, unset, false },
        { "minSize=[3 4]", { 3, maxLayoutSize }, { 4, maxLayoutSize }, unset, unset, false },
        { "maxSize=[100 50]", { 0, 100 }, { 0, 50 }, unset, unset, false },
        { "width=2000000", { maxLayoutSize, maxLayoutSize }, any, unset, unset, true },
        { "minWidth=-3", any, any, unset, unset, true },
        { "maxWidth=20", { 0, 20 }, any, unset, unset, true },
        { "height=12", any, { 12, 12 }, unset, unset, false },
        { "minHeight=5", any, { 5, maxLayoutSize }, unset, unset, false },
        { "maxHeight=1000000", any, any, unset, unset, false },
        { "relativeWidth=1.5", any, any, { 1.0f, 1.0f }, unset, true },
        { "minRelativeWidth=0.25", any, any, { 0.25f, -1.0f }, unset, true },
        { "maxRelativeWidth=0.75", any, any, { -1.0f, 0.75f }, unset, true },
        { "relativeHeight=0.5", any, any, unset, { 0.5f, 0.5f }, false },
        { "minRelativeHeight=0.5", any, any, unset, { 0.5f, -1.0f }, false },
        { "maxRelativeHeight=0.5", any, any, unset, { -1.0f, 0.5f }, false },
        { "relativeSize=[0.5 0.25]", any, any, { 0.5f, 0.5f }, { 0.25f, 0.25f }, false },
        { "minRelativeSize=0.5", any, any, { 0.5f, -1.0f }, { 0.5f, -1.0f }, false },
        { "maxRelativeSize=[0.5 2]", any, any, { -1.0f, 0.5f }, { -1.0f, 1.0f }, false },
        { "height=<2*(3+4)>", any, { 14, 14 }, unset, unset, false },
    };
    for (const auto& c : cases)
    {
        Applied a (c.markup);
        ASSERT_NE (a.section, nullptr);
        EXPECT_EQ (a.limits().effectiveRange (false), c.width) << c.markup;
        EXPECT_EQ (a.limits().effectiveRange (true), c.height) << c.markup;
        EXPECT_EQ (a.limits().relativeRange (false), c.relativeWidth) << c.markup;
        EXPECT_EQ (a.limits().relativeRange (true), c.relativeHeight) << c.markup;
        // Only the single-axis width keys set the content flag, and in every case here it reads
        // the same on both axes. The size keys and height keys leave it off.
        EXPECT_EQ (a.section->isSizeFromContent (false), c.flags) << c.markup;
        EXPECT_EQ (a.section->isSizeFromContent (true), c.flags) << c.markup;
        // None of these forms produces a diagnostic.
        EXPECT_TRUE (a.captured.lines().empty()) << c.markup << "\n" << a.captured.text();
    }
}

TEST (LayoutAttributes, ParseFailuresAndWarnings)
{
    struct Case
    {
        const char* markup;
        Constants constants;
        SizeRange height;
        Lines diagnostics;
    };
    const std::vector<Case> cases {
        { "height=16.5", {}, { 16, 16 }, { line (1, "warning", "value '16.5' may be parsed incorrectly to (int)16") } },
        { "height=abc", {}, { 0, 0 }, { line (1, "error", "value 'abc' could not be parsed as int") } },
        { "height=99999999999", {}, { 0, 0 }, { line (1, "error", "value '99999999999' could not be parsed as int") } },
        { "height=+7", {}, { 7, 7 }, { line (1, "warning", "value '+7' may be parsed incorrectly to (int)7") } },
        { "height=buttonHeight", { { "buttonHeight", "21" } }, { 21, 21 }, {} },
        { "\n\nheight=h", { { "h", "tall" }, { "tall", "12px" } }, { 12, 12 },
          { line (3, "warning", "value '12px' (constant 'h > tall') may be parsed incorrectly to (int)12") } },
        { "height=h", { { "h", "x1" } }, { 0, 0 }, { line (1, "error", "value 'x1' (constant 'h') could not be parsed as int") } },
        { "height=<foo>", {}, { 0, maxLayoutSize },
          { line (1, "error", "unknown symbol 'foo' in expression <foo>!"), line (0, "error", "no value tokens for vector"),
            line (1, "error", "invalid element count for 'height'") } },
        { "height=[1 2]", {}, { 1, 1 }, { line (1, "error", "invalid element count for 'height'") } },
        { "height=[1", {}, { 0, maxLayoutSize },
          { line (1, "warning", "missing closing ']'"), line (1, "error", "one or more closing parentheses were missing"),
            line (1, "error", "expected square brackets"), line (1, "error", "invalid element count for 'height'") } },
        { "height=[", {}, { 0, 0 },
          { line (1, "warning", "missing closing ']'"), line (1, "error", "one or more closing parentheses were missing"),
            line (1, "error", "expected scalar"), line (1, "error", "value '[' could not be parsed as int") } },
    };
    for (const auto& c : cases)
    {
        Applied a (c.markup, c.constants);
        ASSERT_NE (a.section, nullptr) << c.markup;
        EXPECT_EQ (a.limits().effectiveRange (true), c.height) << c.markup;
        EXPECT_EQ (a.captured.lines(), c.diagnostics) << c.markup;
    }

    // Floats warn the same way when the text differs from the number read back, so "1.0" reads as
    // 1 with a warning.
    Applied floatValue ("relativeWidth=1.0");
    EXPECT_EQ (floatValue.limits().relativeRange (false), (RelativeRange { 1.0f, 1.0f }));
    EXPECT_EQ (floatValue.captured.lines(), Lines { line (1, "warning", "value '1.0' may be parsed incorrectly to (float)1") });
}

TEST (LayoutAttributes, SingleValueKeysWithoutValuesReadNothing)
{
    struct Case
    {
        const char* markup;
        std::string countMessage;
    };
    // Each key is followed straight by ", B", so it gets no value and B starts a second Section.
    for (const auto& c : { Case { "height, B", "invalid element count for 'height'" },
                           Case { "relativeWidth, B", "invalid element count for 'relativeWidth'" },
                           Case { "justification, B", "invalid element count for juce::Justification" },
                           Case { "visibility, B", "invalid element count for vantor::Layout::Visibility" },
                           Case { "arrange, B", "invalid element count for 'arrange'" } })
    {
        Applied a (c.markup);
        ASSERT_NE (a.section, nullptr);
        Lines expected { line (1, "error", "unexpected ','") };
        if (std::string (c.markup).rfind ("height", 0) == 0 || std::string (c.markup).rfind ("relative", 0) == 0)
            expected.push_back (line (0, "error", "no value tokens for vector"));
        expected.push_back (line (1, "error", c.countMessage));
        EXPECT_EQ (a.captured.lines(), expected) << c.markup;
        // Every property stays at its default: height unbounded, relative range unset, centred,
        // visible and vertical.
        EXPECT_EQ (a.limits().effectiveRange (true), (SizeRange { 0, maxLayoutSize })) << c.markup;
        EXPECT_EQ (a.limits().relativeRange (false), (RelativeRange { -1.0f, -1.0f })) << c.markup;
        EXPECT_EQ (a.section->getJustification(), juce::Justification::centred) << c.markup;
        EXPECT_EQ (a.section->getVisibility(), Visibility::visible) << c.markup;
        EXPECT_EQ (a.arranger()->getArrangement(), BasicArranger::vertical) << c.markup;
    }
}

TEST (LayoutAttributes, KeywordTables)
{
    // The numbers are juce::Justification flag values: left 1, right 2, horizontallyCentred 4, top
    // 8, bottom 16 and verticallyCentred 32. The compound words are their sums, such as centred 4
    // + 32 = 36.
    const std::vector<std::pair<const char*, int>> justifications {
        { "left", 1 }, { "right", 2 }, { "horizontallyCentred", 4 }, { "top", 8 }, { "topLeft", 9 }, { "topRight", 10 },
        { "centredTop", 12 }, { "bottom", 16 }, { "bottomLeft", 17 }, { "bottomRight", 18 }, { "centredBottom", 20 },
        { "verticallyCentred", 32 }, { "centredLeft", 33 }, { "centredRight", 34 }, { "centred", 36 }
    };
    for (const auto& [word, flags] : justifications)
    {
        Applied a (std::string ("justification=") + word);
        EXPECT_EQ (a.section->getJustification(), flags) << word;
        EXPECT_TRUE (a.captured.lines().empty()) << a.captured.text();
    }
    // An unknown word is an error and sets the justification to 0, not to its default of centred.
    Applied middle ("justification=middle");
    EXPECT_EQ (middle.section->getJustification(), 0);
    EXPECT_EQ (middle.captured.lines(), Lines { line (1, "error", "invalid value 'middle' for juce::Justification") });
    // Words are matched case-sensitively, so "Left" reads as 0 like an unknown word.
    Applied caseSensitive ("justification=Left");
    EXPECT_EQ (caseSensitive.section->getJustification(), 0);

    for (const auto& [word, v] : std::vector<std::pair<const char*, Visibility>> {
             { "visible", Visibility::visible }, { "hidden", Visibility::hidden }, { "collapsed", Visibility::collapsed } })
    {
        Applied a (std::string ("visibility=") + word);
        EXPECT_EQ (a.section->getVisibility(), v) << word;
    }
    // An invalid visibility resets it to visible instead of keeping the hidden value set just
    // before.
    Applied gone ("visibility=hidden visibility=gone");
    EXPECT_EQ (gone.section->getVisibility(), Visibility::visible);
    EXPECT_EQ (gone.captured.lines(), Lines { line (1, "error", "invalid value 'gone' for vantor::Layout::Visibility") });

    Applied horizontal ("arrange=horizontal");
    EXPECT_EQ (horizontal.arranger()->getArrangement(), BasicArranger::horizontal);
    Applied sideways ("arrange=horizontal arrange=\nsideways");
    EXPECT_EQ (sideways.arranger()->getArrangement(), BasicArranger::horizontal);
    EXPECT_EQ (sideways.captured.lines(), Lines { line (2, "error", "invalid value 'sideways' for 'arrange'") });

    // Placement words are bit sets: inBetween 1, before 2 and after 4. beforeAndAfter is 2 + 4,
    // and all is 7.
    const std::vector<std::pair<const char*, int>> placements {
        { "inBetween", 1 }, { "before", 2 }, { "after", 4 }, { "beforeAndAfter", 6 }, { "all", 7 }
    };
    for (const auto& [word, bits] : placements)
    {
        Applied a (std::string ("childSpacerPlacement=") + word);
        EXPECT_EQ (a.arranger()->getChildSpacerPlacement(), bits) << word;
    }
}

TEST (LayoutAttributes, SpacerAttributes)
{
    // Setting a non-zero spacer size on a fresh arranger also turns on the spacer between items.
    Applied five ("childSpacerSize=5");
    EXPECT_EQ (five.arranger()->getChildSpacerSize(), (SizeRange { 5, 5 }));
    EXPECT_EQ (five.arranger()->getChildSpacerPlacement(), BasicArranger::spacerBetween);

    // A size of 0 keeps a placement that was set explicitly, while on a fresh arranger the next
    // case shows it leaves none.
    Applied zero ("childSpacerPlacement=after childSpacerSize=0");
    EXPECT_EQ (zero.arranger()->getChildSpacerSize(), (SizeRange { 0, 0 }));
    EXPECT_EQ (zero.arranger()->getChildSpacerPlacement(), BasicArranger::spacerAfter);

    Applied zeroOnFresh ("childSpacerSize=0");
    EXPECT_EQ (zeroOnFresh.arranger()->getChildSpacerPlacement(), BasicArranger::spacerNone);

    // A range whose maximum is below its minimum ends up at the minimum, 8 both ways. A wrong
    // element count leaves the size at 0.
    Applied range ("childSpacerSize=[8 3]");
    EXPECT_EQ (range.arranger()->getChildSpacerSize(), (SizeRange { 8, 8 }));
    Applied bad ("childSpacerSize=[1 2 3]");
    EXPECT_EQ (bad.arranger()->getChildSpacerSize(), (SizeRange { 0, 0 }));
    EXPECT_EQ (bad.captured.lines(), Lines { line (1, "error", "invalid element count for 'childSpacerSize'") });

    // Every value token is looked up, so the brackets of a vector are reported.
    Applied both ("childSpacerPlacement=[before after]");
    // The words are combined, so before 2 plus after 4 gives 6.
    EXPECT_EQ (both.arranger()->getChildSpacerPlacement(), 6);
    EXPECT_EQ (both.captured.lines(), (Lines { line (1, "error", "invalid value '[' for 'childSpacerPlacement'"),
                                               line (1, "error", "invalid value ']' for 'childSpacerPlacement'") }));
}

TEST (LayoutAttributes, ArrangerKeysNeedABasicArranger)
{
    // An arranger that is not a BasicArranger and returns empty results, used to check that the
    // arranger keys refuse it.
    struct OtherArranger : ArrangerBase
    {
        SizeLimits getSizeLimits (std::vector<Section*>) const override { return {}; }
        void arrange (std::vector<Section*>, juce::Rectangle<int>) override {}
        juce::Rectangle<int> getNaturalBounds (std::vector<Section*>) const override { return {}; }
    };

    for (const char* key : { "arrange", "childSpacerSize", "childSpacerPlacement" })
    {
        CapturedLines captured;
        Section start ("start");
        auto* a = start.addChild ("A");
        a->setArranger (new OtherArranger());
        const Token keyToken { attributeKeyToken, key, 4, {} };
        findAttribute (key)->apply (*a, keyToken, { { wordToken, "vertical", 4, {} } });
        EXPECT_EQ (captured.lines(), Lines { line (4, "warning", std::string ("setting '") + key
                                                                    + "' is only supported if the Section has an arranger of type BasicArranger") });
        // The other arranger is left in place, not replaced by a BasicArranger.
        EXPECT_NE (dynamic_cast<OtherArranger*> (a->getArranger()), nullptr);
    }
}

TEST (LayoutAttributes, RegistryHoldsTheKeysAndTakesReplacements)
{
    // Counts the built-in keys that the registry finds. All 25 listed are found, and the lookup is
    // case-sensitive.
    int known = 0;
    for (const char* key : { "margin", "padding", "size", "minSize", "maxSize", "relativeSize", "minRelativeSize", "maxRelativeSize",
                             "width", "minWidth", "maxWidth", "height", "minHeight", "maxHeight", "relativeWidth",
                             "minRelativeWidth", "maxRelativeWidth", "relativeHeight", "minRelativeHeight",
                             "maxRelativeHeight", "justification", "visibility", "arrange", "childSpacerSize",
                             "childSpacerPlacement" })
        known += findAttribute (key) != nullptr ? 1 : 0;
    EXPECT_EQ (known, 25);
    EXPECT_EQ (findAttribute ("Margin"), nullptr);

    struct Marker : Attribute
    {
        // Stores the number of value tokens it received in the justification, so the test can read
        // it back.
        void apply (Section& s, const Token&, const std::vector<Token>& values) const override
        {
            s.setJustification ((int) values.size());
        }
    };
    registerAttribute ("marker", std::make_unique<Marker>());
    // "[1 2]" reaches the attribute as four tokens, both brackets included, so the justification
    // becomes 4.
    Applied a ("marker=[1 2]");
    EXPECT_EQ (a.section->getJustification(), 4);
    // Registering under a name that is already taken replaces the attribute, so "marker" now sets
    // the margin.
    registerAttribute ("marker", std::make_unique<MarginAttribute>());
    Applied b ("marker=2");
    EXPECT_EQ (b.section->getMargin(), juce::BorderSize<int> (2));
}
