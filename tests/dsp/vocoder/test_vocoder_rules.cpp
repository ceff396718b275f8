// Rules of the phase vocoder, each isolated: pass-through resumed when the factor comes back to
// exactly 1; a former onset held while a factor change is under way; onsets demoted to held
// by held energy; the whole upper band taken from the second input when under a quarter is
// left; the second input placed to the sample; the phase-advance multiplier across an
// analysis-hop change.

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
constexpr double kRate = 44100.0;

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

namespace
{
using Inspect = CPhaseVocoderV3Inspector;
using namespace vnttest;

// A white-box hop of channel 0's transient classification: regions of bins locked to one
// peak each, with the flux, energy-time centroid, energy and previous state asked for.
struct Region
{
    int bins;
    float energyPerBin; // magnitude squared
    float flux;         // sum (m - o)^2 / sum o^2
    float centroid;     // -sum reassignment / sum m^2
    VntTransientState_t previous;
};

constexpr int kN = 1024; // L = 4 low-band bins; hop N/8 keeps the centroid thresholds whole
constexpr int kHop = 128;

// Lays the regions out from bin 4 upward (the low band stays silent and stationary) and
// classifies; returns each region's peak bin.
std::vector<int> Classify(CPhaseVocoderV3& v, const std::vector<Region>& regions)
{
    const int half = kN / 2;
    const int L = kN / 256;
    float* mag = Inspect::Magnitudes(v, 0);
    float* old = Inspect::History(v, std::min(kN / kHop / 4 + 1, 31));
    float* rea = Inspect::Reassignment(v);
    int* list = Inspect::PeakList(v);
    int* targets = Inspect::BinTargets(v);
    VntTransientState_t* previous = Inspect::PreviousStates(v);
    std::fill_n(mag, half + 1, 0.0f);
    std::fill_n(old, half + 1, 0.0f);
    std::fill_n(rea, kN, 0.0f);
    int n = 0;
    for (int i = 1; i < L; ++i)
    {
        list[n++] = i;
        targets[i] = i;
    }
    std::vector<int> peaks;
    int bin = L;
    for (const Region& r : regions)
    {
        const int peak = bin + r.bins / 2;
        const float m = std::sqrt(r.energyPerBin);
        const float o = m / (1.0f + std::sqrt(r.flux)); // (m - o)^2 / o^2 = flux
        for (int k = 0; k < r.bins; ++k, ++bin)
        {
            mag[bin] = m;
            old[bin] = o;
            rea[bin] = -r.centroid * r.energyPerBin;
            targets[bin] = peak;
        }
        previous[peak] = r.previous;
        list[n++] = peak;
        peaks.push_back(peak);
    }
    for (; bin < half; ++bin)
        targets[bin] = half - 1;
    list[n++] = half - 1;
    Inspect::NumPeaks(v) = n;
    Inspect::HopCount(v) = 2; // not the first hop, which makes every undecided region an onset
    Inspect::DetectTransients(v);
    return peaks;
}

std::unique_ptr<CPhaseVocoderV3> TransientVocoder(float requested)
{
    auto v = MakeVocoder(kN, kHop, kHop, 1);
    // Past the stream's start, which counts as a sync point and would decide alone.
    v->SetSyncPosition(-kN, false);
    Inspect::HopCount(*v) = 2;
    if (requested != 1.0f)
        v->SetHopSizes(kN, kHop, static_cast<int>(kHop * requested), requested); // factor lags
    return v;
}

// A region that was an onset, now with its energy early in the frame and still changing, is
// held (its old magnitudes kept) while a factor change is under way, so that the onset is
// not smeared over two factors; with no change pending it is stationary again.
TEST(VocoderTransientRules, OnsetRegionIsHeldWhileTheFactorChanges)
{
    for (const float requested : {1.5f, 1.0f})
    {
        auto v = TransientVocoder(requested);
        ASSERT_EQ(Inspect::Factor(*v) != Inspect::RequestedFactor(*v), requested != 1.0f);
        const std::vector<int> peaks = Classify(*v, {{40, 1.0f, 0.05f, 0.0f, kVntStationary},
                                                     {12, 0.5f, 2.0f, 0.3f, kVntOnset},
                                                     {12, 0.5f, 2.0f, 0.3f, kVntStationary}});
        const VntTransientState_t* states = Inspect::States(*v);
        SCOPED_TRACE(testing::Message() << "requested " << requested);
        EXPECT_EQ(states[peaks[0]], kVntStationary);
        EXPECT_EQ(states[peaks[1]], requested != 1.0f ? kVntHeld : kVntStationary) << "the former onset";
        EXPECT_EQ(states[peaks[2]], kVntStationary) << "no onset before it: never held for the change";
    }
}

// Held energy that outweighs the onsets, with the frame's energy late overall, turns every
// onset into a held region: the onset is waited for rather than reset half-way. Each
// condition alone keeps the onsets.
TEST(VocoderTransientRules, HeldEnergyDemotesTheOnsets)
{
    struct Case
    {
        const char* name;
        std::vector<Region> regions;
        VntTransientState_t onsetRegion, heldRegion;
    };
    // Region 0 an onset (flux above 5, centroid inside (-0.2, 0.1)), region 1 held (centroid
    // at most -0.2), region 2 stationary. The frame's centroid stays above -0.225, where the
    // regions are classified one by one. Onsets that carry a fifth of the energy first make
    // every held region an onset.
    const Case cases[] = {
        {"held outweighs the onsets, frame late",
         {{16, 0.48f, 8.0f, 0.0f, kVntStationary}, {16, 0.52f, 2.0f, -0.41f, kVntStationary}, {4, 1e-6f, 0.1f, 0.0f, kVntStationary}},
         kVntHeld, kVntHeld},
        {"onsets outweigh the held",
         {{16, 0.60f, 8.0f, 0.0f, kVntStationary}, {16, 0.40f, 2.0f, -0.52f, kVntStationary}, {4, 1e-6f, 0.1f, 0.0f, kVntStationary}},
         kVntOnset, kVntOnset},
        {"frame centroid not late enough",
         {{16, 0.48f, 8.0f, 0.05f, kVntStationary}, {16, 0.52f, 2.0f, -0.41f, kVntStationary}, {4, 1e-6f, 0.1f, 0.0f, kVntStationary}},
         kVntOnset, kVntOnset},
        {"held energy under a fifth",
         {{16, 0.10f, 8.0f, 0.0f, kVntStationary}, {16, 0.15f, 2.0f, -0.5f, kVntStationary}, {16, 0.75f, 0.1f, -0.18f, kVntStationary}},
         kVntOnset, kVntHeld},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto v = TransientVocoder(1.0f);
        const std::vector<int> peaks = Classify(*v, c.regions);
        const VntTransientState_t* states = Inspect::States(*v);
        EXPECT_EQ(states[peaks[0]], c.onsetRegion) << "the onset region";
        EXPECT_EQ(states[peaks[1]], c.heldRegion) << "the held region";
        EXPECT_EQ(states[peaks[2]], kVntStationary);
    }
}
} // namespace

namespace
{
using Inspect = CPhaseVocoderV3Inspector;
using namespace vnttest;

// When fewer than a quarter of the bins from the second input's start bin up are left to the
// vocoder, the whole band is taken from the second input: a few stray bins of the vocoder's
// own would only sound as noise between the second input's partials.
TEST(VocoderSecondInputRules, WholeBandIsTakenWhenUnderAQuarterIsLeft)
{
    const int N = 1024, half = N / 2, start = 100;
    for (const double leftShare : {0.20, 0.30})
    {
        SCOPED_TRACE(testing::Message() << "share left to the vocoder " << leftShare);
        auto v = MakeVocoder(N, 128, 128, 1);
        v->SetSecondInputStartBin(start);
        // Every bin its own stationary peak; those the second input may take have an early
        // energy centroid, the rest a late one.
        int* list = Inspect::PeakList(*v);
        int* targets = Inspect::BinTargets(*v);
        float* centroids = Inspect::PeakCentroids(*v);
        const int left = static_cast<int>(leftShare * (half - start));
        std::vector<bool> own(static_cast<size_t>(half), false);
        for (int i = 0; i < half; ++i)
        {
            list[i] = targets[i] = i;
            // Spread over the band: every k-th bin of the upper band stays the vocoder's.
            own[i] = i >= start && (i - start) * left / (half - start) != (i - start + 1) * left / (half - start);
            centroids[i] = own[i] ? 0.5f : 0.0f;
        }
        Inspect::NumPeaks(*v) = half;
        float* second = Inspect::SecondInputMask(*v);
        float* main = Inspect::MainMask(*v);
        std::fill_n(second, N, 0.0f);
        std::fill_n(main, N, 1.0f);
        Inspect::PropagatePhases(*v, 0, true);
        const bool whole = leftShare < 0.25;
        int taken = 0, kept = 0;
        for (int i = start; i < half; ++i)
        {
            const bool marked = second[2 * i] == 1.0f && second[2 * i + 1] == 1.0f && main[2 * i] == 0.0f &&
                                main[2 * i + 1] == 0.0f;
            taken += marked;
            kept += !marked && second[2 * i] == 0.0f && main[2 * i] == 1.0f;
            if (!own[i])
            {
                EXPECT_TRUE(marked) << "bin " << i;
            }
        }
        EXPECT_EQ(taken + kept, half - start);
        EXPECT_EQ(kept, whole ? 0 : left) << "bins left to the vocoder";
        for (int i = 1; i < start; ++i)
            ASSERT_EQ(second[2 * i], 0.0f) << "below the start bin, bin " << i;
    }
}
} // namespace

namespace
{
using Inspect = CPhaseVocoderV3Inspector;
using namespace vnttest;

// Residual of the best single sinusoid of frequency w (radians per sample) over x, in dB
// below x.
double SineFitResidualDb(const float* x, int n, double w)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0, xx = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double c = std::cos(w * i), s = std::sin(w * i);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
        xx += static_cast<double>(x[i]) * x[i];
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    double err = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = x[i] - a * std::cos(w * i) - b * std::sin(w * i);
        err += d * d;
    }
    return 10.0 * std::log10(err / xx);
}

// A partial's synthesis phase must move from one frame to the next by its frequency times the
// frames' distance at the output. Across an analysis-hop change the first frame analysed at
// the new hop lies the new analysis hop further on in the input but is placed the previous
// synthesis hop further on at the output, so its measured advance is scaled by that synthesis
// hop over the new analysis hop; from the next frame on, by the new hops' ratio. On a tone:
// the synthesis phase of its peak advances by w x Hs_old, then w x Hs_new, and the output
// stays one sinusoid across the change.
TEST(VocoderPhaseRules, AdvanceAcrossAnAnalysisHopChangeFollowsTheOutputDistance)
{
    struct Change
    {
        int ha0, hs0, ha1, hs1;
    } changes[] = {{512, 640, 256, 640}, {1024, 1024, 512, 768}, {256, 384, 512, 768}, {512, 384, 1024, 1536}};
    const int N = 4096;
    const double f = 1001.3;
    const double w = 2.0 * M_PI * f / kRate;
    for (const Change& k : changes)
    {
        SCOPED_TRACE(testing::Message() << "(" << k.ha0 << ", " << k.hs0 << ") -> (" << k.ha1 << ", " << k.hs1 << ")");
        auto v = MakeVocoder(N, k.ha0, k.hs0, 1);
        const Channels in{MakeSine(f, kRate, 80 * N, 0.5)};
        const int change = 40;
        const int bin = static_cast<int>(std::lround(f * N / kRate));
        std::vector<float> phases;
        StreamOptions opt;
        opt.numHops = 70;
        opt.beforeHop = [&](CPhaseVocoderV3& voc, int hop) {
            if (hop == change)
                voc.SetHopSizes(N, k.ha1, k.hs1, static_cast<float>(k.hs1) / static_cast<float>(k.ha1));
            if (hop >= change - 1 && hop <= change + 3)
                phases.push_back(Inspect::SynthesisPhases(voc, 0)[Inspect::BinTargets(voc)[bin]]);
        };
        const Channels out = Stream(*v, in, opt);
        ASSERT_EQ(phases.size(), 5u);
        // phases[j]: after hop change - 2 + j. The hop before the change, the change's hop,
        // the hops after.
        const int distance[] = {k.hs0, k.hs0, k.hs1, k.hs1};
        for (int j = 0; j < 4; ++j)
        {
            const double moved = std::remainder(phases[j + 1] - phases[j] - w * distance[j], 2.0 * M_PI);
            EXPECT_NEAR(moved, 0.0, 0.02) << "hop " << change - 1 + j << ": w x " << distance[j];
        }
        // Output frames placed before the change end at change x Hs_old; the frames around
        // it overlap the next N samples.
        const int at = change * k.hs0;
        EXPECT_LT(SineFitResidualDb(out[0].data() + at - N, 3 * N, w), -40.0) << "one sinusoid across the change";
    }
}
} // namespace

namespace
{
using namespace vnttest;

// The second input of a hop is the signal at the place of that hop's own output: fed back
// as the second input, the vocoder's own stretched output comes out again, to the sample,
// whichever bins it takes. A second input placed a few samples off would move the upper
// partials against the lower ones and leave the output off its own.
TEST(VocoderSecondInputRules, OwnOutputAsSecondInputComesOutUnchanged)
{
    const int N = 4096, ha = 512, length = 40 * N;
    for (const int hs : {768, 384})
    {
        SCOPED_TRACE(testing::Message() << "synthesis hop " << hs);
        const float factor = static_cast<float>(hs) / static_cast<float>(ha);
        const Channels in{MakePartials({{441.0, 0.2}, {1102.5, 0.15}, {2205.0, 0.1}, {3307.5, 0.08}, {4851.0, 0.05}},
                                       kRate, length)};
        StreamOptions opt;
        opt.numHops = length / ha - 8;
        auto own = MakeVocoder(N, ha, hs, 1);
        const Channels y = Stream(*own, in, opt);

        auto v = MakeVocoder(N, ha, ha, 1);
        v->EnableSecondInput(true); // before the hop change, which builds its window for Hs
        v->SetHopSizes(N, ha, hs, factor);
        v->SetSecondInputStartBin(static_cast<int>(1500.0 / kRate * N));
        // The vocoder puts out a frame's centre half a frame after it takes the frame in, and the
        // second input's likewise: the output of a hop is what the second input held N/2
        // samples earlier.
        const Channels ahead{std::vector<float>(y[0].begin() + N / 2, y[0].end())};
        opt.second = &ahead;
        int taken = 0;
        opt.beforeHop = [&](CPhaseVocoderV3& voc, int) { taken += voc.GetSecondInputBins() > 0; };
        const Channels out = Stream(*v, in, opt);
        EXPECT_GT(taken, opt.numHops / 2) << "hops that took bins from the second input";

        const int skip = 6 * N;
        const int n = static_cast<int>(out[0].size()) - skip - N;
        double err = 0.0, ref = 0.0;
        for (int i = skip; i < skip + n; ++i)
        {
            const double d = out[0][i] - y[0][i];
            err += d * d;
            ref += static_cast<double>(y[0][i]) * y[0][i];
        }
        EXPECT_LT(Db(std::sqrt(err), std::sqrt(ref)), -50.0);
    }
}
// A freeze that ends at a factor of exactly 1 hands the signal through again, as a return from
// another factor does, though no hop changes: the frozen hops (input only, then phases and
// synthesis from the last analysis, as the core runs them) leave their phases behind.
TEST(VocoderUnity, FreezeEndingAtOneResumesPassThrough)
{
    const int N = 4096, ha = 512, channels = 2;
    auto v = MakeVocoder(N, ha, ha, channels);
    const int freezeAt = 20, thawAt = 60, hops = 110;
    const Channels x{MakeNoise(5, hops * ha, 0.5f), MakeNoise(6, hops * ha, 0.5f)};
    Channels out(channels);
    std::vector<float> hopOut[channels];
    float* in[channels];
    float* outPtr[channels];
    bool passThroughFrozen = true;
    for (int hop = 0; hop < hops; ++hop)
    {
        if (hop == freezeAt)
            v->SetFreezeMode(true);
        if (hop == thawAt)
        {
            passThroughFrozen = Inspect::PassThrough(*v);
            v->SetFreezeMode(false);
        }
        for (int c = 0; c < channels; ++c)
        {
            in[c] = const_cast<float*>(x[c].data()) + hop * ha;
            hopOut[c].assign(ha, 0.0f);
            outPtr[c] = hopOut[c].data();
        }
        // The hop that starts a freeze still analyses; the core skips analysis after it.
        if (hop > freezeAt && hop < thawAt)
        {
            for (int c = 0; c < channels; ++c)
                v->ProcessStep(in, nullptr, nullptr, -1 - c);
            for (int c = 0; c < channels; ++c)
                for (int kind : {3, 4})
                    v->ProcessStep(in, nullptr, outPtr, 5 * c + kind);
        }
        else
        {
            RunHop(*v, in, nullptr, outPtr, channels);
        }
        for (int c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), hopOut[c].begin(), hopOut[c].end());
    }
    EXPECT_FALSE(passThroughFrozen);
    EXPECT_TRUE(Inspect::PassThrough(*v));

    const int delay = N - ha;
    const int from = (thawAt + N / ha + 1) * ha; // the frames synthesised while frozen are out
    for (int c = 0; c < channels; ++c)
    {
        double err = 0.0, ref = 0.0;
        for (int i = from; i < static_cast<int>(out[c].size()); ++i)
        {
            const double d = out[c][i] - x[c][i - delay];
            err += d * d;
            ref += static_cast<double>(x[c][i - delay]) * x[c][i - delay];
        }
        EXPECT_LT(Db(std::sqrt(err), std::sqrt(ref)), -80.0) << "channel " << c << ": the input, delayed by " << delay;
    }
}
} // namespace
