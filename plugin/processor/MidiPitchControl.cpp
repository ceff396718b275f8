#include "processor/MidiPitchControl.h"

#include <cmath>

namespace TessalinePitchV2
{

std::optional<float> MidiPitchControl::handle(const std::uint8_t* data, int numBytes, float currentValue,
                                              float currentFactor) noexcept
{
    if (data == nullptr || numBytes < 3)
        return std::nullopt;
    const int status = data[0] & 0xf0;
    const int data1 = data[1] & 0x7f;
    const int data2 = data[2] & 0x7f;
    if (status == 0x90 && data2 > 0)
    {
        currentNote = data1;
        return float(currentNote - referenceNote) * 0.5f / 12.0f + 0.5f;
    }
    if (status == 0x80 || status == 0x90)
    {
        // Only the sounding note's release counts; the pitch stays where it is.
        if (data1 != currentNote)
            return std::nullopt;
        currentNote = -1;
        return currentValue;
    }
    if (status == 0xe0)
    {
        // The bend moves the current pitch by the change since the last bend position.
        const float bend = float((data2 * 128 + data1) - 8192) * 4.0f / 16383.0f;
        const float change = bend - bendSemitones;
        bendSemitones = bend;
        if (change == 0.0f)
            return std::nullopt;
        const float factor = std::exp2(change / 12.0f) * currentFactor;
        return (std::log2(factor) + 1.0f) * 0.5f;
    }
    return std::nullopt;
}

} // namespace TessalinePitchV2
