// Hybrid engine (mode 0) throughput next to the phase-vocoder engine (mode 1) in the same
// run: 20 s of stereo 44.1 or 48 kHz music-like material (notes with harmonics and decays, a bass
// line, noise bursts) streamed in 512-frame host blocks, each block running the cycles it
// feeds. Counters: audio_s (seconds of audio per second of CPU, the real-time factor),
// ms_per_s_ch (CPU milliseconds per second of audio and channel) and worst_cycle_us (the
// longest single cycle, input to output, in one more pass after the timed ones), both in thread
// CPU time. The timed passes read no clock per cycle: those reads are system calls that would
// add the same cost to any build and blur the ratio between two.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"

namespace
{
constexpr int kChannels = 2;
constexpr int kSeconds = 20;
constexpr int kHostBlock = 512;

// CPU time of this thread: the machine may be shared, wall time would count waiting.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Material
{
    explicit Material(float rate)
        : frames(static_cast<int>(rate) * kSeconds), data(kChannels, std::vector<float>(frames, 0.0f))
    {
        const int kFrames = frames;
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> degree(0, 7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
        const int note = static_cast<int>(0.25 * rate);
        for (int start = 0; start < kFrames; start += note)
        {
            const double f0 = 220.0 * std::pow(2.0, scale[degree(rng)] / 12.0);
            const double bass = 55.0 * std::pow(2.0, scale[degree(rng) % 5] / 12.0);
            const double pan = 0.3 + 0.4 * (start / note % 3) / 2.0;
            for (int i = 0; i < note && start + i < kFrames; ++i)
            {
                const double t = i / rate;
                const double env = std::exp(-6.0 * t);
                double s = 0.0;
                for (int h = 1; h * f0 < 8000.0; ++h)
                    s += std::sin(2.0 * M_PI * f0 * h * t + h) / h;
                const double b = 0.3 * std::sin(2.0 * M_PI * bass * t);
                const double hat = i < 2000 ? 0.05 * noise(rng) * (1.0 - i / 2000.0) : 0.0;
                data[0][start + i] = static_cast<float>(0.15 * env * s * (1.0 - pan) + b + hat);
                data[1][start + i] = static_cast<float>(0.15 * env * s * pan + b - hat);
            }
        }
    }
    int frames;
    std::vector<std::vector<float>> data;
};

const Material& TestMaterial(int rate)
{
    static const Material m44(44100.0f);
    static const Material m48(48000.0f);
    return rate == 48000 ? m48 : m44;
}

struct StreamStats
{
    long long produced = 0;
    double worstCycle = 0.0; // seconds
    bool finite = true;
};

// The host's loop: 512-frame blocks arrive; every cycle whose input has arrived runs.
// capture (may be null) receives every output frame, channels interleaved.
// timeCycles reads the clock around every cycle for worstCycle.
StreamStats StreamOnce(CTessalineProV3DirectIf& e, const Material& m, std::vector<std::vector<float>>& out,
                       std::vector<float>* capture = nullptr, bool timeCycles = false)
{
    const int kFrames = m.frames;
    float* o[kChannels] = {out[0].data(), out[1].data()};
    float* base[kChannels] = {const_cast<float*>(m.data[0].data()), const_cast<float*>(m.data[1].data())};
    StreamStats stats;
    int consumed = e.GetInitialFramesNeeded();
    stats.produced = e.ProcessFirst(base, consumed, o);
    for (int arrived = kHostBlock; arrived <= kFrames; arrived += kHostBlock)
    {
        for (;;)
        {
            const int need = e.GetFramesNeeded();
            if (consumed + need > arrived || need == 0)
                break;
            const double t0 = timeCycles ? ThreadSeconds() : 0.0;
            const int steps = e.GetNumOfProcessSteps();
            float* in[kChannels] = {base[0] + consumed, base[1] + consumed};
            e.SetInput(in, need);
            for (int k = 0; k < steps; ++k)
                e.ProcessStep();
            const int n = e.GetOutput(o);
            if (timeCycles)
                stats.worstCycle = std::max(stats.worstCycle, ThreadSeconds() - t0);
            if (capture != nullptr)
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < kChannels; ++c)
                        capture->push_back(out[c][i]);
            consumed += need;
            stats.produced += n;
            if (n > 0 && !std::isfinite(out[0][n - 1]))
                stats.finite = false;
        }
    }
    return stats;
}

void BM_hybrid_stream(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const float pitch = static_cast<float>(state.range(1)) / 100.0f;
    // Formants kept (factor = pitch, the plug-in's neutral timbre) or left to move (1).
    const float formant = state.range(2) != 0 ? pitch : 1.0f;
    const int rate = static_cast<int>(state.range(3));
    const Material& material = TestMaterial(rate);
    const int kFrames = material.frames;
    CTessalineProV3DirectIf* e = nullptr;
    if (CTessalineProV3DirectIf::CreateInstance(&e, kChannels, static_cast<float>(rate), mode, 0.1f) != 0)
    {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(1 << 16));
    auto start = [&] {
        e->Reset();
        float p = pitch;
        e->SetStretchPitchFactor(1.0f, p, false);
        e->SetFormantFactor(formant);
    };
    start();
    // VNT_BENCH_CAPTURE=dir keeps the checked output as raw float32 files, so that two builds'
    // sounds can be compared (tools/bench-compare.sh).
    std::vector<float> captured;
    const char* captureDir = std::getenv("VNT_BENCH_CAPTURE");
    const StreamStats check = StreamOnce(*e, material, out, captureDir != nullptr ? &captured : nullptr);
    if (captureDir != nullptr)
    {
        const std::string file = std::string(captureDir) + "/mode" + std::to_string(mode) + "_pitch" +
                                 std::to_string(state.range(1)) + "_keep" + std::to_string(state.range(2)) +
                                 "_rate" + std::to_string(rate) + ".f32";
        if (FILE* f = std::fopen(file.c_str(), "wb"))
        {
            std::fwrite(captured.data(), sizeof(float), captured.size(), f);
            std::fclose(f);
        }
    }
    if (!check.finite || std::llabs(check.produced - kFrames) > kFrames / 20)
    {
        state.SkipWithError("engine output check failed");
        CTessalineProV3DirectIf::DestroyInstance(e);
        return;
    }
    double busy = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        start();
        state.ResumeTiming();
        const double t0 = ThreadSeconds();
        const StreamStats s = StreamOnce(*e, material, out);
        busy += ThreadSeconds() - t0;
        benchmark::DoNotOptimize(s.produced);
    }
    start();
    const double worst = StreamOnce(*e, material, out, nullptr, true).worstCycle;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ms_per_s_ch"] = 1000.0 * busy / iterations / (kSeconds * kChannels);
    state.counters["worst_cycle_us"] = 1e6 * worst;
    CTessalineProV3DirectIf::DestroyInstance(e);
}
} // namespace

BENCHMARK(BM_hybrid_stream)
    ->ArgNames({"mode", "pitch", "keep", "rate"})
    ->ArgsProduct({{0}, {75, 150}, {1, 0}, {44100, 48000}})
    ->ArgsProduct({{1}, {75, 150}, {0}, {44100, 48000}}) // mode 1 has no formant correction
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
