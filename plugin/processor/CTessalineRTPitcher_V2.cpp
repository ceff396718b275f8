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
}

int CTessalineRTPitcher_V2::init(int rate, int channels)
{
    // Known even on failure, so that process can write silence to these channels.
    numChannels = std::clamp(channels, 0, maxChannels);
    if (rate < minimumSampleRate)
        return kSampleRateTooLow;
    if (channels <= 0)
        return kNoChannels;

    release();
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
            scratch[c] = vntfAllocate(scratchSize);
            vntfSetZero(scratch[c], scratchSize);
        }
    }
    catch (const std::bad_alloc&)
    {
        return kNoEngine;
    }
    return kReady;
}

void CTessalineRTPitcher_V2::reset() noexcept
{
    if (engine == nullptr)
        return;
    engine->Reset();
    for (int c = 0; c < numChannels; ++c)
    {
        inputRings[c]->Clear();
        outputRings[c]->Clear();
        vntfSetZero(scratch[c], scratchSize);
    }
    resetAppliedSettings();
}

int CTessalineRTPitcher_V2::process(float** in, int numFrames, float** out) noexcept
{
    if (in == nullptr || out == nullptr)
        return kVntInvalidArgument;
    if (numFrames < 0)
        return kVntOk;
    if (engine == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill_n(out[c], numFrames, 0.0f);
        return kVntOk;
    }

    // One read per block: a pitch and formant change arrives as a pair.
    const auto requested = requests->read();
    handOverSettings(requested);
    for (int offset = 0; offset < numFrames; offset += maxChunk)
        processChunk(in, out, offset, std::min(maxChunk, numFrames - offset), requested);
    return kVntOk;
}

void CTessalineRTPitcher_V2::handOverSettings(const PitcherRequests::Snapshot& r) noexcept
{
    const bool changed = r.pitchFactor != appliedPitchFactor || r.formantFactor != appliedFormantFactor
                         || r.envelopeOrder != appliedOrder || r.freeze != appliedFreeze
                         || r.keepAnalysing != appliedKeepAnalysing;
    // The engine starts at the factors of its first cycle; nothing is handed over until its
    // output has passed its latency.
    if (!changed || framesProduced <= engineLatency)
        return;
    float pitch = r.pitchFactor;
    if (engine->SetStretchPitchFactor(1.0f, pitch, true) != kVntOk)
        return; // refused: offered again next block
    engine->SetEnvelopeOrder(r.envelopeOrder);
    engine->SetFormantFactor(r.formantFactor);
    appliedPitchFactor = r.pitchFactor;
    appliedFormantFactor = r.formantFactor;
    appliedOrder = r.envelopeOrder;
    engine->SetFreeze(r.freeze, r.keepAnalysing);
    appliedFreeze = r.freeze;
    appliedKeepAnalysing = r.keepAnalysing;
}

void CTessalineRTPitcher_V2::processChunk(float** in, float** out, int offset, int n,
                                          const PitcherRequests::Snapshot& requested) noexcept
{
    const int heldBefore = inputRings[0]->GetFillLevel();
    queueInput(in, offset, n);
    const int need = started ? engine->GetFramesNeeded() : bufferSize;
    const int held = inputRings[0]->GetFillLevel();
    if (held > need)
    {
        if (!started && heldBefore < bufferSize && held >= engine->GetInitialFramesNeeded())
            writeStartUpSilence(bufferSize - heldBefore);
        runCycles(n, requested);
    }
    deliverOutput(out, offset, n);
}

void CTessalineRTPitcher_V2::queueInput(float** in, int offset, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        inputRings[c]->Write(in[c] + offset, n);
}

// Together with the silent blocks before it, this makes the output the input delayed by
// bufferSize frames plus the engine's latency.
void CTessalineRTPitcher_V2::writeStartUpSilence(int k) noexcept
{
    while (k > 0)
    {
        const int part = std::min(k, scratchSize);
        for (int c = 0; c < numChannels; ++c)
        {
            vntfSetZero(scratch[c], part);
            outputRings[c]->Write(scratch[c], part);
        }
        k -= part;
    }
}

void CTessalineRTPitcher_V2::runCycles(int n, const PitcherRequests::Snapshot& requested) noexcept
{
    while (outputRings[0]->GetFillLevel() <= n)
    {
        const int m = started ? engine->GetFramesNeeded() : engine->GetInitialFramesNeeded();
        if (m < 0 || m > scratchSize || inputRings[0]->GetFillLevel() < m)
            return;
        const int r = runOneCycle(m, requested);
        // A cycle that neither takes nor gives frames would repeat forever.
        if (m == 0 && r <= 0)
            return;
    }
}

int CTessalineRTPitcher_V2::runOneCycle(int m, const PitcherRequests::Snapshot& requested) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        inputRings[c]->Read(scratch[c], m);
    const int steps = engine->GetNumOfProcessSteps();
    int r = 0;
    if (started)
    {
        engine->SetInput(scratch, m);
        for (int s = 0; s < steps; ++s)
            engine->ProcessStep();
        // An engine keeps a cycle's output within twice its largest input, which scratch
        // holds. One that breaks that loses the cycle's output here, counted.
        if (engine->GetNumOfOutputFrames() > scratchSize)
        {
            assert(!"engine cycle larger than its own limit");
            oversizedCycles.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        r = engine->GetOutput(scratch);
    }
    else
    {
        started = true;
        engine->SetEnvelopeOrder(requested.envelopeOrder);
        engine->SetFormantFactor(requested.formantFactor);
        float pitch = 1.0f;
        engine->SetStretchPitchFactor(1.0f, pitch, false);
        r = engine->ProcessFirst(scratch, m, scratch);
    }
    r = std::clamp(r, 0, scratchSize);

    // The engine's start-up output is never heard.
    if (framesProduced < engineLatency)
    {
        const int silent = int(std::min<std::int64_t>(engineLatency - framesProduced, r));
        for (int c = 0; c < numChannels; ++c)
            vntfSetZero(scratch[c], silent);
    }
    for (int c = 0; c < numChannels; ++c)
        outputRings[c]->Write(scratch[c], r);
    framesProduced += r;
    return r;
}

void CTessalineRTPitcher_V2::deliverOutput(float** out, int offset, int n) noexcept
{
    // A ring holding exactly the block is enough: withholding it would add a block of delay.
    if (outputRings[0]->GetFillLevel() >= n)
    {
        for (int c = 0; c < numChannels; ++c)
            outputRings[c]->Read(out[c] + offset, n);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill_n(out[c] + offset, n, 0.0f);
    }
}

} // namespace TessalinePitchV2
