#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "psola/LagChoice.h"

namespace
{
// The pick as a running search: a candidate must beat the best quantised value so far.
int RunningSearch(const float* c, int lower, int upper)
{
    int best = -1;
    double bestValue = 0.0;
    for (int i = lower; i <= upper; ++i)
    {
        const double x = 10000.0 * static_cast<double>(c[i]);
        const double v = std::floor(x);
        if (x >= bestValue + 1.0 && v > bestValue)
        {
            bestValue = v;
            best = i;
        }
    }
    return best;
}
} // namespace

TEST(PsolaLagChoice, PicksWhatARunningSearchPicks)
{
    // Correlations with near-ties inside one quantisation step, exact ties, values just
    // below and at the 1e-4 steps, all below the first step, NaN and infinities; ranges of
    // every length around the four-value groups, starting anywhere.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<std::vector<float>> signals;
    for (int kind = 0; kind < 8; ++kind)
    {
        std::vector<float> c(101);
        for (float& v : c)
            v = d(rng);
        if (kind == 1)
            for (float& v : c)
                v = 0.5f + 1e-5f * d(rng); // many share the top quantised value
        if (kind == 2)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = std::nextafter(static_cast<float>(static_cast<double>(i % 7 + 1) / 10000.0),
                                      i % 2 ? inf : -inf);
        if (kind == 3)
            for (float& v : c)
                v *= 9e-5f; // nothing reaches 1 after quantising
        if (kind == 4)
            c[37] = c[80] = 2.0f;
        if (kind == 5)
            c[3] = c[50] = nan;
        if (kind == 6)
            c[60] = inf;
        if (kind == 7)
            for (float& v : c)
                v = nan;
        signals.push_back(c);
    }
    for (size_t kind = 0; kind < signals.size(); ++kind)
    {
        const float* c = signals[kind].data();
        for (int lower : {0, 1, 2, 3, 5, 36, 60})
            for (int length = 0; length <= 101 - lower; ++length)
            {
                const int upper = lower + length - 1;
                ASSERT_EQ(FirstOfLargestQuantised(c, lower, upper), RunningSearch(c, lower, upper))
                    << "kind " << kind << " lower " << lower << " upper " << upper;
            }
    }
}
