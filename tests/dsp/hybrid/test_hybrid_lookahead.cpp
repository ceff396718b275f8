// The hybrid core's look-ahead (GetNumOfProcessSteps with a frame count: the steps until more
// than that many output frames are out) against the cycles that then really run: held factors
// right after a change (the position correction working, a new resampling factor every cycle)
// and once settled, and glides that change the factor before every cycle, at 44.1, 48 and
// 96 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "hybrid/CTessalineProCore.h"
#include "support/ModeEngine.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
struct Cycle
{
    int steps;
    int output;
};

// One mono hybrid engine fed noise by the protocol, a cycle at a time.
class Driver
{
public:
    explicit Driver(float rate) : e(1, rate), input(vnttest::MakeNoise(5, 1 << 16, 0.5f)), output(1 << 16)
    {
        EXPECT_EQ(e.result, kVntOk);
        float pitch = 1.0f;
        EXPECT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
        float* in[] = {input.data()};
        float* out[] = {output.data()};
        e->ProcessFirst(in, e->GetInitialFramesNeeded(), out);
    }

    Cycle Run()
    {
        const int need = e->GetFramesNeeded();
        const int steps = e->GetNumOfProcessSteps();
        float* in[] = {input.data() + (fed % (1 << 15))};
        float* out[] = {output.data()};
        fed += need;
        e->SetInput(in, need);
        for (int k = 0; k < steps; ++k)
            e->ProcessStep();
        return {steps, e->GetOutput(out)};
    }

    // Smooth factor change, as the plug-in makes it.
    void SetPitch(float p)
    {
        float pitch = p;
        ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, true), kVntOk) << p;
    }

    // The look-ahead for every frame count 0 .. frames - 1.
    std::vector<int> Predict(int frames)
    {
        std::vector<int> steps(static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f)
            steps[f] = e.Core().GetNumOfProcessSteps(f);
        return steps;
    }

    HybridEngine e;

private:
    std::vector<float> input;
    std::vector<float> output;
    int fed = 0;
};

struct Case
{
    float rate;
    float pitch;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.rate << " Hz, pitch " << c.pitch;
}

class HybridLookAhead : public ::testing::TestWithParam<Case>
{
};

// Predictions for every count up to `span` frames, taken now, against the cycles that run
// with the factor held until that much output is out. Counts 0 stand for the first cycle.
void ExpectPredictionsHold(Driver& d, int span, const char* when)
{
    const std::vector<int> predicted = d.Predict(span);
    std::vector<Cycle> ran;
    int64_t out = 0;
    while (out < span)
    {
        ran.push_back(d.Run());
        out += ran.back().output;
    }
    int64_t taken = 0, reached = 0;
    size_t next = 0;
    int mismatches = 0;
    for (int f = 0; f < span; ++f)
    {
        // Steps until more than f frames are out.
        while (reached <= f || (f == 0 && next == 0))
        {
            taken += ran[next].steps;
            reached += ran[next].output;
            ++next;
        }
        if (predicted[f] != taken && ++mismatches <= 3)
            ADD_FAILURE() << when << ": " << f << " frames ahead predicts " << predicted[f] << " steps, "
                          << taken << " ran (" << next << " cycles)";
    }
    EXPECT_EQ(mismatches, 0) << when;
}

TEST_P(HybridLookAhead, HeldFactorPredictsTheStepsTaken)
{
    const Case c = GetParam();
    Driver d(c.rate);
    const int hop = d.e.Core().GetAnalysisHopSize();
    const int span = 12 * hop; // several cycles, the largest corrections included
    for (int k = 0; k < 20; ++k)
        d.Run();
    ExpectPredictionsHold(d, span, "at pitch 1");
    d.SetPitch(c.pitch);
    ExpectPredictionsHold(d, span, "right after the change");
    ExpectPredictionsHold(d, span, "while the correction works");
    for (int k = 0; k < 60; ++k)
        d.Run();
    ExpectPredictionsHold(d, span, "settled");
    d.SetPitch(1.0f);
    ExpectPredictionsHold(d, span, "right after the return to 1");
    ExpectPredictionsHold(d, span, "after the return");
}

// A factor change before every cycle: the look-ahead of each cycle's start holds for the
// cycle that then runs (one cycle for fewer frames than it gives, more for as many).
TEST_P(HybridLookAhead, GlidePredictsEachCycle)
{
    const Case c = GetParam();
    Driver d(c.rate);
    const int hop = d.e.Core().GetAnalysisHopSize();
    for (int k = 0; k < 20; ++k)
        d.Run();
    int mismatches = 0;
    for (int k = 0; k < 240; ++k)
    {
        // 1 -> the case's pitch -> 1, as a triangle in octaves, 120 cycles each way.
        const double u = 1.0 - std::fabs(k / 120.0 - 1.0);
        d.SetPitch(static_cast<float>(std::pow(2.0, u * std::log2(c.pitch))));
        const std::vector<int> predicted = d.Predict(3 * hop);
        const Cycle ran = d.Run();
        for (int f = 0; f < 3 * hop; ++f)
        {
            const bool oneCycle = f < ran.output;
            const bool holds = oneCycle ? predicted[f] == ran.steps : predicted[f] > ran.steps;
            if (!holds && ++mismatches <= 3)
                ADD_FAILURE() << "cycle " << k << ": " << f << " frames ahead predicts " << predicted[f]
                              << " steps; the cycle ran " << ran.steps << " and gave " << ran.output;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (float pitch : {0.5f, 0.75f, 1.26f, 2.0f})
            cases.push_back({rate, pitch});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, HybridLookAhead, ::testing::ValuesIn(Cases()));
} // namespace
