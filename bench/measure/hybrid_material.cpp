// Ordinary material through the hybrid engine: per material, formants moved or kept and pitch
// factor of use, the output's level per band against the input's (dB, each output band taken
// at the input band's frequencies times the pitch factor), a checksum of the output, and the
// input's own level per band against its total (dB). Nothing is asserted: two builds' tables
// side by side show what a change does to the sound. Prints one line per case; exits non-zero
// only when an engine cannot be made.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/EngineStreaming.h"
#include "support/FormantSignals.h"
#include "support/ModeEngine.h"
#include "support/ScopedFft.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr int kFft = 4096;
constexpr double kSeconds = 4.0;
constexpr double kSkipSeconds = 0.5; // the start, before the output has settled

std::vector<float> Harmonic(const std::vector<double>& f0s, int frames, double level)
{
    std::vector<vnttest::Partial> partials;
    for (const double f0 : f0s)
        for (int h = 1; h * f0 < 8000.0; ++h)
            partials.push_back({h * f0, level / h, 0.37 * h * h});
    return vnttest::MakePartials(partials, kRate, frames);
}

std::vector<float> Drums(int frames)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    const std::vector<float> noise = vnttest::MakeNoise(7, frames, 0.4f);
    for (int at = 2000; at < frames; at += 11025)
        for (int i = 0; at + i < frames && i < 8000; ++i)
        {
            const double t = i / kRate;
            x[at + i] += static_cast<float>(0.6 * std::exp(-t * 30.0) * std::sin(2.0 * M_PI * 60.0 * t) +
                                            std::exp(-t * 60.0) * noise[at + i]);
        }
    return x;
}

struct Material
{
    std::string name;
    std::vector<float> signal;
};

std::vector<Material> Materials(int frames)
{
    return {
        {"vowel 110", SyntheticVowel(kRate, 110.0, {{700, 80}, {1220, 90}, {2600, 120}}, frames, 0.3)},
        {"vowel 220", SyntheticVowel(kRate, 220.0, {{300, 60}, {2300, 100}, {3000, 120}}, frames, 0.3)},
        {"bass 55", Harmonic({55.0}, frames, 0.3)},
        {"chord", Harmonic({261.63, 329.63, 392.0}, frames, 0.1)},
        {"drums", Drums(frames)},
        {"noise", vnttest::MakeNoise(11, frames, 0.2f)},
    };
}

// Power spectrum summed over Hann-windowed frames of half overlap in [from, to).
std::vector<double> Psd(const std::vector<float>& x, int from, int to)
{
    vnttest::ScopedFft fft(kFft, 1, 0);
    std::vector<double> psd(kFft / 2, 0.0);
    std::vector<float> frame(kFft), spectrum(kFft);
    for (int at = from; at + kFft <= to; at += kFft / 2)
    {
        for (int i = 0; i < kFft; ++i)
            frame[i] = x[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft));
        fft->Forward(spectrum.data(), frame.data());
        for (int k = 1; k < kFft / 2; ++k)
            psd[k] += static_cast<double>(spectrum[2 * k]) * spectrum[2 * k] +
                      static_cast<double>(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
    }
    return psd;
}

constexpr double kBands[] = {0.0, 500.0, 1000.0, 1400.0, 1600.0, 2500.0, 5000.0, 10000.0};
constexpr int kNumBands = 7;

double BandPower(const std::vector<double>& psd, double lo, double hi)
{
    double sum = 0.0;
    for (int k = std::max(1, static_cast<int>(std::ceil(lo / kRate * kFft)));
         k < std::min(kFft / 2, static_cast<int>(std::ceil(hi / kRate * kFft))); ++k)
        sum += psd[k];
    return sum;
}

void PrintHeader()
{
    std::printf("# columns: material, formants moved or kept, pitch factor; output level against input (dB) in the bands");
    for (int b = 0; b < kNumBands; ++b)
        std::printf(" %g-%g", kBands[b], kBands[b + 1]);
    std::printf(" Hz (times the pitch factor at the output, -999: a band without power); the output's checksum;"
                " the input's level per band against its total (dB)\n");
}

// One case's line; false when the engine cannot be made.
bool MeasureCase(const Material& m, bool kept, float request)
{
    const int frames = static_cast<int>(m.signal.size());
    HybridEngine e(1, static_cast<float>(kRate));
    if (e.result != kVntOk)
    {
        std::fprintf(stderr, "%s: the engine could not be made (%d)\n", m.name.c_str(), e.result);
        return false;
    }
    float pitch = request;
    if (e->SetStretchPitchFactor(1.0f, pitch, false) != kVntOk)
    {
        std::fprintf(stderr, "%s: pitch factor %g refused\n", m.name.c_str(), request);
        return false;
    }
    e->SetFormantFactor(kept ? pitch : 1.0f);
    const int latency = e->GetLatency();
    const std::vector<float> y = EngineStream(*e.engine, EngineChannels(m.signal, 1), HostPlayback()).output[0];
    const int from = static_cast<int>(kSkipSeconds * kRate);
    const std::vector<double> in = Psd(m.signal, from, frames);
    const std::vector<double> out = Psd(y, from + latency, frames + latency);
    double checksum = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        checksum += std::fabs(static_cast<double>(y[i])) * (1.0 + (i % 7));
    std::printf("MATERIAL %-9s %s %.2f", m.name.c_str(), kept ? "kept " : "moved", pitch);
    for (int b = 0; b < kNumBands; ++b)
    {
        const double pin = BandPower(in, kBands[b], kBands[b + 1]);
        const double pout = BandPower(out, kBands[b] * pitch, kBands[b + 1] * pitch);
        std::printf(" %8.3f", pin > 0.0 && pout > 0.0 ? 10.0 * std::log10(pout / pin) : -999.0);
    }
    std::printf(" sum %.9g input bands (dB re total):", checksum);
    const double total = BandPower(in, 0.0, kRate / 2.0);
    for (int b = 0; b < kNumBands; ++b)
        std::printf(" %.1f", 10.0 * std::log10(BandPower(in, kBands[b], kBands[b + 1]) / total));
    std::printf("\n");
    return true;
}
} // namespace

int main()
{
    PrintHeader();
    const int frames = static_cast<int>(kSeconds * kRate);
    for (const Material& m : Materials(frames))
        for (const bool kept : {false, true})
            for (const float request : {0.5f, 0.75f, 1.0f, 1.5f, 2.0f})
                if (!MeasureCase(m, kept, request))
                    return 1;
    return 0;
}
