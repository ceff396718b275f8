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
// Frames staged by the driver: host blocks land here until the engine takes them.
struct Staging
{
    explicit Staging(int channels) : data(static_cast<size_t>(channels)) {}
    EngineSignal data;
    size_t Size() const { return data[0].size(); }
    void Push(const EngineSignal& in, int from, int n)
    {
        for (size_t c = 0; c < data.size(); ++c)
            data[c].insert(data[c].end(), in[c].begin() + from, in[c].begin() + from + n);
    }
    void Drop(int n)
    {
        for (auto& ch : data)
            ch.erase(ch.begin(), ch.begin() + n);
    }
    std::vector<float*> Pointers()
    {
        std::vector<float*> p;
        for (auto& ch : data)
            p.push_back(ch.data());
        return p;
    }
};

void Append(EngineSignal& out, const std::vector<std::vector<float>>& block, int n)
{
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + n);
}
} // namespace

EngineStreamResult EngineStream(CTessalineProV3DirectIf& engine, const EngineSignal& input,
                                const EngineStreamOptions& options)
{
    const int channels = static_cast<int>(input.size());
    const int total = static_cast<int>(input[0].size());
    EngineStreamResult result;
    result.output.assign(static_cast<size_t>(channels), {});
    // Output scratch: generous, one cycle never comes close.
    const int scratchFrames = std::max(engine.GetMaxFramesNeeded() * 8, 1 << 16);
    std::vector<std::vector<float>> scratch(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(scratchFrames)));
    std::vector<float*> outPtr;
    for (auto& ch : scratch)
        outPtr.push_back(ch.data());

    Staging staging(channels);
    bool started = false;
    int engineQueued = 0; // frames handed in but not yet consumed by a cycle (bulk mode)
    int fed = 0;
    int notified = -1;
    while (fed < total)
    {
        const int block = std::clamp(options.nextBlock(total - fed), 1, total - fed);
        staging.Push(input, fed, block);
        fed += block;
        for (;;)
        {
            if (!started)
            {
                const int need = engine.GetInitialFramesNeeded();
                if (static_cast<int>(staging.Size()) < need)
                    break;
                auto in = staging.Pointers();
                const int r = engine.ProcessFirst(in.data(), need, outPtr.data());
                staging.Drop(need);
                Append(result.output, scratch, r);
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
            int give = 0;
            if (options.bulk)
            {
                if (engineQueued >= need)
                    give = 0;
                else if (engineQueued + static_cast<int>(staging.Size()) >= need)
                    give = static_cast<int>(staging.Size());
                else
                    break;
            }
            else
            {
                if (static_cast<int>(staging.Size()) < need)
                    break;
                give = need;
            }
            const int steps = engine.GetNumOfProcessSteps();
            auto in = staging.Pointers();
            engine.SetInput(in.data(), give);
            staging.Drop(give);
            if (options.bulk)
                engineQueued += give - need;
            for (int i = 0; i < steps; ++i)
                engine.ProcessStep();
            const int r = engine.GetOutput(outPtr.data());
            Append(result.output, scratch, r);
            ++result.cycles;
        }
    }
    if (!options.flush)
        return result;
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
    o.nextBlock = [n](int) { return n; };
    return o;
}

EngineSignal EngineRunOnSilence(CTessalineProV3DirectIf& engine, int channels, int cycles,
                                const std::function<void(int cycle, int framesNeeded)>& beforeInput)
{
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
