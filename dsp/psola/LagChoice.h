#pragma once
// The lag search's pick from a correlation: the first index in lower .. upper whose
// floor(10000 c[i]) is the largest of the range, when that is at least 1; -1 otherwise (an
// empty range too). NaN values never count. Reads c[lower .. upper] only.
int FirstOfLargestQuantised(const float* c, int lower, int upper) noexcept;
