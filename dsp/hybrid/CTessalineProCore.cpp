// Hybrid core: set-up, reset, factors, block sizes, latency and the queries the wrapper
// asks. The cycle's steps are in CTessalineProCoreSteps.cpp.

#include "hybrid/CTessalineProCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "engine/CTessalineEffV3Core.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "engine/CTessalineV3Direct.h"
#include "formant/FFTSplitV3.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "vntResult.h"

namespace
{
constexpr float kTransientThreshold = 0.7f;
constexpr int kSynthesisCapacityFactor = 4;
} // namespace

CTessalineProCore::CTessalineProCore(int channels, float rate, float minimumFactor)
    : CTessalineCoreBase(channels, rate, minimumFactor), outputResampler(channels, 4096, 1)
{
}

// Releases the parts before a new set-up; the owners free whatever is left on destruction.
void CTessalineProCore::ReleaseParts() noexcept
{
    nestedCore = nullptr;
    innerEngine.reset();
    bandSplitter.reset();
    psolaSynthesis.reset();
    psolaAnalysis.reset();
    pitchMarks.reset();
}

int CTessalineProCore::InitAlgorithm()
{
    CTessalineCoreBase::Reset();
    return 0;
}

int CTessalineProCore::Init()
{
    if (CTessalineCoreBase::Init() != 0)
        return 1;
    ReleaseParts();
    int result = kVntOk;
    try
    {
        result = CreateParts();
    }
    catch (const std::bad_alloc&)
    {
        result = kVntOutOfMemory;
    }
    if (result != kVntOk)
    {
        ReleaseParts();
        return result;
    }
    CoreReset();
    return 0;
}

// The nested engine, buffers, marks, mark analysis and synthesis and the splitter. Throws
// std::bad_alloc; other failures are returned.
int CTessalineProCore::CreateParts()
{
    auto core = std::make_unique<CTessalineEffV3Core>(numChannels, sampleRate, minFactor);
    nestedCore = core.get();
    innerEngine = std::make_unique<CTessalineV3Direct>(std::move(core), numChannels);
    if (innerEngine->Init() != kVntOk)
        return kVntOutOfMemory;

    splitterSize = fftSize / 4;
    workBuffer.Create(numChannels, fftSize, true);
    fullBandBuffer.Create(numChannels, fftSize, true);
    if (!fullBandQueue.Init(numChannels, fftSize / 2, 0, true))
        return kVntOutOfMemory;
    maxFramesNeeded = GetMaxFramesNeeded();

    if (vntCreateInto(pitchMarks, [](CPitchMarks** p) { return CPitchMarks::CreateInstance(p); }) != kVntOk
        || pitchMarks->SetCapacity(kMarkCapacity) != kVntOk)
        return kVntOutOfMemory;
    if (outputResampler.Init(fftSize) != 0)
        return 1;
    CPitchMarks* marks = pitchMarks.get();
    if (vntCreateInto(psolaAnalysis,
                      [&](CPSOLAAnalysisIf** p) {
                          return CPSOLAAnalysis::CreateInstance(p, marks, sampleRate, -1, numChannels, false, 1,
                                                                maxFramesNeeded);
                      })
        != kVntOk)
        return kVntOutOfMemory;
    if (vntCreateInto(psolaSynthesis,
                      [&](PSOLASynthForTessalineProV3::CPSOLASynthesisIf** p) {
                          return PSOLASynthForTessalineProV3::CPSOLASynthesis::CreateInstance(
                              p, marks, synthesisHopSize, numChannels, kSynthesisCapacityFactor * maxFramesNeeded);
                      })
        != kVntOk)
        return kVntOutOfMemory;
    psolaSynthesis->SetBypassResampling(true);
    psolaSynthesis->SetTransientThreshold(kTransientThreshold);
    // The splitter refuses buffers shorter than 1.5 of its frame; a large minimum factor
    // would otherwise ask for one.
    const int splitterBuffer = std::max(maxFramesNeeded, 2 * splitterSize);
    if (vntCreateInto(bandSplitter,
                      [&](CFFTSplitV3** p) {
                          return CFFTSplitV3::CreateInstance(p, static_cast<int>(sampleRate), numChannels,
                                                             kCrossoverHz, splitterSize, splitterBuffer);
                      })
        != kVntOk)
        return kVntOutOfMemory;
    return kVntOk;
}

int CTessalineProCore::Reset() noexcept
{
    CTessalineCoreBase::Reset();
    if (innerEngine != nullptr)
        CoreReset();
    return 0;
}

void CTessalineProCore::CoreReset() noexcept
{
    outputResampler.Reset();
    resamplerLead = 0.0;
    innerEngine->Reset();
    pitchMarks->Clear();
    psolaAnalysis->Reset();
    bandSplitter->Reset();
    psolaSynthesis->Reset();
    fullBandQueue.Reset(false);
    workBuffer.Clear();
    fullBandBuffer.Clear();
    // Only this core resamples; the nested one hands out its stretched output as it is.
    nestedCore->SetBypassResampler(true);
    nestedCore->SetIndependentChannels(independentChannels);
    crossoverFrequency = kCrossoverHz;
    nestedCore->SetSecondInputFrequency(crossoverFrequency);
    stepsPerCycle = kFixedSteps;
    hopSizeFactor = 1.0f;
    splitterFrames = nestedOutputOffset = nestedStepOffset = 0;
    inputMissing = false;
    missingMarkCycles = 0;
    RefreshBlockSizes();
    AnchorLatency();
}

void CTessalineProCore::RefreshBlockSizes() noexcept
{
    const int ha = nestedCore->GetAnalysisHopSize();
    const int hs = nestedCore->GetSynthesisHopSize();
    analysisHopSize = ha;
    synthesisHopSize = hs;
    inputBlockSize = std::max(ha, bandSplitter->GetHopSize());
    outputBlockSize = hs * std::max(1, inputBlockSize / std::max(ha, 1));
    vocoderLag = nestedCore->GetStationaryLag(); // the windows follow the hops
    RefreshNestedSteps();
}

void CTessalineProCore::RefreshNestedSteps() noexcept
{
    nestedSteps = innerEngine->GetNumOfProcessSteps();
    cycleNestedSteps = CountNestedSteps(0, GetNestedHopsPerCycle());
}

int CTessalineProCore::GetNestedHopsPerCycle() const noexcept
{
    const int ha = std::max(nestedCore->GetAnalysisHopSize(), 1);
    return std::max(ha, inputBlockSize) / ha;
}

// Steps of nested hop `hop` counted from the nested core's current stage, plus its output
// step. A frozen core stays in its later stage, so its stages are not wrapped.
int CTessalineProCore::NestedHopSteps(int hop) const noexcept
{
    int stage = nestedCore->GetCurrentStage() + hop;
    if (!nestedCore->IsFrozen())
        stage %= std::max(nestedCore->GetNumOfStages(), 1);
    const int steps = stage == 0 ? nestedCore->GetNumOfStepsFirstStage() : nestedCore->GetNumOfStepsCascadeStage(stage);
    return steps + 1;
}

int CTessalineProCore::CountNestedSteps(int firstHop, int hops) const noexcept
{
    int steps = 0;
    for (int i = 0; i < hops; ++i)
        steps += NestedHopSteps(firstHop + i);
    return steps;
}

int CTessalineProCore::SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch, bool smooth) noexcept
{
    const float s = *stretch;
    const float p = *pitch;
    // Written so that NaN, infinities and non-positive factors are refused too.
    if (!(s > 0.0f && p > 0.0f && std::isfinite(s * p) && s * p >= minFactor))
        return kVntFactorNotApplied;

    // The second input is on for the call so that a hop change rebuilds its window.
    float internal = s * p;
    const bool secondInputWasOn = nestedCore->IsSecondInputEnabled();
    nestedCore->EnableSecondInput(true);
    const int nested = innerEngine->SetStretchPitchFactor(internal, 1.0f, smooth);
    nestedCore->EnableSecondInput(secondInputWasOn);
    if (nested != kVntOk)
        return kVntFactorNotApplied;

    pitchFactor = p;
    inversePitchFactor = 1.0f / p;
    internalStretchFactor = internal;
    analysisHopSize = nestedCore->GetAnalysisHopSize();
    synthesisHopSize = nestedCore->GetSynthesisHopSize();
    inverseInternalStretchFactor = 1.0f / internalStretchFactor;
    float appliedStretch = s;
    if (adjustPitch)
    {
        pitchFactor = internalStretchFactor / s;
        inversePitchFactor = 1.0f / pitchFactor;
        *pitch = pitchFactor;
    }
    else
    {
        appliedStretch = internalStretchFactor * inversePitchFactor;
        *stretch = appliedStretch;
    }

    psolaSynthesis->SetStretchFactor(internalStretchFactor);
    // Nothing above the output's Nyquist frequency may survive the resampling.
    SetCutOffFrequency(sampleRate * 0.5f * inversePitchFactor, false);
    RefreshBlockSizes();

    // Long stretches leave the pitch-synchronous path less of the band.
    crossoverFrequency = kCrossoverHz;
    if (appliedStretch > 2.0f)
        crossoverFrequency = std::min(std::pow(appliedStretch - 1.0f, 3.0f) * kCrossoverHz, sampleRate / 2.0f);
    nestedCore->SetSecondInputFrequency(crossoverFrequency);

    const bool placed = AnchorPositions(smooth);
    RefreshNestedSteps();
    internalStretchFactor = nestedCore->GetInternalStretchFactor();
    if (placed)
        AnchorLatency();
    return 0;
}

// True when the positions were placed anew (the first factor of a stream, or a change that
// is not smooth); a smooth change leaves the jump to the correction.
bool CTessalineProCore::AnchorPositions(bool smooth) noexcept
{
    // w: the output delay in frames; the pitch changes it by w / pitch - w.
    const float w = static_cast<float>(fftSize / 2 - startAnalysisHopSize + analysisHopSize);
    const double anchor = outputPosition - static_cast<double>(w * inversePitchFactor - w);
    if (smooth && !firstFactorPending)
    {
        // The jump is worked off by the output resampler over the next hops.
        nominalPosition = anchor;
        currentStretchFactor = GetPositionCorrectionFactor(correctedPosition - anchor);
        return false;
    }
    correctedPosition = nominalPosition = anchor;
    currentStretchFactor = pitchFactor;
    return true;
}

// The latency of the stream as its positions were placed: the nested core's delay, the
// nominal position's offset from the output position (the pitch's share of the delay), the
// splitter's hop where it differs from the analysis hop, and the resampler's two frames.
// Before the first cycle the output position is 0, which makes this the latency after
// creation, a reset or the factor that precedes the first cycle.
void CTessalineProCore::AnchorLatency() noexcept
{
    const int hop = bandSplitter->GetHopSize();
    const double e = hop == analysisHopSize ? 0.0 : hop;
    const double nested = nestedCore->GetLatency();
    const double ip = inversePitchFactor;
    const double offset = nominalPosition - outputPosition;
    anchoredLatency = static_cast<int>(std::trunc(e * internalStretchFactor * ip * ip + (nested - offset) + 2.0));
}

// The base leaves errors below a frame alone, so a pitch move could leave the output up to a
// frame off its latency for good, and the dry signal mixed with it combs. Errors from half
// a frame up are worked off at the rate of a one-frame error; what stays rounds to the
// right frame. Back at a pitch of exactly 1 the rest goes too: a fraction of a frame left in
// the resampler's read position interpolates every sample from then on (noise at half a
// frame comes out at 0.8 of its level and correlates with the input at 0.7), where a stream
// that never moved reads whole frames. It is worked off in proportion, at the base's slowest
// rate, down to what a float factor can still resolve (about 1e-4 frames).
float CTessalineProCore::GetPositionCorrectionFactor(double e) noexcept
{
    if (std::fabs(e) >= 0.5 && std::fabs(e) < 1.0)
    {
        e = std::copysign(1.0, e);
    }
    else if (pitchFactor == 1.0f && e != 0.0 && std::fabs(e) < 0.5)
    {
        maxPositionError = 0.0f;
        const double d = 3.0 * synthesisHopSize;
        return static_cast<float>((d + e) / d);
    }
    return CTessalineCoreBase::GetPositionCorrectionFactor(e);
}

// Every part runs the same channels; the nested engine's step count changes with them.
void CTessalineProCore::SetActiveChannels(int channels) noexcept
{
    CTessalineCoreBase::SetActiveChannels(channels);
    outputResampler.SetActiveChannels(activeChannels);
    fullBandQueue.SetActiveChannels(activeChannels);
    if (innerEngine == nullptr)
        return;
    innerEngine->SetActiveChannels(activeChannels);
    psolaAnalysis->SetActiveChannels(activeChannels);
    psolaSynthesis->SetActiveChannels(activeChannels);
    bandSplitter->SetActiveChannels(activeChannels);
    RefreshNestedSteps();
}

void CTessalineProCore::SetIndependentChannels(int independent) noexcept
{
    // The nested core mixes the channels, so the flag must reach it.
    CTessalineCoreBase::SetIndependentChannels(independent);
    if (nestedCore != nullptr)
        nestedCore->SetIndependentChannels(independent);
}

void CTessalineProCore::SetCutOffFrequency(float hz, bool temporary) noexcept
{
    if (std::isnan(hz))
        return;
    if (!temporary)
        cutOffFrequency = hz;
    if (innerEngine != nullptr)
        innerEngine->SetCutOffFrequency(hz);
}

int CTessalineProCore::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    if (innerEngine->SetFreeze(freeze, keepAnalysing) != kVntOk)
        return kVntInvalidArgument;
    RefreshBlockSizes();
    return 0;
}

int64_t CTessalineProCore::GetInputPosition() noexcept
{
    return innerEngine->GetUncorrectedInputPosition() - bandSplitter->GetHopSize();
}

int64_t CTessalineProCore::GetCorrectedInputPosition() noexcept
{
    return innerEngine->GetInputPosition() - bandSplitter->GetHopSize();
}

// Formant factor and envelope order live in the splitter: the setters pass the value on.
int CTessalineProCore::SetFormantFactor(float factor) noexcept
{
    if (bandSplitter != nullptr && std::isfinite(factor) && factor > 0.0f)
        bandSplitter->SetFormantFactor(factor);
    return 0;
}

float CTessalineProCore::GetFormantFactor() noexcept
{
    return bandSplitter != nullptr ? bandSplitter->GetFormantFactor() : 1.0f;
}

int CTessalineProCore::SetEnvelopeOrder(int order) noexcept
{
    if (bandSplitter != nullptr)
        bandSplitter->SetEnvelopeOrder(order);
    return 0;
}

int CTessalineProCore::GetEnvelopeOrder() noexcept
{
    return bandSplitter != nullptr ? bandSplitter->GetEnvelopeOrder() : 0;
}

void CTessalineProCore::SetHopSizeFactor(float factor) noexcept
{
    nestedCore->EnableSecondInput(true);
    nestedCore->SetHopSizeFactor(factor);
    hopSizeFactor = factor;
    RefreshBlockSizes();
}

int CTessalineProCore::GetInputBlockSize() noexcept
{
    return IsInputNeeded(0) ? std::max(analysisHopSize, inputBlockSize) : 0;
}

int CTessalineProCore::GetCurrentStage() noexcept { return nestedCore->GetCurrentStage(); }
int CTessalineProCore::GetNumOfStages() noexcept { return nestedCore->GetNumOfStages(); }
bool CTessalineProCore::IsFreezeAnalysing() noexcept { return nestedCore->IsFreezeAnalysing(); }
bool CTessalineProCore::IsFrozen() noexcept { return nestedCore->IsFrozen(); }
int CTessalineProCore::GetMarkCount() const noexcept { return pitchMarks != nullptr ? pitchMarks->GetCount() : 0; }
bool CTessalineProCore::IsSecondInputEnabled() const noexcept { return nestedCore->IsSecondInputEnabled(); }

// The latency fixed when the positions were last placed. The running positions grow with the
// stream (read as they are, the delay would fall by every frame put out), and the correction
// works every smooth factor change off, so the output keeps this delay.
int CTessalineProCore::GetLatency() noexcept
{
    return anchoredLatency;
}

int CTessalineProCore::GetMaxFramesNeeded() noexcept
{
    // The nested core's hop at the minimum factor, by its own table; the query moves no hop.
    const double block = std::max(nestedCore->AnalysisHopForFactor(minFactor), inputBlockSize);
    const double cycles = (GetInitialFramesNeeded() + outputBlockSize) / (block * minFactor) + 1.0;
    return static_cast<int>(std::min(std::trunc(block * cycles), static_cast<double>(INT_MAX / 8)));
}

int CTessalineProCore::SetHopSizes(float* factor) noexcept
{
    nestedCore->SetHopSizes(factor);
    RefreshBlockSizes();
    return cycleNestedSteps;
}

int CTessalineProCore::GetNumOfStepsCascadeStage(int) noexcept
{
    return nestedCore->GetNumOfStepsFirstStage() + stepsPerCycle + 1;
}

int CTessalineProCore::GetNumOfStepsFirstStage() noexcept
{
    const int hops = bandSplitter->GetHopSize() / std::max(nestedCore->GetMinHopSize(), 1);
    return hops * (nestedCore->GetNumOfStepsFirstStage() + 1) + stepsPerCycle;
}

int CTessalineProCore::GetMinHopSize() noexcept
{
    return bandSplitter->GetHopSize();
}

int CTessalineProCore::SetSyncPosition(int position, bool flag) noexcept
{
    return nestedCore->SetSyncPosition(position, flag);
}

bool CTessalineProCore::IsSyncPositionReached() noexcept
{
    return nestedCore->IsSyncPositionReached();
}
