// The spectral envelope's smoothing pass runs fused: against the same pass made of the
// vector table's operations, one at a time, it must give the same bits. (Creating an
// envelope installs the best level, so the comparison runs at that level.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "formant/SpectralEnvelopeV3.h"
#include "support/ScopedFft.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"

namespace
{
// The envelope computed pass by pass through the table; same FFT class, same lifter.
std::vector<float> ReferenceEnvelope(std::vector<float> p, int N, int order, int* iterations)
{
    vnttest::ScopedFft fft(N, 1, 0);
    std::vector<float> lifter(N, 0.0f), cep(N, 0.0f), prev(N, 0.0f), env(N, 0.0f);
    for (int j = 0; j < order; ++j)
    {
        const double c = std::cos(3.14159265358979323846 * j / (2.0 * order - 1.0));
        lifter[2 * j] = static_cast<float>(c * c);
    }
    const int half = N / 2;
    vntfLogFloor(p.data(), 1e-24f, 1e-24f, half);
    for (int k = 1; k < half; ++k)
        p[N - k] = p[k];
    p[half] = p[half - 1];
    float excess = 1e24f;
    *iterations = 0;
    while (excess > 1.0f && *iterations < CSpectralEnvelopeV3::kMaxIterations)
    {
        fft->Forward(cep.data(), p.data());
        vntfSub(cep.data(), prev.data(), N);
        vntfMul(cep.data(), lifter.data(), N);
        vntfAdd(cep.data(), prev.data(), N);
        std::swap(cep, prev);
        fft->Inverse(env.data(), prev.data());
        vntfMulConst(env.data(), 1.0f / static_cast<float>(N), N);
        vntfElementMax(p.data(), env.data(), N);
        std::memcpy(cep.data(), p.data(), sizeof(float) * static_cast<size_t>(N));
        vntfSub(cep.data(), env.data(), N);
        int at = 0;
        vntfMaxWithIndex(cep.data(), &excess, &at, N);
        ++*iterations;
    }
    for (int s = N - 1; s > 0; --s)
        env[s] = env[s / 2];
    vntfExp(env.data(), N);
    return env;
}
} // namespace

TEST(FormantEnvelopePasses, FusedPassGivesTheTablesBits)
{
    {
        vntfInitVectorOps(-1);
        const int level = vntfGetCpuLevel();
        for (int N : {256, 1024})
            for (int order : {N / 8, N / 32, 5})
                for (unsigned seed : {1u, 2u, 3u})
                {
                    // Magnitudes with peaks over a sloping floor and a few empty bins.
                    const std::vector<float> noise = vnttest::MakeNoise(seed + static_cast<unsigned>(N), N / 2);
                    std::vector<float> mags(N, 0.0f);
                    for (int k = 0; k < N / 2; ++k)
                        mags[k] = std::fabs(noise[k]) * 0.05f / (1.0f + 0.01f * k) +
                                  (k % (7 + static_cast<int>(seed)) == 0 ? 2.0f : 0.0f);
                    mags[3] = 0.0f;
                    int refIterations = 0;
                    const std::vector<float> expected = ReferenceEnvelope(mags, N, order, &refIterations);

                    CSpectralEnvelopeV3* e = nullptr;
                    ASSERT_EQ(CSpectralEnvelopeV3::CreateInstance(&e, N), 0);
                    ASSERT_EQ(vntfGetCpuLevel(), level);
                    e->SetOrder(order);
                    std::vector<float> env(N);
                    std::vector<float> p = mags;
                    e->Compute(p.data(), env.data());
                    EXPECT_EQ(e->GetIterations(), refIterations);
                    EXPECT_EQ(std::memcmp(env.data(), expected.data(), sizeof(float) * N), 0)
                        << "level " << level << " N " << N << " order " << order << " seed " << seed;
                    // Twice in a row on the same object: nothing of the first call remains.
                    p = mags;
                    e->Compute(p.data(), env.data());
                    EXPECT_EQ(std::memcmp(env.data(), expected.data(), sizeof(float) * N), 0) << "second call";
                    CSpectralEnvelopeV3::DestroyInstance(&e);
                }
    }
}
