#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pitchtrack/CPSOLAAnalysisRT.h"
#include "pitchtrack/CPSOLAAnalysisTracked.h"
#include "psola/CPitchMarks.h"
#include "support/PitchTrackSignals.h"
#include "support/PsolaMarkSignals.h"
#include "vector/VectorOps.h"

namespace
{
constexpr int kRate = 44100;

// A mark list and a placer over it; the tone goes in as two channels of half its level.
struct MarkRig
{
    explicit MarkRig(bool light, int mode = 512, int rate = kRate)
    {
        EXPECT_EQ(CPitchMarks::CreateInstance(&list), 0);
        EXPECT_EQ(list->SetCapacity(8192), 0);
        const int result = light ? CPSOLAAnalysisRT::CreateInstance(&analysis, list, static_cast<float>(rate), 2)
                                 : CPSOLAAnalysisTracked::CreateInstance(&analysis, list, static_cast<float>(rate),
                                                                         mode, 2, 0);
        EXPECT_EQ(result, 0);
    }
    ~MarkRig()
    {
        delete analysis;
        delete list;
    }
    void Feed(const std::vector<float>& x, int block)
    {
        std::vector<float> half(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            half[i] = 0.5f * x[i];
        for (size_t at = 0; at + block <= x.size(); at += block)
        {
            const float* ch[2] = {half.data() + at, half.data() + at};
            ASSERT_EQ(analysis->Process(ch, block), 0);
        }
    }
    CPitchMarks* list = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
};

// Checks that the marks after `from` lie one period apart: each distance within `slack` of
// it and their mean within `meanSlack`.
void ExpectMarksOnePeriodApart(const CPitchMarksIf& list, int64_t from, double periodSamples, double slack,
                               double meanSlack, const char* what)
{
    const std::vector<int64_t> positions = psolatest::MarkPositions(list);
    int64_t first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < positions.size(); ++i)
    {
        if (positions[i - 1] < from)
            continue;
        const double d = static_cast<double>(positions[i] - positions[i - 1]);
        EXPECT_NEAR(d, periodSamples, slack) << what << ": mark " << i << " at " << positions[i];
        if (first < 0)
            first = positions[i - 1];
        last = positions[i];
        ++count;
        if (::testing::Test::HasFailure())
            return;
    }
    ASSERT_GT(count, 20) << what;
    EXPECT_NEAR(static_cast<double>(last - first) / count, periodSamples, meanSlack) << what;
}
} // namespace

TEST(PitchTrackMarks, TrackerSteeredMarksLieOneTrackedPeriodApart)
{
    for (double f0 : {100.0, 150.0, 220.0, 330.0})
        for (int mode : {512, 1024})
        {
            MarkRig rig(false, mode);
            const std::vector<float> x = pitchtest::HarmonicTone(kRate, 3 * kRate, f0, 4000, 0.3f);
            rig.Feed(x, 512);
            const auto& placer = static_cast<const CPSOLAAnalysisTracked&>(*rig.analysis);
            const double period = kRate / f0;
            EXPECT_NEAR(placer.GetTrackedPeriod(), period, 0.01 * period) << f0 << " Hz, mode " << mode;
            // Once the tracker has a pitch, every distance is the period give or take the
            // snap to the strongest sample (up to 2 samples a mark plus the rounding); the
            // snap walks the marks onto the waveform's peaks within about a second, and from
            // then on they keep exactly the signal's period on average.
            ExpectMarksOnePeriodApart(*rig.list, kRate / 4, period, 3.0, 2.0, "tracked, after the lock");
            ExpectMarksOnePeriodApart(*rig.list, 2 * kRate, period, 3.0, 0.1, "tracked, settled");
            const int n = rig.list->GetCount();
            EXPECT_GT(rig.list->GetVoicing(n - 1), 3.5f) << f0 << " Hz";
            EXPECT_GT(rig.list->GetEnergy(n - 1), 0.0f) << f0 << " Hz";
            EXPECT_LT(rig.list->GetUncertainty(n - 1), 1.0f) << f0 << " Hz";
            EXPECT_NEAR(rig.list->GetPeriodHint(n - 1), period, 3.0) << f0 << " Hz";
        }
}

TEST(PitchTrackMarks, LightPlacerMarksExactMultiplesOfTheTrackedPeriod)
{
    for (double f0 : {80.0, 150.0, 220.0, 440.0})
        for (int block : {256, 4096})
        {
            MarkRig rig(true);
            const std::vector<float> x = pitchtest::HarmonicTone(kRate, kRate, f0, 4000, 0.3f);
            rig.Feed(x, block);
            const double period = kRate / f0;
            // As exact as the tracked pitch, a small fraction of a bin here.
            ExpectMarksOnePeriodApart(*rig.list, kRate / 4, period, 0.01 * period + 1.0, 0.002 * period, "light");
            const int n = rig.list->GetCount();
            EXPECT_NEAR(rig.list->GetPeriodHint(n - 1), period, 0.02 * period + 1) << f0 << " Hz";
            EXPECT_NEAR(rig.list->GetEnergy(n - 1), 0.3 / std::sqrt(2.0) * std::sqrt(1.3), 0.1) << f0 << " Hz";
            EXPECT_GT(rig.list->GetVoicing(n - 1), 3.5f);
            // Marks reach up to, never past, the input given.
            EXPECT_LE(rig.list->GetLastPosition(), static_cast<int64_t>(x.size() / block * block));
            EXPECT_GT(rig.list->GetLastPosition(), static_cast<int64_t>(x.size() / block * block) - period - 1);
        }
}
