#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"

namespace
{
// Gain of a filter at a normalised frequency, measured on a sine after the start-up.
template <class Filter>
double MeasuredGain(Filter& f, double cyclesPerSample)
{
    const int n = 4000;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2.0 * M_PI * cyclesPerSample * i));
    f.Process(x.data(), y.data(), n);
    double ex = 0, ey = 0;
    for (int i = n / 2; i < n; ++i)
    {
        ex += double(x[i]) * x[i];
        ey += double(y[i]) * y[i];
    }
    return std::sqrt(ey / ex);
}
} // namespace

TEST(SimpleFilters, FirMatchesItsDifferenceEquationAcrossBlocks)
{
    for (float c : {-0.5f, 0.3f, -0.9f})
    {
        CSimpleFIRFilter* f = nullptr;
        ASSERT_EQ(CSimpleFIRFilter::CreateInstance(&f, c), 0);
        const std::vector<float> x = {1.0f, -2.0f, 0.5f, 3.0f, 0.0f, -1.0f, 2.5f};
        std::vector<float> y(x.size());
        f->Process(x.data(), y.data(), 3); // split into two blocks: the state must carry over
        f->Process(x.data() + 3, y.data() + 3, 4);
        float previous = 0.0f;
        for (size_t n = 0; n < x.size(); ++n)
        {
            EXPECT_FLOAT_EQ(y[n], (1.0f - std::fabs(c)) * x[n] + c * previous) << "c " << c << " n " << n;
            previous = x[n];
        }
        EXPECT_EQ(CSimpleFIRFilter::DestroyInstance(&f), 0);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(CSimpleFIRFilter::DestroyInstance(&f), 5000003);
    }
}

TEST(SimpleFilters, IirMatchesItsDifferenceEquationInPlace)
{
    for (float c : {-0.9f, 0.5f})
    {
        CSimpleIIRFilter* f = nullptr;
        ASSERT_EQ(CSimpleIIRFilter::CreateInstance(&f, c), 0);
        std::vector<float> x = {1.0f, 0.0f, 0.0f, -4.0f, 2.0f, 0.0f};
        const std::vector<float> original = x;
        f->Process(x.data(), x.data(), static_cast<int>(x.size()));
        float y = 0.0f;
        for (size_t n = 0; n < x.size(); ++n)
        {
            y = (1.0f + c) * original[n] - c * y + 1e-24f;
            EXPECT_FLOAT_EQ(x[n], y) << "c " << c << " n " << n;
        }
        EXPECT_EQ(CSimpleIIRFilter::DestroyInstance(&f), 0);
    }
}

TEST(SimpleFilters, AnalysisPairIsHighPassAndSmoothingLowPass)
{
    CSimpleFIRFilter* hp = nullptr;
    CSimpleIIRFilter* lp = nullptr;
    ASSERT_EQ(CSimpleFIRFilter::CreateInstance(&hp, -0.5f), 0);
    ASSERT_EQ(CSimpleIIRFilter::CreateInstance(&lp, -0.9f), 0);
    // y = 0.5 x - 0.5 x[n-1]: |H| = |sin(pi f)|, 0 at DC and 1 at Nyquist.
    EXPECT_NEAR(MeasuredGain(*hp, 0.01), std::sin(M_PI * 0.01), 1e-3);
    hp->Reset();
    EXPECT_NEAR(MeasuredGain(*hp, 0.5 - 1e-3), 1.0, 1e-2);
    // y = 0.1 x + 0.9 y[n-1]: unit gain at DC, about 0.053 at Nyquist.
    EXPECT_NEAR(MeasuredGain(*lp, 0.0005), 1.0, 2e-3);
    lp->Reset();
    EXPECT_NEAR(MeasuredGain(*lp, 0.5 - 1e-3), 0.1 / 1.9, 2e-3);
    CSimpleFIRFilter::DestroyInstance(&hp);
    CSimpleIIRFilter::DestroyInstance(&lp);
}

TEST(SimpleFilters, PeakPassEqualsTheLargestOutputOfProcessBitForBit)
{
    // Block lengths around the four-sample groups, carried state across blocks, a quiet
    // stretch deep enough for the IIR's denormal guard to act, and a NaN that never counts.
    std::vector<float> x(3000);
    unsigned state = 12345u;
    for (size_t n = 0; n < x.size(); ++n)
    {
        state = state * 1664525u + 1013904223u;
        x[n] = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * (n < 1500 ? 2.0f : 1e-30f);
    }
    x[2900] = std::numeric_limits<float>::quiet_NaN(); // in the last block: the IIR stays NaN after it
    x[2500] = 0.0f;
    const std::vector<int> blocks = {0, 1, 2, 3, 4, 5, 7, 8, 9, 64, 333, 1000, 1024, 500};
    for (float c : {-0.5f, 0.3f, -0.9f})
    {
        CSimpleFIRFilter *fir = nullptr, *firRef = nullptr;
        CSimpleIIRFilter *iir = nullptr, *iirRef = nullptr;
        ASSERT_EQ(CSimpleFIRFilter::CreateInstance(&fir, c), 0);
        ASSERT_EQ(CSimpleFIRFilter::CreateInstance(&firRef, c), 0);
        ASSERT_EQ(CSimpleIIRFilter::CreateInstance(&iir, c), 0);
        ASSERT_EQ(CSimpleIIRFilter::CreateInstance(&iirRef, c), 0);
        size_t pos = 0;
        for (int n : blocks)
        {
            ASSERT_LE(pos + static_cast<size_t>(n), x.size());
            std::vector<float> y(static_cast<size_t>(n));
            auto largest = [&] {
                float m = 0.0f;
                for (float v : y)
                    m = std::max(m, std::fabs(v));
                return m;
            };
            firRef->Process(x.data() + pos, y.data(), n);
            const float firPeak = fir->ProcessPeak(x.data() + pos, n);
            const float firWant = largest();
            EXPECT_EQ(std::memcmp(&firPeak, &firWant, sizeof(float)), 0)
                << "FIR c " << c << " block " << n << ": " << firPeak << " vs " << largest();
            iirRef->Process(x.data() + pos, y.data(), n);
            const float iirPeak = iir->ProcessPeak(x.data() + pos, n);
            const float iirWant = largest();
            EXPECT_EQ(std::memcmp(&iirPeak, &iirWant, sizeof(float)), 0)
                << "IIR c " << c << " block " << n << ": " << iirPeak << " vs " << largest();
            pos += static_cast<size_t>(n);
        }
        // The states carried over alike: one more sample gives the same output (the IIR's
        // stays NaN after the NaN input, which the peak does not count).
        float a = 0.0f, b = 0.0f;
        const float one = 0.25f;
        firRef->Process(&one, &a, 1);
        b = fir->ProcessPeak(&one, 1);
        EXPECT_EQ(std::max(0.0f, std::fabs(a)), b);
        iirRef->Process(&one, &a, 1);
        b = iir->ProcessPeak(&one, 1);
        EXPECT_EQ(std::max(0.0f, std::fabs(a)), b);
        CSimpleFIRFilter::DestroyInstance(&fir);
        CSimpleFIRFilter::DestroyInstance(&firRef);
        CSimpleIIRFilter::DestroyInstance(&iir);
        CSimpleIIRFilter::DestroyInstance(&iirRef);
    }
}
