// Mobile engine (mode 2) against the phase-vocoder engine (mode 1): the same 10 s of stereo
// 44.1 kHz audio streamed through both at the same pitch factor, alternated within every
// iteration so that load changes on the machine hit both alike. Reports each engine's
// real-time factor (`*_xRT`, seconds of audio per second of CPU) and `mode2_over_mode1`, the
// mobile engine's share of the phase-vocoder engine's time (below 1: what it saves).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kChannels = 2;
constexpr int kSeconds = 10;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;

using Audio = std::vector<std::vector<float>>;

const Audio& MobileBenchSignal()
{
    // Two tones and a little noise per channel: peaks and a noise floor for the vocoders.
    static const Audio signal = [] {
        Audio s(kChannels, std::vector<float>(kFrames));
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kFrames; ++i)
                s[c][i] = 0.3f * std::sin(0.0627f * (c + 1) * i) + 0.2f * std::sin(0.171f * i) + noise(rng);
        return s;
    }();
    return signal;
}

struct Engine
{
    explicit Engine(int mode)
    {
        ok = CTessalineProV3DirectIf::CreateInstance(&e, kChannels, kRate, mode, 0.1f) == 0;
    }
    ~Engine() { CTessalineProV3DirectIf::DestroyInstance(e); }

    void Start(float pitch)
    {
        e->Reset();
        float stretch = 1.0f;
        e->SetStretchPitchFactor(stretch, float(pitch), false);
    }

    // The whole signal with the protocol's exact frame counts; returns the frames produced and
    // the sum of squares of the output (checked before timing).
    long long Stream(double* energy)
    {
        const Audio& s = MobileBenchSignal();
        float* o[kChannels] = {out[0].data(), out[1].data()};
        float* in[kChannels] = {const_cast<float*>(s[0].data()), const_cast<float*>(s[1].data())};
        int fed = e->GetInitialFramesNeeded();
        long long produced = e->ProcessFirst(in, fed, o);
        double sum = 0.0;
        for (;;)
        {
            const int need = e->GetFramesNeeded();
            if (fed + need > kFrames)
                break;
            const int steps = e->GetNumOfProcessSteps();
            float* next[kChannels] = {in[0] + fed, in[1] + fed};
            e->SetInput(next, need);
            fed += need;
            for (int k = 0; k < steps; ++k)
                e->ProcessStep();
            const int n = e->GetOutput(o);
            produced += n;
            for (int i = 0; i < n && energy != nullptr; ++i)
                sum += static_cast<double>(out[0][i]) * out[0][i];
        }
        if (energy != nullptr)
            *energy = sum;
        return produced;
    }

    // About as many frames out as in, and sound: neither silence nor NaN.
    bool Check(float pitch)
    {
        Start(pitch);
        double energy = 0.0;
        const long long produced = Stream(&energy);
        return std::llabs(produced - kFrames) <= kFrames / 50 && std::isfinite(energy) && energy > 1000.0;
    }

    bool ok = false;
    CTessalineProV3DirectIf* e = nullptr;
    Audio out = Audio(kChannels, std::vector<float>(1 << 16));
};

void BM_mobile_mode2_vs_mode1(benchmark::State& state)
{
    const float pitch = static_cast<float>(state.range(0)) / 100.0f;
    Engine mobile(kVntEngineMobile);
    Engine vocoder(kVntEnginePhaseVocoder);
    if (!mobile.ok || !vocoder.ok || !mobile.Check(pitch) || !vocoder.Check(pitch))
    {
        state.SkipWithError("engine set-up or output check failed");
        return;
    }
    double mobileSeconds = 0.0;
    double vocoderSeconds = 0.0;
    for (auto _ : state)
    {
        vocoder.Start(pitch);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vocoder.Stream(nullptr));
        const auto t1 = std::chrono::steady_clock::now();
        mobile.Start(pitch);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(mobile.Stream(nullptr));
        const auto t3 = std::chrono::steady_clock::now();
        vocoderSeconds += std::chrono::duration<double>(t1 - t0).count();
        mobileSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["mode2_xRT"] = kSeconds * runs / mobileSeconds;
    state.counters["mode1_xRT"] = kSeconds * runs / vocoderSeconds;
    state.counters["mode2_over_mode1"] = mobileSeconds / vocoderSeconds;
}
} // namespace

BENCHMARK(BM_mobile_mode2_vs_mode1)->Arg(150)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime();
