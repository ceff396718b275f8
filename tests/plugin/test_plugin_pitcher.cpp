// The real-time pitcher against a deterministic stand-in engine: set-up results, latency,
// block-size independence, and when settings reach the engine.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "processor/CTessalineRTPitcher_V2.h"
#include "support/TestEngine.h"
#include "support/TestParameterHost.h"
#include "vntResult.h"

using namespace TessalinePitchV2;
using TessalinePitchV2::test::TestEngine;
using TessalinePitchV2::test::TestEngineFactory;

// Fails the build unless getFramesProduced returns an 8-byte type. A 32-bit signed count at 44100
// frames per second would pass 2^31 after about 13.5 hours (2147483648 / 44100 ≈ 48700 s).
static_assert(sizeof(decltype(std::declval<CTessalineRTPitcher_V2>().getFramesProduced())) == 8,
              "lifetime frame counts must not wrap in a long session");

namespace
{

// Sample rate for every test except the tables that list their own rates.
constexpr int kRate = 44100;

// Two channels of distinct, non-periodic signals.
std::vector<std::vector<float>> makeInput(int frames)
{
    // Two channels of `frames` samples, zero-initialised, then filled by the loop below.
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(frames)));
    for (int i = 0; i < frames; ++i)
    {
        // A slow sine plus a small sawtooth of period 97 frames. Channel 1 uses another frequency
        // and a period of 31, so a swapped or duplicated channel shows up as a mismatch.
        in[0][size_t(i)] = float(std::sin(0.01 * i) + 0.001 * (i % 97));
        in[1][size_t(i)] = float(std::cos(0.023 * i) - 0.002 * (i % 31));
    }
    return in;
}

// Runs the input through the pitcher in blocks of the given lengths (repeated), in place as
// the processor does. `beforeBlock` runs before every block with the block's start frame.
template <typename BeforeBlock>
std::vector<std::vector<float>> runBlocks(CTessalineRTPitcher_V2& pitcher, const std::vector<std::vector<float>>& input,
                                          const std::vector<int>& blockSizes, BeforeBlock beforeBlock)
{
    // Works on a copy, so the caller's input stays intact as the reference to compare against.
    auto io = input;
    const int total = int(io[0].size());
    size_t k = 0;
    // `k` counts blocks and `pos` only moves inside the body. A block of length 0 still makes one
    // empty process call and then moves on to the next size in the pattern.
    for (int pos = 0; pos < total; ++k)
    {
        // Sizes repeat cyclically and the last block is cut to what remains. For example, 30000
        // frames in blocks of 512 gives 58 full blocks (29696 frames) and a final block of 304.
        const int n = std::min(blockSizes[k % blockSizes.size()], total - pos);
        beforeBlock(pos);
        // The same pointers are passed as input and output, so the pitcher overwrites each block
        // in place.
        float* ch[2] = { io[0].data() + pos, io[1].data() + pos };
        EXPECT_EQ(pitcher.process(ch, n, ch), 0);
        pos += n;
    }
    return io;
}

std::vector<std::vector<float>> runBlocks(CTessalineRTPitcher_V2& pitcher, const std::vector<std::vector<float>>& input,
                                          const std::vector<int>& blockSizes)
{
    // Overload for tests that need nothing done between blocks.
    return runBlocks(pitcher, input, blockSizes, [](int) {});
}

// The one call of `kind` in `calls`; null when there is none or more than one.
const TestEngine::Call* findCall(const std::vector<TestEngine::Call>& calls, TestEngine::Call::Kind kind)
{
    // Returns null on a second match as well as on none, so a test that dereferences the result
    // also catches a setting handed over twice.
    const TestEngine::Call* found = nullptr;
    for (const auto& call : calls)
    {
        if (call.kind != kind)
            continue;
        if (found != nullptr)
            return nullptr;
        found = &call;
    }
    return found;
}

// Unlike findCall, this ignores repeats and returns the earliest call of that kind.
const TestEngine::Call* firstCall(const std::vector<TestEngine::Call>& calls, TestEngine::Call::Kind kind)
{
    for (const auto& call : calls)
        if (call.kind == kind)
            return &call;
    return nullptr;
}

} // namespace

// Each row gives rate, channels, the engine creation result, and the expected init code. Rates
// below 11025 give 1 even when channels is 0, so the rate is checked first. Non-positive channel
// counts give 2. A failed engine creation and more than 48 channels both give 3. Success is 0.
TEST(PluginPitcher, InitResults)
{
    const struct
    {
        int rate, channels, createResult, expected;
    } cases[] = {
        { 11024, 2, 0, 1 }, { 8000, 0, 0, 1 },   { 11025, 0, 0, 2 },      { 44100, -3, 0, 2 },
        { 11025, 2, 0, 0 }, { 44100, 2, 0, 0 },  { 44100, 2, kVntNotPossibleYet, 3 },
        { 44100, 48, 0, 0 }, { 44100, 49, 0, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        TestEngineFactory factory;
        factory.createResult = c.createResult;
        CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
        EXPECT_EQ(pitcher.init(c.rate, c.channels), c.expected);
        // The pitcher holds an engine exactly when init returned 0.
        EXPECT_EQ(pitcher.hasEngine(), c.expected == 0);
    }
}

// Covers both ways of ending up without an engine: a creation failure (3) and a rate that is too
// low (1).
TEST(PluginPitcher, WithoutEngineTheOutputIsSilent)
{
    const struct
    {
        int rate, createResult, expected;
    } cases[] = { { kRate, kVntOutOfMemory, 3 }, { 8000, 0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        TestEngineFactory factory;
        factory.createResult = c.createResult;
        CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
        ASSERT_EQ(pitcher.init(c.rate, 2), c.expected);
        // Filled with 1.0, so the zeros checked below can only come from process.
        std::vector<float> a(300, 1.0f), b(300, 1.0f);
        float* ch[2] = { a.data(), b.data() };
        EXPECT_EQ(pitcher.process(ch, 300, ch), 0);
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(a[size_t(i)] == 0.0f && b[size_t(i)] == 0.0f);
    }
}

// A failed init after a good one leaves no engine and no rings: process writes silence to
// every channel of the failed request and reset does nothing; a good init works again.
TEST(PluginPitcher, FailedInitAfterAGoodOneLeavesThePitcherEmpty)
{
    // Only the rate-failure row runs against the real engine factory. The others use the test
    // factory, whose result is changed after the first good init.
    const struct
    {
        int rate, channels, createResult, expected;
        bool realEngine;
    } cases[] = {
        { 8000, 4, 0, 1, true },  { 8000, 4, 0, 1, false }, { 44100, 0, 0, 2, false },
        { 44100, 4, kVntOutOfMemory, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels"
                                        << (c.realEngine ? ", real engine" : ""));
        TestEngineFactory factory;
        CTessalineRTPitcher_V2 pitcher(nullptr, c.realEngine ? EngineFactory{} : factory.make());
        ASSERT_EQ(pitcher.init(kRate, 2), 0);
        // Set only after the good init, so only the second engine creation fails.
        factory.createResult = c.createResult;
        EXPECT_EQ(pitcher.init(c.rate, c.channels), c.expected);
        EXPECT_FALSE(pitcher.hasEngine());
        // Without an engine the reported latency drops to 0.
        EXPECT_EQ(pitcher.getLatency(), 0);

        std::vector<std::vector<float>> io(4, std::vector<float>(300, 1.0f));
        float* ch[4] = { io[0].data(), io[1].data(), io[2].data(), io[3].data() };
        // Two rounds with a reset between them check that reset on an empty pitcher does not bring
        // back stale output. When the failed request asked for 0 channels, the inner loop checks
        // nothing.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(pitcher.process(ch, 300, ch), 0);
            for (int k = 0; k < c.channels; ++k)
                for (float v : io[size_t(k)])
                    ASSERT_EQ(v, 0.0f) << "channel " << k;
            pitcher.reset();
        }

        // Re-init with 4 channels, more than the first good init had, so the pitcher must rebuild
        // for the larger count.
        factory.createResult = 0;
        ASSERT_EQ(pitcher.init(kRate, 4), 0);
        EXPECT_TRUE(pitcher.hasEngine());
        EXPECT_EQ(pitcher.process(ch, 300, ch), 0);
        pitcher.reset();
    }
}

// A null output or input pointer returns kVntInvalidArgument. A negative frame count returns 0. In
// none of the three cases does the engine's first-process call run or any frame count as produced.
TEST(PluginPitcher, NullBuffersAreRefusedWithoutEffect)
{
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    auto input = makeInput(4096);
    float* ch[2] = { input[0].data(), input[1].data() };
    EXPECT_EQ(pitcher.process(ch, 4096, nullptr), kVntInvalidArgument);
    EXPECT_EQ(pitcher.process(nullptr, 4096, ch), kVntInvalidArgument);
    EXPECT_EQ(pitcher.process(ch, -1, ch), 0);
    EXPECT_EQ(factory.last->processFirstCalls, 0);
    EXPECT_EQ(pitcher.getFramesProduced(), 0);
}

TEST(PluginPitcher, OutputIsTheInputDelayedByTheLatency)
{
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    const int latency = pitcher.getLatency();
    // Total delay is the engine's latency plus twice its initial frame count.
    EXPECT_EQ(latency, factory.config.latency + 2 * factory.config.initialFrames);

    const auto input = makeInput(30000);
    const auto output = runBlocks(pitcher, input, { 512 });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30000; ++i)
        {
            // Bit-exact: the first `latency` frames are silent, and frame latency+5 must equal
            // input frame 5.
            const float expected = i < latency ? 0.0f : input[size_t(c)][size_t(i - latency)];
            ASSERT_EQ(output[size_t(c)][size_t(i)], expected) << "channel " << c << " frame " << i;
        }
}

TEST(PluginPitcher, OutputDoesNotDependOnTheHostBlockSize)
{
    // The seed is drawn fresh on each run and printed in the trace, so a failing random pattern
    // can be reproduced. Sizes from 0 include empty blocks.
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(0, 3000);
    std::vector<int> randomSizes(200);
    for (auto& s : randomSizes)
        s = size(rng);

    // Runs from single frames up to 40000-frame blocks. The first pattern, {1}, becomes the
    // reference for the rest.
    const std::vector<std::vector<int>> patterns = { { 1 }, { 37 }, { 512 }, { 4096 }, { 16384 }, { 40000 }, randomSizes };
    const auto input = makeInput(60000);
    std::vector<std::vector<float>> reference;
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE(testing::Message() << "first block " << pattern[0] << ", seed " << seed);
        TestEngineFactory factory;
        CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
        ASSERT_EQ(pitcher.init(kRate, 2), 0);
        const auto output = runBlocks(pitcher, input, pattern);
        if (reference.empty())
        {
            reference = output;
            const int latency = pitcher.getLatency();
            // Only the reference run is also checked against the delayed input (channel 1, from
            // the latency on). Every other pattern must match it on both channels and every frame.
            for (int i = latency; i < 60000; ++i)
                ASSERT_EQ(output[1][size_t(i)], input[1][size_t(i - latency)]) << i;
            continue;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 60000; ++i)
                ASSERT_EQ(output[size_t(c)][size_t(i)], reference[size_t(c)][size_t(i)]) << "channel " << c << " frame " << i;
    }
}

TEST(PluginPitcher, PitchSetBeforeTheFirstBlockWaitsForTheLatency)
{
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    pitcher.setPitchFactor(1.5f);

    const auto input = makeInput(20000);
    std::vector<long long> producedAtBlockStart;
    // Records the produced-frame count at each 300-frame block start, to find the block at which
    // the hand-over must happen.
    const auto output = runBlocks(pitcher, input, { 300 }, [&](int) { producedAtBlockStart.push_back(pitcher.getFramesProduced()); });

    const auto& calls = factory.last->calls;
    std::vector<TestEngine::Call> pitchCalls;
    for (const auto& call : calls)
        if (call.kind == TestEngine::Call::pitch)
            pitchCalls.push_back(call);
    // Exactly two pitch calls: the unshifted start and one hand-over of 1.5, with no repeats.
    ASSERT_EQ(pitchCalls.size(), 2u);
    // The first cycle runs unshifted and without smoothing.
    EXPECT_EQ(pitchCalls[0].value, 1.0f);
    EXPECT_FALSE(pitchCalls[0].flag);
    EXPECT_EQ(pitchCalls[0].framesOut, 0);
    // Handed over at the start of the first block after the engine passed its latency.
    EXPECT_EQ(pitchCalls[1].value, 1.5f);
    EXPECT_TRUE(pitchCalls[1].flag);
    const int latency = factory.config.latency;
    // The first block start at which the engine had produced more than its latency. The
    // hand-over's framesOut must equal that count, which places it at that block's start and not
    // inside a block.
    auto first = std::find_if(producedAtBlockStart.begin(), producedAtBlockStart.end(), [&](long long p) { return p > latency; });
    ASSERT_NE(first, producedAtBlockStart.end());
    EXPECT_EQ(pitchCalls[1].framesOut, *first);
    EXPECT_EQ(pitcher.getAppliedPitchFactor(), 1.5f);

    // Audible: the engine output from the hand-over on is scaled by 1.5.
    const int switchFrame = int(pitchCalls[1].framesOut) + pitcher.getBufferSize();
    const int total = pitcher.getLatency();
    EXPECT_EQ(output[0][size_t(switchFrame - 1)], input[0][size_t(switchFrame - 1 - total)]);
    EXPECT_EQ(output[0][size_t(switchFrame)], 1.5f * input[0][size_t(switchFrame - total)]);
}

// An engine that reports more output for a cycle than its own limit allows breaks the
// pitcher's contract with it: release builds drop that cycle, count it and go on.
TEST(PluginPitcher, CycleAboveTheEngineLimitIsCountedAndDropped)
{
#ifndef NDEBUG
    // Debug builds stop at the broken contract, so the drop-and-count path is only reachable with
    // NDEBUG.
    GTEST_SKIP() << "debug builds stop at the broken contract";
#endif
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 1), 0);
    // A first pass with a well-behaved engine, to show the counter starts at 0.
    runBlocks(pitcher, makeInput(8192), { 512 });
    EXPECT_EQ(pitcher.getOversizedCycles(), 0) << "an engine within its limits";
    const int cyclesBefore = factory.last->cyclesRun;
    // From here on the engine reports far more output per cycle than its limit allows.
    factory.last->overstatedOutput = 1 << 20;
    const auto out = runBlocks(pitcher, makeInput(8192), { 512 });
    EXPECT_GT(pitcher.getOversizedCycles(), 0);
    // An unchanged cyclesRun means no oversized cycle had its output taken, yet the audio must
    // stay finite.
    EXPECT_EQ(factory.last->cyclesRun, cyclesBefore) << "no output taken from an oversized cycle";
    for (float v : out[0])
        ASSERT_TRUE(std::isfinite(v));
}

TEST(PluginPitcher, RefusedFactorStaysPending)
{
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    int offers = 0;
    // Refuses every pitch other than 1.0 for the first three offers. The start's 1.0
    // short-circuits before ++offers, so it is never counted, and the fourth offer is accepted
    // (offers == 4).
    factory.last->refuse = [&](float pitch) { return pitch != 1.0f && ++offers <= 3; };
    pitcher.setPitchFactor(0.8f);
    pitcher.setFormantFactor(0.9f);

    const auto input = makeInput(12000);
    std::vector<float> appliedAfter;
    runBlocks(pitcher, input, { 512 }, [&](int) { appliedAfter.push_back(pitcher.getAppliedPitchFactor()); });
    EXPECT_EQ(offers, 4);
    EXPECT_EQ(pitcher.getAppliedPitchFactor(), 0.8f);
    EXPECT_EQ(pitcher.getAppliedFormantFactor(), 0.9f);
    EXPECT_EQ(factory.last->currentPitch, 0.8f);
    // While refused, nothing else was handed over either: one formant call at the start
    // and one with the accepted pitch.
    int formantCalls = 0;
    // Exactly two formant calls: one at the start and one with the accepted pitch. So the formant
    // is not sent on refused attempts.
    for (const auto& call : factory.last->calls)
        formantCalls += call.kind == TestEngine::Call::formant;
    EXPECT_EQ(formantCalls, 2);
}

TEST(PluginPitcher, SettingsArriveTogetherAtABlockStart)
{
    TestEngineFactory factory;
    PitcherRequests requests;
    // Settings go through the shared requests object, not through setters on the pitcher.
    CTessalineRTPitcher_V2 pitcher(&requests, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    const auto input = makeInput(20000);
    runBlocks(pitcher, input, { 256 }, [&](int pos) {
        // 10240 is the start of the 41st block of 256, after the engine has passed its latency.
        if (pos == 10240)
        {
            requests.setFactors(2.0f, 0.5f);
            requests.setEnvelopeOrder(82);
            requests.setFreeze(true);
        }
    });
    // Calls made after the engine produced anything. The start's settings (framesOut 0) are left
    // out.
    std::vector<TestEngine::Call> late;
    for (const auto& call : factory.last->calls)
        if (call.framesOut > 0)
            late.push_back(call);
    // All four reach the engine at one block start, each once, with the values asked for.
    ASSERT_EQ(late.size(), 4u);
    // Equal framesOut for all four means they were handed over at one block start.
    for (const auto& call : late)
        EXPECT_EQ(call.framesOut, late[0].framesOut);
    const TestEngine::Call* pitch = findCall(late, TestEngine::Call::pitch);
    const TestEngine::Call* order = findCall(late, TestEngine::Call::order);
    const TestEngine::Call* formant = findCall(late, TestEngine::Call::formant);
    const TestEngine::Call* freeze = findCall(late, TestEngine::Call::freeze);
    ASSERT_TRUE(pitch && order && formant && freeze);
    EXPECT_EQ(pitch->value, 2.0f);
    EXPECT_EQ(order->value, 82.0f);
    EXPECT_EQ(formant->value, 0.5f);
    EXPECT_TRUE(freeze->flag);
    EXPECT_TRUE(pitcher.getAppliedFreeze());
    EXPECT_EQ(pitcher.getAppliedOrder(), 82);
}

// Order and formant are set before any block, and the one 4096-frame block must deliver them
// before the engine's first process call.
TEST(PluginPitcher, FirstCycleTakesTheRequestedOrderAndFormant)
{
    TestEngineFactory factory;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 1), 0);
    // This voicing value is expected to reach the engine as an envelope order of 200.
    pitcher.setVoicing(200);
    pitcher.setFormantFactor(1.25f);
    std::vector<float> x(4096, 0.1f);
    float* ch[1] = { x.data() };
    pitcher.process(ch, 4096, ch);
    // Both reach the engine before it has produced anything: the first cycle runs with them.
    // (Later cycles may be handed the same values again once the start's output is out.)
    const auto& calls = factory.last->calls;
    // firstCall rather than findCall, because later cycles may repeat these values.
    const TestEngine::Call* order = firstCall(calls, TestEngine::Call::order);
    const TestEngine::Call* formant = firstCall(calls, TestEngine::Call::formant);
    ASSERT_TRUE(order && formant);
    EXPECT_EQ(order->value, 200.0f);
    EXPECT_EQ(order->framesOut, 0);
    EXPECT_EQ(formant->value, 1.25f);
    EXPECT_EQ(formant->framesOut, 0);
    // One 4096-frame block makes exactly one first-process call.
    EXPECT_EQ(factory.last->processFirstCalls, 1);
}

TEST(PluginPitcher, ParametersReachThePitcherThroughTheProcessorsRequests)
{
    // The parameters never touch a pitcher (which prepareToPlay may be replacing): they write
    // the processor's requests, and whatever pitcher exists takes them at a block start.
    TessalinePitchV2::test::HostWithParameters h;
    TestEngineFactory factory;
    // The pitcher reads the requests owned by the host's shared state, which the parameters write.
    CTessalineRTPitcher_V2 pitcher(&h.host.shared.pitcher, factory.make());
    ASSERT_EQ(pitcher.init(kRate, 2), 0);
    const auto input = makeInput(12000);
    // 8192 is a block start for blocks of 512 (block 16).
    runBlocks(pitcher, input, { 512 }, [&](int pos) {
        if (pos == 8192)
        {
            h.params.pitch->setValue(1.0f); // linked: timbre follows, formants stay
            h.params.voicing->setValue(1.0f);
        }
    });
    // A pitch parameter at 1.0 is expected to give factor 2.0 with formants at 1.0, and a voicing
    // of 1.0 an order of 256.
    EXPECT_EQ(pitcher.getAppliedPitchFactor(), 2.0f);
    EXPECT_EQ(pitcher.getAppliedFormantFactor(), 1.0f);
    EXPECT_EQ(pitcher.getAppliedOrder(), 256);
    EXPECT_EQ(factory.last->currentPitch, 2.0f);
}
