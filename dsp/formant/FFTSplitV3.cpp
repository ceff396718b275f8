#include "formant/FFTSplitV3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "fft/CvntfFFT_If.h"
#include "formant/SpectralEnvelopeV3.h"
#include "vector/Lanes4.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Row lengths of the sliding buffers, in input buffer lengths and frames.
constexpr int kInputSpan = 2;
constexpr int kAccumulatorSpan = 4;
// How far above the input frame's peak a corrected frame may reach (see LimitPeak).
constexpr float kPeakHeadroom = 1.5f;

void Zero(float* p, int n) noexcept
{
    if (n > 0)
        vntfSetZero(p, n);
}

void AllocateZeroed(vntFloats& block, int numFloats)
{
    if (numFloats <= 0 || numFloats > INT_MAX / 4)
        throw std::bad_alloc();
    vntAllocateZeroed(block, numFloats);
}

using vnt::Load4;
using vnt::Store4;
using vnt::V4;

// out = input x window.
void WindowInto(float* out, const float* input, const float* window, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        Store4(out + j, Load4(input + j) * Load4(window + j));
    for (; j < n; ++j)
        out[j] = input[j] * window[j];
}

// out = input x window, and acc += (out x scale) x window: the products and the sum the
// separate passes (multiply, copy, scale, multiply-add) make, in one pass.
void WindowAndAccumulate(float* out, float* acc, const float* input, const float* window, float scale,
                         int n) noexcept
{
    const V4 scale4 = {scale, scale, scale, scale};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const V4 w = Load4(window + j);
        const V4 x = Load4(input + j) * w;
        Store4(out + j, x);
        Store4(acc + j, Load4(acc + j) + (x * scale4) * w);
    }
    for (; j < n; ++j)
    {
        const float x = input[j] * window[j];
        out[j] = x;
        acc[j] += (x * scale) * window[j];
    }
}

// The largest |a[j] x w[j]|, or |a[j]| when w is null.
float LargestMagnitude(const float* a, const float* w, int n) noexcept
{
    V4 largest = {0.0f, 0.0f, 0.0f, 0.0f};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        V4 x = w ? Load4(a + j) * Load4(w + j) : Load4(a + j);
        x = x < 0.0f ? -x : x;
        largest = x > largest ? x : largest;
    }
    float result = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
    for (; j < n; ++j)
        result = std::max(result, std::fabs(w ? a[j] * w[j] : a[j]));
    return result;
}
} // namespace

int CFFTSplitV3::CreateInstance(CFFTSplitV3** out, int sampleRate, int channels, float splitFrequency,
                                int fftSize, int bufferLength)
{
    vntfInitVectorOps(-1);
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (sampleRate < 8000)
        return kVntSampleRateOutOfRange;
    if (channels <= 0 || channels > kMaxChannels)
        return kVntChannelsOutOfRange;
    const int length = bufferLength == 0 ? 32 * fftSize : bufferLength;
    if (fftSize < 128 || fftSize > (1 << 24) || (fftSize & (fftSize - 1)) != 0 ||
        !std::isfinite(splitFrequency) || splitFrequency < 0.0f || length < fftSize + fftSize / 2)
        return kVntInvalidArgument;

    CFFTSplitV3* object = nullptr;
    try
    {
        object = new CFFTSplitV3(sampleRate, channels, splitFrequency, fftSize, length);
        object->Init();
    }
    catch (const std::bad_alloc&)
    {
        delete object;
        return kVntOutOfMemory;
    }
    *out = object;
    return kVntOk;
}

int CFFTSplitV3::DestroyInstance(CFFTSplitV3* object)
{
    delete object;
    return kVntOk;
}

void* CFFTSplitV3::operator new(std::size_t bytes)
{
    return vntAllocate(static_cast<int>(bytes), 8);
}

void CFFTSplitV3::operator delete(void* p) noexcept
{
    vntDeallocate(p);
}

CFFTSplitV3::CFFTSplitV3(int rate, int numChannels, float split, int n, int length) noexcept
    : sampleRate(static_cast<float>(rate)),
      channels(numChannels),
      splitFrequency(split),
      fftSize(n),
      hopSize(n / 2),
      rampSlots(std::min(16, n / 64)),
      inputFill(n / 2),
      overlapLength(n / 2),
      bufferLength(length),
      // Room to slide only where the allocator can take it; without, every hop compacts.
      inputRowLength(length <= INT_MAX / 4 / kInputSpan ? kInputSpan * length : length),
      accumulatorRowLength(kAccumulatorSpan * n)
{
    // The ramp and the zeroed slots must stay inside the spectrum at any split frequency.
    const float bin = std::floor(static_cast<float>(n) * split / sampleRate);
    splitBin = static_cast<int>(std::clamp(bin, static_cast<float>(rampSlots / 2), static_cast<float>(n / 2)));
}

void CFFTSplitV3::Init()
{
    // Input buffers start zeroed, so a flush before any input reads silence. The
    // accumulators never hold more than one frame.
    for (int c = 0; c < channels; ++c)
    {
        AllocateZeroed(inputBuffers[c], inputRowLength);
        AllocateZeroed(fullAccumulators[c], accumulatorRowLength);
        AllocateZeroed(highAccumulators[c], accumulatorRowLength);
    }
    AllocateZeroed(spectrum, fftSize);
    AllocateZeroed(magnitude, fftSize);
    AllocateZeroed(envelope, fftSize);
    AllocateZeroed(window, fftSize);
    const double scale = std::sqrt(1.0 / fftSize);
    for (int j = 0; j < fftSize; ++j)
        window[j] = static_cast<float>(std::sin(kPi * j / fftSize) * scale);

    if (vntCreateFFTInto(fft, fftSize, 1, 0) != kVntOk || fft->GetStatus() != 0)
        throw std::bad_alloc();
    const int result = vntCreateInto(spectralEnvelope, &CSpectralEnvelopeV3::CreateInstance, fftSize);
    if (result != kVntOk)
        throw std::bad_alloc();
    ApplyEnvelopeOrder(std::min(static_cast<int>(sampleRate / 44100.0f * 128.0f), fftSize / 4));
}

void CFFTSplitV3::ApplyEnvelopeOrder(int order) noexcept
{
    spectralEnvelope->SetOrder(order);
    const int kept = spectralEnvelope->GetOrder();
    lowBins = kept >= 1 ? fftSize / kept : 0;
}

void CFFTSplitV3::SetEnvelopeOrder(int order) noexcept
{
    const int scaled = static_cast<int>(static_cast<float>(std::max(order, 16)) * (sampleRate / 44100.0f));
    ApplyEnvelopeOrder(std::min(scaled, fftSize / 4));
}

int CFFTSplitV3::GetEnvelopeOrder() const noexcept
{
    return spectralEnvelope->GetOrder();
}

void CFFTSplitV3::Reset() noexcept
{
    // A whole frame of input is cleared, not just the history half, so that a flush right
    // after the reset reads silence; past the old fill the rows are zero already.
    const int used = std::min(inputRowLength, std::max(fftSize, inputStart + inputFill));
    inputStart = 0;
    accumulatorStart = 0;
    inputFill = hopSize;
    overlapLength = hopSize;
    formantFactor = 1.0f;
    for (int c = 0; c < channels; ++c)
    {
        Zero(inputBuffers[c], used);
        Zero(fullAccumulators[c], fftSize);
        Zero(highAccumulators[c], fftSize);
    }
    Zero(spectrum, fftSize);
}

int CFFTSplitV3::Process(const float* const* in, float* const* outFull, float* const* outHigh, int numFrames,
                         int offset) noexcept
{
    if (in && (numFrames < 0 || numFrames > bufferLength - hopSize))
        return 0;
    int outputPos = 0;
    int consumed = 0;
    if (!in)
    {
        MakeInputRoom(hopSize);
        inputFill += hopSize; // the buffers already end in zeros
    }
    do
    {
        // Append no more than the buffers hold; frames then make room for the rest.
        if (in)
        {
            const int take = std::min(numFrames - consumed, bufferLength - inputFill);
            Append(in, take, offset + consumed);
            consumed += take;
        }
        while (inputFill >= fftSize)
        {
            for (int c = 0; c < channels; ++c)
                AnalyseChannel(c);
            AdvanceHop(outFull, outHigh, outputPos);
            outputPos += hopSize;
        }
    } while (in && consumed < numFrames);
    return outputPos;
}

void CFFTSplitV3::Append(const float* const* in, int numFrames, int offset) noexcept
{
    if (numFrames <= 0)
        return;
    MakeInputRoom(numFrames);
    for (int c = 0; c < channels; ++c)
        std::memcpy(inputBuffers[c] + inputStart + inputFill, in[c] + offset,
                    sizeof(float) * static_cast<std::size_t>(numFrames));
    inputFill += numFrames;
}

// Moves the live input back to the row's start when `frames` more would not fit behind it,
// and clears what it leaves behind, so that the rows stay zero past the fill.
void CFFTSplitV3::MakeInputRoom(int frames) noexcept
{
    if (inputStart + inputFill + frames <= inputRowLength || inputStart == 0)
        return;
    for (int c = 0; c < channels; ++c)
    {
        float* row = inputBuffers[c];
        std::memmove(row, row + inputStart, sizeof(float) * static_cast<std::size_t>(inputFill));
        Zero(row + inputFill, inputStart);
    }
    inputStart = 0;
}

void CFFTSplitV3::AnalyseChannel(int channel) noexcept
{
    const int n = fftSize;
    const float* input = inputBuffers[channel] + inputStart;
    float* full = fullAccumulators[channel] + accumulatorStart;
    if (formantFactor == 1.0f)
    {
        // No correction: the frame is the windowed input itself, scaled as an inverse
        // transform would scale it, so the full band is exactly the delayed input. It goes
        // straight into the accumulator in the pass that windows the input.
        WindowAndAccumulate(spectrum, full, input, window, static_cast<float>(n), n);
        fft->Forward(spectrum, spectrum);
    }
    else
    {
        WindowInto(spectrum, input, window, n);
        fft->Forward(spectrum, spectrum);
        const float before = SpectrumEnergy();
        vntfMagnitude(magnitude, spectrum, n / 2);
        spectralEnvelope->Compute(magnitude, envelope);
        vntfDiv(spectrum, envelope, n);
        CorrectFormants();
        LimitEnergy(before);
        float* frame = envelope; // the envelope buffer doubles as the time frame
        fft->Inverse(frame, spectrum);
        LimitPeak(input, frame);
        vntfMulAdd(full, frame, window, n);
    }
    AddHighBand(channel);
}

void CFFTSplitV3::CorrectFormants() noexcept
{
    // X(k) / E(k) x E(m), m = round(k x factor): the envelope resampled by the factor. Bins
    // below lowBins keep their own envelope; bins read from at or beyond N / 2 fall silent.
    const int half = fftSize / 2;
    const int low = std::clamp(lowBins, 0, half);
    int k = 0;
    for (; k < low; ++k)
    {
        const float gain = envelope[2 * k];
        spectrum[2 * k] *= gain;
        spectrum[2 * k + 1] *= gain;
    }
    // Four bins at a time: floor(y) lies in 0 ... half-1 exactly when 0 <= y < half, and
    // there the truncation is the floor. Other lanes (and NaN) read bin 0 and take gain 0.
    using V4 = float __attribute__((vector_size(16)));
    using I4 = int __attribute__((vector_size(16)));
    const float f = formantFactor;
    const V4 f4 = {f, f, f, f};
    const V4 round4 = {0.5f, 0.5f, 0.5f, 0.5f};
    const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
    const float halfF = static_cast<float>(half);
    const V4 half4 = {halfF, halfF, halfF, halfF};
    for (; k + 4 <= half; k += 4)
    {
        const V4 bins = __builtin_convertvector(I4{0, 1, 2, 3} + k, V4);
        const V4 y = bins * f4 + round4;
        const I4 inside = (y >= zero4) & (y < half4);
        const I4 m = __builtin_convertvector(inside != 0 ? y : zero4, I4);
        V4 gain = {envelope[2 * m[0]], envelope[2 * m[1]], envelope[2 * m[2]], envelope[2 * m[3]]};
        gain = inside != 0 ? gain : zero4;
        V4 lo, hi;
        std::memcpy(&lo, spectrum + 2 * k, sizeof(lo));
        std::memcpy(&hi, spectrum + 2 * k + 4, sizeof(hi));
        lo *= __builtin_shufflevector(gain, gain, 0, 0, 1, 1);
        hi *= __builtin_shufflevector(gain, gain, 2, 2, 3, 3);
        std::memcpy(spectrum + 2 * k, &lo, sizeof(lo));
        std::memcpy(spectrum + 2 * k + 4, &hi, sizeof(hi));
    }
    for (; k < half; ++k)
    {
        const float m = std::floor(static_cast<float>(k) * formantFactor + 0.5f);
        const float gain = m >= 0.0f && m < static_cast<float>(half) ? envelope[2 * static_cast<int>(m)] : 0.0f;
        spectrum[2 * k] *= gain;
        spectrum[2 * k + 1] *= gain;
    }
}

// Energy of the packed spectrum by Parseval (DC and Nyquist count once, other bins twice).
float CFFTSplitV3::SpectrumEnergy() const noexcept
{
    float sum = 0.0f;
    vntfDotProduct(spectrum, spectrum, &sum, fftSize);
    return 2.0f * sum - spectrum[0] * spectrum[0] - spectrum[1] * spectrum[1];
}

// The warp moves the envelope, it must not raise the frame's level: where the envelope is
// steep (DC, hard-edged or near-silent bins) E(m) / E(k) reaches thousands and lifts
// leakage far above the input. The corrected frame keeps at most the input frame's energy.
void CFFTSplitV3::LimitEnergy(float before) noexcept
{
    const float after = SpectrumEnergy();
    if (!(after > before))
        return;
    const float scale = before > 0.0f && std::isfinite(after) ? std::sqrt(before / after) : 0.0f;
    vntfMulConst(spectrum, scale, fftSize);
}

// The energy limit does not bound the peak: the warp can gather a frame's energy into a
// few samples, and a hard step or onset comes out as a click four to six times the input's
// height. Windowed for the overlap-add, a corrected frame reaches at most 1.5 times the input
// frame's peak; reshaping the spectra of voices and noise rarely comes near that, so their
// frames almost always pass untouched. The spectrum is scaled with the frame, so the high
// band follows.
void CFFTSplitV3::LimitPeak(const float* input, float* frame) noexcept
{
    const float allowed = kPeakHeadroom * LargestMagnitude(input, nullptr, fftSize);
    const float framePeak = LargestMagnitude(frame, window, fftSize);
    if (!(framePeak > allowed))
        return;
    const float scale = std::isfinite(framePeak) ? allowed / framePeak : 0.0f;
    vntfMulConst(frame, scale, fftSize);
    vntfMulConst(spectrum, scale, fftSize);
}

void CFFTSplitV3::AddHighBand(int channel) noexcept
{
    const int g = rampSlots;
    const int rampStart = 2 * splitBin - g;
    Zero(spectrum, rampStart);
    for (int i = 0; i < g / 2; ++i)
    {
        const float gain = 2.0f * static_cast<float>(i) / static_cast<float>(g);
        spectrum[rampStart + 2 * i] *= gain;
        spectrum[rampStart + 2 * i + 1] *= gain;
    }
    fft->Inverse(spectrum, spectrum);
    vntfMulAdd(highAccumulators[channel] + accumulatorStart, spectrum, window, fftSize);
}

void CFFTSplitV3::AdvanceHop(float* const* outFull, float* const* outHigh, int outputPos) noexcept
{
    const std::size_t hopBytes = sizeof(float) * static_cast<std::size_t>(hopSize);
    const std::size_t overlapBytes = sizeof(float) * static_cast<std::size_t>(overlapLength);
    // The consumed hop stays behind the input's start; nothing past the fill changes.
    inputFill -= hopSize;
    inputStart += hopSize;
    const bool rewind = accumulatorStart + hopSize + overlapLength + hopSize > accumulatorRowLength;
    const int next = rewind ? 0 : accumulatorStart + hopSize;
    for (int c = 0; c < channels; ++c)
    {
        for (int band = 0; band < 2; ++band)
        {
            float* row = band == 0 ? fullAccumulators[c] : highAccumulators[c];
            const float* acc = row + accumulatorStart;
            std::memcpy((band == 0 ? outFull : outHigh)[c] + outputPos, acc, hopBytes);
            if (rewind)
                std::memmove(row, acc + hopSize, overlapBytes);
            Zero(row + next + overlapLength, hopSize);
        }
    }
    accumulatorStart = next;
}
