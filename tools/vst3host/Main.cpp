// tessaline-host: renders audio through a VST3 plug-in offline, as a workstation would.
//
//   tessaline-host --plugin X.vst3 [--in in.wav] --out out.wav [--block 512] [--rate 44100]
//                  [--seconds 10] [--channels 2] [--param Name=0.75 ...]
//                  [--midi on:72@0.5] [--midi off:72@2] [--midi bend:12000@1]
//
// Without --in it renders a generated demonstration signal. Prints latency_samples=N and
// cpu_seconds=X on standard output.

#include "PluginHost.h"

#include <iostream>

namespace
{
// Returns the exit status so callers can write return Fail(...); every failure exits with 1.
int Fail(const juce::String& message)
{
    std::cerr << "tessaline-host: " << message << std::endl;
    return 1;
}

// "on:72@0.5", "off:72@2", "bend:12000@1" (14-bit value, 8192 = centre)
bool ParseMidi(const juce::String& spec, vnthost::TimedMidi& out)
{
    const auto kind = spec.upToFirstOccurrenceOf(":", false, false);
    const auto value = spec.fromFirstOccurrenceOf(":", false, false).upToFirstOccurrenceOf("@", false, false);
    const auto when = spec.fromFirstOccurrenceOf("@", false, false);
    if (kind.isEmpty() || value.isEmpty() || when.isEmpty())
        return false;
    // A time that is not a number reads as 0, so "on:72@x" puts the note at the start of the
    // render.
    out.seconds = when.getDoubleValue();
    const int v = value.getIntValue();
    // Events go on MIDI channel 1 and note-ons use velocity 100; notes outside 0..127 or bends
    // outside 0..16383 reject the spec.
    if (kind == "on" && v >= 0 && v < 128)
        out.message = juce::MidiMessage::noteOn(1, v, static_cast<juce::uint8>(100));
    else if (kind == "off" && v >= 0 && v < 128)
        out.message = juce::MidiMessage::noteOff(1, v);
    else if (kind == "bend" && v >= 0 && v < 16384)
        out.message = juce::MidiMessage::pitchWheel(1, v);
    else
        return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String pluginPath, inPath, outPath;
    int block = 512, channels = 2;
    double rate = 44100.0, seconds = 10.0;
    std::vector<std::pair<juce::String, float>> params;
    std::vector<vnthost::TimedMidi> midi;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        // Every option takes a value, so an option given last with nothing after it fails here
        // before its name is even checked.
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String(argv[i + 1]) : juce::String();
        if (!hasValue)
            return Fail("missing value after " + arg);
        ++i;
        if (arg == "--plugin") pluginPath = value;
        else if (arg == "--in") inPath = value;
        else if (arg == "--out") outPath = value;
        else if (arg == "--block") block = value.getIntValue();
        else if (arg == "--rate") rate = value.getDoubleValue();
        else if (arg == "--seconds") seconds = value.getDoubleValue();
        else if (arg == "--channels") channels = value.getIntValue();
        else if (arg == "--param")
        {
            if (!value.containsChar('='))
                return Fail("--param takes Name=value");
            // Only the first "=" splits, so "A=B=0.5" sets "A" from "B=0.5", which reads as 0;
            // SetParameter later clamps the value to 0..1.
            params.emplace_back(value.upToFirstOccurrenceOf("=", false, false),
                                value.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        }
        else if (arg == "--midi")
        {
            vnthost::TimedMidi event;
            if (!ParseMidi(value, event))
                return Fail("bad --midi " + value);
            midi.push_back(event);
        }
        else
            return Fail("unknown option " + arg);
    }
    if (pluginPath.isEmpty() || outPath.isEmpty())
        return Fail("usage: --plugin X.vst3 --out out.wav [--in in.wav] [options]");
    // Checked before the input is read; with --in, rate is then replaced by the file's rate, and
    // the file decides length and channel count, so seconds and channels go unused.
    if (block < 1 || channels < 1 || rate < 8000.0 || seconds <= 0.0)
        return Fail("block, channels, rate or seconds out of range");

    juce::AudioBuffer<float> input;
    juce::String error;
    if (inPath.isNotEmpty())
    {
        if (!vnthost::ReadWav(juce::File::getCurrentWorkingDirectory().getChildFile(inPath), input, rate, error))
            return Fail(error);
    }
    else
        input = vnthost::MakeDemoSignal(rate, seconds, channels);

    auto plugin = vnthost::LoadPlugin(juce::File::getCurrentWorkingDirectory().getChildFile(pluginPath).getFullPathName(),
                                      rate, block, error);
    if (!plugin)
        return Fail(error);
    // Parameters apply in command-line order, so a name given twice ends with its last value; the
    // first unknown name stops the run.
    for (const auto& [name, v] : params)
        if (!vnthost::SetParameter(*plugin, name, v))
            return Fail("the plug-in has no parameter " + name);

    // Render prepares the plug-in at this rate and block size; the output has exactly the input's
    // length.
    const auto result = vnthost::Render(*plugin, input, rate, block, midi);
    // The instance is destroyed before the output file is written.
    plugin.reset();
    if (!vnthost::WriteWav(juce::File::getCurrentWorkingDirectory().getChildFile(outPath), result.output, rate, error))
        return Fail(error);
    std::cout << "latency_samples=" << result.latencySamples << "\n"
              << "cpu_seconds=" << result.cpuSeconds << "\n"
              << "worst_block_seconds=" << result.worstBlockSeconds << std::endl;
    return 0;
}
