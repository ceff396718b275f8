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
                EXPECT_GT(p.result.voicingDb, 0.0f) << "mode " << mode << " f0 " << f0 << " at " << p.endSample;
                if (::testing::Test::HasFailure())
                    return;
            }
            EXPECT_GT(checked, 50);
        }
}
