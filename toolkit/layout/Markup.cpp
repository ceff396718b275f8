/*
 * Turns section markup into child Sections of the Section it is applied to. tokenize splits the
 * text into words and punctuation with line numbers. validate runs a state machine that classifies
 * words as element names, attribute keys, values or expression text and logs grammar errors
 * without stopping. For each attribute, expandConstants replaces constant names by their own
 * tokenized values and evaluates "<...>" expressions to numbers. Section::applyMarkup walks the
 * classified tokens, creating children and applying attributes, so the steps must run in that
 * order.
 */
#include "Markup.h"

#include "Attributes.h"
#include "LayoutDiagnostics.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace vantor::Layout
{
namespace
{
juce::String fromUtf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
}

// Returns the token kind for a punctuation character and 0 for any other; every kind is a non-zero
// bit, so 0 doubles as false in tokenize's if-with-initializer.
int punctuationKind (char ch)
{
    switch (ch)
    {
        case ',': return commaToken;
        case '=': return equalsToken;
        case '[': return openVectorToken;
        case ']': return closeVectorToken;
        case '{': return openBlockToken;
        case '}': return closeBlockToken;
        case '<': return openExpressionToken;
        case '>': return closeExpressionToken;
        default: return 0;
    }
}

bool isMarkupWhitespace (char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
} // namespace

void logMarkupDiagnostic (const std::string& message, int line, bool isError)
{
    writeDebugLine ("Section markup (" + juce::String (line) + "): " + (isError ? "error" : "warning") + ": " + fromUtf8 (message));
}

std::string formatNumber (double value)
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal separator whatever the global locale is; with
    // the default float format, precision 6 means six significant digits, e.g. 1.0 / 3 becomes
    // "0.333333" and 2.5 stays "2.5".
    out.imbue (std::locale::classic());
    out.precision (6);
    out << value;
    return out.str();
}

//==============================================================================
std::vector<Token> tokenize (const std::string& text)
{
    std::vector<Token> tokens;
    std::string pending;
    int line = 1;
    // Set between '<' and '>': whitespace then stays in the pending word, so "<a + b>" yields '<',
    // the single word "a + b", and '>'.
    bool inExpression = false;

    auto emitPending = [&] {
        // Moving out of pending leaves it unspecified; the clear below makes it empty again before
        // more characters are appended.
        if (! pending.empty())
            tokens.push_back ({ wordToken, std::move (pending), line, {} });
        pending.clear();
    };

    for (const char ch : text)
    {
        if (isMarkupWhitespace (ch) && ! inExpression)
        {
            // The word is emitted before the line count moves on: it ends on the line it stands on.
            emitPending();
            if (ch == '\n')
                ++line;
        }
        else if (const int kind = punctuationKind (ch))
        {
            // Punctuation ends a word even inside an expression, so ',' '[' '{' and the rest split
            // expression text; '<' and '>' do not nest, and the first '>' ends the expression.
            emitPending();
            tokens.push_back ({ kind, std::string (1, ch), line, {} });
            if (kind == openExpressionToken)
                inExpression = true;
            else if (kind == closeExpressionToken)
                inExpression = false;
        }
        else
        {
            // Inside an expression a newline is kept in the word but still counted, so a
            // multi-line expression token carries the line it ends on.
            if (ch == '\n')
                ++line;
            pending += ch;
        }
    }
    // A word running to the end of the text has no terminator, so it is emitted here.
    emitPending();
    return tokens;
}

//==============================================================================
namespace
{
// Validator states.
enum
{
    // In expectElement a word names a new element. In afterElementOrValue a word starts an
    // attribute key and '{' opens a block. afterKey allows '=' or another key, and expectValue
    // follows '='. The vector and expression states track '[' and '<', and afterBlock follows '}'.
    expectElement = 0,
    afterElementOrValue = 1,
    afterKey = 2,
    expectValue = 3,
    inValueExpression = 4,
    inVector = 5,
    inVectorExpression = 6,
    afterBlock = 7
};

// Level markers: a level without an element yet, one opened by "{", one holding an element.
enum
{
    levelEmpty = 0,
    levelBlock = 1,
    levelElement = 2
};

class Validator
{
public:
    // A constant's value starts in expectValue, so a single word stays a value and '[' or '<' are
    // accepted at once.
    explicit Validator (bool startAsValue) : state (startAsValue ? expectValue : expectElement) {}

    std::vector<Token> run (const std::vector<Token>& tokens)
    {
        std::vector<Token> out;
        // Each token is copied so step can reclassify its kind; only the tokens step rejects ('<'
        // and '>') are left out, and tokens that broke the grammar are kept.
        for (auto token : tokens)
            if (step (token))
                out.push_back (std::move (token));

        // Unclosed brackets are warned about innermost first, all on the line of the last token,
        // followed by one error; tokens cannot be empty here because only a token pushes a
        // bracket.
        if (! brackets.empty())
        {
            const int line = tokens.back().line;
            for (auto it = brackets.rbegin(); it != brackets.rend(); ++it)
                logMarkupDiagnostic (std::string ("missing closing '") + closerOf (*it) + "'", line, false);
            logMarkupDiagnostic ("one or more closing parentheses were missing", line, true);
        }
        return out;
    }

private:
    static char closerOf (char opener) { return opener == '{' ? '}' : opener == '[' ? ']' : '>'; }

    // Malformed input may close more than it opened: an empty stack is never popped and its
    // top reads as no entry.
    bool bracketTopIs (char c) const { return ! brackets.empty() && brackets.back() == c; }
    void popBracket()
    {
        if (! brackets.empty())
            brackets.pop_back();
    }
    void setLevel (int marker)
    {
        if (! levels.empty())
            levels.back() = marker;
    }
    void popEmptyLevel()
    {
        if (! levels.empty() && levels.back() == levelEmpty)
            levels.pop_back();
    }

    // Reports but never rejects: the caller's state change still happens after a failed expect, so
    // parsing carries on past an error.
    void expect (bool accepted, const char* message, const Token& token)
    {
        if (! accepted)
            logMarkupDiagnostic (message, token.line, true);
    }

    // Returns whether the token is passed on.
    bool step (Token& token)
    {
        switch (token.kind)
        {
            case wordToken: word (token); return true;
            case commaToken:
                // A comma ends an element that had no block: popping its still-empty child level
                // returns to the sibling level before the next element name.
                expect (state == afterElementOrValue || state == afterBlock, "unexpected ','", token);
                popEmptyLevel();
                state = expectElement;
                return true;
            case equalsToken:
                expect (state == afterKey, "unexpected '='", token);
                state = expectValue;
                return true;
            case openVectorToken:
                expect (state == expectValue, "unexpected '['", token);
                brackets.push_back ('[');
                state = inVector;
                return true;
            case closeVectorToken:
                expect (state == inVector, "unexpected ']'", token);
                expect (bracketTopIs ('['), "no opening '[' for ']'", token);
                popBracket();
                state = afterElementOrValue;
                return true;
            case openBlockToken:
                // Accepted after an element name or one of its values; the child level that the
                // name pushed becomes a block level.
                expect (state == afterElementOrValue, "unexpected '{'", token);
                brackets.push_back ('{');
                setLevel (levelBlock);
                state = expectElement;
                return true;
            case closeBlockToken: closeBlock (token); return true;
            case openExpressionToken:
                expect (state == expectValue || state == inVector, "unexpected '<'", token);
                brackets.push_back ('<');
                // The expression state records where to return on '>': a single value goes on to
                // afterElementOrValue, a vector element goes back to inVector.
                state = state == expectValue ? inValueExpression : inVectorExpression;
                return false;
            case closeExpressionToken:
                expect (state == inValueExpression || state == inVectorExpression, "unexpected '>'", token);
                popBracket();
                state = state == inValueExpression ? afterElementOrValue : inVector;
                return false;
            default: return true;
        }
    }

    void word (Token& token)
    {
        switch (state)
        {
            case expectElement:
                token.kind = elementNameToken;
                setLevel (levelElement);
                levels.push_back (levelEmpty);
                state = afterElementOrValue;
                break;
            // After an element or value a word is a key; a key straight after a key leaves the
            // earlier one without '=' and so without values.
            case afterElementOrValue:
            case afterKey:
                token.kind = attributeKeyToken;
                state = afterKey;
                break;
            case expectValue: state = afterElementOrValue; break;
            case inValueExpression:
            case inVectorExpression: token.kind = expressionToken; break;
            case afterBlock:
                // A word straight after "}" means a separator is missing; it is reported as
                // the comma it should have been, and the word creates nothing.
                logMarkupDiagnostic ("unexpected ','", token.line, true);
                break;
            // inVector lands here: words in a vector stay wordTokens and the state holds until
            // ']'.
            default: break;
        }
    }

    void closeBlock (const Token& token)
    {
        // The block's last element may still have an empty child level, which goes first so that
        // the block's own level is the one popped; a further '}' is then accepted when the
        // enclosing level holds an element, as in "a { b { c } }".
        popEmptyLevel();
        const bool accepted = state == expectElement || state == afterElementOrValue
                              || (state == afterBlock && ! levels.empty() && levels.back() == levelElement);
        expect (accepted, "unexpected '}'", token);
        expect (bracketTopIs ('{'), "no opening '{' for '}'", token);
        popBracket();
        if (! levels.empty())
            levels.pop_back();
        state = afterBlock;
    }

    int state;
    // Open brackets, innermost last, for the mismatch and unclosed-bracket reports.
    std::vector<char> brackets;
    // One marker per nesting depth: a new element marks its level levelElement and pushes
    // levelEmpty for its children, which '{' turns into levelBlock.
    std::vector<int> levels { levelEmpty };
};
} // namespace

std::vector<Token> validate (const std::vector<Token>& tokens, bool startAsValue)
{
    return Validator (startAsValue).run (tokens);
}

//==============================================================================
ConstantsScope::ConstantsScope (const Constants& c) : constants (c) {}

juce::Expression ConstantsScope::getSymbolValue (const juce::String& symbol) const
{
    // After the first failure every later symbol yields 0 without lookup, so failedSymbol keeps
    // naming the first one.
    if (! failedSymbol.empty())
        return juce::Expression (0.0);

    const auto name = symbol.toStdString();
    const auto it = constants.find (name);
    if (it == constants.end())
    {
        failedSymbol = name;
        return juce::Expression (0.0);
    }
    // evaluating holds the constants being evaluated right now, so meeting one again is a cycle:
    // with a = "b" and b = "a + 1", evaluating a reaches b and then fails on 'a'.
    if (evaluating.count (name) != 0)
    {
        failedSymbol = name;
        failedByRecursion = true;
        return juce::Expression (0.0);
    }

    juce::String parseError;
    const juce::Expression value (fromUtf8 (it->second), parseError);
    if (parseError.isNotEmpty())
    {
        failedSymbol = name;
        return juce::Expression (0.0);
    }

    // Nested evaluation uses this same scope, so failures deep in the chain land in failedSymbol.
    // The name is erased afterwards, so "w + w" is not taken for a cycle; with w = "10" and h = "w
    // * 2", h evaluates to 20.
    evaluating.insert (name);
    juce::String ignoredError;
    const double result = value.evaluate (*this, ignoredError);
    evaluating.erase (name);
    return juce::Expression (result);
}

namespace
{
// On success one wordToken holding the formatted number replaces the expression, e.g. <h + 1> with
// the constants above gives "21"; on failure nothing is pushed, so the attribute gets one value
// fewer.
void evaluateExpression (const Token& token, const Constants& constants, std::vector<Token>& out)
{
    ConstantsScope scope (constants);
    juce::String parseError;
    const juce::Expression expression (fromUtf8 (token.text), parseError);
    std::string failed;
    if (parseError.isNotEmpty())
    {
        // Text that does not parse is reported as the unknown symbol, naming the whole expression
        // text.
        failed = token.text;
    }
    else
    {
        // Errors the evaluator reports without failing (it then yields 0) are not ours to report.
        juce::String ignoredError;
        const double value = expression.evaluate (scope, ignoredError);
        if (scope.failedSymbol.empty())
        {
            out.push_back ({ wordToken, formatNumber (value), token.line, {} });
            return;
        }
        failed = scope.failedSymbol;
    }

    if (scope.failedByRecursion)
        logMarkupDiagnostic ("constant '" + failed + "' refers to itself in expression <" + token.text + ">!", token.line, true);
    else
        logMarkupDiagnostic ("unknown symbol '" + failed + "' in expression <" + token.text + ">!", token.line, true);
}

// outerLine: the line of the markup word that the constants being expanded stand for, or 0.
std::vector<Token> expand (const std::vector<Token>& values, const Constants& constants, std::vector<std::string>& expanding, int outerLine)
{
    std::vector<Token> out;
    for (const auto& token : values)
    {
        if (token.kind == expressionToken)
        {
            evaluateExpression (token, constants, out);
            continue;
        }

        // Only plain words can name a constant; punctuation and vector brackets pass through
        // unchanged.
        const auto constant = token.kind == wordToken ? constants.find (token.text) : constants.end();
        if (constant == constants.end())
        {
            out.push_back (token);
            continue;
        }

        // expanding is the stack of names being expanded, outermost first. With a = "b" and b =
        // "a", expanding a reports "a > b > a" on the outermost markup word's line, and that word
        // yields nothing.
        if (std::find (expanding.begin(), expanding.end(), token.text) != expanding.end())
        {
            std::string chain;
            for (const auto& name : expanding)
                chain += name + " > ";
            logMarkupDiagnostic ("constant '" + token.text + "' refers to itself (constant '" + chain + token.text + "')",
                                 outerLine > 0 ? outerLine : token.line, true);
            continue;
        }

        expanding.push_back (token.text);
        // The value is validated as one value, so its expressions are marked and its diagnostics
        // count lines within the constant's own text.
        const auto expanded = expand (validate (tokenize (constant->second), true), constants, expanding,
                                      outerLine > 0 ? outerLine : token.line);
        expanding.pop_back();
        for (auto t : expanded)
        {
            // Each produced token takes the line of the word it replaces, and its chain grows
            // outward: a token from b inside a ends up with "a > b".
            t.line = token.line;
            t.constant = t.constant.empty() ? token.text : token.text + " > " + t.constant;
            out.push_back (std::move (t));
        }
    }
    return out;
}
} // namespace

std::vector<Token> expandConstants (const std::vector<Token>& values, const Constants& constants)
{
    std::vector<std::string> expanding;
    return expand (values, constants, expanding, 0);
}

//==============================================================================
void Section::applyMarkup (const juce::String& markup, const Constants& constants)
{
    applyMarkup (markup.toStdString(), constants);
}

void Section::applyMarkup (const std::string& markup, const Constants& constants)
{
    const auto raw = tokenize (markup);
    // Empty or whitespace-only markup changes nothing, not even the bounds.
    if (raw.empty())
        return;
    const auto tokens = validate (raw, false);

    constexpr int valueKinds = wordToken | equalsToken | openVectorToken | closeVectorToken | expressionToken;
    // current receives new elements; lastElement, the latest element created, is the target of
    // attributes and of the next '{'.
    Section* current = this;
    Section* lastElement = nullptr;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        switch (token.kind)
        {
            case elementNameToken: lastElement = current->addChild (fromUtf8 (token.text)); break;
            // Malformed markup may open or close blocks where there is nothing to move to: the
            // builder never leaves the subtree it was called on.
            case openBlockToken:
                if (lastElement != nullptr)
                    current = lastElement;
                break;
            case closeBlockToken:
                if (current != this)
                    current = current->getParent();
                break;
            case attributeKeyToken:
            {
                const auto* attribute = findAttribute (token.text);
                if (attribute == nullptr)
                {
                    // Only a warning; the key's '=' and value tokens then fall to the default case
                    // and are ignored.
                    logMarkupDiagnostic ("unknown attribute '" + token.text + "'", token.line, false);
                    break;
                }
                std::vector<Token> values;
                // Values run from after '=' to the first token outside valueKinds: "w=[1 2] h=3"
                // gives w '[', '1', '2', ']' and stops at key h. The --i lets the loop's ++i land
                // on that stopping token.
                if (i + 1 < tokens.size() && tokens[i + 1].kind == equalsToken)
                {
                    for (i += 2; i < tokens.size() && (tokens[i].kind & valueKinds) != 0; ++i)
                        values.push_back (tokens[i]);
                    --i;
                }
                // Constants are expanded per attribute, just before it is applied; keys read
                // before any element are dropped.
                if (lastElement != nullptr)
                    attribute->apply (*lastElement, token, expandConstants (values, constants));
                break;
            }
            default: break;
        }
    }

    // The Section the markup ended in (this one when blocks balance) takes its natural size at its
    // current position, which also lays out the new children.
    current->setBounds (current->getNaturalBounds());
}
} // namespace vantor::Layout
