#pragma once
// A host-like driver for long signals: streams a whole multichannel signal through an engine
// by the protocol (ProcessFirst with the initial need, then exactly GetFramesNeeded frames a
// cycle), reading the caller's signal in place so that minutes of audio stream in linear
// time. Host block sizes only decide when cycles run; in bulk mode the driver hands every
// frame that has arrived to one SetInput and lets the engine queue the rest.

#include <functional>
#include <vector>

class CTessalineProV3DirectIf;

using HybridSignal = std::vector<std::vector<float>>; // [channel][frame]

struct HybridStreamOptions
{
    std::function<int(int remaining)> nextBlock; // host block sizes; null: 512
    std::function<void(int cycle)> beforeCycle;  // before every cycle after the start
    // Output frames the host wants per input frame: paces cycles that take no input.
    double outputPerInput = 1.0;
    bool bulk = false;
    bool flush = false;
};

struct HybridStreamResult
{
    HybridSignal output;
    int cycles = 0;
};

HybridStreamResult HybridStream(CTessalineProV3DirectIf& engine, const HybridSignal& input,
                                const HybridStreamOptions& options);

// Every channel of x as a copy of one mono signal.
HybridSignal HybridChannels(const std::vector<float>& mono, int channels);
// True when every sample of every channel is finite.
bool HybridAllFinite(const HybridSignal& x);
