// The real-time pitcher spreads each engine cycle (and the stream's start) over the blocks
// before its output is due. What the host hears must not change: the output is compared,
// sample for sample, with the engine driven in whole cycles directly, over block sizes from 1
// to 4096 and random ones, in every engine mode; settings changed while a cycle is under way
// reach the engine before the next cycle, as they did when cycles ran whole; a reset in the
// middle of a cycle or of the start forgets it; and no block runs more than a small share of
// a cycle's steps.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "processor/CTessalineRTPitcher_V2.h"
#include "support/AllocationProbe.h"
#include "support/RecordingEngine.h"
#include "support/TestEngine.h"
#include "support/TestSeed.h"
#include "vntResult.h"

using namespace TessalinePitchV2;
using TessalinePitchV2::test::RecordingEngine;
using TessalinePitchV2::test::RecordingEngineFactory;
using TessalinePitchV2::test::TestEngineFactory;

namespace
{

constexpr int kRate = 44100;
constexpr int kChannels = 2;
using Signal = std::vector<std::vector<float>>;

const int kModes[] = { kVntEngineHybrid, kVntEnginePhaseVocoder, kVntEngineMobile };

// A voiced tone with vibrato on one channel, a chirp with noise on the other.
Signal makeInput(int frames)
{
    Signal x(kChannels, std::vector<float>(size_t(frames)));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / kRate;
        const double f0 = 180.0 * (1.0 + 0.02 * std::sin(2.0 * M_PI * 4.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * f0 * h * t) / h;
        x[0][size_t(i)] = float(0.2 * v);
        x[1][size_t(i)] = float(0.3 * std::sin(2.0 * M_PI * (200.0 + 400.0 * t) * t)) + noise(rng);
    }
    return x;
}

struct Settings
{
    float pitch = 1.0f;
    float formant = 1.0f;
    int order = PitcherRequests::defaultEnvelopeOrder;
    bool operator==(const Settings&) const = default;
};

// Settings in force from cycle `cycle` on (cycles counted from 0 after the start).
struct Change
{
    int cycle;
    Settings settings;
};

// The engine driven in whole cycles, the settings handed over between cycles as the pitcher
// does (the start unshifted, then once the output passed the latency), laid out as the
// pitcher's output: bufferSize frames of silence, then the engine's stream with its start-up
// latency silenced.
Signal wholeCycles(int mode, const Signal& input, const Settings& first, const std::vector<Change>& changes)
{
    CTessalineProV3DirectIf* e = nullptr;
    EXPECT_EQ(CTessalineProV3DirectIf::CreateInstance(&e, kChannels, float(kRate), mode,
                                                      CTessalineRTPitcher_V2::minimumFactor),
              kVntOk);
    const int total = int(input[0].size());
    const int initial = e->GetInitialFramesNeeded();
    const int latency = e->GetLatency();
    Signal out(kChannels, std::vector<float>(size_t(2 * initial), 0.0f));
    std::vector<float> scratch[kChannels];
    float* in[kChannels];
    float* res[kChannels];
    for (int c = 0; c < kChannels; ++c)
        scratch[c].resize(1 << 16);
    int pos = 0;
    const auto take = [&](int m) {
        for (int c = 0; c < kChannels; ++c)
        {
            std::copy_n(input[size_t(c)].begin() + pos, m, scratch[c].begin());
            in[c] = res[c] = scratch[c].data();
        }
        pos += m;
    };
    const auto append = [&](int r) {
        for (int c = 0; c < kChannels; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), scratch[c].begin(), scratch[c].begin() + r);
    };

    take(initial);
    e->SetEnvelopeOrder(first.order);
    e->SetFormantFactor(first.formant);
    float unshifted = 1.0f;
    e->SetStretchPitchFactor(1.0f, unshifted, false);
    int r = e->ProcessFirst(in, initial, res);
    append(r);
    long long produced = r;
    Settings applied;
    for (int k = 0;; ++k)
    {
        Settings wanted = first;
        for (const auto& change : changes)
            if (change.cycle <= k)
                wanted = change.settings;
        if (!(wanted == applied) && produced > latency)
        {
            float pitch = wanted.pitch;
            EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, true), kVntOk);
            e->SetEnvelopeOrder(wanted.order);
            e->SetFormantFactor(wanted.formant);
            e->SetFreeze(false, true);
            applied = wanted;
        }
        const int m = e->GetFramesNeeded();
        if (pos + m > total)
            break;
        take(m);
        const int steps = e->GetNumOfProcessSteps();
        e->SetInput(in, m);
        for (int s = 0; s < steps; ++s)
            e->ProcessStep();
        r = e->GetOutput(res);
        append(r);
        produced += r;
    }
    for (int c = 0; c < kChannels; ++c)
        std::fill_n(out[size_t(c)].begin() + 2 * initial, std::min<long long>(latency, produced), 0.0f);
    CTessalineProV3DirectIf::DestroyInstance(e);
    return out;
}

// Runs the input through the pitcher in place, in blocks of the given lengths (repeated).
// `beforeBlock(index, start)` runs before each block, `afterBlock(index)` after it; a false
// from afterBlock stops the run.
template <typename Before, typename After>
Signal runBlocks(CTessalineRTPitcher_V2& pitcher, const Signal& input, const std::vector<int>& sizes, Before beforeBlock,
                 After afterBlock)
{
    Signal io = input;
    const int total = int(io[0].size());
    int k = 0;
    for (int pos = 0; pos < total; ++k)
    {
        const int n = std::min(sizes[size_t(k) % sizes.size()], total - pos);
        beforeBlock(k, pos);
        float* ch[kChannels] = { io[0].data() + pos, io[1].data() + pos };
        EXPECT_EQ(pitcher.process(ch, n, ch), kVntOk);
        pos += n;
        if (!afterBlock(k))
        {
            for (auto& c : io)
                c.resize(size_t(pos));
            break;
        }
    }
    return io;
}

Signal runBlocks(CTessalineRTPitcher_V2& pitcher, const Signal& input, const std::vector<int>& sizes)
{
    return runBlocks(pitcher, input, sizes, [](int, int) {}, [](int) { return true; });
}

// Index of the first frame where two signals differ, -1 if none (lengths must agree).
int firstDifference(const Signal& a, const Signal& b)
{
    for (int c = 0; c < kChannels; ++c)
    {
        if (a[size_t(c)].size() != b[size_t(c)].size())
            return 0;
        for (size_t i = 0; i < a[size_t(c)].size(); ++i)
            if (a[size_t(c)][i] != b[size_t(c)][i])
                return int(i);
    }
    return -1;
}

Signal head(const Signal& s, size_t frames)
{
    Signal h = s;
    for (auto& c : h)
        c.resize(std::min(frames, c.size()));
    return h;
}

std::vector<int> randomSizes(std::mt19937& rng, int low, int high, int count)
{
    std::uniform_int_distribution<int> size(low, high);
    std::vector<int> sizes(static_cast<size_t>(count));
    for (auto& s : sizes)
        s = size(rng);
    return sizes;
}

} // namespace

TEST(PluginPitcherCycles, SameOutputAsWholeCyclesAtAnyBlockSize)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    std::vector<std::vector<int>> patterns;
    for (int n : { 1, 2, 3, 7, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 441, 512, 513, 1023, 1024, 2047, 2048, 2049,
                   4095, 4096 })
        patterns.push_back({ n });
    patterns.push_back(randomSizes(rng, 1, 4096, 100));
    patterns.push_back(randomSizes(rng, 1, 200, 1000));
    patterns.push_back({ 4096, 1, 1, 3000, 17, 64, 64, 700 });

    const Signal input = makeInput(36000);
    const Settings wanted{ 1.26f, 0.85f, 90 };
    for (int mode : kModes)
    {
        const Signal expected = wholeCycles(mode, input, wanted, {});
        ASSERT_GE(expected[0].size(), input[0].size());
        for (const auto& sizes : patterns)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", first block " << sizes[0] << ", VNT_SEED=" << seed);
            CTessalineRTPitcher_V2 pitcher(nullptr, EngineFactory{ .mode = mode });
            ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
            EXPECT_EQ(pitcher.getLatency(), pitcher.getEngineLatency() + pitcher.getBufferSize());
            pitcher.setPitchFactor(wanted.pitch);
            pitcher.setFormantFactor(wanted.formant);
            pitcher.setVoicing(wanted.order);
            const Signal output = runBlocks(pitcher, input, sizes);
            ASSERT_EQ(firstDifference(output, head(expected, input[0].size())), -1);
            EXPECT_EQ(pitcher.getAppliedPitchFactor(), wanted.pitch);
        }
    }
}

TEST(PluginPitcherCycles, EveryBlockSizeUpTo4096GivesTheDelayedInput)
{
    // One pitcher, reset between block sizes (a reset gives a fresh pitcher's output).
    constexpr int kFrames = 16000;
    const Signal input = makeInput(kFrames);
    Signal io = input;
    TestEngineFactory factory;
    factory.config.steps = 5;
    factory.config.firstSteps = 6;
    factory.config.capacity = kFrames + 4096;
    CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
    ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
    const int latency = pitcher.getLatency();
    for (int n = 1; n <= 4096; ++n)
    {
        pitcher.reset();
        for (int c = 0; c < kChannels; ++c)
            std::copy(input[size_t(c)].begin(), input[size_t(c)].end(), io[size_t(c)].begin());
        for (int pos = 0; pos < kFrames; pos += n)
        {
            float* ch[kChannels] = { io[0].data() + pos, io[1].data() + pos };
            ASSERT_EQ(pitcher.process(ch, std::min(n, kFrames - pos), ch), kVntOk);
        }
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kFrames; ++i)
            {
                const float x = i < latency ? 0.0f : input[size_t(c)][size_t(i - latency)];
                ASSERT_EQ(io[size_t(c)][size_t(i)], x) << "block " << n << ", channel " << c << ", frame " << i;
            }
    }
}

// Settings changed at a block start while a cycle is under way reach the engine before the
// next cycle begins (never inside one), and the output is the whole-cycle engine's with the
// change at that cycle.
TEST(PluginPitcherCycles, SettingsChangedInsideACycleReachTheEngineBeforeTheNextOne)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    const Signal input = makeInput(40000);
    const Settings first{ 1.26f, 1.0f, PitcherRequests::defaultEnvelopeOrder };
    const Settings second{ 0.8f, 1.2f, 60 };
    for (int mode : kModes)
        for (const auto& sizes : { std::vector<int>{ 64 }, std::vector<int>{ 100 }, randomSizes(rng, 1, 300, 500) })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", first block " << sizes[0] << ", VNT_SEED=" << seed);
            RecordingEngineFactory factory(mode);
            PitcherRequests requests;
            CTessalineRTPitcher_V2 pitcher(&requests, factory.make());
            ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
            requests.setPitchFactor(first.pitch);
            int changeCycle = -1;
            const Signal output = runBlocks(
                pitcher, input, sizes,
                [&](int, int pos) {
                    RecordingEngine& e = *factory.last;
                    if (changeCycle < 0 && pos >= 20000 && e.cycleUnderWay)
                    {
                        requests.setFactors(second.pitch, second.formant);
                        requests.setEnvelopeOrder(second.order);
                        changeCycle = e.cyclesBegun; // the next cycle to begin
                    }
                },
                [](int) { return true; });
            ASSERT_GE(changeCycle, 0) << "a block began inside a cycle";
            const RecordingEngine& e = *factory.last;
            EXPECT_EQ(e.settingsInsideWork, 0);
            std::vector<RecordingEngine::Setting> pitchCalls;
            for (const auto& s : e.settings)
                if (s.kind == RecordingEngine::Setting::pitch)
                    pitchCalls.push_back(s);
            ASSERT_EQ(pitchCalls.size(), 3u); // the start, the first request, the change
            EXPECT_EQ(pitchCalls[2].value, second.pitch);
            EXPECT_EQ(pitchCalls[2].cycle, changeCycle);

            const Signal expected = wholeCycles(mode, input, first, { { changeCycle, second } });
            ASSERT_EQ(firstDifference(output, head(expected, input[0].size())), -1);
        }
}

// A reset while the start or a cycle is under way leaves nothing of it: what follows is a
// fresh pitcher's output.
TEST(PluginPitcherCycles, ResetInsideACycleOrTheStartForgetsIt)
{
    const Signal before = makeInput(12000);
    Signal after = makeInput(30000);
    std::reverse(after[0].begin(), after[0].end());
    for (int mode : kModes)
        for (bool duringStart : { true, false })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (duringStart ? ", in the start" : ", in a cycle"));
            PitcherRequests requests;
            requests.setPitchFactor(1.5f);
            CTessalineRTPitcher_V2 fresh(&requests, EngineFactory{ .mode = mode });
            ASSERT_EQ(fresh.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
            const Signal expected = runBlocks(fresh, after, { 64, 300, 17 });

            RecordingEngineFactory factory(mode);
            CTessalineRTPitcher_V2 pitcher(&requests, factory.make());
            ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
            bool caught = false;
            runBlocks(pitcher, before, { 64 }, [](int, int) {}, [&](int) {
                const RecordingEngine& e = *factory.last;
                caught = duringStart ? e.startUnderWay : (e.cycleUnderWay && e.cyclesBegun > 3);
                return !caught;
            });
            ASSERT_TRUE(caught);
            pitcher.reset();
            EXPECT_EQ(pitcher.getFramesProduced(), 0);
            const Signal output = runBlocks(pitcher, after, { 64, 300, 17 });
            EXPECT_EQ(firstDifference(output, expected), -1);
        }
}

// The work of a cycle is spread: at small blocks no block runs more than a small share of a
// cycle's steps (or of the start's), and the steps per block follow the block length.
TEST(PluginPitcherCycles, NoBlockCarriesAWholeCycle)
{
    const Signal input = makeInput(44100 * 3);
    for (int mode : { kVntEngineHybrid, kVntEnginePhaseVocoder })
        for (int n : { 32, 64, 128 })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", block " << n);
            RecordingEngineFactory factory(mode);
            CTessalineRTPitcher_V2 pitcher(nullptr, factory.make());
            ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
            pitcher.setPitchFactor(1.26f);
            int most = 0, cycleSteps = 0;
            long long total = 0;
            runBlocks(pitcher, input, { n }, [&](int, int) { factory.last->steps = 0; }, [&](int) {
                most = std::max(most, factory.last->steps);
                cycleSteps = std::max(cycleSteps, factory.last->lastCycleSteps);
                total += factory.last->steps;
                return true;
            });
            ASSERT_GT(factory.last->cyclesBegun, 100);
            // A cycle's output is about its 512 input frames: its steps spread over 512 / n
            // blocks, with one step to spare for rounding.
            const int fair = (cycleSteps * n + 511) / 512 + 1;
            EXPECT_LE(most, fair) << "steps per cycle " << cycleSteps << ", total " << total;
            EXPECT_LT(most, cycleSteps / 2);
        }
}

TEST(PluginPitcherCycles, SpreadCyclesDoNotAllocate)
{
    const Signal input = makeInput(30000);
    for (int mode : kModes)
    {
        CTessalineRTPitcher_V2 pitcher(nullptr, EngineFactory{ .mode = mode });
        ASSERT_EQ(pitcher.init(kRate, kChannels), CTessalineRTPitcher_V2::kReady);
        pitcher.setPitchFactor(0.7f);
        Signal io = input;
        AllocationProbe probe;
        for (int pos = 0, k = 0; pos + 4096 <= 30000; ++k)
        {
            const int n = 1 + (k * 37) % 300;
            float* ch[kChannels] = { io[0].data() + pos, io[1].data() + pos };
            pitcher.process(ch, n, ch);
            pos += n;
            if (k == 200)
                pitcher.reset();
        }
        EXPECT_EQ(probe.Allocations(), 0) << "mode " << mode;
    }
}
