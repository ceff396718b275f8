#pragma once
// A host's transport for tests: playing (or stopped), at a tempo the test may change between
// blocks.

#include <juce_audio_basics/juce_audio_basics.h>

namespace TessalinePitchV2::test
{

struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        return info;
    }
    double bpm = 120.0;
    bool playing = true;
};

} // namespace TessalinePitchV2::test
