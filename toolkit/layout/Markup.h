#pragma once

#include "Section.h"

#include <juce_core/juce_core.h>

#include <set>
#include <string>
#include <vector>

namespace vantor::Layout
{
// Token kinds: bit values, so that sets of them can be tested at once.
enum TokenKind
{
    wordToken = 1,          // a value, or a word not yet classified
    elementNameToken = 2,   // set by the validator
    commaToken = 4,
    attributeKeyToken = 8,  // set by the validator
    equalsToken = 16,
    openVectorToken = 32,
    closeVectorToken = 64,
    openBlockToken = 128,
    closeBlockToken = 256,
    openExpressionToken = 512,  // dropped by the validator
    closeExpressionToken = 1024, // dropped by the validator
    expressionToken = 2048       // set by the validator
};

struct Token
{
    int kind = wordToken;
    std::string text;     // UTF-8, unchanged from the markup
    int line = 1;         // 1-based line on which the token ends
    std::string constant; // the constant names it was expanded from, outermost first, " > "-joined
};

// Resolves expression symbols from the markup constants. A constant's value text is parsed as
// an expression and evaluated in turn, so constants may refer to constants; the first symbol
// that is missing, does not parse or refers back to itself fails the evaluation and is kept
// in failedSymbol (the evaluation then carries on with 0 and its result is discarded).
class ConstantsScope : public juce::Expression::Scope
{
public:
    explicit ConstantsScope (const Constants& constants);
    juce::Expression getSymbolValue (const juce::String& symbol) const override;

    mutable std::string failedSymbol;
    mutable bool failedByRecursion = false;

private:
    const Constants& constants;
    mutable std::set<std::string> evaluating;
};

// Splits markup into tokens; whitespace separates words except inside "<" ... ">".
std::vector<Token> tokenize (const std::string& text);

// Classifies words as element names, attribute keys or expression text, drops "<" and ">",
// and reports departures from the grammar (startAsValue: the text is one value, as in a
// constant). Every token but "<" and ">" is passed on.
std::vector<Token> validate (const std::vector<Token>& tokens, bool startAsValue);

// Replaces constant names by their values and evaluates expressions.
std::vector<Token> expandConstants (const std::vector<Token>& values, const Constants& constants);

// "Section markup (<line>): error|warning: <message>" to the debug output.
void logMarkupDiagnostic (const std::string& message, int line, bool isError);

// A number as expressions and parsed floats are written back: six significant digits, no
// trailing zeros, exponent form below 1e-4 and from 1e+06.
std::string formatNumber (double value);
} // namespace vantor::Layout
