// Work the vocoder skips or shortens must not change a bit of what it computes: bin locking
// from its table against the plain search, the phases of channels after the first,
// measured only where synthesis reads them, the synthesis spectrum built in blocks and the
// region measures summed from per-bin terms, the reassignment products summed in one pass,
// local maxima among the candidates kept without a branch per candidate, the middle band's
// walks to the edges of each candidate's band taken four bins at a time, rows cleared or
// copied only where they are stale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/TestSignals.h"
#include "vector/VectorOps.h"
#include "vocoder/CFFT.h"
#include "vocoder/VocoderTestRig.h"

using Inspect = CPhaseVocoderV3Inspector;

namespace
{
// Puts the best processor level back when it goes out of scope, for the tests that follow.
struct BestLevelAtExit
{
    ~BestLevelAtExit() { vntfInitVectorOps(-1); }
};

// The locking loop as a plain search: each bin's search restarts `back` list positions
// before the previous bin's peak and stops at the first position whose lower peak is no
// farther than the upper one (or at the end of the list, or at a zero entry).
std::vector<int> LockPlain(const std::vector<int>& list, int numPeaks, std::vector<int> targets, int back)
{
    int p = 1;
    for (int& t : targets)
    {
        for (int q = p; q <= numPeaks; ++q)
        {
            const int lower = list[q - 1];
            const bool last = q == numPeaks;
            const int upper = last ? lower : list[q];
            if (last || upper == 0 || std::abs(t - lower) <= std::abs(t - upper))
            {
                t = lower;
                p = std::max(q - back, 1);
                break;
            }
        }
    }
    return targets;
}
} // namespace

TEST(VocoderShortcuts, BinLockingMatchesThePlainSearch)
{
    constexpr int N = 4096;
    auto v = vnttest::MakeVocoder(N, 512, 512, 1);
    std::mt19937 rng(41);
    enum Kind { Ascending, WithDuplicates, LeadingZeros, Unordered };
    for (int kind : {Ascending, WithDuplicates, LeadingZeros, Unordered})
        for (int back : {1, 3})
            for (int trial = 0; trial < 40; ++trial)
            {
                const int numPeaks = 1 + static_cast<int>(rng() % 300);
                const int numBins = 1 + static_cast<int>(rng() % (N / 2));
                std::vector<int> list(N / 2, 0);
                for (int j = 0; j < numPeaks; ++j)
                    list[j] = static_cast<int>(rng() % (N / 2));
                if (kind != Unordered)
                    std::sort(list.begin(), list.begin() + numPeaks);
                if (kind == Ascending)
                    for (int j = 1; j < numPeaks; ++j)
                        list[j] = std::max(list[j], list[j - 1] + 1);
                if (kind == LeadingZeros)
                    std::fill(list.begin(), list.begin() + std::min(numPeaks, 3), 0);
                // Frequency bins near each bin, as the analysis gives them, some far off, a few
                // outside the bins altogether.
                std::vector<int> targets(static_cast<size_t>(numBins));
                for (int l = 0; l < numBins; ++l)
                    targets[l] = rng() % 8 == 0 ? static_cast<int>(rng() % (N / 2))
                                                : std::clamp(l + static_cast<int>(rng() % 9) - 4, 0, N / 2 - 1);
                for (int l = 0; l < numBins; ++l)
                    if (rng() % 97 == 0)
                        targets[l] = rng() % 2 == 0 ? -1 - static_cast<int>(rng() % 5) : N / 2 + static_cast<int>(rng() % 5);
                std::copy(list.begin(), list.end(), Inspect::PeakList(*v));
                std::copy(targets.begin(), targets.end(), Inspect::BinTargets(*v));
                Inspect::NumPeaks(*v) = numPeaks;
                Inspect::NumBins(*v) = numBins;
                Inspect::LockBinsWithin(*v, back);
                const std::vector<int> expected = LockPlain(list, numPeaks, targets, back);
                const int* got = Inspect::BinTargets(*v);
                for (int l = 0; l < numBins; ++l)
                    ASSERT_EQ(got[l], expected[l])
                        << "kind " << kind << " back " << back << " trial " << trial << " bin " << l;
            }
}

// Two channels with the same input come out the same to the bit, held and onset bins
// included, at every processor level the machine has: channel 1 measures only the phases
// those bins read, channel 0 all of them.
TEST(VocoderShortcuts, ChannelsAfterTheFirstMatchChannelZeroOnTheSameInput)
{
    constexpr int N = 4096;
    constexpr double kRate = 44100.0;
    for (int level : {kVntLevelPortable, kVntLevelSSE2, kVntLevelSSE3, kVntLevelSSE42, kVntLevelAVX})
        for (int hs : {384, 768})
        {
            auto v = vnttest::MakeVocoder(N, 512, hs, 2);
            const BestLevelAtExit restore;
            vntfInitVectorOps(level);
            if (vntfGetCpuLevel() != level)
                continue;
            // Tones with clicks and noise bursts: onsets, held bins and steady peaks.
            std::vector<float> x = vnttest::MakeSine(331.0, kRate, 40 * N, 0.3);
            const std::vector<float> noise = vnttest::MakeNoise(9u, static_cast<int>(x.size()), 0.4f);
            for (size_t i = 0; i < x.size(); ++i)
            {
                x[i] += 0.2f * static_cast<float>(std::sin(0.0913 * static_cast<double>(i)));
                if (i % 9000 < 300)
                    x[i] += noise[i] * static_cast<float>(1.0 - (i % 9000) / 300.0);
            }
            int heldOrOnsetHops = 0;
            vnttest::StreamOptions opt;
            opt.numHops = static_cast<int>(x.size()) / 512;
            opt.beforeHop = [&](CPhaseVocoderV3& voc, int) {
                const VntTransientState_t* states = Inspect::States(voc);
                const int* targets = Inspect::BinTargets(voc);
                for (int i = 1; i < Inspect::NumBins(voc); ++i)
                    if (states[targets[i]] == kVntHeld || states[targets[i]] == kVntOnset)
                    {
                        ++heldOrOnsetHops;
                        break;
                    }
            };
            const vnttest::Channels out = vnttest::Stream(*v, {x, x}, opt);
            EXPECT_GT(heldOrOnsetHops, 5) << "the signal must give held or onset bins";
            ASSERT_EQ(out[0].size(), out[1].size());
            EXPECT_TRUE(out[0] == out[1]) << "level " << level << " hs " << hs;
            double energy = 0;
            for (float s : out[1])
                energy += double(s) * s;
            EXPECT_GT(energy, 1.0);
        }
}

namespace
{
// The synthesis spectrum one bin at a time: each bin turned by its peak's increment, or made
// from its own phase (held bins, onset bins under a shift), onsets scaled, held magnitudes and
// second-input marks updated. Returns the number of marked bins.
struct SynthesisInputs
{
    int numBins, secondStart;
    bool mark;
    float shift, onsetScale, slope;
    const float *spectrum, *mag, *increments, *cosines, *sines, *centroids;
    const int* targets;
    const VntTransientState_t *states, *previous;
};

int SynthesisOneBinAtATime(const SynthesisInputs& in, float* frame, float* phases, float* held, float* second,
                           float* main)
{
    int counted = 0;
    for (int i = 1; i < in.numBins; ++i)
    {
        const int k = in.targets[i];
        float phase = phases[i] + in.increments[k];
        float* out = frame + 2 * i;
        const VntTransientState_t state = in.states[k];
        if (state == kVntHeld)
        {
            phases[i] = phase;
            out[0] = held[i] * std::cos(phase);
            out[1] = held[i] * std::sin(phase);
            continue;
        }
        if (state == kVntOnset && in.shift != 0.0f)
        {
            phase += static_cast<float>(i) * in.slope;
            phases[i] = phase;
            out[0] = in.mag[i] * std::cos(phase);
            out[1] = in.mag[i] * std::sin(phase);
        }
        else
        {
            phases[i] = phase;
            const float re = in.spectrum[2 * i], im = in.spectrum[2 * i + 1];
            out[0] = re * in.cosines[k] - im * in.sines[k];
            out[1] = re * in.sines[k] + im * in.cosines[k];
        }
        if (state == kVntOnset)
        {
            out[0] *= in.onsetScale;
            out[1] *= in.onsetScale;
            continue;
        }
        if (in.previous[i] != kVntOnset)
            held[i] = in.mag[i];
        if (in.mark && i >= in.secondStart && in.previous[i] != kVntOnset && in.centroids[k] < 0.3f &&
            in.states[i] != kVntPostOnset)
        {
            second[2 * i] = second[2 * i + 1] = 1.0f;
            main[2 * i] = main[2 * i + 1] = 0.0f;
            ++counted;
        }
    }
    return counted;
}

bool SameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)) == 0;
}
} // namespace

// The synthesis spectrum, built several bins at a time, gives the one-bin loop's bits at every
// processor level the machine has: every state mix, with and without an onset shift and
// second-input marks, peak regions of one bin, of a few and wider than a block, bin counts
// that end inside a block of eight or of four.
TEST(VocoderShortcuts, SynthesisSpectrumMatchesTheOneBinLoop)
{
    constexpr int N = 1024;
    constexpr int half = N / 2;
    auto v = vnttest::MakeVocoder(N, 256, 256, 1);
    const BestLevelAtExit restore;
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int level : {kVntLevelPortable, kVntLevelSSE2, kVntLevelSSE3, kVntLevelSSE42, kVntLevelAVX})
    {
        vntfInitVectorOps(level);
        if (vntfGetCpuLevel() != level)
            continue;
        // Share of bins whose peak is held or an onset: none, a few, many, all.
        for (int special : {0, 3, 40, 100})
            for (int run : {5, 1, 19})
                for (float shift : {0.0f, 37.0f})
                    for (bool mark : {false, true})
                        for (int numBins : {half, half - 3, half - 5, 17, 16, 12, 9, 2})
                        {
                            Inspect::NumBins(*v) = numBins;
                            v->SetSecondInputStartBin(numBins / 3);
                            Inspect::TransientOffsetRef(*v) = 40;
                            Inspect::OnsetGainRef(*v) = 0.8f;
                            int* targets = Inspect::BinTargets(*v);
                            VntTransientState_t* states = Inspect::States(*v);
                            VntTransientState_t* previous = Inspect::PreviousStates(*v);
                            for (int i = 0; i < half; ++i)
                            {
                                // Runs of bins locked to one peak, as the locking gives them.
                                targets[i] = std::clamp(i - i % run + run / 2, 0, half - 1);
                                // Now and then a bin inside a run locks elsewhere.
                                if (rng() % 23 == 0)
                                    targets[i] = static_cast<int>(rng() % half);
                                const int r = static_cast<int>(rng() % 100);
                                states[i] = r < special ? (r % 2 ? kVntHeld : kVntOnset)
                                                        : (r % 3 ? kVntStationary : kVntPostOnset);
                                previous[i] = rng() % 6 == 0 ? kVntOnset : kVntStationary;
                            }
                            for (float* row : {Inspect::Spectrum(*v, 0), Inspect::SynthesisFrame(*v)})
                                for (int s = 0; s < N; ++s)
                                    row[s] = value(rng);
                            for (float* row : {Inspect::Magnitudes(*v, 0), Inspect::HeldMagnitudes(*v, 0),
                                               Inspect::AnalysisPhases(*v, 0), Inspect::SynthesisPhases(*v, 0),
                                               Inspect::PeakIncrements(*v), Inspect::PeakCos(*v), Inspect::PeakSin(*v)})
                                for (int s = 0; s < half; ++s)
                                    row[s] = value(rng);
                            for (int s = 0; s < half; ++s)
                                Inspect::PeakCentroids(*v)[s] = 0.3f + 0.5f * value(rng);
                            std::fill_n(Inspect::SecondInputMask(*v), N, 0.5f);
                            std::fill_n(Inspect::MainMask(*v), N, 0.5f);

                            // The reference works on copies of everything the build writes.
                            std::vector<float> frame(Inspect::SynthesisFrame(*v), Inspect::SynthesisFrame(*v) + N);
                            // The build turns each bin's analysis phase into its synthesis phase and
                            // leaves the synthesis phases outside 1 ... numBins-1 as they are.
                            const float* phasesIn = Inspect::SynthesisPhases(*v, 0);
                            const float* analysisIn = Inspect::AnalysisPhases(*v, 0);
                            const float* heldIn = Inspect::HeldMagnitudes(*v, 0);
                            std::vector<float> phases(phasesIn, phasesIn + half);
                            std::copy(analysisIn + 1, analysisIn + std::max(numBins, 1), phases.begin() + 1);
                            std::vector<float> held(heldIn, heldIn + half);
                            std::vector<float> second(N, 0.5f), main(N, 0.5f);
                            const float* product = Inspect::ProductWindow(*v);
                            SynthesisInputs in{numBins,
                                               numBins / 3,
                                               mark,
                                               shift,
                                               std::min(1.5f, product[N / 2] / product[N / 2 + 40]) * 0.8f,
                                               shift * 6.2831855f / static_cast<float>(N),
                                               Inspect::Spectrum(*v, 0),
                                               Inspect::Magnitudes(*v, 0),
                                               Inspect::PeakIncrements(*v),
                                               Inspect::PeakCos(*v),
                                               Inspect::PeakSin(*v),
                                               Inspect::PeakCentroids(*v),
                                               targets,
                                               states,
                                               previous};
                            ASSERT_NE(in.onsetScale, 1.0f);
                            const int expected = SynthesisOneBinAtATime(in, frame.data(), phases.data(), held.data(),
                                                                        second.data(), main.data());
                            const int got = Inspect::BuildSynthesisSpectrum(*v, 0, mark, shift);
                            SCOPED_TRACE(testing::Message() << "level " << level << " special " << special << " run "
                                                            << run << " shift " << shift << " mark " << mark
                                                            << " bins " << numBins);
                            EXPECT_EQ(got, expected);
                            EXPECT_TRUE(SameBits(Inspect::SynthesisFrame(*v), frame.data(), N));
                            EXPECT_TRUE(SameBits(Inspect::SynthesisPhases(*v, 0), phases.data(), half));
                            EXPECT_TRUE(SameBits(Inspect::HeldMagnitudes(*v, 0), held.data(), half));
                            EXPECT_TRUE(SameBits(Inspect::SecondInputMask(*v), second.data(), N));
                            EXPECT_TRUE(SameBits(Inspect::MainMask(*v), main.data(), N));
                        }
    }
}

// Region measures (flux, energy, centroid per peak region), summed from per-bin terms made
// in blocks, give the plain running sums' bits: regions of one bin and of hundreds, magnitudes
// that do not change (flux under its floor), empty lists. Peaks under the stationary flux
// come out stationary.
TEST(VocoderShortcuts, RegionMeasuresMatchThePlainSums)
{
    constexpr int N = 1024;
    constexpr int half = N / 2;
    constexpr int L = N / 256;
    auto v = vnttest::MakeVocoder(N, 256, 256, 1);
    const int age = std::min(N / 256 / 4 + 1, 31);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial)
    {
        const int numPeaks = trial % 10 == 0 ? 0 : 1 + static_cast<int>(rng() % (trial % 3 == 0 ? 8 : 200));
        float* mag = Inspect::Magnitudes(*v, 0);
        float* old = Inspect::History(*v, age);
        float* rea = Inspect::Reassignment(*v);
        for (int i = 0; i < half; ++i)
        {
            mag[i] = unit(rng);
            // Some hops hardly change: every difference under the flux floor.
            if (trial % 4 == 1)
                old[i] = mag[i] + 1e-8f * unit(rng);
            else
                old[i] = rng() % 4 == 0 ? mag[i] : unit(rng) * (rng() % 2 ? 1.0f : 1e-4f);
            rea[i] = unit(rng) - 0.5f;
        }
        // An ascending list; each bin's frequency bin near itself.
        int* list = Inspect::PeakList(*v);
        int* targets = Inspect::BinTargets(*v);
        for (int j = 0; j < numPeaks; ++j)
            list[j] = static_cast<int>(rng() % half);
        std::sort(list, list + numPeaks);
        for (int i = 0; i < half; ++i)
            targets[i] = std::clamp(i + static_cast<int>(rng() % 5) - 2, 0, half - 1);
        Inspect::NumPeaks(*v) = numPeaks;
        Inspect::HopCount(*v) = 2;

        // The plain running sums, in the same walk.
        std::vector<float> flux(half), energies(half), centroids(half);
        int bin = L - 2;
        for (int pos = L - 2; pos < numPeaks; ++pos)
        {
            const int k = list[pos];
            float f = 0.0f, e = 1e-24f, o = 1e-24f, t = 0.0f;
            for (; bin < half && targets[bin] <= k; ++bin)
            {
                const float d = mag[bin] - old[bin];
                if (d * d > 1e-14f)
                    f += d * d;
                e += mag[bin] * mag[bin];
                o += old[bin] * old[bin];
                t -= rea[bin];
            }
            flux[pos] = f / o;
            energies[pos] = e;
            centroids[k] = t / e;
        }
        VntTransientState_t* states = Inspect::States(*v);
        for (int i = 0; i < half; ++i)
            states[i] = kVntHeld;
        Inspect::DetectTransients(*v);
        // Peaks whose flux stays under the stationary limit are stationary (the last entry for
        // a bin decides).
        for (int pos = 0; pos < numPeaks; ++pos)
        {
            bool last = true;
            for (int later = pos + 1; later < numPeaks; ++later)
                last = last && list[later] != list[pos];
            if (last && Inspect::RegionFlux(*v)[pos] <= 0.75f)
            {
                ASSERT_EQ(states[list[pos]], kVntStationary) << "trial " << trial << " position " << pos;
            }
        }
        for (int pos = L - 2; pos < numPeaks; ++pos)
        {
            ASSERT_EQ(Inspect::RegionFlux(*v)[pos], flux[pos]) << "trial " << trial << " position " << pos;
            ASSERT_EQ(Inspect::RegionEnergy(*v)[pos], energies[pos]) << "trial " << trial << " position " << pos;
            ASSERT_EQ(Inspect::PeakCentroids(*v)[list[pos]], centroids[list[pos]])
                << "trial " << trial << " position " << pos;
        }
    }
}

// Frequency bins and peak candidates, found four bins at a time, match the plain loops:
// advances that round to every bin, below the first and past the last, NaN and infinities,
// onsets and post-onsets of the previous hop, bin counts ending inside a block.
TEST(VocoderShortcuts, FrequencyBinsAndCandidatesMatchThePlainLoops)
{
    constexpr int N = 1024;
    constexpr int half = N / 2;
    constexpr int Ha = 256;
    constexpr int L = N / 256;
    auto v = vnttest::MakeVocoder(N, Ha, Ha, 1);
    std::mt19937 rng(11);
    const float scale = static_cast<float>(N) / (6.2831855f * static_cast<float>(Ha));
    for (int trial = 0; trial < 40; ++trial)
    {
        const int numBins = trial % 4 == 0 ? half : 2 + static_cast<int>(rng() % (half - 2));
        Inspect::NumBins(*v) = numBins;
        float* advance = Inspect::PhaseAdvance(*v);
        for (int i = 0; i < half; ++i)
        {
            const int r = static_cast<int>(rng() % 50);
            const float near = (static_cast<float>(i) + static_cast<float>(static_cast<int>(rng() % 7)) - 3.0f +
                                0.25f * static_cast<float>(rng() % 4)) / scale;
            advance[i] = r == 0 ? NAN : r == 1 ? INFINITY : r == 2 ? -INFINITY : r == 3 ? 1e30f : near;
        }
        VntTransientState_t* previous = Inspect::PreviousStates(*v);
        for (int i = 0; i < half; ++i)
            previous[i] = static_cast<VntTransientState_t>(rng() % 40 < 2 ? 2 + rng() % 2 : rng() % 2);

        std::vector<int> targets(static_cast<size_t>(numBins));
        for (int i = 0; i < numBins; ++i)
        {
            const float y = scale * advance[i] + 0.5f;
            targets[i] = !(y >= 1.0f) ? i : y >= static_cast<float>(half - 1) ? half - 1 : static_cast<int>(y);
        }
        std::vector<int> expected;
        auto d = [&](int i) { return targets[i] - i; };
        for (int i = 1; i < numBins; ++i)
        {
            const bool onset = previous[i] == kVntOnset || previous[i] == kVntPostOnset;
            if (i < L || onset || (i < 2 * L ? d(i) <= 0 && d(i - 1) >= 0 : d(i) <= 0 && d(i - 1) > 0))
                expected.push_back(i);
        }

        Inspect::FindFrequencyBins(*v);
        const int* got = Inspect::BinTargets(*v);
        for (int i = 0; i < numBins; ++i)
            ASSERT_EQ(got[i], targets[i]) << "trial " << trial << " bin " << i;
        const int n = Inspect::CollectCandidates(*v);
        ASSERT_EQ(n, static_cast<int>(expected.size())) << "trial " << trial;
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(Inspect::PeakList(*v)[j], expected[j]) << "trial " << trial << " entry " << j;
    }
}

// The reassignment row (the time-weighted spectrum scaled, times the spectrum, each bin's two
// products summed), made in one pass in place, gives the bits of the separate passes: frame
// sizes whose bin count ends inside a block or fills none, zeros and signed values.
TEST(VocoderShortcuts, ReassignmentMatchesTheSeparatePasses)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const int N : {16, 32, 64, 128, 1024, 2048})
    {
        const int M = N;
        const int h = N / 2;
        auto v = vnttest::MakeVocoder(N, N / 4, N / 4, 1);
        CFFT* raw = nullptr;
        ASSERT_EQ(CFFT::Create(&raw, M), kVntOk);
        std::unique_ptr<CFFT> fft(raw);
        for (int trial = 0; trial < 3; ++trial)
        {
            float* work = Inspect::WorkFrame(*v, 0);
            float* spectrum = Inspect::Spectrum(*v, 0);
            for (int i = 0; i < M; ++i)
            {
                work[i] = trial == 2 && i % 3 == 0 ? 0.0f : value(rng);
                spectrum[i] = trial == 1 && i % 5 == 0 ? 0.0f : value(rng) * 0.01f;
            }
            // The plain passes: ramp weighting, transform, scaling, product, pair sums.
            std::vector<float> frame(work, work + M), expected(static_cast<size_t>(M));
            const float* ramp = Inspect::TimeRamp(*v);
            for (int i = 0; i < h; ++i)
            {
                frame[i] *= ramp[h + i];
                frame[M - h + i] *= ramp[i];
            }
            fft->Forward(expected.data(), frame.data());
            for (int i = 0; i < M; ++i)
                expected[i] = expected[i] * (1.0f / static_cast<float>(M)) * spectrum[i];
            for (int i = 1; i < M / 2; ++i)
                expected[i] = expected[2 * i] + expected[2 * i + 1];

            const std::vector<float> unweighted(work, work + M);
            Inspect::AnalyseReassignment(*v);
            // The second work row keeps the frame as it was (the onset search reads it).
            ASSERT_EQ(std::memcmp(Inspect::WorkFrame(*v, 1), unweighted.data(), sizeof(float) * M), 0) << "N " << N;
            const float* rea = Inspect::Reassignment(*v);
            for (int i = 0; i < M / 2; ++i)
                ASSERT_EQ(std::memcmp(&rea[i], &expected[i], sizeof(float)), 0)
                    << "N " << N << " trial " << trial << " bin " << i << ": " << rea[i] << " vs " << expected[i];
        }
    }
}

// Local maxima among the candidates, appended without a branch, keep the plain loop's list:
// first, middle and last positions, one or two candidates, candidates past the bin count,
// equal and NaN magnitudes, former onsets with and without the previous states.
TEST(VocoderShortcuts, LocalMaximaMatchThePlainLoop)
{
    constexpr int N = 1024;
    constexpr int half = N / 2;
    auto v = vnttest::MakeVocoder(N, 256, 256, 1);
    std::mt19937 rng(23);
    for (int trial = 0; trial < 300; ++trial)
    {
        const int numBins = trial % 3 == 0 ? half : 2 + static_cast<int>(rng() % (half - 2));
        Inspect::NumBins(*v) = numBins;
        float* mag = Inspect::Magnitudes(*v, 0);
        for (int i = 0; i <= half; ++i)
        {
            const int r = static_cast<int>(rng() % 20);
            mag[i] = r == 0 ? NAN : r < 4 ? 0.5f : static_cast<float>(rng() % 1000) / 1000.0f;
        }
        VntTransientState_t* previous = Inspect::PreviousStates(*v);
        for (int i = 0; i < half; ++i)
            previous[i] = static_cast<VntTransientState_t>(rng() % 10 == 0 ? 2 + rng() % 2 : rng() % 2);
        const int numCandidates = trial % 7 == 0 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 200);
        std::vector<int> cand(static_cast<size_t>(numCandidates) + 1);
        for (int j = 0; j < numCandidates; ++j)
            cand[j] = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? half - 1 : std::max(numBins - 1, 1)));
        std::sort(cand.begin(), cand.begin() + numCandidates);
        const int pos = numCandidates == 0 ? 0 : static_cast<int>(rng() % (numCandidates + 1));
        const bool withPrevious = trial % 2 == 0;

        std::vector<int> expected;
        for (int p = pos; p < numCandidates; ++p)
        {
            const int k = cand[p];
            if (k >= numBins)
                continue;
            const bool notBelowLower = p == 0 || mag[k] >= mag[cand[p - 1]];
            const bool notBelowUpper = p + 1 >= numCandidates || mag[k] >= mag[cand[p + 1]];
            const bool onset = withPrevious && (previous[k] == kVntOnset || previous[k] == kVntPostOnset);
            if ((notBelowLower && notBelowUpper) || onset)
                expected.push_back(k);
        }
        std::vector<int> accepted(static_cast<size_t>(half), -1);
        accepted[0] = 7; // one entry accepted before
        const int n = Inspect::AcceptLocalMaxima(*v, cand.data(), numCandidates, pos, accepted.data(), 1,
                                                 withPrevious ? previous : nullptr);
        ASSERT_EQ(n, 1 + static_cast<int>(expected.size())) << "trial " << trial;
        ASSERT_EQ(accepted[0], 7);
        for (size_t j = 0; j < expected.size(); ++j)
            ASSERT_EQ(accepted[j + 1], expected[j]) << "trial " << trial << " entry " << j;
    }
}

// The middle band's peaks, with each candidate's band walked four bins at a time, match the
// plain bin-by-bin walk: bands that end inside a block, at the limit (bin counts down to a
// few bins), no next candidate, frequency bins far off, first position 0 and later.
TEST(VocoderShortcuts, MidBandPeaksMatchThePlainWalk)
{
    constexpr int N = 2048;
    constexpr int M = N;
    constexpr int half = N / 2;
    auto v = vnttest::MakeVocoder(N, 512, 512, 1);
    std::mt19937 rng(31);
    for (int trial = 0; trial < 400; ++trial)
    {
        const int B = trial % 5 == 0 ? 3 + static_cast<int>(rng() % 40) : trial % 5 == 1 ? half : 3 + static_cast<int>(rng() % (half - 3));
        Inspect::NumBins(*v) = B;
        int* targets = Inspect::BinTargets(*v);
        for (int i = 0; i < half; ++i)
            targets[i] = rng() % 10 == 0 ? static_cast<int>(rng() % half)
                                         : std::clamp(i + static_cast<int>(rng() % 7) - 3, 0, half - 1);
        float* mag = Inspect::Magnitudes(*v, 0);
        for (int i = 0; i <= half; ++i)
            mag[i] = rng() % 15 == 0 ? 0.5f : static_cast<float>(rng() % 1000) / 1000.0f;
        const int numCandidates = static_cast<int>(rng() % 60);
        std::vector<int> cand(static_cast<size_t>(numCandidates));
        const int spread = trial % 3 == 0 ? M / 8 + 40 : M / 8;
        for (int& c : cand)
            c = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(spread, B - 1)));
        std::sort(cand.begin(), cand.end());
        const int start = numCandidates == 0 ? 0 : static_cast<int>(rng() % std::min(numCandidates, 3));

        // The plain walk.
        std::vector<int> expected;
        int pos = start;
        if (pos < numCandidates && cand[pos] < M / 8)
        {
            const int first = cand[pos];
            const int below = pos > 0 ? cand[pos - 1] : 0;
            int b = std::max(first, 1);
            while (b >= 1 && std::abs(targets[b] - first) < std::abs(targets[b] - below))
                --b;
            int lower = b + 1;
            const int limit = std::min(M / 2 - 1, B - 2);
            for (; pos < numCandidates && cand[pos] < M / 8; ++pos)
            {
                const int c = cand[pos];
                const bool hasNext = pos + 1 < numCandidates;
                const int u = hasNext ? cand[pos + 1] : 0;
                int w = std::max(c, 1);
                while (w < limit && (!hasNext || std::abs(targets[w] - c) < std::abs(targets[w] - u)))
                    ++w;
                const int upper = std::max(0, std::min(w - 1, B - 2));
                if (mag[c] >= mag[lower] && mag[c] >= mag[upper])
                    expected.push_back(c);
                lower = upper + 1;
            }
        }

        std::vector<int> accepted(static_cast<size_t>(half), -1);
        int gotPos = start;
        const int n = Inspect::AcceptMidBandPeaks(*v, cand.data(), numCandidates, gotPos, accepted.data(), 0);
        ASSERT_EQ(gotPos, pos) << "trial " << trial;
        ASSERT_EQ(n, static_cast<int>(expected.size())) << "trial " << trial;
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(accepted[j], expected[j]) << "trial " << trial << " entry " << j;
    }
}

// The second input's spectrum is the transform of its frame under its window, whatever spans
// the frames before it filled: the windowed frame's row keeps zeros from one frame to the next
// and clears only what an earlier frame wrote outside the new span. Two channels, hops that
// grow and shrink, a reset and a smaller frame size on the same object.
TEST(VocoderShortcuts, SecondInputSpectrumIsItsWindowedFrame)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    CPhaseVocoderV3 v;
    for (int N : {1024, 512})
    {
        ASSERT_EQ(v.Init(N, N / 4, N / 4, 1.0f, 2), kVntOk);
        CFFT* raw = nullptr;
        ASSERT_EQ(CFFT::Create(&raw, N), kVntOk);
        std::unique_ptr<CFFT> fft(raw);
        v.Reset();
        v.EnableSecondInput(true);
        v.SetHopSizes(N, N / 4, N / 4, 1.0f);
        const int hops[][2] = {{N / 4, N / 4}, {N / 8, N / 4}, {N / 4, N / 16}, {N / 8, N / 2}, {N / 4, N / 8}};
        int checked = 0;
        for (int hop = 0; hop < 40; ++hop)
        {
            if (hop == 23)
            {
                v.Reset();
                v.EnableSecondInput(true);
            }
            const auto* h = hops[(hop / 3) % 5];
            v.SetHopSizes(N, h[0], h[1], static_cast<float>(h[1]) / static_cast<float>(h[0]));
            std::vector<std::vector<float>> in(2, std::vector<float>(N)), second(2, std::vector<float>(N)),
                out(2, std::vector<float>(N));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < N; ++i)
                {
                    in[c][i] = value(rng);
                    second[c][i] = value(rng);
                }
            float* inPtr[2] = {in[0].data(), in[1].data()};
            float* secondPtr[2] = {second[0].data(), second[1].data()};
            float* outPtr[2] = {out[0].data(), out[1].data()};
            for (int s = 0; s < v.GetNumOfSteps() * 2; ++s)
            {
                v.ProcessStep(inPtr, secondPtr, outPtr, s);
                if (s % v.GetNumOfSteps() != 1)
                    continue;
                // Outside the spans of both the frame and the window both hold +0, whose
                // product is +0 as well.
                const int c = s / v.GetNumOfSteps();
                const float* frame = Inspect::SecondInputFrame(v, c);
                const float* window = Inspect::SecondInputWindow(v);
                std::vector<float> windowed(N), expected(N);
                for (int i = 0; i < N; ++i)
                    windowed[i] = frame[i] * window[i];
                fft->Forward(expected.data(), windowed.data());
                for (float& x : expected)
                    x *= 1.0f / static_cast<float>(N);
                ASSERT_TRUE(SameBits(Inspect::WorkFrame(v, 0), expected.data(), N))
                    << "N " << N << " hop " << hop << " channel " << c;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 80);
    }
}

// The onset search reads channel 0's windowed frame. After another channel's analysis that
// frame counts as silence, as a cleared row would: the onset stays at the frame centre.
TEST(VocoderShortcuts, OnsetSearchAfterAnotherChannelsAnalysisSeesSilence)
{
    constexpr int N = 1024;
    auto v = vnttest::MakeVocoder(N, 256, 256, 2);
    // A click that the next hop's frame holds a little after its centre.
    std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.0f));
    float* inPtr[2] = {in[0].data(), in[1].data()};
    std::vector<float> out(256);
    float* outPtr[2] = {out.data(), out.data()};
    for (int hop = 0; hop < 3; ++hop)
    {
        in[0][10] = in[1][10] = hop == 2 ? 1.0f : 0.0f;
        for (int s = 0; s < v->GetNumOfSteps() * 2; ++s)
            v->ProcessStep(inPtr, nullptr, outPtr, s);
    }
    in[0][10] = in[1][10] = 0.0f;
    v->ProcessStep(inPtr, nullptr, outPtr, 0); // channel 0's analysis
    Inspect::LocateOnset(*v, true);
    const int own = Inspect::TransientOffset(*v);
    EXPECT_NE(own, 0) << "the click must lie off the centre for the test to tell";
    v->ProcessStep(inPtr, nullptr, outPtr, v->GetNumOfSteps()); // channel 1's analysis
    Inspect::LocateOnset(*v, true);
    EXPECT_EQ(Inspect::TransientOffset(*v), 0);
    // Channel 0's next analysis brings its frame back.
    v->ProcessStep(inPtr, nullptr, outPtr, 0);
    Inspect::LocateOnset(*v, true);
    EXPECT_NE(Inspect::TransientOffset(*v), 0);
}

// Every bin's synthesis phase starts from its analysis phase: the bins the build turns
// (1 ... numBins-1) and, copied, DC and the bins from numBins to Nyquist.
TEST(VocoderShortcuts, SynthesisPhasesOutsideTheBandAreTheAnalysisPhases)
{
    constexpr int N = 1024;
    constexpr int half = N / 2;
    for (int numBins : {half, half - 1, half / 3, 5})
    {
        auto v = vnttest::MakeVocoder(N, 256, 320, 2);
        v->SetNumBins(numBins);
        std::vector<float> x = vnttest::MakeSine(440.0, 44100.0, 12 * N, 0.3);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += 0.2f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
        int checked = 0;
        vnttest::StreamOptions opt;
        opt.numHops = static_cast<int>(x.size()) / 256;
        opt.beforeHop = [&](CPhaseVocoderV3& voc, int hop) {
            if (hop < 4 || Inspect::NumPeaks(voc) == 0)
                return;
            for (int c = 0; c < 2; ++c)
            {
                const float* analysis = Inspect::AnalysisPhases(voc, c);
                const float* synthesis = Inspect::SynthesisPhases(voc, c);
                ASSERT_EQ(std::memcmp(&synthesis[0], &analysis[0], sizeof(float)), 0) << "bins " << numBins;
                ASSERT_TRUE(SameBits(synthesis + numBins, analysis + numBins, half + 1 - numBins))
                    << "bins " << numBins << " channel " << c;
            }
            ++checked;
        };
        vnttest::Stream(*v, {x, x}, opt);
        EXPECT_GT(checked, 20) << "bins " << numBins;
    }
}
