// Rules of the phase vocoder that no other test isolates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/AudioMeasures.h"
#include "support/TestSignals.h"
#include "vocoder/VocoderTestRig.h"

namespace
{
using Inspect = CPhaseVocoderV3Inspector;
using namespace vnttest;

// Back at exactly factor 1 after another factor, the vocoder starts over from the analysis
// phases and hands the signal through: the output is the input again, delayed by the frame
// less a hop and by what the other factor's hops added.
TEST(VocoderUnity, ReturnToOneResumesPassThrough)
{
    const int N = 4096, ha = 512;
    auto v = MakeVocoder(N, ha, ha, 1);
    const std::vector<float> x = MakeNoise(3, 120 * ha, 0.5f);
    const int away = 20, back = 50, hops = 110;
    StreamOptions opt;
    opt.numHops = hops;
    bool passThroughAway = true, passThroughBack = false;
    int offPhase = -1;
    opt.beforeHop = [&](CPhaseVocoderV3& voc, int hop) {
        if (hop == away)
            voc.SetHopSizes(N, ha, 384, 0.75f);
        if (hop == back)
        {
            passThroughAway = Inspect::PassThrough(voc);
            voc.SetHopSizes(N, ha, ha, 1.0f);
        }
        // The first hop after the return still runs at the factor its frame was placed with;
        // the next starts over.
        if (hop == back + 2)
        {
            passThroughBack = Inspect::PassThrough(voc);
            const float* ana = Inspect::AnalysisPhases(voc, 0);
            const float* syn = Inspect::SynthesisPhases(voc, 0);
            offPhase = 0;
            for (int i = 1; i < N / 2; ++i)
                offPhase += std::fabs(std::remainder(syn[i] - ana[i], 2.0f * static_cast<float>(M_PI))) > 1e-5f;
        }
    };
    const Channels out = Stream(*v, Channels{x}, opt);
    EXPECT_FALSE(passThroughAway);
    EXPECT_TRUE(passThroughBack);
    EXPECT_EQ(offPhase, 0) << "bins whose synthesis phase is not their analysis phase";
    EXPECT_TRUE(Inspect::PassThrough(*v));

    const int delay = N - ha - (back - away) * (ha - 384);
    const int from = (back + N / ha + 2) * ha; // the frames synthesised before the return are out
    double err = 0.0, ref = 0.0;
    for (int i = from; i < static_cast<int>(out[0].size()); ++i)
    {
        const double d = out[0][i] - x[i - delay];
        err += d * d;
        ref += static_cast<double>(x[i - delay]) * x[i - delay];
    }
    EXPECT_LT(Db(std::sqrt(err), std::sqrt(ref)), -80.0) << "the input, delayed by " << delay;
}
} // namespace
