// The built bundle on the tracks of a workstation that drives its VST3 interfaces directly, as
// Ardour 7 does: the component is inserted with its stereo buses on the host's set-up thread;
// on a track that connects fewer pins, the first cycle on the processing thread deactivates
// it, asks for the track's arrangement and activates it again, and every block then comes
// with as many channels per bus as the plug-in had when it was inserted, the pins the track
// leaves unconnected reading the host's silence and writing to its scratch. A 220 Hz tone at
// pitch factor 0.75 must come out at 165 Hz and at the tone's level on the connected pin, and
// nothing but silence on an unconnected one.

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "support/ToneChecks.h"

namespace
{
using namespace Steinberg::Vst;
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr double rate = 44100.0;
constexpr int block = 1024;
constexpr float amplitude = 0.3f;
// Pitch 0.75 as the normalised value: factor = 2^(2v - 1).
const double pitchFactor075 = (std::log2(0.75) + 1.0) / 2.0;

struct Track
{
    const char* name;
    // The arrangement the first cycle asks for, and whether the plug-in takes it; none: the
    // host keeps the arrangement of the insertion.
    bool reconfigures;
    SpeakerArrangement in, out;
    bool accepted;
    // Channels per bus in each block, and whether the second input pin is fed.
    int channels;
    bool secondPinFed;
};

const Track tracks[] = {
    { "mono track, strict I/O: mono arrangement on two-pin buses", true, SpeakerArr::kMono, SpeakerArr::kMono, true, 2, false },
    { "mono arrangement on one-pin buses", true, SpeakerArr::kMono, SpeakerArr::kMono, true, 1, false },
    { "mono track, strict I/O off: stereo arrangement fed on one pin", true, SpeakerArr::kMono, SpeakerArr::kStereo, false, 2, false },
    { "stereo track", false, SpeakerArr::kStereo, SpeakerArr::kStereo, true, 2, true },
};

struct Output
{
    std::vector<float> pin[2];
};

// Inserts the plug-in as the host does (or, freshMono, prepared for mono buses from the start),
// then runs `seconds` of the tone through it on a processing thread of its own, as the track's
// first cycles.
Output runTrack(const Track& track, double seconds, bool freshMono = false)
{
    Output output;
    vnthost::DirectComponent plugin(bundle);
    EXPECT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
    if (!plugin.getError().isEmpty())
        return output;
    EXPECT_TRUE(freshMono ? plugin.insertWith(SpeakerArr::kMono, rate, block, true) : plugin.insert(rate, block, true));
    const auto pitch = plugin.findParameter("Pitch");
    EXPECT_TRUE(pitch.has_value());

    std::thread processing(
        [&]
        {
            if (track.reconfigures)
            {
                EXPECT_EQ(plugin.reactivate(track.in, track.out), track.accepted);
                plugin.setProcessing(true);
            }
            if (pitch.has_value())
                plugin.queueParameter(*pitch, pitchFactor075);
            std::vector<float> first(block), second(block), silence(block, 0.0f), scratch(block);
            float* in[2] = { first.data(), track.secondPinFed ? second.data() : silence.data() };
            float* out[2] = { first.data(), track.secondPinFed ? second.data() : scratch.data() };
            const int blocks = int(seconds * rate) / block;
            double phase = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    first[size_t(i)] = amplitude * float(std::sin(2.0 * juce::MathConstants<double>::pi * phase));
                    phase += 220.0 / rate;
                }
                second = first;
                plugin.process(in, track.channels, out, track.channels, block);
                for (int c = 0; c < track.channels; ++c)
                    output.pin[c].insert(output.pin[c].end(), out[c], out[c] + block);
            }
        });
    processing.join();
    return output;
}
} // namespace

TEST(HostArrangements, EveryTrackTheHostMakesPlaysTheShiftedTone)
{
    for (const auto& track : tracks)
    {
        SCOPED_TRACE(track.name);
        const auto output = runTrack(track, 2.0);
        ASSERT_EQ(int(output.pin[0].size()), int(2.0 * rate) / block * block);
        // After the latency (7170 frames) and the engine's first cycles.
        const int from = int(0.6 * rate);
        const int length = int(1.0 * rate);
        const float* shifted = output.pin[0].data() + from;
        EXPECT_NEAR(vnt::test::crossingFrequency(shifted, length, rate), 165.0, 1.0);
        const double level = vnt::test::decibels(vnt::test::rmsOf(shifted, length) / (amplitude / std::sqrt(2.0)));
        EXPECT_NEAR(level, 0.0, 1.5);
        for (int c = 0; c < track.channels; ++c)
            EXPECT_LE(vnt::test::largestMagnitude(output.pin[c].data(), int(output.pin[c].size())), 1.0) << "pin " << c;
        if (track.channels == 2 && track.secondPinFed)
        {
            EXPECT_NEAR(vnt::test::crossingFrequency(output.pin[1].data() + from, length, rate), 165.0, 1.0);
        }
        else if (track.channels == 2)
        {
            EXPECT_LE(vnt::test::largestMagnitude(output.pin[1].data(), int(output.pin[1].size())), 1e-4)
                << "the unconnected pin";
        }
    }
}

// A mono track's instance, inserted with stereo buses and narrowed before its first block,
// runs as a fresh mono instance: the same output, sample for sample (a stereo engine running
// the left-out channel on silence rounds differently).
TEST(HostArrangements, AMonoTrackPlaysAsAFreshMonoInstance)
{
    const Track& narrowed = tracks[0];
    ASSERT_TRUE(narrowed.reconfigures && narrowed.in == SpeakerArr::kMono && narrowed.channels == 2);
    Track unchanged = narrowed;
    unchanged.reconfigures = false;
    const auto a = runTrack(narrowed, 1.0);
    const auto b = runTrack(unchanged, 1.0, true);
    ASSERT_EQ(a.pin[0].size(), b.pin[0].size());
    int firstDifference = -1;
    for (size_t i = 0; i < a.pin[0].size() && firstDifference < 0; ++i)
        if (a.pin[0][i] != b.pin[0][i])
            firstDifference = int(i);
    EXPECT_EQ(firstDifference, -1) << "the narrowed instance differs from frame " << firstDifference;
    EXPECT_GT(vnt::test::largestMagnitude(b.pin[0].data(), int(b.pin[0].size())), 0.1f);
}
