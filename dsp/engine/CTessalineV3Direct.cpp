/*
 * Wraps one core in the streaming machinery: Init sizes and owns the input, second-input and
 * output queues and a work buffer, and Reset or ResetBuffers returns that state to a stream start.
 * Input handed in is queued, taken one core input block at a time into the work buffer, and
 * processed in place by the core's steps; GetOutput then passes the result on through the output
 * queue. A start runs through BeginFirst, ProcessFirstStep and EndFirst (or ProcessFirst), and is
 * followed by cycles of SetInput, ProcessStep and GetOutput; FlushBuffer drains the end. The flags
 * started, preRollActive, firstPending and flushPending, along with deliveredFrames and
 * inputPositionOffset, are shared by all these paths.
 */
#include "engine/CTessalineV3Direct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// The work buffer is sized minimum factor x input block x 1000 frames; above this it only
// wastes memory (the pitch check below keeps every cycle's output within the buffer).
constexpr double kMaxWorkFrames = 1 << 20;
// Stretch x pitch beyond this is refused: the cascade's stage count would not stay countable.
constexpr float kMaxTotalFactor = 1.0e6f;
} // namespace

// Takes ownership of the core with every channel active; no buffer exists until Init runs.
CTessalineV3Direct::CTessalineV3Direct(std::unique_ptr<CTessalineCoreBase> c, int channels) noexcept
    : numChannels(channels), activeChannels(channels), core(std::move(c))
{
}

int CTessalineV3Direct::Init()
{
    if (core->Init() != 0)
        return kVntOutOfMemory;
    const int maxNeed = GetMaxFramesNeeded();
    const int block = core->GetInputBlockSize();
    const double minF = core->GetMinFactor();

    // Work frames are min(minFactor x block x 1000, 2^20), but never fewer than one maximal input;
    // e.g. minFactor 0.5 and block 512 give 256000, while 4 and 1024 give 4096000, capped at
    // 1048576.
    workFrames = static_cast<int>(std::max(std::min(std::trunc(minF * block * 1000.0), kMaxWorkFrames),
                                           static_cast<double>(maxNeed)));
    // The output queue holds a pre-roll's output; it never needs to be smaller than the
    // largest cycle output the work buffer allows.
    const double queueFrames = std::trunc(block * core->GetMaxStageFactor() / minF);
    // E.g. block 512, largest stage factor 2 and minFactor 0.5 give 2048, which is raised to the
    // work buffer's 256000 so that a full work buffer always fits the queue.
    outputQueueCapacity = static_cast<int>(std::max(std::min(queueFrames, kMaxWorkFrames),
                                                    static_cast<double>(workFrames)));
    inputQueueCapacity = maxNeed;

    if (!inputQueue.Init(numChannels, inputQueueCapacity, 0, false)
        || !secondInputQueue.Init(numChannels, inputQueueCapacity, 0, false)
        || !outputQueue.Init(numChannels, outputQueueCapacity, 0, false))
        return kVntOutOfMemory; // sizes beyond what a queue can hold
    // Left unzeroed here; the ResetBuffers call at the end of Init clears it.
    workBuffer.Create(numChannels, workFrames, false);
    // Zeroed: the core mixes the second input every cycle even when nobody fed it.
    secondInputBuffer.Create(numChannels, maxNeed, true);
    crossfadeBuffer.Create(numChannels, core->GetFFTSize(), true);

    // A cycle yields at most (synthesis hop <= FFT/2) / (0.5 x pitch) + 1 frames.
    const int room = std::min(workFrames, outputQueueCapacity - 1) - 2;
    // One step writes up to 1.25 x FFT / pitch frames, so the pitch must not drop below this
    // value; e.g. FFT 4096 and room 255998 give about 0.02. The max(room, 1) keeps the divisor
    // positive when the buffers are tiny.
    minSafePitch = 1.25f * static_cast<float>(core->GetFFTSize()) / static_cast<float>(std::max(room, 1));
    ResetBuffers();
    return kVntOk;
}

// Resets only this wrapper's state and leaves the core and runSinceReset alone. deliveredFrames
// starts at minus the latency, so the output position reaches zero when the delayed input first
// appears; firstCycleStepsLeft of -1 marks a first cycle that has not yet taken its block.
int CTessalineV3Direct::ResetBuffers() noexcept
{
    inputQueue.Reset(false);
    outputQueue.Reset(false);
    // A quarter of the analysis hop, e.g. 256 frames for a hop of 1024.
    crossfadeLength = core->GetAnalysisHopSize() / 4;
    workBuffer.Clear();
    flushFramesLeft = -1;
    flushCyclesLeft = 0;
    preRollPosition = 0;
    pendingInputOffset = 0;
    lastOutputFrames = 0;
    preRollSkip = 0;
    inputPositionOffset = 0;
    preRollActive = started = skipPending = false;
    firstPending = false;
    firstPreAnalysesLeft = 0;
    firstCycleStepsLeft = -1;
    flushPending = true;
    preRollHopFactor = 1.0f;
    initialAnalysisHopSize = core->GetAnalysisHopSize();
    const int latency = GetLatency();
    deliveredFrames = -latency;
    return -latency;
}

// The core is reset first so that the GetLatency inside ResetBuffers reads the core's fresh state;
// clearing runSinceReset keeps SetActiveChannels from resetting again until more work is done.
int CTessalineV3Direct::Reset() noexcept
{
    core->Reset();
    runSinceReset = false;
    return ResetBuffers();
}

int CTessalineV3Direct::GetLatency() noexcept
{
    return core->GetLatency();
}

int CTessalineV3Direct::GetMaxFramesNeeded() noexcept
{
    return core->GetMaxFramesNeeded();
}

int CTessalineV3Direct::GetInitialFramesNeeded() noexcept
{
    return started ? 0 : core->GetInitialFramesNeeded();
}

int CTessalineV3Direct::GetFramesNeeded() noexcept
{
    return FramesNeeded(0);
}

int CTessalineV3Direct::GetFramesNeededAt(int stepOffset) noexcept
{
    return FramesNeeded(stepOffset);
}

// Returns 0 when the core's step at firstOffset reads no input, and the core's largest block
// outside a pre-roll. During a pre-roll it adds one block for every simulated cycle that needs
// input, until the pre-roll output would pass the crossfade.
int CTessalineV3Direct::FramesNeeded(int firstOffset) noexcept
{
    if (!core->IsInputNeeded(firstOffset))
        return 0;
    if (!preRollActive)
        return core->GetMaxInputBlockSize();
    // Input for the cycles until the pre-roll's output passes the crossfade.
    double d = preRollPosition - crossfadeLength;
    // E.g. a preRollPosition of -1000 with a crossfade of 256 gives d = -1256; an output block of
    // 512 at pitch 2 gives 256 per cycle, so five cycles reach d = 24 and, if each needs a 512
    // block, 2560 frames are asked for.
    const double g = 1.0 / std::max(core->GetCurrentStretchFactor(), core->GetPitchFactor());
    const double outPerCycle = core->GetOutputBlockSize() * g;
    const int block = core->GetInputBlockSize();
    // A zero or NaN rate would keep d from ever reaching 1, so one block is returned instead.
    if (!(outPerCycle > 0.0))
        return block;
    int64_t need = 0;
    const int64_t limit = inputQueueCapacity - 1;
    for (int i = 0; d < 1.0 && need < limit; ++i)
    {
        d += outPerCycle;
        if (core->IsInputNeeded(i))
            need += block;
    }
    return static_cast<int>(std::min(need, limit));
}

// framesTaken are frames the same call reads back out, so they count as room; e.g. capacity 4096,
// fill 3000 and 512 taken leave space for 1607.
int CTessalineV3Direct::ClampToQueueSpace(int numFrames, int framesTaken) noexcept
{
    // What stays in the queue after this call must fit it (a ring never fills completely);
    // frames beyond that break the caller's contract and are dropped.
    const int space = inputQueueCapacity - 1 - inputQueue.GetFillLevel() + framesTaken;
    return std::clamp(numFrames, 0, std::max(space, 0));
}

void CTessalineV3Direct::TakeInputBlock(int frames) noexcept
{
    // Missing frames are silence, never what the buffer held before.
    TakeFrom(inputQueue, workBuffer.data, std::min(frames, workFrames));
}

// Only active channels are zero-padded, and only beyond the frames the queue actually held.
void CTessalineV3Direct::TakeFrom(CBuffSrc& queue, float** dst, int frames) noexcept
{
    if (frames <= 0)
        return;
    const int available = std::min(frames, queue.GetFillLevel());
    if (available > 0)
        queue.GetData(dst, available);
    for (int c = 0; c < activeChannels; ++c)
        vntfSetZero(dst[c] + available, frames - available);
}

void CTessalineV3Direct::SilenceWork(int from, int to) noexcept
{
    to = std::min(to, workFrames);
    if (from >= to)
        return;
    float** work = workBuffer.data;
    for (int c = 0; c < activeChannels; ++c)
        vntfSetZero(work[c] + from, to - from);
}

void CTessalineV3Direct::PreAnalyseBlocks(int count) noexcept
{
    const int block = core->GetInputBlockSize();
    for (int i = 0; i < count; ++i)
    {
        TakeInputBlock(block);
        core->PreAnalyse(workBuffer.data);
    }
}

// Marks the stream as started even without ProcessFirst. A null input adds nothing, so the block
// taken is padded with silence; the source is set before the take so that new frames can be read
// in the same call.
int CTessalineV3Direct::SetInput(float** in, int numFrames) noexcept
{
    started = true;
    runSinceReset = true;
    if (in == nullptr)
        numFrames = 0;
    // Only a cycle that reads input takes a block, so frames handed in early stay queued.
    const int take = core->IsInputNeeded(0) ? core->GetInputBlockSize() : 0;
    numFrames = ClampToQueueSpace(numFrames, take);
    if (numFrames > 0)
        inputQueue.SetSource(in, numFrames);
    TakeInputBlock(take);
    inputQueue.Commit();
    return kVntOk;
}

// The second input always takes one synthesis hop, capped to its buffer, whatever numFrames says.
int CTessalineV3Direct::SetInput(float** in, float** in2, int numFrames) noexcept
{
    if (in2 != nullptr)
    {
        const int hop = std::min(core->GetSynthesisHopSize(), secondInputBuffer.length);
        secondInputQueue.SetSource(in2, hop);
        TakeFrom(secondInputQueue, secondInputBuffer.data, hop);
        secondInputQueue.Commit();
    }
    return SetInput(in, numFrames);
}

int CTessalineV3Direct::GetNumOfProcessSteps() noexcept
{
    // During a pre-roll the step count depends on how far the output still lies from the
    // crossfade's end.
    if (preRollActive)
        return core->GetNumOfProcessSteps(crossfadeLength - preRollPosition);
    return core->GetNumOfProcessSteps(0);
}

int CTessalineV3Direct::RunCycle() noexcept
{
    const int steps = GetNumOfProcessSteps();
    for (int i = 0; i < steps; ++i)
        ProcessStep();
    return steps;
}

// memmove, because the source and destination ranges overlap within each channel.
void CTessalineV3Direct::ShiftFrames(float** channels, int from, int count) noexcept
{
    if (from <= 0 || count <= 0)
        return;
    for (int c = 0; c < activeChannels; ++c)
        std::memmove(channels[c], channels[c] + from, static_cast<size_t>(count) * sizeof(float));
}

void CTessalineV3Direct::CommitPreRollOutput(int frames) noexcept
{
    // Frames that would overfill the output queue are dropped.
    frames = std::min(frames, outputQueueCapacity - 1 - outputQueue.GetFillLevel());
    if (frames <= 0)
        return;
    outputQueue.SetSource(workBuffer.data, frames);
    outputQueue.Commit();
}

// A pending skip is applied before the step. preRollPosition counts pre-roll output and stays
// negative until output may begin: e.g. at -100, a step of 300 brings it to 200, the last 200
// frames move to the front, and only they are queued.
int CTessalineV3Direct::ProcessStep() noexcept
{
    runSinceReset = true;
    if (skipPending)
    {
        preRollPosition += preRollSkip;
        skipPending = false;
    }
    float** work = workBuffer.data;
    const int n = core->ProcessStep(work, secondInputBuffer.data, work, core->GetCurrentStep());
    lastOutputFrames = n;
    if (!preRollActive || n == 0)
        return kVntOk;

    preRollPosition += n;
    if (preRollPosition > 0)
    {
        int keep = n;
        if (n - preRollPosition > 0)
        {
            ShiftFrames(work, n - preRollPosition, preRollPosition);
            keep = preRollPosition;
        }
        CommitPreRollOutput(keep);
        // The input offset prepared for the pre-roll takes effect once its output starts.
        inputPositionOffset = pendingInputOffset;
    }
    // During a pre-roll this reports everything queued, not just this step's frames.
    lastOutputFrames = outputQueue.GetFillLevel();

    if (core->IsInputNeeded(0))
    {
        const int block = core->GetInputBlockSize();
        // A block is taken while output has not yet begun, or once a full block is queued.
        if (preRollPosition <= 0 || inputQueue.GetFillLevel() >= block)
            TakeInputBlock(block);
    }
    return kVntOk;
}

// A null out returns 0 without advancing deliveredFrames. Outside a pre-roll the last step's
// frames, clamped to the work buffer, go out through the output queue.
int CTessalineV3Direct::GetOutput(float** out) noexcept
{
    if (out == nullptr)
        return 0;
    int result = 0;
    if (preRollActive)
    {
        result = EndPreRoll(out);
    }
    else
    {
        result = std::clamp(lastOutputFrames, 0, workFrames);
        outputQueue.SetSource(workBuffer.data, result);
        outputQueue.GetData(out, result);
        outputQueue.Commit();
    }
    deliveredFrames += result;
    return result;
}

int CTessalineV3Direct::GetNumOfOutputFrames() noexcept
{
    if (!preRollActive)
        return lastOutputFrames;
    const int s = core->GetSynthesisHopSize();
    const int restored = static_cast<int>(static_cast<float>(s) / preRollHopFactor);
    // E.g. hop 1024 and pre-roll factor 2 restore 512; at pitch 2, (1024 - 512) / 2 = 256 frames
    // are subtracted.
    return lastOutputFrames - static_cast<int>(static_cast<float>(s - restored) / core->GetPitchFactor());
}

int CTessalineV3Direct::ProcessFirst(float** in, int numFrames, float** out) noexcept
{
    if (started)
        return 0;
    // A stepped start that is already under way is finished, not begun again.
    if (!firstPending)
        BeginFirst(in, numFrames);
    return EndFirst(out);
}

int CTessalineV3Direct::BeginFirst(float** in, int numFrames) noexcept
{
    const int latency = GetLatency();
    if (started || firstPending)
        return 0;
    runSinceReset = true;
    if (in == nullptr)
        numFrames = 0;
    const int block = core->GetInputBlockSize();
    // All but the last initial block are pre-analysed and the last feeds the first cycle; e.g.
    // 4096 initial frames at block 1024 give three pre-analyses.
    const int blocks = block > 0 ? GetInitialFramesNeeded() / block : 0;
    initialAnalysisHopSize = core->GetAnalysisHopSize();
    deliveredFrames = -latency;

    // Copied in at once: the caller's block is gone before the steps read it.
    numFrames = ClampToQueueSpace(numFrames, 0);
    if (numFrames > 0)
    {
        inputQueue.SetSource(in, numFrames);
        inputQueue.Commit();
    }
    firstPending = true;
    firstLatency = latency;
    firstBlock = block;
    firstPreAnalysesLeft = std::max(blocks - 1, 0);
    firstCycleStepsLeft = -1;
    // At least 1, even when the count would be zero.
    return std::max(FirstStepsLeft(), 1);
}

// Steps left of a start under way; before its first cycle has taken its input block, the
// cycle's steps are counted as they would be now.
int CTessalineV3Direct::FirstStepsLeft() noexcept
{
    if (!firstPending)
        return 0;
    const int cycle = firstCycleStepsLeft >= 0 ? firstCycleStepsLeft : std::max(GetNumOfProcessSteps(), 0);
    return firstPreAnalysesLeft + cycle;
}

// Pre-analyses run first; then the first cycle takes its block and fixes its step count once, so
// later factor changes cannot alter the remaining count.
int CTessalineV3Direct::ProcessFirstStep() noexcept
{
    if (!firstPending)
        return 0;
    if (firstPreAnalysesLeft > 0)
    {
        TakeInputBlock(firstBlock);
        core->PreAnalyse(workBuffer.data);
        --firstPreAnalysesLeft;
        return FirstStepsLeft();
    }
    if (firstCycleStepsLeft < 0)
    {
        TakeInputBlock(firstBlock);
        firstCycleStepsLeft = std::max(GetNumOfProcessSteps(), 0);
    }
    if (firstCycleStepsLeft > 0)
    {
        ProcessStep();
        --firstCycleStepsLeft;
    }
    return firstCycleStepsLeft;
}

int CTessalineV3Direct::EndFirst(float** out) noexcept
{
    if (!firstPending)
        return 0;
    // The first cycle's input block is taken even when it has no steps.
    while (firstPreAnalysesLeft > 0 || firstCycleStepsLeft != 0)
        ProcessFirstStep();
    firstPending = false;
    flushPending = true;
    const int produced = out != nullptr ? GetOutput(out) : 0;
    // Latency frames not yet delivered, converted into input frames.
    inputPositionOffset = ComputeInputOffset(static_cast<double>(firstLatency - produced));
    started = true;
    return produced;
}

int64_t CTessalineV3Direct::ComputeInputOffset(double outputFrames) noexcept
{
    // Output frames into input frames at the current factors, relative to the core's input
    // position. Doubles: the position grows for the life of the stream.
    const double s = core->GetSynthesisHopSize();
    const double a = core->GetAnalysisHopSize();
    const double stages = core->GetNumOfStages();
    // E.g. 2048 output frames with synthesis and analysis hops of 256, inverse pitch 1 and one
    // stage give 2048 input frames; a core position of 4096 then yields an offset of -6144.
    const double inputFrames = outputFrames / (s * core->GetInversePitchFactor()) * (a / stages);
    return static_cast<int64_t>(std::trunc(-inputFrames - static_cast<double>(core->GetInputPosition())));
}

int CTessalineV3Direct::FlushBuffer(float** out) noexcept
{
    runSinceReset = true;
    if (flushPending)
    {
        // The budget is computed once per stream: queued frames, plus (half / hop + 1) analysis
        // hops, plus half an FFT; e.g. an empty queue, FFT 4096 and hop 512 give 5 x 512 + 2048 =
        // 4608 frames.
        const int half = core->GetFFTSize() / 2;
        const int hop = std::max(core->GetSynthesisHopSize(), 1);
        flushFramesLeft = inputQueue.GetFillLevel()
                          + static_cast<int64_t>(half / hop + 1) * core->GetAnalysisHopSize() + half;
        flushPending = false;
        // Cycles that take no input (later stages, a freeze) do not count the frames down.
        const int64_t perCycle = std::max(core->GetInputBlockSize(), 1);
        // Caps the calls so that -1 is always reached; e.g. 4608 frames at block 512 with one
        // stage give (9 + 2) x 2 x 2 = 44 cycles.
        flushCyclesLeft = (flushFramesLeft / perCycle + 2) * (core->GetNumOfStages() + 1) * 2;
    }
    if (flushFramesLeft < 0 || flushCyclesLeft <= 0)
    {
        flushFramesLeft = -1;
        return -1;
    }
    --flushCyclesLeft;
    const int n = GetFramesNeeded();
    flushFramesLeft -= n;
    TakeInputBlock(n);
    // Frames the queue no longer supplies, up to a full block, are silenced before the cycle runs.
    SilenceWork(n, core->GetInputBlockSize());
    RunCycle();
    return GetOutput(out);
}

int CTessalineV3Direct::SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept
{
    if (preRollActive)
        return kVntFactorNotApplied;
    if (!IsFactorPairSafe(stretch, pitch))
        return kVntInvalidArgument;
    // false here and true in the other overload tell the core which of the two factors it may
    // adjust.
    return core->SetStretchPitchFactor(&stretch, &pitch, false, smooth);
}

int CTessalineV3Direct::SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept
{
    if (preRollActive)
        return kVntFactorNotApplied;
    if (!IsFactorPairSafe(stretch, pitch))
        return kVntInvalidArgument;
    return core->SetStretchPitchFactor(&stretch, &pitch, true, smooth);
}

// A NaN fails the isfinite checks; minSafePitch comes from Init, so this check holds only once
// Init has run.
bool CTessalineV3Direct::IsFactorPairSafe(float stretch, float pitch) const noexcept
{
    const float total = stretch * pitch;
    return std::isfinite(stretch) && std::isfinite(pitch) && stretch > 0.0f && pitch > 0.0f
           && total <= kMaxTotalFactor && pitch >= minSafePitch;
}

int64_t CTessalineV3Direct::GetInputPosition() noexcept
{
    return core->GetCorrectedInputPosition() + inputPositionOffset;
}

int64_t CTessalineV3Direct::GetUncorrectedInputPosition() noexcept
{
    return core->GetInputPosition() + inputPositionOffset;
}

int64_t CTessalineV3Direct::GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept
{
    const int fft = core->GetFFTSize();
    // Both positions are shifted by one FFT size; the output side comes from deliveredFrames,
    // which counts from minus the latency.
    const int64_t in = core->GetInputPosition() + fft + inputPositionOffset;
    const int64_t outPos = fft + deliveredFrames;
    if (inputPos != nullptr)
        *inputPos = in;
    if (outputPos != nullptr)
        *outputPos = outPos;
    return outPos;
}

int CTessalineV3Direct::SetIndependentChannels(int independent) noexcept
{
    core->SetIndependentChannels(independent);
    return kVntOk;
}

int CTessalineV3Direct::SetActiveChannels(int channels) noexcept
{
    if (channels < 1 || channels > numChannels)
        return kVntChannelsOutOfRange;
    if (channels == activeChannels)
        return kVntOk;
    // Every channel starts from the silence a Reset leaves: one that joins must not carry
    // what it held when it left, one that leaves nothing into a later return.
    if (runSinceReset)
        Reset();
    // The queues and the core learn the new count only after any reset has run.
    activeChannels = channels;
    inputQueue.SetActiveChannels(channels);
    secondInputQueue.SetActiveChannels(channels);
    outputQueue.SetActiveChannels(channels);
    core->SetActiveChannels(channels);
    return kVntOk;
}

int CTessalineV3Direct::SetCutOffFrequency(float hz) noexcept
{
    core->SetCutOffFrequency(hz, false);
    return kVntOk;
}

int CTessalineV3Direct::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    return core->SetFreeze(freeze, keepAnalysing);
}

bool CTessalineV3Direct::IsSyncPositionReached() noexcept
{
    // No sync is reported while a pre-roll is running.
    return core->IsSyncPositionReached() && !preRollActive;
}
