// The engine's set-up: CreateInstance of a hybrid (mode 0) or phase-vocoder (mode 1) engine,
// mono or stereo, at 44.1 and 96 kHz, as the plug-in makes one when it is prepared. Counter
// setup_ms: thread CPU milliseconds per creation (allocation and the first writes of every
// block, page faults included), the destruction left out.

#include <benchmark/benchmark.h>

#include <ctime>

#include "engine/CTessalineProV3DirectIf.h"

namespace
{
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_engine_create(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const auto rate = static_cast<float>(state.range(2));
    double busy = 0.0;
    for (auto _ : state)
    {
        CTessalineProV3DirectIf* e = nullptr;
        const double t0 = ThreadSeconds();
        const int result = CTessalineProV3DirectIf::CreateInstance(&e, channels, rate, mode, 0.1f);
        const double t = ThreadSeconds() - t0;
        busy += t;
        state.SetIterationTime(t);
        if (result != 0 || e == nullptr || e->GetLatency() <= 0)
        {
            state.SkipWithError("no engine");
            break;
        }
        CTessalineProV3DirectIf::DestroyInstance(e);
    }
    state.counters["setup_ms"] = 1000.0 * busy / static_cast<double>(state.iterations());
}
} // namespace

BENCHMARK(BM_engine_create)
    ->ArgNames({"mode", "channels", "rate"})
    ->ArgsProduct({{0}, {1, 2}, {44100, 96000}})
    ->Args({1, 2, 44100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
