// TessalinePluginV2's blocks: the dry/wet mix against the latency-compensated dry signal,
// MIDI pitch control, the feedback loop and its clipping, bypass, non-finite output, long
// blocks and wide layouts.

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "support/ProcessorFixture.h"
#include "support/ThreadCallCounter.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

namespace
{
using vnttest::pumpMessages;
// A deterministic, non-periodic test signal.
std::vector<std::vector<float>> ramp(int channels, int length)
{
    std::vector<std::vector<float>> x(size_t(channels), std::vector<float>(static_cast<size_t>(length)));
    // Channel c runs at a frequency scaled by c + 1 and is offset by 0.001 × c, so channels differ
    // from their first sample on (channel 1 starts at 0.001). A swapped or copied channel
    // therefore fails the comparison.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            x[size_t(c)][size_t(i)] = 0.4f * std::sin(0.0123f * float(i) * float(c + 1)) + 0.001f * float(c);
    return x;
}

// Precondition: at < length. Every channel gets the same single sample of the given height, and
// all other samples are zero.
std::vector<std::vector<float>> impulse(int channels, int length, int at, float height)
{
    std::vector<std::vector<float>> x(size_t(channels), std::vector<float>(size_t(length), 0.0f));
    for (auto& ch : x)
        ch[size_t(at)] = height;
    return x;
}

// Every output sample equals gain x the input latency samples earlier (silence before).
void expectDelayed(const std::vector<std::vector<float>>& in, const std::vector<std::vector<float>>& out, int latency,
                   float gain)
{
    // ASSERT_NEAR here returns only from this helper. The calling test goes on after the first
    // mismatch, and only that one sample is reported.
    for (size_t c = 0; c < in.size(); ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
        {
            // Example with latency 7170: outputs 0 to 7169 must be silent, and output 7170 must
            // equal gain × input 0.
            const float expected = int(i) >= latency ? gain * in[c][i - size_t(latency)] : 0.0f;
            ASSERT_NEAR(out[c][i], expected, 1e-6f) << "channel " << c << " sample " << i;
        }
}

juce::MidiMessage noteOn(int note) { return juce::MidiMessage::noteOn(1, note, juce::uint8(100)); }
juce::MidiMessage noteOff(int note) { return juce::MidiMessage::noteOff(1, note); }
} // namespace

TEST_F(ProcessorTest, DryWetMixesAtEqualPower)
{
    // With the pitch at 1 the processed path is the input delayed by the latency too.
    for (float w : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE(w);
        auto p = makePrepared();
        setParameter(*p, dryWetDefinition.index, w);
        const auto in = ramp(2, 12000);
        // Dry and wet are both the delayed input, so their equal-power gains add. At w = 0 or 1
        // the sum is 1; at w = 0.5 it is 2 × √0.5 ≈ 1.414.
        expectDelayed(in, run(*p, in, 512), testLatency, std::sqrt(w) + std::sqrt(1.0f - w));
    }
}

TEST_F(ProcessorTest, DryPathIsExactForAnyBlockCutAndLongerBlocksThanAnnounced)
{
    // Blocks of 1 and 333 cut the signal unevenly. Blocks of 2000 and 9000 are longer than the 512
    // announced to prepare, yet the dry path must stay sample-exact.
    for (int block : { 1, 64, 333, 512, 2000, 9000 })
    {
        SCOPED_TRACE(block);
        auto p = makePrepared(44100.0, 512);
        setParameter(*p, dryWetDefinition.index, 0.0f);
        const auto in = ramp(2, 20000);
        expectDelayed(in, run(*p, in, block), testLatency, 1.0f);
    }
}

TEST_F(ProcessorTest, EveryChannelOfWideLayoutsIsProcessed)
{
    // Mono has 1 channel, 7.1 has 8, and third-order ambisonics has 16. Each channel of each
    // layout is checked.
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create7point1(),
                             juce::AudioChannelSet::ambisonic(3) })
    {
        SCOPED_TRACE(set.getDescription());
        auto p = makePrepared(48000.0, 256, set);
        setParameter(*p, dryWetDefinition.index, 0.5f);
        // With feedback at zero nothing returns from the loop, so the output is only the mixed dry
        // and wet signal.
        setParameter(*p, feedbackDefinition.index, 0.0f);
        const auto in = ramp(set.size(), 8000);
        expectDelayed(in, run(*p, in, 256), testLatency, 2.0f * std::sqrt(0.5f));
    }
}

TEST_F(ProcessorTest, MidiNotesSetThePitchAndOnlyTheirOwnNoteOffCounts)
{
    struct Case
    {
        std::vector<std::pair<int, juce::MidiMessage>> events;
        float pitch;
    };
    // Notes 48 to 72 map linearly onto 0 to 1: 60 gives 12/24 = 0.5 and 66 gives 18/24 = 0.75. A
    // note-off for 61, which is not held, is ignored, and the later note 54 gives 6/24 = 0.25.
    const Case cases[] = {
        { { { 10, noteOn(72) } }, 1.0f },
        { { { 10, noteOn(48) } }, 0.0f },
        { { { 10, noteOn(60) } }, 0.5f },
        { { { 10, noteOn(66) }, { 700, noteOff(66) } }, 0.75f },
        { { { 10, noteOn(66) }, { 700, noteOff(61) }, { 900, noteOn(54) } }, 0.25f },
    };
    for (const auto& c : cases)
    {
        auto p = makePrepared();
        const auto in = ramp(2, 2048);
        // The fourth argument is false here, as in every other call to run in this file except the
        // bypass check, which passes true.
        run(*p, in, 512, false, c.events);
        EXPECT_FLOAT_EQ(getParameter(*p, pitchDefinition.index), c.pitch);
    }
}

TEST_F(ProcessorTest, PitchBendMovesByTheChangeOfTheBend)
{
    auto p = makePrepared();
    const auto in = ramp(2, 1024);
    auto* pitch = p->findParameterByIndex(pitchDefinition.index);
    // Full bend up is 8191 steps above the centre of 8192. The expected ratio 2^(4 × 8191 / 16383
    // / 12) is just under two semitones.
    run(*p, in, 512, false, { { 5, juce::MidiMessage::pitchWheel(1, 16383) } });
    EXPECT_NEAR(pitch->getProcessingValue(), std::exp2(32764.0 / 16383.0 / 12.0), 1e-5);
    run(*p, in, 512, false, { { 5, juce::MidiMessage::pitchWheel(1, 8192) } });
    // Returning to the centre goes back to a ratio of 1 and a host value of 0.5, so each bend sets
    // the pitch by its change and the moves do not pile up.
    EXPECT_NEAR(pitch->getProcessingValue(), 1.0, 1e-5);
    EXPECT_NEAR(pitch->getValue(), 0.5, 1e-6);
    run(*p, in, 512, false, { { 5, juce::MidiMessage::pitchWheel(1, 0) } });
    // Full bend down is 8192 steps below the centre, so 4 × 8193 / 16383 is slightly more than two
    // semitones down.
    EXPECT_NEAR(pitch->getProcessingValue(), std::exp2(-32772.0 / 16383.0 / 12.0), 5e-5);
}

TEST_F(ProcessorTest, MidiTellsTheHostTheValueThePitchHolds)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override { values.push_back(v); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } listener;
    auto p = makePrepared();
    // Linked with pitch 0.75 and timbre 0.5: pitch is limited to 0.25..1.
    setParameter(*p, dimensionLinkDefinition.index, 0.0f);
    setParameter(*p, pitchDefinition.index, 0.75f);
    setParameter(*p, dimensionLinkDefinition.index, 1.0f);
    auto* pitch = p->findParameterByIndex(pitchDefinition.index);
    pitch->addListener(&listener);
    // Note 36 lies below 48, which would give a pitch under 0, but the link holds the pitch at
    // 0.25 or above.
    run(*p, ramp(2, 512), 512, false, { { 0, noteOn(36) } });
    pitch->removeListener(&listener);
    // Exactly one notification is expected, carrying the value after the limit rather than the raw
    // note.
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_FLOAT_EQ(listener.values[0], 0.25f);
    EXPECT_FLOAT_EQ(pitch->getValue(), 0.25f);
}

// Changes of the plug-in's own made on another thread (MIDI in a block, the editor's setters
// called elsewhere, a delay re-timed) reach the listeners only from the message thread, with the
// value each parameter then holds; the host's own values (automation, a switch it set) do not.
TEST_F(ProcessorTest, OwnChangesOffTheMessageThreadAreToldFromItTheHostsValuesNever)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float v) override
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // messageThread was taken when the listener was built on the test's thread. Any call
            // from elsewhere is counted. The mutex guards last, because either thread may call in.
            if (std::this_thread::get_id() != messageThread)
                ++callsElsewhere;
            last[index] = v;
        }
        void parameterGestureChanged(int, bool) override {}
        std::thread::id messageThread = std::this_thread::get_id();
        std::mutex mutex;
        int callsElsewhere = 0;
        std::map<int, float> last;
    } listener;

    auto p = makePrepared();
    setParameter(*p, dimensionLinkDefinition.index, 0.0f);
    setParameter(*p, pitchDefinition.index, 0.75f);
    setParameter(*p, dimensionLinkDefinition.index, 1.0f);
    for (auto* parameter : p->getParameters())
        parameter->addListener(&listener);

    vnt::test::ThreadCalls calls;
    std::thread other(
        [&]
        {
            juce::AudioBuffer<float> block(2, 512);
            block.clear();
            juce::MidiBuffer midi;
            midi.addEvent(noteOn(36), 0); // pitch limited to 0.25 by the link
            vnt::test::startCountingCalls();
            // Plain setValue calls play the host's part. setValueAndNotify on Timbre,
            // setIntegerValue on the delay and the MIDI note play the plug-in's own changes.
            p->findParameterByIndex(dryWetDefinition.index)->setValue(0.3f);
            p->findParameterByIndex(feedbackDefinition.index)->setValue(0.6f);
            p->findParameterByIndex(voicingDefinition.index)->setValue(0.1f);
            p->findParameterByIndex(timbreDefinition.index)->setValueAndNotify(0.2f);
            p->findParameterByIndex(delaySyncDefinition.index)->setValue(0.0f);
            p->findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(250);
            p->findParameterByIndex(freezeDefinition.index)->setValue(1.0f);
            p->processBlock(block, midi);
            calls = vnt::test::stopCountingCalls();
        });
    other.join();
    // Straight after the join nothing has been told yet: none of the changes reaches a listener
    // from the other thread, and none has been delivered on this thread either.
    EXPECT_EQ(listener.callsElsewhere, 0);
    EXPECT_TRUE(listener.last.empty());
    // Counting is skipped where it is unavailable (the earlier test's skip message names a
    // sanitizer that owns the allocator). The listener checks still run there.
    if (vnt::test::callCountingAvailable())
    {
        EXPECT_EQ(calls.locks, 0);
        EXPECT_EQ(calls.allocations, 0);
        EXPECT_EQ(calls.writes, 0);
    }

    // Pumping the message thread is what delivers the pending changes to the listeners.
    pumpMessages(200);
    for (auto* parameter : p->getParameters())
        parameter->removeListener(&listener);
    EXPECT_EQ(listener.callsElsewhere, 0);
    // The plug-in's own changes (MIDI, the editor's setters, the delay the switch re-timed)...
    for (int index : { pitchDefinition.index, timbreDefinition.index, feedbackDelayDefinition.index })
    {
        SCOPED_TRACE(index);
        // Results are looked up by getParameterIndex, the index the listener receives, not by the
        // definition's index.
        auto* parameter = p->findParameterByIndex(index);
        ASSERT_EQ(listener.last.count(parameter->getParameterIndex()), 1u);
        EXPECT_FLOAT_EQ(listener.last[parameter->getParameterIndex()], parameter->getValue());
    }
    // ...but not the values the host set: they are its own.
    for (int index : { voicingDefinition.index, freezeDefinition.index, feedbackDefinition.index, dryWetDefinition.index,
                       delaySyncDefinition.index })
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(listener.last.count(p->findParameterByIndex(index)->getParameterIndex()), 0u);
    }
    // The host learns the value the pitch holds after the note, limited by the link.
    EXPECT_FLOAT_EQ(listener.last[p->findParameterByIndex(pitchDefinition.index)->getParameterIndex()], 0.25f);
}

TEST_F(ProcessorTest, FeedbackLoopDelaysByTheChosenTimeAndClipsWhatItFeedsBack)
{
    auto p = makePrepared();
    setParameter(*p, delaySyncDefinition.index, 0.0f);
    // At 44.1 kHz, 500 ms is 0.5 × 44100 = 22050 samples.
    p->findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(500); // 22050 samples
    setParameter(*p, feedbackDefinition.index, 1.0f);
    setParameter(*p, pitchDefinition.index, 1.0f); // the stand-in engine doubles the level
    const int at = 10000;
    // The impulse of 1.5 comes out processed at 3.0. The ring clips what it feeds back to 1.0, so
    // each echo returns as 2.0, and the second echo is clipped again.
    const auto out = run(*p, impulse(2, 60000, at, 1.5f), 512);
    // The processed impulse is 3.0; the ring takes it as 1.0, which comes back doubled.
    EXPECT_FLOAT_EQ(out[0][size_t(at + testLatency)], 3.0f);
    EXPECT_FLOAT_EQ(out[0][size_t(at + testLatency + 22050)], 2.0f);
    // The second echo is read from channel 1, so the loop is checked on both channels.
    EXPECT_FLOAT_EQ(out[1][size_t(at + testLatency + 2 * 22050)], 2.0f);
    EXPECT_FLOAT_EQ(p->getPeakLevel(), 0.0f);
}

TEST_F(ProcessorTest, BypassOutputsTheDelayedDrySignalAndKeepsTheLoopDelay)
{
    auto p = makePrepared();
    setParameter(*p, delaySyncDefinition.index, 0.0f);
    p->findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(500);
    setParameter(*p, feedbackDefinition.index, 0.5f);
    setParameter(*p, pitchDefinition.index, 1.0f);
    const auto loud = impulse(2, 6000, 100, 0.8f);
    run(*p, loud, 512);
    // The peak is taken after a loud impulse, so the check after the bypass shows that bypassed
    // blocks leave the level meter alone.
    const float peak = p->getPeakLevel();

    const auto in = ramp(2, 30000);
    // The fourth argument to run, true, bypasses these blocks. Their output is exactly the dry
    // input delayed by the latency, at unity gain.
    expectDelayed(in, run(*p, in, 512, true), testLatency, 1.0f);
    EXPECT_EQ(p->getPeakLevel(), peak);

    // After the bypass the loop still echoes 500 ms after the processed signal.
    const int at = 5000;
    // After the bypass, an impulse of 0.25 is processed to 0.5 and echoes 22050 samples later, so
    // the bypass did not reset the loop delay.
    const auto out = run(*p, impulse(2, 40000, at, 0.25f), 512);
    EXPECT_FLOAT_EQ(out[0][size_t(at + testLatency)], 0.5f);
    EXPECT_FLOAT_EQ(out[0][size_t(at + testLatency + 22050)], 0.5f);
}

TEST_F(ProcessorTest, NonFiniteProcessedSamplesBecomeSilence)
{
    auto p = makePrepared();
    setParameter(*p, pitchDefinition.index, 1.0f);
    setParameter(*p, feedbackDefinition.index, 1.0f);
    auto in = ramp(2, 30000);
    // 3.0e38 doubled is 6.0e38, above the float maximum of about 3.4e38, so it overflows to
    // infinity.
    in[0][10000] = 3.0e38f; // doubled by the stand-in engine: infinity
    in[1][10001] = std::numeric_limits<float>::quiet_NaN();
    in[1][10002] = std::numeric_limits<float>::infinity();
    const auto out = run(*p, in, 512);
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
    // The overflowed sample is replaced by exactly zero, not clamped to a finite value.
    EXPECT_EQ(out[0][size_t(10000 + testLatency)], 0.0f);
}

TEST_F(ProcessorTest, SuspendedBlocksPassTheInputUnchanged)
{
    auto p = makePrepared();
    p->suspendProcessing(true);
    const auto in = ramp(2, 1024);
    const auto out = run(*p, in, 512);
    // While suspended, the output equals the input sample for sample, with no latency delay and no
    // mix.
    EXPECT_EQ(out, in);
}

TEST_F(ProcessorTest, BelowTheLowestRateTheDrySignalPassesDelayed)
{
    auto p = makePrepared(8000.0, 128);
    // 8000 Hz is below the lowest rate the processor handles, and getSampleRateState reports 1 for
    // it.
    EXPECT_EQ(p->getSampleRateState(), 1);
    const auto stereo = ramp(2, 9000);
    // Even so, the input still comes out delayed by 7170 samples at unity gain, so the timing a
    // host compensates for stays the same.
    expectDelayed(stereo, run(*p, stereo, 128), 7170, 1.0f);
}
