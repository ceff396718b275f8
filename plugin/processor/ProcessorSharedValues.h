#pragma once
// The processor's values that cross threads: what the parameters request of the pitcher,
// the dry/wet share and feedback amount the audio thread mixes with, the host tempo, the
// latency reported to the host and the peak level the editor polls. All relaxed atomics:
// each value stands alone, the audio thread reads them once per block.

#include <atomic>

#include "processor/PitcherRequests.h"

namespace TessalinePitchV2
{

struct ProcessorSharedValues
{
    static constexpr float defaultBpm = 120.0f;
    static constexpr int defaultLatencySamples = 7170;

    PitcherRequests pitcher;
    std::atomic<float> dryWet{ 1.0f };
    std::atomic<float> feedbackMix{ 0.0f };
    std::atomic<float> bpm{ defaultBpm };
    std::atomic<float> peakLevel{ 0.0f };
    std::atomic<int> latencySamples{ defaultLatencySamples };
};

} // namespace TessalinePitchV2
