/*
 * Implements a delay-line core. Append shifts each channel's line left by one input block and
 * writes the new block at its end. At the last step of each cycle, ProcessStep reads one output
 * block from those lines at a fixed distance behind the newest input, using the counters framesIn
 * and framesOut that both methods share. ResetAlgorithm gives each line delay plus fftSize zeros
 * and restarts the counters. The factor setters only store values and leave the audio alone.
 */
#include "support/EngineTestCore.h"

#include <algorithm>
#include <cstring>

CEngineTestCore::CEngineTestCore(int channels, float rate, float minimumFactor, int delay)
    : CTessalineCoreBase(channels, rate, minimumFactor), delayFrames(delay)
{
}

int CEngineTestCore::InitAlgorithm()
{
    // A test sets initResult to make initialisation fail; the lines are then left as they were.
    if (initResult != 0)
        return initResult;
    // One empty line per channel; ResetAlgorithm sets their length.
    lines.assign(static_cast<size_t>(numChannels), std::vector<float>());
    CTessalineCoreBase::Reset();
    // One step per channel plus a last step that writes the output, the same count
    // GetNumOfStepsFirstStage reports.
    stepsPerCycle = numChannels + 1;
    return 0;
}

int CEngineTestCore::ResetAlgorithm(int) noexcept
{
    // Lines long enough for the delay plus the largest block a hop factor can make.
    for (auto& line : lines)
        line.assign(static_cast<size_t>(delayFrames + fftSize), 0.0f);
    // The counters restart, so output frame 0 again maps to the first input frame after the reset.
    preAnalysedBlocks = 0;
    cyclesRun = 0;
    framesIn = framesOut = 0;
    stepsPerCycle = numChannels + 1;
    return 0;
}

void CEngineTestCore::Append(float** in) noexcept
{
    // Example: a 1024-frame line and a 256-frame block move frames 256..1023 to 0..767, and the
    // block fills 768..1023, so the newest frame is always last. The block must not be longer than
    // the line.
    const int n = inputBlockSize;
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[static_cast<size_t>(c)];
        std::memmove(line.data(), line.data() + n, (line.size() - static_cast<size_t>(n)) * sizeof(float));
        std::memcpy(line.data() + line.size() - n, in[c], static_cast<size_t>(n) * sizeof(float));
    }
    inputPosition += n;
    framesIn += n;
}

int CEngineTestCore::ProcessStep(float** in, float**, float** out, int step) noexcept
{
    currentStep = step;
    // Input is appended once a cycle, at step 0, and only while needsInput is set; with it
    // cleared, cycles keep reading the same lines.
    if (step == 0 && needsInput)
        Append(in);
    if (step < stepsPerCycle - 1)
    {
        // currentStep reports the step to run next.
        ++currentStep;
        return 0;
    }
    currentStep = 0;
    ++cyclesRun;
    // Output frame t is input frame t - delay; before the stream's start that is silence.
    const int n = outputBlockSize;
    const int64_t size = static_cast<int64_t>(lines[0].size());
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& line = lines[static_cast<size_t>(c)];
        for (int i = 0; i < n; ++i)
        {
            // Distance back from the newest frame to source frame framesOut + i - delay. Example:
            // size 1024, framesIn 512, framesOut 0, delay 100, i 0 gives index 1024 - 612 = 412,
            // still a zero from the reset, so the start is silent.
            const int64_t index = size - (framesIn - (framesOut + i - delayFrames));
            out[c][i] = index >= 0 && index < size ? line[static_cast<size_t>(index)] : 0.0f;
        }
    }
    framesOut += n;
    return n;
}

int CEngineTestCore::ProcessStep(float** in, float** out, int step) noexcept
{
    return ProcessStep(in, nullptr, out, step);
}

int CEngineTestCore::ResampleOutput(float** in, int frames, float** out, float) noexcept
{
    // This passes the audio through without resampling; a negative frame count copies nothing but
    // is returned as given.
    for (int c = 0; c < numChannels; ++c)
        std::memmove(out[c], in[c], static_cast<size_t>(std::max(frames, 0)) * sizeof(float));
    return frames;
}

void CEngineTestCore::PreAnalyse(float** in) noexcept
{
    Append(in);
    ++preAnalysedBlocks;
}

int CEngineTestCore::GetNumOfProcessSteps(int frames) noexcept
{
    if (frames == 0)
        return stepsPerCycle;
    // Example: outputBlockSize 256 and 3 channels (4 steps a cycle) with 600 frames give 600/256 +
    // 1 = 3 cycles, so 12 steps; a negative count gives none.
    const int block = std::max(outputBlockSize, 1);
    const int cycles = frames < 0 ? 0 : frames / block + 1;
    return cycles * stepsPerCycle;
}

int CEngineTestCore::SetStretchPitchFactor(float* stretch, float* pitch, bool, bool) noexcept
{
    // The negated test also rejects a NaN product; on rejection it returns 2 and changes no
    // factor.
    if (!(*stretch * *pitch >= minFactor))
        return 2;
    pitchFactor = *pitch;
    inversePitchFactor = 1.0f / *pitch;
    internalStretchFactor = *stretch * *pitch;
    currentStretchFactor = *pitch;
    return 0;
}

void CEngineTestCore::SetCutOffFrequency(float hz, bool temporary) noexcept
{
    if (!temporary)
        cutOffFrequency = hz;
}

int CEngineTestCore::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    frozen = freeze;
    freezeAnalysing = freeze && keepAnalysing;
    return 0;
}

void CEngineTestCore::SetHopSizeFactor(float factor) noexcept
{
    // Both hops are scaled and truncated toward zero, and the block sizes follow them, so the next
    // Append and ProcessStep use the new sizes.
    analysisHopSize = inputBlockSize = static_cast<int>(analysisHopSize * factor);
    synthesisHopSize = outputBlockSize = static_cast<int>(synthesisHopSize * factor);
}

int CEngineTestCore::SetHopSizes(float* factor) noexcept
{
    // Only the synthesis hop changes, and it stays at least 1; outputBlockSize is kept.
    return synthesisHopSize = std::max(1, static_cast<int>(analysisHopSize * *factor));
}

int CEngineTestCore::SetSyncPosition(int position, bool) noexcept
{
    lastSyncPosition = position;
    return 0;
}

void CEngineTestCore::SetStagesForTest(int stages, int stage) noexcept
{
    numStages = stages;
    currentStage = stage;
}
