// Hop change of CPhaseVocoderV3mobile: expected phase advance, windows and the precomputed
// overlap-add gain.
#include <algorithm>
#include <cstring>

#include "mobile/CPhaseVocoderV3mobile.h"
#include "vector/VectorOps.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kSideOfFactor = 1.5f;
constexpr double kMinWeight = 1e-6;
// Below this a sample has no overlap pending worth rescaling.
constexpr float kMinPendingWeight = 1e-9f;
} // namespace

void CPhaseVocoderV3mobile::SetHopSizes(int frameSize_, int analysisHop, int synthesisHop,
                                        float newFactor) noexcept
{
    if (!fft)
        return;
    const int N = frameSize;
    (void)frameSize_; // the buffers are made for the Init frame size; another size is not taken
    analysisHop = std::clamp(analysisHop, 1, N);
    synthesisHop = std::clamp(synthesisHop, 1, N);
    if (synthesisHop == synthesisHopSize && analysisHop == analysisHopSize)
        return;

    if (analysisHop != analysisHopSize)
    {
        float* expected = Row(expectedAdvance, 0);
        const float perBin = kTwoPi * static_cast<float>(analysisHop) / static_cast<float>(fftSize);
        for (int i = 0; i < fftSize; ++i)
            expected[i] = static_cast<float>(i) * perBin;
    }
    // Overlap already accumulated is brought to the weight the new gain expects of it.
    // Between steps the second work row is free (only the full vocoder's onset search reads it).
    const bool running = hopCount > 0;
    float* pendingWeight = Row(workFrames, 1);
    if (running)
        ComputePendingWeight(synthesisHopSize, pendingWeight);
    BuildWindows(newFactor);
    ComputeOutputGain(synthesisHop);
    if (running)
        RescalePending(synthesisHop, pendingWeight);

    requestedFactor = newFactor;
    synthesisHopSize = outputHopSize = synthesisHop;
    analysisHopSize = analysisHop;
    if (hopCount == 0)
    {
        factor = newFactor;
        factorHop = analysisHop;
    }
}

// The window stays while the factor stays on the same side of 1.5 - but only once there is
// one: before the first build the window is all zero and would make the gain infinite.
bool CPhaseVocoderV3mobile::KeepsAnalysisWindow(float newFactor) const noexcept
{
    if (!windowsBuilt)
        return false;
    if (newFactor < kSideOfFactor)
        return factor > 0.0f && factor < kSideOfFactor;
    return factor >= kSideOfFactor;
}

// Hamming^2 below a factor of 1.5, Hamming^3 from there (the hops are shorter); the
// synthesis window is the same.
void CPhaseVocoderV3mobile::BuildWindows(float newFactor) noexcept
{
    const int N = frameSize;
    float* window = Row(analysisWindow, 0);
    if (!KeepsAnalysisWindow(newFactor))
    {
        const int exponent = newFactor < kSideOfFactor ? 2 : 3;
        FillPowerWindow(window, exponent);
        windowsBuilt = true;
    }
    std::memcpy(Row(synthesisWindow, 0), window, sizeof(float) * static_cast<size_t>(N));
}

// Window weight already in accumulator sample j after an output: the frames 1, 2, ... hops
// back, which overlap j at window positions j + k * hop.
void CPhaseVocoderV3mobile::ComputePendingWeight(int hop, float* weight) const noexcept
{
    const int N = frameSize;
    const float* a = Row(analysisWindow, 0);
    const float* s = Row(synthesisWindow, 0);
    for (int j = 0; j < N; ++j)
    {
        double sum = 0.0;
        for (int i = j + hop; i < N; i += hop)
            sum += static_cast<double>(a[i]) * static_cast<double>(s[i]);
        weight[j] = static_cast<float>(sum);
    }
}

// Scales every channel's pending overlap from the old frames' weight to the weight the same
// place would hold with the new windows and hop, so that the new gain normalises it right.
// (Scaling by old gain / new gain instead leaves a level step of up to 2 dB at the change.)
void CPhaseVocoderV3mobile::RescalePending(int hop, const float* oldWeight) noexcept
{
    const int N = frameSize;
    const float* a = Row(analysisWindow, 0);
    const float* s = Row(synthesisWindow, 0);
    for (int j = 0; j < N; ++j)
    {
        if (!(oldWeight[j] > kMinPendingWeight))
            continue; // nothing pending there
        double sum = 0.0;
        for (int i = j + hop; i < N; i += hop)
            sum += static_cast<double>(a[i]) * static_cast<double>(s[i]);
        const float scale = static_cast<float>(sum / oldWeight[j]);
        for (int c = 0; c < activeChannels; ++c)
            Row(outputAccumulators, c)[j] *= scale;
    }
}

// Gain per sample of the accumulator: 1 / (sum of the window products of every frame that
// overlaps the sample when it is output). Only samples below the synthesis hop (< N/2) are
// ever applied; above N/2 the gain is the sample's own share of that sum.
void CPhaseVocoderV3mobile::ComputeOutputGain(int synthesisHop) noexcept
{
    const int N = frameSize;
    const float* a = Row(analysisWindow, 0);
    const float* s = Row(synthesisWindow, 0);
    auto w = [a, s, N](int i) {
        const int j = i % N;
        return static_cast<double>(a[j]) * static_cast<double>(s[j]);
    };
    const int frames = static_cast<int>(static_cast<double>(N) / synthesisHop + 0.5);
    float* gain = Row(outputGain, 0);
    for (int i = 0; i < N; ++i)
    {
        const double own = w(i);
        double f = own;
        for (int k = 1; k <= frames && i + k * synthesisHop <= N; ++k)
            f += w(i + k * synthesisHop);
        if (i <= N / 2)
            gain[i] = f < kMinWeight ? 1.0f : static_cast<float>(1.0 / f);
        else
            gain[i] = f < kMinWeight ? 1.0f : static_cast<float>(own / f);
    }
}
