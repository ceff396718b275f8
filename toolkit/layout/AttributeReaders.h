#pragma once

#include "Markup.h"

#include <optional>
#include <utility>
#include <vector>

namespace vantor::Layout
{
// Readers that turn an attribute's value tokens into numbers. Each writes its diagnostics
// through logMarkupDiagnostic and goes on: a value that does not parse counts as 0, a pair,
// border or spacer size of the wrong element count as zeros. Message thread only.

// One token as a decimal number, read as a formatted input stream reads it (leading blanks,
// sign, longest numeric prefix); warns when the number written back differs from the text.
int parseInt (const Token& token);
float parseFloat (const Token& token);

// A single word, or "[" elements "]".
std::vector<int> readIntVector (const std::vector<Token>& values, const Token& key);
std::vector<float> readFloatVector (const std::vector<Token>& values, const Token& key);

// Exactly one element; nothing when there is none to read.
std::optional<int> readInt (const std::vector<Token>& values, const Token& key);
std::optional<float> readFloat (const std::vector<Token>& values, const Token& key);

// v gives (v, v); [a b] gives (a, b).
std::pair<int, int> readIntPair (const std::vector<Token>& values, const Token& key);
std::pair<float, float> readFloatPair (const std::vector<Token>& values, const Token& key);

// v: all sides; [a b]: left and right a, top and bottom b; [t l b r].
juce::BorderSize<int> readBorder (const std::vector<Token>& values, const Token& key);

// v gives (v, v); [a b] gives (a, max(a, b)).
std::pair<int, int> readSpacerSize (const std::vector<Token>& values, const Token& key);
} // namespace vantor::Layout
