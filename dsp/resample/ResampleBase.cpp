#include "resample/ResampleBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "resample/MakeFilter.h"
#include "resample/ResampleTyped.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// The lowest ratio the history is laid out for.
constexpr float kMinFactor = 1.0f / 1000.0f;
constexpr int kMaxZeroCrossings = 120;
} // namespace

int CResampleBase::CreateInstance(CResampleBase** out, int zeroCrossings, int maxFramesPerCall,
                                  int channels, int type)
{
    vntfInitVectorOps(-1);
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (zeroCrossings < 1 || zeroCrossings > kMaxZeroCrossings || maxFramesPerCall < 1 ||
        channels < 1 || (type != 0 && type != 1))
        return kVntInvalidArgument;

    CResampleBase* object = nullptr;
    try
    {
        if (type == 0)
            object = new CResampleFloat(zeroCrossings, maxFramesPerCall, channels);
        else
            object = new CResampleInt(zeroCrossings, maxFramesPerCall, channels);
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    if (object->Init() != kVntOk)
    {
        delete object;
        return kVntOutOfMemory;
    }
    *out = object;
    return kVntOk;
}

int CResampleBase::DestroyInstance(CResampleBase** out)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    if (*out)
        delete *out;
    *out = nullptr;
    return kVntOk;
}

void* CResampleBase::operator new(std::size_t bytes)
{
    if (bytes > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return vntAllocate(static_cast<int>(bytes), 8);
}

void CResampleBase::operator delete(void* p) noexcept
{
    vntDeallocate(p);
}

CResampleBase::CResampleBase(int zeroCrossingsIn, int maxFramesPerCall, int channelsIn,
                             int bytesPerSample)
    : filterLength(zeroCrossingsIn * kResamplePhasesPerCrossing),
      phasesPerCrossing(kResamplePhasesPerCrossing),
      halfLength(zeroCrossingsIn + 1),
      rolloff(ResampleRolloff(zeroCrossingsIn)),
      kaiserBeta(kResampleKaiserBeta),
      baseGain(0.99f),
      channels(channelsIn),
      zeroCrossings(zeroCrossingsIn),
      maxFrames(maxFramesPerCall),
      createdChannels(channelsIn),
      sampleBytes(bytesPerSample),
      reach(2 * halfLength),
      writePos(reach),
      nowPos(reach),
      carry(-reach),
      time(reach)
{
    // The history shift writes `reach` frames in front of the working origin after the
    // origin itself has moved back by the growth of `reach`, so the headroom must hold
    // twice the largest reach (a ratio of 1/1000 gives halfLength x 1000 + 1).
    const std::ptrdiff_t maxReach = static_cast<std::ptrdiff_t>(halfLength) * 1000 + 1;
    headroom = createdChannels * 2 * maxReach;
    tailRoom = createdChannels *
               (static_cast<std::ptrdiff_t>(maxFrames) + zeroCrossings * 1002 + 1003);
    originOffset = headroom;
}

CResampleBase::~CResampleBase() = default;

int CResampleBase::Init() noexcept
{
    try
    {
        const std::ptrdiff_t count = headroom + tailRoom;
        if (count > INT_MAX / sampleBytes)
            throw std::bad_alloc();
        const std::size_t bytes = static_cast<std::size_t>(count) * sampleBytes;
        samples.reset(static_cast<unsigned char*>(vntAllocate(static_cast<int>(bytes), 32))); // zeroed
        AllocateTables(filterLength);
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    MakeFilter(filterLength);
    return kVntOk;
}

int CResampleBase::Reset() noexcept
{
    reach = writePos = nowPos = 2 * halfLength;
    time = reach;
    carry = -reach;
    creep = 0;
    movedBack = 0;
    originOffset = headroom;
    outputCount = 0;
    std::memset(samples, 0, static_cast<std::size_t>(headroom + tailRoom) * sampleBytes);
    return kVntOk;
}

bool CResampleBase::Accepts(float inRate, float outRate, int numChannels, int numFrames) const noexcept
{
    const float factor = outRate / inRate;
    return numFrames >= 0 && numFrames <= maxFrames && numChannels >= 1 &&
           numChannels <= createdChannels && std::isfinite(factor) && factor >= kMinFactor;
}

int CResampleBase::GrownReach(float factor) const noexcept
{
    const float wanted = std::fmax(1.0f, 1.0f / factor) * static_cast<float>(halfLength) + 1.0f;
    return static_cast<int>(std::fmax(static_cast<float>(reach), wanted));
}

void CResampleBase::GrowReach(int newReach, int numChannels) noexcept
{
    const int d = newReach - reach;
    if (d <= 0)
        return;
    // The origin slides back with the indices, so every sample keeps its place.
    reach = newReach;
    writePos += d;
    nowPos += d;
    carry -= d;
    time += d;
    movedBack += d * numChannels;
    originOffset -= static_cast<std::ptrdiff_t>(d) * numChannels;
}

int CResampleBase::CountOutputs(double from, int end, int lookAhead, double step) noexcept
{
    // Every k with from + k x step < end - lookAhead: the right wing then reads only input
    // already received. Process and GetNumOfOutputFrames share this, so they always agree.
    const double limit = static_cast<double>(end - lookAhead);
    if (!(from < limit))
        return 0;
    auto k = static_cast<long long>(std::ceil((limit - from) / step));
    while (k > 0 && from + static_cast<double>(k - 1) * step >= limit)
        --k;
    while (from + static_cast<double>(k) * step < limit)
        ++k;
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

int CResampleBase::Process(const void* in, void* out, float inRate, float outRate,
                           int numChannels, int numFrames) noexcept
{
    if (!Accepts(inRate, outRate, numChannels, numFrames) || (numFrames > 0 && (!in || !out)))
        return 0;
    const float factor = outRate / inRate;
    channels = numChannels;
    GrowReach(GrownReach(factor), numChannels);
    const float gain = factor < 1.0f ? baseGain * factor : baseGain;

    if (numFrames > 0)
        std::memcpy(samples + SampleIndex(writePos, 0) * sampleBytes, in,
                    static_cast<std::size_t>(numFrames) * channels * sampleBytes);
    writePos += numFrames;

    const double step = TimeStep(factor);
    outputCount = CountOutputs(time, writePos, reach, step);
    for (int c = 0; c < channels; ++c)
        FilterChannel(out, c, outputCount, time, step, factor, gain);
    time += static_cast<double>(outputCount) * step;
    ShiftHistory();
    return outputCount;
}

void CResampleBase::ShiftHistory() noexcept
{
    // Keep `reach` frames of history before the position and everything after it, so the
    // position ends in [reach, reach + 1).
    creep = static_cast<int>(std::floor(time)) - reach;
    if (creep > 0)
    {
        const std::size_t frameBytes = static_cast<std::size_t>(channels) * sampleBytes;
        std::memmove(samples + SampleIndex(-reach, 0) * sampleBytes,
                     samples + SampleIndex(creep - reach, 0) * sampleBytes,
                     static_cast<std::size_t>(writePos - creep + reach) * frameBytes);
        time -= creep;
        writePos -= creep;
    }
    nowPos = reach;
    carry = writePos - 2 * reach;
}

int CResampleBase::SetInitialInput(const void* in, int numChannels, int numFrames) noexcept
{
    // More than a call leaves behind (history and look-ahead) would not fit the tail room.
    if (numFrames < 0 || numFrames > std::min(maxFrames, 2 * reach) || numChannels < 1 ||
        numChannels > createdChannels || (numFrames > 0 && !in))
        return 0;
    channels = numChannels;
    const int numSamples = numFrames * numChannels;
    std::memcpy(samples + SampleIndex(0, 0) * sampleBytes, in,
                static_cast<std::size_t>(numSamples) * sampleBytes);
    writePos = numFrames;
    carry = writePos - 2 * reach;
    return numSamples;
}

int CResampleBase::GetNumOfOutputFrames(int numInputFrames, float inRate, float outRate) const noexcept
{
    if (!Accepts(inRate, outRate, createdChannels, numInputFrames))
        return 0;
    const float factor = outRate / inRate;
    // As Process: a grown reach moves position and end together and asks for more look-ahead.
    const int d = GrownReach(factor) - reach;
    return CountOutputs(time + d, writePos + d + numInputFrames, reach + d, TimeStep(factor));
}

int CResampleBase::GetNumOfInputFramesNeeded(int numOutputFrames, float inRate, float outRate) const noexcept
{
    const float factor = outRate / inRate;
    if (numOutputFrames <= 0 || !std::isfinite(factor) || factor < kMinFactor)
        return 0;
    // The smallest n that puts output numOutputFrames - 1 before the look-ahead limit;
    // a grown reach shifts position and end alike, so only the new reach counts.
    const double last = time + static_cast<double>(numOutputFrames - 1) * TimeStep(factor);
    const double needed = std::floor(last + GrownReach(factor) - writePos) + 1.0;
    if (needed < 0.0)
        return 0;
    return needed > INT_MAX ? INT_MAX : static_cast<int>(needed);
}
