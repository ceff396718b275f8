// The wrapper's stream starts with a pre-roll and its positioning: starting dry and
// crossfading into the processed signal, and choosing a stretch that meets a position.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "engine/CTessalineV3Direct.h"
#include "vntResult.h"

namespace
{
// Refinement passes of SetStretchToPosition and the tolerance that ends them.
constexpr int kMaxRefinePasses = 257;
constexpr float kRefineTolerance = 0.001f;
} // namespace

// Starts the stream once; after started is set, later calls return 0 and do nothing. It
// pre-analyses the initial blocks from in and may widen the hops. It then delivers dry caller
// audio resampled at the pitch while processed output builds up, and keeps the dry crossfade part
// for EndPreRoll.
int CTessalineV3Direct::ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept
{
    if (started)
        return 0;
    runSinceReset = true;
    if (in == nullptr)
        numFrames = 0;
    const int block = core->GetInputBlockSize();
    // Integer division: a block of 512 with 2048 initial frames needed pre-analyses 4 blocks, and
    // a zero block size gives none.
    const int blocks = block > 0 ? GetInitialFramesNeeded() / block : 0;
    const int latency = GetLatency();
    const int s0 = core->GetSynthesisHopSize();

    const int queued = ClampToQueueSpace(numFrames, blocks * block);
    if (queued > 0)
        inputQueue.SetSource(in, queued);
    PreAnalyseBlocks(blocks);
    inputQueue.Commit();
    // This is read before ScalePreRollHops changes the hops, because SetStretchToPosition measures
    // later hops against this start value.
    initialAnalysisHopSize = core->GetAnalysisHopSize();

    if ((mode == kVntEngineHybrid || mode == kVntEngineMobile) && core->GetNumOfStages() == 1)
        ScalePreRollHops(mode);

    preRollActive = true;
    // With the vocoder core's latency of 2050 at p = 1, this is -2048, minus half the FFT size.
    preRollPosition = 2 - latency;
    preRollSkip = 0;
    const int s = core->GetSynthesisHopSize();
    // Example: s0 = 512, s = 1024, crossfade 256, block 1024 and numFrames 4096 give max(min(768,
    // 1024), -2816) = 768.
    if (mode != kVntEngineMobile && preRollHopFactor != 1.0f && core->GetInternalStretchFactor() > 1.0f)
        preRollSkip = std::max(std::min(s - s0 + crossfadeLength, core->GetInputBlockSize()),
                               s - numFrames + crossfadeLength);
    // Keeps the skip within one synthesis hop, so the dry length s - skip is never negative.
    preRollSkip = std::clamp(preRollSkip, 0, s);
    flushPending = skipPending = true;

    float** dst = out != nullptr ? out : workBuffer.data;
    const int resampled = StartPreRollOutput(in, numFrames, dst, s0);
    started = true;
    // The result is two fewer because StartPreRollOutput shifted out the resampler's two delay
    // frames.
    return out != nullptr ? std::max(resampled - 2, 0) : 0;
}

// f doubles while the synthesis check at f and the analysis check at the doubled f both pass, and
// the factor is f / 2, capped at 2 (hybrid) or 4. Example: FFT 4096 with a = s = 512 in mobile
// mode stops at f = 8, where 4096 > 2048, giving 4. In hybrid mode the analysis limit halves to
// 1024, so it stops at f = 4 and gives 2. A failure at f = 2 gives 1.
void CTessalineV3Direct::ScalePreRollHops(int mode) noexcept
{
    const int half = core->GetFFTSize() / 2;
    const int a = core->GetAnalysisHopSize();
    const int s = core->GetSynthesisHopSize();
    const int c = crossfadeLength;
    const bool analysisLonger = a > s;
    auto analysisFails = [&](int f) {
        if (mode == kVntEngineHybrid && !analysisLonger)
            return a * f > half / 2;
        return a * f > half;
    };
    auto synthesisFails = [&](int f) {
        if (!analysisLonger)
            return s * f > half;
        if (mode == kVntEngineHybrid)
            return s * f + c >= half;
        return s * f + c > half;
    };
    int f = 2;
    if (!analysisFails(f))
    {
        // The hops grow by powers of two while both still fit half a frame.
        for (int pass = 0; pass < 30; ++pass)
        {
            if (synthesisFails(f))
                break;
            f *= 2;
            if (analysisFails(f))
                break;
        }
    }
    const float limit = mode == kVntEngineHybrid ? 2.0f : 4.0f;
    preRollHopFactor = std::min(static_cast<float>(f) / 2.0f, limit);
    core->SetHopSizeFactor(preRollHopFactor);
}

// Reads dry frames from the caller through outputQueue and resamples them into dst and the
// crossfade buffer. It then sets the offsets that let the positions count the dry frames already
// delivered.
int CTessalineV3Direct::StartPreRollOutput(float** in, int numFrames, float** dst, int s0) noexcept
{
    // The dry signal: one synthesis hop (less the skip) to play now, then the crossfade.
    const int s = core->GetSynthesisHopSize();
    const int dryFrames = std::min(s - preRollSkip, workFrames);
    const float pitch = core->GetPitchFactor();
    // The resampled crossfade must fit its buffer even at a very low pitch.
    const int fadeFrames = std::min(crossfadeLength,
                                    static_cast<int>((crossfadeBuffer.length - 4) * pitch));
    // fadeFrames is capped at (buffer length - 4) x pitch because resampling at p yields about 1/p
    // times the frames. At p = 0.5 with a 1028-frame buffer, 512 frames in become about 1024 out.
    if (in != nullptr)
        outputQueue.SetSource(in, std::min(dryFrames + fadeFrames, numFrames));
    TakeFrom(outputQueue, workBuffer.data, dryFrames);
    TakeFrom(outputQueue, crossfadeBuffer.data, fadeFrames);
    outputQueue.Commit();

    const int r = core->ResampleOutput(workBuffer.data, dryFrames, dst, pitch);
    crossfadeLength = core->ResampleOutput(crossfadeBuffer.data, fadeFrames,
                                           crossfadeBuffer.data, pitch);
    deliveredFrames = r;
    // From here on, the skip and crossfadeLength are counted in output frames; for example, a skip
    // of 768 at p = 2 becomes 384.
    preRollSkip = static_cast<int>(static_cast<float>(preRollSkip) / pitch);

    const double internal = core->GetInternalStretchFactor();
    const double stages = core->GetNumOfStages();
    const double resamplerDelay = std::trunc(2.0 * pitch / internal);
    // Dividing by internal x stages / pitch turns output frames into input frames: r = 1024 with
    // internal 2, one stage and p = 1 counts as 512.
    inputPositionOffset = static_cast<int64_t>(
        std::trunc(r / (internal * stages / pitch) - static_cast<double>(core->GetInputPosition())));
    pendingInputOffset = ComputeInputOffset(
        std::trunc(-static_cast<double>(preRollSkip + r + preRollPosition) - 2.0 * pitch / internal));
    inputPositionOffset -= static_cast<int64_t>(resamplerDelay);
    // The frames that the widened synthesis hop adds move from the pre-roll position to the skip.
    const int hopGrowth = static_cast<int>(static_cast<float>(s - s0) / pitch);
    preRollSkip += hopGrowth;
    preRollPosition -= hopGrowth;

    // The first two resampled frames are the resampler's own delay.
    ShiftFrames(dst, 2, r - 2);
    outputQueue.Reset(false);
    return r;
}

// Restores the hop factor, drops the extra output that the longer hop produced, takes up to
// lastOutputFrames processed frames into out, and fades linearly from the stored dry crossfade
// into them. With a fade of 4, frame 0 is all dry and frame 1 is 0.75 dry plus 0.25 processed.
int CTessalineV3Direct::EndPreRoll(float** out) noexcept
{
    const float pitch = core->GetPitchFactor();
    if (preRollHopFactor != 1.0f)
    {
        // Back to the hops of the factors; the output the longer hop produced in excess goes.
        const int a0 = core->GetAnalysisHopSize();
        const int s0 = core->GetSynthesisHopSize();
        // The offset follows the analysis hop back; going from 2048 back to 512 takes 1536 off.
        core->SetHopSizeFactor(1.0f / preRollHopFactor);
        inputPositionOffset -= a0 - core->GetAnalysisHopSize();
        const int excess = static_cast<int>(static_cast<float>(s0 - core->GetSynthesisHopSize()) / pitch);
        // Never drops more than the queue holds, and drops nothing when the hop did not shrink.
        const int dropped = std::clamp(excess, 0, outputQueue.GetFillLevel());
        if (dropped > 0)
            outputQueue.GetData(out, dropped);
        lastOutputFrames -= dropped;
    }
    const int n = std::clamp(lastOutputFrames, 0, outputQueue.GetFillLevel());
    if (n > 0)
        outputQueue.GetData(out, n);
    lastOutputFrames = n;
    preRollActive = false;

    // The fade never runs past the frames actually delivered.
    const int fade = std::min(crossfadeLength, n);
    float** dry = crossfadeBuffer.data;
    for (int c = 0; c < activeChannels; ++c)
        for (int i = 0; i < fade; ++i)
            out[c][i] = (static_cast<float>(fade - i) * dry[c][i] + static_cast<float>(i) * out[c][i])
                        / static_cast<float>(fade);
    return n;
}

// Finds the stretch that brings output to outputPos as input reaches inputPos, keeping the given
// pitch, and applies it smoothly. Both targets must lie at least half an FFT frame beyond the
// current positions. Nothing is applied before the start or during the pre-roll.
int CTessalineV3Direct::SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                                             bool flag) noexcept
{
    const int half = core->GetFFTSize() / 2;
    const int64_t ci = core->GetInputPosition() + inputPositionOffset;
    const int64_t inNow = ci + half;
    const int64_t outNow = deliveredFrames + half;
    if (!started)
        return kVntNotPossibleYet;
    if (inputPos - inNow < half || outputPos - outNow < half)
        return kVntInvalidArgument;
    if (preRollActive)
        return kVntFactorNotApplied;

    const double di = static_cast<double>(inputPos - inNow);
    const int64_t reference = deliveredFrames == ci + 1 ? ci : deliveredFrames;
    // u is the ratio of the distances: 20000 output frames over 10000 input frames gives 2.
    const float u = static_cast<float>(static_cast<double>(outputPos - reference - half) / di);
    const float restoreFactor = core->GetInternalStretchFactor();

    // The analysis hop changes with the factor; refine the stretch so that the hop the
    // stream started with is accounted for.
    float a = pitch * u;
    float probe = pitch * a;
    core->SetHopSizes(&probe);
    int w = core->GetAnalysisHopSize() / core->GetNumOfStagesForFactor(pitch * a);
    float b = 0.0f;
    // w averages the per-stage analysis hop over the passes, and b corrects u for the gap between
    // the starting hop and w. A start hop of 512, w = 500, previous = 2 and di = 10000 give b =
    // -0.0024 and a = 1.9976.
    if (std::fabs(a) > kRefineTolerance)
    {
        for (int pass = 0; pass < kMaxRefinePasses; ++pass)
        {
            const float previous = a;
            core->SetHopSizes(&a);
            const int n = core->GetNumOfStagesForFactor(a);
            w = (w + core->GetAnalysisHopSize() / n) / 2;
            b = static_cast<float>(-(initialAnalysisHopSize - w) * static_cast<double>(previous) / di);
            a = u + b;
            if (std::fabs(a - previous) <= kRefineTolerance)
                break;
        }
    }
    // The core takes the sync distance as an int, so it is clamped to the 32-bit range.
    const int64_t syncDistance = std::clamp<int64_t>(inputPos - core->GetInputPosition(), INT32_MIN, INT32_MAX);
    core->SetSyncPosition(static_cast<int>(syncDistance), flag);
    const int result = SetStretchPitchFactor(u + b, pitch, true);
    if (result != kVntOk)
    {
        // The probing moved the hops; put back those of the factor in force.
        float current = restoreFactor;
        core->SetHopSizes(&current);
    }
    return result;
}
