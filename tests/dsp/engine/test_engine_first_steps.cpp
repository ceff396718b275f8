// The stream's start run in steps (BeginFirst, ProcessFirstStep, EndFirst) against ProcessFirst
// in one call, on every engine mode: the same output sample for sample, the step count it
// announces, a reset in the middle of a start, the calls that do nothing, and no allocation.

#include <gtest/gtest.h>

#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "support/AllocationProbe.h"
#include "support/EngineStreaming.h"
#include "vntResult.h"

namespace
{
constexpr int kChannels = 2;

struct Case
{
    int mode;
    float rate;
};

const Case kCases[] = { { kVntEngineHybrid, 44100.0f },
                        { kVntEngineHybrid, 96000.0f },
                        { kVntEnginePhaseVocoder, 44100.0f },
                        { kVntEngineMobile, 48000.0f } };

// Creates an engine for one case, keeps the result code (-1 until CreateInstance runs) and
// destroys the engine when it goes out of scope.
struct Engine
{
    explicit Engine(const Case& c)
    {
        result = CTessalineProV3DirectIf::CreateInstance(&engine, kChannels, c.rate, c.mode, 0.1f);
    }
    ~Engine() { CTessalineProV3DirectIf::DestroyInstance(engine); }
    CTessalineProV3DirectIf* operator->() { return engine; }
    int result = -1;
    CTessalineProV3DirectIf* engine = nullptr;
};

// Holds per-channel sample vectors, either copied frames [from, from+frames) or kChannels zeroed
// buffers, plus the float** view the engine calls take.
struct Channels
{
    Channels(const EngineSignal& s, int from, int frames)
    {
        for (const auto& ch : s)
            data.emplace_back(ch.begin() + from, ch.begin() + from + frames);
        // Pointers are taken only after every vector exists, and data never grows afterwards, so
        // they stay valid.
        for (auto& ch : data)
            ptr.push_back(ch.data());
    }
    explicit Channels(int frames) : data(kChannels, std::vector<float>(static_cast<size_t>(frames))) {
        for (auto& ch : data)
            ptr.push_back(ch.data());
    }
    float** p() { return ptr.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
};

// How the start is run: in one call, or in steps with EndFirst called after `steps` of them
// (-1: after all of them).
struct Start
{
    bool stepped = false;
    int steps = -1;
};

struct Stream
{
    EngineSignal output = EngineSignal(kChannels);
    int announcedSteps = 0;
    int stepsRun = 0;
};

// Appends the first `frames` samples of each output channel.
void Append(Stream& s, Channels& out, int frames)
{
    for (int c = 0; c < kChannels; ++c)
        s.output[size_t(c)].insert(s.output[size_t(c)].end(), out.data[size_t(c)].begin(),
                                   out.data[size_t(c)].begin() + frames);
}

// The start, then whole cycles until `cycles` have run, at pitch 1.26 from the first cycle on.
Stream RunStream(CTessalineProV3DirectIf& e, const EngineSignal& input, const Start& start, int cycles)
{
    Stream s;
    const int initial = e.GetInitialFramesNeeded();
    // One output buffer of 65536 frames per channel is reused for every call's output.
    Channels out(1 << 16);
    int pos = 0;
    {
        Channels in(input, 0, initial);
        if (!start.stepped)
        {
            // ProcessFirst returns how many output frames it wrote, and only that many are
            // appended.
            Append(s, out, e.ProcessFirst(in.p(), initial, out.p()));
        }
        else
        {
            s.announcedSteps = e.BeginFirst(in.p(), initial);
            // The engine copied the frames: the caller's block may change before the steps.
            for (auto& ch : in.data)
                std::fill(ch.begin(), ch.end(), 9.0f);
            // Stops when ProcessFirstStep returns 0, when `steps` have run, or at 10000 so that a
            // start that never ends cannot hang the test.
            while ((start.steps < 0 || s.stepsRun < start.steps) && s.stepsRun < 10000)
            {
                ++s.stepsRun;
                if (e.ProcessFirstStep() == 0)
                    break;
            }
            // EndFirst writes the start's output and returns its frame count, also when it is
            // called before every step has run.
            Append(s, out, e.EndFirst(out.p()));
        }
    }
    pos += initial;
    float pitch = 1.26f;
    EXPECT_EQ(e.SetStretchPitchFactor(1.0f, pitch, true), kVntOk);
    for (int k = 0; k < cycles; ++k)
    {
        // Each cycle asks how many frames are needed, hands them over, runs the announced number
        // of steps and collects the output.
        const int m = e.GetFramesNeeded();
        Channels in(input, pos, m);
        pos += m;
        const int steps = e.GetNumOfProcessSteps();
        e.SetInput(in.p(), m);
        for (int i = 0; i < steps; ++i)
            e.ProcessStep();
        Append(s, out, e.GetOutput(out.p()));
    }
    return s;
}

class EngineFirstSteps : public ::testing::TestWithParam<Case>
{
};

TEST_P(EngineFirstSteps, SteppedStartGivesTheSameStreamAsOneCall)
{
    const Case c = GetParam();
    const EngineSignal input = EngineNoise(kChannels, 1 << 17, 5, 0.5f);
    Engine whole(c);
    ASSERT_EQ(whole.result, kVntOk);
    const Stream reference = RunStream(*whole.engine, input, {}, 40);
    // More than 4000 output frames over 40 cycles, so the comparison covers a real stream.
    ASSERT_GT(reference.output[0].size(), 40u * 100u);

    // -1 runs every step; 0, 1 and 2 end the start early, and the output must still match.
    for (int stopAfter : { -1, 0, 1, 2 })
    {
        SCOPED_TRACE(testing::Message() << "EndFirst after " << stopAfter << " steps");
        Engine stepped(c);
        ASSERT_EQ(stepped.result, kVntOk);
        const Stream s = RunStream(*stepped.engine, input, { true, stopAfter }, 40);
        if (stopAfter < 0)
        {
            EXPECT_GE(s.announcedSteps, 2) << "the start comes in more than one piece";
            EXPECT_EQ(s.stepsRun, s.announcedSteps) << "the count BeginFirst announces is the count it takes";
        }
        ASSERT_EQ(s.output, reference.output);
    }
}

TEST_P(EngineFirstSteps, ResetInTheMiddleOfAStartForgetsIt)
{
    const Case c = GetParam();
    const EngineSignal input = EngineNoise(kChannels, 1 << 17, 6, 0.5f);
    const EngineSignal other = EngineNoise(kChannels, 1 << 15, 7, 0.5f);
    Engine fresh(c);
    ASSERT_EQ(fresh.result, kVntOk);
    const Stream reference = RunStream(*fresh.engine, input, {}, 20);

    Engine e(c);
    ASSERT_EQ(e.result, kVntOk);
    const int initial = e->GetInitialFramesNeeded();
    Channels in(other, 0, initial);
    // The start begins on different material and runs two steps before the reset, so any leftover
    // state would change the stream that follows.
    ASSERT_GT(e->BeginFirst(in.p(), initial), 0);
    e->ProcessFirstStep();
    e->ProcessFirstStep();
    e->Reset();
    // A reset restores the initial need, so a new start can take place.
    EXPECT_EQ(e->GetInitialFramesNeeded(), initial);
    EXPECT_EQ(e->ProcessFirstStep(), 0) << "no start under way after a reset";
    const Stream s = RunStream(*e.engine, input, { true, -1 }, 20);
    EXPECT_EQ(s.output, reference.output);
}

TEST_P(EngineFirstSteps, CallsOutsideAStartDoNothing)
{
    const Case c = GetParam();
    Engine e(c);
    ASSERT_EQ(e.result, kVntOk);
    const int initial = e->GetInitialFramesNeeded();
    const EngineSignal input = EngineNoise(kChannels, initial, 8, 0.5f);
    Channels in(input, 0, initial), out(1 << 16);
    EXPECT_EQ(e->ProcessFirstStep(), 0);
    EXPECT_EQ(e->EndFirst(out.p()), 0);
    ASSERT_GT(e->BeginFirst(in.p(), initial), 0);
    EXPECT_EQ(e->BeginFirst(in.p(), initial), 0) << "one start at a time";
    EXPECT_GT(e->EndFirst(out.p()), 0);
    // After EndFirst the initial need drops to 0, and every later start call returns 0.
    EXPECT_EQ(e->GetInitialFramesNeeded(), 0);
    EXPECT_EQ(e->BeginFirst(in.p(), initial), 0) << "the stream has started";
    EXPECT_EQ(e->ProcessFirst(in.p(), initial, out.p()), 0);
    EXPECT_EQ(e->EndFirst(out.p()), 0);
}

TEST_P(EngineFirstSteps, SteppedStartDoesNotAllocate)
{
    const Case c = GetParam();
    Engine e(c);
    ASSERT_EQ(e.result, kVntOk);
    const int initial = e->GetInitialFramesNeeded();
    const EngineSignal input = EngineNoise(kChannels, initial, 9, 0.5f);
    Channels in(input, 0, initial), out(1 << 16);
    // The probe counts from here on, so creating the engine and building the buffers are not
    // counted; the steps from BeginFirst through EndFirst must allocate nothing.
    AllocationProbe probe;
    e->BeginFirst(in.p(), initial);
    while (e->ProcessFirstStep() > 0)
    {
    }
    e->EndFirst(out.p());
    EXPECT_EQ(probe.Allocations(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineFirstSteps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Names each instance by mode and whole rate, for example
                             // mode0_44100.
                             return "mode" + std::to_string(info.param.mode) + "_"
                                    + std::to_string(int(info.param.rate));
                         });

} // namespace
