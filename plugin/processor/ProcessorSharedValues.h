#pragma once
// The processor's values that cross threads: what the parameters request of the pitcher,
// the dry/wet share and feedback amount the audio thread mixes with, the host tempo, the
// sample rate, the latency reported to the host and the peak level the editor polls. All relaxed atomics:
// each value stands alone, the audio thread reads them once per block.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "processor/PitcherRequests.h"

namespace TessalinePitchV2
{

struct ProcessorSharedValues
{
    static constexpr float defaultBpm = 120.0f;
    static constexpr int defaultLatencySamples = 7170;
    // Tempi outside this range are taken as its ends: far beyond any song, and inside it every
    // note length and its milliseconds stay finite integers.
    static constexpr double minBpm = 1.0;
    static constexpr double maxBpm = 1000.0;
    // The rate used before a prepare and for an unusable rate (not finite, 0, negative or
    // beyond maxSampleRate).
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double maxSampleRate = 1536000.0;

    // A host's or a chunk's tempo as the plug-in uses it, or nothing when it is not a positive
    // finite number.
    static std::optional<float> usableBpm(double bpm) noexcept
    {
        if (!std::isfinite(bpm) || !(bpm > 0.0))
            return std::nullopt;
        return float(std::clamp(bpm, minBpm, maxBpm));
    }

    static bool isUsableSampleRate(double rate) noexcept
    {
        return std::isfinite(rate) && rate > 0.0 && rate <= maxSampleRate;
    }

    PitcherRequests pitcher;
    std::atomic<float> dryWet{ 1.0f };
    std::atomic<float> feedbackMix{ 0.0f };
    std::atomic<float> bpm{ defaultBpm };
    std::atomic<float> peakLevel{ 0.0f };
    std::atomic<int> latencySamples{ defaultLatencySamples };
    // The rate the parameters convert with: set by the processor's prepare, read on any
    // thread (the framework's own rate field is a plain one).
    std::atomic<double> sampleRate{ defaultSampleRate };
    // Set once a prepare has given the rate (and so the latency): until then ranges that
    // depend on them are not known, and values are only limited to what their unit allows.
    std::atomic<bool> sampleRateSet{ false };
};

} // namespace TessalinePitchV2
