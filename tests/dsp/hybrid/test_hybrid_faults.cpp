// Hybrid engine faults that are mended: a full-band queue that runs dry inside a cycle, a
// cycle without pitch marks, and steps driven one by one.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/CTessalineProV3Direct.h"
#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;

using Hybrid = HybridEngine;

// Harmonics of 220 Hz up to 5 kHz: plenty of band above the crossover.
std::vector<float> BrightTone(int frames)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    for (int h = 1; h * 220.0 < 5000.0; ++h)
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(0.3 / h * std::sin(2.0 * M_PI * 220.0 * h * i / kRate));
    return x;
}

// At stretch 2.5 a cycle runs two nested hops of 256 frames on one 512-frame split. A
// change to stretch 4 after the first hop asks for four hops of 128: the queue holds two
// of them. The hops that cannot run leave silence in the cycle's output, not the stretched
// high band that workBuffer held there.
TEST(HybridFaults, DryFullBandQueueGivesSilence)
{
    Hybrid e(1);
    ASSERT_EQ(e.result, kVntOk);
    CTessalineProCore& core = e.Core();
    // First at stretch 4, so that the whole of a long output block has held sound.
    float stretch = 4.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    const std::vector<float> tone = BrightTone(static_cast<int>(0.7 * kRate));
    EngineStream(*e.engine, EngineChannels(tone, 1), HostPlayback());
    stretch = 2.5f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    ASSERT_EQ(core.GetAnalysisHopSize(), 256);
    ASSERT_EQ(core.GetNestedHopsPerCycle(), 2);
    EngineStream(*e.engine, EngineChannels(tone, 1), HostPlayback());

    std::vector<float> in(tone.begin(), tone.begin() + 4096), out(16384, 1.0f);
    float* ip[] = {in.data()};
    float* op[] = {out.data()};
    const int need = e->GetFramesNeeded();
    ASSERT_EQ(need, 512);
    e->SetInput(ip, need);
    // Split, marks, stretch, then the first nested hop: its five steps and its output.
    for (int k = 0; k < 3 + 6; ++k)
        e->ProcessStep();
    const int firstHop = core.GetSynthesisHopSize();
    stretch = 4.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
    ASSERT_EQ(core.GetNestedHopsPerCycle(), 4);
    const int hop = core.GetSynthesisHopSize();
    const int steps = e->GetNumOfProcessSteps();
    int ran = 0;
    while (e->GetOutput(op) == 0 && ran < steps)
    {
        e->ProcessStep();
        ++ran;
    }
    const int produced = e->GetNumOfOutputFrames();
    ASSERT_EQ(produced, 4 * hop) << "the cycle ends with the new output block (pitch 1)";
    // Two more hops ran on the queued frames; the fourth found the queue dry.
    const int written = firstHop + 2 * hop;
    ASSERT_LT(written, produced);
    EXPECT_GT(vnttest::Rms(out.data(), written - 4), 1e-3) << "the hops that ran carry the tone";
    EXPECT_EQ(vnttest::PeakAbs(out.data() + written + 2, produced - written - 2), 0.0)
        << "silence where no hop wrote (after the resampler's two frames)";
}

// Driven without a start, the first cycles find only the list's first mark: their high band
// is silence and the output stays finite and within the input's level.
TEST(HybridFaults, CyclesWithoutMarksStayClean)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 2.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const std::vector<float> tone = BrightTone(8192);
    std::vector<std::vector<float>> out(2, std::vector<float>(8192));
    float* op[] = {out[0].data(), out[1].data()};
    int offset = 0;
    double peak = 0.0;
    bool finite = true;
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        const int need = e->GetFramesNeeded();
        float* ip[] = {const_cast<float*>(tone.data()) + offset, const_cast<float*>(tone.data()) + offset};
        const int steps = e->GetNumOfProcessSteps();
        e->SetInput(ip, need);
        offset += need;
        for (int k = 0; k < steps; ++k)
            e->ProcessStep();
        const int n = e->GetOutput(op);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite(out[c][i]);
                peak = std::max(peak, static_cast<double>(std::fabs(out[c][i])));
            }
    }
    EXPECT_GT(e.Core().GetMissingMarkCycles(), 0) << "the path was taken";
    EXPECT_TRUE(finite);
    EXPECT_LT(peak, 1.5 * vnttest::PeakAbs(tone.data(), static_cast<int>(tone.size())));
}
} // namespace
