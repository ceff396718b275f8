// Hybrid core: the steps of a cycle, the start of a stream and the step and input counts
// the streaming wrapper plans with.
//
// workBuffer carries a cycle's signal from stage to stage: the splitter's high band, then the
// stretched high band (outputBlockSize frames), then, hop by hop, the nested engine's output,
// which overwrites the high band it has just taken as its second input.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/CTessalineEffV3Core.h"
#include "engine/CTessalineV3Direct.h"
#include "formant/FFTSplitV3.h"
#include "hybrid/CTessalineProCore.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "vector/VectorOps.h"

namespace
{
// Bound of GetNumOfProcessSteps' look-ahead, far beyond any real request.
constexpr int kMaxSimulatedCycles = 1 << 20;
} // namespace

int CTessalineProCore::ProcessStep(float** in, float**, float** out, int step) noexcept
{
    return ProcessStep(in, out, step);
}

int CTessalineProCore::ProcessStep(float** in, float** out, int step) noexcept
{
    const int b = GetNumOfProcessSteps(0);
    currentStep = (step + 1) % b;
    switch (step)
    {
    case 0:
        SplitInput(in);
        return 0;
    case 1:
        PlaceMarks();
        return 0;
    case 2:
        StretchHighBand();
        return 0;
    default:
        break;
    }
    // A step count that shrank inside the cycle still ends it.
    if (step >= b - 1)
        return FinishCycle(out);
    if (!inputMissing)
        RunNestedStep(in, step);
    return 0;
}

// Step 0: formant correction and band split of one input block; the full band waits in the
// queue for the nested engine.
void CTessalineProCore::SplitInput(float** in) noexcept
{
    const int frames = GetInputBlockSize();
    splitterFrames = bandSplitter->Process(in, fullBandBuffer.data, workBuffer.data, frames, 0);
    fullBandQueue.SetSource(fullBandBuffer.data, splitterFrames);
    UpdateSecondInput();
    nestedOutputOffset = 0;
}

// The pitch-synchronous band is spliced in only while the nested engine runs a single
// stage at hops of its own choosing and is not frozen with analysis.
void CTessalineProCore::UpdateSecondInput() noexcept
{
    if (nestedCore->GetNumOfStages() > 1 || nestedCore->IsFreezeAnalysing() || hopSizeFactor > 1.0f)
        nestedCore->EnableSecondInput(false);
    else if (nestedCore->GetCurrentStage() == 0)
        nestedCore->EnableSecondInput(true);
}

// Step 1: pitch marks on the high band; the front of the list is dropped once the synthesis
// has left it behind, so the reserved list never grows.
void CTessalineProCore::PlaceMarks() noexcept
{
    psolaAnalysis->Process(workBuffer.data, splitterFrames);
    if (pitchMarks->GetCount() > kMarkTrimCount && psolaSynthesis->GetPreviousMarkIndex() > kMarkTrimStep)
    {
        pitchMarks->KeepLast(pitchMarks->GetCount() - kMarkTrimStep);
        psolaSynthesis->ShiftMarkIndices(-kMarkTrimStep);
    }
}

// Step 2: the high band stretched to one output block. Its input time is the centre of the
// nested frame whose output this cycle's second input meets (the nested engine's input
// position one analysis hop ahead), moved by the two stretchers' own lags: neither puts a
// stationary envelope out at the time its frames or grains stand for (the vocoder by its
// product window's lean, the grains by their crossfade's), and the bands would meet up to 80
// frames apart under strong compression and about 8 apart at pitch 1.5 to 2.
//
// What stays belongs to the grains: each output period takes the whole grain of the mark
// nearest its input time, so a steady note's high band keeps an offset set by where its
// periods fall against the output (up to half a mark spacing at pitch 0.5, a sixth of one at
// 0.75 and 1.5), which averages out only over notes; and nothing ties the grains' fine
// structure to the vocoder's phases, so a partial within a few bins of the crossover, taken
// partly from each path, sums with whatever phase difference the two gave it.
void CTessalineProCore::StretchHighBand() noexcept
{
    const int64_t centre = innerEngine->GetUncorrectedInputPosition() + nestedCore->GetAnalysisHopSize();
    const double position = static_cast<double>(centre) + psolaSynthesis->GetStretchLag() - vocoderLag;
    psolaSynthesis->SetInputPosition(position);
    psolaSynthesis->SetOutputBlockOnly(outputBlockSize);
    const int result = psolaSynthesis->Process(workBuffer.data, splitterFrames, workBuffer.data);
    if (result < 0)
    {
        // No mark to build grains from: the cycle's high band is silence, never the
        // unstretched band or what the buffer held before.
        SilenceWork(0, outputBlockSize);
        ++missingMarkCycles;
    }
    splitterFrames = 0;
    inputMissing = false;
    nestedStepOffset = kFixedSteps - 1;
}

// Steps 3 .. b - 2: per nested hop, input with its second input and the first step, the
// nested steps, then the hop's output into workBuffer where its second input came from.
void CTessalineProCore::RunNestedStep(float** in, int step) noexcept
{
    const int k = (step - nestedStepOffset) % (nestedSteps + 1);
    const int hop = synthesisHopSize;
    if (k == 0)
    {
        const int frames = innerEngine->GetFramesNeeded();
        const bool roomForHop = nestedOutputOffset + hop <= workBuffer.length;
        if (!roomForHop || (frames > 0 && !fullBandQueue.GetData(in, frames)))
        {
            inputMissing = true;
            SilenceWork(nestedOutputOffset, outputBlockSize);
            return;
        }
        float* second[CFFTSplitV3::kMaxChannels];
        for (int c = 0; c < activeChannels; ++c)
            second[c] = workBuffer.data[c] + nestedOutputOffset;
        innerEngine->SetInput(in, second, frames);
        innerEngine->ProcessStep();
        return;
    }
    if (k < nestedSteps)
    {
        innerEngine->ProcessStep();
        return;
    }
    float* target[CFFTSplitV3::kMaxChannels];
    for (int c = 0; c < activeChannels; ++c)
        target[c] = workBuffer.data[c] + nestedOutputOffset;
    const int produced = std::max(innerEngine->GetOutput(target), 0);
    // A hop that came out short leaves silence, not the high band it replaced.
    SilenceWork(nestedOutputOffset + produced, nestedOutputOffset + hop);
    nestedStepOffset += nestedSteps + 1;
    nestedSteps = innerEngine->GetNumOfProcessSteps();
    nestedOutputOffset += hop;
}

// Step b - 1: the output block resampled by the pitch factor with the position correction.
int CTessalineProCore::FinishCycle(float** out) noexcept
{
    currentStep = 0;
    fullBandQueue.Commit();
    RefreshNestedSteps();
    firstFactorPending = false;
    // What no nested hop wrote in this cycle (a dry queue, a factor change inside the
    // cycle) goes out as silence, never as the high band or an older cycle's output.
    SilenceWork(nestedOutputOffset, outputBlockSize);
    CyclePositions p{correctedPosition, nominalPosition, resamplerLead, 0.0};
    const float g = GetPositionCorrectionFactor(p.corrected - p.nominal);
    currentStretchFactor = g;
    outputPosition += static_cast<float>(outputBlockSize) / pitchFactor;
    const int produced = ResampleOutput(workBuffer.data, CycleOutputFrames(), out, g);
    p.read = outputResampler.GetPosition();
    EndCyclePositions(p, g, produced);
    correctedPosition = p.corrected;
    nominalPosition = p.nominal;
    resamplerLead = p.lead;
    return produced;
}

int CTessalineProCore::CycleOutputFrames() const noexcept
{
    return std::min(outputBlockSize, workBuffer.length);
}

// The positions at a cycle's end, for the cycle that ran and for the look-ahead's: the
// nominal position moves by the block at the pitch factor, the corrected one by the frames
// the resampler really wrote and where it will read next (p.read), not the nominal block / g:
// whole output frames and a read position carried across blocks would otherwise leave a part
// of a frame unaccounted for at every factor change, and the stream off its latency once the
// factor is back.
void CTessalineProCore::EndCyclePositions(CyclePositions& p, float g, int produced) const noexcept
{
    p.nominal += static_cast<float>(outputBlockSize) / pitchFactor;
    const double lead = p.read / g;
    p.corrected += produced - lead + p.lead;
    p.lead = lead;
}

void CTessalineProCore::SilenceWork(int from, int to) noexcept
{
    to = std::min(to, workBuffer.length);
    from = std::max(from, 0);
    if (from >= to)
        return;
    for (int c = 0; c < activeChannels; ++c)
        vntfSetZero(workBuffer.data[c] + from, to - from);
}

int CTessalineProCore::ResampleOutput(float** in, int frames, float** out, float factor) noexcept
{
    return outputResampler.Process(in, frames, out, factor);
}

// Start of a stream: one input block through the splitter, the mark analysis and the
// synthesis (input only), and its full band into the nested core without synthesis.
void CTessalineProCore::PreAnalyse(float** in) noexcept
{
    const int frames = GetInputBlockSize();
    const int produced = bandSplitter->Process(in, fullBandBuffer.data, workBuffer.data, frames, 0);
    psolaAnalysis->Process(workBuffer.data, produced);
    psolaSynthesis->SetOutputBlockOnly(0);
    psolaSynthesis->Process(workBuffer.data, produced, workBuffer.data);
    fullBandQueue.SetSource(fullBandBuffer.data, produced);
    const int hop = nestedCore->GetAnalysisHopSize();
    while (hop > 0 && fullBandQueue.GetData(workBuffer.data, hop))
        nestedCore->PreAnalyse(workBuffer.data);
    fullBandQueue.Commit();
}

int CTessalineProCore::GetNumOfProcessSteps(int frames) noexcept
{
    if (frames == 0)
        return cycleNestedSteps + stepsPerCycle;
    // Simulated cycles until more than `frames` output frames are out, each ending as a real
    // cycle does: the resampler's frames counted from its carried read position, the positions
    // moved by the same rule. The correction's error memory is part of the state, so the
    // simulation must not keep what it changes.
    const float savedMaxError = maxPositionError;
    const int hopsPerCycle = GetNestedHopsPerCycle();
    const int block = CycleOutputFrames();
    CyclePositions p{correctedPosition, nominalPosition, resamplerLead, outputResampler.GetPosition()};
    int64_t produced = 0;
    int steps = 0;
    int hops = 0;
    for (int n = 0; produced <= frames && n < kMaxSimulatedCycles; ++n)
    {
        steps += CountNestedSteps(hops, hopsPerCycle) + stepsPerCycle;
        hops += hopsPerCycle;
        const float g = GetPositionCorrectionFactor(p.corrected - p.nominal);
        const int written = CFastResample::CountOutputFrames(p.read, block, g);
        EndCyclePositions(p, g, written);
        produced += written;
    }
    maxPositionError = savedMaxError;
    return steps;
}

// Input is needed for cycle k when one of its nested hops starts a stage and the full band
// queued so far does not cover it.
bool CTessalineProCore::IsInputNeeded(int k) noexcept
{
    if (nestedCore->IsFreezeAnalysing())
        return true;
    const int n = GetNestedHopsPerCycle();
    const int stages = std::max(nestedCore->GetNumOfStages(), 1);
    const int stage = nestedCore->GetCurrentStage();
    for (int i = k * n; i < (k + 1) * n; ++i)
        if ((i + stage) % stages == 0)
            return fullBandQueue.GetFillLevel() < (k + 1) * inputBlockSize;
    return false;
}
