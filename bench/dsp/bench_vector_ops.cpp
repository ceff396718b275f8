// Vector-operation table: each level's main entries at the engine's sizes. Every benchmark
// also reports "vsPortable", the portable level's time over this level's for the same call,
// both timed in the same run (above 1: faster than portable).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vector/CpuFeatures.h"
#include "vector/VectorLevels.h"
#include "vector/VectorOps.h"

namespace
{
// Keeps five float arrays of 2n values each, filled once per benchmark so that every level and
// every repeat reads the same inputs.
struct Buffers
{
    explicit Buffers(int n) : a(2 * n), b(2 * n), c(2 * n), d(2 * n), src(2 * n)
    {
        for (int i = 0; i < 2 * n; ++i)
        {
            const float t = static_cast<float>(i) * 0.001f;
            // With t stepping 0.001 per index, n = 1024 gives 2048 values and t reaches 2.047, so
            // these sines cover well under one period.
            a[i] = std::sin(t * 3.0f);
            b[i] = std::cos(t * 5.0f); // b as complex pairs stays near unit size
            // c stays between 0.25 and 0.75, always positive, so Sqrt and LogFloor receive
            // in-range input.
            c[i] = 0.5f + 0.25f * std::sin(t);
            d[i] = 0.0f;
            // fmod of t * 7 lies in [0, 1), so src is a sawtooth over [-3, 3). Exp, SinCos and
            // WrapPhase read it.
            src[i] = -3.0f + 6.0f * std::fmod(t * 7.0f, 1.0f);
        }
    }
    std::vector<float> a, b, c, d, src;
};

using Op = std::function<void(const vntfVectorOps_t&, Buffers&, int)>;

// name becomes the middle part of the registered benchmark name; op makes one call on whichever
// level's table it is given.
struct Entry
{
    const char* name;
    Op op;
};

const std::vector<Entry>& Entries()
{
    // Exp and LogFloor copy their input into d first (4 * n bytes, one float each), so every call
    // starts from the same values and not from its own previous output. The spectrum entries pass
    // n / 2 as their count.
    static const std::vector<Entry> entries = {
        {"Add", [](auto& t, Buffers& m, int n) { t.vntfAdd(m.d.data(), m.a.data(), n); }},
        {"MulConst", [](auto& t, Buffers& m, int n) { t.vntfMulConst(m.c.data(), 1.0f, n); }},
        {"MulAdd", [](auto& t, Buffers& m, int n) { t.vntfMulAdd(m.d.data(), m.a.data(), m.c.data(), n); }},
        {"Sqrt", [](auto& t, Buffers& m, int n) { t.vntfSqrt(m.c.data(), n); }},
        {"DotProduct", [](auto& t, Buffers& m, int n) { float r; t.vntfDotProduct(m.a.data(), m.c.data(), &r, n); benchmark::DoNotOptimize(r); }},
        {"MaxWithIndex", [](auto& t, Buffers& m, int n) { float v; int i; t.vntfMaxWithIndex(m.a.data(), &v, &i, n); benchmark::DoNotOptimize(i); }},
        {"Rms", [](auto& t, Buffers& m, int n) { float r; t.vntfRms(m.a.data(), &r, n); benchmark::DoNotOptimize(r); }},
        {"Exp", [](auto& t, Buffers& m, int n) { std::memcpy(m.d.data(), m.src.data(), 4 * n); t.vntfExp(m.d.data(), n); }},
        {"LogFloor", [](auto& t, Buffers& m, int n) { std::memcpy(m.d.data(), m.c.data(), 4 * n); t.vntfLogFloor(m.d.data(), 1e-6f, 1e-6f, n); }},
        {"SinCos", [](auto& t, Buffers& m, int n) { t.vntfSinCos(m.d.data(), m.b.data(), m.src.data(), n); }},
        {"WrapPhase", [](auto& t, Buffers& m, int n) { t.vntfWrapPhase(m.d.data(), m.src.data(), n); }},
        {"MulSpectrum", [](auto& t, Buffers& m, int n) { t.vntfMulSpectrum(m.c.data(), m.b.data(), n / 2); }},
        {"MulAddSpectrum", [](auto& t, Buffers& m, int n) { t.vntfMulAddSpectrum(m.d.data(), m.a.data(), m.b.data(), n / 2); }},
        {"Magnitude", [](auto& t, Buffers& m, int n) { t.vntfMagnitude(m.d.data(), m.a.data(), n / 2); }},
        {"Phase", [](auto& t, Buffers& m, int n) { t.vntfPhase(m.d.data(), m.a.data(), n / 2); }},
    };
    return entries;
}

// Wall time of reps back-to-back calls, measured on the monotonic steady clock.
double Seconds(const vntfVectorOps_t& t, const Op& op, Buffers& m, int n, int reps)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int r = 0; r < reps; ++r)
        op(t, m, n);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Portable time over this level's: both timed in alternation, best of seven rounds of about
// 2 ms each, so a busy machine slows both alike.
double RatioToPortable(const vntfVectorOps_t& t, const Op& op, Buffers& m, int n)
{
    const vntfVectorOps_t& portable = *vnt::vntfInitGeneric();
    int reps = 1;
    // Doubles reps until one portable pass takes at least 2 ms. At 0.3 ms a call, reps goes 1, 2,
    // 4, 8, since 8 calls take 2.4 ms. The same reps is then used for both tables, so the ratio
    // compares equal work.
    while (Seconds(portable, op, m, n, reps) < 0.002)
        reps *= 2;
    double best = 1e30, bestPortable = 1e30;
    for (int round = 0; round < 7; ++round)
    {
        bestPortable = std::min(bestPortable, Seconds(portable, op, m, n, reps));
        best = std::min(best, Seconds(t, op, m, n, reps));
    }
    // Above 1 means this level's best round beat the portable level's best round.
    return bestPortable / best;
}

// The timed loop covers only op. The ratio is measured after that loop ends, so its extra calls
// stay out of the reported time. Items count n per call, even for entries given n / 2.
void Run(benchmark::State& state, const vntfVectorOps_t* table, const Op& op)
{
    const int n = static_cast<int>(state.range(0));
    Buffers m(n);
    for (auto _ : state)
    {
        op(*table, m, n);
        benchmark::ClobberMemory();
    }
    state.counters["vsPortable"] = RatioToPortable(*table, op, m, n);
    state.SetItemsProcessed(state.iterations() * n);
}

// Runs during static initialisation, so every benchmark is registered before the library lists or
// runs them.
const bool registered = [] {
    vntfInitVectorOps(-1);
    const int best = vnt::SelectLevel(vnt::ReadCpuFeatures(), 6);
    const struct
    {
        const char* name;
        int level;
        const vntfVectorOps_t* table;
    } levels[] = {
        {"Portable", 0, vnt::vntfInitGeneric()}, {"SSE2", 3, vnt::vntfInitSSE2()},
        {"SSE3", 4, vnt::vntfInitSSE3()},        {"SSE42", 5, vnt::vntfInitSSE42()},
        {"AVX", 6, vnt::vntfInitAVX()},
    };
    for (const Entry& e : Entries())
        for (const auto& l : levels)
        {
            // Levels above the one chosen for this CPU, capped at 6, are never registered.
            if (l.level > best)
                continue;
            // For example "BM_VectorAdd/SSE2". Range with multiplier 8 gives sizes 1024, 8192 and
            // 32768.
            const std::string name = std::string("BM_Vector") + e.name + "/" + l.name;
            // The table and op are copied into locals so the lambda holds its own copies after the
            // loop variables are gone.
            const vntfVectorOps_t* table = l.table;
            const Op op = e.op;
            benchmark::RegisterBenchmark(name.c_str(), [table, op](benchmark::State& s) { Run(s, table, op); })
                ->RangeMultiplier(8)
                ->Range(1024, 32768);
        }
    return true;
}();
} // namespace
