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
// come from `nextBlock` (called with the frames still to come; 512 when unset) and only decide
// when cycles run; each cycle's input is handed over as a copy, so the caller's signal is
// never touched and minutes of audio stream in linear time. When `bulk` is set the driver
// hands every frame that has arrived to one SetInput once they cover a cycle and lets the
// engine's own queue supply the next cycles (SetInput with 0 frames). Cycles that take no
// input (a freeze, later stages of a cascade) run until the engine asks for input again, or,
// with `outputPerInput` set, only while the output is behind that many frames per input frame
// that has arrived, as a host's demand would pace them. Stops after the input is used up,
// then flushes when `flush` is set.
struct EngineStreamOptions
{
    std::function<int(int remaining)> nextBlock;
    // Called before every protocol cycle after the start, with the cycles run so far.
    std::function<void(int cycle)> beforeCycle;
    double outputPerInput = 0.0; // 0: cycles that take no input are not paced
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
// Host blocks of 512 frames, cycles that take no input paced at one output frame per input
// frame, and no flush at the end: the stream as a host plays it.
EngineStreamOptions HostPlayback();

// Every channel a copy of one mono signal.
EngineSignal EngineChannels(const std::vector<float>& mono, int channels);
// True when every sample of every channel is finite.
bool EngineAllFinite(const EngineSignal& x);
