#include <benchmark/benchmark.h>

#include <vector>

#include "vector/VectorOps.h"

static void BM_AddPortable(benchmark::State& state)
{
    vntfInitVectorOps(0);
    const int n = static_cast<int>(state.range(0));
    std::vector<float> a(n, 1.0f), b(n, 2.0f);
    for (auto _ : state)
    {
        vntfAdd(a.data(), b.data(), n);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_AddPortable)->Arg(1024)->Arg(32768);
