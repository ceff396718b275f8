// Pitch-synchronous path: mark placement plus overlap-add synthesis of 10 s of the band above
// 1500 Hz of a voice-like signal at 44.1 kHz, streamed in 512-frame blocks at stretch 1.
// "xRealTime" is seconds of audio per second of CPU (the multiple of real time); the
// analysis and synthesis alone are timed next to the chain, and the chain runs at the
// portable level and at the best level, so their ratios come from one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "vector/VectorOps.h"

using PSOLASynthForTessalineProV3::CPSOLASynthesis;
using PSOLASynthForTessalineProV3::CPSOLASynthesisIf;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;
constexpr int kDelay = 4096;

// Harmonics above 1500 Hz of a 110..160 Hz fundamental with vibrato and two formants.
const std::vector<float>& VoiceBand()
{
    static const std::vector<float> x = [] {
        std::vector<float> v(static_cast<size_t>(kRate) * kSeconds);
        double phase = 0.0;
        for (size_t n = 0; n < v.size(); ++n)
        {
            const double t = n / kRate;
            const double f0 = 135.0 + 25.0 * std::sin(2.0 * M_PI * 0.7 * t);
            phase += 2.0 * M_PI * f0 / kRate;
            double s = 0.0;
            for (int k = 1; k * f0 < 0.45 * kRate && k < 80; ++k)
            {
                const double f = k * f0;
                if (f < 1500.0)
                    continue;
                const double g = std::exp(-std::pow((f - 2500.0) / 600.0, 2.0)) +
                                 0.6 * std::exp(-std::pow((f - 3500.0) / 800.0, 2.0)) + 0.05;
                s += g * std::sin(k * phase) / std::sqrt(k);
            }
            v[n] = static_cast<float>(0.3 * s);
        }
        return v;
    }();
    return x;
}

struct Path
{
    Path()
    {
        (void)CPitchMarks::CreateInstance(&marks);
        (void)marks->SetCapacity(2048);
        (void)CPSOLAAnalysis::CreateInstance(&analysis, marks, static_cast<float>(kRate), -1, 1, false, 1, 16384);
        (void)CPSOLASynthesis::CreateInstance(&synth, marks, 0, 1, 65536);
        out.resize(static_cast<size_t>(VoiceBand().size()));
    }
    ~Path()
    {
        CPSOLASynthesis::DestroyInstance(&synth);
        CPSOLAAnalysis::DestroyInstance(&analysis);
        CPitchMarks::DestroyInstance(&marks);
    }
    void Reset()
    {
        analysis->Reset();
        synth->Reset();
    }
    // The engine's order: marks first, then the grains, which run kDelay frames behind.
    void Run(bool analyse, bool synthesise)
    {
        const auto& x = VoiceBand();
        size_t produced = 0;
        for (size_t at = 0; at + kBlock <= x.size(); at += kBlock)
        {
            const float* in[1] = {x.data() + at};
            if (analyse)
                analysis->Process(in, kBlock);
            if (synthesise)
            {
                const bool started = at >= static_cast<size_t>(kDelay);
                float* o[1] = {out.data() + produced};
                synth->SetOutputBlockOnly(started ? kBlock : 0);
                synth->Process(in, kBlock, o);
                produced += started ? kBlock : 0;
            }
            if (!synthesise && marks->GetCount() > 1024)
                marks->KeepLast(256);
            if (marks->GetCount() > 256 && synth->GetPreviousMarkIndex() > 128)
            {
                marks->KeepLast(marks->GetCount() - 128);
                synth->ShiftMarkIndices(-128);
            }
        }
        outputLength = produced;
    }
    // At stretch 1 the output is the input: anything else means a broken path.
    bool Verified() const
    {
        const auto& x = VoiceBand();
        for (size_t i = 0; i < outputLength; ++i)
            if (std::fabs(out[i] - x[i]) > 1e-4f)
                return false;
        return outputLength > x.size() / 2;
    }

    CPitchMarks* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    CPSOLASynthesisIf* synth = nullptr;
    std::vector<float> out;
    size_t outputLength = 0;
};

void Measure(benchmark::State& state, int level, bool analyse, bool synthesise)
{
    vntfInitVectorOps(level);
    {
        Path path; // objects are made at the level just installed
        path.Run(true, true);
        if (!path.Verified())
        {
            state.SkipWithError("output differs from input at stretch 1");
            vntfInitVectorOps(-1);
            return;
        }
        if (!analyse)
        {
            // The synthesis alone reads the marks of a complete analysis pass.
            path.Reset();
            path.Run(true, false);
        }
        for (auto _ : state)
        {
            state.PauseTiming();
            if (analyse)
                path.Reset();
            else
                path.synth->Reset();
            state.ResumeTiming();
            path.Run(analyse, synthesise);
            benchmark::DoNotOptimize(path.out.data());
        }
        state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    }
    vntfInitVectorOps(-1);
}

void BM_psola_chain_portable(benchmark::State& s) { Measure(s, 0, true, true); }
void BM_psola_chain_best(benchmark::State& s) { Measure(s, -1, true, true); }
void BM_psola_analysis_best(benchmark::State& s) { Measure(s, -1, true, false); }
void BM_psola_synthesis_best(benchmark::State& s) { Measure(s, -1, false, true); }
} // namespace

BENCHMARK(BM_psola_chain_portable)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_psola_chain_best)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_psola_analysis_best)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_psola_synthesis_best)->Unit(benchmark::kMillisecond)->MinTime(1.0);
