/*
 * Drives an engine the way a host would. EngineStream receives the input in blocks of host-chosen
 * size. Once enough has arrived it runs ProcessFirst once with the initial frame count, then
 * repeats cycles of SetInput, GetNumOfProcessSteps calls to ProcessStep, and GetOutput, appending
 * each cycle's output per channel. Options set the block sizes, a bulk mode that hands over all
 * pending input at once, a per-cycle callback, output pacing and a closing FlushBuffer loop. The
 * remaining functions build test signals, compare them and run the engine on silence.
 */
#include "support/EngineStreaming.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/CTessalineProV3DirectIf.h"

EngineSignal EngineSines(int channels, int frames, double freq, double rate, float amplitude)
{
    EngineSignal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
    {
        // Each channel gets its own frequency, raised by a quarter of freq per channel index: at
        // 1000 Hz, channels 0 and 1 get 1000 and 1250 Hz.
        const double w = 2.0 * M_PI * freq * (1.0 + 0.25 * c) / rate;
        for (int i = 0; i < frames; ++i)
            s[c][i] = amplitude * static_cast<float>(std::sin(w * i));
    }
    return s;
}

EngineSignal EngineNoise(int channels, int frames, uint32_t seed, float amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    EngineSignal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    // One generator fills the channels in order, so channel 1 continues the sequence where channel
    // 0 ended.
    for (auto& ch : s)
        for (auto& v : ch)
            v = dist(rng);
    return s;
}

float EngineMaxDifference(const float* a, const float* b, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

namespace
{
void Append(EngineSignal& out, const std::vector<std::vector<float>>& block, int n)
{
    // Copies the first n frames of each scratch channel. out's channel count sets the loop, so
    // block needs at least that many channels.
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + n);
}

// One cycle's input: a copy of frames [from, from + n) of every channel.
struct CycleInput
{
    explicit CycleInput(int channels) : data(static_cast<size_t>(channels)), pointers(static_cast<size_t>(channels)) {}
    EngineSignal data;
    std::vector<float*> pointers;

    // Copies the slice into buffers owned here. The pointers are refreshed every time because
    // assign may move the storage.
    float** Take(const EngineSignal& input, int from, int n)
    {
        for (size_t c = 0; c < data.size(); ++c)
        {
            data[c].assign(input[c].begin() + from, input[c].begin() + from + n);
            pointers[c] = data[c].data();
        }
        return pointers.data();
    }
};
} // namespace

EngineStreamResult EngineStream(CTessalineProV3DirectIf& engine, const EngineSignal& input,
                                const EngineStreamOptions& options)
{
    const int channels = static_cast<int>(input.size());
    const int total = static_cast<int>(input[0].size());
    EngineStreamResult result;
    result.output.assign(static_cast<size_t>(channels), {});
    for (auto& ch : result.output)
        ch.reserve(static_cast<size_t>(total) * 2 + 65536);
    // Output scratch: generous, one cycle never comes close.
    const int scratchFrames = std::max(engine.GetMaxFramesNeeded() * 8, 1 << 16);
    std::vector<std::vector<float>> scratch(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(scratchFrames)));
    std::vector<float*> outPtr;
    for (auto& ch : scratch)
        outPtr.push_back(ch.data());

    CycleInput cycleInput(channels);
    bool started = false;
    int arrived = 0;      // frames the host has delivered
    int consumed = 0;     // frames handed to the engine
    int engineQueued = 0; // bulk: frames handed in beyond what cycles took
    // The cycle number beforeCycle last saw. Starting at -1 makes sure the first cycle is
    // reported.
    int notified = -1;
    while (arrived < total)
    {
        // nextBlock gets the number of frames still to come, and its answer is clamped to 1 up to
        // that count, so a zero or oversized answer cannot stall or overrun.
        const int block = options.nextBlock ? options.nextBlock(total - arrived) : 512;
        arrived += std::clamp(block, 1, total - arrived);
        // Runs as many cycles as the arrived input allows, then breaks to wait for the next host
        // block.
        for (;;)
        {
            if (!started)
            {
                const int need = engine.GetInitialFramesNeeded();
                if (arrived - consumed < need)
                    break;
                // The first cycle takes exactly GetInitialFramesNeeded frames through
                // ProcessFirst, before any SetInput cycle.
                const int r = engine.ProcessFirst(cycleInput.Take(input, consumed, need), need, outPtr.data());
                consumed += need;
                Append(result.output, scratch, r);
                started = true;
                ++result.cycles;
                continue;
            }
            // The notified check limits beforeCycle to one call per cycle, even when a cycle waits
            // through several host blocks.
            if (options.beforeCycle && notified != result.cycles)
            {
                notified = result.cycles;
                options.beforeCycle(result.cycles);
            }
            const int need = engine.GetFramesNeeded();
            int give = need;
            if (options.bulk)
            {
                // Bulk example: need 256, nothing queued and 512 pending. All 512 are given and
                // 256 stay queued, so the next cycle gives 0 and runs on the queue.
                if (engineQueued >= need)
                    give = 0;
                else if (engineQueued + arrived - consumed >= need)
                    give = arrived - consumed;
                else
                    break;
            }
            else if (arrived - consumed < need)
            {
                break;
            }
            const int steps = engine.GetNumOfProcessSteps();
            engine.SetInput(cycleInput.Take(input, consumed, give), give);
            consumed += give;
            if (options.bulk)
                engineQueued += give - need;
            for (int i = 0; i < steps; ++i)
                engine.ProcessStep();
            const int r = engine.GetOutput(outPtr.data());
            Append(result.output, scratch, r);
            ++result.cycles;
            // An engine that asks for no input would otherwise cycle without end. With pacing set,
            // the loop stops once output reaches arrived times outputPerInput.
            if (need == 0 && options.outputPerInput > 0.0
                && static_cast<double>(result.output[0].size()) >= arrived * options.outputPerInput)
                break;
        }
    }
    if (!options.flush)
        return result;
    // Calls FlushBuffer at most maxFlushCalls times. A negative return ends the flush and sets
    // flushEnded; any other return has its frames appended.
    for (result.flushCalls = 0; result.flushCalls < options.maxFlushCalls; ++result.flushCalls)
    {
        const int r = engine.FlushBuffer(outPtr.data());
        if (r < 0)
        {
            result.flushEnded = true;
            break;
        }
        Append(result.output, scratch, r);
    }
    return result;
}

EngineStreamOptions FixedBlocks(int n)
{
    EngineStreamOptions o;
    // The block size ignores the remaining count, because EngineStream clamps it to what is left.
    o.nextBlock = [n](int) { return n; };
    return o;
}

EngineStreamOptions HostPlayback()
{
    // Models real-time playback: 512-frame blocks, output paced one to one with input, and no
    // flush.
    EngineStreamOptions o = FixedBlocks(512);
    o.outputPerInput = 1.0;
    o.flush = false;
    return o;
}

EngineSignal EngineChannels(const std::vector<float>& mono, int channels)
{
    // Every channel is a copy of the mono signal.
    return EngineSignal(static_cast<size_t>(channels), mono);
}

bool EngineAllFinite(const EngineSignal& x)
{
    for (const auto& ch : x)
        for (float v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}

EngineSignal EngineRunOnSilence(CTessalineProV3DirectIf& engine, int channels, int cycles,
                                const std::function<void(int cycle, int framesNeeded)>& beforeInput)
{
    // Silence is sized for the largest request, at least 4096 frames, with output room of four
    // times that per channel.
    const int most = std::max(engine.GetMaxFramesNeeded(), 4096);
    std::vector<std::vector<float>> silence(channels, std::vector<float>(static_cast<size_t>(most), 0.0f));
    std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<size_t>(4 * most)));
    std::vector<float*> in(channels), o(channels);
    for (int c = 0; c < channels; ++c)
    {
        in[c] = silence[c].data();
        o[c] = out[c].data();
    }
    EngineSignal result(channels);
    for (int i = 0; i < cycles; ++i)
    {
        const int steps = engine.GetNumOfProcessSteps();
        const int need = engine.GetFramesNeeded();
        // beforeInput receives the cycle index and the frame count about to be given, before
        // SetInput.
        if (beforeInput)
            beforeInput(i, need);
        engine.SetInput(in.data(), need);
        for (int k = 0; k < steps; ++k)
            engine.ProcessStep();
        const int n = engine.GetOutput(o.data());
        for (int c = 0; c < channels; ++c)
            result[c].insert(result[c].end(), out[c].begin(), out[c].begin() + n);
    }
    return result;
}
