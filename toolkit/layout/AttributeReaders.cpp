/*
 * Turns the value tokens of a markup attribute into ints, floats, pairs, borders and spacer sizes.
 * Every reader goes through readIntVector or readFloatVector, which accept one word or a bracketed
 * list and parse each element with parseNumber; the shape readers then check the element count.
 * Diagnostics go to logMarkupDiagnostic and reading carries on with zeros or an empty result.
 */
#include "AttributeReaders.h"

#include <locale>
#include <sstream>

namespace vantor::Layout
{
namespace
{
// Suffix for diagnostics that names the token's constant when it has one and adds nothing
// otherwise.
std::string chainPart (const Token& token)
{
    return token.constant.empty() ? std::string() : " (constant '" + token.constant + "')";
}

template <typename Number>
Number parseNumber (const Token& token, const char* typeName)
{
    std::istringstream in (token.text);
    // The classic locale keeps the decimal point a '.' and turns off digit grouping, whatever the
    // global locale is.
    in.imbue (std::locale::classic());
    Number value {};
    if (! (in >> value))
    {
        logMarkupDiagnostic ("value '" + token.text + "'" + chainPart (token) + " could not be parsed as " + typeName, token.line, true);
        return 0;
    }

    // Any text that does not read back the same is warned about, so "16.5" for an int, but
    // also a harmless "1.0" for a float; the number read is used either way.
    const auto written = std::is_integral_v<Number> ? std::to_string (value) : formatNumber (value);
    // For "16.5" read as int the stream stops at '.', giving 16; "16" differs from the text, so a
    // warning is logged and 16 is returned.
    if (written != token.text)
        logMarkupDiagnostic ("value '" + token.text + "'" + chainPart (token) + " may be parsed incorrectly to (" + typeName + ")" + written, token.line, false);
    return value;
}

template <typename Number, typename Parse>
std::vector<Number> readVector (const std::vector<Token>& values, const Token& key, Parse parse)
{
    if (values.empty())
    {
        logMarkupDiagnostic ("no value tokens for vector", 0, true);
        return {};
    }
    if (values.size() == 1)
    {
        if (values.front().kind != wordToken)
            logMarkupDiagnostic ("expected scalar", key.line, true);
        // A lone token that is not a word is reported but still parsed, so a single "[" gives one
        // 0 and two diagnostics.
        return { parse (values.front()) };
    }
    if (values.front().kind != openVectorToken || values.back().kind != closeVectorToken)
    {
        logMarkupDiagnostic ("expected square brackets", key.line, true);
        return {};
    }
    std::vector<Number> result;
    // Elements are the tokens between the brackets; "[ ]" gives an empty vector with no diagnostic
    // here, leaving the count check to the caller.
    for (size_t i = 1; i + 1 < values.size(); ++i)
        result.push_back (parse (values[i]));
    return result;
}

void reportCount (const Token& key)
{
    logMarkupDiagnostic ("invalid element count for '" + key.text + "'", key.line, true);
}

template <typename Number>
std::optional<Number> single (const std::vector<Number>& v, const Token& key)
{
    // Two or more elements are reported but the first is still used; none gives nullopt, so the
    // attribute is left unset.
    if (v.size() != 1)
        reportCount (key);
    if (v.empty())
        return std::nullopt;
    return v.front();
}

template <typename Number>
std::pair<Number, Number> pairOf (const std::vector<Number>& v, const Token& key)
{
    if (v.size() == 1)
        return { v[0], v[0] };
    if (v.size() == 2)
        return { v[0], v[1] };
    // Zero or three or more elements land here; an empty vector from a failed read is reported a
    // second time.
    reportCount (key);
    return { 0, 0 };
}
} // namespace

int parseInt (const Token& token) { return parseNumber<int> (token, "int"); }
float parseFloat (const Token& token) { return parseNumber<float> (token, "float"); }

std::vector<int> readIntVector (const std::vector<Token>& values, const Token& key)
{
    return readVector<int> (values, key, parseInt);
}

std::vector<float> readFloatVector (const std::vector<Token>& values, const Token& key)
{
    return readVector<float> (values, key, parseFloat);
}

std::optional<int> readInt (const std::vector<Token>& values, const Token& key) { return single (readIntVector (values, key), key); }
std::optional<float> readFloat (const std::vector<Token>& values, const Token& key) { return single (readFloatVector (values, key), key); }

std::pair<int, int> readIntPair (const std::vector<Token>& values, const Token& key) { return pairOf (readIntVector (values, key), key); }
std::pair<float, float> readFloatPair (const std::vector<Token>& values, const Token& key) { return pairOf (readFloatVector (values, key), key); }

juce::BorderSize<int> readBorder (const std::vector<Token>& values, const Token& key)
{
    const auto v = readIntVector (values, key);
    switch (v.size())
    {
        case 1: return juce::BorderSize<int> (v[0]);
        // BorderSize takes top, left, bottom, right, so [4 8] gives top and bottom 8, left and
        // right 4; three elements, like none, fall to the default of zero on every side.
        case 2: return { v[1], v[0], v[1], v[0] };
        case 4: return { v[0], v[1], v[2], v[3] };
        default: reportCount (key); return {};
    }
}

std::pair<int, int> readSpacerSize (const std::vector<Token>& values, const Token& key)
{
    const auto v = readIntVector (values, key);
    if (v.size() == 1)
        return { v[0], v[0] };
    if (v.size() == 2)
        return { v[0], std::max (v[0], v[1]) };
    reportCount (key);
    return { 0, 0 };
}
} // namespace vantor::Layout
