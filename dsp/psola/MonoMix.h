#pragma once
// Sums frames of every channel, from offset on, into dst (frames samples).

#include <cstddef>
#include <cstring>

#include "vector/VectorOps.h"

inline void MixToMono(float* dst, const float* const* input, int channels, int offset, int frames) noexcept
{
    std::memcpy(dst, input[0] + offset, sizeof(float) * static_cast<size_t>(frames));
    for (int c = 1; c < channels; ++c)
        vntfAdd(dst, input[c] + offset, frames);
}
