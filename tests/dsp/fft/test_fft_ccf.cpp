// Cross-correlation against a brute-force sum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fft/CvntfCcf_If.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// r[m] = sum_k x[k+m] y[k]
double BruteLag(const std::vector<float>& x, const std::vector<float>& y, int m)
{
    // Terms whose index falls outside x are skipped, as if x were zero-padded.
    double r = 0;
    for (int k = 0; k < static_cast<int>(y.size()); ++k)
        if (k + m >= 0 && k + m < static_cast<int>(x.size()))
            r += double(x[k + m]) * y[k];
    return r;
}

// Uses the n-1 divisor; the normalised case scales the brute-force sum by these deviations.
double SampleStdDev(const std::vector<float>& v)
{
    double mean = 0, ss = 0;
    for (float s : v)
        mean += s;
    mean /= v.size();
    for (float s : v)
        ss += (s - mean) * (s - mean);
    return std::sqrt(ss / (v.size() - 1));
}

double Energy(const std::vector<float>& v)
{
    double e = 0;
    for (float s : v)
        e += double(s) * s;
    return e;
}

// Owns one correlation object; result keeps the create code, and the destructor calls
// DestroyInstance either way.
struct Ccf
{
    CvntfCcf_If* p = nullptr;
    int result = -1;
    Ccf(int maxLength, bool normalise) { result = CvntfCcf_If::CreateInstance(&p, maxLength, normalise); }
    ~Ccf() { CvntfCcf_If::DestroyInstance(&p); }
};
} // namespace

TEST(FftCcf, MatchesBruteForceForEqualAndUnequalLengths)
{
    struct Case
    {
        int maxLength, lx, ly;
        bool normalise;
    };
    const Case cases[] = {
        {1, 1, 1, false},     {2, 2, 2, false},     {3, 3, 3, false},      {64, 64, 64, false},
        {100, 100, 100, true}, {100, 37, 100, false}, {100, 100, 37, false}, {100, 37, 100, true},
        {100, 100, 37, true}, {1000, 999, 1000, true}, {2048, 2048, 2048, false}, {300, 1, 300, false},
    };
    for (const Case& c : cases)
    {
        Ccf ccf(c.maxLength, c.normalise);
        ASSERT_EQ(ccf.result, kVntOk);
        // The FFT must hold at least twice the maximum length and never fewer than 4 points.
        ASSERT_GE(ccf.p->GetFFTSize(), std::max(4, 2 * c.maxLength));
        const std::vector<float> x = vnttest::MakeNoise(c.lx * 7 + 1, c.lx);
        const std::vector<float> y = vnttest::MakeNoise(c.ly * 3 + 2, c.ly);
        const int lengths[2] = {c.lx, c.ly};
        // One value per lag: lx + ly - 1 of them.
        const int count = c.lx + c.ly - 1;
        // One extra slot keeps the 1234 sentinel to catch a write past the last lag.
        std::vector<float> out(count + 1, 1234.0f);
        ASSERT_EQ(ccf.p->Process(out.data(), x.data(), y.data(), lengths), kVntOk);
        EXPECT_EQ(out[count], 1234.0f) << "wrote past the end";

        const int n = std::min(c.lx, c.ly);
        double scale = 1.0;
        if (c.normalise)
            scale = 1.0 / (n * SampleStdDev(x) * SampleStdDev(y));
        // The tolerance grows with the signal energies and follows the normalisation scale.
        const double tol = 1e-5 * std::sqrt(Energy(x) * Energy(y)) * scale;
        for (int i = 0; i < count; ++i)
        {
            // For lx 37 and ly 100, n is 37, so the 136 outputs cover lags -36 up to 99.
            const int lag = i - (n - 1); // from -(n-1) up to max length - 1
            ASSERT_NEAR(out[i], BruteLag(x, y, lag) * scale, tol)
                << "max " << c.maxLength << " lengths " << c.lx << "," << c.ly << " lag " << lag;
        }
    }
}

TEST(FftCcf, SelfCorrelationPeaksAtLagZeroWithTheEnergy)
{
    for (int L : {4, 31, 256, 1000})
    {
        Ccf ccf(L, false);
        ASSERT_EQ(ccf.result, kVntOk);
        const std::vector<float> x = vnttest::MakeNoise(L, L);
        const int lengths[2] = {L, L};
        std::vector<float> out(2 * L - 1);
        ASSERT_EQ(ccf.p->Process(out.data(), x.data(), x.data(), lengths), kVntOk);
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        // Index L - 1 is lag 0, where a signal's correlation with itself equals its energy.
        EXPECT_EQ(peak, L - 1);
        EXPECT_NEAR(out[L - 1], Energy(x), 1e-5 * Energy(x));
    }
}

TEST(FftCcf, SmallestObjectWorks)
{
    Ccf ccf(1, false);
    ASSERT_EQ(ccf.result, kVntOk);
    // A maximum length of 1 still gets the 4-point minimum.
    EXPECT_EQ(ccf.p->GetFFTSize(), 4);
    const float x = 3.0f, y = -2.0f;
    const int lengths[2] = {1, 1};
    float out = 0.0f;
    ASSERT_EQ(ccf.p->Process(&out, &x, &y, lengths), kVntOk);
    // A single lag: 3 times -2.
    EXPECT_NEAR(out, -6.0f, 1e-5f);
}

TEST(FftCcf, InvalidArgumentsAreRefused)
{
    for (int maxLength : {0, -1, 1 << 30})
    {
        // Preset to non-null so the test can see the refusal clear it; 0, a negative length and 1
        // << 30 are all refused.
        CvntfCcf_If* p = reinterpret_cast<CvntfCcf_If*>(0x10);
        EXPECT_EQ(CvntfCcf_If::CreateInstance(&p, maxLength, false), kVntInvalidArgument) << maxLength;
        EXPECT_EQ(p, nullptr);
    }
    Ccf ccf(16, true);
    ASSERT_EQ(ccf.result, kVntOk);
    const std::vector<float> x(32, 1.0f);
    std::vector<float> out(64, 7.0f);
    // Each pair has a length above the maximum of 16 or below 1; a refused call leaves out
    // untouched.
    const int bad[][2] = {{17, 16}, {16, 17}, {0, 4}, {4, 0}, {-1, 4}};
    for (const auto& lengths : bad)
    {
        EXPECT_EQ(ccf.p->Process(out.data(), x.data(), x.data(), lengths), kVntInvalidArgument);
        EXPECT_EQ(out[0], 7.0f);
    }
    // Null output: computes, writes nothing.
    const int ok[2] = {16, 16};
    EXPECT_EQ(ccf.p->Process(nullptr, x.data(), x.data(), ok), kVntOk);
}

TEST(FftCcf, NormalisedConstantSignalGivesZerosNotInfinities)
{
    // A constant x has zero deviation, and the normalised result must be zeros rather than
    // infinities or NaNs.
    Ccf ccf(8, true);
    ASSERT_EQ(ccf.result, kVntOk);
    const std::vector<float> x(8, 0.5f), y = vnttest::MakeNoise(5, 8);
    std::vector<float> out(15, 7.0f);
    const int lengths[2] = {8, 8};
    ASSERT_EQ(ccf.p->Process(out.data(), x.data(), y.data(), lengths), kVntOk);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // With x of length 1 there are 1 + 8 - 1 = 8 lags, all zero.
    const int single[2] = {1, 8};
    ASSERT_EQ(ccf.p->Process(out.data(), x.data(), y.data(), single), kVntOk);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], 0.0f);
}

TEST(FftCcf, SurvivesALevelChangeDuringItsLife)
{
    // Made at the best level, then run after level 0 is installed; out[63] is lag 0 and must still
    // equal the energy.
    Ccf ccf(64, false); // made at the best level
    ASSERT_EQ(ccf.result, kVntOk);
    vntfInitVectorOps(0);
    const std::vector<float> x = vnttest::MakeNoise(9, 64);
    const int lengths[2] = {64, 64};
    std::vector<float> out(127);
    ASSERT_EQ(ccf.p->Process(out.data(), x.data(), x.data(), lengths), kVntOk);
    EXPECT_NEAR(out[63], Energy(x), 1e-4);
    // Destroyed at level 0: the FFT object goes back through its own level (no leak under ASan).
}
