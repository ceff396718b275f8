// Every FFT class against a double-precision DFT, at every processor level.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <typeinfo>
#include <vector>

#include "fft/CvntfFFTAVX.h"
#include "fft/CvntfFFTGen.h"
#include "fft/CvntfFFTSSE2.h"
#include "fft/CvntfFFTSSE3.h"
#include "fft/CvntfFFTSSE4.h"
#include "fft/FftwPlanner.h"
#include "support/ScopedFft.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// Pairs a processor level with the exact class vntfCreateFFT must return while that level is
// installed. Every test here asserts that Install succeeds, so each listed level has to run on the
// machine.
struct LevelCase
{
    int level;
    const std::type_info& type;
};

// Level 0 is the portable class. AcceleratedCreateFailsWhenTheBackEndCannotPlan relies on it being
// created without FFTW.
const LevelCase kLevels[] = {
    {0, typeid(CvntfFFTGen)}, {3, typeid(CvntfFFTSSE2)}, {4, typeid(CvntfFFTSSE3)},
    {5, typeid(CvntfFFTSSE4)}, {6, typeid(CvntfFFTAVX)},
};

// Installs a level; false when the machine cannot run it.
bool Install(int level)
{
    vntfInitVectorOps(level);
    // The level read back after installation decides: any value other than the one requested means
    // the request was not honoured.
    return vntfGetCpuLevel() == level;
}

using Fft = vnttest::ScopedFft;

// cos/sin of 2 pi j / N in double, for the reference transforms.
struct Twiddles
{
    // The tables cover every angle index 0..N-1, so the reference sums reduce k*n modulo N and
    // look the value up instead of calling cos and sin per term. Double precision keeps the
    // reference's own error far below the float transforms'.
    std::vector<double> c, s;
    explicit Twiddles(int N) : c(N), s(N)
    {
        for (int j = 0; j < N; ++j)
        {
            c[j] = std::cos(2.0 * M_PI * j / N);
            s[j] = std::sin(2.0 * M_PI * j / N);
        }
    }
};

std::complex<double> DftBin(const std::vector<float>& x, int N, int k, const Twiddles& t)
{
    double re = 0, im = 0;
    for (int n = 0; n < static_cast<int>(x.size()); ++n)
    {
        // For example, N = 8, k = 3, n = 5 gives 15 % 8 = 7, the angle 2π·7/8.
        const int j = static_cast<int>((static_cast<long long>(k) * n) % N);
        re += x[n] * t.c[j];
        // Subtracting the sine gives the forward kernel exp(-i 2πkn/N), FFTW's forward sign.
        im -= x[n] * t.s[j];
    }
    return {re, im};
}

// N times sample n of the inverse of a packed spectrum.
double InverseSample(const std::vector<float>& X, int N, int n, const Twiddles& t)
{
    // Bin 0 and the Nyquist bin are real and share X[0] and X[1]. The Nyquist term cos(πn) is +1
    // on even n and -1 on odd n, hence the sign flip. No 1/N is applied, matching the unscaled
    // Inverse.
    double v = X[0] + ((n & 1) ? -X[1] : X[1]);
    for (int k = 1; k < N / 2; ++k)
    {
        const int j = static_cast<int>((static_cast<long long>(k) * n) % N);
        // Each bin 1..N/2-1 also stands for its conjugate at N-k, so it enters twice: 2·Re(X
        // e^{iθ}) = 2(Xr cosθ - Xi sinθ).
        v += 2.0 * (X[2 * k] * t.c[j] - X[2 * k + 1] * t.s[j]);
    }
    return v;
}

// Bins (or samples) to compare: all of them up to 4096 points, a spread of 96 above.
std::vector<int> Probes(int count, unsigned seed)
{
    std::vector<int> p;
    if (count <= 4096)
    {
        for (int i = 0; i < count; ++i)
            p.push_back(i);
        return p;
    }
    // Above 4096 the edges and middle are always probed, then seeded random indices up to 96 in
    // all, with repeats possible. For example, forward N = 8192 probes 96 of its 4097 bins.
    p = {0, 1, 2, count / 2 - 1, count / 2, count - 1};
    std::mt19937 rng(seed);
    while (p.size() < 96)
        p.push_back(static_cast<int>(rng() % count));
    return p;
}

// A probe's reference is kept with its bin index, so the O(N) sums run once per size and are
// reused for every level.
struct Bin
{
    std::complex<double> ref;
    int k;
};

// For example, with N = 8, k = 4 is the Nyquist bin read from X[1], and k = 3 comes from X[6] and
// X[7].
std::complex<double> PackedBin(const float* X, int N, int k)
{
    if (k == 0)
        return {X[0], 0.0};
    if (k == N / 2)
        return {X[1], 0.0};
    return {X[2 * k], X[2 * k + 1]};
}

// Relative tolerance against sqrt(N) * rms(x): grows with the number of passes.
double Tolerance(int N)
{
    // For example, N = 1024 allows 2e-7·10 + 2e-7 = 2.2e-6, and N = 32768 allows 3.2e-6.
    return 2e-7 * std::log2(static_cast<double>(N)) + 2e-7;
}
} // namespace

// Sizes run from 4 to 32768. Reference bins are computed once per size, then each level must
// create its exact class and stay within Tolerance.
TEST(FftTransform, ForwardMatchesDftAtEverySizeAndLevel)
{
    for (int N = 4; N <= 32768; N *= 2)
    {
        const Twiddles t(N);
        const std::vector<float> x = vnttest::MakeNoise(100 + N, N);
        // sqrt(energy) = sqrt(N)·rms(x), the scale of a typical bin, so the bound is relative to
        // the signal's strength.
        double energy = 0;
        for (float v : x)
            energy += double(v) * v;
        std::vector<Bin> bins;
        for (int k : Probes(N / 2 + 1, N))
            bins.push_back({DftBin(x, N, k, t), k});
        for (const LevelCase& lc : kLevels)
        {
            ASSERT_TRUE(Install(lc.level));
            Fft f(N, 1, 0);
            ASSERT_EQ(f.result, kVntOk);
            // typeid of the dereferenced pointer gives the dynamic type, so a level that built
            // another class fails here.
            ASSERT_EQ(typeid(*f.p), lc.type);
            // Filled with 99 so any float the transform leaves unwritten shows as a large error.
            // The frame passed in is a copy, compared afterwards to show Forward only reads it.
            std::vector<float> X(N, 99.0f);
            const std::vector<float> frame = x;
            f->Forward(X.data(), frame.data());
            EXPECT_EQ(frame, x) << "input changed";
            double worst = 0;
            for (const Bin& b : bins)
                worst = std::max(worst, std::abs(PackedBin(X.data(), N, b.k) - b.ref));
            EXPECT_LE(worst / std::sqrt(energy), Tolerance(N)) << "N " << N << " level " << lc.level;
        }
    }
}

TEST(FftTransform, InverseMatchesDftAtEverySizeAndLevel)
{
    for (int N = 4; N <= 32768; N *= 2)
    {
        const Twiddles t(N);
        // The spectrum is plain noise in packed order, so X[0] and X[1] act as arbitrary DC and
        // Nyquist values.
        const std::vector<float> X = vnttest::MakeNoise(200 + N, N);
        double energy = 0;
        for (float v : X)
            energy += double(v) * v;
        const std::vector<int> samples = Probes(N, N + 7);
        std::vector<double> ref;
        for (int n : samples)
            ref.push_back(InverseSample(X, N, n, t));
        for (const LevelCase& lc : kLevels)
        {
            ASSERT_TRUE(Install(lc.level));
            Fft f(N, 1, 0);
            ASSERT_EQ(f.result, kVntOk);
            std::vector<float> out(N, 99.0f);
            const std::vector<float> spectrum = X;
            f->Inverse(out.data(), spectrum.data());
            EXPECT_EQ(spectrum, X) << "spectrum changed";
            double worst = 0;
            for (size_t i = 0; i < samples.size(); ++i)
                worst = std::max(worst, std::abs(out[samples[i]] - ref[i]));
            // The inverse sums 2 N terms of the spectrum's energy.
            EXPECT_LE(worst / std::sqrt(2.0 * N * energy), Tolerance(N)) << "N " << N << " level " << lc.level;
        }
    }
}

TEST(FftTransform, RoundTripGivesNTimesTheFrameInPlace)
{
    for (const LevelCase& lc : kLevels)
    {
        ASSERT_TRUE(Install(lc.level));
        for (int N : {4, 8, 16, 64, 512, 2048, 32768})
        {
            Fft f(N, 1, 0);
            ASSERT_EQ(f.result, kVntOk);
            const std::vector<float> x = vnttest::MakeNoise(N, N);
            std::vector<float> buf = x;
            // Forward then Inverse on one buffer tests in-place use both ways. The pair is
            // unscaled, so the buffer holds N times the frame and is divided by N below.
            f->Forward(buf.data(), buf.data());
            f->Inverse(buf.data(), buf.data());
            double worst = 0;
            for (int i = 0; i < N; ++i)
                worst = std::max(worst, std::abs(buf[i] / double(N) - x[i]));
            // The absolute bound is four times Tolerance(N), e.g. 1.28e-5 at N = 32768.
            EXPECT_LE(worst, 4 * Tolerance(N)) << "N " << N << " level " << lc.level;
        }
    }
}

// A 4-point case small enough to check by hand comes first. Impulses at several sizes must then
// give a flat spectrum: every real part 1 and every imaginary part 0 within 1e-6.
TEST(FftTransform, FourPointDirectCaseAndImpulse)
{
    for (const LevelCase& lc : kLevels)
    {
        ASSERT_TRUE(Install(lc.level));
        Fft f(4, 1, 0);
        ASSERT_EQ(f.result, kVntOk);
        const float x[4] = {1.0f, 2.0f, 4.0f, 8.0f};
        float X[4];
        f->Forward(X, x);
        EXPECT_FLOAT_EQ(X[0], 15.0f);              // x0+x1+x2+x3
        EXPECT_FLOAT_EQ(X[1], -5.0f);              // x0-x1+x2-x3
        EXPECT_FLOAT_EQ(X[2], -3.0f);              // x0-x2
        EXPECT_FLOAT_EQ(X[3], 6.0f);               // x3-x1
        float back[4];
        // The unscaled inverse gives 4·x = {4, 8, 16, 32}.
        f->Inverse(back, X);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(back[i], 4.0f * x[i]) << "level " << lc.level;

        for (int N : {4, 8, 32, 1024, 8192})
        {
            Fft g(N, 1, 0);
            std::vector<float> impulse(N, 0.0f), S(N);
            impulse[0] = 1.0f;
            g->Forward(S.data(), impulse.data());
            EXPECT_FLOAT_EQ(S[0], 1.0f);
            // S[1] is the Nyquist bin, also 1 for an impulse at sample 0.
            EXPECT_FLOAT_EQ(S[1], 1.0f);
            for (int k = 1; k < N / 2; ++k)
            {
                ASSERT_NEAR(S[2 * k], 1.0f, 1e-6f) << "N " << N << " bin " << k;
                ASSERT_NEAR(S[2 * k + 1], 0.0f, 1e-6f) << "N " << N << " bin " << k;
            }
        }
    }
}

TEST(FftTransform, InvalidSizesAndWindowTypesAreRefused)
{
    struct Case
    {
        int frameSize, zeroPad, window;
    };
    // Frame size 12 is not a power of two. The frame × pad products 2^30 and 2^31 are too large,
    // and 2^31 is beyond int.
    const Case cases[] = {
        {12, 1, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {-4, 1, 0}, {256, 3, 0}, {256, 0, 0},
        {256, -2, 0}, {256, 1, -1}, {256, 1, 8}, {1 << 20, 1 << 10, 0}, {1 << 30, 2, 0},
    };
    for (const LevelCase& lc : kLevels)
    {
        ASSERT_TRUE(Install(lc.level));
        for (const Case& c : cases)
        {
            // Preset to a non-null value so the test sees that a refused call writes nullptr
            // rather than leaving the caller's pointer.
            CvntfFFT_If* p = reinterpret_cast<CvntfFFT_If*>(0x10);
            EXPECT_EQ(vntfCreateFFT(&p, c.frameSize, c.zeroPad, c.window), kVntInvalidArgument)
                << c.frameSize << " x " << c.zeroPad << " window " << c.window;
            EXPECT_EQ(p, nullptr);
        }
        EXPECT_EQ(vntfCreateFFT(nullptr, 256, 1, 0), kVntInvalidArgument);
    }
}

TEST(FftTransform, DestroyAcceptsOnlyTheInstalledLevelsClass)
{
    CvntfFFT_If* null = nullptr;
    ASSERT_TRUE(Install(0));
    EXPECT_EQ(vntfDestroyFFT(&null), kVntInvalidArgument);
    EXPECT_EQ(vntfDestroyFFT(nullptr), kVntInvalidArgument);
    for (const LevelCase& made : kLevels)
    {
        ASSERT_TRUE(Install(made.level));
        CvntfFFT_If* p = nullptr;
        ASSERT_EQ(vntfCreateFFT(&p, 64, 1, 0), kVntOk);
        // Every other installed level must refuse the object and leave the handle set, so the
        // object stays alive for the final destroy.
        for (const LevelCase& other : kLevels)
        {
            if (other.level == made.level)
                continue;
            ASSERT_TRUE(Install(other.level));
            EXPECT_EQ(vntfDestroyFFT(&p), kVntInvalidArgument) << made.level << " by " << other.level;
            EXPECT_NE(p, nullptr);
        }
        // Only once its own level is installed again may the object be destroyed, which also
        // clears the handle.
        ASSERT_TRUE(Install(made.level));
        EXPECT_EQ(vntfDestroyFFT(&p), kVntOk);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(FftTransform, AcceleratedCreateFailsWhenTheBackEndCannotPlan)
{
    // Wisdom-only planning with no wisdom makes FFTW refuse every plan.
    {
        // FFTW's planner functions are not thread-safe, so wisdom is forgotten under the planner
        // mutex.
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        fftwf_forget_wisdom();
    }
    // The saved flags are restored at the end so later tests plan normally. The closing creation
    // at level 6 checks that planning works again, with the wisdom still gone.
    const unsigned saved = vnt::fftw::PlannerFlags();
    vnt::fftw::SetPlannerFlags(FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
    for (const LevelCase& lc : kLevels)
    {
        ASSERT_TRUE(Install(lc.level));
        CvntfFFT_If* p = nullptr;
        const int result = vntfCreateFFT(&p, 1024, 2, 2);
        if (lc.level == 0)
        {
            EXPECT_EQ(result, kVntOk); // the portable class needs no back end
            EXPECT_EQ(vntfDestroyFFT(&p), kVntOk);
        }
        else
        {
            // Every accelerated level must report failure and leave the handle null.
            EXPECT_NE(result, kVntOk) << "level " << lc.level;
            EXPECT_EQ(p, nullptr);
        }
    }
    vnt::fftw::SetPlannerFlags(saved);
    ASSERT_TRUE(Install(6));
    Fft f(1024, 2, 2);
    EXPECT_EQ(f.result, kVntOk);
}

TEST(FftTransform, ResultsDoNotDependOnTheCallersAlignment)
{
    const int N = 256;
    const std::vector<float> x = vnttest::MakeNoise(42, N);
    for (const LevelCase& lc : kLevels)
    {
        ASSERT_TRUE(Install(lc.level));
        Fft f(N, 1, 0);
        // One allocation of 3N + 8 floats holds frame, spectrum and output back to back, with room
        // to shift all three by up to 7 floats.
        float* block = vntfAllocate(3 * N + 8);
        std::vector<float> refSpectrum, refBack;
        // Offsets 0..7 move the three arrays together by 0 to 28 bytes. Offset 0's results become
        // the reference, and every later offset must equal them exactly.
        for (int offset = 0; offset < 8; ++offset)
        {
            float* frame = block + offset;
            float* spectrum = frame + N;
            float* back = spectrum + N;
            std::copy(x.begin(), x.end(), frame);
            f->Forward(spectrum, frame);
            f->Inverse(back, spectrum);
            std::vector<float> s(spectrum, spectrum + N), b(back, back + N);
            if (offset == 0)
            {
                refSpectrum = s;
                refBack = b;
                continue;
            }
            EXPECT_EQ(s, refSpectrum) << "level " << lc.level << " offset " << offset;
            EXPECT_EQ(b, refBack) << "level " << lc.level << " offset " << offset;
            // Checked only from offset 1 on, because offset 0 continues before this line.
            EXPECT_TRUE(std::equal(x.begin(), x.end(), frame)) << "frame changed";
        }
        // In place on an aligned and an unaligned array.
        for (int offset : {0, 1})
        {
            // Both directions must reproduce the out-of-place reference bit for bit.
            float* buf = block + offset;
            std::copy(x.begin(), x.end(), buf);
            f->Forward(buf, buf);
            EXPECT_TRUE(std::equal(refSpectrum.begin(), refSpectrum.end(), buf)) << "level " << lc.level;
            f->Inverse(buf, buf);
            EXPECT_TRUE(std::equal(refBack.begin(), refBack.end(), buf)) << "level " << lc.level;
        }
        vntfFree(&block);
    }
}

// Four threads each create, use and destroy 40 objects at once, so creation and planning overlap.
// Failures go into one atomic counter, checked after every thread has joined.
TEST(FftTransform, ObjectsAreMadeAndUsedFromSeveralThreadsAtOnce)
{
    ASSERT_TRUE(Install(6));
    std::atomic<int> failures{0};
    auto worker = [&failures](int seed) {
        for (int i = 0; i < 40; ++i)
        {
            // Sizes cycle from 64 to 64·2^7 = 8192. For example, seed 3 with i = 6 gives 9 % 8 =
            // 1, so N = 128.
            const int N = 64 << ((seed + i) % 8);
            Fft f(N, 1, 0);
            if (f.result != kVntOk)
            {
                ++failures;
                continue;
            }
            std::vector<float> x = vnttest::MakeNoise(seed * 100 + i, N), buf(N);
            f->Forward(buf.data(), x.data());
            f->Inverse(buf.data(), buf.data());
            // The round trip is unscaled, so each sample is divided by N before the 1e-5
            // comparison.
            for (int k = 0; k < N; ++k)
                if (std::abs(buf[k] / N - x[k]) > 1e-5f)
                {
                    ++failures;
                    break;
                }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
