// FFT speed: each level's forward + inverse against the portable class, and the accelerated
// class's forward against a bare FFTW r2c call of the same size (the repack's cost).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "fft/CvntfFFT_If.h"
#include "fft/FftwPlanner.h"
#include "vector/VectorOps.h"

namespace
{
// Registers every pair of level (0, 3, 4, 5, 6) and power-of-two size from 1024 to 32768, six
// sizes per level, so 30 runs of the forward + inverse benchmark.
void SizesAndLevels(benchmark::internal::Benchmark* b)
{
    for (int level : {0, 3, 4, 5, 6})
        for (int n = 1024; n <= 32768; n *= 2)
            b->Args({level, n});
}

// Level 6 only; the bare FFTW benchmarks read just range(1), so the level column merely lines
// their rows up with the class's.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n = 1024; n <= 32768; n *= 2)
        b->Args({6, n});
}

// Fills a fixed, repeatable pattern in [-1, 1): for i = 1, (7919 % 1000) = 919 gives 919 / 500 - 1
// = 0.838.
std::vector<float> Signal(int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>((i * 7919) % 1000) / 500.0f - 1.0f;
    return v;
}

// Sample arrays as the library's users hold them: from vntfAllocate, at the level's alignment.
struct Buffer
{
    float* p;
    // The copy operations are deleted so each vntfAllocate block is passed to vntfFree by exactly
    // one destructor.
    explicit Buffer(int n) : p(vntfAllocate(n))
    {
        const std::vector<float> v = Signal(n);
        std::copy(v.begin(), v.end(), p);
    }
    ~Buffer() { vntfFree(&p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

void BM_FftForwardInverse(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    vntfInitVectorOps(level);
    // vntfInitVectorOps may settle on another level than asked for; the run is skipped rather than
    // timing the wrong code under this level's name.
    if (vntfGetCpuLevel() != level)
        return state.SkipWithError("level not available");
    CvntfFFT_If* fft = nullptr;
    vntfCreateFFT(&fft, n, 1, 0);
    Buffer x(n), spectrum(n), back(n);
    for (auto _ : state)
    {
        fft->Forward(spectrum.p, x.p);
        // The inverse reads the spectrum the forward just wrote, so every iteration times one full
        // round trip.
        fft->Inverse(back.p, spectrum.p);
        benchmark::DoNotOptimize(back.p);
    }
    vntfDestroyFFT(&fft);
}

void BM_FftForward(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    vntfInitVectorOps(level);
    CvntfFFT_If* fft = nullptr;
    vntfCreateFFT(&fft, n, 1, 0);
    Buffer x(n), spectrum(n);
    for (auto _ : state)
    {
        fft->Forward(spectrum.p, x.p);
        benchmark::DoNotOptimize(spectrum.p);
    }
    vntfDestroyFFT(&fft);
}

void BM_FftInverse(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    vntfInitVectorOps(level);
    CvntfFFT_If* fft = nullptr;
    vntfCreateFFT(&fft, n, 1, 0);
    Buffer x(n), spectrum(n), back(n);
    // One untimed forward puts a real spectrum into the buffer, which until now held the Buffer's
    // signal pattern, so the loop below times the inverse alone.
    fft->Forward(spectrum.p, x.p);
    for (auto _ : state)
    {
        fft->Inverse(back.p, spectrum.p);
        benchmark::DoNotOptimize(back.p);
    }
    vntfDestroyFFT(&fft);
}

// The references: one r2c or c2r plan executed on its own aligned buffers, with the library's flags.
void BM_FftBareFftwR2C(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(1));
    float* in = fftwf_alloc_real(n);
    // An r2c transform of n reals yields n / 2 + 1 complex bins, e.g. 513 for n = 1024.
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan;
    {
        // FFTW's planner is not thread-safe, so plan creation and destruction take the library's
        // shared mutex; only fftwf_execute runs without it.
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        plan = fftwf_plan_dft_r2c_1d(n, in, out, vnt::fftw::PlannerFlags());
    }
    const std::vector<float> x = Signal(n);
    // The input is filled after planning because FFTW planning with any flag but FFTW_ESTIMATE may
    // overwrite the arrays.
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);
}
// c2r destroys its input, so the reference restores the bins first, as the class must.
void BM_FftBareFftwC2R(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(1));
    float* out = fftwf_alloc_real(n);
    fftwf_complex* in = fftwf_alloc_complex(n / 2 + 1);
    fftwf_complex* bins = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan;
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        plan = fftwf_plan_dft_c2r_1d(n, in, out, vnt::fftw::PlannerFlags());
    }
    // n + 2 floats are exactly the n / 2 + 1 interleaved real and imaginary pairs of the bins.
    const std::vector<float> x = Signal(n + 2);
    std::copy(x.begin(), x.end(), reinterpret_cast<float*>(bins));
    for (auto _ : state)
    {
        // The restore sits inside the timed loop, so its cost counts in the reference just as it
        // does in the class.
        std::copy_n(reinterpret_cast<const float*>(bins), n + 2, reinterpret_cast<float*>(in));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(out);
    fftwf_free(in);
    fftwf_free(bins);
}
} // namespace

// Each bare FFTW benchmark is registered right after the class benchmark it is measured against,
// so paired results print next to each other.
BENCHMARK(BM_FftForwardInverse)->Apply(SizesAndLevels);
BENCHMARK(BM_FftForward)->Apply(Sizes);
BENCHMARK(BM_FftBareFftwR2C)->Apply(Sizes);
BENCHMARK(BM_FftInverse)->Apply(Sizes);
BENCHMARK(BM_FftBareFftwC2R)->Apply(Sizes);
