#include "processor/CTessalineRTPitcher_V2.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "buffers/CRingBuffer.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace TessalinePitchV2
{

CTessalineRTPitcher_V2::CTessalineRTPitcher_V2(PitcherRequests* sharedRequests, EngineFactory engineFactory)
    : requests(sharedRequests != nullptr ? sharedRequests : &ownRequests), factory(std::move(engineFactory))
{
}

CTessalineRTPitcher_V2::~CTessalineRTPitcher_V2()
{
    release();
}

void CTessalineRTPitcher_V2::resetAppliedSettings() noexcept
{
    appliedPitchFactor = 1.0f;
    appliedFormantFactor = 1.0f;
    appliedOrder = PitcherRequests::defaultEnvelopeOrder;
    appliedFreeze = false;
    appliedKeepAnalysing = true;
    framesProduced = 0;
    started = false;
    job = Job{};
    lastOutput = 0;
}

void CTessalineRTPitcher_V2::release() noexcept
{
    for (int c = 0; c < maxChannels; ++c)
    {
        CRingBuffer::DestroyInstance(inputRings[c]);
        CRingBuffer::DestroyInstance(outputRings[c]);
        inputRings[c] = outputRings[c] = nullptr;
        if (scratch[c] != nullptr)
            vntDeallocate(scratch[c]);
        scratch[c] = nullptr;
    }
    if (engine != nullptr)
        factory.destroy(engine);
    engine = nullptr;
    bufferSize = 0;
    engineLatency = 0;
    scratchSize = 0;
    maxChunk = 0;
}

int CTessalineRTPitcher_V2::init(int rate, int channels)
{
    // Whatever an earlier init made goes first: a failed init leaves no engine and no rings,
    // never an engine beside rings for another channel count.
    release();
    // Known even on failure, so that process can write silence to these channels.
    numChannels = activeChannels = std::clamp(channels, 0, maxChannels);
    if (rate < minimumSampleRate)
        return kSampleRateTooLow;
    if (channels <= 0)
        return kNoChannels;

    vntfInitVectorOps(-1);
    sampleRate = float(rate);
    resetAppliedSettings();

    CTessalineProV3DirectIf* made = nullptr;
    if (channels > maxChannels || factory.create(&made, channels, sampleRate, factory.mode, minimumFactor) != kVntOk
        || made == nullptr)
        return kNoEngine;
    engine = made;

    const int initialNeed = engine->GetInitialFramesNeeded();
    const int maxNeed = engine->GetMaxFramesNeeded();
    bufferSize = 2 * initialNeed;
    engineLatency = engine->GetLatency();
    // A cycle yields at most twice its input: scratch holds the largest cycle either way.
    scratchSize = 2 * std::max(initialNeed, maxNeed);
    maxChunk = bufferSize;
    if (initialNeed <= 0 || maxNeed < 0 || engineLatency < 0 || allocateChannels() != kReady)
    {
        release();
        return kNoEngine;
    }
    warmUp();
    return kReady;
}

int CTessalineRTPitcher_V2::allocateChannels()
{
    // Enough for a sub-block and a largest cycle on top of what is queued.
    const int ringSize = std::max(8 * bufferSize, maxChunk + scratchSize + 1);
    try
    {
        for (int c = 0; c < numChannels; ++c)
        {
            if (CRingBuffer::CreateInstance(&inputRings[c], ringSize) != kVntOk
                || CRingBuffer::CreateInstance(&outputRings[c], ringSize) != kVntOk)
                return kNoEngine;
            scratch[c] = vntfAllocate(scratchSize); // zeroed
        }
    }
    catch (const std::bad_alloc&)
    {
        return kNoEngine;
    }
    return kReady;
}

// A start and a few cycles on silence, then a reset: the engine memory they use is touched
// here, on the host thread, rather than by the audio thread's first blocks, where its page
// faults cost a good share of a short block.
void CTessalineRTPitcher_V2::warmUp() noexcept
{
    for (int c = 0; c < numChannels; ++c)
        vntfSetZero(scratch[c], scratchSize);
    processedSinceReset = true;
    engine->ProcessFirst(scratch, engine->GetInitialFramesNeeded(), scratch);
    for (int k = 0; k < 8; ++k)
    {
        const int m = engine->GetFramesNeeded();
        if (m < 0 || m > scratchSize)
            break;
        for (int c = 0; c < numChannels; ++c)
            vntfSetZero(scratch[c], m);
        const int steps = engine->GetNumOfProcessSteps();
        engine->SetInput(scratch, m);
        for (int s = 0; s < steps; ++s)
            engine->ProcessStep();
        if (engine->GetNumOfOutputFrames() > scratchSize)
            break;
        engine->GetOutput(scratch);
    }
    reset();
}

void CTessalineRTPitcher_V2::reset() noexcept
{
    // Nothing to forget since the last reset: the memory stays as it is, untouched (a host's
    // re-activation then costs no pass over megabytes the cache no longer holds).
    if (engine == nullptr || !processedSinceReset)
        return;
    processedSinceReset = false;
    // Also ends a start or cycle under way: the engine forgets its steps with the rest.
    engine->Reset();
    for (int c = 0; c < numChannels; ++c)
    {
        inputRings[c]->Clear();
        outputRings[c]->Clear();
        vntfSetZero(scratch[c], scratchSize);
    }
    resetAppliedSettings();
}

void CTessalineRTPitcher_V2::setActiveChannels(int channels) noexcept
{
    const int count = std::clamp(channels, 1, std::max(numChannels, 1));
    if (engine == nullptr || count == activeChannels)
        return;
    // Every channel starts from silence (the reset leaves the memory alone when nothing ran).
    reset();
    if (engine->SetActiveChannels(count) == kVntOk)
        activeChannels = count;
}

int CTessalineRTPitcher_V2::process(float** in, int numFrames, float** out) noexcept
{
    if (in == nullptr || out == nullptr)
        return kVntInvalidArgument;
    if (numFrames < 0)
        return kVntOk;
    if (engine == nullptr)
    {
        for (int c = 0; c < activeChannels; ++c)
            std::fill_n(out[c], numFrames, 0.0f);
        return kVntOk;
    }

    processedSinceReset = true;
    // One read per block: a pitch and formant change arrives as a pair.
    requested = requests->read();
    // With no cycle under way, now is between cycles.
    if (job.kind == Job::none)
        handOverSettings();
    for (int offset = 0; offset < numFrames; offset += maxChunk)
        processChunk(in, out, offset, std::min(maxChunk, numFrames - offset));
    return kVntOk;
}

void CTessalineRTPitcher_V2::handOverSettings() noexcept
{
    const auto& r = requested;
    const bool changed = r.pitchFactor != appliedPitchFactor || r.formantFactor != appliedFormantFactor
                         || r.envelopeOrder != appliedOrder || r.freeze != appliedFreeze
                         || r.keepAnalysing != appliedKeepAnalysing;
    // The engine starts at the factors of its first cycle; nothing is handed over until its
    // output has passed its latency.
    if (!changed || framesProduced <= engineLatency)
        return;
    float pitch = r.pitchFactor;
    if (engine->SetStretchPitchFactor(1.0f, pitch, true) != kVntOk)
        return; // refused: offered again before the next cycle
    engine->SetEnvelopeOrder(r.envelopeOrder);
    engine->SetFormantFactor(r.formantFactor);
    appliedPitchFactor = r.pitchFactor;
    appliedFormantFactor = r.formantFactor;
    appliedOrder = r.envelopeOrder;
    engine->SetFreeze(r.freeze, r.keepAnalysing);
    appliedFreeze = r.freeze;
    appliedKeepAnalysing = r.keepAnalysing;
}

void CTessalineRTPitcher_V2::processChunk(float** in, float** out, int offset, int n) noexcept
{
    const int heldBefore = inputRings[0]->GetFillLevel();
    queueInput(in, offset, n);
    if (!started && inputRings[0]->GetFillLevel() >= engine->GetInitialFramesNeeded())
        beginStart(heldBefore, n);
    // Work until this block's output is there and the work under way is on schedule.
    while (outputRings[0]->GetFillLevel() < n || behindSchedule(n))
        if (!advance())
            break;
    deliverOutput(out, offset, n);
}

void CTessalineRTPitcher_V2::queueInput(float** in, int offset, int n) noexcept
{
    for (int c = 0; c < activeChannels; ++c)
        inputRings[c]->Write(in[c] + offset, n);
}

// Together with the silent blocks before it, this makes the output the input delayed by
// bufferSize frames plus the engine's latency.
void CTessalineRTPitcher_V2::writeStartUpSilence(int k) noexcept
{
    while (k > 0)
    {
        const int part = std::min(k, scratchSize);
        for (int c = 0; c < activeChannels; ++c)
        {
            vntfSetZero(scratch[c], part);
            outputRings[c]->Write(scratch[c], part);
        }
        k -= part;
    }
}

// The start begins as soon as its input is queued; the silence ahead of its output is the
// time it is spread over.
void CTessalineRTPitcher_V2::beginStart(int heldBefore, int n) noexcept
{
    const int m = engine->GetInitialFramesNeeded();
    if (m <= 0 || m > scratchSize)
        return;
    writeStartUpSilence(bufferSize - heldBefore);
    for (int c = 0; c < activeChannels; ++c)
        inputRings[c]->Read(scratch[c], m);
    started = true;
    engine->SetEnvelopeOrder(requested.envelopeOrder);
    engine->SetFormantFactor(requested.formantFactor);
    float pitch = 1.0f;
    engine->SetStretchPitchFactor(1.0f, pitch, false);
    job = Job{ Job::start, std::max(engine->BeginFirst(scratch, m), 1), 0, m,
               std::max(outputRings[0]->GetFillLevel() - n, 1) };
}

// Settings go in between cycles, then the next cycle takes its input.
bool CTessalineRTPitcher_V2::beginCycle() noexcept
{
    if (!started)
        return false;
    handOverSettings();
    const int m = engine->GetFramesNeeded();
    if (m < 0 || m > scratchSize || inputRings[0]->GetFillLevel() < m)
        return false;
    for (int c = 0; c < activeChannels; ++c)
        inputRings[c]->Read(scratch[c], m);
    const int steps = engine->GetNumOfProcessSteps();
    engine->SetInput(scratch, m);
    job = Job{ Job::cycle, std::max(steps, 0), 0, m, std::max(lastOutput, 1) };
    return true;
}

// Behind when the output left after this block, plus the share of the job's runway its
// steps so far stand for, falls short of the runway. A new cycle is due once the output left
// is less than the last cycle gave.
bool CTessalineRTPitcher_V2::behindSchedule(int n) const noexcept
{
    const std::int64_t ahead = outputRings[0]->GetFillLevel() - n;
    if (job.kind == Job::none)
        return ahead < std::max(lastOutput, 1);
    return ahead * job.steps + std::int64_t(job.done) * job.runway < std::int64_t(job.runway) * job.steps;
}

// One step of the job under way (beginning the next cycle when none is); the job's output
// once its last step has run. False when no work can be done.
bool CTessalineRTPitcher_V2::advance() noexcept
{
    if (job.kind == Job::none && !beginCycle())
        return false;
    if (job.done < job.steps)
    {
        if (job.kind == Job::start)
        {
            const int left = engine->ProcessFirstStep();
            ++job.done;
            // The count announced is a plan: the engine's own count of what is left decides.
            job.steps = left > 0 ? std::max(job.steps, job.done + left) : job.done;
        }
        else
        {
            engine->ProcessStep();
            ++job.done;
        }
    }
    return job.done < job.steps || finishJob();
}

bool CTessalineRTPitcher_V2::finishJob() noexcept
{
    int r = 0;
    if (job.kind == Job::start)
        r = engine->EndFirst(scratch);
    else if (engine->GetNumOfOutputFrames() > scratchSize)
    {
        // An engine keeps a cycle's output within twice its largest input, which scratch
        // holds. One that breaks that loses the cycle's output here, counted.
        assert(!"engine cycle larger than its own limit");
        oversizedCycles.fetch_add(1, std::memory_order_relaxed);
    }
    else
        r = engine->GetOutput(scratch);
    r = std::clamp(r, 0, scratchSize);
    // A cycle that neither takes nor gives frames would repeat forever.
    const bool stalled = job.kind == Job::cycle && job.input == 0 && r == 0;
    job = Job{};
    lastOutput = r;

    // The engine's start-up output is never heard.
    if (framesProduced < engineLatency)
    {
        const int silent = int(std::min<std::int64_t>(engineLatency - framesProduced, r));
        for (int c = 0; c < activeChannels; ++c)
            vntfSetZero(scratch[c], silent);
    }
    for (int c = 0; c < activeChannels; ++c)
        outputRings[c]->Write(scratch[c], r);
    framesProduced += r;
    return !stalled;
}

void CTessalineRTPitcher_V2::deliverOutput(float** out, int offset, int n) noexcept
{
    // A ring holding exactly the block is enough: withholding it would add a block of delay.
    if (outputRings[0]->GetFillLevel() >= n)
    {
        for (int c = 0; c < activeChannels; ++c)
            outputRings[c]->Read(out[c] + offset, n);
    }
    else
    {
        for (int c = 0; c < activeChannels; ++c)
            std::fill_n(out[c] + offset, n, 0.0f);
    }
}

} // namespace TessalinePitchV2
