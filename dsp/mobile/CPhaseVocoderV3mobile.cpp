/*
 * Runs the mobile phase vocoder's per-channel steps over buffers that Init creates once. Init
 * creates the transform, the buffers and a cosine table, and Reset zeroes the streaming state in
 * place. ProcessStep lets BeginStep choose a step kind and a channel, and RunStep then dispatches
 * to one of five steps: input shift with analysis, magnitudes and phases, peak picking, phase
 * propagation, or synthesis. Synthesise overlap-adds one inverse frame into the channel's
 * accumulator, scales the finished hop by the precomputed gain and hands it out.
 */
#include "mobile/CPhaseVocoderV3mobile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

int CPhaseVocoderV3mobile::Init(int frameSize_, int analysisHop, int synthesisHop, float factor_,
                                int channels)
{
    const int result = CreateTransform(frameSize_, channels);
    if (result != kVntOk)
        return result;

    const int N = frameSize_;
    frameSize = N;
    halfFrameSize = N / 2;
    fftSize = N; // the transform is never zero-padded
    numChannels = activeChannels = channels;
    // The hops are clamped to 0..N here, while SetHopSizes clamps them to 1..N.
    analysisHopSize = std::clamp(analysisHop, 0, N);
    synthesisHopSize = outputHopSize = std::clamp(synthesisHop, 0, N);
    numBins = N / 2;
    factor = requestedFactor = factor_;
    factorHop = inputSpacing = analysisHopSize;
    hopCount = numPeaks = stepKind = previousStepKind = 0;
    historyNewest = 0;
    freezeMode = false;
    windowsBuilt = false;

    try
    {
        CreateBuffers();
    }
    catch (...)
    {
        fft.reset(nullptr); // half-sized buffers: every later call becomes a no-op
        // The caller still receives the allocation failure after the transform is dropped.
        throw;
    }
    float* cosine = Row(cosineTable, 0);
    // The table holds one full cosine period with both ends included: for N = 16 the step is
    // 2*pi/15, so cosine[0] and cosine[15] are both 1.
    const float step = kTwoPi / static_cast<float>(N - 1);
    for (int i = 0; i < N; ++i)
        cosine[i] = std::cos(static_cast<float>(i) * step);
    return kVntOk;
}

// Only the buffers this vocoder reads; the rest of the shared set stays empty.
void CPhaseVocoderV3mobile::CreateBuffers()
{
    const int N = frameSize;
    const int C = numChannels;
    // Packed real spectra hold N/2 + 1 bins, so the per-bin rows are one longer than the
    // half-frame rows.
    const int bins = N / 2 + 1;
    inputFrames.CreateSliding(C, 2 * N, kSlideFrames * N, true);
    spectra.Create(C, N + 1, true);
    outputAccumulators.CreateSliding(C, 2 * N, kSlideFrames * N, true);
    analysisPhases.Create(C, bins, true);
    synthesisPhases.Create(C, bins, true);
    magnitudes.Create(C, bins, true);
    magnitudeHistory.Create(kHistoryRows, bins, true);
    synthesisFrame.Create(1, N, true);
    transientStates.Create(1, N / 2, true);
    referenceAnalysisPhases.Create(1, bins, true);
    referenceSynthesisPhases.Create(1, bins, true);
    currentPhase.Create(1, bins, true);
    for (CTBuffer<float>* b : {&regionFlux, &peakIncrements, &peakCos, &peakSin, &phaseAdvance, &peakPhases})
        b->Create(1, N / 2, true);
    workFrames.Create(2, N, true);
    for (CTBuffer<float>* b : {&expectedAdvance, &analysisWindow, &synthesisWindow, &outputGain, &cosineTable})
        b->Create(1, N, true);
    sinCosScratch.Create(3, N / 2, true);
    peakList.Create(1, N / 2, true);
    binTargets.Create(1, N / 2, true);
    peakScratch.Create(1, N / 2, true);
    lockTable.Create(1, N / 2 + kLockRunBlock, true);
}

void CPhaseVocoderV3mobile::Reset() noexcept
{
    // Without a transform, Init did not finish and there is nothing to clear.
    if (!fft)
        return;
    halfFrameSize = frameSize / 2;
    numBins = fftSize / 2;
    analysisHopSize = synthesisHopSize = outputHopSize = 0; // next SetHopSizes always applies
    hopCount = numPeaks = stepKind = previousStepKind = 0;
    factorHop = inputSpacing = 0;
    historyNewest = 0;
    syncPosition = 0;
    freezeMode = false;

    for (CTBuffer<float>* b :
         {&inputFrames, &spectra, &outputAccumulators, &analysisPhases, &synthesisPhases, &magnitudes,
          &magnitudeHistory, &synthesisFrame, &referenceAnalysisPhases, &referenceSynthesisPhases,
          &currentPhase, &regionFlux, &peakIncrements, &peakCos, &peakSin, &phaseAdvance, &workFrames,
          &sinCosScratch, &peakPhases})
        b->Clear();
    transientStates.Clear();
    peakList.Clear();
    binTargets.Clear();
    peakScratch.Clear();
}

int CPhaseVocoderV3mobile::ProcessStep(float** in, float** out, int step) noexcept
{
    int kind = 0;
    int channel = 0;
    if (BeginStep(in, step, kind, channel))
    {
        RunStep(in, out, kind, channel);
        // PropagatePhases compares against this value and runs the onset test only when the step
        // kind has risen since the previous step.
        previousStepKind = stepKind;
    }
    // The output hop is returned even when BeginStep runs no step.
    return outputHopSize;
}

void CPhaseVocoderV3mobile::RunStep(float** in, float** out, int kind, int channel) noexcept
{
    switch (kind)
    {
    case 0:
        ShiftInput(channel, in ? in[channel] : nullptr);
        Analyse(channel); // without the reassignment transform (overridden away)
        break;
    case 1:
        MeasureMagnitudesAndPhases(channel);
        break;
    case 2:
        // Peaks are picked once per hop from channel 0, and every channel uses them. hopCount
        // gates the onset test and tells SetHopSizes that overlap is pending.
        if (channel == 0)
        {
            numPeaks = PickPeaks();
            ++hopCount;
        }
        break;
    case 3:
        PropagatePhases(channel);
        break;
    default:
        Synthesise(channel, out ? out[channel] : nullptr);
        break;
    }
}

// At a factor of exactly 1 the analysis spectrum goes back unchanged, so that the gain's
// normalisation makes the output the input delayed.
void CPhaseVocoderV3mobile::Synthesise(int channel, float* out) noexcept
{
    const int N = frameSize;
    const int h = N / 2;
    float* frame = Row(synthesisFrame, 0);
    const bool unchanged = factor == 1.0f && !freezeMode;
    // In every other case the frame already holds the spectrum that PropagatePhases rotated, and
    // it is inverted in place.
    fft->Inverse(frame, unchanged ? Row(spectra, channel) : frame);

    // Undo the zero-phase rotation while windowing and overlap-adding.
    float* acc = Row(outputAccumulators, channel);
    const float* window = Row(synthesisWindow, 0);
    // The halves swap. For N = 16, frame[8..15] times window[0..7] goes into acc[0..7], and
    // frame[0..7] times window[8..15] goes into acc[8..15].
    vntfMulAdd(acc, frame + h, window, h);
    vntfMulAdd(acc + h, frame, window + h, h);
    // Only the first synthesis-hop samples have received every overlapping frame, so only they get
    // their normalising gain before output.
    vntfMul(acc, Row(outputGain, 0), std::min(synthesisHopSize, N));

    const int hop = outputHopSize;
    if (out != nullptr)
        std::memcpy(out, acc, sizeof(float) * static_cast<size_t>(hop));
    // The accumulator slides by the hop just output, so the next frame's overlap-add starts at the
    // samples still pending.
    SlideLeft(outputAccumulators, channel, hop);
}
