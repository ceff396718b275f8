/*
 * Tests CFastResample, a block-at-a-time interpolating resampler that carries a three-frame
 * history per channel and a double read position from one call to the next. Helpers make noise,
 * feed it to Process in fixed or random block sizes, place canaries after every output area and
 * collect the output. Reference models (FrameByFrame, and the serial walk inside one test) restate
 * the cubic and Catmull-Rom formulas so outputs can be compared bit for bit. Other tests cover
 * in-place use, rejected arguments, output capacity, Reset, and the static planners
 * GetMaxOutputFrames, IsExactWalk and CountOutputFrames. Random cases draw on TestSeed, and every
 * failure message prints the seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "buffers/CFastResample.h"
#include "support/TestSeed.h"
#include "vntResult.h"

namespace
{
// The canary lies far outside the [-1, 1] range of the noise, so any write over it is caught.
constexpr float kCanary = 7777.0f;
// Mode 0 is the cubic polynomial and mode 1 is Catmull-Rom, as FrameByFrame spells out.
const int kModes[] = {0, 1};

using Signal = std::vector<std::vector<float>>; // [channel][frame]

Signal Noise(int channels, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // All channels draw from one generator in turn, so each channel's samples depend on both the
    // seed and the channel order.
    Signal s(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& ch : s)
        for (float& v : ch)
            v = d(rng);
    return s;
}

// Output frames for `total` input frames at a constant step from position 0: the j with
// j * step < total. Products of the float step and j are exact in double.
long ExpectedCount(long total, float step)
{
    const double s = step;
    // The division may round, so the two loops below correct the ceiling. For example, total 10 at
    // step 1.5: ceil(6.67) = 7; 6 x 1.5 = 9 < 10 keeps 7, and 7 x 1.5 = 10.5 >= 10 stops, so j
    // runs from 0 to 6.
    long n = static_cast<long>(std::ceil(static_cast<double>(total) / s));
    while (n > 0 && static_cast<double>(n - 1) * s >= static_cast<double>(total))
        --n;
    while (static_cast<double>(n) * s < static_cast<double>(total))
        ++n;
    return n;
}

// Runs a signal through the resampler in the given block sizes and appends all output. Each
// call's output area is followed by canaries that must survive.
Signal Resample(CFastResample& r, const Signal& in, const std::vector<int>& blocks, float step,
           std::vector<long>* countsAfterBlock = nullptr)
{
    const std::size_t channels = in.size();
    Signal out(channels);
    int pos = 0;
    for (int n : blocks)
    {
        const int room = CFastResample::GetMaxOutputFrames(n, step);
        // The area is sized by the resampler's own bound, plus 8 canaries to catch writes past
        // what it reports.
        std::vector<std::vector<float>> o(channels, std::vector<float>(static_cast<std::size_t>(room) + 8, kCanary));
        std::vector<const float*> ip(channels);
        std::vector<float*> op(channels);
        for (std::size_t c = 0; c < channels; ++c)
        {
            // Input pointers advance by the frames already fed, so the blocks read the signal
            // contiguously.
            ip[c] = in[c].data() + pos;
            op[c] = o[c].data();
        }
        const int produced = r.Process(ip.data(), n, op.data(), step);
        EXPECT_GE(produced, 0);
        EXPECT_LE(produced, room);
        for (std::size_t c = 0; c < channels; ++c)
        {
            for (std::size_t i = static_cast<std::size_t>(produced); i < o[c].size(); ++i)
                if (o[c][i] != kCanary)
                {
                    ADD_FAILURE() << "write past the frames reported, channel " << c << " index " << i;
                    break;
                }
            // Only the reported frames are kept; the rest of the area held canaries.
            out[c].insert(out[c].end(), o[c].begin(), o[c].begin() + produced);
        }
        pos += n;
        if (countsAfterBlock)
            countsAfterBlock->push_back(static_cast<long>(out[0].size()));
    }
    return out;
}

// This overload accepts the unique_ptr that Made returns.
Signal Resample(std::unique_ptr<CFastResample>& r, const Signal& in, const std::vector<int>& blocks, float step,
                std::vector<long>* countsAfterBlock = nullptr)
{
    return Resample(*r, in, blocks, step, countsAfterBlock);
}

std::vector<int> RandomBlocks(std::mt19937& rng, int total, int maxBlock)
{
    std::vector<int> blocks;
    while (total > 0)
    {
        // Short blocks (0, 1, 2 frames) slide the history within itself: make them common.
        int n = rng() % 4 == 0 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % (maxBlock + 1));
        // The last block is clipped, so the blocks always add up to exactly total; zero-length
        // blocks also occur.
        n = n > total ? total : n;
        blocks.push_back(n);
        total -= n;
    }
    return blocks;
}

std::unique_ptr<CFastResample> Made(int channels, int maxFrames, int mode)
{
    auto r = std::make_unique<CFastResample>(channels, maxFrames, mode);
    // EXPECT is used here because an ASSERT cannot sit in a function that returns a value.
    EXPECT_EQ(r->Init(maxFrames), kVntOk);
    return r;
}
} // namespace

TEST(BuffersFastResample, StepOneDelaysByTwoFramesExactly)
{
    for (int mode : kModes)
    {
        CFastResample r(2, 64, mode);
        ASSERT_EQ(r.Init(64), kVntOk);
        const Signal in = Noise(2, 640, 11);
        // At step 1 the fraction is always 0, and both polynomials reduce to y1, the frame two
        // before the position. So output i is input i - 2, and the first two frames come from the
        // zero history.
        const Signal out = Resample(r, in, std::vector<int>(10, 64), 1.0f);
        ASSERT_EQ(out[0].size(), 640u) << "mode " << mode;
        for (std::size_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ(out[c][0], 0.0f);
            EXPECT_EQ(out[c][1], 0.0f);
            for (std::size_t i = 2; i < 640; ++i)
                ASSERT_EQ(out[c][i], in[c][i - 2]) << "mode " << mode << " channel " << c << " frame " << i;
        }
    }
}

TEST(BuffersFastResample, StepTwoHalvesAndStepHalfDoublesEvenBlocks)
{
    // Each perBlock is 64 / step, because at these steps every 64-frame block ends with the
    // position exactly on a block boundary. The counts are cumulative, so block b expects perBlock
    // x (b + 1).
    const struct { float step; int perBlock; } cases[] = {{2.0f, 32}, {0.5f, 128}, {1.0f, 64}, {4.0f, 16}};
    for (const auto& c : cases)
    {
        CFastResample r(1, 64, 1);
        ASSERT_EQ(r.Init(64), kVntOk);
        const Signal in = Noise(1, 64 * 5, 3);
        std::vector<long> counts;
        Resample(r, in, std::vector<int>(5, 64), c.step, &counts);
        for (std::size_t b = 0; b < counts.size(); ++b)
            EXPECT_EQ(counts[b], c.perBlock * static_cast<long>(b + 1)) << "step " << c.step << " block " << b;
    }
}

TEST(BuffersFastResample, OutputCountsFollowTheStepAcrossRandomBlocks)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    for (float step : {0.5f, 1.0f, 1.5f, 2.0f, 0.7f, 1.3f, 3.0f, 0.37f, 2.9f, 1.0001f})
    {
        CFastResample r(1, 300, 0);
        ASSERT_EQ(r.Init(300), kVntOk);
        const int total = 20000;
        const std::vector<int> blocks = RandomBlocks(rng, total, 300);
        const Signal in = Noise(1, total, seed);
        std::vector<long> counts;
        Resample(r, in, blocks, step, &counts);
        long fed = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b)
        {
            fed += blocks[b];
            // The read position carries over between calls, so the running total must match a
            // single walk over all frames fed so far.
            ASSERT_EQ(counts[b], ExpectedCount(fed, step)) << "seed " << seed << " step " << step << " block " << b;
        }
    }
}

TEST(BuffersFastResample, RandomBlockSizesGiveTheOutputOfOneCall)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    const int total = 6000;
    const Signal in = Noise(3, total, seed + 1);
    for (int mode : kModes)
        for (float step : {0.5f, 1.0f, 1.5f, 2.0f, 0.7f, 1.3f, 0.123f, 2.71828f})
        {
            // Capacity for the whole signal lets the reference run in one call.
            auto whole = Made(3, total, mode);
            const Signal reference = Resample(whole, in, {total}, step);
            auto split = Made(3, 500, mode);
            // Splitting into random blocks of at most 500 frames must not change a single bit of
            // the output.
            const Signal pieces = Resample(split, in, RandomBlocks(rng, total, 500), step);
            ASSERT_EQ(pieces[0].size(), reference[0].size()) << "seed " << seed << " step " << step;
            for (std::size_t c = 0; c < 3; ++c)
                for (std::size_t i = 0; i < reference[c].size(); ++i)
                    ASSERT_EQ(pieces[c][i], reference[c][i])
                        << "seed " << seed << " mode " << mode << " step " << step << " channel " << c << " frame " << i;
        }
}

// Every channel count gives each channel the output it would have alone, to the bit.
TEST(BuffersFastResample, ChannelCountLeavesEachChannelAlone)
{
    const Signal in = Noise(4, 3000, 77);
    for (int mode : kModes)
        for (float step : {0.75f, 1.37f})
        {
            std::vector<std::vector<float>> alone;
            for (std::size_t c = 0; c < in.size(); ++c)
            {
                auto r = Made(1, 512, mode);
                // Every channel uses the same irregular block list, none larger than the 512
                // frames given to Init.
                alone.push_back(Resample(r, {in[c]}, {512, 300, 512, 1000 - 512, 512, 164}, step)[0]);
            }
            for (int channels = 2; channels <= 4; ++channels)
            {
                auto r = Made(channels, 512, mode);
                const Signal some(in.begin(), in.begin() + channels);
                const Signal out = Resample(r, some, {512, 300, 512, 1000 - 512, 512, 164}, step);
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(out[static_cast<std::size_t>(c)], alone[static_cast<std::size_t>(c)])
                        << "mode " << mode << " step " << step << " channels " << channels << " channel " << c;
            }
        }
}

// A slow sine resampled at odd steps: output frame i lies at input position i * step - 2.
TEST(BuffersFastResample, SineFollowsTheReadPositionAtOddSteps)
{
    // 0.005 cycles per frame gives a period of 200 frames: slow enough for the interpolation error
    // to stay small.
    const double w = 2.0 * M_PI * 0.005;
    const int total = 8192;
    Signal in(1, std::vector<float>(total));
    for (int i = 0; i < total; ++i)
        in[0][static_cast<std::size_t>(i)] = static_cast<float>(std::sin(w * i));
    // The cubic polynomial kind is not exact on a ramp (its slope term spans two frames), so
    // its error grows with the frequency: about 0.1 x the slope per frame. Hermite is close.
    const struct { int mode; double tolerance; } modes[] = {{0, 4e-3}, {1, 2e-6}};
    for (const auto& m : modes)
        for (float step : {0.37f, 0.7f, 1.3f, 1.5f, 2.9f})
        {
            auto r = Made(1, 512, m.mode);
            const Signal out = Resample(r, in, std::vector<int>(total / 512, 512), step);
            double worst = 0.0;
            for (std::size_t i = 0; i < out[0].size(); ++i)
            {
                // The two-frame delay of the history shifts each output frame's input position
                // back by 2.
                const double p = static_cast<double>(i) * step - 2.0;
                if (p < 1.0)
                    continue; // the zero history before the signal
                worst = std::max(worst, std::fabs(out[0][i] - std::sin(w * p)));
            }
            // The worst error is printed for each case, so the margin under the tolerance can be
            // seen.
            std::printf("mode %d step %g: worst error %g\n", m.mode, step, worst);
            EXPECT_LT(worst, m.tolerance) << "mode " << m.mode << " step " << step;
        }
}

TEST(BuffersFastResample, InPlaceEqualsSeparateOutput)
{
    for (float step : {0.7f, 1.0f, 1.5f})
    {
        const Signal in = Noise(2, 512, 5);
        auto a = Made(2, 256, 1);
        const Signal reference = Resample(a, in, {256, 256}, step);

        auto b = Made(2, 256, 1);
        Signal got(2);
        for (int block = 0; block < 2; ++block)
        {
            // One buffer serves as both input and output, so it needs room for the 256 input
            // frames and for the largest possible output.
            const int room = std::max(256, CFastResample::GetMaxOutputFrames(256, step));
            Signal io(2, std::vector<float>(static_cast<std::size_t>(room)));
            float* p[2];
            for (int c = 0; c < 2; ++c)
            {
                const auto from = in[static_cast<std::size_t>(c)].begin() + 256 * block;
                std::copy(from, from + 256, io[static_cast<std::size_t>(c)].begin());
                p[c] = io[static_cast<std::size_t>(c)].data();
            }
            // The same pointers go in as input and output, which tests in-place processing.
            const int n = b->Process(p, 256, p, step);
            for (int c = 0; c < 2; ++c)
                got[static_cast<std::size_t>(c)].insert(got[static_cast<std::size_t>(c)].end(), p[c], p[c] + n);
        }
        EXPECT_EQ(got, reference) << "step " << step;
    }
}

TEST(BuffersFastResample, InvalidCallsAreRefusedAndChangeNothing)
{
    const Signal in = Noise(1, 128, 9);
    auto ref = Made(1, 64, 0);
    const Signal expected = Resample(ref, in, {64, 64}, 1.5f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Bad steps are zero, negative, negative zero, NaN and both infinities. Bad frame counts are
    // -1 and 65, which is above the 64 given to Init. The last case has a capacity of -1.
    const struct { float step; int frames; int capacity; } bad[] = {
        {0.0f, 64, 100}, {-1.0f, 64, 100}, {-0.0f, 64, 100}, {nan, 64, 100}, {inf, 64, 100}, {-inf, 64, 100},
        {1.5f, -1, 100}, {1.5f, 65, 100}, {1.5f, 64, -1},
    };
    auto r = Made(1, 64, 0);
    Signal out(1);
    std::vector<float> o(200, kCanary);
    float* op[1] = {o.data()};
    for (int block = 0; block < 2; ++block)
    {
        const float* ip[1] = {in[0].data() + 64 * block};
        std::fill(o.begin(), o.end(), kCanary);
        for (const auto& b : bad)
        {
            EXPECT_EQ(r->Process(ip, b.frames, op, b.step, b.capacity), 0) << "step " << b.step << " frames " << b.frames;
            // The capacity -1 case has a valid step and frame count, so the call without a
            // capacity would succeed and move the stream. It is skipped.
            if (b.capacity >= 0)
            {
                EXPECT_EQ(r->Process(ip, b.frames, op, b.step), 0) << "step " << b.step << " frames " << b.frames;
            }
            // An untouched first output frame shows that refused calls write nothing.
            EXPECT_EQ(o[0], kCanary);
        }
        const int n = r->Process(ip, 64, op, 1.5f);
        out[0].insert(out[0].end(), o.begin(), o.begin() + n);
    }
    // The result matches an undisturbed resampler, which shows the refused calls moved neither the
    // position nor the history.
    EXPECT_EQ(out, expected);

    // Before Init there are no blocks, so Process gives nothing.
    CFastResample noBlocks(1, 64, 0);
    const float* ip[1] = {in[0].data()};
    EXPECT_EQ(noBlocks.Process(ip, 64, op, 1.0f), 0);
    CFastResample noChannels(0, 64, 0);
    // Init refuses a zero channel count or a zero frame count.
    EXPECT_EQ(noChannels.Init(64), kVntInvalidArgument);
    CFastResample noFrames(1, 0, 0);
    EXPECT_EQ(noFrames.Init(0), kVntInvalidArgument);
}

TEST(BuffersFastResample, OutputCapacityIsNeverPassedAndTheStreamStaysInStep)
{
    const Signal in = Noise(2, 256, 21);
    for (float step : {0.5f, 0.7f})
    {
        auto ref = Made(2, 64, 1);
        std::vector<long> refCounts;
        const Signal expected = Resample(ref, in, {64, 64, 64, 64}, step, &refCounts);

        auto r = Made(2, 64, 1);
        // At step 0.5 a 64-frame block gives about 128 frames, and at step 0.7 about 91; both
        // exceed 40.
        const int capacity = 40; // the second block would give about 64 / step frames
        std::vector<float> o0(300, kCanary), o1(300, kCanary);
        float* op[2] = {o0.data(), o1.data()};
        long pos = 0;
        for (int block = 0; block < 4; ++block)
        {
            std::fill(o0.begin(), o0.end(), kCanary);
            std::fill(o1.begin(), o1.end(), kCanary);
            const float* ip[2] = {in[0].data() + 64 * block, in[1].data() + 64 * block};
            const int cap = block == 1 ? capacity : 300;
            const int n = r->Process(ip, 64, op, step, cap);
            // The reference's frames for this block come from the difference of its cumulative
            // counts.
            const long want = refCounts[static_cast<std::size_t>(block)] - pos;
            // Only block 1 is capped; the other blocks must give the same count as the reference.
            EXPECT_EQ(n, block == 1 ? capacity : want) << "step " << step << " block " << block;
            EXPECT_EQ(o0[static_cast<std::size_t>(n)], kCanary);
            EXPECT_EQ(o1[static_cast<std::size_t>(n)], kCanary);
            // Frames past the capacity are dropped; everything written matches the reference.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(o1[static_cast<std::size_t>(i)], expected[1][static_cast<std::size_t>(pos + i)])
                    << "step " << step << " block " << block << " frame " << i;
            // pos advances by the reference's count, not by n, because the stream stays on the
            // reference's timeline.
            pos += want;
        }
    }
}

TEST(BuffersFastResample, ResetStartsTheStreamAgain)
{
    const Signal in = Noise(2, 600, 31);
    for (int mode : kModes)
    {
        auto r = Made(2, 200, mode);
        const Signal first = Resample(r, in, {200, 150, 250}, 1.3f);
        r->Reset();
        // After Reset the output repeats exactly, which shows the history was cleared as well as
        // the position.
        EXPECT_EQ(r->GetPosition(), 0.0);
        const Signal again = Resample(r, in, {200, 150, 250}, 1.3f);
        EXPECT_EQ(again, first) << "mode " << mode;
        // A later Init with fewer frames is accepted and lowers the maximum.
        EXPECT_EQ(r->Init(100), kVntOk);
        EXPECT_EQ(r->GetMaxFrames(), 100);
    }
}

TEST(BuffersFastResample, MaxOutputFramesBoundsEveryCall)
{
    // In the valid cases the bound is ceil(frames / step) + 1; for example, 101 at step 2 gives 51
    // + 1 = 52. Invalid steps and frame counts give 0, and a bound too large for an int is capped
    // at its maximum.
    const struct { int frames; float step; int bound; } cases[] = {
        {100, 1.0f, 101}, {100, 2.0f, 51}, {100, 0.5f, 201}, {101, 2.0f, 52}, {0, 1.0f, 1},
        {100, 0.0f, 0}, {100, -1.0f, 0}, {-1, 1.0f, 0}, {1 << 20, 1e-9f, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFastResample::GetMaxOutputFrames(c.frames, c.step), c.bound) << c.frames << " at " << c.step;
}

// The interpolation written out one frame at a time, as the resampler defines it: a position
// that adds the step in double, and the cubic (mode 0) or Catmull-Rom (mode 1) polynomial in
// float on the frames three, two and one before the position's frame and at it.
Signal FrameByFrame(const Signal& in, float step, int mode)
{
    Signal out(in.size());
    const long total = static_cast<long>(in[0].size());
    for (std::size_t c = 0; c < in.size(); ++c)
    {
        // Frames before the signal read as 0, standing in for the resampler's zero-filled starting
        // history.
        auto at = [&](long k) { return k >= 0 ? in[c][static_cast<std::size_t>(k)] : 0.0f; };
        // The position adds the step in double, and the loop ends once the position reaches the
        // input length.
        for (double acc = 0.0; acc < static_cast<double>(total); acc += static_cast<double>(step))
        {
            const long k = static_cast<long>(acc);
            // The fraction is formed in double and only then narrowed to float, as the resampler
            // must do for a bit-exact match.
            const float t = static_cast<float>(acc - static_cast<double>(k));
            const float y0 = at(k - 3), y1 = at(k - 2), y2 = at(k - 1), y3 = at(k);
            const float t2 = t * t;
            const float t3 = t2 * t;
            float v;
            if (mode == 1)
            {
                const float m0 = 0.5f * (y2 - y0);
                const float m1 = 0.5f * (y3 - y1);
                v = (2.0f * t3 - 3.0f * t2 + 1.0f) * y1 + (t3 - 2.0f * t2 + t) * m0 + (t3 - t2) * m1 +
                    (3.0f * t2 - 2.0f * t3) * y2;
            }
            else
            {
                // Mode 0's cubic coefficients are built from the same four frames Catmull-Rom
                // uses.
                const float a0 = y3 - y2 - y0 + y1;
                v = a0 * t3 + (y0 - y1 - a0) * t2 + (y2 - y0) * t + y1;
            }
            out[c].push_back(v);
        }
    }
    return out;
}

TEST(BuffersFastResample, EveryFrameMatchesTheFrameByFrameFormulaBitForBit)
{
    // Steps of the engines' pitch factors and odd ones; blocks from 0 frames up, so that
    // output counts per call hit every remainder of the four-frame groups.
    const Signal in = Noise(3, 3000, TestSeed());
    std::mt19937 rng(TestSeed() + 1);
    for (int mode : kModes)
        for (float step : {1.0f / 1.5f, 1.0f / 0.75f, 1.0f, 0.3f, 0.999f, 1.7f, 3.1f})
        {
            const Signal expected = FrameByFrame(in, step, mode);
            auto r = Made(3, 700, mode);
            // The same expected output must come out of any split into blocks of up to 700 frames.
            const Signal got = Resample(r, in, RandomBlocks(rng, 3000, 700), step);
            for (std::size_t c = 0; c < in.size(); ++c)
            {
                ASSERT_EQ(got[c].size(), expected[c].size()) << "mode " << mode << " step " << step;
                for (std::size_t i = 0; i < got[c].size(); ++i)
                    ASSERT_EQ(std::memcmp(&got[c][i], &expected[c][i], sizeof(float)), 0)
                        << "mode " << mode << " step " << step << " channel " << c << " frame " << i
                        << ": " << got[c][i] << " vs " << expected[c][i];
            }
        }
}

// The resampler as a serial walk: per block, the position adds the block's step one frame at
// a time until it leaves the block, then drops the block's length; frames past the capacity
// are skipped the same way. Output and position after every block must match it bit for bit,
// with the step changing from block to block as the engines' position correction does.
TEST(BuffersFastResample, ChangingStepsMatchTheSerialWalkBitForBit)
{
    const Signal in = Noise(2, 6000, TestSeed());
    std::mt19937 rng(TestSeed() + 2);
    // 1 + 2^-23 and 0.5 - 2^-25 are the floats adjacent to 1 and to 0.5, so they stress the
    // rounding of the position.
    const float steps[] = {1.0f / 1.5f, 1.0f / 0.75f, 0.66671f, 1.33329f, 1.0f, 1.0f + 0x1p-23f, 0.5f - 0x1p-25f, 2.7f};
    for (int mode : kModes)
    {
        auto r = Made(2, 700, mode);
        // The model starts, like a fresh resampler, with three zero frames of history per channel.
        std::vector<float> history[2] = {std::vector<float>(3, 0.0f), std::vector<float>(3, 0.0f)};
        double position = 0.0;
        int pos = 0;
        for (int block = 0; pos < 6000; ++block)
        {
            const int n = std::min(6000 - pos, static_cast<int>(rng() % 701));
            const float step = steps[rng() % (sizeof(steps) / sizeof(steps[0]))];
            // One block in five gets a capacity under 40. The rest get 4000, which is above any
            // output a 700-frame block can produce at these steps.
            const int capacity = rng() % 5 == 0 ? static_cast<int>(rng() % 40) : 4000;
            // The reference: frames history + block.
            Signal want(2);
            double acc = position;
            for (int c = 0; c < 2; ++c)
            {
                std::vector<float> x = history[c];
                x.insert(x.end(), in[c].begin() + pos, in[c].begin() + pos + n);
                double a = position;
                // The walk continues while the position's frame lies in the block. Offsetting by 3
                // makes y3 input frame k, with y0 to y2 reaching back into the history.
                for (int i = 0; static_cast<long>(a) < n; ++i)
                {
                    if (i == capacity)
                    {
                        // At the capacity the position jumps past the block by a whole number of
                        // steps in one multiply. The loop then adds single steps if rounding fell
                        // short. For example, a = 2, n = 10, step 3: ceil(8 / 3) = 3, so a = 11.
                        a += std::ceil((n - a) / static_cast<double>(step)) * static_cast<double>(step);
                        while (a < n)
                            a += static_cast<double>(step);
                        break;
                    }
                    const long k = static_cast<long>(a);
                    const float t = static_cast<float>(a - static_cast<double>(k));
                    const float* p = x.data() + 3 + k;
                    const float y0 = p[-3], y1 = p[-2], y2 = p[-1], y3 = p[0];
                    const float t2 = t * t, t3 = t2 * t;
                    float v;
                    if (mode == 1)
                        v = (2.0f * t3 - 3.0f * t2 + 1.0f) * y1 + (t3 - 2.0f * t2 + t) * (0.5f * (y2 - y0)) +
                            (t3 - t2) * (0.5f * (y3 - y1)) + (3.0f * t2 - 2.0f * t3) * y2;
                    else
                    {
                        const float a0 = y3 - y2 - y0 + y1;
                        v = a0 * t3 + (y0 - y1 - a0) * t2 + (y2 - y0) * t + y1;
                    }
                    want[c].push_back(v);
                    a += static_cast<double>(step);
                }
                acc = a;
                // The last three frames of history plus block become the next history. A block
                // shorter than 3 keeps some old history frames.
                history[c].assign(x.end() - 3, x.end());
            }
            // The position is carried relative to the next block's first frame.
            position = acc - n;

            std::vector<float> o0(4100, kCanary), o1(4100, kCanary);
            float* op[2] = {o0.data(), o1.data()};
            const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
            const int got = r->Process(ip, n, op, step, capacity);
            ASSERT_EQ(got, static_cast<int>(want[0].size())) << "mode " << mode << " block " << block;
            // A block may give no frame: an empty reference has no data to compare.
            const auto sameBits = [](const std::vector<float>& out, const std::vector<float>& ref) {
                // An empty reference skips memcmp, so no null pointer from the empty vector is
                // passed to it.
                return ref.empty() || std::memcmp(out.data(), ref.data(), sizeof(float) * ref.size()) == 0;
            };
            ASSERT_TRUE(sameBits(o0, want[0])) << "block " << block;
            ASSERT_TRUE(sameBits(o1, want[1])) << "block " << block;
            ASSERT_EQ(o0[static_cast<std::size_t>(got)], kCanary);
            // The position is compared exactly in double, not within a tolerance.
            ASSERT_EQ(r->GetPosition(), position) << "mode " << mode << " block " << block;
            pos += n;
        }
    }
}

TEST(BuffersFastResample, ExactWalkNeedsRoomBelowTheCoarsestCommonBit)
{
    struct Case
    {
        double start;
        float step;
        int count;
        bool exact;
    };
    const Case cases[] = {
        {0.0, 1.0f / 1.5f, 8192, true},             // multiples of 2^-24 below 2^14
        {0.25, 1.5f, 1 << 20, true},
        {0.5 + 0x1p-40, 1.5f, 1000, true},          // 2^-40 steps: room up to 2^11
        {0.5 + 0x1p-40, 1.5f, 2000, false},
        {0.0, 0x1p-30f * 1.5f, 1 << 20, true},
        {1.0, 0x1p-30f * (1.0f + 0x1p-23f), 10, false}, // needs bits from 2^0 to 2^-53
        {-1.0, 1.0f, 10, false},
        {std::numeric_limits<double>::infinity(), 1.0f, 10, false},
        {std::numeric_limits<double>::quiet_NaN(), 1.0f, 10, false},
        {0.0, 0.0f, 10, false},
        {0.0, -1.0f, 10, false},
        {0.0, 1.0f, -1, false},
    };
    // By the cases' own comments, true means every position start + j x step, up to count, fits in
    // the bits double has below the coarsest one shared. Negative, infinite or NaN starts,
    // non-positive steps and negative counts give false.
    for (const Case& c : cases)
        EXPECT_EQ(CFastResample::IsExactWalk(c.start, c.step, c.count), c.exact)
            << c.start << " + j x " << c.step << " up to " << c.count;
}

// The plan of a block (frames written, read position left) is what Process then does, block
// after block with the step changing as a position correction changes it; and where the
// positions could round, it is the serial walk's.
TEST(BuffersFastResample, CountOutputFramesPlansWhatProcessWrites)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    const float steps[] = {1.0f / 1.5f, 1.0f / 0.75f, 0.66671f, 1.33329f, 1.0f, 1.0f + 0x1p-23f, 0.5f - 0x1p-25f, 2.7f};
    const Signal in = Noise(1, 700, seed);
    std::vector<float> out(4000);
    for (int mode : kModes)
    {
        auto r = Made(1, 700, mode);
        double planned = 0.0;
        for (int block = 0; block < 2000; ++block)
        {
            const int n = static_cast<int>(rng() % 701);
            const float step = steps[rng() % (sizeof(steps) / sizeof(steps[0]))];
            // CountOutputFrames advances planned, which is passed by reference, to the position
            // Process should leave.
            const int count = CFastResample::CountOutputFrames(planned, n, step);
            // The same 700 input frames are fed every time, because only the counts and positions
            // are checked here.
            const float* ip[1] = {in[0].data()};
            float* op[1] = {out.data()};
            ASSERT_EQ(r->Process(ip, n, op, step), count) << "seed " << seed << " block " << block;
            ASSERT_EQ(r->GetPosition(), planned) << "seed " << seed << " block " << block;
        }
    }

    // Starts whose low bits leave no room for exact products: the chain of additions counts.
    for (const double start : {0.5 + 0x1p-40, 1.0 / 3.0, 0.0})
        for (const float step : {1.5f, 0.75f, 1.0f + 0x1p-23f})
        {
            double a = start;
            int walked = 0;
            // This is the reference: step-by-step additions in double, counting the positions
            // whose frame lies below 4000.
            for (; static_cast<long>(a) < 4000; a += static_cast<double>(step))
                ++walked;
            double position = start;
            EXPECT_EQ(CFastResample::CountOutputFrames(position, 4000, step), walked) << start << " " << step;
            // The plan must leave the walk's final position, measured from the block's end.
            EXPECT_EQ(position, a - 4000.0) << start << " " << step;
        }

    double position = 0.25;
    EXPECT_EQ(CFastResample::CountOutputFrames(position, 100, 0.0f), 0);
    EXPECT_EQ(CFastResample::CountOutputFrames(position, -1, 1.0f), 0);
    // Plans with a zero step or a negative frame count give 0 and leave the position untouched.
    EXPECT_EQ(position, 0.25) << "refused plans move nothing";
}
