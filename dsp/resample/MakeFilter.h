#pragma once
// The Kaiser-windowed sinc table of the library's band-limited interpolators, shared by the
// polyphase resamplers and the pitch-synchronous synthesis.
//
// The table holds one wing of a low-pass impulse response at kResamplePhasesPerCrossing
// entries per zero crossing: entry i is the response at i / 256 input samples from the
// centre. An interpolator reads it as c(h) = coefficients[h >> 7] + (h & 127) / 128 x
// differences[h >> 7], h counting 1/128 of an entry. Both functions are pure, allocate
// nothing and may run on any thread.

#include <cstdint>

inline constexpr int kResamplePhasesPerCrossing = 256;
inline constexpr float kResampleKaiserBeta = 9.0f;

// Cut-off relative to the lower Nyquist frequency for a filter of zeroCrossings crossings:
// 0.9 + zeroCrossings x 0.025 x 0.03125, in float, in that order (3 gives 0.90234375).
float ResampleRolloff(int zeroCrossings) noexcept;

// Fills coefficients[0 .. length-1] with sinc(i / 256) x kaiser(i) and differences[i] with
// coefficients[i+1] - coefficients[i], the last difference 0.
// sinc(x) = sin(pi x rolloff x) / (pi x), rolloff at x = 0; kaiser(i) = I0(beta x
// sqrt(1 - (i / (length-1))^2)) / I0(beta). length is zeroCrossings x 256 and at least 2.
void MakeFilter(float* coefficients, float* differences, int length, float rolloff,
                float kaiserBeta) noexcept;

// The same table in Q15: coefficients[0] = trunc(rolloff x 32767), the others rounded to
// nearest; differences are 16-bit differences of the rounded values, the last one 0.
void MakeFilter(std::int16_t* coefficients, std::int16_t* differences, int length,
                float rolloff, float kaiserBeta) noexcept;

// Zeroth-order modified Bessel function of the first kind by its power series, in float,
// stopped when a term falls below 1e-21 of the sum.
float ResampleBesselI0(float x) noexcept;
