// The built bundle driven through its raw VST3 interfaces by a host that sends blocks longer
// than the maxSamplesPerBlock it set up with (out of spec, but hosts do it), or a block of no
// or a negative length. Nothing may be written outside what the plug-in allocated (the
// sanitizer build reports any such write), every frame the host gives must be written, and the
// output must be the one the same input gives in blocks of the announced size: sample for
// sample, wet or dry, with a MIDI note that falls late in the long block acting where it falls.
// The dry path (DryWet 0, or bypassed) is the input delayed by exactly the latency. Where calls
// can be counted (not under the sanitizers), the long block is real-time work like any other:
// no allocation, free, waiting lock or write inside the plug-in.
//
// The input is a tone per channel (220 and 330 Hz) with noise from juce::Random seeded with
// `seed` (printed with each failure), so that channels that trade samples show.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "support/ThreadCallCounter.h"
#include "support/ToneChecks.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr double rate = 44100.0;
constexpr int channels = 2;
constexpr juce::int64 seed = 5209;
// The plug-in's latency at this rate.
constexpr int latency = 7170;
// A fifth above the reference note: the pitch the note asks for.
constexpr int notePitch = 67;

using Signal = std::vector<std::vector<float>>;

struct Case
{
    int announced;
    int longBlock;
};

// Four times, twice, 256 times as long, and one frame more than twice.
const Case cases[] = { { 512, 2048 }, { 4096, 8192 }, { 64, 16384 }, { 512, 1025 } };

// One test per case: in the sanitizer build a report ends the program, and the other cases
// are still run and reported in programs of their own.
class HostLongBlocks : public ::testing::TestWithParam<Case>
{
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return "Announced" + std::to_string(info.param.announced) + "Block" + std::to_string(info.param.longBlock);
}

int roundUp(int n, int multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

Signal makeInput(int length)
{
    Signal input(channels, std::vector<float>(size_t(length)));
    for (int c = 0; c < channels; ++c)
    {
        juce::Random random(seed + c);
        const double frequency = c == 0 ? 220.0 : 330.0;
        for (int i = 0; i < length; ++i)
            input[size_t(c)][size_t(i)] = float(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate))
                                          + 0.05f * (random.nextFloat() - 0.5f);
    }
    return input;
}

// The stream around the long block: enough announced blocks before it that its output holds
// delayed input, and enough after it that its own input comes out.
struct Stream
{
    std::vector<int> blocks;
    int noteFrame;
    int length;
};

Stream makeStream(const Case& c, bool split)
{
    Stream s;
    const int before = roundUp(latency, c.announced);
    const int after = roundUp(latency + 1024, c.announced);
    s.blocks.assign(size_t(before / c.announced), c.announced);
    if (split)
        for (int done = 0; done < c.longBlock; done += c.announced)
            s.blocks.push_back(std::min(c.announced, c.longBlock - done));
    else
        s.blocks.push_back(c.longBlock);
    s.blocks.insert(s.blocks.end(), size_t(after / c.announced), c.announced);
    // In the long block's last or second-to-last piece, not at a piece's start.
    s.noteFrame = before + c.longBlock - 2;
    s.length = before + c.longBlock + after;
    return s;
}

enum class Path
{
    wet,
    dryWetZero,
    bypassed
};

struct Run
{
    Signal output;
    int latency = 0;
    // Frames the plug-in left unwritten.
    int unwritten = 0;
    // What the plug-in asked of the C library in blocks longer than announced.
    vnt::test::ThreadCalls longBlockCalls;
};

// A fresh instance set up for `announced` frames per block, fed `input` in the stream's blocks
// (each block's host buffers exactly its length; in place: the output overwrites the input, as
// in-place hosts pass the same pointers for both).
Run runStream(int announced, const Stream& stream, const Signal& input, Path path, bool inPlace = false)
{
    Run run;
    vnthost::DirectComponent plugin(bundle);
    EXPECT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
    if (!plugin.getError().isEmpty())
        return run;
    EXPECT_TRUE(plugin.insert(rate, announced, true));
    run.latency = plugin.getLatency();
    if (path != Path::wet)
    {
        const auto id = plugin.findParameter(path == Path::bypassed ? "Bypass" : "DryWet");
        EXPECT_TRUE(id.has_value());
        if (id.has_value())
            plugin.queueParameter(*id, path == Path::bypassed ? 1.0 : 0.0);
    }
    run.output.assign(channels, {});
    int frame = 0;
    for (const int n : stream.blocks)
    {
        std::vector<std::vector<float>> in(channels), out(channels);
        float* inPointers[channels];
        float* outPointers[channels];
        for (int c = 0; c < channels; ++c)
        {
            const auto* from = input[size_t(c)].data() + frame;
            in[size_t(c)].assign(from, from + n);
            out[size_t(c)].assign(size_t(n), std::numeric_limits<float>::quiet_NaN());
            inPointers[c] = in[size_t(c)].data();
            outPointers[c] = inPlace ? in[size_t(c)].data() : out[size_t(c)].data();
        }
        if (path == Path::wet && stream.noteFrame >= frame && stream.noteFrame < frame + n)
            plugin.queueNoteOn(stream.noteFrame - frame, notePitch, 1.0f);
        const bool counted = n > announced && vnt::test::callCountingAvailable();
        if (counted)
            vnt::test::startCountingCalls(vnt::test::CallOrigin::loadedModules);
        EXPECT_EQ(plugin.process(inPointers, channels, outPointers, channels, n), Steinberg::kResultOk);
        if (counted)
        {
            const auto calls = vnt::test::stopCountingCalls();
            run.longBlockCalls.allocations += calls.allocations;
            run.longBlockCalls.frees += calls.frees;
            run.longBlockCalls.locks += calls.locks;
            run.longBlockCalls.tryLocks += calls.tryLocks;
            run.longBlockCalls.writes += calls.writes;
        }
        if (inPlace)
            out = in;
        for (int c = 0; c < channels; ++c)
        {
            run.unwritten += int(std::count_if(out[size_t(c)].begin(), out[size_t(c)].end(), [](float x) { return std::isnan(x); }));
            run.output[size_t(c)].insert(run.output[size_t(c)].end(), out[size_t(c)].begin(), out[size_t(c)].end());
        }
        frame += n;
    }
    return run;
}

// The first frame at which two outputs differ, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return int(i);
    return -1;
}

// The first frame of y that is not x's from `latency` frames before (silence before x), or -1.
int firstNotDelayed(const std::vector<float>& y, const std::vector<float>& x)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (!(y[i] == (i >= size_t(latency) ? x[i - size_t(latency)] : 0.0f)))
            return int(i);
    return -1;
}

void expectRealTime(const vnt::test::ThreadCalls& calls)
{
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
    EXPECT_EQ(calls.locks, 0);
    // The framework only tries its callback lock, once per block.
    EXPECT_LE(calls.tryLocks, 1);
    EXPECT_EQ(calls.writes, 0);
}

std::string describe(const Case& c)
{
    return "announced " + std::to_string(c.announced) + ", block " + std::to_string(c.longBlock) + ", seed "
           + std::to_string(seed);
}
} // namespace

// Wet, with the pitch moved by a note late in the long block: the long block's output and all
// that follows are those of the same input in blocks of the announced size.
TEST_P(HostLongBlocks, OutputIsThatOfBlocksOfTheAnnouncedSize)
{
    const Case c = GetParam();
    SCOPED_TRACE(describe(c));
    const auto whole = makeStream(c, false);
    const auto split = makeStream(c, true);
    const auto input = makeInput(whole.length);
    const auto longRun = runStream(c.announced, whole, input, Path::wet);
    const auto reference = runStream(c.announced, split, input, Path::wet);
    ASSERT_EQ(longRun.latency, latency);
    ASSERT_EQ(reference.latency, latency);
    EXPECT_EQ(longRun.unwritten, 0);
    expectRealTime(longRun.longBlockCalls);
    const int longStart = whole.noteFrame + 2 - c.longBlock;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto& y = longRun.output[size_t(ch)];
        ASSERT_EQ(int(y.size()), whole.length);
        const int at = firstDifference(y, reference.output[size_t(ch)]);
        EXPECT_EQ(at, -1) << "channel " << ch << " differs from frame " << at << " (the long block is frames "
                          << longStart << " to " << longStart + c.longBlock << ")";
        // Not silence: the shifted tone comes out.
        EXPECT_GT(vnt::test::largestMagnitude(y.data() + latency, whole.length - latency), 0.1) << "channel " << ch;
    }
}

// The dry path, mixed at DryWet 0 or bypassed: every frame is the input's from the latency
// before, exactly, through the long block and after it, with the host's output buffers apart
// from its input or the same (a piece's output must not overwrite a later piece's input).
TEST_P(HostLongBlocks, DryPathIsTheInputDelayedByTheLatency)
{
    struct Variant
    {
        const char* name;
        Path path;
        bool inPlace;
    };
    const Variant variants[] = { { "DryWet 0", Path::dryWetZero, false },
                                 { "DryWet 0, in place", Path::dryWetZero, true },
                                 { "bypassed", Path::bypassed, false },
                                 { "bypassed, in place", Path::bypassed, true } };
    const Case c = GetParam();
    const auto whole = makeStream(c, false);
    const auto input = makeInput(whole.length);
    for (const auto& v : variants)
    {
        SCOPED_TRACE(describe(c) + ", " + v.name);
        const auto run = runStream(c.announced, whole, input, v.path, v.inPlace);
        ASSERT_EQ(run.latency, latency);
        EXPECT_EQ(run.unwritten, 0);
        expectRealTime(run.longBlockCalls);
        for (int ch = 0; ch < channels; ++ch)
        {
            ASSERT_EQ(int(run.output[size_t(ch)].size()), whole.length);
            const int wrong = firstNotDelayed(run.output[size_t(ch)], input[size_t(ch)]);
            EXPECT_EQ(wrong, -1) << "channel " << ch << " is not the delayed input from frame " << wrong;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostLongBlocks, ::testing::ValuesIn(cases), caseName);

// A block of no frames, or of a negative count, writes nothing to the host's buffers, and the
// stream goes on as if it had not been sent.
TEST(HostOddBlocks, ABlockOfNoOrNegativeLengthWritesNothing)
{
    constexpr int announced = 512;
    vnthost::DirectComponent plugin(bundle);
    ASSERT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
    ASSERT_TRUE(plugin.insert(rate, announced, true));
    ASSERT_EQ(plugin.getLatency(), latency);
    const auto dryWet = plugin.findParameter("DryWet");
    ASSERT_TRUE(dryWet.has_value());
    plugin.queueParameter(*dryWet, 0.0);
    const int length = roundUp(latency + 2 * announced, announced);
    const auto input = makeInput(length);
    Signal output(channels);
    for (int frame = 0; frame < length; frame += announced)
    {
        for (const int odd : { 0, -1, -announced, std::numeric_limits<int>::min() })
        {
            SCOPED_TRACE("a block of " + std::to_string(odd) + " frames at frame " + std::to_string(frame));
            std::vector<float> in(announced, 0.5f), out(announced, 0.75f);
            float* inPointers[channels] = { in.data(), in.data() };
            float* outPointers[channels] = { out.data(), out.data() };
            EXPECT_EQ(plugin.process(inPointers, channels, outPointers, channels, odd), Steinberg::kResultOk);
            EXPECT_EQ(std::count(out.begin(), out.end(), 0.75f), announced);
        }
        std::vector<std::vector<float>> in(channels), out(channels, std::vector<float>(size_t(announced)));
        float* inPointers[channels];
        float* outPointers[channels];
        for (int c = 0; c < channels; ++c)
        {
            in[size_t(c)].assign(input[size_t(c)].begin() + frame, input[size_t(c)].begin() + frame + announced);
            inPointers[c] = in[size_t(c)].data();
            outPointers[c] = out[size_t(c)].data();
        }
        ASSERT_EQ(plugin.process(inPointers, channels, outPointers, channels, announced), Steinberg::kResultOk);
        for (int c = 0; c < channels; ++c)
            output[size_t(c)].insert(output[size_t(c)].end(), out[size_t(c)].begin(), out[size_t(c)].end());
    }
    for (int c = 0; c < channels; ++c)
    {
        const int wrong = firstNotDelayed(output[size_t(c)], input[size_t(c)]);
        EXPECT_EQ(wrong, -1) << "channel " << c << " is not the delayed input from frame " << wrong;
    }
}
