// The phase-vocoder engine (mode 1) on what is its own: the factor rules of its core, a query
// without side effects, freeze and flush, a smooth pitch change, the pre-roll start, the
// second input and the stretch to a position. What every mode does is in test_engine_modes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineEffV3Core.h"
#include "engine/CTessalineProV3Direct.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;

using Mode1 = EngineOfMode<kVntEnginePhaseVocoder>;

TEST(EngineVocoderCore, CoreFactorRules)
{
    {
        Mode1 e44(1); // FFT 4096
        ASSERT_EQ(e44.result, kVntOk);
        float s = 1.0f, p = 1.5f;
        ASSERT_EQ(e44.Core().SetStretchPitchFactor(&s, &p, false, false), 0);
        EXPECT_EQ(e44.Core().GetAnalysisHopSize(), 512);
        EXPECT_EQ(e44.Core().GetSynthesisHopSize(), 768);
        EXPECT_EQ(e44.Core().GetCurrentStretchFactor(), 1.5f) << "the resampler reads at 1.5";
    }
    Mode1 e(1, 22050.0f, 0.1f); // FFT 2048
    ASSERT_EQ(e.result, kVntOk);
    CTessalineCoreBase& core = e.Core();
    float s = 1.0f, p = 2.3f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, true, false), 0);
    EXPECT_EQ(core.GetAnalysisHopSize(), 128);
    EXPECT_EQ(core.GetSynthesisHopSize(), 294);
    EXPECT_FLOAT_EQ(core.GetInternalStretchFactor(), 2.296875f);
    EXPECT_FLOAT_EQ(p, 2.296875f) << "pitch written back";
    s = 2.0f;
    p = 1.15f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, true, false), 0);
    EXPECT_FLOAT_EQ(p, 2.296875f / 2.0f);

    // Below the minimum factor nothing changes.
    s = 0.05f;
    p = 1.0f;
    EXPECT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 2);
    EXPECT_EQ(core.GetAnalysisHopSize(), 128);
    EXPECT_FLOAT_EQ(s, 0.05f);

    // Freezing during a cascade is refused and leaves the core unfrozen.
    s = 7.0f;
    p = 1.0f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 0);
    ASSERT_EQ(core.GetNumOfStages(), 2);
    EXPECT_EQ(e->SetFreeze(true, false), kVntInvalidArgument);
    EXPECT_FALSE(core.IsFrozen());
    EXPECT_FALSE(core.IsFreezeAnalysing());
}

TEST(EngineVocoderCore, MaxFramesNeededHasNoSideEffects)
{
    Mode1 e(2);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineCoreBase& core = e.Core();
    float s = 1.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(s, 1.5f, false), kVntOk);
    core.SetHopSizeFactor(2.0f); // hops off the table, as during a pre-roll
    const int ha = core.GetAnalysisHopSize();
    const int hs = core.GetSynthesisHopSize();
    const int first = e->GetMaxFramesNeeded();
    EXPECT_EQ(e->GetMaxFramesNeeded(), first);
    EXPECT_EQ(core.GetAnalysisHopSize(), ha);
    EXPECT_EQ(core.GetSynthesisHopSize(), hs);
    EXPECT_EQ(core.GetInputBlockSize(), ha);
    EXPECT_GT(first, 2048);
}

TEST(EngineVocoderCore, FreezeHoldsTheSoundAndTheFlushStillEnds)
{
    Mode1 e(2);
    ASSERT_EQ(e.result, kVntOk);
    const EngineSignal tone = EngineSines(2, 44100, 500.0, kRate, 0.5f);
    EngineStreamOptions o = FixedBlocks(512);
    o.flush = false;
    EngineStreamResult r = EngineStream(*e.engine, tone, o);
    ASSERT_EQ(e->SetFreeze(true, false), kVntOk);
    // Silence goes in; the frozen tone keeps coming out. The first frozen cycle still
    // analyses; after it no input is taken.
    const std::vector<float> frozen = EngineRunOnSilence(*e.engine, 2, 60, [&](int cycle, int need) {
        if (cycle > 1)
        {
            EXPECT_EQ(need, 0) << "a freeze without analysis takes no input";
        }
    })[0];
    EXPECT_EQ(e->GetFramesNeeded(), 0) << "a freeze without analysis takes no input";
    ASSERT_GT(frozen.size(), 20000u);
    const int tail = 8192;
    EXPECT_GT(vnttest::Rms(frozen.data() + frozen.size() - tail, tail), 0.1) << "still sounding";
    const double f = vnttest::ToneFrequency(frozen.data() + frozen.size() - tail, tail, 500.0, 20.0, kRate);
    EXPECT_NEAR(f, 500.0, 2.0);

    std::vector<std::vector<float>> out(2, std::vector<float>(8192));
    float* o2[] = {out[0].data(), out[1].data()};
    int calls = 0;
    while (e->FlushBuffer(o2) >= 0 && calls < 100000)
        ++calls;
    EXPECT_LT(calls, 1000) << "the drain of a frozen engine ends";
}
// A pitch change mid-stream, as a host makes it: the tone moves, the position error the
// change brings is worked off by the resampler, and the output keeps pace with the input
// apart from the latency change.
TEST(EngineVocoderCore, SmoothPitchChangeMidStream)
{
    Mode1 e(1);
    ASSERT_EQ(e.result, kVntOk);
    const double freq = 400.0;
    const int total = static_cast<int>(3 * kRate);
    const EngineSignal input = EngineSines(1, total, freq, kRate, 0.5f);
    EngineStreamOptions o = FixedBlocks(512);
    o.flush = false;
    const int changeAt = 80; // cycles, after the output has passed the latency
    int64_t deliveredAtChange = 0;
    o.beforeCycle = [&](int cycle) {
        if (cycle != changeAt)
            return;
        deliveredAtChange = e->GetPositions(nullptr, nullptr);
        float pitch = 1.5f;
        EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, true), kVntOk);
    };
    const EngineStreamResult r = EngineStream(*e.engine, input, o);
    CTessalineCoreBase& core = e.Core();
    EXPECT_EQ(core.GetCurrentStretchFactor(), 1.5f) << "the correction has finished";
    // Cycles after the change: 512 in each; out as much plus the latency's drop (683).
    const int64_t delivered = e->GetPositions(nullptr, nullptr) - deliveredAtChange;
    const int64_t consumed = static_cast<int64_t>(r.cycles - changeAt) * 512;
    EXPECT_NEAR(static_cast<double>(delivered - consumed), 2050.0 - 1367.0, 3.0);
    const int n = 16384;
    const float* tail = r.output[0].data() + r.output[0].size() - n;
    EXPECT_NEAR(vnttest::ToneFrequency(tail, n, 1.5 * freq, 20.0, kRate) / freq, 1.5, 1e-3);
    bool finite = true;
    for (float v : r.output[0])
        finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
}

// Starting with a pre-roll plays the dry input at once and crossfades into the processed
// signal where it lines up: at pitch 1 the whole output is the input, without latency.
TEST(EngineVocoderCore, PreRollStartIsSeamlessAtPitchOne)
{
    Mode1 e(2);
    ASSERT_EQ(e.result, kVntOk);
    const int total = 44100;
    EngineSignal input = EngineNoise(2, total, 8, 0.5f);
    std::vector<std::vector<float>> out(2, std::vector<float>(16384));
    float* o[] = {out[0].data(), out[1].data()};
    EngineSignal output(2);
    auto keep = [&](int n) {
        for (int c = 0; c < 2; ++c)
            output[c].insert(output[c].end(), out[c].begin(), out[c].begin() + n);
    };
    int fed = e->GetInitialFramesNeeded();
    float* in[] = {input[0].data(), input[1].data()};
    keep(e->ProcessFirstPreRoll(in, fed, o, kVntEnginePhaseVocoder));
    EXPECT_FALSE(e->IsSyncPositionReached());
    int cycles = 0;
    while (fed + e->GetFramesNeeded() <= total && cycles < 200)
    {
        const int need = e->GetFramesNeeded();
        const int steps = e->GetNumOfProcessSteps();
        float* next[] = {input[0].data() + fed, input[1].data() + fed};
        e->SetInput(next, need);
        fed += need;
        for (int k = 0; k < steps; ++k)
            e->ProcessStep();
        keep(e->GetOutput(o));
        ++cycles;
    }
    const int n = static_cast<int>(output[0].size());
    ASSERT_GT(n, total / 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(EngineMaxDifference(output[c].data(), input[c].data(), n), 1e-4f) << "channel " << c;
    float pitch = 1.0f;
    EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, true), kVntOk) << "the pre-roll is over";
}

// Fresh memory full of NaNs (as an allocator may hand out) must not reach the output: the
// second input is mixed every cycle even when nobody feeds it.
void* PoisonedAllocate(std::size_t bytes, std::size_t alignment)
{
    void* p = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (p != nullptr)
        std::memset(p, 0xff, bytes);
    return p;
}
void PoisonedDeallocate(void* p)
{
    std::free(p);
}

TEST(EngineVocoderCore, UnfedSecondInputIsSilence)
{
    vntfInitVectorOps(-1);
    const vntAllocationHooks_t previous =
        vntSetAllocationHooks(vntAllocationHooks_t{PoisonedAllocate, nullptr, PoisonedDeallocate});
    {
        Mode1 e(2);
        ASSERT_EQ(e.result, kVntOk);
        auto& core = static_cast<CTessalineEffV3Core&>(e.Core());
        core.EnableSecondInput(true);
        core.SetSecondInputFrequency(1500.0f);
        float stretch = 1.0f;
        ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.5f, false), kVntOk);
        const EngineSignal input = EngineSines(2, 22050, 300.0, kRate, 0.5f);
        const EngineStreamResult r = EngineStream(*e.engine, input, FixedBlocks(512));
        bool finite = true;
        for (const auto& ch : r.output)
            for (float v : ch)
                finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite);
        EXPECT_GT(vnttest::Rms(r.output[0].data() + 4096, 8192), 0.1);
    }
    vntSetAllocationHooks(previous);
}

TEST(EngineVocoderCore, StretchToPositionMeetsTheTarget)
{
    Mode1 e(1);
    ASSERT_EQ(e.result, kVntOk);
    const EngineSignal input = EngineSines(1, 2048 + 20 * 512, 300.0, kRate, 0.5f);
    EngineStreamOptions o = FixedBlocks(512);
    o.flush = false;
    EngineStream(*e.engine, input, o);
    int64_t inPos = 0, outPos = 0;
    e->GetPositions(&inPos, &outPos);
    // Twice as much output as input until the target.
    const int64_t span = 44100;
    float pitch = 1.0f;
    ASSERT_EQ(e->SetStretchToPosition(inPos + span, outPos + 2 * span, pitch, true), kVntOk);
    EXPECT_NEAR(pitch, 1.0f, 0.01f);
    CTessalineCoreBase& core = e.Core();
    EXPECT_NEAR(core.GetInternalStretchFactor() * core.GetNumOfStages() / core.GetPitchFactor(), 2.0f, 0.05f);
}
} // namespace
