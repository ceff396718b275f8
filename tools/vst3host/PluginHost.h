#pragma once
// Offline hosting of one VST3 plug-in through JUCE's own VST3 host: load a bundle, set
// parameters by name, render audio through it in host-sized blocks with MIDI, the way a
// workstation would drive it. Message thread only.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vnthost
{
// The first plug-in class of a bundle, or null with a reason in error.
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::String& bundlePath, double sampleRate,
                                                      int blockSize, juce::String& error);

// Descriptions of every class the bundle's factory offers.
juce::OwnedArray<juce::PluginDescription> DescribeBundle(const juce::String& bundlePath);

// The parameter whose name is name, or null.
juce::AudioProcessorParameter* FindParameter(juce::AudioPluginInstance& plugin, const juce::String& name);

// Sets a parameter by name to a normalised value, as a host automation write. False if absent.
bool SetParameter(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised);

struct TimedMidi
{
    double seconds;
    juce::MidiMessage message;
};

struct RenderResult
{
    juce::AudioBuffer<float> output; // as long as the input: what a host would play, no trimming
    int latencySamples = 0;          // as the plug-in reports it after preparing
    double cpuSeconds = 0.0;         // thread CPU time spent inside processBlock
    double worstBlockSeconds = 0.0;  // the longest single processBlock call (thread CPU time)
};

// Renders input through plugin in blocks; nextBlockSize (optional) picks each block's length
// (at most blockSize), otherwise every block is blockSize. The plug-in is prepared here.
RenderResult Render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                    double sampleRate, int blockSize, const std::vector<TimedMidi>& midi = {},
                    std::function<int()> nextBlockSize = {});

// A stereo demonstration signal: a voiced, vibrato tone with harmonics and a few clicks.
juce::AudioBuffer<float> MakeDemoSignal(double sampleRate, double seconds, int channels);

bool ReadWav(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate, juce::String& error);
bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);
} // namespace vnthost
