/*
 * Offline host built on JUCE's VST3 support. LoadPlugin checks the bundle and instantiates the
 * first class DescribeBundle reports. SetParameter finds parameters by exact name through
 * FindParameter. Render prepares the plug-in, feeds the input block by block with the MIDI due in
 * each block, times each call in thread CPU time and releases the plug-in. MakeDemoSignal, ReadWav
 * and WriteWav supply and store the audio.
 */
#include "PluginHost.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace vnthost
{
namespace
{
double ThreadCpuSeconds()
{
    timespec ts{};
    // CPU time of the calling thread only, so work a plug-in does on its own threads is not
    // counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
} // namespace

juce::OwnedArray<juce::PluginDescription> DescribeBundle(const juce::String& bundlePath)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundlePath);
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> LoadPlugin(const juce::String& bundlePath, double sampleRate,
                                                      int blockSize, juce::String& error)
{
    if (!juce::File(bundlePath).exists())
    {
        error = "no such bundle: " + bundlePath;
        return nullptr;
    }
    auto types = DescribeBundle(bundlePath);
    if (types.isEmpty())
    {
        error = "the bundle offers no plug-in: " + bundlePath;
        return nullptr;
    }
    juce::VST3PluginFormat format;
    // A bundle with several classes always yields an instance of its first description.
    return format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* FindParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(256) == name)
            return p;
    return nullptr;
}

bool SetParameter(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    auto* p = FindParameter(plugin, name);
    if (p == nullptr)
        return false;
    p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalised));
    return true;
}

RenderResult Render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double sampleRate,
                    int blockSize, const std::vector<TimedMidi>& midi, std::function<int()> nextBlockSize)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    plugin.setPlayConfigDetails(channels, channels, sampleRate, blockSize);
    plugin.prepareToPlay(sampleRate, blockSize);

    RenderResult result;
    result.latencySamples = plugin.getLatencySamples();
    result.output.setSize(channels, length);

    // A stable sort keeps the given order of events at the same time, so an off listed before an
    // on at that instant is delivered first.
    std::vector<TimedMidi> events(midi);
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
    std::size_t nextEvent = 0;

    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midiBlock;
    for (int start = 0; start < length;)
    {
        // A size from nextBlockSize is clamped to 1..blockSize, and the last block is cut to what
        // remains: 1000 samples at 512 give blocks of 512 and 488.
        int n = nextBlockSize ? std::clamp(nextBlockSize(), 1, blockSize) : blockSize;
        n = std::min(n, length - start);
        block.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, input, c, start, n);

        midiBlock.clear();
        while (nextEvent < events.size())
        {
            // Events land at their rounded sample time: 0.5 s at 44100 Hz is sample 22050, offset
            // 34 in the 512-sample block starting at 22016. Negative times land at offset 0 of the
            // first block; events at or past the input's end are never sent.
            const auto at = static_cast<int>(std::llround(events[nextEvent].seconds * sampleRate));
            if (at >= start + n)
                break;
            midiBlock.addEvent(events[nextEvent].message, std::max(0, at - start));
            ++nextEvent;
        }

        const double before = ThreadCpuSeconds();
        {
            const juce::ScopedLock lock(plugin.getCallbackLock());
            plugin.processBlock(block, midiBlock);
        }
        const double spent = ThreadCpuSeconds() - before;
        result.cpuSeconds += spent;
        result.worstBlockSeconds = std::max(result.worstBlockSeconds, spent);

        // Processing happens in place in block, so output is copied back at the same offset;
        // latency is not compensated.
        for (int c = 0; c < channels; ++c)
            result.output.copyFrom(c, start, block, c, 0, n);
        start += n;
    }
    plugin.releaseResources();
    return result;
}

juce::AudioBuffer<float> MakeDemoSignal(double sampleRate, double seconds, int channels)
{
    const int length = static_cast<int>(seconds * sampleRate);
    juce::AudioBuffer<float> out(channels, length);
    out.clear();
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // A sung-like tone: 196 Hz with 5 Hz vibrato, falling harmonics, phrased every 2 s.
        const double f0 = 196.0 * (1.0 + 0.01 * std::sin(2.0 * juce::MathConstants<double>::pi * 5.0 * t));
        // Phase accumulates in cycles so the vibrato bends pitch without jumps; f0 swings between
        // about 194 and 198 Hz.
        phase += f0 / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(2.0 * juce::MathConstants<double>::pi * h * phase) / h;
        const double phrase = std::fmod(t, 2.0);
        // In each 2 s phrase the level ramps up over 0.05 s, holds, then falls from 1.7 s to zero
        // at 1.8 s; past 1.8 s the product turns negative and max clamps it to silence.
        const double envelope = std::min(1.0, phrase * 20.0) * std::min(1.0, (1.8 - phrase) * 10.0);
        float sample = static_cast<float>(0.2 * v * std::max(0.0, envelope));
        // At 44100 Hz the clicks fall on samples 0, 22050, 44100 and so on.
        if (i % static_cast<int>(sampleRate / 2) == 0)
            sample += 0.5f; // a click every half second marks timing
        for (int c = 0; c < channels; ++c)
            out.setSample(c, i, sample * (c == 0 ? 1.0f : 0.8f));
    }
    return out;
}

bool ReadWav(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (!reader)
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    out.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&out, 0, out.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // Deleting first matters because a JUCE file output stream appends to an existing file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (!stream)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
    if (!writer)
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }
    // Ownership passes only once the writer exists; on failure above, stream still deletes itself.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace vnthost
