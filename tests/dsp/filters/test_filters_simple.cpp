#include <gtest/gtest.h>

#include <cmath>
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
