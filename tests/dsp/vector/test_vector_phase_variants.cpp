// The AVX level's phase kernel has two builds of the arc tangent; where the processor runs
// the AVX2 and FMA one, both must agree within SLEEF's 1-ulp bound each (2 ulp apart), and
// the table must hold the faster one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vector/VectorOps.h"

namespace vnt::avx
{
void Phase(float* phase, const float* packed, int numBins);
void PhaseAvx2Fma(float* phase, const float* packed, int numBins);
} // namespace vnt::avx

namespace
{
int32_t Ordered(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? INT32_MIN - i : i;
}
} // namespace

TEST(VectorPhaseVariants, Avx2FmaBuildAgreesWithTheAvxBuild)
{
    vntfInitVectorOps(6);
    if (vntfGetCpuLevel() != 6 || !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no AVX2 and FMA here";
    EXPECT_EQ(vntfVectorOps().vntfPhase, &vnt::avx::PhaseAvx2Fma);
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (int bins : {1, 2, 9, 17, 2049})
    {
        std::vector<float> packed(2 * bins);
        for (float& v : packed)
            v = g(rng) * std::exp(3.0f * g(rng));
        if (bins > 1)
            packed[2] = 0.0f; // axes and zero
        std::vector<float> a(bins), b(bins);
        vnt::avx::Phase(a.data(), packed.data(), bins);
        vnt::avx::PhaseAvx2Fma(b.data(), packed.data(), bins);
        EXPECT_EQ(a[0], b[0]);
        for (int k = 1; k < bins; ++k)
        {
            EXPECT_LE(std::abs(Ordered(a[k]) - Ordered(b[k])), 2) << "bin " << k;
            EXPECT_NEAR(b[k], std::atan2(packed[2 * k + 1], packed[2 * k]), 4e-7f * 3.2f) << "bin " << k;
        }
    }
    vntfInitVectorOps(-1);
}
