// Streaming bookkeeping of the polyphase resamplers: creation, refusals, output counts,
// split invariance and agreement with a direct evaluation on the whole signal.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ResampleReference.h"
#include "resample/ResampleBase.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
// Owns one resampler for a test. The constructor keeps CreateInstance's status in result, and the
// destructor always hands the pointer to DestroyInstance; the creation test shows that this also
// succeeds on the null left by a refused creation.
struct Resampler
{
    Resampler(int zeroCrossings, int maxFrames, int channels, int type = 0)
    {
        result = CResampleBase::CreateInstance(&object, zeroCrossings, maxFrames, channels, type);
    }
    ~Resampler() { CResampleBase::DestroyInstance(&object); }
    CResampleBase* operator->() const { return object; }
    CResampleBase* object = nullptr;
    // Stays -1 until the constructor stores CreateInstance's status. Tests check it against kVntOk
    // before using object.
    int result = -1;
};

// One call of a stream: frames and output/input ratio.
struct Call
{
    int frames;
    // Output rate over input rate. RunStream passes it as the output rate with 1.0 as the input
    // rate.
    float factor;
};

// Runs the calls on one channel and returns every output, checking that each call's count
// was announced by GetNumOfOutputFrames.
std::vector<float> RunStream(CResampleBase* r, const std::vector<float>& x, const std::vector<Call>& calls,
                             std::vector<int>* counts = nullptr)
{
    std::vector<float> out;
    std::vector<float> buffer;
    std::size_t pos = 0;
    for (const Call& call : calls)
    {
        // Asks for the count first so that the buffer can be sized to it exactly.
        const int announced = r->GetNumOfOutputFrames(call.frames, 1.0f, call.factor);
        // One slot past the announced count is filled with -99 as a guard, and the check below
        // fails if Process wrote into it.
        buffer.assign(static_cast<std::size_t>(announced) + 1, -99.0f);
        // Input is read from pos, the running sum of earlier calls' frames, so the calls walk
        // through x in order with no overlap and no gap.
        const int produced = r->Process(x.data() + pos, buffer.data(), 1.0f, call.factor, 1, call.frames);
        EXPECT_EQ(produced, announced) << "frames " << call.frames << " factor " << call.factor;
        EXPECT_EQ(buffer[announced], -99.0f) << "wrote past the announced count";
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
        // Keeps each call's output count so that callers can map outputs back to the call that
        // made them.
        if (counts)
            counts->push_back(produced);
        pos += call.frames;
    }
    return out;
}
} // namespace

TEST(ResampleCreate, RefusesBadArgumentsAndReportsMemory)
{
    struct Case
    {
        int zeroCrossings, maxFrames, channels, type, expected;
    };
    // Each row is zero crossings, max frames, channels, sample type and expected status. Zero
    // crossings of 0 and 121, type 2, 0 frames and 0 channels are refused. 1 and 120 crossings
    // with types 0 and 1 build. The two huge frame counts must fail as out of memory rather than
    // be refused as arguments.
    const Case cases[] = {
        {0, 1024, 1, 0, kVntInvalidArgument},   {121, 1024, 1, 0, kVntInvalidArgument},
        {3, 1024, 1, 2, kVntInvalidArgument},   {3, 0, 1, 0, kVntInvalidArgument},
        {3, 1024, 0, 1, kVntInvalidArgument},   {1, 1024, 1, 0, kVntOk},
        {120, 1024, 2, 1, kVntOk},              {3, INT_MAX / 2, 8, 0, kVntOutOfMemory},
        {120, INT_MAX / 4, 48, 1, kVntOutOfMemory},
    };
    for (const Case& c : cases)
    {
        // Starts r at a non-null value, its own address, so the next check catches a refused
        // creation that leaves the out pointer as it was instead of setting it to null.
        CResampleBase* r = reinterpret_cast<CResampleBase*>(&r); // must be cleared
        EXPECT_EQ(CResampleBase::CreateInstance(&r, c.zeroCrossings, c.maxFrames, c.channels, c.type), c.expected)
            << "zc " << c.zeroCrossings << " max " << c.maxFrames << " ch " << c.channels << " type " << c.type;
        EXPECT_EQ(r != nullptr, c.expected == kVntOk);
        // Destroy runs in every case, also on the null left by a refusal, and must both succeed
        // and null the pointer.
        EXPECT_EQ(CResampleBase::DestroyInstance(&r), kVntOk);
        EXPECT_EQ(r, nullptr);
    }
}

TEST(ResampleCreate, NullOutIsRefused)
{
    EXPECT_EQ(CResampleBase::CreateInstance(nullptr, 3, 1024, 1, 0), kVntInvalidArgument);
    EXPECT_EQ(CResampleBase::DestroyInstance(nullptr), kVntInvalidArgument);
}

TEST(ResampleStream, FirstCallSwallowsReach)
{
    Resampler r(3, 64, 1);
    ASSERT_EQ(r.result, kVntOk);
    std::vector<float> x(64, 0.25f), y(128);
    // With 3 zero crossings at ratio 1, the first 8 frames are all held as look-ahead, so neither
    // the count nor Process yields output. After that, each input frame gives one output.
    EXPECT_EQ(r->GetNumOfOutputFrames(8, 44100, 44100), 0);
    EXPECT_EQ(r->Process(x.data(), y.data(), 44100, 44100, 1, 8), 0);
    EXPECT_EQ(r->GetNumOfOutputFrames(10, 44100, 44100), 10);
    EXPECT_EQ(r->Process(x.data(), y.data(), 44100, 44100, 1, 10), 10);
}

// Calls shorter than the reach at the start are held, not run on input still missing: the
// stream equals one fed in a single call.
TEST(ResampleStream, ShortFirstCallsAreHeld)
{
    const auto x = vnttest::MakeNoise(7, 400, 0.5f);
    for (float factor : {1.0f, 0.25f, 1.5f})
    {
        // Two fresh resamplers for each ratio, so the whole stream and the pieced stream start
        // from the same state.
        Resampler whole(3, 512, 1), pieces(3, 512, 1);
        const auto a = RunStream(whole.object, x, {{400, factor}});
        // A zero-frame call and calls of 3 and 4 frames make 7, which stays below the 8 held at
        // the start. The last call brings the total to 400, like the single call.
        const auto b = RunStream(pieces.object, x, {{0, factor}, {3, factor}, {4, factor}, {393, factor}});
        ASSERT_EQ(a.size(), b.size()) << "factor " << factor;
        for (std::size_t k = 0; k < a.size(); ++k)
            ASSERT_NEAR(a[k], b[k], 1e-6) << "factor " << factor << " k " << k;
    }
}

TEST(ResampleStream, CountsAgreeForEveryCountAndRatio)
{
    // Ratios reach down to 0.001, the lowest one the refusal test accepts, and up to 3.7.
    const float factors[] = {1.0f, 11025.0f / 44100.0f, 48000.0f / 44100.0f, 44100.0f / 48000.0f, 0.5f, 2.0f,
                             0.1f, 3.7f, 0.001f};
    for (float factor : factors)
    {
        Resampler r(3, 300, 1);
        // 300 * 301 / 2 = 45150 samples, exactly the sum of the call sizes 0 to 300.
        const auto x = vnttest::MakeNoise(3, 300 * 301 / 2, 0.5f);
        std::vector<Call> calls;
        for (int n = 0; n <= 300; ++n)
            calls.push_back({n, factor});
        std::vector<int> counts;
        const auto out = RunStream(r.object, x, calls, &counts);
        // Over the stream the output tracks the input time at the ratio.
        const int reach = static_cast<int>(std::fmax(1.0f, 1.0f / factor) * 4.0f + 1.0f);
        // Output tracks the input less the frames held at the start, which is the larger of the
        // reach and 8. At factor 0.25 that gives (45150 - 17) * 0.25, about 11283, with one output
        // of slack.
        const double expected = (static_cast<double>(x.size()) - std::max(reach, 8)) * factor;
        EXPECT_NEAR(static_cast<double>(out.size()), expected, 1.0) << "factor " << factor;
    }
}

// Random block sizes and a ratio that changes every call, dropping far below 1 (the reach
// grows mid-stream) and rising again: the streamed output equals the direct evaluation.
TEST(ResampleStream, MatchesDirectEvaluationWithChangingRatios)
{
    for (int seed = 0; seed < 40; ++seed)
    {
        // Zero crossings cycle through 1, 4, 7, 10, 13, 16 and 19 as the seed runs.
        const int zeroCrossings = 1 + seed % 7 * 3;
        std::mt19937 rng(11 + seed);
        std::uniform_int_distribution<int> frames(0, 700);
        // Ratios whose time step is a multiple of 1/64 in float, so that positions are
        // exact in the stream and in the reference alike.
        std::uniform_int_distribution<int> step64(20, 1400);
        std::vector<Call> calls;
        int total = 0;
        while (calls.size() < 60)
        {
            const int m = step64(rng);
            const float f = 64.0f / static_cast<float>(m);
            // Keeps only ratios whose float step 1 / f is exactly m / 64. For m = 128 the ratio is
            // 0.5 and the step is 2. Values of m that fail the check are drawn again.
            if (1.0f / f != static_cast<float>(m) / 64.0f)
                continue;
            calls.push_back({frames(rng), f});
            total += calls.back().frames;
        }
        const auto x = vnttest::MakeNoise(5, total, 0.5f);
        Resampler r(zeroCrossings, 700, 1);
        std::vector<int> counts;
        const auto out = RunStream(r.object, x, calls, &counts);

        // After a drop below every earlier ratio the wider left wing reaches past the
        // history kept so far: skip outputs until it lies inside input received since.
        const ResampleReference reference(zeroCrossings);
        // tau is the input time of the next output, advanced per call by that call's count times
        // the float step. Outputs before settled are not compared.
        double tau = 0.0, settled = 0.0;
        // Starts at 2 * (zeroCrossings + 1), so only a ratio that needs more than that marks a
        // settling interval.
        int reach = 2 * (zeroCrossings + 1);
        std::size_t k = 0;
        for (std::size_t c = 0; c < calls.size(); ++c)
        {
            const float f = calls[c].factor;
            // Same formula as the reach in the counts test. For 4 zero crossings at ratio 0.5 it
            // is 2 * 5 + 1 = 11.
            const int wanted = static_cast<int>(std::fmax(1.0f, 1.0f / f) * (zeroCrossings + 1) + 1.0f);
            if (wanted > reach && c > 0)
                settled = tau + zeroCrossings / f + 2.0;
            reach = std::max(reach, wanted);
            for (int j = 0; j < counts[c]; ++j, ++k)
            {
                // Uses the float step widened to double, as the stream does, so that t is exactly
                // the position the resampler used.
                const double t = tau + j * static_cast<double>(1.0f / f);
                if (t >= settled)
                {
                    ASSERT_NEAR(out[k], reference.At(x, t, f), 5e-6)
                        << "seed " << seed << " zc " << zeroCrossings << " call " << c << " output " << k;
                }
            }
            // Advances by this call's outputs, so the next call's first output time continues
            // where this one stopped.
            tau += counts[c] * static_cast<double>(1.0f / f);
        }
        // Output time never runs ahead of the input received.
        EXPECT_LE(tau, total);
    }
}

TEST(ResampleStream, BlockSizeDoesNotChangeTheOutput)
{
    const auto x = vnttest::MakeNoise(9, 20000, 0.5f);
    for (float factor : {1.0f, 0.25f, 1.088435f, 0.3333f})
    {
        Resampler whole(3, 20000, 1), blocks(3, 20000, 1);
        const auto a = RunStream(whole.object, x, {{20000, factor}});
        std::vector<Call> calls;
        // Block sizes follow size * 7 % 1013 + 1, giving 1, 8, 57, 400, 775 and so on, each
        // clipped to what is left of the 20000 frames.
        for (int n = 0, size = 1; n < 20000; n += size, size = size * 7 % 1013 + 1)
            calls.push_back({std::min(size, 20000 - n), factor});
        const auto b = RunStream(blocks.object, x, calls);
        // The position may end up to one output apart; the outputs themselves agree.
        ASSERT_NEAR(static_cast<double>(a.size()), static_cast<double>(b.size()), 1.0) << "factor " << factor;
        for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
            ASSERT_NEAR(a[k], b[k], factor == 1.0f ? 0.0 : 1e-4) << "factor " << factor << " k " << k;
    }
}

TEST(ResampleStream, RefusedCallsLeaveTheStreamUntouched)
{
    const auto x = vnttest::MakeNoise(4, 2000, 0.5f);
    // Both receive the same valid calls. The refused one also receives invalid calls between them,
    // which must return 0 and change nothing.
    Resampler plain(3, 256, 2), refused(3, 256, 2);
    std::vector<float> a(4096), b(4096), big(4 * 300);
    int na = 0, nb = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Stereo is interleaved: 200 frames take 400 samples, and output frame na starts at float
        // index na * 2.
        na += plain->Process(x.data() + i * 400, a.data() + na * 2, 44100, 32000, 2, 200);
        EXPECT_EQ(refused->GetNumOfOutputFrames(257, 44100, 32000), 0);
        // 257 frames is one more than the maxFrames of 256 given at creation.
        EXPECT_EQ(refused->Process(big.data(), big.data(), 44100, 32000, 2, 257), 0) << "over maxFrames";
        EXPECT_EQ(refused->Process(big.data(), big.data(), 44100, 32000, 3, 10), 0) << "over channels";
        // 44 / 44100 lies just below 0.001.
        EXPECT_EQ(refused->Process(big.data(), big.data(), 44100, 44.0f, 2, 10), 0) << "ratio below 1/1000";
        // An input rate of 0 makes the ratio infinite.
        EXPECT_EQ(refused->Process(big.data(), big.data(), 0.0f, 44100, 2, 10), 0) << "infinite ratio";
        EXPECT_EQ(refused->Process(big.data(), big.data(), 44100, std::nanf(""), 2, 10), 0) << "NaN ratio";
        EXPECT_EQ(refused->Process(nullptr, big.data(), 44100, 32000, 2, 10), 0) << "no input";
        nb += refused->Process(x.data() + i * 400, b.data() + nb * 2, 44100, 32000, 2, 200);
    }
    ASSERT_EQ(na, nb);
    for (int k = 0; k < 2 * na; ++k)
        ASSERT_EQ(a[k], b[k]) << k;
}

TEST(ResampleStream, ResetRestartsTheStream)
{
    const auto x = vnttest::MakeNoise(8, 3000, 0.5f);
    for (int type : {0, 1})
    {
        Resampler r(5, 3000, 1, type);
        std::vector<std::int16_t> xi(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            xi[i] = static_cast<std::int16_t>(x[i] * 30000.0f);
        // Type 0 reads float samples; type 1 reads the int16 copy scaled by 30000.
        const void* in = type == 0 ? static_cast<const void*>(x.data()) : xi.data();
        std::vector<float> first(8000), second(8000); // room for either sample type
        const int n1 = r->Process(in, first.data(), 48000, 22050, 1, 3000);
        // The lower ratio of 8000 / 48000 widens the reach, so Reset must also undo that growth
        // for the next call to repeat the first.
        r->Process(in, second.data(), 48000, 8000, 1, 3000); // grows the reach
        EXPECT_EQ(r->Reset(), kVntOk);
        // Cleared so that the byte comparison sees only what the restarted call wrote.
        std::fill(second.begin(), second.end(), 0.0f);
        const int n2 = r->Process(in, second.data(), 48000, 22050, 1, 3000);
        ASSERT_EQ(n1, n2) << "type " << type;
        EXPECT_EQ(std::memcmp(first.data(), second.data(), sizeof(float) * first.size()), 0) << "type " << type;
    }
}

TEST(ResampleStream, InputFramesNeededYieldTheOutput)
{
    const auto x = vnttest::MakeNoise(2, 40000, 0.5f);
    for (float factor : {0.25f, 1.0f, 1.6f, 0.07f})
    {
        Resampler r(3, 16384, 1);
        std::vector<float> y(70000);
        std::size_t pos = 0;
        // Includes requests of 1 and 0 to cover the smallest cases.
        for (int want : {100, 1, 333, 0, 1000})
        {
            const int needed = r->GetNumOfInputFramesNeeded(want, 1.0f, factor);
            ASSERT_LE(pos + needed, x.size());
            if (needed > 0)
            {
                // Checks that needed is minimal: one frame fewer must announce less than want.
                EXPECT_LT(r->GetNumOfOutputFrames(needed - 1, 1.0f, factor), want) << "factor " << factor;
            }
            const int got = r->Process(x.data() + pos, y.data(), 1.0f, factor, 1, needed);
            pos += needed;
            EXPECT_GE(got, want) << "factor " << factor;
            // The surplus is bounded by ceil(factor); at 1.6 that allows at most 2 outputs beyond
            // want.
            EXPECT_LE(got, want + static_cast<int>(std::ceil(factor))) << "factor " << factor;
        }
    }
}

// The lowest ratio uses the whole headroom; multichannel, run under the sanitizers.
TEST(ResampleStream, LowestRatioStaysInsideItsHistory)
{
    const int channels = 3;
    const auto x = vnttest::MakeNoise(12, 200 * channels * 40, 0.5f);
    for (int type : {0, 1})
    {
        Resampler r(4, 200, channels, type);
        std::vector<float> y(4096);
        std::vector<std::int16_t> xi(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            xi[i] = static_cast<std::int16_t>(x[i] * 60000.0f);
        int produced = 0;
        for (int i = 0; i < 40; ++i)
        {
            const void* in = type == 0 ? static_cast<const void*>(x.data() + i * 200 * channels)
                                       : xi.data() + i * 200 * channels;
            // Even cycles run at 3 / 1000 and odd cycles at 1 / 1000, the lowest accepted ratio,
            // so the widest reach is in use every other call.
            produced += r->Process(in, y.data(), 1000.0f, i % 2 ? 1.0f : 3.0f, channels, 200);
        }
        EXPECT_GT(produced, 0);
    }
}

// Priming the history with the signal's past makes the first output the one at that past's
// end, computed with the real history instead of zeros.
TEST(ResampleStream, InitialInputPrimesTheHistory)
{
    const auto x = vnttest::MakeNoise(21, 1000, 0.5f);
    const ResampleReference reference(3);
    Resampler r(3, 1000, 1);
    std::vector<float> y(1000);
    // The test expects 0 for 17 frames with 3 zero crossings, and for a channel count above the
    // one given at creation.
    EXPECT_EQ(r->SetInitialInput(x.data(), 1, 17), 0) << "more than history and look-ahead";
    EXPECT_EQ(r->SetInitialInput(x.data(), 2, 8), 0) << "more channels than created";
    // Eight priming frames, the same 8 that a fresh stream holds at ratio 1.
    ASSERT_EQ(r->SetInitialInput(x.data(), 1, 8), 8);
    const int n = r->Process(x.data() + 8, y.data(), 1.0f, 1.0f, 1, 992);
    // With 8 frames already in history, 992 new frames give 984 outputs, the first at input time
    // 8.
    ASSERT_EQ(n, 992 - 8);
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(y[k], reference.At(x, 8.0 + k, 1.0f), 1e-6) << k;
}
