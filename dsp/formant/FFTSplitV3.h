#pragma once
// Short-time Fourier analysis and resynthesis of every channel at 50 % overlap (sine
// window, N = fftSize) with formant correction, returning per channel the whole corrected
// signal and its high band above a split frequency.
//
// Formant correction divides each spectrum by its spectral envelope (CSpectralEnvelopeV3)
// and multiplies it by the envelope read at bin k x formantFactor, so a formant at F Hz
// moves to F / formantFactor while the harmonics stay where they are; a corrected frame
// never carries more energy than the input frame did, and where the warp would turn its
// edges into clicks, the overlap-added output stays within 2.5 times the input frame's
// peak. At a factor of exactly 1.0 no envelope is computed and the full band is the input
// itself. The high band keeps the bins from the split frequency up, with a short linear ramp
// below it.
//
// Latency: N / 2 samples (both outputs). Output comes in whole hops of N / 2 frames.
// Create on a set-up thread (allocates); Process, Reset and the setters allocate nothing
// and take no locks. One object serves one thread at a time; channels are processed one
// after the other through shared work buffers.

#include <cstddef>

#include "formant/SpectralEnvelopeV3.h"
#include "fft/FFTOwner.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CFFTSplitV3
{
public:
    static constexpr int kMaxChannels = 48;
    // How far above the input frame's peak the corrected output may reach (see LimitClick).
    static constexpr float kPeakHeadroom = 2.5f;

    // sampleRate below 8000: 5000004; channels outside 1..48: 5000005; fftSize not a power
    // of two of at least 128, a negative or non-finite split frequency, or a bufferLength
    // (0 means 32 x fftSize) below 1.5 x fftSize: 5000003; memory running out: 1000001 with
    // nothing left allocated. *out is null on every failure.
    static int CreateInstance(CFFTSplitV3** out, int sampleRate, int channels, float splitFrequency,
                              int fftSize, int bufferLength);
    static int DestroyInstance(CFFTSplitV3* object);

    // in, outFull, outHigh: one sample pointer per channel; in may be null to flush one hop
    // of zeros. Reads numFrames samples from in[c] + offset; writes whole hops to both
    // outputs (at most numFrames + N/2 - 1 frames) and returns the frames written. A call
    // with more than bufferLength - N/2 frames is refused: nothing is read, 0 is returned.
    int Process(const float* const* in, float* const* outFull, float* const* outHigh, int numFrames,
                int offset) noexcept;
    // Restarts the stream: buffers cleared, formant factor back to 1.0; the envelope order
    // stays.
    void Reset() noexcept;

    void SetFormantFactor(float factor) noexcept { formantFactor = factor; }
    float GetFormantFactor() const noexcept { return formantFactor; }
    // order (clamped to at least 16) scaled by sampleRate / 44100, at most N / 4.
    void SetEnvelopeOrder(int order) noexcept;
    int GetEnvelopeOrder() const noexcept;
    int GetHopSize() const noexcept { return hopSize; }
    // Processes the first `count` of the channels made (clamped to 1 .. those) from now on;
    // the others are neither read nor written. For a stream at its start (after creation or
    // Reset); Reset clears every channel.
    void SetActiveChannels(int count) noexcept;
    int GetActiveChannels() const noexcept { return activeChannels; }

    virtual ~CFFTSplitV3() = default;

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;

private:
    friend struct CFFTSplitV3Inspector;

    CFFTSplitV3(int sampleRate, int channels, float splitFrequency, int fftSize, int bufferLength) noexcept;
    CFFTSplitV3(const CFFTSplitV3&) = delete;
    CFFTSplitV3& operator=(const CFFTSplitV3&) = delete;

    void Init();
    void ApplyEnvelopeOrder(int order) noexcept;
    void Append(const float* const* in, int numFrames, int offset) noexcept;
    void AnalyseChannel(int channel) noexcept;
    void CorrectFormants() noexcept;
    void KeepLowBins() noexcept;
    void WarpBins() noexcept;
    float SpectrumEnergy() const noexcept;
    void LimitEnergy(float before) noexcept;
    void LimitUnresolvedReads() noexcept;
    void LimitClick(const float* input, const float* accumulated, float energyBefore) noexcept;
    void AddHighBand(int channel) noexcept;
    void AdvanceHop(float* const* outFull, float* const* outHigh, int outputPos) noexcept;
    void MakeInputRoom(int frames) noexcept;

    float sampleRate;
    int channels;       // made for
    int activeChannels; // processed
    float splitFrequency;
    int fftSize;
    int hopSize;
    int splitBin;
    int rampSlots; // g: slots of the ramp below the split bin
    int inputFill;
    int overlapLength;
    int bufferLength;
    float formantFactor = 1.0f;
    int lowBins = 0;
    float peakHeadroom = kPeakHeadroom; // tests lift it out of reach to compare with no limit
    // The input rows and the accumulators slide: a hop moves the start of their live part
    // forward; they are moved back to the row's start only when the live part reaches the end.
    // Past the input's fill every row holds zeros.
    vntFloats inputBuffers[kMaxChannels];
    vntFloats fullAccumulators[kMaxChannels];
    vntFloats highAccumulators[kMaxChannels];
    int inputStart = 0;
    int inputRowLength = 0;
    int accumulatorStart = 0;
    int accumulatorRowLength = 0;
    vntFloats spectrum;
    vntFloats magnitude;
    vntFloats envelope;
    vntFloats timeFrame; // the corrected frame, apart from the envelope it may be warped with again
    vntFloats window;
    vntOwnedFFT fft;
    vntOwned<CSpectralEnvelopeV3, &CSpectralEnvelopeV3::DestroyInstance> spectralEnvelope;
};
