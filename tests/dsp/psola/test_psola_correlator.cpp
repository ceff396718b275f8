/*
 * Tests the CKKF correlator: its output must match a direct sum at every lag index, peak at a
 * known shift, and refuse bad sizes. DirectCorrelation is the reference, summing a[i + k]·b[i]
 * over the indices where both are in range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "psola/CKKF.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"

using vntSPAdapter::CKKF;

namespace
{
// Works in double precision and skips any term whose shifted index falls outside a. For example,
// with k = -2 the terms for i = 0 and i = 1 are dropped.
double DirectCorrelation(const std::vector<float>& a, const std::vector<float>& b, int k)
{
    double s = 0.0;
    const int n = static_cast<int>(a.size());
    for (int i = 0; i < n; ++i)
        if (i + k >= 0 && i + k < n)
            s += double(a[static_cast<size_t>(i + k)]) * b[static_cast<size_t>(i)];
    return s;
}
} // namespace

// The FFT correlation starts at lag -(L-1); each lag must land exactly at Centre() + lag.
TEST(PsolaCorrelator, EveryLagSitsAtItsIndex)
{
    const uint32_t seed = 20261213;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int size : {64, 512, 1024})
        for (int length : {size / 2, size / 2 - 3, 5})
        {
            CKKF* kkf = nullptr;
            ASSERT_EQ(CKKF::CreateInstance(&kkf, size), 0);
            std::vector<float> a(static_cast<size_t>(length)), b(static_cast<size_t>(length));
            for (auto& v : a)
                v = d(rng);
            for (auto& v : b)
                v = d(rng);
            // The returned array has `size` values, and index Centre() holds lag 0.
            const float* c = kkf->Process(a.data(), b.data(), length);
            const int u = kkf->Centre();
            for (int i = 0; i < size; ++i)
            {
                const int lag = i - u;
                // Lags at or beyond `length` in magnitude have no overlapping terms, so they must
                // come out as zero.
                const double expected = std::abs(lag) < length ? DirectCorrelation(a, b, lag) : 0.0;
                // The tolerance grows with length, because rounding error builds up with the
                // number of terms summed.
                ASSERT_NEAR(c[i], expected, 1e-4 * length) << "seed " << seed << " size " << size
                                                           << " length " << length << " lag " << lag;
            }
            CKKF::DestroyInstance(&kkf);
        }
}

TEST(PsolaCorrelator, ShiftedCopyPeaksAtTheShift)
{
    const int size = 512, length = 256;
    CKKF* kkf = nullptr;
    ASSERT_EQ(CKKF::CreateInstance(&kkf, size), 0);
    std::vector<float> signal = vnttest::MakeNoise(7, 1024);
    for (int shift : {-100, -1, 0, 1, 37})
    {
        // b[n] = a[n + shift]: c(k) = sum a[n + k] a[n + shift] peaks at k = shift.
        const float* a = signal.data() + 300;
        // b points into the same noise, `shift` samples away from a. The offset of 300 keeps a
        // shift of -100 and a read up to 300 + 37 + 256 inside the 1024 samples.
        const float* b = a + shift;
        const float* c = kkf->Process(a, b, length);
        int best = 0;
        for (int i = 1; i < size; ++i)
            if (c[i] > c[best])
                best = i;
        EXPECT_EQ(best - kkf->Centre(), shift);
    }
    CKKF::DestroyInstance(&kkf);
}

TEST(PsolaCorrelator, RefusesBadSizes)
{
    // Each of these sizes must be refused, and the output pointer cleared to null.
    for (int size : {0, 2, 7, -4})
    {
        CKKF* kkf = reinterpret_cast<CKKF*>(1);
        EXPECT_NE(CKKF::CreateInstance(&kkf, size), 0) << size;
        EXPECT_EQ(kkf, nullptr);
    }
}
