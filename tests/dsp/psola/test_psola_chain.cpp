/*
 * Tests CPSOLAAnalysis and CPSOLASynthesis sharing one CPitchMarks list, through the Chain helper.
 * Run streams each block first to the analysis and then to the synthesis. It collects output only
 * once `delay` input frames have gone in, and trims old marks while keeping the synthesis indices
 * in step. RunOnNeed marks the whole input first and then hands the synthesis as much input as it
 * asks for. The two tests check exact rebuilding of a voice-like band, and the click counts and
 * tone level under stretching, with and without transient mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "support/PsolaMarkSignals.h"

using PSOLASynthForTessalineProV3::CPSOLASynthesis;
using PSOLASynthForTessalineProV3::CPSOLASynthesisIf;

namespace
{
// Analysis and synthesis on one mark list, streamed as the engine drives them: each block
// goes to the analysis, then to the synthesis, which runs `delay` frames behind.
struct Chain
{
    explicit Chain(float rate)
    {
        EXPECT_EQ(CPitchMarks::CreateInstance(&marks), 0);
        // Reserves room for the marks before any are added; a reserved list is not reallocated
        // when its front is trimmed with KeepLast.
        EXPECT_EQ(marks->SetCapacity(2048), 0);
        EXPECT_EQ(CPSOLAAnalysis::CreateInstance(&analysis, marks, rate, -1, 1, false, 1, 16384), 0);
        EXPECT_EQ(CPSOLASynthesis::CreateInstance(&synth, marks, 0, 1, 65536), 0);
        synth->Reset();
    }
    ~Chain()
    {
        CPSOLASynthesis::DestroyInstance(&synth);
        CPSOLAAnalysis::DestroyInstance(&analysis);
        CPitchMarks::DestroyInstance(&marks);
    }
    std::vector<float> Run(const std::vector<float>& x, int block, int delay)
    {
        std::vector<float> y, out(static_cast<size_t>(block));
        size_t at = 0;
        bool started = false;
        while (at + static_cast<size_t>(block) <= x.size())
        {
            const float* in[1] = {x.data() + at};
            float* o[1] = {out.data()};
            analysis->Process(in, block);
            // Before the delay is reached the synthesis is asked for no output, and nothing is
            // collected.
            synth->SetOutputBlockOnly(started ? block : 0);
            EXPECT_EQ(synth->Process(in, block, o), 0) << "at " << at;
            if (started)
                y.insert(y.end(), out.begin(), out.end());
            at += static_cast<size_t>(block);
            // `started` is updated after advancing, so with delay 4096 and block 256 the first
            // block collected is the 17th. That block reads input from 4096, which makes y[0] line
            // up with x[0].
            started = at >= static_cast<size_t>(delay);
            // Once more than 256 marks exist and the synthesis has moved past index 128, the
            // oldest 128 are dropped. The synthesis indices shift by the same amount so they keep
            // pointing at the same marks.
            if (marks->GetCount() > 256 && synth->GetPreviousMarkIndex() > 128)
            {
                marks->KeepLast(marks->GetCount() - 128);
                synth->ShiftMarkIndices(-128);
            }
        }
        return y;
    }
    // Marks the whole input first, then lets the synthesis take the input it asks for.
    std::vector<float> RunOnNeed(const std::vector<float>& x, int block, size_t outputLength)
    {
        const float* all[1] = {x.data()};
        analysis->Process(all, static_cast<int>(x.size()));
        analysis->Flush();
        std::vector<float> y, out(static_cast<size_t>(block));
        size_t at = 0;
        while (y.size() < outputLength)
        {
            // SetOutputBlock returns how much input the synthesis wants. A negative answer is
            // clamped to 0, and the request is capped at the input that is left.
            const int need = std::min<int>(std::max(0, synth->SetOutputBlock(block)), static_cast<int>(x.size() - at));
            const float* in[1] = {x.data() + at};
            float* o[1] = {out.data()};
            // A non-zero return stops the loop, so the output can come out shorter than asked for.
            if (synth->Process(in, need, o) != 0)
                break;
            at += static_cast<size_t>(need);
            y.insert(y.end(), out.begin(), out.end());
        }
        return y;
    }
    CPitchMarks* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    CPSOLASynthesisIf* synth = nullptr;
};

// Counts only the samples where |y| first rises above 0.6, so a click that spans several loud
// samples counts once.
int CountClicks(const std::vector<float>& y)
{
    int n = 0;
    for (size_t i = 0; i < y.size(); ++i)
        n += std::fabs(y[i]) > 0.6f && (i == 0 || std::fabs(y[i - 1]) <= 0.6f);
    return n;
}

// Level of y away from its clicks, dB relative to `reference` (a mean square).
double ToneLevelDb(const std::vector<float>& y, double reference)
{
    double e = 0.0;
    int count = 0;
    // Stopping 40 samples short of each end keeps the window in the loop below inside y.
    for (size_t i = 40; i + 40 < y.size(); ++i)
    {
        bool near = false;
        // A sample is left out when any sample within 40 of it is above 0.6 in magnitude.
        for (size_t j = i - 40; j <= i + 40 && !near; ++j)
            near = std::fabs(y[j]) > 0.6f;
        if (!near)
        {
            e += double(y[i]) * y[i];
            ++count;
        }
    }
    return 10.0 * std::log10(e / count / reference);
}
} // namespace

TEST(PsolaChain, MarksFromTheAnalysisRebuildTheVoiceBandExactly)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        const auto x = psolatest::VoiceLikeHighBand(rate, 3 * static_cast<int>(rate));
        Chain chain(rate);
        const int delay = 4096;
        const auto y = chain.Run(x, 256, delay);
        // The delay is 4096 frames, so the collected output must still cover more than half of the
        // input.
        ASSERT_GT(y.size(), x.size() / 2);
        double e = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            e = std::max(e, std::fabs(double(y[i]) - x[i]));
        EXPECT_LT(e, 1e-5) << "rate " << rate;
    }
}

// Onsets flagged by the analysis are copied once instead of being repeated or skipped with
// their period, and the level around them stays that of the input.
TEST(PsolaChain, TransientModeKeepsEachClickOnce)
{
    // Clicks are added at 3000, 7410, 11820 and so on, every 4410 samples.
    const int length = 88200, spacing = 4410;
    auto x = psolatest::HarmonicTone(200, length, 8, 0.1f);
    for (int n = 3000; n < length; n += spacing)
        x[static_cast<size_t>(n)] += 1.0f;
    // Measures the mean square over the first 2000 samples, which come before the first click at
    // 3000.
    double reference = 0.0;
    for (int i = 0; i < 2000; ++i)
        reference += double(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)] / 2000.0;

    for (float stretch : {1.0f, 2.0f, 0.5f})
        for (bool transientMode : {false, true})
        {
            Chain chain(44100.0f);
            chain.synth->SetStretchFactor(stretch);
            chain.synth->SetTransientMode(transientMode);
            // Asks for 40000·stretch output frames: 80000 at stretch 2 and 20000 at stretch 0.5.
            const auto y = chain.RunOnNeed(x, 250, static_cast<size_t>(40000 * stretch));
            ASSERT_EQ(y.size(), static_cast<size_t>(40000 * stretch)) << "stretch " << stretch;
            // Clicks of the input that the output's time span covers.
            const double inputSpan = y.size() / stretch;
            // With 40000 input samples covered, this gives floor((40000 − 3000) / 4410) + 1 = 9
            // input clicks.
            const double clicksIn = std::floor((inputSpan - 3000.0) / spacing) + 1;
            const int clicksOut = CountClicks(y);
            // Without transient mode, stretch 2 should give about 18 clicks and stretch 0.5 fewer
            // than 6.3. Otherwise the output should have 9 ± 3.25.
            if (!transientMode && stretch > 1.0f)
                EXPECT_NEAR(clicksOut, 2.0 * clicksIn, 2.0) << "plain grains repeat every click";
            else if (!transientMode && stretch < 1.0f)
                EXPECT_LT(clicksOut, 0.7 * clicksIn) << "plain grains skip clicks";
            else
                EXPECT_NEAR(clicksOut, clicksIn, 0.25 * clicksIn + 1.0)
                    << "stretch " << stretch << " transient mode " << transientMode;
            EXPECT_NEAR(ToneLevelDb(y, reference), 0.0, 0.3)
                << "stretch " << stretch << " transient mode " << transientMode;
        }
}
