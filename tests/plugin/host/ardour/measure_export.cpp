// Reads a session export and says whether it is complete and what its channels carry.
//
//   measure_export FILE FRAMES                  exit 0 when FILE (32-bit float) holds exactly
//                                               FRAMES frames
//   measure_export FILE FRAMES --tone C HZ DB   ... and channel C carries a tone of HZ (within
//                                               1 %) at DB dBFS RMS (within 1.5 dB)
//
// --tone may be given once per channel. The tone is measured from 1.5 s to 0.2 s before the
// end (past the plug-in's latency and start). Every sample of every channel must be finite and
// within full scale. Exit 0: all holds; 1: a check failed; 2: the file is incomplete.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PluginHost.h"
#include "support/ToneChecks.h"

namespace
{
struct Tone
{
    int channel;
    double frequency, level;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s FILE FRAMES [--tone CHANNEL HZ DBFS]...\n", argv[0]);
        return 1;
    }
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const int frames = std::atoi(argv[2]);
    std::vector<Tone> tones;
    for (int i = 3; i < argc; i += 4)
    {
        if (juce::String(argv[i]) != "--tone" || i + 3 >= argc)
        {
            std::fprintf(stderr, "%s: expected --tone CHANNEL HZ DBFS at '%s'\n", argv[0], argv[i]);
            return 1;
        }
        tones.push_back({ std::atoi(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3]) });
    }

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String error;
    // A writer stopped before its end leaves a header that claims less, or a file shorter than
    // its header claims (the export is 32-bit float).
    if (!file.existsAsFile() || !vnthost::ReadWav(file, audio, rate, error) || audio.getNumSamples() != frames
        || file.getSize() < juce::int64(frames) * audio.getNumChannels() * 4)
    {
        std::printf("%s: incomplete (%d of %d frames)\n", argv[1], audio.getNumSamples(), frames);
        return 2;
    }

    bool ok = true;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const double largest = vnt::test::largestMagnitude(audio.getReadPointer(c), audio.getNumSamples());
        if (largest > 1.0)
        {
            std::printf("channel %d: a sample of %g\n", c, largest);
            ok = false;
        }
    }
    const int from = int(1.5 * rate);
    const int length = frames - from - int(0.2 * rate);
    for (const auto& tone : tones)
    {
        if (tone.channel < 0 || tone.channel >= audio.getNumChannels() || length <= 0)
        {
            std::printf("channel %d: not in the export\n", tone.channel);
            ok = false;
            continue;
        }
        const float* x = audio.getReadPointer(tone.channel) + from;
        const double frequency = vnt::test::crossingFrequency(x, length, rate);
        const double level = vnt::test::decibels(vnt::test::rmsOf(x, length));
        const bool good = std::abs(frequency - tone.frequency) <= 0.01 * tone.frequency
                          && std::abs(level - tone.level) <= 1.5;
        std::printf("channel %d: %.2f Hz at %.1f dBFS (expected %.2f Hz at %.1f dBFS)%s\n", tone.channel, frequency,
                    level, tone.frequency, tone.level, good ? "" : ": wrong");
        ok = ok && good;
    }
    return ok ? 0 : 1;
}
