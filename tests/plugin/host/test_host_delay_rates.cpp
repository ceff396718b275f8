// The feedback delay the user set, through the built bundle (JUCE's VST3 hosting) as a session
// moves it from rate to rate and from tempo to tempo: the delay in effect at each (the host's
// 0..1 value for it, the echo on the output), the delay saved, and a reload into a fresh
// instance. The shortest delay is the latency, which is longer in time at 8 kHz (no engine
// runs there: 7170 samples, 896 ms) than at the other rates, and the longest note lasts at
// most two seconds: there the delay in effect is limited, while the project keeps the delay
// set, and a later rate or tempo gives it back.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "MessagePump.h"
#include "../support/TempoPlayHead.h"
#include "PluginHost.h"
#include "support/BundleState.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr int blockSize = 512;

using Transport = TessalinePitchV2::test::TempoPlayHead;

int latencyAt(double rate)
{
    if (rate < 11025.0)
        return 7170;
    return rate < 32000.0 ? 3586 : rate < 64000.0 ? 7170 : rate < 128000.0 ? 14338 : 28674;
}

// The integer range the host's 0..1 value maps onto: milliseconds from the latency's, or the
// note rows from the first one at least as long as the latency to the last one within two
// seconds ("1" at 120 bpm).
struct DelayRange
{
    int lowest, highest;
    int delayAt(float x) const { return lowest + int(std::lround((highest - lowest) * double(x) + 1.5e-8)); }
};

DelayRange rangeAt(double rate, bool synced, float bpm = 120.0f)
{
    const int latency = latencyAt(rate);
    if (!synced)
        return { int(latency * 1000.0 / rate), 2000 };
    const float wholeNotes[] = { 0.03125f, 0.046875f, 0.0625f, 0.09375f, 0.125f, 0.1875f, 0.25f,
                                 0.375f,   0.5f,      0.75f,   1.0f,     1.5f,   2.0f,   3.0f };
    const auto samples = [&](int row) { return std::trunc(wholeNotes[row] * 60.0f * 4.0f / bpm * float(rate)); };
    int lowest = 0;
    while (lowest < 13 && samples(lowest) < float(latency))
        ++lowest;
    int highest = 13;
    while (highest > 0 && double(samples(highest)) > std::trunc(2.0 * rate))
        --highest;
    return { lowest, highest };
}

class HostDelayRates : public ::testing::Test
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> load(double rate)
    {
        juce::String error;
        auto p = vnthost::LoadPlugin(bundle, rate, blockSize, error);
        EXPECT_NE(p, nullptr) << error;
        return p;
    }

    // Prepared at rate, a few blocks, released: what a session does when it changes its rate.
    static void runAt(juce::AudioPluginInstance& p, double rate, double seconds = 0.2)
    {
        juce::AudioBuffer<float> silence(2, int(rate * seconds));
        silence.clear();
        vnthost::Render(p, silence, rate, blockSize);
    }

    // Set up at rate, to play with the transport given (the host's play head).
    static void prepare(juce::AudioPluginInstance& p, double rate, Transport& transport)
    {
        p.setPlayHead(&transport);
        p.setPlayConfigDetails(2, 2, rate, blockSize);
        p.prepareToPlay(rate, blockSize);
    }

    // Blocks through the prepared instance, in place.
    static void process(juce::AudioPluginInstance& p, juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                           std::min(blockSize, audio.getNumSamples() - start));
            midi.clear();
            const juce::ScopedLock lock(p.getCallbackLock());
            p.processBlock(block, midi);
        }
    }

    static void playSilence(juce::AudioPluginInstance& p, int blocks = 4)
    {
        juce::AudioBuffer<float> silence(2, blocks * blockSize);
        silence.clear();
        process(p, silence);
    }

    static int savedDelay(juce::AudioPluginInstance& p)
    {
        const auto settings = vnt::bundle::settingsOf(p);
        return settings != nullptr ? settings->getIntAttribute("FeedbackDelay", -1) : -1;
    }

    static float hostValue(juce::AudioPluginInstance& p)
    {
        auto* parameter = vnthost::FindParameter(p, "FeedbackDelay");
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F(HostDelayRates, TheDelaySetStaysAcrossRatesAndTheHostValueFollowsTheRange)
{
    struct Step
    {
        double rate;
        int delay;
    };
    struct Unit
    {
        const char* name;
        bool synced;
        std::vector<Step> steps;
    };
    // 500 ms and "1/4" (500 ms at 120 bpm) are the delays set by the switch, and what every
    // state holds; at 8 kHz the latency's 896 ms is the shortest delay: in effect there are
    // 896 ms and "1/2".
    const Unit units[] = {
        { "milliseconds", false, { { 44100.0, 500 }, { 48000.0, 500 }, { 8000.0, 896 }, { 96000.0, 500 }, { 44100.0, 500 } } },
        { "synced", true, { { 44100.0, 6 }, { 48000.0, 6 }, { 8000.0, 8 }, { 96000.0, 6 }, { 44100.0, 6 } } },
    };
    for (const auto& unit : units)
    {
        SCOPED_TRACE(unit.name);
        // Loaded (and set up) at 44.1 kHz, the unit switched and the host told the delay's value
        // for it; then the session's rate changes, each time with no block at the old rate after
        // the host was told: the host hands that value back with the first block at the new rate.
        auto p = load(44100.0);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(vnthost::SetParameter(*p, "IsDelaySynced", unit.synced ? 1.0f : 0.0f));
        const auto startRange = rangeAt(44100.0, unit.synced);
        const int set = unit.steps.front().delay;
        EXPECT_TRUE(vnttest::pumpUntil([&] { return savedDelay(*p) == set && startRange.delayAt(hostValue(*p)) == set; }))
            << savedDelay(*p) << ", host value " << hostValue(*p);
        juce::String path("44100");
        for (const auto& step : unit.steps)
        {
            if (&step == &unit.steps.front())
                continue;
            path << " -> " << int(step.rate);
            SCOPED_TRACE(path);
            runAt(*p, step.rate);
            EXPECT_EQ(savedDelay(*p), set);
            const auto range = rangeAt(step.rate, unit.synced);
            EXPECT_TRUE(vnttest::pumpUntil([&] { return range.delayAt(hostValue(*p)) == step.delay; }))
                << "host value " << hostValue(*p) << " selects " << range.delayAt(hostValue(*p));

            // Saved and reloaded into a fresh instance at this rate: the same delay in effect.
            auto fresh = load(step.rate);
            ASSERT_NE(fresh, nullptr);
            runAt(*fresh, step.rate, 0.1);
            vnt::bundle::setComponentChunk(*fresh, vnt::bundle::componentChunkOf(*p));
            EXPECT_EQ(savedDelay(*fresh), set);
            runAt(*fresh, step.rate, 0.1);
            EXPECT_EQ(savedDelay(*fresh), set);
            EXPECT_TRUE(vnttest::pumpUntil([&] { return range.delayAt(hostValue(*fresh)) == step.delay; }))
                << "reloaded: host value " << hostValue(*fresh) << " selects " << range.delayAt(hostValue(*fresh));
        }
        // The value the host was told last comes back with the next blocks at the same rate.
        runAt(*p, unit.steps.back().rate);
        EXPECT_EQ(savedDelay(*p), set);
    }
}

// "1" chosen at 120 bpm while the transport plays; the session plays on into a 100 bpm section,
// where the longest note within two seconds is "1/2.", and stops there; the project is saved
// then. Reloaded into a fresh instance that plays at 120 bpm, "1" is in effect again: the echo
// comes two seconds after the sound (with "1/2." it would come after 1.5 s).
TEST_F(HostDelayRates, TheNoteChosenComesBackAfterASaveWhereTheTempoLimitedIt)
{
    constexpr double rate = 44100.0;
    const auto at120 = rangeAt(rate, true, 120.0f);
    const auto at100 = rangeAt(rate, true, 100.0f);
    constexpr int whole = 10;
    constexpr int dottedHalf = 9;
    ASSERT_EQ(at120.highest, whole);
    ASSERT_EQ(at100.highest, dottedHalf);

    Transport transport;
    auto a = load(rate);
    ASSERT_NE(a, nullptr);
    prepare(*a, rate, transport);
    playSilence(*a);
    ASSERT_TRUE(vnthost::SetParameter(*a, "Feedback", 0.5f));
    ASSERT_TRUE(vnthost::SetParameter(*a, "FeedbackDelay", 1.0f));
    playSilence(*a);
    ASSERT_EQ(savedDelay(*a), whole);

    transport.bpm = 100.0;
    playSilence(*a);
    EXPECT_TRUE(vnttest::pumpUntil([&] { return at100.delayAt(hostValue(*a)) == dottedHalf; }))
        << "host value " << hostValue(*a) << " selects " << at100.delayAt(hostValue(*a));
    transport.playing = false;
    playSilence(*a);
    const auto chunk = vnt::bundle::componentChunkOf(*a);
    EXPECT_EQ(savedDelay(*a), whole);

    Transport other;
    auto b = load(rate);
    ASSERT_NE(b, nullptr);
    prepare(*b, rate, other);
    playSilence(*b);
    vnt::bundle::setComponentChunk(*b, chunk);

    // A 20 ms tone burst; its first pass through the plug-in comes out within half a second,
    // its echo after the delay in effect.
    const int latency = latencyAt(rate);
    const int burstAt = 4 * blockSize;
    const int burstLength = int(0.02 * rate);
    juce::AudioBuffer<float> audio(2, burstAt + latency + int(2.3 * rate));
    audio.clear();
    for (int i = 0; i < burstLength; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / burstLength);
        const auto x = float(0.5 * window * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        audio.setSample(0, burstAt + i, x);
        audio.setSample(1, burstAt + i, x);
    }
    process(*b, audio);
    // Where the loudest 5 ms of the left channel in [from, to) start.
    const int frame = int(0.005 * rate);
    const auto loudest = [&](int from, int to)
    {
        const auto* x = audio.getReadPointer(0);
        double energy = 0.0;
        for (int i = from; i < from + frame; ++i)
            energy += double(x[i]) * double(x[i]);
        int best = from;
        double bestEnergy = energy;
        for (int at = from + 1; at + frame <= to; ++at)
        {
            energy += double(x[at + frame - 1]) * double(x[at + frame - 1]) - double(x[at - 1]) * double(x[at - 1]);
            if (energy > bestEnergy)
            {
                bestEnergy = energy;
                best = at;
            }
        }
        return best;
    };
    const int split = burstAt + latency + int(0.5 * rate);
    const int echoDelay = loudest(split, audio.getNumSamples()) - loudest(burstAt, split);
    EXPECT_NEAR(echoDelay, 2.0 * rate, 2 * frame) << "echo after " << echoDelay / rate << " s";
    EXPECT_TRUE(vnttest::pumpUntil([&] { return at120.delayAt(hostValue(*b)) == whole; }))
        << "host value " << hostValue(*b) << " selects " << at120.delayAt(hostValue(*b));
    EXPECT_EQ(savedDelay(*b), whole);
}

// A value of the plug-in's own sent with a block before a state load (the delay the set-up
// raised to the latency's), which the host hands back to the controller after the load, as a
// host that brings its controller up to date late does (while the transport stops the
// controller applies what it is handed): it must not replace the state's delay, and the host is
// told the delay in effect again. Driven through the raw interfaces, which show the block's
// output changes and the restarts the plug-in asks for.
TEST_F(HostDelayRates, AValueSentBeforeAStateLoadAndHandedBackAfterItChangesNothing)
{
    constexpr double rate = 8000.0;
    const DelayRange milliseconds = rangeAt(rate, false);
    constexpr int stateDelay = 1099;

    // The state: milliseconds, 1099 ms, saved at 8 kHz.
    auto source = load(rate);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(vnthost::SetParameter(*source, "IsDelaySynced", 0.0f));
    runAt(*source, rate, 0.1);
    // The latency's delay in effect (the host is told it); the state keeps the 500 ms the
    // switch set.
    ASSERT_TRUE(vnttest::pumpUntil([&] { return milliseconds.delayAt(hostValue(*source)) == milliseconds.lowest; }))
        << hostValue(*source);
    ASSERT_EQ(savedDelay(*source), 500);
    ASSERT_TRUE(vnthost::SetParameter(*source, "FeedbackDelay",
                                      float(stateDelay - milliseconds.lowest) / float(milliseconds.highest - milliseconds.lowest)));
    runAt(*source, rate, 0.1);
    ASSERT_EQ(savedDelay(*source), stateDelay);
    const auto chunk = vnt::bundle::componentChunkOf(*source);

    // A fresh instance: synced, and at 8 kHz its "1/4" is raised to the first note past the
    // latency, which moves its 0..1 value: the first block sends it.
    vnthost::DirectComponent p(bundle);
    ASSERT_TRUE(p.getError().isEmpty()) << p.getError();
    std::vector<Steinberg::int32> restarts;
    p.onRestart([&](Steinberg::int32 flags) { restarts.push_back(flags); });
    p.setPlaying(false);
    ASSERT_TRUE(p.insert(rate, blockSize, true));
    const auto delay = p.findParameter("FeedbackDelay");
    ASSERT_TRUE(delay.has_value());
    std::vector<float> left(blockSize), right(blockSize);
    float* channels[] = { left.data(), right.data() };
    ASSERT_EQ(p.process(channels, 2, channels, 2, blockSize), Steinberg::kResultOk);
    std::optional<double> sent;
    for (const auto& [id, value] : p.lastOutputChanges())
        if (id == *delay)
            sent = value;
    ASSERT_TRUE(sent.has_value()) << "the raised delay was not sent with the block";
    // "1/2", the lowest note of the range, as 0.
    EXPECT_EQ(*sent, 0.0);

    ASSERT_TRUE(p.setState(chunk));
    restarts.clear();
    ASSERT_TRUE(p.setControllerValue(*delay, *sent));
    // Told again from inside that call: the controller holds the delay in effect, and the host
    // is asked to read it.
    EXPECT_EQ(milliseconds.delayAt(float(p.getControllerValue(*delay))), stateDelay) << p.getControllerValue(*delay);
    EXPECT_TRUE(std::any_of(restarts.begin(), restarts.end(), [](auto flags) { return (flags & Steinberg::Vst::kParamValuesChanged) != 0; }));
    ASSERT_EQ(p.process(channels, 2, channels, 2, blockSize), Steinberg::kResultOk);
    const auto state = p.getState();
    const auto at = vnt::bundle::findSettings(state);
    const auto settings = juce::AudioProcessor::getXmlFromBinary(static_cast<const char*>(state.getData()) + at,
                                                                 int(state.getSize() - at));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getIntAttribute("FeedbackDelay"), stateDelay);
}
