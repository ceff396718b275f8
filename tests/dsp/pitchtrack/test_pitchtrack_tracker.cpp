#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pitchtrack/CPTAnalysisNew.h"
#include "pitchtrack/CPitchTrack.h"
#include "support/PitchTrackSignals.h"

using pitchtest::TrackPoint;

namespace
{
constexpr int kRate = 44100;

struct TrackerHolder
{
    explicit TrackerHolder(int mode, int rate = kRate)
    {
        EXPECT_EQ(CPitchTrack::CreateInstance(&tracker, rate, 1, mode), 0);
    }
    ~TrackerHolder() { CPitchTrack::DestroyInstance(&tracker); }
    CPitchTrack* tracker = nullptr;
};

// Harmonicity that white noise does not reach: the decision threshold below 160 Hz. Above
// 160 Hz the tracker counts anything above 0 dB as voiced, so a noise frame may come out
// voiced there with a dB or two and a large uncertainty.
constexpr float kNoiseCeilingDb = 3.5f;

double BinHz(int mode) { return 11025.0 / (mode == 0 ? 4096 : 8192); }
} // namespace

TEST(PitchTracker, HarmonicTonesAreFoundWithinOneBinAndVoiced)
{
    const double pitches[] = {60, 82.4, 110, 147, 196, 220, 262, 330, 440, 523, 659, 800};
    for (int mode : {0, 1})
        for (double f0 : pitches)
        {
            TrackerHolder h(mode);
            const std::vector<float> x = pitchtest::HarmonicTone(kRate, kRate, f0, 4000, 0.3f);
            const auto points = pitchtest::Track(*h.tracker, x, 512);
            int checked = 0;
            for (const TrackPoint& p : points)
            {
                if (p.endSample < kRate / 4)
                    continue; // the first window is not yet full
                ++checked;
                EXPECT_NEAR(p.result.pitchHz, f0, BinHz(mode))
                    << "mode " << mode << " f0 " << f0 << " at " << p.endSample;
                // Clear of the 3.5 dB that no noise frame reaches (see below).
                EXPECT_GT(p.result.voicingDb, kNoiseCeilingDb) << "mode " << mode << " f0 " << f0 << " at " << p.endSample;
                if (::testing::Test::HasFailure())
                    return;
            }
            EXPECT_GT(checked, 50);
        }
}

TEST(PitchTracker, SilenceAndWhiteNoiseAreUnvoiced)
{
    for (int mode : {0, 1})
    {
        const std::vector<float> silence(kRate, 0.0f);
        const std::vector<float> noise = pitchtest::WhiteNoise(kRate, 0.5f, 77u);
        for (const auto* signal : {&silence, &noise})
        {
            TrackerHolder h(mode);
            const auto points = pitchtest::Track(*h.tracker, *signal, 441);
            int voiced = 0, counted = 0;
            for (const TrackPoint& p : points)
            {
                if (p.endSample < kRate / 8)
                    continue;
                ++counted;
                // Silence may estimate a pitch at or above 160 Hz, which the 0 dB threshold
                // there counts as voiced; its voicing is 0 dB either way.
                const char* name = signal == &silence ? "silence" : "noise";
                if (signal == &silence)
                {
                    EXPECT_EQ(p.result.voicingDb, 0.0f) << "at " << p.endSample;
                }
                else
                {
                    EXPECT_LT(p.result.voicingDb, kNoiseCeilingDb) << name << " mode " << mode << " at " << p.endSample;
                    EXPECT_GT(p.result.uncertainty, 5.0f) << name << " mode " << mode << " at " << p.endSample;
                }
                voiced += p.result.voicingDb > 0.0f;
            }
            EXPECT_GT(counted, 50);
            EXPECT_LE(voiced, counted / 4) << (signal == &silence ? "silence" : "noise") << " mode " << mode;
        }
    }
}

TEST(PitchTracker, WeakFundamentalIsCorrectedToTheRightOctave)
{
    // A clear tone at 150 Hz, then the same pitch with its fundamental 30 dB down and strong
    // even harmonics: the harmonic product alone lands on 300 Hz (shown by the same signal
    // without the lead-in), the history of the clear part pulls it back to 150 Hz.
    const std::vector<double> weak = {0.01, 0.3, 0.05, 0.3, 0.05, 0.2, 0.03, 0.15, 0.02, 0.1};
    const std::vector<float> ambiguous = pitchtest::HarmonicGlide(kRate, kRate, 150, 150, weak, 4000, 9u);
    const std::vector<float> clear = pitchtest::HarmonicTone(kRate, kRate / 2, 150, 4000, 0.3f);
    for (int mode : {0, 1})
    {
        for (bool leadIn : {false, true})
        {
            TrackerHolder h(mode);
            std::vector<float> x = leadIn ? clear : std::vector<float>();
            x.insert(x.end(), ambiguous.begin(), ambiguous.end());
            const double expected = leadIn ? 150.0 : 300.0;
            std::vector<float> block(512);
            PitchTrackResult r;
            int checked = 0, corrected = 0;
            for (size_t at = 0; at + 512 <= x.size(); at += 512)
            {
                std::copy(x.begin() + at, x.begin() + at + 512, block.begin());
                ASSERT_EQ(h.tracker->Process(block.data(), 512, &r), 0);
                if (at < (leadIn ? clear.size() : 0) + kRate / 4)
                    continue;
                ++checked;
                const CPTAnalysisNew& a = h.tracker->GetAnalysis();
                EXPECT_NEAR(r.pitchHz, expected, BinHz(mode)) << "mode " << mode << " at " << at;
                EXPECT_NEAR(a.GetHpsLag(), 2 * a.GetHarmonicLag(), 2) << "mode " << mode << " at " << at;
                corrected += a.WasOctaveCorrected();
            }
            EXPECT_GT(checked, 40);
            EXPECT_EQ(corrected, leadIn ? checked : 0) << "mode " << mode;
        }
    }
}

TEST(PitchTracker, GlideIsFollowed)
{
    // One octave up from 110 Hz in two seconds.
    for (int mode : {0, 1})
    {
        TrackerHolder h(mode);
        const int length = 2 * kRate;
        std::vector<double> amplitudes;
        for (int k = 1; k <= 40; ++k)
            amplitudes.push_back(0.3 / k);
        const std::vector<float> x = pitchtest::HarmonicGlide(kRate, length, 110, 220, amplitudes, 4000, 5u);
        const auto points = pitchtest::Track(*h.tracker, x, 256);
        int checked = 0;
        for (const TrackPoint& p : points)
        {
            if (p.endSample < kRate / 4)
                continue;
            // The window is 93 ms long and lags the input end by about half of it.
            const double t = (p.endSample - 0.046 * kRate) / kRate;
            const double expected = 110.0 * std::pow(2.0, t / 2.0);
            ++checked;
            EXPECT_NEAR(p.result.pitchHz, expected, 0.02 * expected) << "mode " << mode << " at " << p.endSample;
            EXPECT_GT(p.result.voicingDb, 0.0f) << "mode " << mode << " at " << p.endSample;
        }
        EXPECT_GT(checked, 100);
    }
}

TEST(PitchTracker, PeakRefinementStaysBetweenTheNeighbours)
{
    struct Case { float y0, y1, y2, expected; };
    const Case cases[] = {
        {0.5f, 1.0f, 0.5f, 1.0f},        // symmetric: the centre bin
        {1.0f, 0.5f, 0.0f, 0.0f},        // falling: the lower neighbour
        {0.0f, 0.5f, 1.0f, 2.0f},        // rising throughout: the upper neighbour, not the lower
        {0.0f, 0.9f, 1.0f, 1.625f},      // -0.4 x^2 + 1.3 x: vertex at 1.625
        {0.0f, 0.0f, 0.0f, 0.0f},        // flat
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CPTAnalysisNew::RefineOffset(c.y0, c.y1, c.y2), c.expected, 1.0f / 30 + 1e-5f)
            << c.y0 << " " << c.y1 << " " << c.y2;
}
