// The latency the built bundle reports through JUCE's VST3 hosting, read where a host reads
// it (after setting up processing, before activating), against the delay measured on its
// output at rates from 11.025 to 384 kHz, again when a session moves the same instance from
// one rate to another, and after the host has frozen the sound or moved the pitch and brought
// it back.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/BundleState.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };

// The lag within around +- span at which y best matches x, by normalised cross-correlation.
int bestLag(const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, int around, int span)
{
    const int n = x.getNumSamples();
    const float* a = x.getReadPointer(0);
    const float* b = y.getReadPointer(0);
    int best = -1;
    double bestScore = 0.0;
    for (int lag = std::max(0, around - span); lag <= around + span; ++lag)
    {
        double sum = 0.0, energy = 1e-12;
        for (int i = lag; i < n; ++i)
        {
            sum += double(a[i - lag]) * double(b[i]);
            energy += double(b[i]) * double(b[i]);
        }
        const double score = sum / std::sqrt(energy);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// Short noise bursts: a sharp correlation peak.
juce::AudioBuffer<float> bursts(double rate, double seconds)
{
    juce::AudioBuffer<float> b(2, int(rate * seconds));
    b.clear();
    juce::Random random(5);
    const int period = int(rate * 0.37);
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (i % period < int(rate * 0.01))
            for (int c = 0; c < 2; ++c)
                b.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// Normalised cross-correlation of channel c of y with x at one lag, over n samples from `from`:
// 1 for the input delayed by whole frames, below 1 for any phase left on it or any
// interpolation between frames.
double correlationAt(const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, int c, int from, int n,
                     int lag)
{
    const float* a = x.getReadPointer(c);
    const float* b = y.getReadPointer(c);
    double ab = 0.0, aa = 1e-30, bb = 1e-30;
    for (int i = from; i < from + n; ++i)
    {
        ab += double(a[i]) * b[i + lag];
        aa += double(a[i]) * a[i];
        bb += double(b[i + lag]) * b[i + lag];
    }
    return ab / std::sqrt(aa * bb);
}

// White noise, another on each of two channels.
juce::AudioBuffer<float> noise(double rate, double seconds)
{
    juce::AudioBuffer<float> b(2, int(rate * seconds));
    juce::Random random(17);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// The Pitch parameter's value for a factor (0.5 .. 2 over 0 .. 1, logarithmic).
float normalisedPitch(double factor)
{
    return float((std::log2(factor) + 1.0) / 2.0);
}
} // namespace

TEST(HostLatency, ReportedBeforeActivationMatchesTheDelayAtEveryRate)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        double rate;
        int latency;
    };
    const Case cases[] = { { 11025.0, 3586 },  { 22050.0, 3586 },   { 44100.0, 7170 },   { 48000.0, 7170 },
                           { 88200.0, 14338 }, { 96000.0, 14338 }, { 192000.0, 28674 }, { 384000.0, 57346 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        juce::String error;
        // Instantiated at 44.1 kHz, then set up for the case's rate, as a session at another
        // rate reloads it.
        auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "DryWet", 1.0f));
        const auto input = bursts(c.rate, double(c.latency) / c.rate + 1.2);
        const auto result = vnthost::Render(*plugin, input, c.rate, 512);
        EXPECT_EQ(result.latencySamples, c.latency);
        EXPECT_EQ(plugin->getLatencySamples(), c.latency);
        // The wet path at pitch 1 is the input delayed by the latency.
        EXPECT_NEAR(bestLag(input, result.output, c.latency, 200), c.latency, 2);
    }
}

// The same instance set up again at another rate, as a session that changes its rate does:
// each set-up reports that rate's latency (below 11025 Hz, where no engine runs, the dry
// path's, which a fresh instance reports), the output is late by it, and the instance saves
// the delay set (500 ms, where the switch put "1/4"), also where the latency is longer and
// the delay in effect is raised to it, and loads the same into a fresh instance.
TEST(HostLatency, SetUpAgainAtAnotherRateReportsThatRatesLatency)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // The engine's latency follows its transform size, which doubles per octave of rate from
    // 32 kHz; below 11025 Hz no engine runs.
    const auto latencyAt = [](double rate) {
        if (rate < 11025.0)
            return 7170;
        return rate < 32000.0 ? 3586 : rate < 64000.0 ? 7170 : rate < 128000.0 ? 14338 : rate < 256000.0 ? 28674 : 57346;
    };
    const std::vector<std::vector<double>> hops{ { 384000.0, 8000.0 }, { 8000.0, 44100.0 }, { 44100.0, 96000.0, 8000.0 } };
    for (const auto& hop : hops)
    {
        juce::String error;
        auto plugin = vnthost::LoadPlugin(bundle, hop.front(), 512, error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "DryWet", 1.0f));
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDelaySynced", 0.0f));
        juce::String path;
        for (double rate : hop)
        {
            path << (path.isEmpty() ? "" : " -> ") << int(rate);
            SCOPED_TRACE(path);
            const int latency = latencyAt(rate);
            const auto input = bursts(rate, double(latency) / rate + 1.2);
            const auto result = vnthost::Render(*plugin, input, rate, 512);
            EXPECT_EQ(result.latencySamples, latency);
            EXPECT_EQ(plugin->getLatencySamples(), latency);
            EXPECT_NEAR(bestLag(input, result.output, latency, 200), latency, 2);

            const auto settings = vnt::bundle::settingsOf(*plugin);
            ASSERT_NE(settings, nullptr);
            const int delay = settings->getIntAttribute("FeedbackDelay");
            EXPECT_EQ(delay, 500);
            auto fresh = vnthost::LoadPlugin(bundle, rate, 512, error);
            ASSERT_NE(fresh, nullptr) << error;
            vnthost::Render(*fresh, bursts(rate, 0.1), rate, 512);
            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            fresh->setStateInformation(state.getData(), int(state.getSize()));
            const auto reloaded = vnt::bundle::settingsOf(*fresh);
            ASSERT_NE(reloaded, nullptr);
            EXPECT_EQ(reloaded->getIntAttribute("FeedbackDelay"), delay);
        }
    }
}

// A host that freezes the sound for 2 s, or moves the pitch for 20 s (jumps and glides between
// 0.5 and 2, a few to exactly 1 on the way) and cuts its blocks at random, then leaves the
// pitch at 1 and the freeze off: the output is the stereo input at the reported latency again,
// whole frames and all (noise, whose correlation with the input no onset puts right by chance).
TEST(HostLatency, WetReturnsToTheLatencyAfterAFreezeAndPitchMoves)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool moves : { false, true })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (moves ? "pitch moves" : "freeze"));
            juce::String error;
            auto plugin = vnthost::LoadPlugin(bundle, rate, 512, error);
            ASSERT_NE(plugin, nullptr) << error;
            ASSERT_TRUE(vnthost::SetParameter(*plugin, "DryWet", 1.0f));
            const double moveFrom = 1.0, moveTo = moves ? 21.0 : 3.0, measureAt = moveTo + 1.5;
            const auto input = noise(rate, measureAt + 3.0);
            // The automation, written before each block as the host's timeline reaches it.
            std::mt19937 random(unsigned(rate) + (moves ? 1u : 0u));
            const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
            double position = 0.0, segmentStart = moveFrom, segmentEnd = moveFrom, from = 1.0, to = 1.0;
            bool glide = false;
            int segments = 0;
            const auto nextBlock = [&] {
                const double t = position / rate;
                const bool moving = t >= moveFrom && t < moveTo;
                double pitch = 1.0;
                if (moves && moving)
                {
                    if (t >= segmentEnd)
                    {
                        from = to; // where the last segment ended
                        segmentStart = t;
                        segmentEnd = t + uniform(0.1, 0.6);
                        to = uniform(0.0, 6.0) < 1.0 ? 1.0 : std::exp2(uniform(-1.0, 1.0));
                        glide = uniform(0.0, 1.0) < 0.5;
                        ++segments;
                    }
                    const double share = glide ? std::min(1.0, (t - segmentStart) / (segmentEnd - segmentStart)) : 1.0;
                    pitch = from * std::pow(to / from, share);
                }
                vnthost::SetParameter(*plugin, "Pitch", normalisedPitch(pitch));
                vnthost::SetParameter(*plugin, "Freeze", !moves && moving ? 1.0f : 0.0f);
                const int n = 1 + int(random() % 512u);
                position += n;
                return n;
            };
            const auto result = vnthost::Render(*plugin, input, rate, 512, {}, nextBlock);
            if (moves)
            {
                EXPECT_GT(segments, 40);
            }
            const int latency = result.latencySamples;
            EXPECT_EQ(latency, plugin->getLatencySamples());
            const int first = int(measureAt * rate), n = int(1.0 * rate);
            for (int c = 0; c < 2; ++c)
            {
                const double match = correlationAt(input, result.output, c, first, n, latency);
                std::printf("%.0f Hz, %s, channel %d: latency %d, correlation at it 1 - %.1e\n", rate,
                            moves ? "pitch moves" : "freeze", c, latency, 1.0 - match);
                EXPECT_GT(match, 0.999) << "channel " << c << ": the input, delayed by the latency";
            }
        }
}
