// Output level of the processor on the library's engine under hostile input: full-scale DC,
// squares, a DC step into silence and one out of silence, at the extreme pitch, timbre and
// voicing settings, with and without full feedback, across sample rates.
//
// Bound: the input is at most 1 and the feedback ring adds at most 1 (it holds the clipped
// output), so the engine sees at most 2. Pitch shifting and formant correction move energy
// between frequencies but add none (a corrected frame keeps at most its input's energy),
// and the equal-power mix of dry (<= 1) and wet keeps the sum of their powers. Over any
// 20 ms window the output therefore stays near the engine's input bound of 2: within
// 2.75 RMS, the margin covering overlapping analysis frames that add in phase. Peaks
// may rise further where a formant shift brightens a hard step into a spike: without
// feedback they stay within 5.5 times the input (the grid below says why), with it within 8
// (four times the engine's input bound).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/TessalinePitchConstants.h"
#include "processor/TessalinePluginV2.h"

using namespace TessalinePitchV2;

namespace
{
enum class Input { dc, square, dcThenSilence, slowSquare, onset };

const char* name(Input kind)
{
    switch (kind)
    {
    case Input::dc: return "DC";
    case Input::square: return "square 220 Hz";
    case Input::dcThenSilence: return "DC then silence";
    case Input::slowSquare: return "square 11 Hz";
    case Input::onset: return "DC from 0.16 s";
    }
    return "";
}

std::vector<float> makeInput(Input kind, double rate, int frames)
{
    std::vector<float> x(size_t(frames), 0.0f);
    const int half = std::max(1, int(rate / 440.0));
    for (int i = 0; i < frames; ++i)
    {
        float v = 1.0f;
        if (kind == Input::square)
            v = (i / half) % 2 == 0 ? 1.0f : -1.0f;
        else if (kind == Input::slowSquare)
            v = (i / (20 * half)) % 2 == 0 ? 1.0f : -1.0f;
        else if (kind == Input::dcThenSilence && i >= frames / 2)
            v = 0.0f;
        else if (kind == Input::onset && i < int(0.16 * rate))
            v = 0.0f;
        x[size_t(i)] = v;
    }
    return x;
}

struct Settings
{
    float pitch;
    float timbre;
    float feedback;
    float dryWet;
    float voicing = voicingDefinition.defaultValue;
};

struct Levels
{
    float peak = 0.0f;
    double rms = 0.0; // largest over 20 ms windows
};

Levels run(double rate, Input kind, const Settings& s)
{
    TessalinePluginV2 p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.setBusesLayout(layout));
    // Unlinked first, so that the timbre is free of the pitch.
    p.findParameterByIndex(dimensionLinkDefinition.index)->setValue(0.0f);
    p.findParameterByIndex(pitchDefinition.index)->setValue(s.pitch);
    p.findParameterByIndex(timbreDefinition.index)->setValue(s.timbre);
    p.findParameterByIndex(voicingDefinition.index)->setValue(s.voicing);
    p.findParameterByIndex(feedbackDefinition.index)->setValue(s.feedback);
    p.findParameterByIndex(dryWetDefinition.index)->setValue(s.dryWet);
    constexpr int blockSize = 512;
    p.prepareToPlay(rate, blockSize);
    const int frames = int(2.5 * rate);
    const auto x = makeInput(kind, rate, frames);
    std::vector<float> y(static_cast<size_t>(frames));
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    Levels levels;
    for (int start = 0; start < frames; start += blockSize)
    {
        const int n = std::min(blockSize, frames - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n(x.data() + start, n, block.getWritePointer(c));
        p.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                levels.peak = std::max(levels.peak, std::abs(block.getSample(c, j)));
        std::copy_n(block.getReadPointer(0), n, y.data() + start);
    }
    const int window = int(0.02 * rate);
    for (int start = 0; start + window <= frames; start += window / 2)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += double(y[size_t(i)]) * y[size_t(i)];
        levels.rms = std::max(levels.rms, std::sqrt(sum / window));
    }
    return levels;
}

std::string describe(Input kind, double rate, const Settings& s)
{
    return std::string(name(kind)) + " at " + std::to_string(int(rate)) + " Hz, pitch " + std::to_string(s.pitch)
           + " timbre " + std::to_string(s.timbre) + " voicing " + std::to_string(s.voicing) + " feedback "
           + std::to_string(s.feedback) + " dry/wet " + std::to_string(s.dryWet);
}

TEST(ProcessorLevels, HostileInputStaysWithinTheLevelBound)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rmsBound = 2.75;
    constexpr float peakBound = 8.0f, peakBoundWithoutFeedback = 5.5f;
    // Pitch and timbre at their ends (0.5 or 2 with the formants two octaves away), full
    // feedback, wet only and an equal-power mix.
    const Settings settings[] = {
        { 0.0f, 1.0f, 1.0f, 1.0f }, { 0.0f, 1.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f, 1.0f },
        { 1.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f, 0.5f }, { 0.0f, 1.0f, 1.0f, 0.5f },
    };
    int runs = 0;
    Levels worst;
    for (double rate : { 11025.0, 44100.0, 96000.0 })
        for (Input kind : { Input::dc, Input::square, Input::dcThenSilence, Input::slowSquare })
            for (const auto& s : settings)
            {
                const auto l = run(rate, kind, s);
                const auto where = describe(kind, rate, s);
                EXPECT_LE(l.rms, rmsBound) << where;
                EXPECT_LE(l.peak, s.feedback > 0.0f ? peakBound : peakBoundWithoutFeedback) << where;
                worst.rms = std::max(worst.rms, l.rms);
                worst.peak = std::max(worst.peak, l.peak);
                ++runs;
            }
    RecordProperty("worst_rms_milli", int(1000.0 * worst.rms));
    RecordProperty("worst_peak_milli", int(1000.0f * worst.peak));
    std::printf("%d runs: largest 20 ms RMS %.3f, largest peak %.3f\n", runs, worst.rms, worst.peak);
}

// Per unit of the engine's input, wet only. Formant correction keeps each frame's energy, and
// where it sharpens an edge into a spike, the overlap-added output stays within 2.5 times
// the input frame's peak. Pitch shifting moves energy between frequencies but adds none; only
// where it stretches a hard step does the step overshoot (an octave down, a full-scale step
// out of silence comes out about 1.4 over 20 ms), and where the factor changes under such
// spikes (the plug-in hands the factor over once the first cycle is out) the stretched and
// the spliced upper band add up to about twice the corrected peak. Hence within 1.75 RMS over
// 20 ms and a peak within 5.5 per unit of input.
//
// The engine's input is the input (at most 1) plus the feedback amount times the ring, which
// holds the clipped output (at most 1): the loop adds at most what the engine makes of one
// full-scale input, so with feedback f the bounds are (1 + f) times those without.
class ProcessorLevelGrid : public ::testing::TestWithParam<double>
{
};

TEST_P(ProcessorLevelGrid, OutputStaysWithinTheInputAndWhatTheLoopHolds)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rmsPerInput = 1.75;
    constexpr float peakPerInput = 5.5f;
    const double rate = GetParam();
    Levels worst[2];
    for (Input kind : { Input::dc, Input::square, Input::dcThenSilence, Input::slowSquare, Input::onset })
        for (float pitch : { 0.0f, 1.0f })
            for (float timbre : { 0.0f, 0.5f, 1.0f })
                for (float voicing : { 0.0f, 1.0f })
                    for (float feedback : { 0.0f, 1.0f })
                    {
                        const Settings s{ pitch, timbre, feedback, 1.0f, voicing };
                        const auto l = run(rate, kind, s);
                        const float unitsOfInput = 1.0f + feedback;
                        EXPECT_LE(l.rms, rmsPerInput * unitsOfInput) << describe(kind, rate, s);
                        EXPECT_LE(l.peak, peakPerInput * unitsOfInput) << describe(kind, rate, s);
                        auto& w = worst[feedback > 0.0f ? 1 : 0];
                        w.rms = std::max(w.rms, l.rms);
                        w.peak = std::max(w.peak, l.peak);
                    }
    for (int f = 0; f < 2; ++f)
        std::printf("%d Hz, feedback %d: largest 20 ms RMS %.3f, largest peak %.3f\n", int(rate), f, worst[f].rms,
                    worst[f].peak);
}

INSTANTIATE_TEST_SUITE_P(Rates, ProcessorLevelGrid, ::testing::Values(11025.0, 44100.0, 96000.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "Hz"; });
} // namespace
