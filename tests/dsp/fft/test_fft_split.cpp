// The accelerated FFT classes run FFTW's complex transform of N/2 points and their own split
// steps: their spectra and inverses must be FFTW's real transforms' to the bit, at every size
// and level, for windowed, zero-padded, in-place and unaligned use alike.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/CvntfFFTAccel.h"
#include "support/ScopedFft.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// FFTW's own real transforms of N points, out of place on aligned arrays.
struct FftwReal
{
    explicit FftwReal(int n) : N(n), x(fftwf_alloc_real(n)), bins(fftwf_alloc_complex(n / 2 + 1)), y(fftwf_alloc_real(n))
    {
        forward = fftwf_plan_dft_r2c_1d(N, x, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        inverse = fftwf_plan_dft_c2r_1d(N, bins, y, FFTW_ESTIMATE);
    }
    ~FftwReal()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(x);
        fftwf_free(bins);
        fftwf_free(y);
    }
    // Packed spectrum of N samples.
    std::vector<float> Forward(const std::vector<float>& frame)
    {
        std::copy(frame.begin(), frame.end(), x);
        fftwf_execute(forward);
        std::vector<float> packed(N);
        packed[0] = bins[0][0];
        packed[1] = bins[N / 2][0];
        for (int k = 1; k < N / 2; ++k)
        {
            packed[2 * k] = bins[k][0];
            packed[2 * k + 1] = bins[k][1];
        }
        return packed;
    }
    std::vector<float> Inverse(const std::vector<float>& packed)
    {
        bins[0][0] = packed[0];
        bins[0][1] = 0.0f;
        bins[N / 2][0] = packed[1];
        bins[N / 2][1] = 0.0f;
        for (int k = 1; k < N / 2; ++k)
        {
            bins[k][0] = packed[2 * k];
            bins[k][1] = packed[2 * k + 1];
        }
        fftwf_execute(inverse);
        return std::vector<float>(y, y + N);
    }
    const int N;
    float* x;
    fftwf_complex* bins;
    float* y;
    fftwf_plan forward;
    fftwf_plan inverse;
};

bool SameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)) == 0;
}
} // namespace

TEST(FftSplit, AcceleratedLevelsGiveFftwsRealTransformsBitForBit)
{
    for (int level : {3, 4, 5, 6})
    {
        vntfInitVectorOps(level);
        if (vntfGetCpuLevel() != level)
            continue; // the machine cannot run it
        for (int N = 4; N <= 65536; N *= 2)
        {
            FftwReal ref(N);
            vnttest::ScopedFft f(N, 1, 0);
            ASSERT_EQ(f.result, kVntOk);
            for (unsigned seed : {1u, 2u, 3u})
            {
                const std::vector<float> x = vnttest::MakeNoise(seed * 7919u + static_cast<unsigned>(N), N);
                const std::vector<float> expected = ref.Forward(x);
                // Aligned (the object's own allocator), unaligned and in place.
                float* aligned = vntfAllocate(N + 1);
                std::copy(x.begin(), x.end(), aligned);
                std::vector<float> X(N);
                f->Forward(X.data(), aligned);
                EXPECT_TRUE(SameBits(X.data(), expected.data(), N)) << "forward, N " << N << " level " << level;
                std::copy(x.begin(), x.end(), aligned + 1);
                f->Forward(aligned + 1, aligned + 1);
                EXPECT_TRUE(SameBits(aligned + 1, expected.data(), N)) << "forward in place, unaligned, N " << N;

                const std::vector<float> back = ref.Inverse(expected);
                std::vector<float> y(N);
                f->Inverse(y.data(), expected.data());
                EXPECT_TRUE(SameBits(y.data(), back.data(), N)) << "inverse, N " << N << " level " << level;
                std::copy(expected.begin(), expected.end(), aligned);
                f->Inverse(aligned, aligned);
                EXPECT_TRUE(SameBits(aligned, back.data(), N)) << "inverse in place, N " << N;
                vntfFree(&aligned);
            }
        }
    }
    vntfInitVectorOps(-1);
}

// A windowed, zero-padded frame goes through the object's buffer: still FFTW's bits.
TEST(FftSplit, WindowedAndZeroPaddedFramesGiveFftwsBits)
{
    vntfInitVectorOps(-1);
    for (int L : {64, 1024})
    {
        const int N = 2 * L;
        vnttest::ScopedFft f(L, 2, 2); // Hann
        ASSERT_EQ(f.result, kVntOk);
        const std::vector<float> x = vnttest::MakeNoise(5u + static_cast<unsigned>(L), L);
        std::vector<float> padded(N, 0.0f);
        const float* w = f->GetWindow();
        for (int i = 0; i < L; ++i)
            padded[i] = x[i] * w[i];
        FftwReal ref(N);
        const std::vector<float> expected = ref.Forward(padded);
        std::vector<float> X(N);
        f->Forward(X.data(), x.data());
        EXPECT_TRUE(SameBits(X.data(), expected.data(), N)) << "L " << L;
        const std::vector<float> back = ref.Inverse(expected);
        std::vector<float> y(L);
        f->Inverse(y.data(), expected.data());
        EXPECT_TRUE(SameBits(y.data(), back.data(), L)) << "L " << L;
    }
}

// The bit-for-bit checks above also pass when Init falls back to FFTW's real transforms; the
// sizes the engine runs must take the faster ways: forward by the split step from 64 points
// up to 8192 points, inverse by the split step up to 512 points and by quarters from 1024 on.
TEST(FftSplit, EngineSizesTakeTheFastWays)
{
    for (int level : {3, 4, 5, 6})
    {
        vntfInitVectorOps(level);
        if (vntfGetCpuLevel() != level)
            continue;
        for (int N = 64; N <= 8192; N *= 2)
        {
            vnttest::ScopedFft f(N, 1, 0);
            ASSERT_EQ(f.result, kVntOk);
            const auto* accel = dynamic_cast<const CvntfFFTAccel*>(f.p);
            ASSERT_NE(accel, nullptr) << "level " << level;
            EXPECT_TRUE(accel->ForwardBySplit()) << "N " << N << " level " << level;
            EXPECT_EQ(accel->InverseBySplit(), N <= 512) << "N " << N << " level " << level;
            EXPECT_EQ(accel->InverseByQuarters(), N >= 1024) << "N " << N << " level " << level;
        }
    }
    vntfInitVectorOps(-1);
}
