/*
 * Tests the two pitch-mark placers that write into a CPitchMarks list: the tracked placer, which
 * CPSOLAAnalysisTracked creates with a mode, and the light placer from CPSOLAAnalysisRT. Each test
 * builds a MarkRig, feeds whole blocks through Process, and then reads the mark positions and the
 * per-mark period hint, energy, voicing and uncertainty. The tests check spacing against the
 * signal's period on steady tones and on a glide, the fallback distances in silence, the argument
 * checks in CreateInstance, that Reset repeats the marks, and that Flush places a final mark. They
 * also check which class the CPSOLAAnalysis factory builds for each mode, tracking flag and type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pitchtrack/CPSOLAAnalysisRT.h"
#include "pitchtrack/CPSOLAAnalysisTracked.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPitchMarks.h"
#include "support/AllocationProbe.h"
#include "support/PitchTrackSignals.h"
#include "support/PsolaMarkSignals.h"
#include "vector/VectorOps.h"

namespace
{
constexpr int kRate = 44100;

// A mark list and a placer over it; the tone goes in as two channels of half its level.
struct MarkRig
{
    // The mode is used only when light is false. The list has room for 8192 marks.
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
        // Deletes the placer before the list it writes into.
        delete analysis;
        delete list;
    }
    void Feed(const std::vector<float>& x, int block)
    {
        std::vector<float> half(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            half[i] = 0.5f * x[i];
        // Only whole blocks are fed; a tail shorter than block is dropped.
        for (size_t at = 0; at + block <= x.size(); at += block)
        {
            // Both channel pointers point at the same halved data.
            const float* ch[2] = {half.data() + at, half.data() + at};
            // A failed ASSERT here returns only from Feed, not from the test.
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
        // Skips every interval whose earlier mark lies before from, so the intervals counted form
        // one unbroken run.
        if (positions[i - 1] < from)
            continue;
        const double d = static_cast<double>(positions[i] - positions[i - 1]);
        EXPECT_NEAR(d, periodSamples, slack) << what << ": mark " << i << " at " << positions[i];
        if (first < 0)
            first = positions[i - 1];
        last = positions[i];
        ++count;
        // Stops at the first failure so that a bad run reports one mark rather than hundreds.
        if (::testing::Test::HasFailure())
            return;
    }
    ASSERT_GT(count, 20) << what;
    // Because the intervals are contiguous, (last - first) / count is their mean. At 220 Hz that
    // mean should be within meanSlack of 44100 / 220, about 200.45 samples.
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
            // The cast is valid because light is false, and it gives access to GetTrackedPeriod.
            const auto& placer = static_cast<const CPSOLAAnalysisTracked&>(*rig.analysis);
            const double period = kRate / f0;
            EXPECT_NEAR(placer.GetTrackedPeriod(), period, 0.01 * period) << f0 << " Hz, mode " << mode;
            // Once the tracker has a pitch, every distance is the period give or take the
            // snap to the strongest sample (up to 2 samples a mark plus the rounding); the
            // snap walks the marks onto the waveform's peaks within about a second, and from
            // then on they keep exactly the signal's period on average.
            ExpectMarksOnePeriodApart(*rig.list, kRate / 4, period, 3.0, 2.0, "tracked, after the lock");
            // From two seconds on, the mean distance must match the period within 0.1 sample.
            ExpectMarksOnePeriodApart(*rig.list, 2 * kRate, period, 3.0, 0.1, "tracked, settled");
            const int n = rig.list->GetCount();
            // The last mark's metadata must carry a voiced, non-zero-energy reading with a period
            // hint close to the true period.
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
            // The last mark also lies within one period (plus one sample) of that end.
            EXPECT_GT(rig.list->GetLastPosition(), static_cast<int64_t>(x.size() / block * block) - period - 1);
        }
}

TEST(PitchTrackMarks, GlideIsFollowedByBothPlacers)
{
    // 120 Hz to 240 Hz in three seconds; each distance is compared with the period of the
    // glide at the mark (the light placer lags by the tracker's window).
    std::vector<double> amplitudes;
    for (int k = 1; k <= 40; ++k)
        amplitudes.push_back(0.3 / k);
    const int length = 3 * kRate;
    const std::vector<float> x = pitchtest::HarmonicGlide(kRate, length, 120, 240, amplitudes, 4000, 3u);
    for (bool light : {false, true})
    {
        MarkRig rig(light, 1024);
        rig.Feed(x, 512);
        const std::vector<int64_t> p = psolatest::MarkPositions(*rig.list);
        int checked = 0;
        for (size_t i = 1; i < p.size(); ++i)
        {
            // Intervals that start in the first half second are not checked.
            if (p[i - 1] < kRate / 2)
                continue;
            const double lagSeconds = light ? 0.07 : 0.0;
            // Takes the midpoint of the two marks in seconds, moved back by the light placer's
            // lag.
            const double t = (0.5 * (p[i] + p[i - 1])) / kRate - lagSeconds;
            // The pitch rises exponentially, 120 x 2^(t/3). At t = 1.5 s that is about 169.7 Hz, a
            // period of about 259.9 samples, checked to within 3% plus 3 samples.
            const double period = kRate / (120.0 * std::pow(2.0, t / 3.0));
            EXPECT_NEAR(static_cast<double>(p[i] - p[i - 1]), period, 0.03 * period + 3.0)
                << (light ? "light" : "tracked") << " mark at " << p[i];
            ++checked;
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(checked, 300);
    }
}

TEST(PitchTrackMarks, SilenceGivesEmptyMarksAtTheFallbackPeriods)
{
    const std::vector<float> silence(kRate, 0.0f);
    for (bool light : {false, true})
    {
        MarkRig rig(light, 512);
        rig.Feed(silence, 512);
        const int n = rig.list->GetCount();
        // Silence must still produce marks, more than 100 in one second.
        ASSERT_GT(n, 100);
        // Without a pitch the tracked placer falls back to an eighth of its block (64), the
        // light one to its minimum distance (32).
        const int64_t expected = light ? 32 : 64;
        // Checks from a quarter of the way in, comparing the distance at mark i with the
        // attributes of mark i + 1.
        for (int i = n / 4; i < n - 1; ++i)
        {
            EXPECT_EQ(rig.list->GetDistance(i), expected) << (light ? "light" : "tracked") << " mark " << i;
            EXPECT_LE(rig.list->GetEnergy(i + 1), 1e-11f); // the tracker's RMS floor is 1e-12
            EXPECT_EQ(rig.list->GetVoicing(i + 1), 0.0f);
            EXPECT_EQ(rig.list->GetTransient(i + 1), 0.0f);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(PitchTrackMarks, CreateRefusesWhatItHasNoSizesFor)
{
    CPitchMarks* list = nullptr;
    ASSERT_EQ(CPitchMarks::CreateInstance(&list), 0);
    struct Case { bool light; float rate; int mode; int channels; int capacity; int expected; };
    // Going by the cases, the light placer accepts rates from 8000 up to 255999. The tracked
    // placer accepts 384000 with mode 256 and 8000 with mode 64, but refuses 512000 with 5000003
    // rather than 5000004. Modes 16 and 0, and zero channels, are refused; a capacity of 1000 is
    // accepted.
    const Case cases[] = {
        {true, 256000, 0, 1, 0, 5000004},  {true, 300000, 0, 1, 0, 5000004}, {true, 7999, 0, 1, 0, 5000004},
        {true, 255999, 0, 1, 0, 0},        {true, 8000, 0, 1, 0, 0},         {true, 44100, 0, 0, 0, 5000003},
        {false, 7999, 512, 1, 0, 5000004}, {false, 512000, 512, 1, 0, 5000003},
        {false, 44100, 16, 1, 0, 5000003}, {false, 44100, 0, 1, 0, 5000003}, {false, 44100, 512, 1, 1000, 0},
        {false, 44100, 512, 0, 0, 5000003}, {false, 384000, 256, 2, 0, 0},   {false, 8000, 64, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starts a as a non-null pointer, so a refused create must visibly write nullptr.
        CPSOLAAnalysisIf* a = reinterpret_cast<CPSOLAAnalysisIf*>(&list);
        const int result = c.light ? CPSOLAAnalysisRT::CreateInstance(&a, list, c.rate, c.channels)
                                   : CPSOLAAnalysisTracked::CreateInstance(&a, list, c.rate, c.mode, c.channels, c.capacity);
        EXPECT_EQ(result, c.expected) << (c.light ? "light " : "tracked ") << c.rate << " Hz, mode " << c.mode;
        EXPECT_EQ(a == nullptr, c.expected != 0);
        // A refused case leaves a null, and deleting a null pointer does nothing.
        delete a;
    }
    CPSOLAAnalysisIf* a = nullptr;
    // Both placers refuse a null mark list.
    EXPECT_EQ(CPSOLAAnalysisRT::CreateInstance(&a, nullptr, 44100, 1), 5000003);
    EXPECT_EQ(CPSOLAAnalysisTracked::CreateInstance(&a, nullptr, 44100, 512, 1, 0), 5000003);
    delete list;
}

TEST(PitchTrackMarks, ResetRepeatsTheMarksWithoutAllocating)
{
    const std::vector<float> x = pitchtest::HarmonicTone(kRate, kRate / 2, 180, 4000, 0.3f);
    for (bool light : {false, true})
    {
        MarkRig rig(light, 512);
        rig.Feed(x, 441);
        const std::vector<int64_t> first = psolatest::MarkPositions(*rig.list);
        {
            AllocationProbe probe(AllocationProbe::Reallocation::Pass);
            rig.analysis->Reset();
            EXPECT_EQ(probe.Allocations(), 0) << (light ? "light" : "tracked");
        }
        // After Reset, the list holds a single mark at position 0.
        EXPECT_EQ(rig.list->GetCount(), 1);
        EXPECT_EQ(rig.list->GetLastPosition(), 0);
        rig.Feed(x, 441);
        // The positions must be identical, which shows Reset cleared every piece of placer state.
        EXPECT_EQ(psolatest::MarkPositions(*rig.list), first) << (light ? "light" : "tracked");
    }
}

TEST(PitchTrackMarks, FlushEndsWithAMarkAtTheEndOfTheInput)
{
    const std::vector<float> x = pitchtest::HarmonicTone(kRate, 20000, 150, 4000, 0.3f);
    for (bool light : {false, true})
    {
        MarkRig rig(light, 512);
        // 40 blocks of 500 cover all 20000 samples, so Flush can end exactly at the end of the
        // input.
        rig.Feed(x, 500);
        ASSERT_EQ(rig.analysis->Flush(), 0);
        EXPECT_EQ(rig.list->GetLastPosition(), 20000) << (light ? "light" : "tracked");
        const std::vector<int64_t> p = psolatest::MarkPositions(*rig.list);
        for (size_t i = 1; i < p.size(); ++i)
            ASSERT_GT(p[i], p[i - 1]) << (light ? "light" : "tracked") << " mark " << i;
    }
}

TEST(PitchTrackMarks, TheAnalysisFactoryBuildsThePlacerByTypeAndTracking)
{
    CPitchMarks* list = nullptr;
    ASSERT_EQ(CPitchMarks::CreateInstance(&list), 0);
    struct Case { int mode; bool tracking; int type; float rate; int expected; const char* kind; };
    // In these cases, tracking with mode 512 builds the tracked placer, while mode -1 or 0 with
    // tracking builds the plain one. Without tracking, type 1 gives plain and types 0 and 2 give
    // light.
    const Case cases[] = {
        {512, true, 1, 44100, 0, "tracked"}, {-1, true, 1, 44100, 0, "plain"}, {0, true, 1, 44100, 0, "plain"},
        {512, false, 1, 44100, 0, "plain"},  {-1, false, 0, 44100, 0, "light"}, {-1, false, 2, 48000, 0, "light"},
        {-1, false, 0, 300000, 5000004, ""}, {16, true, 1, 44100, 5000003, ""}, {512, true, 1, 7000, 5000004, ""},
    };
    for (const Case& c : cases)
    {
        CPSOLAAnalysisIf* a = nullptr;
        EXPECT_EQ(CPSOLAAnalysis::CreateInstance(&a, list, c.rate, c.mode, 1, c.tracking, c.type, 0), c.expected)
            << c.kind << " mode " << c.mode << " type " << c.type;
        // The first cast that succeeds names the kind; a null a gives the empty kind that the
        // refused cases expect.
        const std::string kind = dynamic_cast<CPSOLAAnalysisTracked*>(a) ? "tracked"
                                 : dynamic_cast<CPSOLAAnalysisRT*>(a)     ? "light"
                                 : dynamic_cast<CPSOLAAnalysis*>(a)       ? "plain"
                                                                          : "";
        EXPECT_EQ(kind, c.kind) << "mode " << c.mode << " type " << c.type;
        CPSOLAAnalysis::DestroyInstance(&a);
    }
    delete list;
}
