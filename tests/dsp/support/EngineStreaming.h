#pragma once
// Test helpers for engines: multichannel signals, a sample comparison, and a host-like
// driver that streams a whole signal through a CTessalineProV3DirectIf. Measurements on
// audio are in support/AudioMeasures.h.

#include <cstdint>
#include <functional>
#include <vector>

class CTessalineProV3DirectIf;

using EngineSignal = std::vector<std::vector<float>>; // [channel][frame]

// A sine per channel (channel c at freq x (1 + 0.25 c) so channels differ).
EngineSignal EngineSines(int channels, int frames, double freq, double rate, float amplitude);
// Seeded white noise in -amplitude..amplitude.
EngineSignal EngineNoise(int channels, int frames, uint32_t seed, float amplitude);

// Largest |a - b| over n frames.
float EngineMaxDifference(const float* a, const float* b, int n);

// Streams `input` through the engine the way the protocol asks: ProcessFirst with exactly
// GetInitialFramesNeeded frames, then per cycle exactly GetFramesNeeded frames. Host blocks
// come from `nextBlock` (called with the frames still to come) and are staged by the driver.
// When `bulk` is set the driver hands all staged frames to one SetInput once they cover a
// cycle and lets the engine's own queue supply the next cycles (SetInput with 0 frames).
// Stops after the input is used up, then flushes when `flush` is set.
struct EngineStreamOptions
{
    std::function<int(int remaining)> nextBlock;
    // Called before every protocol cycle after the start, with the cycles run so far.
    std::function<void(int cycle)> beforeCycle;
    bool bulk = false;
    bool flush = true;
    int maxFlushCalls = 100000;
};

struct EngineStreamResult
{
    EngineSignal output;  // everything the engine returned, in order
    int flushCalls = 0;   // FlushBuffer calls until it returned -1
    bool flushEnded = false;
    int cycles = 0;
};

EngineStreamResult EngineStream(CTessalineProV3DirectIf& engine, const EngineSignal& input,
                                const EngineStreamOptions& options);

// Runs `cycles` protocol cycles on silence, each taking the frames GetFramesNeeded asks for;
// returns everything the engine gave. beforeInput(cycle, framesNeeded) runs before each
// cycle's input (for checks).
EngineSignal EngineRunOnSilence(CTessalineProV3DirectIf& engine, int channels, int cycles,
                                const std::function<void(int cycle, int framesNeeded)>& beforeInput = {});

// Options for host blocks of n frames each.
EngineStreamOptions FixedBlocks(int n);
