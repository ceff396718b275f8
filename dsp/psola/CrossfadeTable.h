#pragma once
// Lookups into the synthesis' crossfade table: entry round(j x step), clamped to the last.
// CrossfadeAt is the definition; FillCrossfade gives the same values four at a time.

// Entry j of a table of `length` floats read at `step` entries per sample.
inline float CrossfadeAt(const float* table, int length, float step, int j) noexcept
{
    const int i = static_cast<int>(static_cast<float>(j) * step + 0.5f);
    return table[i < length - 1 ? i : length - 1];
}

// out[j] = CrossfadeAt(j0 + j) for j below m, or 1 minus it when falling.
void FillCrossfade(float* out, const float* table, int length, float step, int j0, int m, bool falling) noexcept;
