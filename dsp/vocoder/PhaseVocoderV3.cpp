#include "vocoder/PhaseVocoderV3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "vector/Lanes4.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kMinWindowSum = 1e-5f;

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

void ZeroSpan(float* p, int n) noexcept
{
    if (n > 0)
        vntfSetZero(p, n);
}

// Moves p[by .. length-1] to the front and zeroes the freed tail.
void ShiftLeft(float* p, int length, int by) noexcept
{
    by = std::clamp(by, 0, length);
    std::memmove(p, p + by, sizeof(float) * static_cast<size_t>(length - by));
    std::memset(p + length - by, 0, sizeof(float) * static_cast<size_t>(by));
}

template <class T>
void CreateZeroed(CTBuffer<T>& buffer, int rows, int length, int slack = 0)
{
    buffer.CreateSliding(rows, length, slack, true);
}
} // namespace

int CPhaseVocoderV3::CreateInstance(CPhaseVocoderV3** out, int frameSize, int analysisHop,
                                    int synthesisHop, float factor, int channels)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    return vntCreate(out, new (std::nothrow) CPhaseVocoderV3(), [&](CPhaseVocoderV3& vocoder) {
        return vocoder.Init(frameSize, analysisHop, synthesisHop, factor, channels);
    });
}

void CPhaseVocoderV3::DestroyInstance(CPhaseVocoderV3** p) noexcept
{
    vntDestroy(p);
}

CPhaseVocoderV3::CPhaseVocoderV3()
{
    vntfInitVectorOps(-1);
}

int CPhaseVocoderV3::Init(int frameSize_, int analysisHop, int synthesisHop, float factor_,
                          int channels)
{
    const int result = CreateTransform(frameSize_, channels);
    if (result != kVntOk)
        return result;

    const int N = frameSize_;
    const int M = N; // the transform is never zero-padded
    frameSize = N;
    halfFrameSize = N / 2;
    fftSize = M;
    numChannels = activeChannels = channels;
    analysisHopSize = std::clamp(analysisHop, 0, N);
    synthesisHopSize = outputHopSize = std::clamp(synthesisHop, 0, N);
    numBins = secondInputStartBin = M / 2;
    factor = requestedFactor = factor_;
    factorHop = inputSpacing = analysisHopSize;
    hopCount = numPeaks = stepKind = previousStepKind = windowSumCountdown = 0;
    syncPosition = syncOffset = transientOffset = historyNewest = 0;
    onsetGain = 1.0f;
    freezeMode = secondInputEnabled = false;
    syncEnabled = passThrough = true;

    try
    {
        CreateBuffers();
    }
    catch (...)
    {
        fft.reset(nullptr); // half-sized buffers: every later call becomes a no-op
        throw;
    }
    BuildTables();
    BuildSecondInputHalf(synthesisHopSize, true);
    BuildSecondInputHalf(synthesisHopSize, false);
    return kVntOk;
}

// Checks the sizes and replaces the transform; the rest of the state is the caller's.
int CPhaseVocoderV3::CreateTransform(int frameSize_, int channels)
{
    if (!IsPowerOfTwo(frameSize_) || frameSize_ < 16 || channels < 1)
        return kVntInvalidArgument;

    CFFT* transform = nullptr;
    const int result = CFFT::Create(&transform, frameSize_);
    if (result != kVntOk)
        return result;
    fft.reset(transform);
    return kVntOk;
}

// Every array starts zeroed, so nothing of an earlier life of the memory reaches the output.
void CPhaseVocoderV3::CreateBuffers()
{
    const int N = frameSize;
    const int C = numChannels;
    const int bins = N / 2 + 1;
    CreateZeroed(inputFrames, C, 2 * N, kSlideFrames * N);
    CreateZeroed(spectra, C, N + 1);
    CreateZeroed(secondInputFrames, C, N);
    CreateZeroed(secondFrameExtent, 2, C);
    std::fill_n(Row(secondFrameExtent, 0), C, N / 2);
    std::fill_n(Row(secondFrameExtent, 1), C, N / 2);
    CreateZeroed(outputAccumulators, C, 2 * N, kSlideFrames * N);
    CreateZeroed(analysisPhases, C, bins);
    CreateZeroed(synthesisPhases, C, bins);
    CreateZeroed(heldMagnitudes, C, bins);
    CreateZeroed(secondOutputAccumulators, C, 2 * N, kSlideFrames * N);
    CreateZeroed(magnitudes, C, bins);
    CreateZeroed(magnitudeHistory, kHistoryRows, bins);
    CreateZeroed(synthesisFrame, 1, N);
    CreateZeroed(transientStates, 1, N / 2);
    CreateZeroed(previousStates, 1, N / 2);
    CreateZeroed(currentPhase, 1, bins);
    for (CTBuffer<float>* b : {&regionFlux, &peakCentroids, &peakIncrements, &peakCos, &peakSin,
                               &phaseAdvance, &regionEnergy, &peakPhases})
        CreateZeroed(*b, 1, N / 2);
    for (CTBuffer<float>* b : {&reassignment, &expectedAdvance, &analysisWindow, &synthesisWindow,
                               &productWindow, &cosineTable, &secondInputWindow, &secondInputMask,
                               &mainMask, &timeRamp})
        CreateZeroed(*b, 1, N);
    // Rows: the frame being transformed, channel 0's windowed frame for the onset search, and
    // the second input's windowed frame.
    CreateZeroed(workFrames, 3, N);
    secondWrittenLow = secondWrittenHigh = 0;
    CreateZeroed(regionTerms, 1, 2 * N);
    CreateZeroed(normalisation, 2, N);
    CreateZeroed(sinCosScratch, 3, N / 2);
    CreateZeroed(peakList, 1, N / 2);
    CreateZeroed(binTargets, 1, N / 2);
    CreateZeroed(peakScratch, 1, N / 2);
    CreateZeroed(lockTable, 1, N / 2 + kLockRunBlock);
    CreateZeroed(phaseBins, 1, N / 2);
    CreateZeroed(phaseScratch, 2, N + 2);
}

// ShiftLeft on a frame of a sliding row: the row's start moves on, and the samples that
// enter the frame's end are zeroed.
void CPhaseVocoderV3::SlideLeft(CTBuffer<float>& rows, int channel, int by) noexcept
{
    const int N = frameSize;
    by = std::clamp(by, 0, N);
    rows.Slide(channel, by, N - by);
    std::memset(Row(rows, channel) + N - by, 0, sizeof(float) * static_cast<size_t>(by));
}

void CPhaseVocoderV3::Reset() noexcept
{
    if (!fft)
        return;
    const int N = frameSize;
    halfFrameSize = N / 2;
    numBins = secondInputStartBin = fftSize / 2;
    analysisHopSize = synthesisHopSize = outputHopSize = 0; // next SetHopSizes always rebuilds
    hopCount = numPeaks = stepKind = previousStepKind = windowSumCountdown = 0;
    syncPosition = syncOffset = 0;
    factor = 0.0f;
    factorHop = inputSpacing = 0;
    freezeMode = secondInputEnabled = false;
    passThrough = syncEnabled = true;
    unityReturnPending = false;
    secondInputBins = 0;
    spliceStartBin = -1;
    lostZoneStart = -1;
    historyNewest = 0;

    inputFrames.Clear();
    secondInputFrames.Clear();
    std::fill_n(Row(secondFrameExtent, 0), numChannels, N / 2);
    std::fill_n(Row(secondFrameExtent, 1), numChannels, N / 2);
    outputAccumulators.Clear();
    analysisPhases.Clear();
    synthesisPhases.Clear();
    heldMagnitudes.Clear();
    secondOutputAccumulators.Clear();
    normalisation.Clear();
    transientStates.Clear();
    previousStates.Clear();
    magnitudeHistory.Clear();
    peakList.Clear();
    binTargets.Clear();
    peakScratch.Clear();
    // A tiny positive running sum keeps the first gains finite without a branch.
    std::fill_n(Row(normalisation, 1), N, FLT_MIN);
    BuildSecondInputHalf(0, true);
    BuildSecondInputHalf(0, false);
}

void CPhaseVocoderV3::SetActiveChannels(int channels) noexcept
{
    activeChannels = std::clamp(channels, std::min(1, numChannels), numChannels);
}

void CPhaseVocoderV3::SetFreezeMode(bool freeze) noexcept
{
    if (freeze)
        passThrough = unityReturnPending = false;
    else if (freezeMode)
        // A freeze that ends at a factor of exactly 1 leaves its phases on the signal for good,
        // as another factor would, and changes no hop that would arm the return: arm it here.
        unityReturnPending = requestedFactor == 1.0f && !passThrough && hopCount > 0;
    freezeMode = freeze;
}

void CPhaseVocoderV3::SetNumBins(int bins) noexcept
{
    numBins = std::clamp(bins, 1, fftSize / 2);
}

void CPhaseVocoderV3::SetSyncPosition(int position, bool enabled) noexcept
{
    syncPosition = position;
    syncEnabled = enabled;
    syncOffset = ComputeSyncOffset(position, analysisHopSize);
}

int CPhaseVocoderV3::ProcessStep(float** in, float** secondIn, float** out, int step) noexcept
{
    int kind = 0;
    int channel = 0;
    if (BeginStep(in, step, kind, channel))
    {
        RunStep(in, secondIn, out, kind, channel);
        previousStepKind = stepKind;
    }
    return outputHopSize;
}

// Decodes a step number and handles the steps that need no stage: empty steps, input-only
// steps and steps for a channel that does not exist. Returns true when the caller must run
// stage `kind` on `channel` and then record stepKind as the previous kind.
bool CPhaseVocoderV3::BeginStep(float** in, int step, int& kind, int& channel) noexcept
{
    if (!fft)
        return false;
    if (step < -511)
    {
        stepKind = kEmptyStepKind;
        previousStepKind = kAfterInputOnly;
        return false;
    }
    if (step < 0)
    {
        const int inputChannel = -1 - step;
        if (inputChannel >= activeChannels)
            return false;
        stepKind = 0;
        ShiftInput(inputChannel, in ? in[inputChannel] : nullptr);
        previousStepKind = kAfterInputOnly;
        return false;
    }
    const unsigned s = static_cast<unsigned>(step);
    kind = static_cast<int>(s % kStepsPerChannel);
    channel = static_cast<int>(s / kStepsPerChannel);
    if (channel >= activeChannels)
        return false;
    stepKind = kind;
    return true;
}

void CPhaseVocoderV3::RunStep(float** in, float** secondIn, float** out, int kind,
                              int channel) noexcept
{
    const bool useSecondInput = secondInputEnabled && secondIn != nullptr;
    switch (kind)
    {
    case 0:
        ShiftInput(channel, in ? in[channel] : nullptr);
        Analyse(channel);
        break;
    case 1:
        // The other channels' phases wait for step 3, which needs only a few of them.
        if (channel == 0)
            MeasureMagnitudesAndPhases(channel);
        else
            MeasureMagnitudes(channel);
        if (useSecondInput)
            AnalyseSecondInput(channel, secondIn[channel]);
        break;
    case 2:
        if (channel == 0)
        {
            numPeaks = PickPeaks();
            ++hopCount;
        }
        break;
    case 3:
        PropagatePhases(channel, useSecondInput && channel == 0);
        if (useSecondInput)
        {
            vntfMul(Row(workFrames, 0), Row(secondInputMask, 0), fftSize);
            vntfMul(Row(synthesisFrame, 0), Row(mainMask, 0), fftSize);
        }
        break;
    default:
        Synthesise(channel, out ? out[channel] : nullptr, useSecondInput);
        break;
    }
}

void CPhaseVocoderV3::ShiftInput(int channel, const float* in) noexcept
{
    const int N = frameSize;
    const int hop = analysisHopSize;
    inputFrames.Slide(channel, hop, N - hop);
    float* frame = Row(inputFrames, channel);
    if (in != nullptr)
        std::memcpy(frame + N - hop, in, sizeof(float) * static_cast<size_t>(hop));
    else
        std::memset(frame + N - hop, 0, sizeof(float) * static_cast<size_t>(hop));
    if (channel != 0)
        return;
    inputSpacing = hop;
    if (syncPosition > -N / 2)
        syncPosition -= hop;
}

void CPhaseVocoderV3::Analyse(int channel) noexcept
{
    const int M = fftSize;
    const int h = frameSize / 2;
    float* work = Row(workFrames, 0);
    // Channel 0's reassignment pass overwrites the second row with its frame; after another
    // channel's analysis the row counts as silent (LocateOnset reads it so) without a pass
    // that clears it.
    if (channel != 0)
        keptFrameSilent = true;
    // Zero-phase windowing: the frame centre lands on sample 0; the two halves fill the
    // whole frame (the transform is never zero-padded).
    // Copy and window in one pass: the same product per sample as windowing a copy.
    const float* frame = Row(inputFrames, channel);
    const float* window = Row(analysisWindow, 0);
    for (int i = 0; i < h; ++i)
        work[i] = frame[h + i] * window[h + i];
    for (int i = 0; i < h; ++i)
        work[M - h + i] = frame[i] * window[i];

    float* spectrum = Row(spectra, channel);
    fft->Forward(spectrum, work);
    vntfMulConst(spectrum, 1.0f / static_cast<float>(M), M);
    if (channel == 0)
        AnalyseReassignment();
}

// reassignment[i] = Re(Xt[i] conj X[i]), Xt the spectrum of the frame weighted by time
// (-1 .. 1 across the frame); its sum over a region is that region's energy-time centroid.
void CPhaseVocoderV3::AnalyseReassignment() noexcept
{
    const int M = fftSize;
    const int h = frameSize / 2;
    float* work = Row(workFrames, 0);
    float* kept = Row(workFrames, 1);
    const float* ramp = Row(timeRamp, 0);
    keptFrameSilent = false;
    // The frame is kept in the second row and weighted in place, in one pass.
    for (int i = 0; i < h; ++i)
    {
        kept[i] = work[i];
        work[i] = work[i] * ramp[h + i];
    }
    for (int i = M - h; i < M; ++i)
    {
        kept[i] = work[i];
        work[i] = work[i] * ramp[i - (M - h)];
    }

    float* rea = Row(reassignment, 0);
    fft->Forward(rea, work);
    // Scaling, product and the sum of each bin's two products in one pass, in place: bin i's
    // floats lie at 2i and 2i+1, past every slot a block has written before them.
    const float scale = 1.0f / static_cast<float>(M);
    const float* spectrum = Row(spectra, 0);
    rea[0] = rea[0] * scale * spectrum[0];
    using vnt::V4;
    using vnt::Load4;
    const V4 scale4 = {scale, scale, scale, scale};
    int i = 1;
    for (; i + 4 <= M / 2; i += 4)
    {
        const V4 lo = Load4(rea + 2 * i) * scale4 * Load4(spectrum + 2 * i);
        const V4 hi = Load4(rea + 2 * i + 4) * scale4 * Load4(spectrum + 2 * i + 4);
        const V4 sum = __builtin_shufflevector(lo, hi, 0, 2, 4, 6) + __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
        std::memcpy(rea + i, &sum, sizeof(sum));
    }
    for (; i < M / 2; ++i)
        rea[i] = rea[2 * i] * scale * spectrum[2 * i] + rea[2 * i + 1] * scale * spectrum[2 * i + 1];
}

void CPhaseVocoderV3::MeasureMagnitudesAndPhases(int channel) noexcept
{
    const int half = fftSize / 2;
    float* spectrum = Row(spectra, channel);
    float* phase = Row(currentPhase, 0);
    float* mag = Row(magnitudes, channel);
    vntfPhase(phase, spectrum, half);
    vntfMagnitude(mag, spectrum, half);
    mag[0] = 0.5f * std::fabs(spectrum[0]);
    mag[half] = 0.5f * std::fabs(spectrum[1]);
    if (channel == 0)
        TrackPhaseAdvance();
    phase[0] = spectrum[0] >= 0.0f ? 0.0f : kPi;
    phase[half] = spectrum[1] >= 0.0f ? 0.0f : kPi;
    std::memcpy(Row(analysisPhases, channel), phase, sizeof(float) * static_cast<size_t>(half + 1));
}

void CPhaseVocoderV3::MeasureMagnitudes(int channel) noexcept
{
    const int half = fftSize / 2;
    const float* spectrum = Row(spectra, channel);
    float* mag = Row(magnitudes, channel);
    vntfMagnitude(mag, spectrum, half);
    mag[0] = 0.5f * std::fabs(spectrum[0]);
    mag[half] = 0.5f * std::fabs(spectrum[1]);
}

// Unwrapped phase advance of every bin of channel 0 over one analysis hop, and the magnitude
// history that the onset test compares against.
void CPhaseVocoderV3::TrackPhaseAdvance() noexcept
{
    const int half = fftSize / 2;
    float* advance = Row(phaseAdvance, 0);
    const float* expected = Row(expectedAdvance, 0);
    std::memcpy(advance, Row(currentPhase, 0), sizeof(float) * static_cast<size_t>(half));
    vntfSub(advance, Row(analysisPhases, 0), half);
    vntfSub(advance, expected, half);
    vntfWrapPhase(advance, advance, half);
    advance[0] = 0.0f;
    vntfAdd(advance, expected, half);

    historyNewest = (historyNewest + kHistoryRows - 1) % kHistoryRows;
    std::memcpy(HistoryRow(0), Row(magnitudes, 0), sizeof(float) * static_cast<size_t>(half + 1));
}

float* CPhaseVocoderV3::HistoryRow(int age) noexcept
{
    return Row(magnitudeHistory, (historyNewest + age) % kHistoryRows);
}

void CPhaseVocoderV3::AnalyseSecondInput(int channel, const float* secondIn) noexcept
{
    const int N = frameSize;
    const int M = fftSize;
    if (channel == 0)
    {
        // DC and Nyquist pass in both masks: the second input's are added to the vocoder's.
        float* mask = Row(secondInputMask, 0);
        vntfSetZero(mask, M);
        mask[0] = mask[1] = 1.0f;
        std::fill_n(Row(mainMask, 0), M, 1.0f);
    }
    const int hop = std::min(synthesisHopSize, N / 2);
    float* frame = Row(secondInputFrames, channel);
    if (secondIn != nullptr)
        std::memcpy(frame + N / 2, secondIn, sizeof(float) * static_cast<size_t>(hop));
    else
        std::memset(frame + N / 2, 0, sizeof(float) * static_cast<size_t>(hop));
    int& frameLow = Row(secondFrameExtent, 0)[channel];
    int& frameHigh = Row(secondFrameExtent, 1)[channel];
    frameLow = std::min(frameLow, N / 2);
    frameHigh = std::max(frameHigh, N / 2 + hop);
    // The windowed frame; where both the frame and the window are zero, so is the product. Its
    // row is zero outside the span the last frame wrote: only what of that span lies outside
    // this one is cleared.
    const int low = std::min(frameLow, secondWindowLow);
    const int high = std::max(frameHigh, secondWindowHigh);
    float* windowed = Row(workFrames, 2);
    ZeroSpan(windowed + secondWrittenLow, std::min(secondWrittenHigh, low) - secondWrittenLow);
    const int from = std::max(secondWrittenLow, high);
    ZeroSpan(windowed + from, secondWrittenHigh - from);
    std::memcpy(windowed + low, frame + low, sizeof(float) * static_cast<size_t>(high - low));
    if (high > low)
        vntfMul(windowed + low, Row(secondInputWindow, 0) + low, high - low);
    secondWrittenLow = low;
    secondWrittenHigh = high;
    float* work = Row(workFrames, 0);
    fft->Forward(work, windowed);
    vntfMulConst(work, 1.0f / static_cast<float>(M), M);
}

void CPhaseVocoderV3::Synthesise(int channel, float* out, bool useSecondInput) noexcept
{
    const int N = frameSize;
    const int h = N / 2;
    float* frame = Row(synthesisFrame, 0);
    fft->Inverse(frame, passThrough ? Row(spectra, channel) : frame);

    // Undo the zero-phase rotation while windowing and overlap-adding.
    float* acc = Row(outputAccumulators, channel);
    const float* window = Row(synthesisWindow, 0);
    vntfMulAdd(acc, frame + h, window, h);
    vntfMulAdd(acc + h, frame, window + h, h);

    if (channel == 0)
        UpdateNormalisation();
    vntfMul(acc, Row(normalisation, 0), synthesisHopSize);
    if (useSecondInput)
        SynthesiseSecondInput(channel);

    const int hop = outputHopSize;
    if (out != nullptr)
        std::memcpy(out, acc, sizeof(float) * static_cast<size_t>(hop));
    SlideLeft(outputAccumulators, channel, hop);

    if (channel == activeChannels - 1 && secondInputEnabled && windowSumCountdown == N / 2)
        BuildSecondInputHalf(synthesisHopSize, false);
}

// The gain row follows the running sum of window products until the sum has settled after a
// hop change (N/2 + Hs + N/2 samples' worth of hops); then it stays as it is.
void CPhaseVocoderV3::UpdateNormalisation() noexcept
{
    const int N = frameSize;
    if (windowSumCountdown <= -N / 2)
        return;
    float* gain = Row(normalisation, 0);
    float* sum = Row(normalisation, 1);
    vntfAdd(sum, Row(productWindow, 0), N);
    for (int i = 0; i < synthesisHopSize; ++i)
        gain[i] = 1.0f / std::max(sum[i], kMinWindowSum);
    ShiftLeft(sum, N, outputHopSize);
    windowSumCountdown -= outputHopSize;
}

void CPhaseVocoderV3::SynthesiseSecondInput(int channel) noexcept
{
    const int N = frameSize;
    float* work = Row(workFrames, 0);
    fft->Inverse(work, work);
    // Outside the window the windowed frame is zero, which leaves the accumulator as it is
    // (a sum that starts at +0 never holds -0).
    const int low = secondWindowLow;
    const int high = secondWindowHigh;
    float* acc2 = Row(secondOutputAccumulators, channel);
    if (high > low)
    {
        vntfMul(work + low, Row(secondInputWindow, 0) + low, high - low);
        vntfAdd(acc2 + low, work + low, high - low);
    }
    if (!passThrough)
        vntfAdd(Row(outputAccumulators, channel), acc2, synthesisHopSize);
    // Shifted by the output hop; the upper half, where the samples that enter lie, is cleared.
    const int by = std::clamp(outputHopSize, 0, N);
    secondOutputAccumulators.Slide(channel, by, N - by);
    const int cleared = std::min(N - by, N / 2);
    std::memset(Row(secondOutputAccumulators, channel) + cleared, 0, sizeof(float) * static_cast<size_t>(N - cleared));

    MoveSecondInputFrame(channel, std::min(synthesisHopSize, N / 2));
}

// The upper half of the frame moves down by a hop and is then cleared. Past its extent the
// frame is zero, so only the part before that is moved.
void CPhaseVocoderV3::MoveSecondInputFrame(int channel, int hop) noexcept
{
    const int h = frameSize / 2;
    float* frame = Row(secondInputFrames, channel);
    int& frameLow = Row(secondFrameExtent, 0)[channel];
    int& frameHigh = Row(secondFrameExtent, 1)[channel];
    const int n = std::clamp(frameHigh - h, 0, h);
    std::memmove(frame + h - hop, frame + h, sizeof(float) * static_cast<size_t>(n));
    if (n < hop) // where the zeros past the extent would have landed
        std::memset(frame + h - hop + n, 0, sizeof(float) * static_cast<size_t>(hop - n));
    std::memset(frame + h, 0, sizeof(float) * static_cast<size_t>(n));
    frameLow = std::min(frameLow, h - hop);
    frameHigh = h;
}
