/*
 * Tests CPSOLAAnalysis as it places pitch marks into a CPitchMarks list it is given at creation.
 * The Placer helper owns the list and the analysis and pushes mono blocks through Process, the
 * same way for every test. The tests check the sizes derived from rate and mode, the refusal of
 * bad arguments, and mark spacing on silence, periodic tones and noise. They also check the
 * per-mark energy and transient fields, what Flush, SkipStep, Reset and ResetAt do to the list,
 * and that block size, channel count and 64-bit positions leave the marks unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "psola/CPSOLAAnalysis.h"
#include "psola/CPitchMarks.h"
#include "support/PsolaMarkSignals.h"

using psolatest::MarkDistances;
using psolatest::MarkPositions;

namespace
{
// A mark list with an analysis on it, fed mono blocks as a host would.
struct Placer
{
    // Creates the list first because the analysis takes it as an argument. The two arguments after
    // the channel count fill the tracking and type slots that the CreateRefusesBadArguments cases
    // name, here tracking off and type 1.
    explicit Placer(float rate = 44100.0f, int mode = -1, int channels = 1, int capacity = 0)
    {
        EXPECT_EQ(CPitchMarks::CreateInstance(&marks), 0);
        EXPECT_EQ(CPSOLAAnalysis::CreateInstance(&analysis, marks, rate, mode, channels, false, 1, capacity), 0);
    }
    // Tears down in the reverse order of creation, so the analysis goes before the list it was
    // given.
    ~Placer()
    {
        CPSOLAAnalysis::DestroyInstance(&analysis);
        CPitchMarks::DestroyInstance(&marks);
    }
    // Slices x into blocks of `block` frames, and the last block takes whatever is left. For
    // example, 20000 samples in blocks of 333 give 60 full blocks (19980 frames) and one block of
    // 20.
    void Feed(const std::vector<float>& x, int block)
    {
        for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
        {
            // Holds a single channel pointer into x at the current offset; Process reads as many
            // frames as the count it is passed.
            const float* ch[1] = {x.data() + at};
            analysis->Process(ch, static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - at)));
        }
    }
    // Downcasts to reach the size getters that the interface lacks; this relies on CreateInstance
    // having built a CPSOLAAnalysis.
    CPSOLAAnalysis& Concrete() { return *static_cast<CPSOLAAnalysis*>(analysis); }
    CPitchMarks* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
};
} // namespace

// With mode -1 the sizes double with each rate class: block, then period and search range at half
// of block, minimum distance at a quarter and step at half. For example, 44100 gives 512, 256,
// 256, 128 and 256. Modes 0 and above give the other values listed in the table.
TEST(PsolaAnalysis, SizesFollowRateClassAndMode)
{
    struct Case
    {
        float rate;
        int mode;
        int block, period, searchRange, minDistance, step;
    };
    const Case cases[] = {
        {22050.0f, -1, 256, 128, 128, 64, 128},   {44100.0f, -1, 512, 256, 256, 128, 256},
        {96000.0f, -1, 1024, 512, 512, 256, 512}, {192000.0f, -1, 2048, 1024, 1024, 512, 1024},
        {384000.0f, -1, 4096, 2048, 2048, 1024, 2048}, {44100.0f, 0, 768, 384, 384, 768, 1024},
        {44100.0f, 300, 300, 150, 37, 128, 1024}, {96000.0f, 600, 1200, 600, 75, 256, 2048},
        {48000.0f, 1024, 1024, 512, 256, 128, 1024},
    };
    for (const Case& c : cases)
    {
        Placer p(c.rate, c.mode);
        ASSERT_NE(p.analysis, nullptr) << c.rate << " " << c.mode;
        EXPECT_EQ(p.Concrete().GetBlockSize(), c.block) << c.rate << " mode " << c.mode;
        EXPECT_EQ(p.Concrete().GetPeriod(), c.period) << c.rate << " mode " << c.mode;
        EXPECT_EQ(p.Concrete().GetSearchRange(), c.searchRange) << c.rate << " mode " << c.mode;
        EXPECT_EQ(p.Concrete().GetMinDistance(), c.minDistance) << c.rate << " mode " << c.mode;
        EXPECT_EQ(p.Concrete().GetStep(), c.step) << c.rate << " mode " << c.mode;
        // A fresh analysis has already put one mark at position 0 into the empty list.
        EXPECT_EQ(p.marks->GetCount(), 1);
        EXPECT_EQ(p.marks->GetPosition(0), 0);
    }
}

// Each case breaks exactly one argument: a null list, rate 512000, rate 0, zero channels, mode -2,
// mode 2 or capacity -1. Every one of them must return 5000003.
TEST(PsolaAnalysis, CreateRefusesBadArguments)
{
    CPitchMarks* marks = nullptr;
    ASSERT_EQ(CPitchMarks::CreateInstance(&marks), 0);
    struct Case
    {
        CPitchMarksIf* list;
        float rate;
        int mode, channels;
        bool tracking;
        int type, capacity;
    };
    const Case cases[] = {
        {nullptr, 44100, -1, 1, false, 1, 0}, {marks, 512000, -1, 1, false, 1, 0},
        {marks, 0, -1, 1, false, 1, 0},       {marks, 44100, -1, 0, false, 1, 0},
        {marks, 44100, -2, 1, false, 1, 0},   {marks, 44100, -1, 1, false, 1, -1},
        {marks, 44100, 2, 1, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        // Starts from a non-null value so the test can see that a refused create writes null into
        // the output pointer.
        CPSOLAAnalysisIf* out = reinterpret_cast<CPSOLAAnalysisIf*>(1);
        EXPECT_EQ(CPSOLAAnalysis::CreateInstance(&out, c.list, c.rate, c.mode, c.channels, c.tracking,
                                                 c.type, c.capacity),
                  5000003)
            << c.rate << " mode " << c.mode << " ch " << c.channels << " cap " << c.capacity;
        EXPECT_EQ(out, nullptr);
    }
    // Refused creates must not add the initial mark to the shared list, unlike a successful
    // create.
    EXPECT_EQ(marks->GetCount(), 0);
    CPitchMarks::DestroyInstance(&marks);
}

// On silence every gap equals the default period. Every mark after the first carries zero energy,
// voicing and transient.
TEST(PsolaAnalysis, SilencePlacesMarksOneDefaultPeriodApart)
{
    for (float rate : {22050.0f, 44100.0f, 96000.0f})
    {
        Placer p(rate);
        p.Feed(std::vector<float>(20000, 0.0f), 333);
        const int period = p.Concrete().GetPeriod();
        // The smallest count comes at 96000, where the period is 512: 20000 samples then give
        // about 39 marks, which is still above 20.
        ASSERT_GT(p.marks->GetCount(), 20) << rate;
        for (int i = 0; i + 1 < p.marks->GetCount(); ++i)
        {
            ASSERT_EQ(p.marks->GetDistance(i), period) << rate << " mark " << i;
            EXPECT_EQ(p.marks->GetEnergy(i + 1), 0.0f);
            EXPECT_EQ(p.marks->GetVoicing(i + 1), 0.0f);
            EXPECT_EQ(p.marks->GetTransient(i + 1), 0.0f);
        }
    }
}

// A periodic signal whose period lies well inside the lag search is marked exactly one period
// apart once the search has locked (the mark phase settles within a few dozen marks). Shorter
// periods give whole multiples of the period: the unnormalised correlation prefers the
// candidate nearest the nominal period.
TEST(PsolaAnalysis, PeriodicSignalIsMarkedOnePeriodApart)
{
    struct Case
    {
        float rate;
        int mode;
        int period;
    };
    const Case cases[] = {
        {44100.0f, -1, 200}, {44100.0f, -1, 226}, {44100.0f, -1, 256}, {44100.0f, -1, 301},
        {44100.0f, -1, 340}, {44100.0f, -1, 435}, {22050.0f, -1, 100}, {22050.0f, -1, 150},
        {22050.0f, -1, 190}, {44100.0f, 0, 320},  {44100.0f, 0, 440},  {44100.0f, 0, 600},
        {96000.0f, -1, 600},
    };
    for (const Case& c : cases)
    {
        Placer p(c.rate, c.mode);
        // Every case feeds the same tone length in blocks of 512; the support helper builds the
        // tone from the period.
        p.Feed(psolatest::HarmonicTone(c.period, 88200, 8, 0.3f), 512);
        const auto d = MarkDistances(*p.marks);
        ASSERT_GT(d.size(), 60u);
        // Only the second half of the gaps is checked, because the mark phase needs some marks to
        // settle.
        for (size_t i = d.size() / 2; i < d.size(); ++i)
            ASSERT_EQ(d[i], c.period) << "rate " << c.rate << " mode " << c.mode << " period " << c.period
                                      << " mark " << i;
        const int last = p.marks->GetCount() - 1;
        // Once the tone is locked, the last mark records voicing 12 and a period hint equal to the
        // tone's period.
        EXPECT_FLOAT_EQ(p.marks->GetVoicing(last), 12.0f);
        EXPECT_EQ(p.marks->GetPeriodHint(last), c.period);
    }
    // These periods are short for the default 44100 search, so each gap only has to be a whole
    // multiple of the period.
    for (int period : {40, 64, 100, 150})
    {
        Placer p;
        p.Feed(psolatest::HarmonicTone(period, 44100, 8, 0.3f), 512);
        const auto d = MarkDistances(*p.marks);
        for (size_t i = d.size() / 2; i < d.size(); ++i)
            ASSERT_EQ(d[i] % period, 0) << "period " << period << " distance " << d[i];
    }
}

TEST(PsolaAnalysis, EnergyIsTheMeanSquareOfTheSegmentEndingAtTheMark)
{
    Placer p;
    const auto x = psolatest::HarmonicTone(237, 20000, 8, 0.5f);
    p.Feed(x, 1000);
    const auto pos = MarkPositions(*p.marks);
    ASSERT_GT(pos.size(), 20u);
    for (size_t i = 1; i < pos.size(); ++i)
    {
        double s = 0.0;
        for (int64_t n = pos[i - 1]; n < pos[i]; ++n)
            s += double(x[static_cast<size_t>(n)]) * x[static_cast<size_t>(n)];
        // Mark i's energy is compared with the mean square of x over the half-open range
        // [pos[i-1], pos[i]).
        EXPECT_NEAR(p.marks->GetEnergy(static_cast<int>(i)), s / double(pos[i] - pos[i - 1]), 1e-5) << i;
    }
}

TEST(PsolaAnalysis, ClickTrainFlagsTheSegmentsWithClicks)
{
    Placer p;
    const int length = 44100;
    const auto x = psolatest::ClickTrain(length, 4410, 3000, 0.8f);
    p.Feed(x, 256);
    const auto pos = MarkPositions(*p.marks);
    int flagged = 0;
    for (size_t i = 1; i < pos.size(); ++i)
    {
        bool click = false;
        // A segment counts as holding a click when any of its samples is non-zero; all other
        // samples of the click train are zero.
        for (int64_t n = pos[i - 1]; n < pos[i]; ++n)
            click = click || x[static_cast<size_t>(n)] != 0.0f;
        const float t = p.marks->GetTransient(static_cast<int>(i));
        if (click)
            EXPECT_GT(t, 0.7f) << "mark " << i << " at " << pos[i];
        else
            EXPECT_LE(t, 0.7f) << "mark " << i << " at " << pos[i];
        flagged += t > 0.7f;
    }
    EXPECT_GE(flagged, 8);
}

TEST(PsolaAnalysis, AtMostOneMarkInThreeIsATransient)
{
    Placer p;
    // Clicks every 600 samples and marks about 256 apart: a click lands in every second or
    // third segment, each rising sharply over the silent one before it.
    const auto x = psolatest::ClickTrain(30000, 600, 100, 0.9f);
    p.Feed(x, 512);
    const auto pos = MarkPositions(*p.marks);
    // Starting at -10 lets the first flagged mark pass the spacing check.
    int last = -10, flagged = 0, withClick = 0;
    for (size_t i = 1; i < pos.size(); ++i)
    {
        bool click = false;
        for (int64_t n = pos[i - 1]; n < pos[i]; ++n)
            click = click || x[static_cast<size_t>(n)] != 0.0f;
        withClick += click;
        if (p.marks->GetTransient(static_cast<int>(i)) > 0.7f)
        {
            // Two flagged marks must be at least three indices apart, even though clicking
            // segments come closer together than that.
            EXPECT_GE(static_cast<int>(i) - last, 3) << "marks " << last << " and " << i;
            last = static_cast<int>(i);
            ++flagged;
        }
    }
    EXPECT_GE(flagged, 10);
    EXPECT_GT(withClick, flagged); // some onsets were held back
}

TEST(PsolaAnalysis, MarksNeverFallWithinAQuarterOfTheMinimumDistance)
{
    Placer p;
    p.Feed(psolatest::Noise(40000, 0.5f, 99), 700);
    // At 44100 the minimum distance is 128, so no gap may be shorter than 32.
    const int floorDistance = p.Concrete().GetMinDistance() / 4;
    const auto d = MarkDistances(*p.marks);
    ASSERT_GT(d.size(), 20u);
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_GE(d[i], floorDistance) << "mark " << i;
    // White noise matches itself best unshifted, which would place the next mark on the last
    // one: the first mark then takes the previous distance, the nominal period.
    EXPECT_EQ(d[0], p.Concrete().GetPeriod());
}

TEST(PsolaAnalysis, FlushEndsWithAMarkAtTheEndOfTheInput)
{
    // Length 0 feeds nothing, so Flush must leave the single initial mark at 0 without adding a
    // duplicate, since positions must strictly rise.
    for (int length : {0, 100, 1023, 10007, 33333})
    {
        Placer p;
        p.Feed(psolatest::HarmonicTone(210, length, 6, 0.3f), 500);
        p.analysis->Flush();
        const auto pos = MarkPositions(*p.marks);
        ASSERT_FALSE(pos.empty());
        EXPECT_EQ(pos.back(), length) << length;
        for (size_t i = 1; i < pos.size(); ++i)
            EXPECT_GT(pos[i], pos[i - 1]) << length;
        // Later input continues from the end.
        p.Feed(std::vector<float>(2000, 0.0f), 500);
        // After Flush the list must keep growing from the flushed end, not restart from 0.
        EXPECT_EQ(p.marks->GetPosition(p.marks->GetCount() - 1) > length, true);
    }
}

TEST(PsolaAnalysis, SkipStepAddsAnEmptyMarkOneStepOn)
{
    Placer p;
    // SkipStep adds one mark one step on from position 0 and, as checked, sets its energy to zero.
    p.analysis->SkipStep();
    ASSERT_EQ(p.marks->GetCount(), 2);
    EXPECT_EQ(p.marks->GetPosition(1), p.Concrete().GetStep());
    EXPECT_EQ(p.marks->GetEnergy(1), 0.0f);
}

TEST(PsolaAnalysis, ResetRepeatsTheFirstRunAndChannelsAreSummed)
{
    const auto x = psolatest::HarmonicTone(233, 20000, 8, 0.3f) ;
    Placer p;
    p.Feed(x, 480);
    const auto first = MarkPositions(*p.marks);
    p.analysis->Reset();
    // Reset brings the list back to the single initial mark.
    ASSERT_EQ(p.marks->GetCount(), 1);
    // Block size 777 instead of 480 must reproduce the first run exactly, so neither block size
    // nor leftover state may affect the marks.
    p.Feed(x, 777);
    EXPECT_EQ(MarkPositions(*p.marks), first);

    Placer stereo(44100.0f, -1, 2);
    std::vector<float> half(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        half[i] = 0.5f * x[i];
    for (size_t at = 0; at < x.size(); at += 480)
    {
        const float* ch[2] = {half.data() + at, half.data() + at};
        stereo.analysis->Process(ch, static_cast<int>(std::min<size_t>(480, x.size() - at)));
    }
    EXPECT_EQ(MarkPositions(*stereo.marks), first);
}

TEST(PsolaAnalysis, BlocksLargerThanTheBufferLoseNothing)
{
    // A capacity of 100 is below two blocks, so the analysis raises it to 1024, twice the block of
    // 512.
    Placer small(44100.0f, -1, 1, 100); // raised to two blocks
    EXPECT_EQ(small.Concrete().GetCapacity(), 1024);
    Placer large;
    const auto x = psolatest::HarmonicTone(190, 50000, 8, 0.3f);
    // One Process call with all 50000 frames must give the same marks as feeding blocks of 512.
    small.Feed(x, 50000);
    large.Feed(x, 512);
    EXPECT_EQ(MarkPositions(*small.marks), MarkPositions(*large.marks));
    small.analysis->Flush();
    EXPECT_EQ(small.marks->GetLastPosition(), 50000);
}

TEST(PsolaAnalysis, PositionsBeyondThirtyOneBitsKeepWorking)
{
    // A start just past 2^31 would overflow a 32-bit position, so these marks depend on 64-bit
    // positions.
    const int64_t start = (int64_t{1} << 31) + 12345;
    const int period = 301;
    Placer p;
    p.analysis->ResetAt(start);
    ASSERT_EQ(p.marks->GetPosition(0), start);
    const auto x = psolatest::HarmonicTone(period, 40000, 8, 0.3f);
    p.Feed(x, 512);
    const auto d = MarkDistances(*p.marks);
    for (size_t i = d.size() / 2; i < d.size(); ++i)
        ASSERT_EQ(d[i], period) << i;
    p.analysis->Flush();
    EXPECT_EQ(p.marks->GetLastPosition(), start + 40000);
}
