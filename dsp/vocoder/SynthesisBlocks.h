#pragma once
// The phase vocoder's synthesis spectrum eight bins at a time, built with the AVX level's
// instructions (dsp/vector/levels/LevelSynthesis.cpp). Plain data and declarations only: the
// per-level kernel sources include this header.
//
// Every bin gets the operations of CPhaseVocoderV3::BuildSynthesisSpectrum's one-bin path in
// the same order (no contraction; sines and cosines from the C library's sincosf), so each
// lane gives that path's bits.

#include "vocoder/VntTransientState.h"

namespace vnt
{
struct SynthesisBlockArgs
{
    const float* spectrum;  // packed, this channel
    const float* mag;       // this channel's magnitudes
    float* held;            // this channel's held magnitudes
    const float* analysis;  // this channel's analysis phases, the phases before the turn
    float* phases;          // this channel's synthesis phases: each bin's analysis phase, turned
    float* frame;           // the packed synthesis spectrum
    const int* targets;     // each bin's peak
    const VntTransientState_t* states;   // per peak bin, read at the peak and at the bin
    const VntTransientState_t* previous; // per bin
    const float* increments; // per peak bin
    const float* cosines;
    const float* sines;
    const float* centroids;
    float* secondMask; // packed, 1 where the second input replaces a bin
    float* mainMask;   // packed, 0 there
    int numBins;
    int secondInputStartBin;
    bool markSecondInput;
    bool onsetsShifted; // onset bins take their own phase, turned by slope per bin
    float slope;
    float onsetScale;
};

// Bins whose peak's centroid lies below this may be replaced by the second input.
constexpr float kSecondInputCentroid = 0.3f;

// The table's two vocoder entries, as the AVX level builds them:
// - SynthesisBlocks builds whole blocks from bin 1 on; returns the first bin left to the
//   caller and adds to *counted the number of bins marked for the second input. The portable
//   entry builds none (returns 1): the vocoder's own blocks of four take every bin.
// - OwnPhaseBins lists the bins from 1 to numBins-1 whose peak is held, or an onset when
//   onsets are shifted, in ascending order into bins, their (re, im) pairs into packed from
//   float 2 on; returns how many. The portable entry is the plain walk over the bins.
namespace generic
{
int SynthesisBlocks(const SynthesisBlockArgs& args, int* counted);
int OwnPhaseBins(const int* targets, const VntTransientState_t* states, const float* spectrum, int numBins,
                 bool onsetsShifted, int* bins, float* packed);
} // namespace generic

namespace avx
{
int SynthesisBlocks(const SynthesisBlockArgs& args, int* counted);
int OwnPhaseBins(const int* targets, const VntTransientState_t* states, const float* spectrum, int numBins,
                 bool onsetsShifted, int* bins, float* packed);
} // namespace avx
} // namespace vnt
