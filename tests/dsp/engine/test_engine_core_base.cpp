// Shared core state: size table, cascade stage counts, channel matrix, position correction,
// reset. Driven through a stand-in core, since these are the base's own operations.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "support/EngineStreaming.h"
#include "support/EngineTestCore.h"
#include "vector/VectorOps.h"

namespace
{
// One sample rate and the FFT size expected for it.
struct SizeCase
{
    float rate;
    int fft;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class EngineCoreBaseSizes : public ::testing::TestWithParam<SizeCase>
{
};

// Both hops and the input block are an eighth of the FFT, and the minimum hop is a sixty-fourth:
// at 44100 Hz, 4096 gives 512 and 64.
TEST_P(EngineCoreBaseSizes, FftSizeAndHopFollowTheSampleRate)
{
    const SizeCase c = GetParam();
    CEngineTestCore core(1, c.rate, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    EXPECT_EQ(core.GetFFTSize(), c.fft) << "rate " << c.rate;
    EXPECT_EQ(core.GetAnalysisHopSize(), c.fft / 8);
    EXPECT_EQ(core.GetSynthesisHopSize(), c.fft / 8);
    EXPECT_EQ(core.GetInputBlockSize(), c.fft / 8);
    EXPECT_EQ(core.GetMinHopSize(), c.fft / 64);
    // At 4096 this is -2048.
    EXPECT_EQ(core.GetInputPosition(), -c.fft / 2) << "a reset starts half a frame early";
}

// Pairs sit on either side of each size step; for example, 31999 Hz still gives 2048 and 32000 Hz
// gives 4096.
INSTANTIATE_TEST_SUITE_P(Table, EngineCoreBaseSizes,
                         ::testing::Values(SizeCase{8000.0f, 2048}, SizeCase{31999.0f, 2048},
                                           SizeCase{32000.0f, 4096}, SizeCase{44100.0f, 4096},
                                           SizeCase{63999.0f, 4096}, SizeCase{64000.0f, 8192},
                                           SizeCase{96000.0f, 8192}, SizeCase{128000.0f, 16384},
                                           SizeCase{255999.0f, 16384}, SizeCase{256000.0f, 32768},
                                           SizeCase{384000.0f, 32768}));

TEST(EngineCoreBase, StagesForLargeFactors)
{
    CEngineTestCore core(1, 44100.0f, 0.1f, 0);
    struct
    {
        float factor;
        int stages;
    } cases[] = {{0.5f, 1}, {6.0f, 1}, {6.5f, 2}, {7.0f, 2}, {8.0f, 3}, {12.0f, 5},
                 {16.0f, 5}, {100.0f, 26}, {NAN, 1}};
    for (const auto& c : cases)
    {
        const int n = core.GetNumOfStagesForFactor(c.factor);
        EXPECT_EQ(n, c.stages) << "factor " << c.factor;
        if (n > 1)
        {
            // Every split keeps each stage at or below 4 and off a whole number.
            const float perStage = c.factor / n;
            EXPECT_LE(perStage, 4.0f);
            EXPECT_NE(perStage, std::floor(perStage)) << "a whole per-stage factor is avoided";
        }
    }
    // Huge and infinite factors still give an answer (no endless search).
    EXPECT_GT(core.GetNumOfStagesForFactor(1.0e30f), 1);
    EXPECT_GT(core.GetNumOfStagesForFactor(INFINITY), 1);
}

// Mixing two channels gives 0.6a+0.4b and 0.6a-0.4b, checked at one sample, and unmixing must
// restore both within 2e-6.
TEST(EngineCoreBase, TwoChannelMatrixIsInvertedExactlyEnough)
{
    vntfInitVectorOps(-1);
    CEngineTestCore core(2, 44100.0f, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    const int n = core.GetSynthesisHopSize();
    std::vector<float> a(n), b(n);
    for (int i = 0; i < n; ++i)
    {
        a[i] = std::sin(0.01f * i);
        b[i] = 0.5f - 0.3f * std::cos(0.023f * i);
    }
    std::vector<float> x = a, y = b;
    float* ch[] = {x.data(), y.data()};
    core.MixChannels(ch, n);
    EXPECT_NEAR(x[10], 0.6f * a[10] + 0.4f * b[10], 1e-6f);
    EXPECT_NEAR(y[10], 0.6f * a[10] - 0.4f * b[10], 1e-6f);
    // UnmixChannels is called without a frame count and must still restore all n frames.
    core.UnmixChannels(ch);
    EXPECT_LT(EngineMaxDifference(x.data(), a.data(), n), 2e-6f);
    EXPECT_LT(EngineMaxDifference(y.data(), b.data(), n), 2e-6f);
}

TEST(EngineCoreBase, IndependentChannelsAreLeftAlone)
{
    vntfInitVectorOps(-1);
    CEngineTestCore core(2, 44100.0f, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    // With independent channels set, the test expects mix, unmix and mix again to leave both
    // channels exactly as they were.
    core.SetIndependentChannels(1);
    const int n = core.GetSynthesisHopSize();
    std::vector<float> x(n, 0.25f), y(n, -0.75f);
    float* ch[] = {x.data(), y.data()};
    core.MixChannels(ch, n);
    core.UnmixChannels(ch);
    core.MixChannels(ch, n);
    EXPECT_EQ(x, std::vector<float>(n, 0.25f));
    EXPECT_EQ(y, std::vector<float>(n, -0.75f));
}

// With three channels, the test expects mixing to build running sums from the last channel back
// (a=1+2+3=6, b=2+3=5, c=3) whether or not independent channels are set. Unmixing must restore the
// inputs.
TEST(EngineCoreBase, ManyChannelsMixToRunningSums)
{
    vntfInitVectorOps(-1);
    for (int independent : {0, 1})
    {
        CEngineTestCore core(3, 44100.0f, 0.1f, 0);
        ASSERT_EQ(core.Init(), 0);
        core.SetIndependentChannels(independent);
        const int n = core.GetSynthesisHopSize();
        std::vector<float> a(n, 1.0f), b(n, 2.0f), c(n, 3.0f);
        float* ch[] = {a.data(), b.data(), c.data()};
        core.MixChannels(ch, n);
        EXPECT_EQ(a[n - 1], 6.0f) << "independent " << independent;
        EXPECT_EQ(b[n - 1], 5.0f);
        EXPECT_EQ(c[n - 1], 3.0f);
        core.UnmixChannels(ch);
        EXPECT_EQ(a[0], 1.0f);
        EXPECT_EQ(b[0], 2.0f);
        EXPECT_EQ(c[0], 3.0f);
    }
}

// The correction factor r = (d + e) / d with d = max(3 x hop, 1.25 |e|max): for a positive
// error it peaks at (1.25 + 1) / 1.25 = 1.8, so the 2.0 limit is never reached; for a
// negative error it falls to 0.2 and the 0.5 limit holds.
TEST(EngineCoreBase, PositionCorrectionFactorFormula)
{
    CEngineTestCore core(1, 44100.0f, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    const double hop = core.GetSynthesisHopSize();
    for (float pitch : {1.0f, 0.5f, 1.5f})
    {
        // The reset before each pitch clears the error memory, so every pass starts from zero.
        core.Reset();
        core.SetPitchForTest(pitch);
        // Errors under one frame, 0.4 and -0.99, leave the factor at the pitch and keep the memory
        // at 0.
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(0.4), pitch);
        EXPECT_EQ(core.GetMaxPositionError(), 0.0f);
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(-0.99), pitch);

        // Small error: d = 3 x hop.
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(100.0),
                        static_cast<float>((3 * hop + 100.0) / (3 * hop) * pitch));
        // The memory stores 1.25 times the largest error so far: 1.25 x 100 = 125.
        EXPECT_FLOAT_EQ(core.GetMaxPositionError(), 125.0f);

        // Large positive error: the formula's maximum, 1.8 x pitch.
        core.GetPositionCorrectionFactor(0.0);
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(1.0e6), 1.8f * pitch);
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(1.0e9), 1.8f * pitch);

        // The error memory keeps d large after the error shrinks.
        const float after = core.GetPositionCorrectionFactor(1.0e3);
        // After the 1e9 error the memory holds 1.25e9, so d is 1.25e9 and an error of 1000 gives a
        // factor only slightly above the pitch.
        EXPECT_FLOAT_EQ(after, static_cast<float>((1.25e9 + 1.0e3) / 1.25e9 * pitch));

        // Large negative error: the 0.5 limit.
        core.GetPositionCorrectionFactor(0.0);
        // Here r would be 0.2, so the factor is limited to half the pitch.
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(-1.0e6), 0.5f * pitch);

        // A NaN error needs no correction rather than poisoning the factor.
        EXPECT_FLOAT_EQ(core.GetPositionCorrectionFactor(NAN), pitch);
    }
}

TEST(EngineCoreBase, ResetRestoresStartState)
{
    CEngineTestCore core(1, 44100.0f, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    // Moves every piece of state away from its start value before the reset.
    core.SetBypassResampler(true);
    core.SetIndependentChannels(1);
    core.SetInputPosition(12345);
    core.GetPositionCorrectionFactor(5000.0);
    EXPECT_TRUE(core.IsBypassingResampler());
    core.Reset();
    EXPECT_FALSE(core.IsBypassingResampler()) << "a reset switches the bypass off again";
    EXPECT_EQ(core.GetMaxPositionError(), 0.0f);
    // This is minus half the 4096-point frame at 44100 Hz.
    EXPECT_EQ(core.GetInputPosition(), -2048);
    EXPECT_EQ(core.GetPitchFactor(), 1.0f);
    EXPECT_EQ(core.GetNumOfStages(), 1);
    // The independent flag survives a reset.
    const int n = 4;
    std::vector<float> x(n, 1.0f), y(n, 0.0f);
    float* ch[] = {x.data(), y.data()};
    CEngineTestCore two(2, 44100.0f, 0.1f, 0);
    ASSERT_EQ(two.Init(), 0);
    two.SetIndependentChannels(1);
    two.Reset();
    two.MixChannels(ch, n);
    // A two-channel mix would give 0.6 here; 1 shows that the independent flag is still set after
    // the reset.
    EXPECT_EQ(x[0], 1.0f);
}

TEST(EngineCoreBase, InputPositionMovesThroughACascadeAndHolds64Bits)
{
    CEngineTestCore core(1, 44100.0f, 0.1f, 0);
    ASSERT_EQ(core.Init(), 0);
    // 2^40 does not fit in 32 bits, so the position must stay 64-bit wherever it is stored.
    const int64_t far = int64_t{1} << 40; // about 290 days at 44.1 kHz
    core.SetInputPosition(far);
    EXPECT_EQ(core.GetInputPosition(), far);
    core.SetStagesForTest(4, 2);
    // Stage 2 of 4: one stage done past the previous block start, (2 - 1) / 4 of a block.
    EXPECT_EQ(core.GetInputPosition(), far + 512 / 4);
    core.SetStagesForTest(4, 0);
    // With stage 0 of 4, the reported position is three quarters of a 512-frame block ahead.
    EXPECT_EQ(core.GetInputPosition(), far + 3 * 512 / 4);
}
} // namespace
