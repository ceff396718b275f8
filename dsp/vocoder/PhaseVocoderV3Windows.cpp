// Hop change of CPhaseVocoderV3: analysis, synthesis and second-input windows, the expected
// phase advance, the onset gain and the sync offset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vector/VectorOps.h"
#include "vocoder/PhaseVocoderV3.h"

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kWindowFloor = 1e-20f;
} // namespace

void CPhaseVocoderV3::BuildTables() noexcept
{
    const int N = frameSize;
    const int M = fftSize;
    float* cosine = Row(cosineTable, 0);
    float* ramp = Row(timeRamp, 0);
    const float step = kTwoPi / static_cast<float>(N - 1);
    for (int i = 0; i < N; ++i)
        cosine[i] = std::cos(static_cast<float>(i) * step);
    const float rampStep = 2.0f / static_cast<float>(M);
    for (int i = 0; i < M; ++i)
        ramp[i] = static_cast<float>(i) * rampStep - 1.0f;
}

float CPhaseVocoderV3::SetHopSizes(int frameSize_, int analysisHop, int synthesisHop,
                                   float newFactor) noexcept
{
    if (!fft)
        return requestedFactor;
    const int N = frameSize;
    (void)frameSize_; // the buffers are made for the Init frame size; another size is not taken
    analysisHop = std::clamp(analysisHop, 0, N);
    synthesisHop = std::clamp(synthesisHop, 0, N);

    // With the hops unchanged the call only re-checks pass-through; its factor is not taken.
    if (synthesisHop != synthesisHopSize || analysisHop != analysisHopSize)
    {
        if (analysisHop != analysisHopSize)
        {
            float* expected = Row(expectedAdvance, 0);
            const float perBin = kTwoPi * static_cast<float>(analysisHop) / static_cast<float>(fftSize);
            for (int i = 0; i < fftSize; ++i)
                expected[i] = static_cast<float>(i) * perBin;
        }
        BuildAnalysisWindow(analysisHop, newFactor);
        BuildSynthesisWindow(newFactor);
        std::memcpy(Row(productWindow, 0), Row(analysisWindow, 0), sizeof(float) * static_cast<size_t>(N));
        vntfMul(Row(productWindow, 0), Row(synthesisWindow, 0), N);
        windowSumCountdown = N / 2 + synthesisHop;
        if (secondInputEnabled)
            BuildSecondInputHalf(synthesisHop, true);

        unityReturnPending = newFactor == 1.0f && !passThrough && hopCount > 0;
        requestedFactor = newFactor;
        synthesisHopSize = outputHopSize = synthesisHop;
        analysisHopSize = analysisHop;
        UpdateOnsetGain(synthesisHop);
        syncOffset = ComputeSyncOffset(syncPosition, analysisHop);
        if (hopCount == 0)
        {
            factor = newFactor;
            factorHop = analysisHop;
        }
    }
    if (requestedFactor != 1.0f)
        passThrough = false;
    return requestedFactor;
}

// Hamming^m: steeper windows for small hops keep the side lobes of stretched partials low.
// The window is left alone when the factor stays on the same side of 1.5 with a small hop.
void CPhaseVocoderV3::BuildAnalysisWindow(int analysisHop, float newFactor) noexcept
{
    const int N = frameSize;
    const bool smallHop = analysisHop <= N / 8;
    const int exponent = !smallHop ? 1 : (newFactor < 1.5f ? 4 : 3);
    const bool sameSide = (newFactor < 1.5f && factor > 0.0f && factor < 1.5f) ||
                          (newFactor >= 1.5f && factor >= 1.5f);
    if (smallHop && analysisHopSize < N / 4 && sameSide)
        return;
    FillPowerWindow(Row(analysisWindow, 0), exponent);
}

// Hamming-shaped window raised to `exponent` (at least 1), from the cosine table.
void CPhaseVocoderV3::FillPowerWindow(float* window, int exponent) const noexcept
{
    const int N = frameSize;
    const float* cosine = Row(cosineTable, 0);
    for (int i = 0; i < N; ++i)
    {
        const float w = 0.53836f - 0.46164f * cosine[i];
        float p = w;
        for (int k = 1; k < exponent; ++k)
            p *= w;
        window[i] = p;
    }
}

// Strong compression gets an asymmetric window (sharp rise h^10, slow fall h^3) so that the
// tighter overlap does not smear; otherwise the synthesis window follows the analysis window
// when the factor in effect is small, and stays as it is when it is not.
void CPhaseVocoderV3::BuildSynthesisWindow(float newFactor) noexcept
{
    const int N = frameSize;
    float* window = Row(synthesisWindow, 0);
    if (newFactor < 0.75f)
    {
        if (factor > 0.0f && factor < 1.0f)
            return;
        const float* cosine = Row(cosineTable, 0);
        for (int i = 0; i < N / 2; ++i)
        {
            const float h = 0.5f - 0.5f * cosine[i];
            float p = h;
            for (int k = 0; k < 9; ++k)
            {
                p *= h;
                if (p < kWindowFloor)
                {
                    p = 0.0f;
                    break;
                }
            }
            window[i] = p;
            window[N - 1 - i] = h * h * h;
        }
    }
    else if (factor < 0.75f)
    {
        std::memcpy(window, Row(analysisWindow, 0), sizeof(float) * static_cast<size_t>(N));
    }
}

// Sine window of 2*hop samples centred on N/2. The halves are rebuilt one hop apart after a
// hop change, so that frames already half overlapped keep the window they started with.
void CPhaseVocoderV3::BuildSecondInputHalf(int hop, bool upperHalf) noexcept
{
    const int N = frameSize;
    const int h = N / 2;
    hop = std::clamp(hop, 0, h);
    float* window = Row(secondInputWindow, 0);
    if (upperHalf)
    {
        std::memset(window + h, 0, sizeof(float) * static_cast<size_t>(h));
        secondWindowHigh = h;
        if (hop <= 1) // a one-sample sine window is its zero end
            return;
        secondWindowHigh = h + hop;
        const float step = kPi / static_cast<float>(2 * hop - 1);
        for (int k = 0; k < hop; ++k)
            window[h + hop - 1 - k] = std::sin(static_cast<float>(k) * step);
    }
    else
    {
        std::memset(window, 0, sizeof(float) * static_cast<size_t>(h));
        for (int j = 0; j < h; ++j)
            window[h - 1 - j] = window[h + j];
        secondWindowLow = h - (secondWindowHigh - h);
    }
}

// Gain that restores the level of an onset frame whose energy sits in less than half a frame
// of the output overlap.
void CPhaseVocoderV3::UpdateOnsetGain(int synthesisHop) noexcept
{
    const int h = frameSize / 2;
    const float* upper = Row(analysisWindow, 0) + h;
    const int covered = std::min(synthesisHop, h);
    float total = 0.0f;
    float part = 0.0f;
    for (int i = 0; i < h; ++i)
    {
        total += upper[i];
        if (i < covered)
            part += upper[i];
    }
    onsetGain = part > 0.0f ? std::min(4.0f, total / part) : 4.0f;
}

// Offset of the sync point from the hop grid, -Ha/2 .. Ha/2. Without a hop yet (analysis hop
// 0 between Reset and SetHopSizes) there is no grid and the offset is 0.
int CPhaseVocoderV3::ComputeSyncOffset(int position, int analysisHop) const noexcept
{
    if (analysisHop <= 0)
        return 0;
    const int64_t halfHop = analysisHop / 2;
    const int64_t offset = ((static_cast<int64_t>(position) + halfHop) % analysisHop) - halfHop;
    return static_cast<int>(std::max(offset, -halfHop));
}

// A synthesis frame keeps the input's time scale inside it: u samples after its centre it
// holds the input u samples after the analysis centre, where a stretch by the factor would
// want u / factor. Weighted by the product window, the overlap-add puts out a stationary
// partial's envelope from the input (1 / factor - 1) x the window's centroid earlier than its
// frame centres say. Symmetric windows lean half a sample; the steep-rise, slow-fall synthesis
// window of strong compression leans about 81 samples at N = 4096, a delay of 81 samples at
// factor 0.5 that the onset reset does not share.
double CPhaseVocoderV3::GetStationaryLag() const noexcept
{
    if (!fft || !(requestedFactor > 0.0f))
        return 0.0;
    const float* product = Row(productWindow, 0);
    const int h = frameSize / 2;
    double sum = 0.0, moment = 0.0;
    for (int i = 0; i < frameSize; ++i)
    {
        sum += product[i];
        moment += static_cast<double>(i - h) * product[i];
    }
    if (!(sum > 0.0))
        return 0.0;
    return moment / sum * (1.0 / static_cast<double>(requestedFactor) - 1.0);
}
