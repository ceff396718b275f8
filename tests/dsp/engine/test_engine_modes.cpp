// What every engine mode must do, one table over the modes (0 hybrid, 1 phase vocoder,
// 2 mobile), measured on the output: latency after creation and reset, the input passed
// through at pitch 1, tones moved by the factor actually used, durations scaled by the
// stretch, and host block sizes that change nothing. Each case prints its mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "engine/CTessalineCoreBase.h"
#include "hybrid/CTessalineProCore.h"
#include "mobile/CTessalineEffV3mobileCore.h"
#include "engine/CTessalineEffV3Core.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;

bool AllFinite(const EngineSignal& x)
{
    for (const auto& ch : x)
        for (float v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}

bool IsCoreOfMode(int mode, CTessalineCoreBase& core)
{
    switch (mode)
    {
    case kVntEnginePhaseVocoder:
        return dynamic_cast<CTessalineEffV3Core*>(&core) != nullptr;
    case kVntEngineMobile:
        return dynamic_cast<CTessalineEffV3mobileCore*>(&core) != nullptr;
    default:
        return dynamic_cast<CTessalineProCore*>(&core) != nullptr;
    }
}

// A tone of `seconds`, then silence, so the output's tone length can be measured.
EngineSignal ToneBurst(int channels, double freq, double seconds, double totalSeconds)
{
    const int total = static_cast<int>(totalSeconds * kRate);
    const int on = static_cast<int>(seconds * kRate);
    EngineSignal s = EngineSines(channels, total, freq, kRate, 0.5f);
    for (auto& ch : s)
        std::fill(ch.begin() + on, ch.end(), 0.0f);
    return s;
}

// Frames from the first to the last block whose RMS is above half the tone's RMS. The
// output before the latency is start-up residue that callers drop, so it is skipped.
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

// ---- Latency ----

struct LatencyCase
{
    int mode;
    float rate;
    int latency;
};

void PrintTo(const LatencyCase& c, std::ostream* os)
{
    *os << ModeName(c.mode) << " at " << c.rate << " Hz";
}

class EngineModeLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P(EngineModeLatency, AfterCreationAndReset)
{
    const LatencyCase c = GetParam();
    ModeEngine e(c.mode, 2, c.rate);
    ASSERT_EQ(e.result, kVntOk);
    EXPECT_TRUE(IsCoreOfMode(c.mode, e.Core()));
    EXPECT_EQ(e->GetLatency(), c.latency);
    EXPECT_EQ(e->Reset(), -c.latency);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EngineModeLatency,
    ::testing::Values(LatencyCase{1, 22050.0f, 1026}, LatencyCase{1, 44100.0f, 2050}, LatencyCase{1, 48000.0f, 2050},
                      LatencyCase{1, 96000.0f, 4098}, LatencyCase{2, 22050.0f, 1026}, LatencyCase{2, 44100.0f, 2050},
                      LatencyCase{2, 48000.0f, 2050}, LatencyCase{2, 96000.0f, 4098}));

// ---- Pitch 1 passes the input through ----

struct PassCase
{
    int mode;
    int channels;
    bool setFactor;   // ask for pitch 1 first (else straight from the factory)
    int analysisHop;  // the hop that results
    int block;        // host block
    int total;        // input frames
    uint32_t seed;
    // Frames at the start that come out faded in: the stream's first frames are only
    // pre-analysed, and the mobile core's gain counts every frame overlapping a sample.
    int fadeIn;
    float tolerance; // largest sample difference after the fade-in
};

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << ModeName(c.mode) << ", " << c.channels << " ch" << (c.setFactor ? ", pitch 1 asked" : "");
}

class EngineModePassThrough : public ::testing::TestWithParam<PassCase>
{
};

TEST_P(EngineModePassThrough, OutputIsTheInputDelayedByTheLatency)
{
    const PassCase c = GetParam();
    ModeEngine e(c.mode, c.channels);
    ASSERT_EQ(e.result, kVntOk);
    if (c.setFactor)
    {
        float stretch = 1.0f;
        ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    }
    EXPECT_EQ(e.Core().GetAnalysisHopSize(), c.analysisHop);
    const int latency = e->GetLatency();
    ASSERT_EQ(latency, 2050);
    const EngineSignal input = EngineNoise(c.channels, c.total, c.seed, 0.5f);
    const EngineStreamResult r = EngineStream(*e.engine, input, FixedBlocks(c.block));
    ASSERT_TRUE(r.flushEnded);
    ASSERT_GE(static_cast<int>(r.output[0].size()), c.total + latency) << "output as long as the input";
    ASSERT_TRUE(AllFinite(r.output));
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const float* out = r.output[ch].data() + latency;
        const float* in = input[ch].data();
        EXPECT_LT(EngineMaxDifference(out + c.fadeIn, in + c.fadeIn, c.total - c.fadeIn), c.tolerance)
            << "channel " << ch;
        if (c.fadeIn > 0)
        {
            EXPECT_NEAR(vnttest::Db(vnttest::Rms(out, c.fadeIn), vnttest::Rms(in, c.fadeIn)), -0.5, 0.5) << "fade-in";
        }
        EXPECT_LT(vnttest::PeakAbs(r.output[ch].data(), latency), 1e-4) << "only start-up residue before the latency";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineModePassThrough,
                         ::testing::Values(PassCase{0, 1, true, 512, 512, 2560 + 200 * 512, 17, 0, 2e-6f},
                                           PassCase{0, 2, true, 512, 512, 2560 + 200 * 512, 17, 0, 2e-6f},
                                           PassCase{1, 2, false, 512, 512, 2048 + 100 * 512, 5, 0, 1e-5f},
                                           PassCase{2, 2, false, 512, 700, 2048 + 60 * 1024, 7, 2048, 5e-5f},
                                           PassCase{2, 2, true, 1024, 700, 2048 + 60 * 1024, 7, 2048, 5e-5f}));

// ---- Tones move by the factor actually used ----

struct PitchCase
{
    int mode;
    int channels;
    float pitch;
    bool exactPitch; // the overload that keeps the pitch (else the stretch stays exactly 1)
    int analysisHop; // at 44.1 kHz, for the quantisation
    double freq;     // channel c plays freq x (1 + 0.25 c)
    double seconds;
    double measureSeconds; // from 0.5 s on
};

void PrintTo(const PitchCase& c, std::ostream* os)
{
    *os << ModeName(c.mode) << ", pitch " << c.pitch << (c.exactPitch ? " exact" : " quantised");
}

class EngineModePitch : public ::testing::TestWithParam<PitchCase>
{
};

// The vocoder stretches by synthesis hop / analysis hop (whole frames), the resampler reads
// at the pitch factor: an exact pitch changes the stretch, an exact stretch quantises the
// pitch to the hop ratio. The tone moves by exactly that on every channel, its level kept.
TEST_P(EngineModePitch, ToneMovesByTheFactorActuallyUsed)
{
    const PitchCase c = GetParam();
    ModeEngine e(c.mode, c.channels);
    ASSERT_EQ(e.result, kVntOk);
    float stretch = 1.0f;
    float pitch = c.pitch;
    if (c.exactPitch)
        ASSERT_EQ(e->SetStretchPitchFactor(stretch, float(c.pitch), false), kVntOk);
    else
        ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const int hop = c.analysisHop;
    const float realised = std::floor(static_cast<float>(hop) * c.pitch) / static_cast<float>(hop);
    if (c.exactPitch)
    {
        EXPECT_FLOAT_EQ(stretch, realised / c.pitch);
    }
    else
    {
        EXPECT_FLOAT_EQ(pitch, realised);
        EXPECT_EQ(stretch, 1.0f);
    }
    const double ratio = c.exactPitch ? c.pitch : realised;
    EXPECT_EQ(e->GetLatency(), 2 + static_cast<int>(std::floor(2048.0f / static_cast<float>(ratio))));

    const EngineSignal input = EngineSines(c.channels, static_cast<int>(c.seconds * kRate), c.freq, kRate, 0.5f);
    const EngineStreamResult r = EngineStream(*e.engine, input, FixedBlocks(1024));
    const int start = static_cast<int>(0.5 * kRate);
    const int n = static_cast<int>(c.measureSeconds * kRate);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        ASSERT_GT(static_cast<int>(r.output[ch].size()), start + n);
        const double f0 = c.freq * (1.0 + 0.25 * ch);
        const double measured = vnttest::ToneFrequency(r.output[ch].data() + start, n, f0 * ratio, 20.0, kRate);
        EXPECT_NEAR(measured / f0, ratio, 2e-4) << "channel " << ch << ": " << measured << " Hz";
        const double amplitude = vnttest::ToneAmplitude(r.output[ch].data() + start, n, measured, kRate);
        EXPECT_NEAR(amplitude, 0.5, 0.05) << "channel " << ch << ": level kept";
    }
}

// The phase-vocoder core's analysis hop is 512 up to a factor of 2.2; the mobile core's is
// 1024 up to 1.5, then 512.
PitchCase VocoderPitch(float pitch, bool exact)
{
    return PitchCase{kVntEnginePhaseVocoder, 1, pitch, exact, 512, 440.0, 3.0, 1.5};
}
PitchCase MobilePitch(float pitch)
{
    return PitchCase{kVntEngineMobile, 2, pitch, false, pitch <= 1.5f ? 1024 : 512, 330.0, 2.5, 1.2};
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineModePitch,
                         ::testing::Values(VocoderPitch(1.5f, true), VocoderPitch(0.5f, true),
                                           VocoderPitch(0.75f, true), VocoderPitch(1.26f, true),
                                           VocoderPitch(1.26f, false), VocoderPitch(1.001f, true),
                                           VocoderPitch(1.001f, false), VocoderPitch(2.0f, true),
                                           MobilePitch(0.5f), MobilePitch(0.75f), MobilePitch(1.26f),
                                           MobilePitch(1.5f), MobilePitch(1.7f), MobilePitch(2.0f)));

// ---- Stretch scales the duration ----

struct StretchCase
{
    int mode;
    float stretch;
    float pitch;
    int stages;
    float realisedTotal; // stretch x pitch after quantisation
};

void PrintTo(const StretchCase& c, std::ostream* os)
{
    *os << ModeName(c.mode) << ", stretch " << c.stretch << " pitch " << c.pitch;
}

class EngineModeStretch : public ::testing::TestWithParam<StretchCase>
{
};

// Stretch changes the duration and leaves the pitch; above 6 the factor runs in a cascade:
// 7 = 2 x 3.5 (hop 128 -> 448), 8 = 3 x 2.664 (128 -> 341).
TEST_P(EngineModeStretch, DurationScalesAndPitchStays)
{
    const StretchCase c = GetParam();
    ModeEngine e(c.mode, 1);
    ASSERT_EQ(e.result, kVntOk);
    float stretch = c.stretch;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, float(c.pitch), false), kVntOk);
    EXPECT_EQ(e.Core().GetNumOfStages(), c.stages);
    EXPECT_NEAR(stretch * c.pitch, c.realisedTotal, 1e-5f);

    const double freq = 330.0;
    const double toneSeconds = 0.5;
    const EngineSignal input = ToneBurst(1, freq, toneSeconds, toneSeconds + 0.25);
    const EngineStreamResult r = EngineStream(*e.engine, input, FixedBlocks(700));
    const double expectedLength = toneSeconds * kRate * stretch;
    EXPECT_NEAR(ToneLength(r.output[0], e->GetLatency()), expectedLength, 0.03 * expectedLength + 2048);
    // Middle of the stretched tone.
    const int mid = e->GetLatency() + static_cast<int>(expectedLength / 2);
    const int n = 8192;
    ASSERT_GT(static_cast<int>(r.output[0].size()), mid + n);
    const double measured = vnttest::ToneFrequency(r.output[0].data() + mid - n / 2, n, freq * c.pitch, 20.0, kRate);
    EXPECT_NEAR(measured / (freq * c.pitch), 1.0, 2e-3) << "measured " << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineModeStretch,
                         ::testing::Values(StretchCase{1, 2.0f, 1.0f, 1, 2.0f}, StretchCase{1, 7.0f, 1.0f, 2, 7.0f},
                                           StretchCase{1, 8.0f, 1.0f, 3, 3 * 341.0f / 128.0f},
                                           StretchCase{1, 4.0f, 2.0f, 3, 3 * 341.0f / 128.0f},
                                           StretchCase{1, 0.5f, 1.0f, 1, 0.5f}, StretchCase{2, 0.5f, 1.0f, 1, 0.5f},
                                           StretchCase{2, 2.0f, 1.0f, 1, 2.0f}, StretchCase{2, 3.0f, 1.0f, 1, 3.0f},
                                           StretchCase{2, 7.0f, 1.0f, 2, 7.0f}));

// ---- Host blocks change nothing ----

struct BlocksCase
{
    int mode;
    float pitch;
    float formant; // 0: not set
    int largestBlock;
    uint32_t seeds[2]; // per-block and bulk input
};

void PrintTo(const BlocksCase& c, std::ostream* os)
{
    *os << ModeName(c.mode) << ", pitch " << c.pitch;
}

class EngineModeBlocks : public ::testing::TestWithParam<BlocksCase>
{
};

// Host blocks only decide when cycles run: random splits, handed in block by block or all
// at once into the engine's queue, give the same samples as fixed blocks of 512. The input
// has a band above the hybrid's crossover and noise on one channel.
TEST_P(EngineModeBlocks, RandomHostBlocksGiveTheSameOutputAsFixedBlocks)
{
    const BlocksCase c = GetParam();
    // Whole cycles of every mode after its start (2048 or 2560 frames; hops 512 or 1024), so
    // that the last host block leaves nothing behind.
    const int frames = 2048 + 112 * 1024;
    EngineSignal input{vnttest::MakeSine(196.0, kRate, frames, 0.3), vnttest::MakeSine(247.0, kRate, frames, 0.3)};
    const std::vector<float> noise = vnttest::MakeNoise(5, frames, 0.05f);
    for (int i = 0; i < frames; ++i)
    {
        input[0][i] += 0.1f * std::sin(2.0f * static_cast<float>(M_PI) * 2500.0f * i / kRate);
        input[1][i] += noise[i];
    }
    auto run = [&](const EngineStreamOptions& o) {
        ModeEngine e(c.mode, 2);
        EXPECT_EQ(e.result, kVntOk);
        float pitch = c.pitch;
        EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
        if (c.formant > 0.0f)
            e->SetFormantFactor(c.formant);
        return EngineStream(*e.engine, input, o).output;
    };
    const EngineSignal reference = run(FixedBlocks(512));
    ASSERT_GT(reference[0].size(), static_cast<size_t>(frames / 2));
    for (bool bulk : {false, true})
    {
        const uint32_t seed = c.seeds[bulk ? 1 : 0];
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> size(1, c.largestBlock);
        EngineStreamOptions o;
        o.nextBlock = [&](int) { return size(rng); };
        o.bulk = bulk;
        EXPECT_EQ(run(o), reference) << "bulk " << bulk << " SEED=" << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineModeBlocks,
                         ::testing::Values(BlocksCase{0, 0.75f, 1.2f, 4096, {72u, 71u}},
                                           BlocksCase{1, 0.75f, 0.0f, 8192, {98u, 99u}},
                                           BlocksCase{2, 0.75f, 0.0f, 8192, {96u, 97u}}));
} // namespace
