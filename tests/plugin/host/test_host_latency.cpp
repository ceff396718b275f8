// The latency the built bundle reports through JUCE's VST3 hosting, read where a host reads
// it (after setting up processing, before activating), against the delay measured on its
// output at rates from 11.025 to 384 kHz.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "PluginHost.h"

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
