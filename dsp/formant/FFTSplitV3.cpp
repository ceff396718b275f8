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

using vnt::I4;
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

V4 Abs4(V4 x) noexcept
{
    const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return reinterpret_cast<V4>(reinterpret_cast<I4>(x) & magnitude);
}

V4 Max4(V4 x, V4 y) noexcept
{
    return x > y ? x : y;
}

// The largest |a[j]|.
float LargestMagnitude(const float* a, int n) noexcept
{
    V4 largest = {0.0f, 0.0f, 0.0f, 0.0f};
    int j = 0;
    for (; j + 4 <= n; j += 4)
        largest = Max4(Abs4(Load4(a + j)), largest);
    float result = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
    for (; j < n; ++j)
        result = std::max(result, std::fabs(a[j]));
    return result;
}

// True when some |acc[j] + frame[j] x w[j]| exceeds max(allowed, |acc[j]|): the windowed frame
// added to what the accumulator holds would pass the allowed peak, or raise a sample that was
// past it already. A null acc holds zeros.
bool Exceeds(const float* acc, const float* frame, const float* w, float allowed, int n) noexcept
{
    const V4 limit = {allowed, allowed, allowed, allowed};
    V4 worst = {0.0f, 0.0f, 0.0f, 0.0f}; // the largest |acc + frame x w| - max(allowed, |acc|)
    int j = 0;
    if (acc)
        for (; j + 4 <= n; j += 4)
        {
            const V4 a = Load4(acc + j);
            worst = Max4(worst, Abs4(a + Load4(frame + j) * Load4(w + j)) - Max4(Abs4(a), limit));
        }
    else
        for (; j + 4 <= n; j += 4)
            worst = Max4(worst, Abs4(Load4(frame + j) * Load4(w + j)) - limit);
    bool result = worst[0] > 0.0f || worst[1] > 0.0f || worst[2] > 0.0f || worst[3] > 0.0f;
    for (; j < n; ++j)
    {
        const float a = acc ? acc[j] : 0.0f;
        result = result || std::fabs(a + frame[j] * w[j]) > std::max(allowed, std::fabs(a));
    }
    return result;
}

// The largest s in 0 ... 1 for which no |acc[j] + s x frame[j] x w[j]| exceeds
// max(allowed, |acc[j]|): each sample allows s up to (bound - acc x sign) / |frame x w|.
float LargestScale(const float* acc, const float* frame, const float* w, float allowed, int n) noexcept
{
    float scale = 1.0f;
    for (int j = 0; j < n; ++j)
    {
        const float b = frame[j] * w[j];
        if (b == 0.0f)
            continue;
        const float a = acc ? acc[j] : 0.0f;
        const float bound = std::max(allowed, std::fabs(a));
        const float s = (bound - (b > 0.0f ? a : -a)) / std::fabs(b);
        scale = s < scale ? s : scale;
    }
    return std::isfinite(scale) ? std::max(scale, 0.0f) : 0.0f;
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
      activeChannels(numChannels),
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
    AllocateZeroed(timeFrame, fftSize);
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

void CFFTSplitV3::SetActiveChannels(int count) noexcept
{
    activeChannels = std::clamp(count, 1, channels);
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
            for (int c = 0; c < activeChannels; ++c)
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
    for (int c = 0; c < activeChannels; ++c)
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
    for (int c = 0; c < activeChannels; ++c)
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
    float* frame = timeFrame;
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
        fft->Inverse(frame, spectrum);
        LimitClick(input, full, before);
        vntfMulAdd(full, frame, window, n);
    }
    AddHighBand(channel);
}

void CFFTSplitV3::CorrectFormants() noexcept
{
    // X(k) / E(k) x E(m), m = round(k x factor): the envelope resampled by the factor. Bins
    // below lowBins keep their own envelope; bins read from at or beyond N / 2 fall silent.
    KeepLowBins();
    WarpBins();
}

void CFFTSplitV3::KeepLowBins() noexcept
{
    const int low = std::clamp(lowBins, 0, fftSize / 2);
    for (int k = 0; k < low; ++k)
    {
        const float gain = envelope[2 * k];
        spectrum[2 * k] *= gain;
        spectrum[2 * k + 1] *= gain;
    }
}

void CFFTSplitV3::WarpBins() noexcept
{
    const int half = fftSize / 2;
    int k = std::clamp(lowBins, 0, half);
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

// The warp reads the envelope at m = round(k x factor). Below lowBins the envelope does not
// resolve the spectrum: with few cepstral coefficients it is the smeared lobe of DC or of a
// fundamental below a bin or two, far above the spectrum there. A factor below 1 reads that
// lobe for the bins from lowBins up, and lifts all of them by as much as 30 dB at once; the
// edge of a step, of a square or of a sawtooth then comes out as a spike several times the
// input's height. Read there, the envelope may rise from bin lowBins down at most as the
// spectrum of a step does (6 dB per octave).
void CFFTSplitV3::LimitUnresolvedReads() noexcept
{
    const int low = std::clamp(lowBins, 0, fftSize / 2 - 1);
    if (low < 1)
        return;
    const float base = envelope[2 * low] * static_cast<float>(low);
    for (int m = 0; m < low; ++m)
    {
        const float cap = base / static_cast<float>(std::max(m, 1));
        if (envelope[2 * m] > cap)
            envelope[2 * m] = envelope[2 * m + 1] = cap;
    }
}

// A corrected frame may brighten the input's edges, but added to the output it must not
// click: the overlap-added output stays within kPeakHeadroom times the input frame's peak.
// Bright material with its formants moved by up to an octave stays inside (a 40 Hz square
// reaches 2.2 times) and passes untouched; a limit on each frame alone would either act on it
// or let two overlapping frames add up to twice the limit. Frames that would pass the bound
// are warped again with the unresolved part of the envelope limited, where their spikes come
// from, and only what still passes is scaled to the bound. The spectrum is scaled with the
// frame, so the high band follows.
void CFFTSplitV3::LimitClick(const float* input, const float* accumulated, float energyBefore) noexcept
{
    const int n = fftSize;
    const int hop = hopSize;
    const float allowed = peakHeadroom * LargestMagnitude(input, n);
    // The first hop is added to the previous frame's second half, the second to nothing yet.
    auto exceeds = [&] {
        return Exceeds(accumulated, timeFrame, window, allowed, hop) ||
               Exceeds(nullptr, timeFrame + hop, window + hop, allowed, n - hop);
    };
    if (!exceeds())
        return;
    if (formantFactor < 1.0f)
    {
        WindowInto(spectrum, input, window, n);
        fft->Forward(spectrum, spectrum);
        vntfDiv(spectrum, envelope, n);
        KeepLowBins();
        LimitUnresolvedReads();
        WarpBins();
        LimitEnergy(energyBefore);
        fft->Inverse(timeFrame, spectrum);
        if (!exceeds())
            return;
    }
    const float first = LargestScale(accumulated, timeFrame, window, allowed, hop);
    const float second = LargestScale(nullptr, timeFrame + hop, window + hop, allowed, n - hop);
    const float scale = std::min(first, second);
    vntfMulConst(timeFrame, scale, n);
    vntfMulConst(spectrum, scale, n);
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
    for (int c = 0; c < activeChannels; ++c)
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
