// Pitch tracker on 10 s of a voice-like signal at 44.1 kHz in blocks of 512 samples, in both
// modes. The counter "x_realtime" is seconds of audio tracked per second of CPU time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pitchtrack/CPitchTrack.h"

namespace
{
constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// Harmonics of a fundamental that drifts between 110 and 160 Hz with a 5.5 Hz vibrato,
// shaped by formant bumps at 700 and 1200 Hz, with short pauses every two seconds.
std::vector<float> VoiceLike()
{
    const int n = kRate * kSeconds;
    std::vector<float> x(static_cast<size_t>(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double f0 = 135.0 + 25.0 * std::sin(2 * kPi * 0.3 * t) + 2.0 * std::sin(2 * kPi * 5.5 * t);
        phase += f0 / kRate;
        double sum = 0.0;
        for (int k = 1; k * f0 < 5000.0; ++k)
        {
            const double f = k * f0;
            const double envelope = std::exp(-std::pow((f - 700.0) / 300.0, 2)) +
                                    0.6 * std::exp(-std::pow((f - 1200.0) / 400.0, 2)) + 0.05;
            sum += envelope / k * std::sin(2 * kPi * k * phase);
        }
        const double gate = std::fmod(t, 2.0) < 1.8 ? 1.0 : 0.0;
        x[static_cast<size_t>(i)] = static_cast<float>(0.3 * gate * sum);
    }
    return x;
}

// Tracks the whole signal once; returns the share of voiced results within 5 % of the
// signal's fundamental, so a broken tracker fails before it is timed.
double TrackOnce(CPitchTrack& tracker, const std::vector<float>& x, std::vector<float>& scratch)
{
    PitchTrackResult r;
    int voiced = 0, right = 0;
    for (size_t at = 0; at + kBlock <= x.size(); at += kBlock)
    {
        std::copy(x.begin() + at, x.begin() + at + kBlock, scratch.begin());
        tracker.Process(scratch.data(), kBlock, &r);
        const double t = (static_cast<double>(at + kBlock) - 0.046 * kRate) / kRate;
        const double f0 = 135.0 + 25.0 * std::sin(2 * kPi * 0.3 * t);
        if (r.voicingDb > 3.5f && std::fmod(t, 2.0) > 0.2 && std::fmod(t, 2.0) < 1.7)
        {
            ++voiced;
            right += std::fabs(r.pitchHz - f0) < 0.05 * f0 + 3.0;
        }
    }
    return voiced > 0 ? static_cast<double>(right) / voiced : 0.0;
}

void BM_pitchtrack_VoiceLike10s(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::vector<float> x = VoiceLike();
    std::vector<float> scratch(kBlock);
    CPitchTrack* tracker = nullptr;
    if (CPitchTrack::CreateInstance(&tracker, kRate, 1, mode) != 0)
    {
        state.SkipWithError("tracker not created");
        return;
    }
    const double share = TrackOnce(*tracker, x, scratch);
    if (share < 0.9)
    {
        std::fprintf(stderr, "pitch tracker: only %.2f of voiced results on the pitch\n", share);
        std::abort();
    }
    for (auto _ : state)
    {
        tracker->Reset();
        benchmark::DoNotOptimize(TrackOnce(*tracker, x, scratch));
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    state.counters["on_pitch"] = share;
    CPitchTrack::DestroyInstance(&tracker);
}
BENCHMARK(BM_pitchtrack_VoiceLike10s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
