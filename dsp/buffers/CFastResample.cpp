#include "buffers/CFastResample.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr int kHistory = 4; // the block pointer sits this many floats into its allocation

// The position is never negative; beyond int range it saturates (no frame is read there).
int TruncatePosition(double p) noexcept
{
    return p < static_cast<double>(INT_MAX) ? static_cast<int>(p) : INT_MAX;
}

bool IsValidStep(float step) noexcept
{
    return step > 0.0f && std::isfinite(step);
}
} // namespace

CFastResample::CFastResample(int channels, int maxFramesPerCall, int mode)
    : numChannels(channels), maxFrames(maxFramesPerCall), hermite(mode == 1)
{
    vntfInitVectorOps(-1);
}

CFastResample::~CFastResample()
{
    FreeBlocks();
}

void CFastResample::FreeBlocks() noexcept
{
    if (blocks)
    {
        for (int c = 0; c < numChannels; ++c)
            if (blocks[c])
                vntDeallocate(blocks[c] - kHistory);
        vntDeallocate(blocks);
    }
    blocks = nullptr;
}

int CFastResample::Init(int maxFramesPerCall)
{
    FreeBlocks();
    if (numChannels < 1 || maxFramesPerCall < 1 || maxFramesPerCall > INT_MAX / 8 - kHistory)
        return kVntInvalidArgument;
    maxFrames = maxFramesPerCall;
    try
    {
        const int pointerBytes = numChannels * static_cast<int>(sizeof(float*));
        blocks = static_cast<float**>(vntAllocate(pointerBytes, 8));
        std::memset(blocks, 0, static_cast<std::size_t>(pointerBytes));
        for (int c = 0; c < numChannels; ++c)
        {
            float* raw = vntfAllocate(maxFrames + kHistory);
            std::memset(raw, 0, sizeof(float) * static_cast<std::size_t>(maxFrames + kHistory));
            blocks[c] = raw + kHistory;
        }
    }
    catch (const std::bad_alloc&)
    {
        FreeBlocks();
        return kVntOutOfMemory;
    }
    Reset();
    return kVntOk;
}

void CFastResample::Reset() noexcept
{
    position = 0.0;
    intPosition = 0;
    fracPosition = 0.0f;
    if (blocks)
        for (int c = 0; c < numChannels; ++c)
            std::memset(blocks[c] - 3, 0, 4 * sizeof(float));
}

int CFastResample::GetMaxOutputFrames(int numFrames, float step) noexcept
{
    if (numFrames < 0 || !IsValidStep(step))
        return 0;
    // The position starts each block at or above 0 and is exact, so at most
    // ceil(numFrames / step) frames fall inside the block; one more as a margin.
    const double bound = std::ceil(numFrames / static_cast<double>(step)) + 1.0;
    return bound < static_cast<double>(INT_MAX) ? static_cast<int>(bound) : INT_MAX;
}

int CFastResample::Process(const float* const* in, int numFrames, float* const* out, float step) noexcept
{
    return Process(in, numFrames, out, step, GetMaxOutputFrames(numFrames, step));
}

int CFastResample::Process(const float* const* in, int numFrames, float* const* out, float step,
                           int outCapacity) noexcept
{
    if (!blocks || numFrames < 0 || numFrames > maxFrames || !IsValidStep(step) || outCapacity < 0)
        return 0;
    // All channels are copied before any output is written, so out may alias in.
    for (int c = 0; c < numChannels; ++c)
        std::memcpy(blocks[c], in[c], sizeof(float) * static_cast<std::size_t>(numFrames));
    const int produced = Produce(numFrames, out, step, outCapacity);
    EndBlock(numFrames);
    return produced;
}

int CFastResample::Produce(int numFrames, float* const* out, float step, int outCapacity) noexcept
{
    const double stepWide = step;
    double acc = position;
    int k = intPosition;
    float t = fracPosition;
    int i = 0;
    while (k < numFrames)
    {
        if (i == outCapacity)
        {
            // Out of room: move the position past the block as if the rest had been written.
            const double left = std::ceil((numFrames - acc) / stepWide);
            acc += left * stepWide;
            while (acc < numFrames)
                acc += stepWide;
            break;
        }
        const float t2 = t * t;
        const float t3 = t2 * t;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = blocks[c] + k;
            const float y0 = x[-3], y1 = x[-2], y2 = x[-1], y3 = x[0];
            float value;
            if (hermite)
            {
                const float m0 = 0.5f * (y2 - y0);
                const float m1 = 0.5f * (y3 - y1);
                const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
                const float h10 = t3 - 2.0f * t2 + t;
                const float h01 = 3.0f * t2 - 2.0f * t3;
                const float h11 = t3 - t2;
                value = h00 * y1 + h10 * m0 + h11 * m1 + h01 * y2;
            }
            else
            {
                const float a0 = y3 - y2 - y0 + y1;
                const float a1 = y0 - y1 - a0;
                const float a2 = y2 - y0;
                value = a0 * t3 + a1 * t2 + a2 * t + y1;
            }
            out[c][i] = value;
        }
        ++i;
        acc += stepWide;
        k = TruncatePosition(acc);
        t = static_cast<float>(acc - k);
    }
    position = acc;
    return i;
}

void CFastResample::EndBlock(int numFrames) noexcept
{
    position -= numFrames;
    // The last three frames become the history of the next block (for blocks shorter than
    // three, older history slides along).
    for (int c = 0; c < numChannels; ++c)
        std::memmove(blocks[c] - 3, blocks[c] + numFrames - 3, 3 * sizeof(float));
    intPosition = TruncatePosition(position);
    fracPosition = static_cast<float>(position - intPosition);
}
