// Analysis windows and zero padding of the FFT classes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fft/CvntfFFT_If.h"
#include "support/ScopedFft.h"
#include "support/TestSignals.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// ForwardAppliesTheWindowAtEveryLevel asserts that each of these installs.
// ZeroPaddingReadsAndReturnsOnlyTheFrame installs them without checking.
const int kLevels[] = {0, 3, 4, 5, 6};

using Fft = vnttest::ScopedFft;

// Double-precision formula for window type at sample i of L. Sine and Hann divide by L+1 and start
// at i+1, so neither end is zero. Hamming and Blackman divide by L-1 and reach their end values at
// i = 0 and L-1.
double Reference(int type, int i, int L)
{
    const double pi = M_PI;
    const double a = (L - 1) / 2.0;
    // m mirrors i so the second half repeats the first, and tri = m/a. For example, L = 8 gives a
    // = 3.5: i = 1 gives 1 - 2.5/3.5 = 2/7, and i = 4 mirrors to m = 3, giving 6/7.
    const int m = i < L / 2 ? i : L - 1 - i;
    const double tri = 1.0 - (a - m) / a;
    switch (type)
    {
    case 0: return 1.0;
    case 1: return std::sin(pi * (i + 1) / (L + 1));
    case 2: return 0.5 * (1.0 - std::cos(2 * pi * (i + 1) / (L + 1)));
    case 3: return 0.54 - 0.46 * std::cos(2 * pi * i / (L - 1));
    case 4: return 0.42 - 0.5 * std::cos(2 * pi * i / (L - 1)) + 0.08 * std::cos(2 * pi * 2 * i / (L - 1));
    case 5: return tri;
    case 6: return tri * tri;
    default: return 0.0;
    }
}

} // namespace

TEST(FftWindows, EveryTypeMatchesItsFormula)
{
    vntfInitVectorOps(-1);
    for (int type = 0; type < CvntfFFT_If::kNumWindowTypes; ++type)
        for (int L : {4, 8, 64, 1024})
        {
            Fft f(L, 1, type);
            ASSERT_EQ(f.result, kVntOk);
            // The object must report the type it was made with before its coefficients are
            // compared.
            ASSERT_EQ(f->GetWindowType(), type);
            for (int i = 0; i < L; ++i)
                ASSERT_NEAR(f->GetWindow()[i], Reference(type, i, L), 2e-6) << "type " << type << " L " << L << " i " << i;
        }
}

TEST(FftWindows, TriangleOfEightAndWindowEnds)
{
    vntfInitVectorOps(-1);
    Fft tri(8, 1, CvntfFFT_If::kWindowTriangle);
    const float expected[8] = {0.0f, 2.0f / 7, 4.0f / 7, 6.0f / 7, 6.0f / 7, 4.0f / 7, 2.0f / 7, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(tri->GetWindow()[i], expected[i], 1e-6f) << i;
    // Sine and Hann never reach zero; Hamming ends at 0.08, Blackman at 0.
    for (int type : {1, 2})
    {
        Fft f(256, 1, type);
        EXPECT_GT(f->GetWindow()[0], 0.0f);
        EXPECT_GT(f->GetWindow()[255], 0.0f);
    }
    Fft hamming(256, 1, CvntfFFT_If::kWindowHamming);
    // Hamming's end is 0.54 - 0.46·cos 0 = 0.08, and Blackman's is 0.42 - 0.5 + 0.08 = 0.
    EXPECT_NEAR(hamming->GetWindow()[0], 0.08f, 1e-6f);
    EXPECT_NEAR(hamming->GetWindow()[255], 0.08f, 1e-6f);
    Fft blackman(256, 1, CvntfFFT_If::kWindowBlackman);
    EXPECT_NEAR(blackman->GetWindow()[0], 0.0f, 1e-6f);
}

TEST(FftWindows, ForwardAppliesTheWindowAtEveryLevel)
{
    const int L = 512;
    const std::vector<float> x = vnttest::MakeNoise(3, L);
    for (int level : kLevels)
    {
        vntfInitVectorOps(level);
        ASSERT_EQ(vntfGetCpuLevel(), level);
        // The expected spectrum is the rectangular transform of a frame already multiplied by the
        // window, compared within 1e-4 per float.
        Fft rect(L, 1, 0);
        for (int type = 1; type < CvntfFFT_If::kNumWindowTypes; ++type)
        {
            Fft f(L, 1, type);
            ASSERT_EQ(f.result, kVntOk);
            std::vector<float> windowed(L), expected(L), got(L);
            for (int i = 0; i < L; ++i)
                windowed[i] = x[i] * f->GetWindow()[i];
            rect->Forward(expected.data(), windowed.data());
            const std::vector<float> frame = x;
            f->Forward(got.data(), frame.data());
            // Forward must leave the caller's frame as it was, with the window not applied to it.
            EXPECT_EQ(frame, x);
            for (int k = 0; k < L; ++k)
                ASSERT_NEAR(got[k], expected[k], 1e-4f) << "level " << level << " type " << type << " float " << k;
            // For kWindowZero every float of the spectrum must be exactly 0.
            if (type == CvntfFFT_If::kWindowZero)
            {
                for (float v : got)
                    ASSERT_EQ(v, 0.0f);
            }
        }
    }
}

TEST(FftWindows, ZeroPaddingReadsAndReturnsOnlyTheFrame)
{
    // L = 256 with pad factor 4 gives a 1024-point transform. It is compared with a plain
    // 1024-point transform of the frame followed by 768 zeros.
    const int L = 256, Z = 4, N = L * Z;
    const std::vector<float> x = vnttest::MakeNoise(11, L);
    for (int level : kLevels)
    {
        vntfInitVectorOps(level);
        Fft padded(L, Z, 0);
        Fft plain(N, 1, 0);
        ASSERT_EQ(padded.result, kVntOk);
        EXPECT_EQ(padded->GetFFTSize(), N);
        EXPECT_EQ(padded->GetFrameSize(), L);

        std::vector<float> longFrame(N, 0.0f);
        std::copy(x.begin(), x.end(), longFrame.begin());
        // got starts at 5.0 so any unwritten float shows.
        std::vector<float> expected(N), got(N, 5.0f);
        plain->Forward(expected.data(), longFrame.data());
        std::vector<float> frame = x; // exactly L samples: reading further is a fault
        padded->Forward(got.data(), frame.data());
        for (int k = 0; k < N; ++k)
            ASSERT_NEAR(got[k], expected[k], 1e-4f) << "level " << level << " float " << k;

        // One extra float holding 77 sits just past the L samples Inverse may write.
        std::vector<float> back(L + 1, 77.0f);
        padded->Inverse(back.data(), got.data());
        for (int i = 0; i < L; ++i)
            ASSERT_NEAR(back[i], N * x[i], 2e-3f) << "level " << level << " sample " << i;
        EXPECT_EQ(back[L], 77.0f) << "wrote past the frame";

        // The pad must be zeroed again after an inverse has used the buffers.
        padded->Forward(got.data(), frame.data());
        for (int k = 0; k < N; ++k)
            ASSERT_NEAR(got[k], expected[k], 1e-4f) << "second forward, level " << level;
    }
}
