/*
 * Runs a pitch-synchronous overlap-add synthesis over a shared pitch-mark list and checks what it
 * outputs, sample by sample or by period and level. Each test builds a Rig, which creates the mark
 * list, then the synthesis on that list, resets it, and destroys the two in reverse order. Marks
 * are added to the list first. One Run with an output block of zero then primes the synthesis with
 * input, and repeated Runs feed input and collect fixed output blocks. The collected output is
 * compared with the input, with a second rig, or with the expected mark indices, repeat counts,
 * periods and levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "psola/CGrainInterpolator.h"
#include "psola/CPSOLASynthesis.h"
#include "resample/MakeFilter.h"
#include "psola/CPitchMarks.h"
#include "support/PsolaMarkSignals.h"

using PSOLASynthForTessalineProV3::CPSOLASynthesis;
using PSOLASynthForTessalineProV3::CPSOLASynthesisIf;

namespace
{
// A mark list and a synthesis reading it, driven block by block as an owner would.
struct Rig
{
    // The mark list is created first because the synthesis is handed it at creation. The
    // destructor releases them in the opposite order.
    explicit Rig(int channels = 1, int capacity = 0) : channels(channels)
    {
        EXPECT_EQ(CPitchMarks::CreateInstance(&marks), 0);
        EXPECT_EQ(CPSOLASynthesis::CreateInstance(&synth, marks, 0, channels, capacity), 0);
        synth->Reset();
    }
    ~Rig()
    {
        // The synthesis reads the mark list, so it is destroyed before the list.
        CPSOLASynthesis::DestroyInstance(&synth);
        CPitchMarks::DestroyInstance(&marks);
    }
    // Adds a mark at start, start + period, and so on up to and including end, each passing the
    // period as the last argument. For example, MarksEvery(0, 200, 400) adds marks at 0, 200 and
    // 400. ASSERT_EQ inside this void helper returns from the helper only, not from the test.
    void MarksEvery(int64_t start, int period, int64_t end, float voicing = 12.0f)
    {
        for (int64_t p = start; p <= end; p += period)
            ASSERT_EQ(marks->AddMark(p, voicing, 0.1f, 0.0f, 0.0f, static_cast<float>(period)), 0);
    }
    // Feeds `frames` of every channel signal from `at` and appends `block` output frames.
    int Run(const std::vector<std::vector<float>>& x, size_t& at, int frames, int block,
            std::vector<std::vector<float>>& y)
    {
        // Fixes how many output frames this call writes. A block of 0 appends nothing, so the call
        // only feeds input.
        synth->SetOutputBlockOnly(block);
        std::vector<const float*> in(static_cast<size_t>(channels));
        // Each output buffer has one spare frame past the block; only the first `block` frames are
        // appended to y.
        std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(block) + 1));
        std::vector<float*> outPtr(static_cast<size_t>(channels));
        // Never feeds past the end of the input, so near the end `frames` shrinks, down to 0 once
        // `at` reaches the end. Channel 0's length stands for every channel.
        frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames), x[0].size() - at));
        for (int c = 0; c < channels; ++c)
        {
            in[static_cast<size_t>(c)] = x[static_cast<size_t>(c)].data() + at;
            outPtr[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data();
        }
        // The return code is passed back unchanged: 0 when a block was made, and -1 in the tests
        // where no marks are left to read.
        const int r = synth->Process(in.data(), frames, outPtr.data());
        // The cursor moves by what was actually fed, so it stays right after a shortened last
        // call.
        at += static_cast<size_t>(frames);
        for (int c = 0; c < channels; ++c)
            y[static_cast<size_t>(c)].insert(y[static_cast<size_t>(c)].end(), out[static_cast<size_t>(c)].begin(),
                                             out[static_cast<size_t>(c)].begin() + block);
        return r;
    }
    // Casts back to the concrete class to reach getters such as GetRepeatCount and
    // GetHistoryCapacity. The rig always creates the synthesis through
    // CPSOLASynthesis::CreateInstance.
    CPSOLASynthesis& Concrete() { return *static_cast<CPSOLASynthesis*>(synth); }

    int channels;
    CPitchMarks* marks = nullptr;
    CPSOLASynthesisIf* synth = nullptr;
};

// Draws a random spacing of 150 to 260 frames between marks, from start up to end. The same seed
// gives the same list, so two rigs filled from one seed get identical marks.
std::vector<int64_t> JitteredMarks(int64_t start, int64_t end, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> period(150, 260);
    std::vector<int64_t> p;
    for (int64_t at = start; at <= end; at += period(rng))
        p.push_back(at);
    return p;
}

// Largest absolute difference over the first `count` samples; `count` must not exceed either
// vector's length.
double MaxError(const std::vector<float>& y, const std::vector<float>& x, size_t count)
{
    double e = 0.0;
    for (size_t i = 0; i < count; ++i)
        e = std::max(e, std::fabs(double(y[i]) - x[i]));
    return e;
}
} // namespace

// Rising and falling halves of neighbouring grains sum to one, so at stretch 1 the output is
// the input, whatever the mark spacing, block size or channel.
TEST(PsolaSynthesis, StretchOneReproducesTheInput)
{
    const uint32_t seed = 4242;
    const int length = 40000, prefill = 2048;
    for (int block : {64, 256, 1000})
        for (int channels : {1, 2})
        {
            Rig rig(channels);
            // Only position and voicing are set here; the other fields are zero, and unlike in
            // MarksEvery no period is passed.
            for (int64_t p : JitteredMarks(0, length, seed))
                ASSERT_EQ(rig.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
            std::vector<std::vector<float>> x, y(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                x.push_back(psolatest::Noise(length, 0.5f, seed + static_cast<uint32_t>(c)));
            size_t at = 0;
            // Priming call: 2048 input frames go in and, with a zero block, nothing is appended to
            // y.
            ASSERT_EQ(rig.Run(x, at, prefill, 0, y), 0);
            // Only whole blocks are run, so each call feeds exactly `block` frames, and a tail
            // shorter than a block is never fed.
            while (at + static_cast<size_t>(block) <= x[0].size())
                ASSERT_EQ(rig.Run(x, at, block, block, y), 0) << "block " << block << " at " << at;
            // The output is the input delayed by the prefill.
            const size_t check = y[0].size() - 512;
            // The last 512 output samples are left out. A 1e-6 tolerance leaves room only for
            // float rounding.
            for (int c = 0; c < channels; ++c)
                EXPECT_LT(MaxError(y[static_cast<size_t>(c)], x[static_cast<size_t>(c)], check), 1e-6)
                    << "seed " << seed << " block " << block << " channel " << c;
        }
}

// Lets the synthesis choose the input size: SetOutputBlock returns how many input frames the next
// output block needs, and exactly that many are fed.
TEST(PsolaSynthesis, FedWhatItAsksForItReproducesTheInput)
{
    const int length = 30000, block = 300;
    Rig rig;
    for (int64_t p : JitteredMarks(0, length, 77))
        ASSERT_EQ(rig.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    const std::vector<std::vector<float>> x = {psolatest::Noise(length, 0.5f, 77)};
    std::vector<std::vector<float>> y(1);
    size_t at = 0;
    // Keeps the output at least 2000 frames short of the input length.
    while (y[0].size() + 2000 < static_cast<size_t>(length))
    {
        const int need = rig.synth->SetOutputBlock(block);
        ASSERT_GE(need, 0);
        ASSERT_EQ(rig.Run(x, at, need, block, y), 0);
    }
    // Never more input than the output needs: the input runs at most a grain ahead.
    EXPECT_LE(at, y[0].size() + 2 * 260 + static_cast<size_t>(block));
    EXPECT_LT(MaxError(y[0], x[0], y[0].size()), 1e-6);
}

// Two rigs get identical marks and input. One of them keeps dropping old marks and telling its
// synthesis to shift its stored indices, and both outputs must still match exactly.
TEST(PsolaSynthesis, OwnerTrimmingTheListChangesNothing)
{
    const int length = 60000, block = 256;
    Rig plain, trimmed;
    for (int64_t p : JitteredMarks(0, length, 5))
    {
        ASSERT_EQ(plain.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
        ASSERT_EQ(trimmed.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    }
    const std::vector<std::vector<float>> x = {psolatest::Noise(length, 0.5f, 5)};
    std::vector<std::vector<float>> a(1), b(1);
    size_t atA = 0, atB = 0;
    plain.Run(x, atA, 2048, 0, a);
    trimmed.Run(x, atB, 2048, 0, b);
    int trims = 0;
    while (atA + block <= x[0].size())
    {
        ASSERT_EQ(plain.Run(x, atA, block, block, a), 0);
        ASSERT_EQ(trimmed.Run(x, atB, block, block, b), 0);
        // Trims only when more than 40 marks remain and the last mark used is past index 20. That
        // way the 20 marks removed all lie before the one in use.
        if (trimmed.marks->GetCount() > 40 && trimmed.synth->GetPreviousMarkIndex() > 20)
        {
            trimmed.marks->KeepLast(trimmed.marks->GetCount() - 20);
            // After KeepLast drops the first 20 marks, shifting by -20 keeps the stored indices on
            // the same marks; a previous index of 25 becomes 5.
            trimmed.synth->ShiftMarkIndices(-20);
            ++trims;
        }
    }
    // More than five trims shows the shift was really exercised during the run.
    EXPECT_GT(trims, 5);
    // Vector equality compares every sample exactly, with no tolerance.
    EXPECT_EQ(a[0], b[0]);
}

// With one grain per block, the mark used for each grain shows how the input time walks.
TEST(PsolaSynthesis, StretchTwoRepeatsEachGrainAndHalfSkipsEveryOtherMark)
{
    const int period = 200, length = 60000;
    struct Case
    {
        float stretch;
        int expectedStep; // marks advanced per grain, in the long run
    };
    for (const Case& c : {Case{2.0f, 0}, Case{0.5f, 2}})
    {
        Rig rig;
        rig.MarksEvery(0, period, length);
        rig.synth->SetStretchFactor(c.stretch);
        const std::vector<std::vector<float>> x = {psolatest::HarmonicTone(period, length, 8, 0.3f)};
        std::vector<std::vector<float>> y(1);
        size_t at = 0;
        rig.Run(x, at, 4096, 0, y);
        std::vector<int> used;
        int maxRepeat = 0;
        for (int i = 0; i < 60; ++i)
        {
            // Each call outputs one period (200 frames) and feeds period / stretch input frames:
            // 100 at stretch 2 and 400 at stretch 0.5.
            ASSERT_EQ(rig.Run(x, at, static_cast<int>(period / c.stretch), period, y), 0);
            used.push_back(rig.synth->GetPreviousMarkIndex());
            // The first grain after a start counts as a repeat of mark 0: skip the start.
            if (i >= 4)
                maxRepeat = std::max(maxRepeat, rig.Concrete().GetRepeatCount());
        }
        // The first ten grains are skipped so the walk has settled after the priming call.
        for (size_t i = 10; i + 1 < used.size(); ++i)
        {
            if (c.stretch > 1.0f)
            {
                // Each mark twice in a row, then the next one.
                const bool secondUse = used[i] == used[i - 1];
                // If this grain repeats the previous mark, the next grain must move on by one;
                // otherwise it must repeat this mark. For example, 7, 7 must be followed by 8, and
                // 7, 8 by another 8.
                EXPECT_EQ(used[i + 1], secondUse ? used[i] + 1 : used[i]) << "grain " << i;
            }
            else
                EXPECT_EQ(used[i + 1] - used[i], c.expectedStep) << "grain " << i;
        }
        // At stretch 2 no mark is used more than twice in a row; at 0.5 no mark is used twice.
        EXPECT_EQ(maxRepeat, c.stretch > 1.0f ? 2 : 1);
        // A periodic input stays periodic at its own period.
        const int n = static_cast<int>(y[0].size());
        // The autocorrelation peak over the last 6000 samples, searched between lags 120 and 320,
        // must fall exactly on the input period of 200.
        EXPECT_EQ(psolatest::AutocorrelationPeriod(y[0], n - 6000, n, 120, 320), period);
    }
}

TEST(PsolaSynthesis, FrozenOutputKeepsItsPeriodAndLevel)
{
    const int period = 230, length = 80000, block = 256;
    Rig rig;
    rig.MarksEvery(0, period, length);
    std::vector<std::vector<float>> x = {psolatest::HarmonicTone(period, length, 8, 0.3f)};
    // After the freeze the input turns to silence: the output must not follow it.
    std::fill(x[0].begin() + 16000, x[0].end(), 0.0f);
    std::vector<std::vector<float>> y(1);
    size_t at = 0;
    rig.Run(x, at, 2048, 0, y);
    // Runs plain blocks until input frame 12000, before the freeze.
    while (at < 12000)
        ASSERT_EQ(rig.Run(x, at, block, block, y), 0);
    // The output level from sample 4000 on, past the start-up, is the reference the frozen level
    // is measured against.
    const double before = psolatest::Rms(y[0], 4000, static_cast<int>(y[0].size()));
    rig.synth->SetFreeze(true);
    // Saves the input time at the freeze; it must not move while input keeps arriving.
    const double position = rig.synth->GetInputPosition();
    const size_t frozenFrom = y[0].size();
    while (at + block <= x[0].size())
        ASSERT_EQ(rig.Run(x, at, block, block, y), 0);
    EXPECT_NEAR(rig.synth->GetInputPosition(), position, 1e-9);
    // While frozen, the repeat count has to climb past 100.
    EXPECT_GT(rig.Concrete().GetRepeatCount(), 100);
    const int n = static_cast<int>(y[0].size());
    const double after = psolatest::Rms(y[0], n - 20000, n);
    // The frozen level must stay within 0.2 dB of the pre-freeze level, even though the input has
    // been silent since frame 16000.
    EXPECT_NEAR(20.0 * std::log10(after / before), 0.0, 0.2);
    EXPECT_EQ(psolatest::AutocorrelationPeriod(y[0], n - 8000, n, 150, 320), period);
    EXPECT_GT(frozenFrom, 0u);

    // Thawed, the input time moves on again.
    rig.synth->SetFreeze(false);
    // The position saved at the freeze is set back, and a separate cursor feeds input from frame
    // 12000 again.
    rig.synth->SetInputPosition(position);
    size_t again = 12000;
    ASSERT_EQ(rig.Run(x, again, block, block, y), 0);
    EXPECT_GT(rig.synth->GetInputPosition(), position);
}

TEST(PsolaSynthesis, PitchFactorSetsFilterStepAndGain)
{
    Rig rig;
    struct Case
    {
        float pitch;
        int step;
        float gain;
    };
    // The expected values follow step = min(256, 256 / pitch) * 128 as an integer, and gain = 0.99
    // / pitch above pitch 1, else 0.99. Pitch 1.5 gives 170.67 * 128 = 21845 and 0.99 / 1.5 =
    // 0.66. Pitch 0.5 is capped at 256 * 128 = 32768. SetPitchFactor returns the same step that
    // GetFilterStep then reports.
    for (const Case& c : {Case{2.0f, 16384, 0.495f}, Case{0.5f, 32768, 0.99f}, Case{1.0f, 32768, 0.99f},
                          Case{1.5f, 21845, 0.66f}})
    {
        EXPECT_EQ(rig.synth->SetPitchFactor(c.pitch), c.step) << c.pitch;
        EXPECT_EQ(rig.Concrete().GetFilterStep(), c.step) << c.pitch;
        EXPECT_FLOAT_EQ(rig.Concrete().GetPitchGain(), c.gain) << c.pitch;
    }
}

// Grains read at the pitch factor (resampled) or placed at the shifted period (plain) give
// the shifted period; resampling keeps the level within the table's gain.
TEST(PsolaSynthesis, PitchFactorShiftsThePeriod)
{
    const int period = 200, length = 80000, block = 256;
    struct Case
    {
        float pitch;
        bool resample;
        int expectedPeriod;
        double levelDb; // expected output level relative to the input, dB
        double tolerance;
    };
    // 20 * log10(0.99), about -0.09 dB, is the expected level for both resampled cases. The plain
    // case expects 0 dB with a wider 1.5 dB tolerance.
    const Case cases[] = {
        {2.0f, true, 100, 20.0 * std::log10(0.99), 0.3},
        {0.5f, true, 400, 20.0 * std::log10(0.99), 0.3},
        {1.25f, false, 160, 0.0, 1.5},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.MarksEvery(0, period, length);
        rig.synth->SetPitchFactor(c.pitch);
        rig.synth->SetBypassResampling(!c.resample);
        const std::vector<std::vector<float>> x = {psolatest::HarmonicTone(period, length, 1, 0.5f)};
        std::vector<std::vector<float>> y(1);
        size_t at = 0;
        rig.Run(x, at, 4096, 0, y);
        // Stops at 40000 output samples or when whole input blocks run out, whichever comes first.
        while (at + block <= x[0].size() && y[0].size() < 40000)
            ASSERT_EQ(rig.Run(x, at, block, block, y), 0) << c.pitch;
        const int n = static_cast<int>(y[0].size());
        // The input period of 200 divided by the pitch gives 100, 400 and 160. The lag search from
        // 60 to 500 covers all three.
        EXPECT_EQ(psolatest::AutocorrelationPeriod(y[0], n - 16000, n, 60, 500), c.expectedPeriod)
            << "pitch " << c.pitch << " resample " << c.resample;
        // Compares the last 16000 output samples with the first 16000 input samples.
        const double level = 20.0 * std::log10(psolatest::Rms(y[0], n - 16000, n) / psolatest::Rms(x[0], 0, 16000));
        EXPECT_NEAR(level, c.levelDb, c.tolerance) << "pitch " << c.pitch << " resample " << c.resample;
    }
}

TEST(PsolaSynthesis, PositionsBeyondThirtyOneBitsKeepWorking)
{
    // 2^31 + 5000: positions and counts here do not fit in a signed 32-bit int.
    const int64_t start = (int64_t{1} << 31) + 5000;
    const int length = 30000, block = 256;
    Rig rig;
    for (int64_t p : JitteredMarks(start, start + length, 31))
        ASSERT_EQ(rig.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    // Asked to start 3 frames past the first mark, Start returns that mark's position.
    ASSERT_EQ(rig.synth->Start(start + 3), start);
    const std::vector<std::vector<float>> x = {psolatest::Noise(length, 0.5f, 31)};
    std::vector<std::vector<float>> y(1);
    size_t at = 0;
    rig.Run(x, at, 2048, 0, y);
    while (at + block <= x[0].size())
        ASSERT_EQ(rig.Run(x, at, block, block, y), 0);
    EXPECT_LT(MaxError(y[0], x[0], y[0].size() - 512), 1e-6);
    // GetInputTotal counts from the start position: start plus every frame fed.
    EXPECT_EQ(rig.Concrete().GetInputTotal(), start + static_cast<int64_t>(at));
    EXPECT_GT(rig.synth->GetInputPosition(), static_cast<double>(start));
}

TEST(PsolaSynthesis, WithoutMarksTheBlockIsSilentAndFlagged)
{
    Rig rig;
    const std::vector<std::vector<float>> x = {std::vector<float>(1000, 0.7f)};
    std::vector<std::vector<float>> y(1);
    size_t at = 0;
    // With an empty mark list the synthesis reports -1 instead of an input count.
    EXPECT_EQ(rig.synth->GetNumOfInputFramesNeeded(), -1);
    // With no marks, Process returns -1; the loop then checks that each of the 256 appended
    // samples is 0.
    EXPECT_EQ(rig.Run(x, at, 500, 256, y), -1);
    for (float v : y[0])
        EXPECT_EQ(v, 0.0f);
    // A list that runs out: the last mark is used once more, then the synthesis reports it.
    rig.MarksEvery(0, 200, 400);
    // Marks now exist at 0, 200 and 400, and this call feeds the remaining 500 input frames.
    EXPECT_EQ(rig.Run(x, at, 500, 256, y), 0);
    int calls = 0;
    // Further calls feed nothing. At most two of them may still succeed before the exhausted list
    // is reported, and the cap of five stops a run that never reports it.
    while (calls < 5 && rig.Run(x, at, 0, 256, y) == 0)
        ++calls;
    EXPECT_LE(calls, 2);
    EXPECT_EQ(rig.synth->GetNumOfInputFramesNeeded(), -1);
}

TEST(PsolaSynthesis, QueriesReadTheMarkAtTheInputTime)
{
    Rig rig;
    ASSERT_EQ(rig.marks->AddMark(0, 12.0f, 0.25f, 0.0f, -0.5f, 180.0f), 0);
    ASSERT_EQ(rig.marks->AddMark(180, 12.0f, 0.5f, 0.0f, -1.5f, 190.0f), 0);
    ASSERT_EQ(rig.marks->AddMark(370, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f), 0);
    ASSERT_EQ(rig.marks->AddMark(570, 12.0f, 0.0f, 0.0f, 0.0f, 200.0f), 0);
    // At input position 0 the first mark's period, 180, is reported.
    EXPECT_FLOAT_EQ(rig.synth->GetCurrentPeriod(), 180.0f);
    EXPECT_FLOAT_EQ(rig.synth->GetCurrentEnergy(), 0.25f);
    EXPECT_FLOAT_EQ(rig.synth->GetCurrentUncertainty(), 0.5f);
    // At 175, five frames before the mark at 180, the reported period is already that mark's 190.
    rig.synth->SetInputPosition(175.0);
    EXPECT_DOUBLE_EQ(rig.synth->GetInputPosition(), 175.0);
    EXPECT_FLOAT_EQ(rig.synth->GetCurrentPeriod(), 190.0f);
    rig.synth->SetInputPosition(380.0);
    EXPECT_FLOAT_EQ(rig.synth->GetCurrentPeriod(), -1.0f); // unvoiced mark
    // With no mark before -5, Start(-5) returns -5 itself. Start(200) returns 180, the last mark
    // before 200.
    EXPECT_EQ(rig.synth->Start(-5), -5);
    EXPECT_EQ(rig.synth->Start(200), 180);
}

TEST(PsolaSynthesis, CreateRefusesBadArguments)
{
    CPitchMarks* marks = nullptr;
    ASSERT_EQ(CPitchMarks::CreateInstance(&marks), 0);
    // Starts from a non-null dummy so the test can see a failed create write null into it.
    CPSOLASynthesisIf* s = reinterpret_cast<CPSOLASynthesisIf*>(1);
    // Each refusal returns the same code: a null mark list here, zero channels next, then a
    // negative third argument, and finally destroying an already-null pointer.
    EXPECT_EQ(CPSOLASynthesis::CreateInstance(&s, nullptr, 256, 1, 0), 5000003);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(CPSOLASynthesis::CreateInstance(&s, marks, 256, 0, 0), 5000003);
    EXPECT_EQ(CPSOLASynthesis::CreateInstance(&s, marks, -1, 1, 0), 5000003);
    EXPECT_EQ(CPSOLASynthesis::DestroyInstance(&s), 5000003);
    CPitchMarks::DestroyInstance(&marks);
}

TEST(PsolaSynthesis, HistoryGrowsOnlyForBlocksLargerThanItsRoom)
{
    // The history keeps 8192 samples behind the current grain plus the lead of the input.
    const int capacity = 16384, length = 80000;
    Rig rig(1, capacity);
    for (int64_t p : JitteredMarks(0, length, 12))
        ASSERT_EQ(rig.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    const std::vector<std::vector<float>> x = {psolatest::Noise(length, 0.5f, 12)};
    std::vector<std::vector<float>> y(1);
    size_t at = 0;
    rig.Run(x, at, 2048, 0, y);
    while (at < 30000)
        ASSERT_EQ(rig.Run(x, at, 256, 256, y), 0);
    EXPECT_EQ(rig.Concrete().GetHistoryCapacity(), capacity); // streaming never grows it
    EXPECT_EQ(rig.Concrete().GetHistoryGrowths(), 0);
    ASSERT_EQ(rig.Run(x, at, 20000, 256, y), 0);             // one oversized block does
    // 20000 frames in one call need more room than 16384 frames of history, so the history grows
    // once, to at least double.
    EXPECT_GE(rig.Concrete().GetHistoryCapacity(), 2 * capacity);
    EXPECT_EQ(rig.Concrete().GetHistoryGrowths(), 1);
    while (at + 256 <= x[0].size())
        ASSERT_EQ(rig.Run(x, at, 256, 256, y), 0);
    // Growing the history loses nothing: the whole output still matches the input to 1e-6.
    EXPECT_LT(MaxError(y[0], x[0], y[0].size()), 1e-6);
}

// The history slides through its buffer and moves back to the front now and then; where
// that happens (it depends on the capacity) changes no output sample, at any stretch.
TEST(PsolaSynthesis, WhereTheHistorySitsChangesNothing)
{
    const int length = 200000, block = 256;
    for (const float stretch : {1.0f, 0.7f, 1.6f})
    {
        std::vector<std::vector<float>> reference;
        // Capacity 0 leaves the rig's default size. The first capacity's output becomes the
        // reference the other two must match at the same stretch.
        for (const int capacity : {0, 20000, 33333})
        {
            Rig rig(2, capacity);
            rig.synth->SetStretchFactor(stretch);
            for (int64_t p : JitteredMarks(0, length, 31))
                ASSERT_EQ(rig.marks->AddMark(p, 12.0f, 0.0f, 0.0f, 0.0f), 0);
            const std::vector<std::vector<float>> x = {psolatest::Noise(length, 0.5f, 31),
                                                       psolatest::Noise(length, 0.5f, 32)};
            std::vector<std::vector<float>> y(2);
            size_t at = 0;
            rig.Run(x, at, 2048, 0, y);
            while (at + 4096 < x[0].size())
            {
                const int need = rig.synth->SetOutputBlock(block);
                ASSERT_GE(need, 0);
                ASSERT_EQ(rig.Run(x, at, need, block, y), 0);
            }
            // With no growth in any run, a difference could only come from where the history sits
            // in its buffer.
            EXPECT_EQ(rig.Concrete().GetHistoryGrowths(), 0);
            ASSERT_GT(y[0].size(), 100000u);
            if (reference.empty())
            {
                reference = y;
                continue;
            }
            for (int c = 0; c < 2; ++c)
            {
                ASSERT_EQ(y[c].size(), reference[c].size()) << "stretch " << stretch << ", capacity " << capacity;
                // memcmp over 4 bytes per float compares bit patterns, so even +0 against -0 would
                // fail.
                EXPECT_EQ(0, std::memcmp(y[c].data(), reference[c].data(), 4 * y[c].size()))
                    << "stretch " << stretch << ", capacity " << capacity << ", channel " << c;
            }
        }
    }
}

TEST(PsolaSynthesis, GrainFilterIsTheResamplersTable)
{
    CGrainInterpolator interpolator;
    std::vector<float> c(CGrainInterpolator::kLength), d(CGrainInterpolator::kLength);
    // Builds the table with rolloff 0.90234375 (what ResampleRolloff(3) returns) and Kaiser beta
    // 9. The interpolator's coefficients must equal it entry for entry.
    MakeFilter(c.data(), d.data(), CGrainInterpolator::kLength, 0.90234375f, 9.0f);
    EXPECT_FLOAT_EQ(interpolator.Coefficients()[0], 0.90234375f);
    for (int i = 0; i < CGrainInterpolator::kLength; ++i)
        ASSERT_EQ(interpolator.Coefficients()[i], c[static_cast<size_t>(i)]) << i;
    // At integer positions and pitch 1 the filter passes a slow signal at unit gain.
    std::vector<float> x(64);
    for (int i = 0; i < 64; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.05 * i));
    interpolator.SetStep(CGrainInterpolator::StepForPitch(1.0f));
    // At pitch 1, fractional positions such as 20.5 and 31.25 must match sin(0.05 * pos) within
    // 0.01.
    for (double pos : {20.0, 20.5, 31.25})
        EXPECT_NEAR(interpolator.Sample(x.data(), 0, 64, pos), std::sin(0.05 * pos), 0.01) << pos;
}
