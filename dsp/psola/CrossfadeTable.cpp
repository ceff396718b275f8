/*
 * Builds crossfade weights four at a time with vector lanes. Each lane computes round(index ×
 * step), clamps it to the table's last entry and reads that entry, which is what CrossfadeAt does.
 * The samples left over after the last full group of four go through CrossfadeAt itself.
 */
#include "psola/CrossfadeTable.h"

#include <cstring>

void FillCrossfade(float* out, const float* table, int length, float step, int j0, int m, bool falling) noexcept
{
    // Each lane converts, scales, rounds, clamps and looks up as CrossfadeAt does.
    using V4 = float __attribute__((vector_size(16)));
    using I4 = int __attribute__((vector_size(16)));
    const V4 step4 = {step, step, step, step};
    const V4 round4 = {0.5f, 0.5f, 0.5f, 0.5f};
    const V4 one4 = {1.0f, 1.0f, 1.0f, 1.0f};
    const I4 last4 = I4{0, 0, 0, 0} + (length - 1);
    int j = 0;
    for (; j + 4 <= m; j += 4)
    {
        const I4 index = I4{0, 1, 2, 3} + (j0 + j);
        // The float-to-int conversion truncates, like the cast in CrossfadeAt. Example: step 2.5,
        // j0 0 gives 0.5, 3, 5.5, 8, so the lanes read entries 0, 3, 5, 8.
        I4 i = __builtin_convertvector(__builtin_convertvector(index, V4) * step4 + round4, I4);
        i = i < last4 ? i : last4;
        V4 w = {table[i[0]], table[i[1]], table[i[2]], table[i[3]]};
        if (falling)
            w = one4 - w;
        std::memcpy(out + j, &w, sizeof(w));
    }
    for (; j < m; ++j)
    {
        const float w = CrossfadeAt(table, length, step, j0 + j);
        out[j] = falling ? 1.0f - w : w;
    }
}
