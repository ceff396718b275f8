// The latency the built bundle reports through JUCE's VST3 hosting, read where a host reads
// it (after setting up processing, before activating), against the delay measured on its
// output at rates from 11.025 to 384 kHz, and again when a session moves the same instance
// from one rate to another.

#include <algorithm>
#include <cmath>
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
// path's, which a fresh instance reports), the output is late by it, and the delay in
// milliseconds the instance saves stays within its range (the latency up to 2000 ms) and
// loads the same into a fresh instance.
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
            EXPECT_GE(delay, std::max(14, std::min(int(latency * 1000.0 / rate), 2000)));
            EXPECT_LE(delay, 2000);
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
