#include "buffers/CFastResample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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

// The weight of the lowest set bit of a finite nonzero v.
double LowestBit(double v) noexcept
{
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e); // |v| = m 2^e, m in [0.5, 1)
    const auto bits = static_cast<std::uint64_t>(std::ldexp(m, 53)); // exact
    return std::ldexp(1.0, e - 53 + __builtin_ctzll(bits));
}

using V4 = float __attribute__((vector_size(16)));

// The four frames before and at each of four positions, one vector per tap: y0 holds the
// frames three before each position, y3 the frames at them.
struct Taps
{
    V4 y0, y1, y2, y3;
};

Taps LoadTaps(const float* x, const int* frameAt) noexcept
{
    V4 r0, r1, r2, r3;
    std::memcpy(&r0, x + frameAt[0] - 3, sizeof(V4));
    std::memcpy(&r1, x + frameAt[1] - 3, sizeof(V4));
    std::memcpy(&r2, x + frameAt[2] - 3, sizeof(V4));
    std::memcpy(&r3, x + frameAt[3] - 3, sizeof(V4));
    const V4 lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const V4 lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const V4 hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const V4 hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    return {__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5), __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
            __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5), __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
}

template <class T>
T CubicValue(T y0, T y1, T y2, T y3, T t) noexcept
{
    const T t2 = t * t;
    const T t3 = t2 * t;
    const T a0 = y3 - y2 - y0 + y1;
    const T a1 = y0 - y1 - a0;
    const T a2 = y2 - y0;
    return a0 * t3 + a1 * t2 + a2 * t + y1;
}

template <class T>
T HermiteValue(T y0, T y1, T y2, T y3, T t) noexcept
{
    const T t2 = t * t;
    const T t3 = t2 * t;
    const T half = T{} + 0.5f;
    const T one = T{} + 1.0f;
    const T two = T{} + 2.0f;
    const T three = T{} + 3.0f;
    const T m0 = half * (y2 - y0);
    const T m1 = half * (y3 - y1);
    const T h00 = two * t3 - three * t2 + one;
    const T h10 = t3 - two * t2 + t;
    const T h01 = three * t2 - two * t3;
    const T h11 = t3 - t2;
    return h00 * y1 + h10 * m0 + h11 * m1 + h01 * y2;
}

template <bool Hermite>
void Interpolate(const float* x, const int* frameAt, const float* fracAt, int count, float* out) noexcept
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        const Taps y = LoadTaps(x, frameAt + j);
        V4 t;
        std::memcpy(&t, fracAt + j, sizeof(V4));
        const V4 v = Hermite ? HermiteValue(y.y0, y.y1, y.y2, y.y3, t) : CubicValue(y.y0, y.y1, y.y2, y.y3, t);
        std::memcpy(out + j, &v, sizeof(V4));
    }
    for (; j < count; ++j)
    {
        const float* p = x + frameAt[j];
        out[j] = Hermite ? HermiteValue(p[-3], p[-2], p[-1], p[0], fracAt[j])
                         : CubicValue(p[-3], p[-2], p[-1], p[0], fracAt[j]);
    }
}
} // namespace

void CFastResample::InterpolateCubic(const float* x, const int* frameAt, const float* fracAt, int count,
                                     float* out) noexcept
{
    Interpolate<false>(x, frameAt, fracAt, count, out);
}

void CFastResample::InterpolateHermite(const float* x, const int* frameAt, const float* fracAt, int count,
                                       float* out) noexcept
{
    Interpolate<true>(x, frameAt, fracAt, count, out);
}

CFastResample::CFastResample(int channels, int maxFramesPerCall, int mode)
    : numChannels(channels), activeChannels(channels), maxFrames(maxFramesPerCall), hermite(mode == 1)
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
        // The array comes all null and the blocks zeroed from the allocator.
        blocks = static_cast<float**>(vntAllocate(pointerBytes, 8));
        for (int c = 0; c < numChannels; ++c)
            blocks[c] = vntfAllocate(maxFrames + kHistory) + kHistory;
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

void CFastResample::SetActiveChannels(int channels) noexcept
{
    activeChannels = std::clamp(channels, std::min(1, numChannels), numChannels);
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
    for (int c = 0; c < activeChannels; ++c)
        std::memcpy(blocks[c], in[c], sizeof(float) * static_cast<std::size_t>(numFrames));
    const int produced = Produce(numFrames, out, step, outCapacity);
    EndBlock(numFrames);
    return produced;
}

// Exact when start and step are whole multiples of a power of two q and every value stays
// well below 2^53 q.
bool CFastResample::IsExactWalk(double start, float step, int count) noexcept
{
    if (!(start >= 0.0) || !std::isfinite(start) || count < 0 || !IsValidStep(step))
        return false;
    double q = LowestBit(step);
    if (start != 0.0)
        q = std::min(q, LowestBit(start));
    const double end = start + static_cast<double>(count) * static_cast<double>(step);
    return end < std::ldexp(q, 51);
}

// Frames whose position falls inside the block: trunc(p) < numFrames exactly when
// p < numFrames. Estimated, then settled on exact positions; false where the positions could
// round (or the estimate is out of reach), and the serial walk must count instead.
bool CFastResample::CountExactly(double start, int numFrames, float step, int& total) noexcept
{
    const double stepWide = step;
    const double estimate = std::ceil((numFrames - start) / stepWide);
    if (!(estimate < static_cast<double>(1 << 28)))
        return false;
    const int guess = std::max(0, static_cast<int>(estimate));
    if (!IsExactWalk(start, step, guess + 2))
        return false;
    total = guess;
    while (total > 0 && start + (total - 1) * stepWide >= numFrames)
        --total;
    while (total <= guess + 1 && start + total * stepWide < numFrames)
        ++total;
    return !(start + total * stepWide < numFrames);
}

int CFastResample::CountOutputFrames(double& position, int numFrames, float step) noexcept
{
    if (numFrames < 0 || !IsValidStep(step) || !(position >= 0.0))
        return 0;
    const double stepWide = step;
    int total = 0;
    double acc = position;
    if (CountExactly(position, numFrames, step, total))
    {
        acc = position + total * stepWide;
    }
    else
    {
        // ProduceWalking's chain of additions, without the interpolation.
        total = 0;
        for (int k = TruncatePosition(acc); k < numFrames; k = TruncatePosition(acc))
        {
            acc += stepWide;
            ++total;
        }
    }
    position = acc - numFrames;
    return total;
}

int CFastResample::Produce(int numFrames, float* const* out, float step, int outCapacity) noexcept
{
    const double stepWide = step;
    const double start = position;
    int total = 0;
    if (!CountExactly(start, numFrames, step, total))
        return ProduceWalking(numFrames, out, step, outCapacity);

    // Every position is start + j x step, as the serial walk's sums are; the walk is no
    // longer a chain, so the positions of a piece come out of independent operations.
    constexpr int kPiece = 64;
    int frameAt[kPiece];
    float fracAt[kPiece];
    const int written = std::min(total, outCapacity);
    for (int i = 0; i < written;)
    {
        const int m = std::min(kPiece, written - i);
        for (int j = 0; j < m; ++j)
        {
            const double p = start + static_cast<double>(i + j) * stepWide;
            const int k = static_cast<int>(p);
            frameAt[j] = k;
            fracAt[j] = static_cast<float>(p - k);
        }
        InterpolatePiece(frameAt, fracAt, m, out, i);
        i += m;
    }
    double acc = start + written * stepWide;
    if (written < total)
        acc = PassBlockEnd(acc, numFrames, stepWide);
    position = acc;
    return written;
}

int CFastResample::ProduceWalking(int numFrames, float* const* out, float step, int outCapacity) noexcept
{
    // Positions as a serial chain of double additions; the interpolation is not. A piece of
    // positions is walked first, then each channel interpolates the whole piece, four frames
    // at a time, each frame with the same operations in the same order as one at a time.
    constexpr int kPiece = 64;
    int frameAt[kPiece];
    float fracAt[kPiece];
    const double stepWide = step;
    double acc = position;
    int k = intPosition;
    float t = fracPosition;
    int i = 0;
    while (k < numFrames)
    {
        if (i == outCapacity)
        {
            acc = PassBlockEnd(acc, numFrames, stepWide);
            break;
        }
        const int room = std::min(kPiece, outCapacity - i);
        int m = 0;
        do
        {
            frameAt[m] = k;
            fracAt[m] = t;
            ++m;
            acc += stepWide;
            k = TruncatePosition(acc);
            t = static_cast<float>(acc - k);
        } while (k < numFrames && m < room);
        InterpolatePiece(frameAt, fracAt, m, out, i);
        i += m;
    }
    position = acc;
    return i;
}

// Out of room: the position moves past the block as if the rest had been written.
double CFastResample::PassBlockEnd(double acc, int numFrames, double stepWide) noexcept
{
    const double left = std::ceil((numFrames - acc) / stepWide);
    acc += left * stepWide;
    while (acc < numFrames)
        acc += stepWide;
    return acc;
}

void CFastResample::InterpolatePiece(const int* frameAt, const float* fracAt, int count, float* const* out,
                                int offset) noexcept
{
    for (int c = 0; c < activeChannels; ++c)
    {
        if (hermite)
            InterpolateHermite(blocks[c], frameAt, fracAt, count, out[c] + offset);
        else
            InterpolateCubic(blocks[c], frameAt, fracAt, count, out[c] + offset);
    }
}

void CFastResample::EndBlock(int numFrames) noexcept
{
    position -= numFrames;
    // The last three frames become the history of the next block (for blocks shorter than
    // three, older history slides along).
    for (int c = 0; c < activeChannels; ++c)
        std::memmove(blocks[c] - 3, blocks[c] + numFrames - 3, 3 * sizeof(float));
    intPosition = TruncatePosition(position);
    fracPosition = static_cast<float>(position - intPosition);
}
