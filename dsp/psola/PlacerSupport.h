#pragma once
// Small steps every pitch-mark placer shares.

#include <cstddef>
#include <cstring>

#include "psola/CPitchMarksIf.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

// Sums frames of every channel, from offset on, into dst (frames samples).
inline void MixToMono(float* dst, const float* const* input, int channels, int offset, int frames) noexcept
{
    std::memcpy(dst, input[0] + offset, sizeof(float) * static_cast<size_t>(frames));
    for (int c = 1; c < channels; ++c)
        vntfAdd(dst, input[c] + offset, frames);
}

// A new placer's list starts with a mark at 0 unless the owner filled it already.
// 0; 1000001 when the mark cannot be added.
inline int StartMarkList(CPitchMarksIf* marks)
{
    if (marks->GetCount() == 0 && marks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f) != kVntOk)
        return kVntOutOfMemory;
    return kVntOk;
}
