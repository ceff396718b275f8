/*
 * Tests the pitch tracker's preprocess stage, which averages D input samples, resamples to 11025
 * Hz, filters, and appends the result to a ring buffer. The Rig owns a preprocessor and a ring of
 * 65536 samples. Its Run method feeds block x D input samples per call and checks that the
 * caller's array is never written past the input. It then checks that the ring's write index
 * advanced by the reported count, and collects the appended samples. The tests cover output counts
 * against the rate ratio, the passband and the rejection above 4 kHz, decimation before
 * resampling, exact repeats after Reset, and argument refusals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "buffers/CRingBuffer.h"
#include "pitchtrack/CPTPreProcess.h"
#include "support/AllocationProbe.h"
#include "support/ToneProbe.h"
#include "vector/VectorOps.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kInternal = 11025;

std::vector<float> Sine(double hz, double rate, int n, float amplitude)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / rate));
    return x;
}

struct Rig
{
    Rig(int rate, int decimation)
    {
        EXPECT_EQ(CPTPreProcess::CreateInstance(&pre, rate, decimation), 0);
        EXPECT_EQ(CRingBuffer::CreateInstance(&ring, 1 << 16), 0);
    }
    ~Rig()
    {
        CPTPreProcess::DestroyInstance(&pre);
        CRingBuffer::DestroyInstance(ring);
    }
    // Feeds x in calls of `block` frames and returns everything appended to the ring.
    std::vector<float> Run(const std::vector<float>& x, int block, std::vector<int>* counts = nullptr)
    {
        const int d = pre->GetDecimation();
        std::vector<float> out;
        // The 64 extra samples are filled with 7.0 as a sentinel, so a write past the input shows
        // up as a changed value.
        std::vector<float> scratch(static_cast<size_t>(block) * d + 64, 7.0f);
        for (size_t at = 0; at + static_cast<size_t>(block) * d <= x.size(); at += static_cast<size_t>(block) * d)
        {
            std::copy(x.begin() + at, x.begin() + at + static_cast<size_t>(block) * d, scratch.begin());
            // Records the write index before the call so that the new samples can be read back
            // afterwards.
            const int before = ring->writeIndex;
            // count goes in as the block and comes back as the number of samples appended to the
            // ring.
            int count = block;
            EXPECT_EQ(pre->Process(scratch.data(), ring, &count), 0);
            // The caller's array is never written past its input.
            for (size_t i = static_cast<size_t>(block) * d; i < scratch.size(); ++i)
                EXPECT_EQ(scratch[i], 7.0f) << "written past the input at " << i;
            // The index wraps around, so both sides are compared after masking.
            EXPECT_EQ((ring->writeIndex - before) & ring->mask, count & ring->mask);
            for (int i = 0; i < count; ++i)
                out.push_back(ring->data[(before + i) & ring->mask]);
            if (counts)
                counts->push_back(count);
        }
        return out;
    }
    CPTPreProcess* pre = nullptr;
    CRingBuffer* ring = nullptr;
};
} // namespace

TEST(PitchTrackPreProcess, OutputCountFollowsTheRateRatio)
{
    for (int rate : {8000, 22050, 44100, 96000})
        for (int block : {16384, 1000})
        {
            Rig rig(rate, 1);
            const int calls = 6;
            std::vector<int> counts;
            const std::vector<float> x = Sine(200, rate, calls * block, 0.3f);
            const std::vector<float> out = rig.Run(x, block, &counts);
            // For example, at 44100 Hz with blocks of 1000, each later call should give about 250
            // samples.
            const double ratio = static_cast<double>(kInternal) / rate;
            // The first call swallows the resampler's reach; later calls give count x ratio.
            EXPECT_LT(counts[0], block * ratio + 1) << rate << " Hz";
            for (int i = 1; i < calls; ++i)
                EXPECT_NEAR(counts[i], block * ratio, 1.0) << rate << " Hz, call " << i << ", block " << block;
            const double total = static_cast<double>(out.size());
            // The total may be off by 16 + 8 x max(ratio, 1/ratio). At 8000 Hz the ratio is about
            // 1.378, which allows about 27 samples.
            EXPECT_NEAR(total, calls * block * ratio, 16.0 + 8.0 * std::max(ratio, 1.0 / ratio))
                << rate << " Hz, block " << block;
            // The first call must fit the size that GetMaxOutputFrames reports.
            EXPECT_LE(counts[0], rig.pre->GetMaxOutputFrames());
        }
}

TEST(PitchTrackPreProcess, PassesTheVoiceBandAndRejectsAbove4kHz)
{
    struct Case { int rate; double hz; double minGain; double maxGain; };
    const Case cases[] = {
        {44100, 20, 0.97, 1.02}, // the high-pass stage is bypassed: the low end passes
        {8000, 100, 0.97, 1.02},   {44100, 100, 0.97, 1.02},   {96000, 100, 0.97, 1.02},
        {44100, 1000, 0.97, 1.02}, {22050, 5000, 0.0, 0.15},   {44100, 5000, 0.0, 0.15},
        {96000, 5000, 0.0, 0.15},  {44100, 8000, 0.0, 0.05}, // above the new Nyquist: what aliases
    };
    for (const Case& c : cases)
    {
        Rig rig(c.rate, 1);
        const std::vector<float> x = Sine(c.hz, c.rate, c.rate, 0.5f);
        const std::vector<float> out = rig.Run(x, 1024);
        // Measures only the last 5512 output samples, half a second at 11025 Hz.
        const int tail = kInternal / 2;
        ASSERT_GT(static_cast<int>(out.size()), tail);
        // Tones below 5512.5 Hz are measured at their own frequency after resampling. Higher tones
        // can only alias, so their leftover is taken as RMS x sqrt(2). Either result is divided by
        // the input amplitude of 0.5.
        const double gain = (c.hz < kInternal / 2 ? ToneAmplitude(out.data() + out.size() - tail, tail, c.hz / kInternal)
                                                  : Rms(out.data() + out.size() - tail, tail) * std::sqrt(2.0)) / 0.5;
        EXPECT_GE(gain, c.minGain) << c.hz << " Hz at " << c.rate << ": gain " << gain;
        EXPECT_LE(gain, c.maxGain) << c.hz << " Hz at " << c.rate << ": gain " << gain;
    }
}

TEST(PitchTrackPreProcess, AveragingDecimatesBeforeResampling)
{
    // D = 2 at 88200 Hz: the averaged signal runs at 44100 Hz and a 300 Hz tone stays at 300 Hz.
    Rig rig(88200, 2);
    const std::vector<float> x = Sine(300, 88200, 88200, 0.5f);
    const std::vector<float> out = rig.Run(x, 2048);
    // There are 21 calls of 4096 input samples, 86016 in all. Halving them gives 43008 samples at
    // 44100 Hz, and a quarter of that is 10752 samples at 11025 Hz.
    EXPECT_NEAR(out.size(), (88200 / 4096) * 4096 / 2 / 4.0, 24.0);
    const int tail = 4096;
    // Searches 100 to 1000 Hz, in normalized frequency, over the last 4096 samples.
    const double f = DominantFrequency(out.data() + out.size() - tail, tail, 100.0 / kInternal, 1000.0 / kInternal);
    EXPECT_NEAR(f * kInternal, 300.0, 0.5);
}

TEST(PitchTrackPreProcess, ResetStartsOverWithoutAllocating)
{
    Rig rig(48000, 1);
    const std::vector<float> x = Sine(440, 48000, 20000, 0.5f);
    const std::vector<float> first = rig.Run(x, 5000);
    {
        AllocationProbe probe(AllocationProbe::Reallocation::Pass);
        rig.pre->Reset();
        EXPECT_EQ(probe.Allocations(), 0);
    }
    const std::vector<float> second = rig.Run(x, 5000);
    // Exact equality shows that Reset restored every filter and resampler state.
    EXPECT_EQ(first, second);
}

TEST(PitchTrackPreProcess, RefusesBadArgumentsAndCounts)
{
    // Starts pre as a non-null pointer, so the refusal must write nullptr into it.
    CPTPreProcess* pre = reinterpret_cast<CPTPreProcess*>(&pre);
    EXPECT_EQ(CPTPreProcess::CreateInstance(&pre, 0, 1), 5000003);
    EXPECT_EQ(pre, nullptr);
    EXPECT_EQ(CPTPreProcess::CreateInstance(&pre, 44100, 0), 5000003);
    // Destroying through the now-null pointer is refused.
    EXPECT_EQ(CPTPreProcess::DestroyInstance(&pre), 5000003);
    ASSERT_EQ(CPTPreProcess::CreateInstance(&pre, 44100, 1), 0);
    std::vector<float> x(16385);
    int count = 16385;
    // A count of 16385 is refused even before the null ring matters.
    EXPECT_EQ(pre->Process(x.data(), nullptr, &count), 5000003);
    count = 16384;
    // With a null ring, Process still accepts 16384 input frames and reports about 4096 output
    // frames at 44100 Hz.
    EXPECT_EQ(pre->Process(x.data(), nullptr, &count), 0);
    EXPECT_NEAR(count, 4096, 8);
    // Input needed for 256 samples at 11025 Hz: four times as many at 44100 Hz.
    EXPECT_NEAR(pre->GetNumOfInputFramesNeeded(256), 1024, 8);
    EXPECT_EQ(CPTPreProcess::DestroyInstance(&pre), 0);
    // A successful DestroyInstance also sets the pointer to nullptr.
    EXPECT_EQ(pre, nullptr);
}
