// Markup text to tokens, validation diagnostics, the tree the builder makes, and constant
// expansion.

#include <gtest/gtest.h>

#include "toolkit/layout/Markup.h"
#include "support/LayoutTestSupport.h"

using namespace vantor::Layout;
using vantor::Layout::test::CapturedLines;

namespace
{
// Builds one string per token stream as kind:text@line, with the constant chain in parentheses
// only when it is non-empty, so a whole stream can be compared against a single expected literal.
std::string describe (const std::vector<Token>& tokens)
{
    std::string s;
    for (const auto& t : tokens)
        s += std::to_string (t.kind) + ":" + t.text + "@" + std::to_string (t.line) + (t.constant.empty() ? "" : "(" + t.constant + ")") + " ";
    return s;
}

// Every Section below the start, as paths in pre-order.
void collectPaths (Section& s, std::vector<std::string>& out)
{
    // Pre-order: each child's path is pushed before its own children are visited, so "B" comes
    // before "B/C". The Section passed in is never listed itself.
    for (auto* child : s.getChildren())
    {
        out.push_back (child->getPath().toStdString());
        collectPaths (*child, out);
    }
}

std::vector<std::string> pathsBelow (Section& s)
{
    std::vector<std::string> out;
    collectPaths (s, out);
    return out;
}

std::vector<Token> words (std::initializer_list<std::pair<int, const char*>> list)
{
    std::vector<Token> tokens;
    for (const auto& [kind, text] : list)
        tokens.push_back ({ kind, text, 1, {} });
    return tokens;
}
} // namespace

TEST (LayoutTokenizer, KindsTextsAndEndLines)
{
    const auto tokens = tokenize ("A size=[16 16]\n{ B <2 *\n x>,\r\n\tC }");
    EXPECT_EQ (describe (tokens),
               "1:A@1 1:size@1 16:=@1 32:[@1 1:16@1 1:16@1 64:]@1 "
               "128:{@2 1:B@2 512:<@2 1:2 *\n x@3 1024:>@3 4:,@3 1:C@4 256:}@4 ");

    // Empty input and input made only of blanks both give an empty stream rather than an error.
    EXPECT_TRUE (tokenize ("").empty());
    EXPECT_TRUE (tokenize (" \n\t\r ").empty());
    // Control characters other than the four blanks, and bytes from 128, are word characters.
    EXPECT_EQ (describe (tokenize ("a\x01" "b \xc3\xa9=")), "1:a\x01" "b@1 1:\xc3\xa9@1 16:=@1 ");
}

// Validation changes kinds by position: element names become 2 (A, B, C), attribute keys become 8
// (x, y, z), and values stay 1. The text between '<' and '>' becomes 2048 and both angle brackets
// are removed from the stream.
TEST (LayoutValidator, ClassifiesWordsAndDropsExpressionBrackets)
{
    CapturedLines captured;
    const auto tokens = validate (tokenize ("A x=1 y=[2 <3+4>] { B }, C z=<5>"), false);
    EXPECT_EQ (describe (tokens),
               "2:A@1 8:x@1 16:=@1 1:1@1 8:y@1 16:=@1 32:[@1 1:2@1 2048:3+4@1 64:]@1 "
               "128:{@1 2:B@1 256:}@1 4:,@1 2:C@1 8:z@1 16:=@1 2048:5@1 ");
    // Well-formed markup must produce no diagnostic lines at all. The streamed text is the failure
    // message.
    EXPECT_TRUE (captured.lines().empty()) << captured.text();

    // With the flag set, a bare value with no element or key in front is accepted, and the same
    // bracket and expression handling applies.
    const auto value = validate (tokenize ("[1 <a>]"), true);
    EXPECT_EQ (describe (value), "32:[@1 1:1@1 2048:a@1 64:]@1 ");
}

// Each case: markup applied to a fresh Section, the diagnostics in order, the tree made.
struct MarkupCase
{
    const char* name;
    const char* markup;
    // Diagnostic lines exactly as captured and in the order they were emitted.
    std::vector<std::string> diagnostics;
    // Paths below the start in pre-order, as pathsBelow returns them. The start itself is never
    // included.
    std::vector<std::string> paths;
};

// Fixture for the table-driven cases. The test reads everything it needs from GetParam, so the
// body is empty.
class LayoutMarkupTree : public testing::TestWithParam<MarkupCase>
{
};

TEST_P (LayoutMarkupTree, DiagnosticsAndTree)
{
    const auto& c = GetParam();
    CapturedLines captured;
    // A fresh start for each case, so no case sees Sections left over from another.
    Section start ("start");
    start.applyMarkup (std::string (c.markup));
    EXPECT_EQ (captured.lines(), c.diagnostics) << captured.text();
    EXPECT_EQ (pathsBelow (start), c.paths);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, LayoutMarkupTree,
    testing::Values (
        MarkupCase { "nested", "A, B { C x=1 }", { "Section markup (1): warning: unknown attribute 'x'" }, { "A", "B", "B/C" } },
        MarkupCase { "wordAfterBlock", "A { B } C", { "Section markup (1): error: unexpected ','" }, { "A", "A/B" } },
        MarkupCase { "keyThenComma", "A margin, B",
                     { "Section markup (1): error: unexpected ','", "Section markup (0): error: no value tokens for vector",
                       "Section markup (1): error: invalid element count for 'margin'" },
                     { "A", "B" } },
        MarkupCase { "openVector", "A\nsize=[1\n2",
                     { "Section markup (3): warning: missing closing ']'",
                       "Section markup (3): error: one or more closing parentheses were missing",
                       "Section markup (2): error: expected square brackets",
                       "Section markup (2): error: invalid element count for 'size'" },
                     { "A" } },
        MarkupCase { "openExpression", "A size=<1+2",
                     { "Section markup (1): warning: missing closing '>'",
                       "Section markup (1): error: one or more closing parentheses were missing" },
                     { "A" } },
        MarkupCase { "openBlocks", "A { B { C",
                     { "Section markup (1): warning: missing closing '}'", "Section markup (1): warning: missing closing '}'",
                       "Section markup (1): error: one or more closing parentheses were missing" },
                     { "A", "A/B", "A/B/C" } },
        MarkupCase { "trailingCommaAndEmptyBraces", "A {}, B { C, },", {}, { "A", "B", "B/C" } },
        MarkupCase { "closerWithoutOpener", "A\n}", { "Section markup (2): error: no opening '{' for '}'" }, { "A" } },
        // A word after a value is read as the next attribute key.
        MarkupCase { "strayPunctuation", "A = 1, B ] C",
                     { "Section markup (1): error: unexpected '='", "Section markup (1): error: unexpected ']'",
                       "Section markup (1): error: no opening '[' for ']'", "Section markup (1): warning: unknown attribute 'C'" },
                     { "A", "B" } },
        // More closers than openers: the validator keeps going on empty stacks.
        MarkupCase { "extraClosers", "A } } > ] B",
                     { "Section markup (1): error: no opening '{' for '}'", "Section markup (1): error: unexpected '}'",
                       "Section markup (1): error: no opening '{' for '}'", "Section markup (1): error: unexpected '>'",
                       "Section markup (1): error: no opening '[' for ']'", "Section markup (1): warning: unknown attribute 'B'" },
                     { "A" } },
        // A "{" before any element has nothing to open: the children stay at the start.
        MarkupCase { "blockBeforeElement", "{ A }", { "Section markup (1): error: unexpected '{'" }, { "A" } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The two stray '}' do not climb above Start, so Start has no sibling under root. Y, which follows
// them, does not become a Section, while Z after the comma does.
TEST (LayoutMarkupTree, ClosersNeverLeaveTheStartSection)
{
    CapturedLines captured;
    Section root ("root");
    auto* start = root.addChild ("Start");
    start->applyMarkup ("X } } Y, Z { W }");
    EXPECT_EQ (pathsBelow (root), (std::vector<std::string> { "Start", "Start/X", "Start/Z", "Start/Z/W" })) << captured.text();
}

TEST (LayoutMarkupTree, AttributeBeforeAnyElementIsSkipped)
{
    CapturedLines captured;
    Section start ("start");
    // The leading '=' is reported, and the margin=3 that follows it has no element to attach to.
    // It is dropped without a further diagnostic, while A's own margin=2 is applied.
    start.applyMarkup ("= 5 margin=3, A margin=2");
    EXPECT_EQ (start.getMargin(), juce::BorderSize<int> (0));
    ASSERT_NE (start.findSection ("A"), nullptr);
    EXPECT_EQ (start.findSection ("A")->getMargin(), juce::BorderSize<int> (2));
    EXPECT_EQ (captured.lines(), (std::vector<std::string> { "Section markup (1): error: unexpected '='" }));
}

// Text made only of blanks leaves both the children and the bounds untouched, so no layout pass
// runs.
TEST (LayoutMarkupTree, EmptyTextNeitherBuildsNorLaysOut)
{
    Section start ("start");
    start.setBounds ({ 5, 6, 70, 80 });
    start.applyMarkup (std::string (" \n "));
    EXPECT_TRUE (start.getChildren().empty());
    EXPECT_EQ (start.getBounds(), juce::Rectangle<int> (5, 6, 70, 80));

    // Markup ends by laying the start out again at its position.
    start.applyMarkup (juce::String ("A size=[10 20], B size=[30 5]"));
    ASSERT_EQ (start.getChildren().size(), 2u);
    EXPECT_EQ (start.getBounds().getPosition(), juce::Point<int> (5, 6));
    // Children are stacked from the top and centred across the 70 wide start. A is at 5 + (70 -
    // 10) / 2 = 35, and B is at 5 + (70 - 30) / 2 = 25 with y = 6 + 20 = 26.
    EXPECT_EQ (start.findSection ("A")->getBounds(), juce::Rectangle<int> (35, 6, 10, 20));
    EXPECT_EQ (start.findSection ("B")->getBounds(), juce::Rectangle<int> (25, 26, 30, 5));
}

// The expected texts follow the %g style with six significant digits: 1000*1000 gives "1e+06", 1/3
// gives "0.333333" and 0.00001 gives "1e-05". Constants are resolved inside expressions too, so
// half + 0.25 is 21/2 + 0.25 = 10.75.
TEST (LayoutExpansion, ExpressionsAreEvaluatedAndFormatted)
{
    const Constants constants { { "h", "21" }, { "half", "h/2" } };
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    for (const auto& c : { Case { "2*(3+4)", "14" }, Case { "1000*1000", "1e+06" }, Case { "999999", "999999" },
                           Case { "1/3", "0.333333" }, Case { "0.0001", "0.0001" }, Case { "0.00001", "1e-05" },
                           Case { "2.5*2", "5" }, Case { "h*2", "42" }, Case { "half + 0.25", "10.75" } })
    {
        CapturedLines captured;
        // An evaluated expression comes back as one word token. It keeps its line (4) and gets no
        // constant chain.
        const auto out = expandConstants ({ { expressionToken, c.expression, 4, {} } }, constants);
        ASSERT_EQ (out.size(), 1u) << c.expression << "\n" << captured.text();
        EXPECT_EQ (out[0].text, c.expected) << c.expression;
        EXPECT_EQ (out[0].kind, wordToken);
        EXPECT_EQ (out[0].line, 4);
        EXPECT_TRUE (out[0].constant.empty());
        EXPECT_TRUE (captured.lines().empty()) << captured.text();
    }
}

TEST (LayoutExpansion, ConstantChainsAndLines)
{
    // a names b, b expands to a vector holding c and an expression, and c is 7.
    const Constants constants { { "a", "b" }, { "b", "[c 5 <c+1>]" }, { "c", "7" } };
    CapturedLines captured;
    Token word { wordToken, "a", 9, {} };
    const auto out = expandConstants ({ word, { wordToken, "3", 9, {} } }, constants);
    EXPECT_EQ (describe (out), "32:[@9(a > b) 1:7@9(a > b > c) 1:5@9(a > b) 1:8@9(a > b) 64:]@9(a > b) 1:3@9 ");
    EXPECT_TRUE (captured.lines().empty()) << captured.text();
}

// Each case must emit exactly one diagnostic. A symbol that fails inside a constant's value is
// reported by its own name with the outer expression text, as b does in <a*2>. A constant whose
// value is a vector is reported as an unknown symbol, and so is unbalanced text such as "2*(3".
TEST (LayoutExpansion, FailuresReportAndYieldNothing)
{
    struct Case
    {
        Constants constants;
        Token token;
        std::string diagnostic;
    };
    const std::vector<Case> cases {
        { {}, { expressionToken, "foo", 2, {} }, "Section markup (2): error: unknown symbol 'foo' in expression <foo>!" },
        { { { "a", "b+1" } }, { expressionToken, "a*2", 1, {} }, "Section markup (1): error: unknown symbol 'b' in expression <a*2>!" },
        { { { "a", "[1 2]" } }, { expressionToken, "a", 1, {} }, "Section markup (1): error: unknown symbol 'a' in expression <a>!" },
        { {}, { expressionToken, "2*(3", 1, {} }, "Section markup (1): error: unknown symbol '2*(3' in expression <2*(3>!" },
        // Constants that refer back to themselves end with an error instead of recursing.
        { { { "x", "x+1" } }, { expressionToken, "x", 3, {} }, "Section markup (3): error: constant 'x' refers to itself in expression <x>!" },
        { { { "x", "y" }, { "y", "2*x" } }, { expressionToken, "y+1", 1, {} }, "Section markup (1): error: constant 'y' refers to itself in expression <y+1>!" },
        { { { "a", "a" } }, { wordToken, "a", 5, {} }, "Section markup (5): error: constant 'a' refers to itself (constant 'a > a')" },
        { { { "a", "[1 b]" }, { "b", "a" } }, { wordToken, "a", 1, {} }, "Section markup (1): error: constant 'a' refers to itself (constant 'a > b > a')" },
    };
    for (const auto& c : cases)
    {
        CapturedLines captured;
        const auto out = expandConstants ({ c.token }, c.constants);
        EXPECT_EQ (captured.lines(), std::vector<std::string> { c.diagnostic }) << c.token.text;
        // Only expression tokens are required to yield no output. What a failing word token
        // expands to is left unchecked.
        if (c.token.kind == expressionToken)
        {
            EXPECT_TRUE (out.empty()) << describe (out);
        }
    }
}

TEST (LayoutExpansion, ConstantValueDiagnosticsAreWritten)
{
    CapturedLines captured;
    const auto out = expandConstants (words ({ { wordToken, "v" } }), { { "v", "[1 2" } });
    EXPECT_EQ (describe (out), "32:[@1(v) 1:1@1(v) 1:2@1(v) ");
    EXPECT_EQ (captured.lines(), (std::vector<std::string> { "Section markup (1): warning: missing closing ']'",
                                                             "Section markup (1): error: one or more closing parentheses were missing" }));
}

// Malformed markup of every kind: the builder must neither crash nor leave the start Section,
// and everything it reports is a markup diagnostic.
TEST (LayoutMarkupTree, RandomMarkupStaysBelowTheStart)
{
    // A fixed seed makes every generated markup repeat from run to run, and the trace prints it
    // with any failure.
    const juce::int64 seed = 20261214;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    juce::Random random (seed);
    // The pieces include the constant names k, which leads to an expression that uses k2, and
    // loop, whose value refers back to itself through a vector.
    const char* pieces[] = { "A", "B", "margin", "size", "x", "=", "[", "]", "{", "}", "<", ">", ",", "1", "2*k", "k", "loop", " ", "\n" };
    const Constants constants { { "k", "<k2+1>" }, { "k2", "3" }, { "loop", "[1 loop]" } };

    // Created once for all runs, and emptied after each one so every check sees only the current
    // markup's lines.
    CapturedLines captured;
    for (int i = 0; i < 3000; ++i)
    {
        std::string markup;
        // 1 to 24 pieces, each followed by a space or not at random, so punctuation sometimes runs
        // straight into words.
        for (int n = 1 + random.nextInt (24); --n >= 0;)
            markup += std::string (pieces[random.nextInt ((int) std::size (pieces))]) + (random.nextBool() ? " " : "");

        Section outer ("outer");
        auto* start = outer.addChild ("start");
        start->applyMarkup (markup, constants);
        // outer must still hold only start: nothing may be built beside or above the Section the
        // markup was applied to.
        ASSERT_EQ (outer.getChildren().size(), 1u) << markup;
        for (const auto& line : captured.lines())
            ASSERT_EQ (line.rfind ("Section markup (", 0), 0u) << line << "\nfrom: " << markup;
        captured.clear();
    }
}
