// Mode-1 engine throughput: 10 s of stereo 44.1 kHz streamed through the phase-vocoder
// engine at a pitch factor, next to the bare vocoder running the same hops on the same
// signal (the floor the engine's wrapper, channel matrix and resampler add to). Both report
// `audio_s`, seconds of audio per second of CPU: the real-time factor. The engine/floor
// ratio is the engine's overhead.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "vocoder/PhaseVocoderV3.h"

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kChannels = 2;
constexpr int kSeconds = 10;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;

struct Signal
{
    Signal()
        : data(kChannels, std::vector<float>(kFrames))
    {
        // Two tones and a little noise per channel: peaks and noise floor for the vocoder.
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kFrames; ++i)
                data[c][i] = 0.3f * std::sin(0.0627f * (c + 1) * i) + 0.2f * std::sin(0.171f * i) + noise(rng);
    }
    std::vector<std::vector<float>> data;
};

const Signal& TestSignal()
{
    static const Signal s;
    return s;
}

// Streams the whole signal through the engine with the protocol's exact frame counts.
// Returns the frames produced and their sum of squares (for the check before timing).
long long StreamOnce(CTessalineProV3DirectIf& e, std::vector<std::vector<float>>& out, double* energy)
{
    const Signal& s = TestSignal();
    float* o[kChannels] = {out[0].data(), out[1].data()};
    int fed = e.GetInitialFramesNeeded();
    float* in[kChannels] = {const_cast<float*>(s.data[0].data()), const_cast<float*>(s.data[1].data())};
    long long produced = e.ProcessFirst(in, fed, o);
    double sum = 0.0;
    for (;;)
    {
        const int need = e.GetFramesNeeded();
        if (fed + need > kFrames)
            break;
        const int steps = e.GetNumOfProcessSteps();
        float* next[kChannels] = {in[0] + fed, in[1] + fed};
        e.SetInput(next, need);
        fed += need;
        for (int k = 0; k < steps; ++k)
            e.ProcessStep();
        const int n = e.GetOutput(o);
        produced += n;
        if (energy != nullptr && n > 0)
            sum += static_cast<double>(out[0][n - 1]) * out[0][n - 1];
    }
    if (energy != nullptr)
        *energy = sum;
    return produced;
}

// Before timing: about as many frames out as in, and sound, neither silence nor NaN.
bool EngineOutputChecks(CTessalineProV3DirectIf& e, float pitch, std::vector<std::vector<float>>& out)
{
    e.Reset();
    float stretch = 1.0f;
    e.SetStretchPitchFactor(stretch, float(pitch), false);
    double energy = 0.0;
    const long long produced = StreamOnce(e, out, &energy);
    return std::llabs(produced - kFrames) <= kFrames / 50 && energy > 1.0 && std::isfinite(energy);
}

void BM_engine_mode1_stream(benchmark::State& state)
{
    const float pitch = static_cast<float>(state.range(0)) / 100.0f;
    CTessalineProV3DirectIf* e = nullptr;
    if (CTessalineProV3DirectIf::CreateInstance(&e, kChannels, kRate, kVntEnginePhaseVocoder, 0.1f) != 0)
    {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(1 << 16));
    auto start = [&] {
        e->Reset();
        float stretch = 1.0f;
        e->SetStretchPitchFactor(stretch, float(pitch), false);
    };
    if (!EngineOutputChecks(*e, pitch, out))
    {
        state.SkipWithError("engine output check failed");
        CTessalineProV3DirectIf::DestroyInstance(e);
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(StreamOnce(*e, out, nullptr));
    }
    state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    CTessalineProV3DirectIf::DestroyInstance(e);
}

// The bare vocoder over the same signal with the hops and band the engine uses at this
// pitch (stretch 1: analysis 512, synthesis floor(512 x pitch), bins up to the output's
// Nyquist frequency).
struct Floor
{
    explicit Floor(float pitch)
        : hs(static_cast<int>(kHop * pitch)), bins(static_cast<int>(std::min(0.5f, 0.5f / pitch) * kFft)),
          block(kChannels, std::vector<float>(kFft))
    {
        ok = vocoder.Init(kFft, kHop, hs, 1.0f, kChannels) == 0;
        Start();
        const double energy = Run();
        ok = ok && energy > 1.0 && std::isfinite(energy); // verified before timing
    }
    void Start()
    {
        vocoder.Reset();
        vocoder.SetHopSizes(kFft, kHop, hs, static_cast<float>(hs) / kHop);
        vocoder.SetNumBins(bins);
    }
    double Run()
    {
        const Signal& s = TestSignal();
        float* io[kChannels] = {block[0].data(), block[1].data()};
        double sum = 0.0;
        for (int fed = 0; fed + kHop <= kFrames; fed += kHop)
        {
            for (int c = 0; c < kChannels; ++c)
                std::copy(s.data[c].begin() + fed, s.data[c].begin() + fed + kHop, block[c].begin());
            for (int step = 0; step < 5 * kChannels; ++step)
                vocoder.ProcessStep(io, nullptr, io, step);
            sum += static_cast<double>(block[0][hs - 1]) * block[0][hs - 1];
        }
        return sum;
    }

    static constexpr int kFft = 4096;
    static constexpr int kHop = 512;
    int hs;
    int bins;
    bool ok = false;
    CPhaseVocoderV3 vocoder;
    std::vector<std::vector<float>> block;
};

void BM_engine_vocoder_floor(benchmark::State& state)
{
    Floor floor(static_cast<float>(state.range(0)) / 100.0f);
    if (!floor.ok)
    {
        state.SkipWithError("vocoder output check failed");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        floor.Start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(floor.Run());
    }
    state.counters["audio_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Engine and floor alternated within each iteration, so that load changes on the machine
// hit both alike; reports both real-time factors and the engine / floor time ratio.
void BM_engine_mode1_vs_floor(benchmark::State& state)
{
    const float pitch = static_cast<float>(state.range(0)) / 100.0f;
    CTessalineProV3DirectIf* e = nullptr;
    Floor floor(pitch);
    if (CTessalineProV3DirectIf::CreateInstance(&e, kChannels, kRate, kVntEnginePhaseVocoder, 0.1f) != 0
        || !floor.ok)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(1 << 16));
    if (!EngineOutputChecks(*e, pitch, out))
    {
        state.SkipWithError("engine output check failed");
        CTessalineProV3DirectIf::DestroyInstance(e);
        return;
    }
    double engineSeconds = 0.0;
    double floorSeconds = 0.0;
    for (auto _ : state)
    {
        floor.Start();
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(floor.Run());
        auto t1 = std::chrono::steady_clock::now();
        e->Reset();
        float stretch = 1.0f;
        e->SetStretchPitchFactor(stretch, float(pitch), false);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(StreamOnce(*e, out, nullptr));
        auto t3 = std::chrono::steady_clock::now();
        floorSeconds += std::chrono::duration<double>(t1 - t0).count();
        engineSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["engine_xRT"] = kSeconds * runs / engineSeconds;
    state.counters["floor_xRT"] = kSeconds * runs / floorSeconds;
    state.counters["engine_over_floor"] = engineSeconds / floorSeconds;
    CTessalineProV3DirectIf::DestroyInstance(e);
}
} // namespace

BENCHMARK(BM_engine_mode1_vs_floor)->Arg(100)->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_engine_mode1_stream)->Arg(100)->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_vocoder_floor)->Arg(100)->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond);
