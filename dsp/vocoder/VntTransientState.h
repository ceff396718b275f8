#pragma once
// Per-bin transient state of the phase vocoder, decided on channel 0 for all channels.

enum VntTransientState_t : int
{
    kVntStationary = 0, // rotated with its peak's phase increment
    kVntHeld = 1,       // keeps an earlier magnitude until a coming onset arrives
    kVntOnset = 2,      // phase reset to the analysis phase
    kVntPostOnset = 3,  // as stationary; never replaced by the second input
};
