// The mobile engine (mode 2) on what is its own, measured on its output: the hop table, hop
// changes mid-stream, freeze, the look-ahead and the parts it does not offer. What every
// mode does is in test_engine_modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineProV3Direct.h"
#include "mobile/CTessalineEffV3mobileCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;

using Mode2 = EngineOfMode<kVntEngineMobile>;

bool AllFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

struct HopCase
{
    float stretch;
    int analysisHop; // at N = 4096
    int stages;
};

// Coarser hops than the phase-vocoder core for small factors: N/4 up to 1.5.
TEST(MobileEngine, HopSizesFollowTheFactor)
{
    const HopCase cases[] = {{0.5f, 1024, 1}, {1.2f, 1024, 1}, {1.5f, 1024, 1}, {1.6f, 512, 1}, {2.2f, 512, 1},
                             {2.5f, 256, 1},  {4.0f, 128, 1},  {5.5f, 64, 1},   {7.0f, 128, 2}};
    for (const HopCase& c : cases)
    {
        Mode2 e(1);
        ASSERT_EQ(e.result, kVntOk);
        float stretch = c.stretch;
        ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk) << c.stretch;
        CTessalineCoreBase& core = e.Core();
        EXPECT_EQ(core.GetAnalysisHopSize(), c.analysisHop) << c.stretch;
        EXPECT_EQ(core.GetNumOfStages(), c.stages) << c.stretch;
        const float perStage = c.stretch / static_cast<float>(c.stages);
        const int hs = static_cast<int>(std::floor(static_cast<float>(c.analysisHop) * perStage));
        EXPECT_EQ(core.GetSynthesisHopSize(), hs) << c.stretch;
        EXPECT_EQ(core.GetInputBlockSize(), c.analysisHop) << c.stretch;
        EXPECT_FLOAT_EQ(stretch, static_cast<float>(c.stages * hs) / static_cast<float>(c.analysisHop)) << c.stretch;
    }
}

struct ChangeCase
{
    float from;
    float to;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.from << " -> " << c.to;
}

class MobileHopChange : public ::testing::TestWithParam<ChangeCase>
{
};

// A pitch change mid-stream changes the hops (and across 1.5 the window): the overlap already
// accumulated keeps its weighting, so the level of a steady tone does not jump at the change.
TEST_P(MobileHopChange, NoGainJumpAtTheChange)
{
    const ChangeCase c = GetParam();
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = c.from;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const double freq = 300.0;
    const EngineSignal input = EngineSines(1, static_cast<int>(2.0 * kRate), freq, kRate, 0.5f);
    EngineStreamOptions o = FixedBlocks(512);
    o.flush = false;
    const int changeAt = 30; // cycles: well past the latency
    int64_t changedAtOutput = 0;
    int64_t inputAtChange = 0;
    float to = c.to;
    o.beforeCycle = [&](int cycle) {
        if (cycle != changeAt)
            return;
        changedAtOutput = e->GetPositions(&inputAtChange, nullptr) - e.Core().GetFFTSize();
        EXPECT_EQ(e->SetStretchPitchFactor(1.0f, to, true), kVntOk);
    };
    const EngineStreamResult r = EngineStream(*e.engine, input, o);
    const std::vector<float>& y = r.output[0];

    // The position error the change brings has been worked off: the output kept pace with
    // the input apart from the change of the delay N/2 / pitch.
    EXPECT_EQ(e.Core().GetCurrentStretchFactor(), to) << "the correction has finished";
    int64_t inputNow = 0;
    const int64_t outputNow = e->GetPositions(&inputNow, nullptr) - e.Core().GetFFTSize();
    const int64_t lead = (outputNow - changedAtOutput) - (inputNow - inputAtChange);
    const double half = e.Core().GetFFTSize() / 2;
    EXPECT_NEAR(static_cast<double>(lead), half / pitch - half / to, 3.0);
    ASSERT_TRUE(AllFinite(y));
    ASSERT_GT(static_cast<int>(y.size()), changedAtOutput + 16384);

    // Block level from well before the change to well after it: within 1 dB of the level
    // before the change throughout (a 256-sample block holds several periods of the tone).
    const int block = 256;
    const int from = static_cast<int>(changedAtOutput) - 8192;
    const std::vector<double> env = vnttest::BlockEnvelope(y.data() + from, 16384 + 8192, block);
    const double before = vnttest::Rms(y.data() + from, 4096);
    ASSERT_GT(before, 0.3);
    for (size_t i = 0; i < env.size(); ++i)
        EXPECT_NEAR(vnttest::Db(env[i], before), 0.0, 1.0) << "block " << i << " of " << env.size();
}

INSTANTIATE_TEST_SUITE_P(Changes, MobileHopChange,
                         ::testing::Values(ChangeCase{1.2f, 1.4f}, ChangeCase{1.4f, 1.6f},
                                           ChangeCase{1.8f, 1.3f}, ChangeCase{1.0f, 0.8f},
                                           ChangeCase{2.0f, 2.5f}));

// A freeze holds the tone; a factor asked for while frozen keeps it a steady tone (the frozen
// frame is resynthesised with advancing phases, not repeated as it is).
TEST(MobileEngine, FreezeHoldsTheToneAcrossAFactorChange)
{
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    const double freq = 440.0;
    const EngineSignal tone = EngineSines(1, 44100, freq, kRate, 0.5f);
    EngineStreamOptions o = FixedBlocks(512);
    o.flush = false;
    EngineStream(*e.engine, tone, o);
    ASSERT_EQ(e->SetFreeze(true, false), kVntOk);
    float stretch = 1.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);

    const std::vector<float> frozen = EngineRunOnSilence(*e.engine, 1, 60)[0];
    const int tail = 16384;
    ASSERT_GT(static_cast<int>(frozen.size()), tail + 8192);
    const float* x = frozen.data() + frozen.size() - tail;
    const double f = vnttest::ToneFrequency(x, tail, freq, 20.0, kRate);
    EXPECT_NEAR(f, freq, 2.0);
    // A steady tone has all its energy at that frequency: RMS = amplitude / sqrt 2.
    const double amplitude = vnttest::ToneAmplitude(x, tail, f, kRate);
    EXPECT_GT(amplitude, 0.1) << "still sounding";
    EXPECT_NEAR(vnttest::Rms(x, tail), amplitude / std::sqrt(2.0), 0.1 * amplitude) << "a steady tone";
}

// The look-ahead counts cycles of synthesis hop / pitch output frames each (1536 / 1.5 = 1024
// here) until more than the asked frames are out.
TEST(MobileEngine, LookAheadCountsCyclesAtTheNominalRate)
{
    Mode2 e(2);
    ASSERT_EQ(e.result, kVntOk);
    float stretch = 1.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.5f, false), kVntOk);
    CTessalineCoreBase& core = e.Core();
    ASSERT_EQ(core.GetSynthesisHopSize(), 1536);
    const struct
    {
        int frames;
        int steps;
    } cases[] = {{0, 10}, {1, 10}, {1023, 10}, {1024, 20}, {4095, 40}, {4096, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(core.GetNumOfProcessSteps(c.frames), c.steps) << c.frames << " frames";
}

TEST(MobileEngine, SecondInputAndSyncPointAreNotOffered)
{
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineCoreBase& core = e.Core();
    EXPECT_EQ(core.SetSyncPosition(5000, true), 0);
    EXPECT_TRUE(core.IsSyncPositionReached());
    EXPECT_TRUE(e->IsSyncPositionReached());
    EXPECT_EQ(core.SetFormantFactor(1.5f), 0);
    EXPECT_EQ(core.GetFormantFactor(), 0.0f);
}
} // namespace

namespace
{
// Mode 2's pre-roll lets its hops grow by up to 4 (the hybrid's stop at 2) and plays the
// whole scaled synthesis hop of dry input (less the resampler's two frames of delay), skipping
// none of it: at stretch 4 (hops 128 and 512) they are 512 and 2048 while the pre-roll lasts,
// and back when it ends. The stream then runs on at the stretch.
TEST(MobileEngine, PreRollScalesHopsUpToFourAndSkipsNothing)
{
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    float stretch = 4.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    CTessalineCoreBase& core = e.Core();
    const int a0 = core.GetAnalysisHopSize(), s0 = core.GetSynthesisHopSize();
    ASSERT_EQ(a0, 128);
    ASSERT_EQ(s0, 512);
    const int total = static_cast<int>(3.0 * kRate);
    const EngineSignal input = EngineNoise(1, total, 17, 0.5f);
    std::vector<float> out(1 << 16);
    float* o[] = {out.data()};
    float* in[] = {const_cast<float*>(input[0].data())};
    int fed = e->GetInitialFramesNeeded();
    const int dry = e->ProcessFirstPreRoll(in, fed, o, kVntEngineMobile);
    EXPECT_EQ(core.GetAnalysisHopSize(), 4 * a0);
    EXPECT_EQ(core.GetSynthesisHopSize(), 4 * s0);
    ASSERT_EQ(dry, 4 * s0 - 2) << "the scaled hop, less the resampler's two frames: no skip";
    for (int i = 0; i < dry; ++i)
        ASSERT_EQ(out[i], input[0][i]) << "dry frame " << i;

    int produced = dry;
    for (int cycle = 0; cycle < 400; ++cycle)
    {
        const int need = e->GetFramesNeeded();
        if (fed + need > total)
            break;
        const int steps = e->GetNumOfProcessSteps();
        float* next[] = {in[0] + fed};
        e->SetInput(next, need);
        fed += need;
        for (int k = 0; k < steps; ++k)
            e->ProcessStep();
        const int n = e->GetOutput(o);
        ASSERT_TRUE(AllFinite(std::vector<float>(out.begin(), out.begin() + n)));
        produced += n;
    }
    EXPECT_EQ(core.GetAnalysisHopSize(), a0) << "hops restored after the pre-roll";
    EXPECT_EQ(core.GetSynthesisHopSize(), s0);
    EXPECT_NEAR(static_cast<double>(produced) / fed, 4.0, 0.2) << "the stream runs at its stretch";
}
} // namespace
