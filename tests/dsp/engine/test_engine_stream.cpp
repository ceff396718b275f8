// The streaming wrapper and the engine object, driven over a stand-in core whose output is
// its input delayed by a known number of frames: protocol, start, flush, positions,
// pre-roll, argument checks and result codes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "engine/CTessalineProV3Direct.h"
#include "support/EngineStreaming.h"
#include "support/EngineTestCore.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f; // FFT 4096, block 512, initial need 2048
constexpr int kBlock = 512;
constexpr int kInitial = 2048;

struct Engine
{
    Engine(int channels, int delay, float minFactor = 0.1f)
    {
        // The raw pointer is taken before the move, because after std::move the unique_ptr is
        // empty.
        auto owned = std::make_unique<CEngineTestCore>(channels, kRate, minFactor, delay);
        core = owned.get();
        CTessalineProV3DirectIf* made = nullptr;
        result = CTessalineProV3Direct::CreateAroundCore(&made, std::move(owned), channels, minFactor);
        // The down-cast gives the tests the concrete class, whose GetWrapper and EngineStream
        // overloads the interface does not offer.
        engine = static_cast<CTessalineProV3Direct*>(made);
    }
    ~Engine() { CTessalineProV3DirectIf::DestroyInstance(engine); }
    CTessalineProV3Direct* operator->() { return engine; }

    // Stays -1 if CreateAroundCore is never reached; tests assert kVntOk before using engine.
    int result = -1;
    CEngineTestCore* core = nullptr; // owned by the engine
    CTessalineProV3Direct* engine = nullptr;
};

// Channel-major sample storage plus the float** view the engine's API takes. ptr is filled once,
// after data has its final size; resizing data later would leave ptr pointing at freed memory.
struct Buffers
{
    Buffers(int channels, int frames, float value = 0.0f)
        : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), value))
    {
        for (auto& ch : data)
            ptr.push_back(ch.data());
    }
    float** p() { return ptr.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
};

// One protocol cycle with exactly the frames asked for; returns the frames out.
int RunCycle(CTessalineProV3DirectIf& e, float** in, int frames, float** out)
{
    const int steps = e.GetNumOfProcessSteps();
    e.SetInput(in, frames);
    for (int i = 0; i < steps; ++i)
        e.ProcessStep();
    return e.GetOutput(out);
}

struct DelayCase
{
    int channels;
    int delay;
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.channels << " channels, delay " << c.delay;
}

class EngineStreamDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(EngineStreamDelay, OutputIsInputDelayedByLatency)
{
    const DelayCase c = GetParam();
    Engine e(c.channels, c.delay);
    ASSERT_EQ(e.result, kVntOk);
    EXPECT_EQ(e->GetLatency(), c.delay);
    // 2048 + 40 x 512 = 22528 frames, so the input ends on a whole block after the start.
    const int total = kInitial + 40 * kBlock;
    const EngineSignal input = EngineNoise(c.channels, total, 7, 1.0f);
    const EngineStreamResult r = EngineStream(*e.engine, input, FixedBlocks(kBlock));
    ASSERT_TRUE(r.flushEnded);
    const int produced = static_cast<int>(r.output[0].size());
    ASSERT_GE(produced, total + c.delay) << "the flush drains the whole input";
    for (int ch = 0; ch < c.channels; ++ch)
    {
        for (int i = 0; i < c.delay; ++i)
            ASSERT_EQ(r.output[ch][i], 0.0f) << "channel " << ch << " frame " << i;
        for (int i = 0; i < total; ++i)
            ASSERT_EQ(r.output[ch][c.delay + i], input[ch][i]) << "channel " << ch << " frame " << i;
        for (int i = total + c.delay; i < produced; ++i)
            ASSERT_EQ(r.output[ch][i], 0.0f) << "the flush's tail is built from silence";
    }
}

// Delay 0 checks that nothing is held back, and 2050 matches the real cores' latency at 44.1 kHz;
// three channels check that no channel count is assumed.
INSTANTIATE_TEST_SUITE_P(Cases, EngineStreamDelay,
                         ::testing::Values(DelayCase{1, 0}, DelayCase{1, 300}, DelayCase{2, 2050},
                                           DelayCase{3, 1000}));

// Random host blocks of 1 to 8192 frames, handed in per block and then in bulk, must give the same
// samples as fixed blocks of 512. Each pass uses its own seed, which is printed on failure so the
// split can be replayed.
TEST(EngineStream, RandomHostBlocksMatchFixedBlocks)
{
    const int total = kInitial + 200 * kBlock;
    const EngineSignal input = EngineNoise(2, total, 11, 1.0f);
    Engine fixed(2, 777);
    ASSERT_EQ(fixed.result, kVntOk);
    const EngineStreamResult reference = EngineStream(*fixed.engine, input, FixedBlocks(kBlock));
    for (bool bulk : {false, true})
    {
        const uint32_t seed = bulk ? 1234u : 4321u;
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> size(1, 8192);
        EngineStreamOptions o;
        o.nextBlock = [&](int) { return size(rng); };
        o.bulk = bulk;
        Engine e(2, 777);
        ASSERT_EQ(e.result, kVntOk);
        const EngineStreamResult r = EngineStream(*e.engine, input, o);
        EXPECT_EQ(r.output, reference.output) << "bulk " << bulk << " SEED=" << seed;
    }
}

// The start consumes 2048 frames, returns one block and pre-analyses 2048 / 512 - 1 = 3 blocks.
// Reset re-arms the start and returns minus the latency. The output position then restarts at 4096
// - 100 = 3996, and the next start moves it one block on, to 4508. GetPositions returns the output
// position, and it accepts null pointers.
TEST(EngineStream, StartAndResetProtocol)
{
    Engine e(1, 100);
    ASSERT_EQ(e.result, kVntOk);
    EXPECT_EQ(e->GetInitialFramesNeeded(), kInitial);
    Buffers in(1, kInitial, 0.5f), out(1, 4 * kBlock);
    EXPECT_EQ(e->ProcessFirst(in.p(), kInitial, out.p()), kBlock);
    EXPECT_EQ(e.core->preAnalysedBlocks, kInitial / kBlock - 1);
    EXPECT_EQ(e->GetInitialFramesNeeded(), 0) << "0 once the stream has started";
    EXPECT_EQ(e->ProcessFirst(in.p(), kInitial, out.p()), 0) << "a second start does nothing";
    EXPECT_EQ(e->Reset(), -100) << "reset returns minus the latency";
    EXPECT_EQ(e->GetInitialFramesNeeded(), kInitial);
    int64_t inPos = 0, outPos = 0;
    EXPECT_EQ(e->GetPositions(&inPos, &outPos), 4096 - 100);
    EXPECT_EQ(outPos, 4096 - 100) << "output position after a reset: FFT size minus latency";
    EXPECT_EQ(e->ProcessFirst(in.p(), kInitial, out.p()), kBlock);
    EXPECT_EQ(e->GetPositions(nullptr, nullptr), 4096 - 100 + kBlock);
}

// With delay 0 the collected output is the stream itself: 2048 ones, then the 100 twos given, then
// 412 zero frames in place of the missing input, then threes.
TEST(EngineStream, ShortInputIsPaddedWithSilence)
{
    Engine e(1, 0);
    ASSERT_EQ(e.result, kVntOk);
    Buffers ones(1, kInitial, 1.0f), twos(1, kBlock, 2.0f), threes(1, kBlock, 3.0f), out(1, 4 * kBlock);
    std::vector<float> collected;
    // Appends the first n frames of channel 0 of the shared output buffer; the buffer is
    // overwritten on every call.
    auto collect = [&](int n) { collected.insert(collected.end(), out.data[0].begin(), out.data[0].begin() + n); };
    collect(e->ProcessFirst(ones.p(), kInitial, out.p()));
    collect(RunCycle(*e.engine, twos.p(), 100, out.p())); // 412 frames short
    EXPECT_EQ(e->GetNumOfOutputFrames(), kBlock);
    for (int i = 0; i < 6; ++i)
        collect(RunCycle(*e.engine, threes.p(), kBlock, out.p()));
    // 2048 + 2 x 512 = 3072 frames are needed to reach the first three.
    ASSERT_GE(collected.size(), size_t{kInitial + 2 * kBlock});
    for (int i = 0; i < kInitial; ++i)
        ASSERT_EQ(collected[i], 1.0f) << i;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(collected[kInitial + i], 2.0f) << i;
    for (int i = 100; i < kBlock; ++i)
        ASSERT_EQ(collected[kInitial + i], 0.0f) << "missing frame " << i << " is silence";
    EXPECT_EQ(collected[kInitial + kBlock], 3.0f);
}

// A null input to the start is read as silence; the 9s written into the output buffer beforehand
// are overwritten with 0. A negative frame count to SetInput is accepted.
TEST(EngineStream, NullInputIsSilenceAndNullOutputIsNothing)
{
    Engine e(2, 0);
    ASSERT_EQ(e.result, kVntOk);
    Buffers out(2, 4 * kBlock, 9.0f);
    EXPECT_EQ(e->ProcessFirst(nullptr, kInitial, out.p()), kBlock);
    EXPECT_EQ(out.data[1][0], 0.0f);
    Buffers in(2, kBlock, 1.0f);
    EXPECT_EQ(e->SetInput(in.p(), -5), kVntOk);
    EXPECT_EQ(e->GetOutput(nullptr), 0);
    // GetOutput(nullptr) delivers nothing, so the position must not advance.
    const int64_t before = e->GetPositions(nullptr, nullptr);
    EXPECT_EQ(e->GetOutput(nullptr), 0);
    EXPECT_EQ(e->GetPositions(nullptr, nullptr), before) << "nothing delivered, nothing counted";
}

// While the core reports no need for input, GetFramesNeeded is 0, and the block of fives handed in
// waits in the engine's queue. Cycles fed 0 frames after that take the fives from the queue.
TEST(EngineStream, FramesHandedInWhileNoInputIsNeededStayQueued)
{
    Engine e(1, 0);
    ASSERT_EQ(e.result, kVntOk);
    Buffers start(1, kInitial, 1.0f), next(1, kBlock, 5.0f), out(1, 4 * kBlock);
    e->ProcessFirst(start.p(), kInitial, out.p());
    e.core->needsInput = false;
    EXPECT_EQ(e->GetFramesNeeded(), 0);
    RunCycle(*e.engine, next.p(), kBlock, out.p());
    e.core->needsInput = true;
    Buffers none(1, 1);
    std::vector<float> collected;
    for (int i = 0; i < 6; ++i)
    {
        const int n = RunCycle(*e.engine, none.p(), 0, out.p());
        collected.insert(collected.end(), out.data[0].begin(), out.data[0].begin() + n);
    }
    // Stream frames 2048.. are the queued fives, then silence.
    const int firstOfFives = kInitial - 2 * kBlock;
    EXPECT_EQ(collected[firstOfFives], 5.0f);
    EXPECT_EQ(collected[firstOfFives + kBlock - 1], 5.0f);
    EXPECT_EQ(collected[firstOfFives + kBlock], 0.0f);
}

TEST(EngineStream, FlushCountsAndEnds)
{
    Engine e(1, 2050);
    ASSERT_EQ(e.result, kVntOk);
    Buffers in(1, kInitial, 1.0f), out(1, 4 * kBlock);
    e->ProcessFirst(in.p(), kInitial, out.p());
    // Frames left: ((2048 / 512) + 1) x 512 + 2048 = 4608, nine cycles to 0, one to -512.
    int calls = 0;
    // Counts the calls that return a value of 0 or more; the cap of 1000 stops a flush that never
    // ends from hanging the test.
    while (e->FlushBuffer(out.p()) >= 0 && calls < 1000)
        ++calls;
    EXPECT_EQ(calls, 10);
    // Once the flush has reported its end, a further call returns -1 without running another
    // cycle.
    EXPECT_EQ(e->FlushBuffer(out.p()), -1) << "-1 at once once the count is spent";
}

TEST(EngineStream, FlushEndsEvenWhenNoCycleTakesInput)
{
    Engine e(2, 2050);
    ASSERT_EQ(e.result, kVntOk);
    Buffers in(2, kInitial, 1.0f), out(2, 4 * kBlock);
    e->ProcessFirst(in.p(), kInitial, out.p());
    // With no cycle taking input, the queue never empties by consumption, yet the flush must still
    // end. The 100000 cap separates a bounded drain (below 1000 calls) from an endless one.
    e.core->needsInput = false; // as in a freeze that does not analyse
    int calls = 0;
    while (e->FlushBuffer(out.p()) >= 0 && calls < 100000)
        ++calls;
    EXPECT_LT(calls, 1000) << "the drain is bounded";
    EXPECT_EQ(e->FlushBuffer(out.p()), -1);
}

// The engine is built with a minimum factor of 0.25, so a stretch of 0.1 is a legal number that is
// not applied (kVntFactorNotApplied). NaN, infinity, zero, negative, absurdly large or below-safe
// factors are invalid arguments.
TEST(EngineStream, FactorArgumentsAreChecked)
{
    Engine e(1, 0, 0.25f);
    ASSERT_EQ(e.result, kVntOk);
    const float minSafe = e.engine->GetWrapper().GetMinSafePitch();
    EXPECT_GT(minSafe, 0.0f);
    struct
    {
        float stretch;
        float pitch;
        int expected;
    } cases[] = {{1.0f, 1.0f, kVntOk},           {1.0f, 0.5f, kVntOk},
                 {0.1f, 1.0f, kVntFactorNotApplied}, // below the minimum factor
                 {1.0f, NAN, kVntInvalidArgument},   {NAN, 1.0f, kVntInvalidArgument},
                 {1.0f, INFINITY, kVntInvalidArgument}, {1.0f, 0.0f, kVntInvalidArgument},
                 {-1.0f, -1.0f, kVntInvalidArgument}, {4.0f, minSafe * 0.5f, kVntInvalidArgument},
                 {1.0e7f, 1.0f, kVntInvalidArgument}};
    // Each case goes through both overloads, once with the stretch passed by reference and once
    // with the pitch, and both must return the same code.
    for (const auto& c : cases)
    {
        float stretch = c.stretch;
        EXPECT_EQ(e->SetStretchPitchFactor(stretch, float(c.pitch), false), c.expected)
            << "stretch " << c.stretch << " pitch " << c.pitch;
        float pitch = c.pitch;
        EXPECT_EQ(e->SetStretchPitchFactor(float(c.stretch), pitch, false), c.expected)
            << "stretch " << c.stretch << " pitch " << c.pitch;
    }
}

// A pre-roll start plays the input dry, two frames on because of the resampler. Until the
// crossfade into the processed signal has run, factor changes are refused and the engine reports
// no sync, though the core does. One cycle given exactly the frames needed completes it.
TEST(EngineStream, PreRollRefusesFactorsAndHoldsSync)
{
    Engine e(1, 600);
    ASSERT_EQ(e.result, kVntOk);
    const EngineSignal input = EngineNoise(1, 3 * kInitial, 3, 1.0f);
    // The engine's API takes non-const channel pointers, hence the const_cast on the test's input.
    std::vector<float*> in = {const_cast<float*>(input[0].data())};
    Buffers out(1, 4 * kInitial);
    const int dry = e->ProcessFirstPreRoll(in.data(), kInitial + kBlock, out.p(), kVntEnginePhaseVocoder);
    ASSERT_GT(dry, 0);
    for (int i = 0; i < dry; ++i)
        ASSERT_EQ(out.data[0][i], input[0][2 + i]) << "dry start, past the resampler's two frames";
    float stretch = 1.0f;
    EXPECT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntFactorNotApplied);
    float pitch = 1.0f;
    EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntFactorNotApplied);
    EXPECT_TRUE(e.core->IsSyncPositionReached());
    EXPECT_FALSE(e->IsSyncPositionReached()) << "false while the crossfade is pending";

    const int need = e->GetFramesNeeded();
    ASSERT_GT(need, 0);
    std::vector<float*> next = {const_cast<float*>(input[0].data()) + kInitial};
    const int r = RunCycle(*e.engine, next.data(), need, out.p());
    EXPECT_GE(r, 0);
    EXPECT_TRUE(e->IsSyncPositionReached());
    EXPECT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
}

// The pre-roll's crossfade where the dry and the processed signal differ (the stand-in core's
// delay does not line them up): each frame of the fade weighs the dry frame by (n - i) / n
// and the processed one by i / n, with n the fade's length; before it the dry input plays,
// after it the processed signal alone.
TEST(EngineStream, PreRollCrossfadeWeighsDryAgainstProcessed)
{
    // A delay of 700 keeps the processed signal out of line with the dry one, so the fade weighs
    // two different signals.
    const int delay = 700;
    Engine e(1, delay);
    ASSERT_EQ(e.result, kVntOk);
    const int total = kInitial + 30 * kBlock;
    const EngineSignal input = EngineNoise(1, total, 21, 1.0f);
    const std::vector<float>& x = input[0];
    std::vector<float*> in = {const_cast<float*>(x.data())};
    Buffers out(1, 8 * kBlock);
    const int dry = e->ProcessFirstPreRoll(in.data(), kInitial, out.p(), kVntEnginePhaseVocoder);
    ASSERT_GT(dry, 0);
    std::vector<float> y(out.data[0].begin(), out.data[0].begin() + dry);
    int fed = kInitial;
    // Feeds exactly the frames each cycle needs while the input lasts, and gathers every frame
    // delivered after the dry start.
    while (fed + e->GetFramesNeeded() <= total)
    {
        const int need = e->GetFramesNeeded();
        std::vector<float*> next = {const_cast<float*>(x.data()) + fed};
        const int r = RunCycle(*e.engine, next.data(), need, out.p());
        fed += need;
        y.insert(y.end(), out.data[0].begin(), out.data[0].begin() + r);
    }
    // The dry signal is the input past the resampler's two frames; the processed one the
    // input delayed by some lag, found where it plays alone.
    const int fade = kBlock / 4; // a quarter of the analysis hop
    ASSERT_GT(static_cast<int>(y.size()), dry + fade + 2000);
    for (int i = 0; i < dry; ++i)
        ASSERT_EQ(y[i], x[i + 2]) << "dry frame " << i;
    // Finds the processed signal's lag: the first shift below 2048 for which 1000 frames after the
    // fade equal the input shifted by it exactly.
    int lag = -1;
    for (int d = 0; d < 4 * kBlock && lag < 0; ++d)
    {
        bool same = true;
        for (int i = dry + fade; i < dry + fade + 1000 && same; ++i)
            same = i - d >= 0 && y[i] == x[i - d];
        if (same)
            lag = d;
    }
    ASSERT_GE(lag, 0) << "after the fade the processed signal alone";
    int differing = 0;
    for (int j = 0; j < fade; ++j)
    {
        const int i = dry + j;
        // Before the input's first frame the processed signal is silence.
        const float d = x[i + 2], w = i >= lag ? x[i - lag] : 0.0f;
        // Counts frames where the two differ by more than 0.1, so the weighting check cannot pass
        // only because d and w happen to be equal.
        differing += std::fabs(d - w) > 0.1f;
        const float expected = (static_cast<float>(fade - j) * d + static_cast<float>(j) * w) / static_cast<float>(fade);
        EXPECT_NEAR(y[i], expected, 1e-6f) << "fade frame " << j << " of " << fade;
    }
    EXPECT_GT(differing, fade / 2) << "dry and processed differ where they are weighed";
}

TEST(EngineStream, StretchToPositionChecksItsArguments)
{
    Engine e(1, 0);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 1.0f;
    // Before the stream has started, the request is refused with kVntNotPossibleYet.
    EXPECT_EQ(e->SetStretchToPosition(100000, 100000, pitch, true), kVntNotPossibleYet);
    Buffers in(1, kInitial, 1.0f), out(1, 4 * kBlock);
    e->ProcessFirst(in.p(), kInitial, out.p());
    int64_t inPos = 0, outPos = 0;
    e->GetPositions(&inPos, &outPos);
    const int syncBefore = e.core->lastSyncPosition;
    // Less than half an FFT ahead on either side.
    EXPECT_EQ(e->SetStretchToPosition(inPos + 10000, outPos - 4096 + 1000, pitch, true), kVntInvalidArgument);
    EXPECT_EQ(e->SetStretchToPosition(inPos - 4096 + 1000, outPos + 10000, pitch, true), kVntInvalidArgument);
    // A refused request must leave both the core's sync point and the caller's pitch unchanged.
    EXPECT_EQ(e.core->lastSyncPosition, syncBefore) << "a refused request changes nothing";
    EXPECT_EQ(pitch, 1.0f);
    // Far enough ahead: the sync point is passed on relative to the core's input position.
    const int64_t target = inPos + 20000;
    EXPECT_EQ(e->SetStretchToPosition(target, outPos + 40000, pitch, true), kVntOk);
    // The engine hands the core the target minus the core's own input position, not the absolute
    // target.
    EXPECT_EQ(e.core->lastSyncPosition, target - e.core->GetInputPosition());
}

TEST(EngineStream, PositionsAre64Bit)
{
    Engine e(1, 0);
    ASSERT_EQ(e.result, kVntOk);
    Buffers in(1, kInitial, 1.0f), out(1, 4 * kBlock);
    e->ProcessFirst(in.p(), kInitial, out.p());
    const int64_t before = e->GetInputPosition();
    // 2^42 frames lies beyond any 32-bit counter, so a truncation anywhere on the path would show.
    const int64_t far = int64_t{1} << 42;
    e.core->SetInputPosition(e.core->GetInputPosition() + far);
    EXPECT_EQ(e->GetInputPosition(), before + far);
    int64_t inPos = 0;
    e->GetPositions(&inPos, nullptr);
    EXPECT_GT(inPos, far);
}

TEST(EngineStream, OversizedInputIsBoundedByTheQueue)
{
    Engine e(1, 0);
    ASSERT_EQ(e.result, kVntOk);
    // Four times the largest need is more than any single cycle takes.
    const int huge = e->GetMaxFramesNeeded() * 4;
    Buffers in(1, huge, 0.5f), out(1, 4 * kBlock);
    e->ProcessFirst(in.p(), kInitial, out.p());
    EXPECT_EQ(e->SetInput(in.p(), huge), kVntOk);
    // With 0 new frames given, each of three cycles still returns a full block taken from the
    // queued input.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RunCycle(*e.engine, in.p(), 0, out.p()), kBlock);
}

TEST(EngineStream, CreationAroundAFailingCore)
{
    auto core = std::make_unique<CEngineTestCore>(1, kRate, 0.1f, 0);
    core->initResult = 7;
    // Sets made to a non-null value (its own address) beforehand, so that the failing creation can
    // be seen to write nullptr.
    CTessalineProV3DirectIf* made = reinterpret_cast<CTessalineProV3DirectIf*>(&made);
    // A core whose initialisation returns 7 makes creation report kVntOutOfMemory.
    EXPECT_EQ(CTessalineProV3Direct::CreateAroundCore(&made, std::move(core), 1, 0.1f), kVntOutOfMemory);
    EXPECT_EQ(made, nullptr);
    // A minimum factor below one frame per hop (512 x 0.001 < 1).
    made = reinterpret_cast<CTessalineProV3DirectIf*>(&made);
    // 512 x 0.001 = 0.512 frames per hop, below one frame, so the minimum factor is rejected.
    EXPECT_EQ(CTessalineProV3Direct::CreateAroundCore(&made, std::make_unique<CEngineTestCore>(1, kRate, 0.001f, 0), 1, 0.001f),
              kVntInvalidArgument);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(CTessalineProV3DirectIf::DestroyInstance(nullptr), kVntOk);
}
} // namespace
