/*
 * Drives an engine the way a host would. An outer loop delivers host blocks, and an inner loop
 * runs protocol cycles (ProcessFirst once, then SetInput, the engine's steps and GetOutput) while
 * the arrived frames cover what the engine asks. Input is read in place through pointers offset
 * into the caller's signal. Output passes through one 65536-frame scratch block per channel and is
 * appended to the result. The counters arrived, consumed and queued tie the two loops together.
 */
#include "support/HybridStreaming.h"

#include <algorithm>
#include <cmath>

#include "engine/CTessalineProV3DirectIf.h"

namespace
{
void Append(HybridSignal& out, const HybridSignal& block, int n)
{
    // Copies the first n frames of each scratch channel; n comes from the engine and must not
    // exceed the scratch length.
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + n);
}

std::vector<float*> PointersAt(const HybridSignal& x, int offset)
{
    std::vector<float*> p;
    for (const auto& ch : x)
        p.push_back(const_cast<float*>(ch.data()) + offset);
    return p;
}
} // namespace

HybridStreamResult HybridStream(CTessalineProV3DirectIf& engine, const HybridSignal& input,
                                const HybridStreamOptions& options)
{
    const int channels = static_cast<int>(input.size());
    // Channel 0's length sets the frame count for every channel, so the input needs at least one
    // channel.
    const int total = static_cast<int>(input[0].size());
    HybridStreamResult result;
    result.output.assign(static_cast<size_t>(channels), {});
    for (auto& ch : result.output)
        ch.reserve(static_cast<size_t>(total) * 2 + 65536);
    HybridSignal scratch(static_cast<size_t>(channels), std::vector<float>(1 << 16));
    std::vector<float*> out;
    for (auto& ch : scratch)
        out.push_back(ch.data());

    int arrived = 0;  // frames the host has delivered
    int consumed = 0; // frames handed to the engine
    int queued = 0;   // bulk: frames handed in beyond what cycles took
    bool started = false;
    // Starting at -1 makes beforeCycle fire for the first cycle, and then once per cycle count,
    // even when the inner loop is entered again after new host frames.
    int notified = -1;
    while (arrived < total)
    {
        const int block = options.nextBlock ? options.nextBlock(total - arrived) : 512;
        // A block below 1 still delivers one frame and one past the end is cut, so the outer loop
        // always ends.
        arrived += std::clamp(block, 1, total - arrived);
        for (;;)
        {
            if (!started)
            {
                const int need = engine.GetInitialFramesNeeded();
                // The first cycle waits for more host frames rather than taking a short block.
                if (arrived - consumed < need)
                    break;
                auto in = PointersAt(input, consumed);
                Append(result.output, scratch, engine.ProcessFirst(in.data(), need, out.data()));
                consumed += need;
                started = true;
                ++result.cycles;
                continue;
            }
            if (options.beforeCycle && notified != result.cycles)
            {
                notified = result.cycles;
                options.beforeCycle(result.cycles);
            }
            const int need = engine.GetFramesNeeded();
            int give = need;
            if (options.bulk)
            {
                // Example: need 256, queued 100, 200 frames not yet handed over: 300 covers 256,
                // so all 200 are given and queued becomes 100 + 200 - 256 = 44. Next cycle, if
                // queued covered the need, SetInput would get 0 frames.
                if (queued >= need)
                    give = 0;
                else if (queued + arrived - consumed >= need)
                    give = arrived - consumed;
                else
                    break;
            }
            else if (arrived - consumed < need)
            {
                break;
            }
            const int steps = engine.GetNumOfProcessSteps();
            auto in = PointersAt(input, consumed);
            engine.SetInput(in.data(), give);
            consumed += give;
            if (options.bulk)
                queued += give - need;
            for (int i = 0; i < steps; ++i)
                engine.ProcessStep();
            Append(result.output, scratch, engine.GetOutput(out.data()));
            // With outputPerInput 0 the test below always holds, so each pass of the inner loop
            // runs at most one cycle that takes no input.
            ++result.cycles;
            // Cycles that need no input (a freeze, later stages of a cascade) run only while
            // the output is behind the host's demand, as a host's output would pace them.
            if (need == 0 && static_cast<double>(result.output[0].size()) >= arrived * options.outputPerInput)
                break;
        }
    }
    if (options.flush)
    {
        // Flushing stops at the first negative return; the 100000 cap bounds the loop.
        for (int calls = 0; calls < 100000; ++calls)
        {
            const int r = engine.FlushBuffer(out.data());
            if (r < 0)
                break;
            Append(result.output, scratch, r);
        }
    }
    return result;
}

HybridSignal HybridChannels(const std::vector<float>& mono, int channels)
{
    return HybridSignal(static_cast<size_t>(channels), mono);
}

bool HybridAllFinite(const HybridSignal& x)
{
    for (const auto& ch : x)
        for (float v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}
