#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "psola/CrossfadeTable.h"

TEST(PsolaCrossfade, FilledPiecesAreTheLookupOfEverySampleBitForBit)
{
    // A table whose entries are all different, read at the steps grains of 1 .. many samples
    // give, from starts and lengths around the four-sample groups; the last lanes clamp.
    const int length = 16384;
    std::vector<float> table(length);
    for (int i = 0; i < length; ++i)
        table[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 1e-4)) + 1e-7f * static_cast<float>(i);
    const float steps[] = {16384.0f, 16383.0f / 2.0f, 16383.0f / 3.0f, 16383.0f / 299.0f, 16383.0f / 1023.0f,
                           16383.0f / 4095.0f, 1.0f, 0.37f, 64.5f};
    const int starts[] = {0, 1, 3, 256, 1021};
    const int counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 255, 256};
    std::vector<float> got(300, -5.0f);
    for (float step : steps)
        for (int j0 : starts)
            for (int m : counts)
                for (bool falling : {false, true})
                {
                    std::fill(got.begin(), got.end(), -5.0f);
                    FillCrossfade(got.data(), table.data(), length, step, j0, m, falling);
                    for (int j = 0; j < m; ++j)
                    {
                        const float w = CrossfadeAt(table.data(), length, step, j0 + j);
                        const float want = falling ? 1.0f - w : w;
                        ASSERT_EQ(std::memcmp(&got[static_cast<size_t>(j)], &want, sizeof(float)), 0)
                            << "step " << step << " start " << j0 << " count " << m << " falling " << falling
                            << " sample " << j;
                    }
                    EXPECT_EQ(got[static_cast<size_t>(m)], -5.0f) << "wrote past the piece";
                }
    // The clamp: far beyond the table every lane reads the last entry.
    std::vector<float> far(8);
    FillCrossfade(far.data(), table.data(), length, 16384.0f, 5, 8, false);
    for (float v : far)
        EXPECT_EQ(v, table.back());
}
