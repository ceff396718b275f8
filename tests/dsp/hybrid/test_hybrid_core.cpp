// The hybrid engine (mode 0) at its edges: creation by the factory, sizes, latency, the
// factor rules with crossover and cut-off, the formant and envelope setters, freeze and
// reset. The identity at pitch 1 is in test_engine_modes with every mode.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/CTessalineEffV3Core.h"
#include "engine/CTessalineProV3Direct.h"
#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "vntResult.h"

namespace
{
// Rate handed explicitly to the factory test; the later fixtures built without a rate still expect
// the 44100 Hz sizes (1024-frame splitter, 4096-point frame).
constexpr float kRate = 44100.0f;

using Hybrid = HybridEngine;

// Each listed mode must yield the hybrid core. At 44100 Hz the first cycle needs half the splitter
// plus half the FFT (512 + 2048), and the latency is the FFT half plus two (2048 + 2).
TEST(HybridCore, FactoryBuildsTheHybridForModeZeroAndUnknownModes)
{
    for (int mode : {0, 7, -1, 3})
    {
        Hybrid e(2, kRate, mode);
        ASSERT_EQ(e.result, kVntOk) << mode;
        ASSERT_NE(dynamic_cast<CTessalineProCore*>(&e.Core()), nullptr) << mode;
        EXPECT_EQ(e->GetInitialFramesNeeded(), 512 + 2048) << mode;
        EXPECT_EQ(e->GetLatency(), 2050) << mode;
    }
}

// The FFT frame doubles with the rate band, the splitter is a quarter of it, and the latency is
// fft / 2 + 2, e.g. 8192 / 2 + 2 = 4098 at 96 kHz.
TEST(HybridCore, SizesAtCommonRates)
{
    struct
    {
        float rate;
        int fft;
        int splitter;
        int latency;
    } cases[] = {{22050.0f, 2048, 512, 1026}, {44100.0f, 4096, 1024, 2050}, {48000.0f, 4096, 1024, 2050},
                 {96000.0f, 8192, 2048, 4098}};
    for (const auto& c : cases)
    {
        Hybrid e(1, c.rate);
        ASSERT_EQ(e.result, kVntOk) << c.rate;
        CTessalineProCore& core = e.Core();
        EXPECT_EQ(core.GetFFTSize(), c.fft);
        EXPECT_EQ(core.GetSplitterSize(), c.splitter);
        EXPECT_EQ(core.GetMinHopSize(), c.splitter / 2);
        EXPECT_EQ(core.GetNestedHopsPerCycle(), 1);
        EXPECT_EQ(e->GetLatency(), c.latency) << c.rate;
        EXPECT_EQ(e->GetInitialFramesNeeded(), c.splitter / 2 + c.fft / 2);
        // Reset reports minus the latency, so a caller can use it directly as a start offset.
        EXPECT_EQ(e->Reset(), -c.latency);
        // Three fixed steps, the nested engine's five per channel plus its output, the close.
        EXPECT_EQ(e->GetNumOfProcessSteps(), 4 + 5 + 1);
        EXPECT_EQ(core.GetCrossoverFrequency(), 1500.0f);
    }
}

// At stretch 1, pitch 2, the cut-off is Nyquist / pitch (22050 / 2 = 11025). The synthesis hop is
// the analysis hop times the factor (512 × 2 = 1024), and the blocks follow the hops.
TEST(HybridCore, FactorRulesCrossoverAndCutOff)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineProCore& core = e.Core();
    float s = 1.0f, p = 2.0f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 0);
    EXPECT_EQ(core.GetCutOffFrequency(), 11025.0f);
    EXPECT_EQ(core.GetCrossoverFrequency(), 1500.0f) << "the stretch is 1";
    EXPECT_EQ(core.GetAnalysisHopSize(), 512);
    EXPECT_EQ(core.GetSynthesisHopSize(), 1024);
    EXPECT_EQ(core.GetOutputBlockSize(), 1024);
    EXPECT_EQ(core.GetInputBlockSize(), 512);

    s = 3.0f;
    p = 1.0f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 0);
    EXPECT_FLOAT_EQ(core.GetCrossoverFrequency(), 12000.0f);
    // At stretch 3 each nested hop is 256 in and 256 × 3 = 768 out. Two of them fill one 512-frame
    // splitter hop, so a cycle's output is 2 × 768.
    EXPECT_EQ(core.GetAnalysisHopSize(), 256) << "factor 3: hop N/16";
    EXPECT_EQ(core.GetNestedHopsPerCycle(), 2) << "two nested hops fill one splitter hop";
    EXPECT_EQ(core.GetOutputBlockSize(), 2 * 768);
    s = 4.0f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 0);
    EXPECT_FLOAT_EQ(core.GetCrossoverFrequency(), 22050.0f) << "40500 Hz capped at Nyquist";

    // Below the minimum factor nothing changes.
    const float before = core.GetInternalStretchFactor();
    // A stretch of 0.05 is refused with code 2. The internal factor keeps its previous value and
    // the caller's variable is not rewritten.
    s = 0.05f;
    p = 1.0f;
    EXPECT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 2);
    EXPECT_EQ(core.GetInternalStretchFactor(), before);
    EXPECT_EQ(s, 0.05f);

    // An exact stretch quantises the pitch to the hop ratio, written back.
    float pitch = 1.26f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    EXPECT_FLOAT_EQ(pitch, std::floor(512 * 1.26f) / 512.0f);
}

// The formant and envelope setters hand their values to the core as given (a factor of 0
// would collapse the formant correction); the splitter clamps the order to its range.
TEST(HybridCore, FormantAndEnvelopeSettersForwardTheirValues)
{
    // Orders are clamped to [16, 256], where 256 is a quarter of the 1024-frame splitter. Reset
    // restores only the formant factor.
    Hybrid e(1);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineProCore& core = e.Core();
    EXPECT_EQ(core.GetFormantFactor(), 1.0f);
    EXPECT_EQ(e->SetFormantFactor(1.5f), 0);
    EXPECT_EQ(core.GetFormantFactor(), 1.5f);
    EXPECT_EQ(e->SetEnvelopeOrder(64), 0);
    EXPECT_EQ(core.GetEnvelopeOrder(), 64);
    EXPECT_EQ(e->SetEnvelopeOrder(8), 0);
    EXPECT_EQ(core.GetEnvelopeOrder(), 16) << "at least 16";
    EXPECT_EQ(e->SetEnvelopeOrder(10000), 0);
    EXPECT_EQ(core.GetEnvelopeOrder(), 256) << "at most a quarter of the splitter frame";
    e->Reset();
    EXPECT_EQ(core.GetFormantFactor(), 1.0f) << "a reset returns the formant factor to 1";
    EXPECT_EQ(core.GetEnvelopeOrder(), 256) << "and keeps the order";
}

// GetMaxFramesNeeded must be a pure query. Even with hops pushed off their table by
// SetHopSizeFactor(2), calling it twice leaves every hop, block size and internal factor as it
// was.
TEST(HybridCore, MaxFramesNeededChangesNothing)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineProCore& core = e.Core();
    float s = 1.0f, p = 1.5f;
    ASSERT_EQ(core.SetStretchPitchFactor(&s, &p, false, false), 0);
    core.SetHopSizeFactor(2.0f); // hops off the table, as during a pre-roll
    CTessalineEffV3Core& nested = *core.GetNestedCore();
    const int ha = nested.GetAnalysisHopSize(), hs = nested.GetSynthesisHopSize();
    const int in = core.GetInputBlockSize(), out = core.GetOutputBlockSize();
    const float internal = core.GetInternalStretchFactor();
    const int first = e->GetMaxFramesNeeded();
    EXPECT_EQ(e->GetMaxFramesNeeded(), first);
    EXPECT_EQ(nested.GetAnalysisHopSize(), ha);
    EXPECT_EQ(nested.GetSynthesisHopSize(), hs);
    // The core reports the nested engine's hops as its own.
    EXPECT_EQ(core.GetAnalysisHopSize(), ha);
    EXPECT_EQ(core.GetSynthesisHopSize(), hs);
    EXPECT_EQ(core.GetInputBlockSize(), in);
    EXPECT_EQ(core.GetOutputBlockSize(), out);
    EXPECT_EQ(core.GetInternalStretchFactor(), internal);
    // The maximum must exceed the first cycle's 512 + 2048 = 2560 frames, since the off-table hops
    // need more.
    EXPECT_GT(first, 2560);
}

// Freezing with analysis on must, once audio has streamed, disable the second input so only the
// vocoder's output remains.
TEST(HybridCore, FreezeSwitchesTheSecondInputOffAndTheWrapperReachesIt)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineProCore& core = e.Core();
    ASSERT_EQ(e->SetFreeze(true, true), kVntOk);
    EXPECT_TRUE(core.IsFrozen());
    EXPECT_TRUE(core.IsFreezeAnalysing());
    const EngineSignal tone = EngineChannels(std::vector<float>(44100, 0.1f), 2);
    EngineStream(*e.engine, tone, HostPlayback());
    EXPECT_FALSE(core.IsSecondInputEnabled()) << "frozen with analysis: the vocoder's output alone";
    ASSERT_EQ(e->SetFreeze(false, false), kVntOk);
    EXPECT_FALSE(core.IsFrozen());
    // A cascade refuses the freeze.
    float s = 8.0f;
    // Stretch 8 puts the engine in a cascade, where a freeze request returns kVntInvalidArgument
    // and leaves the core unfrozen.
    ASSERT_EQ(e->SetStretchPitchFactor(s, 1.0f, false), kVntOk);
    EXPECT_EQ(e->SetFreeze(true, false), kVntInvalidArgument);
    EXPECT_FALSE(core.IsFrozen());
}

} // namespace

namespace
{
// Other rates scale the frame, the splitter and the hops: the shift still lands.
TEST(HybridCore, ShiftsAtOtherSampleRates)
{
    for (float rate : {22050.0f, 48000.0f, 96000.0f})
    {
        Hybrid e(2, rate);
        ASSERT_EQ(e.result, kVntOk) << rate;
        float pitch = 1.5f;
        ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
        const int frames = static_cast<int>(1.5 * rate);
        std::vector<float> x(static_cast<size_t>(frames), 0.0f);
        // Harmonics of 200 Hz with amplitude 0.2 / h, kept below a fifth of the rate; at 22050 Hz
        // h runs 1 to 22 (4400 < 4410).
        for (int h = 1; h * 200.0 < 0.2 * rate; ++h)
            for (int i = 0; i < frames; ++i)
                x[i] += static_cast<float>(0.2 / h * std::sin(2.0 * M_PI * 200.0 * h * i / rate));
        const EngineStreamResult r = EngineStream(*e.engine, EngineChannels(x, 2), HostPlayback());
        ASSERT_TRUE(EngineAllFinite(r.output));
        const std::vector<float>& y = r.output[1];
        // Pitch is read on channel 1 over the last half second. The size check demands more than a
        // second of output, so that window lies clear of the start.
        const int n = static_cast<int>(0.5 * rate);
        ASSERT_GT(static_cast<int>(y.size()), 2 * n) << rate;
        const double f = vnttest::ToneFrequency(y.data() + y.size() - n, n, 200.0 * pitch, 10.0, rate);
        // A 1.5 shift of 200 Hz must land at 300 Hz within 2 cents at every rate.
        EXPECT_NEAR(vnttest::Cents(f, 200.0 * pitch), 0.0, 2.0) << rate;
    }
}
} // namespace
