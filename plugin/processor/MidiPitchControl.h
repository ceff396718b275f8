#pragma once
// Turns MIDI notes and pitch bend into values of the "Pitch" parameter: a note-on sets the
// pitch (the reference note, 60, means no shift; 12 notes are one octave), its own note-off
// keeps the pitch where it is, and pitch bend moves the current pitch factor by the change of
// the bend (up to 2 semitones either way). Other events are ignored.
//
// Threads: audio thread only (state carries from block to block); no allocation.

#include <cstdint>
#include <optional>

namespace TessalinePitchV2
{

class MidiPitchControl
{
public:
    static constexpr int defaultReferenceNote = 60;

    // The normalised pitch a short MIDI event (raw bytes) asks for, or nothing. currentValue
    // is the pitch's normalised value, currentFactor its pitch factor.
    std::optional<float> handle(const std::uint8_t* data, int numBytes, float currentValue,
                                float currentFactor) noexcept;

    int getCurrentNote() const noexcept { return currentNote; }
    float getBendSemitones() const noexcept { return bendSemitones; }

private:
    int referenceNote = defaultReferenceNote;
    int currentNote = -1;
    float bendSemitones = 0.0f;
};

} // namespace TessalinePitchV2
