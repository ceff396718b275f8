// The mobile engine (mode 2) through the factory and the streaming wrapper, measured on its
// output: latency, pass-through at pitch 1, pitch factors on tones, hop changes mid-stream,
// freeze and the hop table.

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
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;

struct Mode2
{
    explicit Mode2(int channels, float rate = kRate, float minFactor = 0.1f)
    {
        result = CTessalineProV3DirectIf::CreateInstance(&engine, channels, rate, kVntEngineMobile, minFactor);
    }
    ~Mode2() { CTessalineProV3DirectIf::DestroyInstance(engine); }
    CTessalineProV3DirectIf* operator->() { return engine; }
    CTessalineCoreBase& Core() { return *static_cast<CTessalineProV3Direct*>(engine)->GetWrapper().GetCore(); }

    int result = -1;
    CTessalineProV3DirectIf* engine = nullptr;
};

EngineStreamOptions Blocks(int n)
{
    EngineStreamOptions o;
    o.nextBlock = [n](int) { return n; };
    return o;
}

bool AllFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

TEST(MobileEngine, FactoryBuildsTheMobileCoreWithItsLatency)
{
    struct
    {
        float rate;
        int latency;
    } cases[] = {{22050.0f, 1026}, {44100.0f, 2050}, {48000.0f, 2050}, {96000.0f, 4098}};
    for (const auto& c : cases)
    {
        Mode2 e(2, c.rate);
        ASSERT_EQ(e.result, kVntOk) << c.rate;
        EXPECT_NE(dynamic_cast<CTessalineEffV3mobileCore*>(&e.Core()), nullptr);
        EXPECT_EQ(e->GetLatency(), c.latency) << c.rate;
        EXPECT_EQ(e->Reset(), -c.latency) << c.rate;
    }
}

// Straight from the factory (hops N/8, never asked for a factor) and after asking for pitch 1
// (hops N/4): the output is the input delayed by the latency. The first case is the one whose
// windows come from the very first hop change. The gain counts every frame overlapping a
// sample, but the stream's first frames are only pre-analysed, so the first N/2 input frames
// come out faded in; from there on the output is the input.
TEST(MobileEngine, PitchOnePassesTheInputThroughDelayedByTheLatency)
{
    for (const bool setFactor : {false, true})
    {
        Mode2 e(2);
        ASSERT_EQ(e.result, kVntOk);
        if (setFactor)
        {
            float stretch = 1.0f;
            ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
        }
        EXPECT_EQ(e.Core().GetAnalysisHopSize(), setFactor ? 1024 : 512);
        const int latency = e->GetLatency();
        ASSERT_EQ(latency, 2050);
        const int fadeIn = 2048;
        const int total = fadeIn + 60 * 1024;
        const EngineSignal input = EngineNoise(2, total, 7, 0.5f);
        const EngineStreamResult r = EngineStream(*e.engine, input, Blocks(700));
        ASSERT_TRUE(r.flushEnded);
        ASSERT_GE(static_cast<int>(r.output[0].size()), total + latency);
        for (int c = 0; c < 2; ++c)
        {
            const float* out = r.output[c].data() + latency;
            const float* in = input[c].data();
            ASSERT_TRUE(AllFinite(r.output[c])) << "factor set " << setFactor;
            EXPECT_LT(EngineMaxDifference(out + fadeIn, in + fadeIn, total - fadeIn), 5e-5f)
                << "factor set " << setFactor << ", channel " << c;
            EXPECT_NEAR(vnttest::Db(vnttest::Rms(out, fadeIn), vnttest::Rms(in, fadeIn)), -0.5, 0.5) << "fade-in";
            EXPECT_LT(vnttest::PeakAbs(r.output[c].data(), latency), 1e-4) << "nothing before the latency";
        }
    }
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

class MobilePitch : public ::testing::TestWithParam<float>
{
};

// With the stretch kept at 1 the pitch is quantised to whole synthesis frames per analysis
// hop (1024 up to 1.5, 512 up to 2.2); the tone moves by exactly that, on both channels.
TEST_P(MobilePitch, ToneMovesByTheHopQuantisedFactor)
{
    const float asked = GetParam();
    Mode2 e(2);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = asked;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const int ha = asked <= 1.5f ? 1024 : 512;
    const float quantised = std::floor(static_cast<float>(ha) * asked) / static_cast<float>(ha);
    EXPECT_FLOAT_EQ(pitch, quantised);

    const double freq = 330.0;
    const EngineSignal input = EngineSines(2, static_cast<int>(2.5 * kRate), freq, kRate, 0.5f);
    const EngineStreamResult r = EngineStream(*e.engine, input, Blocks(1024));
    const int start = static_cast<int>(0.5 * kRate);
    const int n = static_cast<int>(1.2 * kRate);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_GT(static_cast<int>(r.output[c].size()), start + n);
        const double f0 = freq * (1.0 + 0.25 * c);
        const double measured = vnttest::ToneFrequency(r.output[c].data() + start, n, f0 * quantised, 20.0, kRate);
        EXPECT_NEAR(measured / f0, quantised, 2e-4) << "channel " << c << ": " << measured << " Hz";
        const double amplitude = vnttest::ToneAmplitude(r.output[c].data() + start, n, measured, kRate);
        EXPECT_NEAR(amplitude, 0.5, 0.05) << "channel " << c << ": level kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, MobilePitch, ::testing::Values(0.5f, 0.75f, 1.26f, 1.5f, 1.7f, 2.0f));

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
    EngineStreamOptions o = Blocks(512);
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

// A tone of `seconds`, then silence, so the output's tone length can be measured.
EngineSignal ToneBurst(double freq, double seconds, double totalSeconds)
{
    EngineSignal s = EngineSines(1, static_cast<int>(totalSeconds * kRate), freq, kRate, 0.5f);
    std::fill(s[0].begin() + static_cast<int>(seconds * kRate), s[0].end(), 0.0f);
    return s;
}

// Frames from the first to the last block above half the peak block level, after the latency.
int ToneLength(const std::vector<float>& x, int latency)
{
    const int block = 256;
    const std::vector<double> env =
        vnttest::BlockEnvelope(x.data() + latency, static_cast<int>(x.size()) - latency, block);
    double peak = 0.0;
    for (double v : env)
        peak = std::max(peak, v);
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(env.size()); ++i)
        if (env[i] > 0.5 * peak)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return (last - first + 1) * block;
}

struct StretchCase
{
    float stretch;
    int stages;
};

void PrintTo(const StretchCase& c, std::ostream* os)
{
    *os << "stretch " << c.stretch;
}

class MobileStretch : public ::testing::TestWithParam<StretchCase>
{
};

// Stretch changes the duration and leaves the pitch; 7 runs as a cascade of two stages of 3.5.
TEST_P(MobileStretch, DurationScalesAndPitchStays)
{
    const StretchCase c = GetParam();
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    float stretch = c.stretch;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    EXPECT_EQ(e.Core().GetNumOfStages(), c.stages);
    const double freq = 330.0;
    const double toneSeconds = 0.5;
    const EngineSignal input = ToneBurst(freq, toneSeconds, toneSeconds + 0.25);
    const EngineStreamResult r = EngineStream(*e.engine, input, Blocks(700));
    const double expectedLength = toneSeconds * kRate * stretch;
    EXPECT_NEAR(ToneLength(r.output[0], e->GetLatency()), expectedLength, 0.03 * expectedLength + 2048);
    const int mid = e->GetLatency() + static_cast<int>(expectedLength / 2);
    const int n = 8192;
    ASSERT_GT(static_cast<int>(r.output[0].size()), mid + n);
    const double measured = vnttest::ToneFrequency(r.output[0].data() + mid - n / 2, n, freq, 20.0, kRate);
    EXPECT_NEAR(measured / freq, 1.0, 2e-3) << "measured " << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Cases, MobileStretch,
                         ::testing::Values(StretchCase{0.5f, 1}, StretchCase{2.0f, 1}, StretchCase{3.0f, 1},
                                           StretchCase{7.0f, 2}));

// A freeze holds the tone; a factor asked for while frozen keeps it a steady tone (the frozen
// frame is resynthesised with advancing phases, not repeated as it is).
TEST(MobileEngine, FreezeHoldsTheToneAcrossAFactorChange)
{
    Mode2 e(1);
    ASSERT_EQ(e.result, kVntOk);
    const double freq = 440.0;
    const EngineSignal tone = EngineSines(1, 44100, freq, kRate, 0.5f);
    EngineStreamOptions o = Blocks(512);
    o.flush = false;
    EngineStream(*e.engine, tone, o);
    ASSERT_EQ(e->SetFreeze(true, false), kVntOk);
    float stretch = 1.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);

    std::vector<float> silence(4096, 0.0f), out(16384);
    float* in[] = {silence.data()};
    float* o2[] = {out.data()};
    std::vector<float> frozen;
    for (int i = 0; i < 60; ++i)
    {
        const int steps = e->GetNumOfProcessSteps();
        e->SetInput(in, e->GetFramesNeeded());
        for (int k = 0; k < steps; ++k)
            e->ProcessStep();
        const int n = e->GetOutput(o2);
        frozen.insert(frozen.end(), out.begin(), out.begin() + n);
    }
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

// Allocation hooks that fail after a set number of blocks.
int allowedBlocks = 0;
void* FailingAllocate(std::size_t bytes, std::size_t alignment)
{
    if (allowedBlocks-- <= 0)
        return nullptr;
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void FailingDeallocate(void* p)
{
    std::free(p);
}

TEST(MobileEngine, EveryFailedAllocationGivesOutOfMemoryAndNoEngine)
{
    vntfInitVectorOps(-1);
    int failures = 0;
    for (int allowed = 0; allowed < 1000; ++allowed)
    {
        allowedBlocks = allowed;
        const vntAllocationHooks_t previous =
            vntSetAllocationHooks(vntAllocationHooks_t{FailingAllocate, nullptr, FailingDeallocate});
        CTessalineProV3DirectIf* engine = nullptr;
        const int result = CTessalineProV3DirectIf::CreateInstance(&engine, 2, 44100.0f, kVntEngineMobile, 0.1f);
        if (result == kVntOk)
        {
            EXPECT_NE(engine, nullptr);
            CTessalineProV3DirectIf::DestroyInstance(engine); // with the hooks that made it
            vntSetAllocationHooks(previous);
            break;
        }
        vntSetAllocationHooks(previous);
        ++failures;
        EXPECT_EQ(result, kVntOutOfMemory) << "after " << allowed << " blocks";
        EXPECT_EQ(engine, nullptr) << "after " << allowed << " blocks";
    }
    EXPECT_GT(failures, 10) << "creation makes many blocks; each failure point was tried";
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
