/*
 * Exercises the pitch tracker's public interface: it checks which rates, decimations and modes
 * CreateInstance accepts, how Process buffers input until a full hop is ready, that a sine is
 * tracked at many rates and block sizes, that Reset repeats a run exactly without allocating, and
 * that a refused allocation leaves nothing behind. Each test follows the same order:
 * CreateInstance, then Process calls, then DestroyInstance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pitchtrack/CPitchTrack.h"
#include "support/AllocationProbe.h"
#include "support/PitchTrackSignals.h"
#include "vector/VectorOps.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, double rate, int n, float amplitude)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / rate));
    return x;
}
} // namespace

TEST(PitchTrackInterface, CreateRefusesRatesModesAndDecimations)
{
    // Going by the cases, the rates 7999 and 0 give 5000004, while mode 2, mode -1 and decimation
    // 0 give 5000003. Mode 0 gets a 4096-point FFT with hop 256, and mode 1 gets 8192 with hop
    // 128.
    struct Case { int rate, decimation, mode, expected; };
    const Case cases[] = {
        {7999, 1, 0, 5000004}, {0, 1, 1, 5000004}, {44100, 1, 2, 5000003},
        {44100, 1, -1, 5000003}, {44100, 0, 0, 5000003}, {8000, 1, 0, 0}, {384000, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        // Starts t as a non-null pointer to itself, so the check below shows that a refused
        // CreateInstance writes nullptr into it.
        CPitchTrack* t = reinterpret_cast<CPitchTrack*>(&t);
        EXPECT_EQ(CPitchTrack::CreateInstance(&t, c.rate, c.decimation, c.mode), c.expected)
            << c.rate << " Hz, D " << c.decimation << ", mode " << c.mode;
        EXPECT_EQ(t == nullptr, c.expected != 0);
        if (t)
        {
            EXPECT_EQ(t->GetFFTSize(), c.mode == 0 ? 4096 : 8192);
            EXPECT_EQ(t->GetHopSize(), c.mode == 0 ? 256 : 128);
        }
        CPitchTrack::DestroyInstance(&t);
    }
    CPitchTrack* none = nullptr;
    // Destroying through a null pointer is itself refused with 5000003.
    EXPECT_EQ(CPitchTrack::DestroyInstance(&none), 5000003);
}

TEST(PitchTrackInterface, ProcessRefusesTooManySamplesAndWaitsForAHop)
{
    CPitchTrack* t = nullptr;
    ASSERT_EQ(CPitchTrack::CreateInstance(&t, 44100, 1, 0), 0);
    // 16385 is one more than the 16384 samples the preprocess test accepts in one call.
    std::vector<float> x(16385, 0.1f);
    PitchTrackResult out;
    // These sentinel values show whether a call that completes no hop leaves the result untouched.
    out.pitchHz = 123.0f;
    out.voicingDb = 45.0f;
    EXPECT_EQ(t->Process(x.data(), 16385, &out), 5000003);
    EXPECT_EQ(t->Process(x.data(), -1, &out), 5000003);
    // One hop at 11025 Hz is 256 samples: about 1024 at 44100 Hz plus the resampler's reach.
    const int need = t->GetNumOfInputFramesNeeded();
    EXPECT_GE(need, 1024);
    EXPECT_LE(need, 1024 + 64);
    // 900 is below the at least 1024 samples a hop needs, so no hop completes and the sentinels
    // survive.
    EXPECT_EQ(t->Process(x.data(), 900, &out), 0);
    EXPECT_EQ(out.pitchHz, 123.0f);
    EXPECT_EQ(out.voicingDb, 45.0f);
    // 900 + need samples now cover at least one hop, so voicingDb is overwritten.
    EXPECT_EQ(t->Process(x.data(), need, &out), 0);
    EXPECT_NE(out.voicingDb, 45.0f);
    CPitchTrack::DestroyInstance(&t);
}

TEST(PitchTrackInterface, PureToneIsTrackedAtEveryRateAndBlockSize)
{
    // At 8000 Hz a call of 16384 samples yields more than 22000 samples at 11025 Hz, more
    // than the ring holds: the tracker must take it in pieces and still see every hop.
    struct Case { int rate, decimation, block; };
    const Case cases[] = {{8000, 1, 16384}, {8000, 1, 333}, {22050, 1, 4096}, {44100, 1, 16384},
                          {48000, 1, 64}, {96000, 1, 8192}, {88200, 2, 2048}};
    for (const Case& c : cases)
    {
        CPitchTrack* t = nullptr;
        ASSERT_EQ(CPitchTrack::CreateInstance(&t, c.rate, c.decimation, 0), 0);
        // Process is given c.block, but the pointer advances by block x D, so each call consumes
        // block x D input samples.
        const int total = 3 * 16384 * c.decimation;
        std::vector<float> x = Sine(220.0, c.rate, total, 0.5f);
        PitchTrackResult out;
        const int step = c.block * c.decimation;
        for (int at = 0; at + step <= total; at += step)
            ASSERT_EQ(t->Process(x.data() + at, c.block, &out), 0);
        // The tolerance is one mode-0 bin, 11025 / 4096, about 2.69 Hz.
        EXPECT_NEAR(out.pitchHz, 220.0f, 11025.0 / 4096) << c.rate << " Hz, block " << c.block;
        EXPECT_GT(out.voicingDb, 3.5f) << c.rate << " Hz, block " << c.block;
        // The RMS is taken before the analysis window.
        EXPECT_NEAR(out.rms, 0.5 / std::sqrt(2.0), 0.01) << c.rate << " Hz";
        // GetMaxRms keeps the largest RMS seen, so it can't be below the last one.
        EXPECT_GE(t->GetMaxRms(), out.rms);
        CPitchTrack::DestroyInstance(&t);
    }
}

TEST(PitchTrackInterface, ResetRestartsExactlyWithoutAllocating)
{
    CPitchTrack* t = nullptr;
    ASSERT_EQ(CPitchTrack::CreateInstance(&t, 48000, 1, 1), 0);
    const std::vector<float> x = pitchtest::HarmonicTone(48000, 48000, 180, 4000, 0.3f);
    const auto first = pitchtest::Track(*t, x, 480);

    {
        AllocationProbe probe;
        t->Reset();
        EXPECT_EQ(probe.Allocations(), 0);
    }
    // Reset also clears the running maximum of the RMS.
    EXPECT_EQ(t->GetMaxRms(), 0.0f);

    const auto second = pitchtest::Track(*t, x, 480);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        // Exact float equality: Reset must restore every piece of state that affects a result.
        EXPECT_EQ(first[i].result.pitchHz, second[i].result.pitchHz) << "block " << i;
        EXPECT_EQ(first[i].result.voicingDb, second[i].result.voicingDb) << "block " << i;
        EXPECT_EQ(first[i].result.rms, second[i].result.rms) << "block " << i;
    }
    CPitchTrack::DestroyInstance(&t);
}

TEST(PitchTrackInterface, EveryRefusedAllocationLeavesNothingBehind)
{
    // Runs before the probe exists, so it lies outside the probe's refusals.
    vntfInitVectorOps(-1);
    AllocationProbe probe;
    CPitchTrack* t = nullptr;
    int refused = 0;
    // The first lambda returns true once creation succeeds and false when a refused allocation
    // made it fail. Each such failure must return 1000001 and leave t null. The second lambda
    // destroys whatever was built.
    probe.RefuseEachInTurn(
        "pitch tracker", 4, 200,
        [&] {
            const int result = CPitchTrack::CreateInstance(&t, 44100, 1, 1);
            if (result == 0)
                return true;
            EXPECT_EQ(result, 1000001) << "allocation " << refused;
            EXPECT_EQ(t, nullptr);
            ++refused;
            return false;
        },
        [&] { CPitchTrack::DestroyInstance(&t); });
}
