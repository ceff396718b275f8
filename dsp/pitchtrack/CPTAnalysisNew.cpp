/*
 * Estimates one frame's pitch from its spectrum. Analyse runs fixed stages over shared buffers:
 * energy, then a Hann-windowed, zero-padded magnitude spectrum and a copy of it that keeps only
 * the peaks below 200 Hz. The autocorrelation of that copy over bin spacings is normalised, a
 * quarter of the magnitudes is mixed in and the lobe round spacing 0 is cut before a harmonic
 * product and a harmonic sum. Decide takes the harmonic-product lag, lets CorrectOctave swap in
 * the harmonic-sum lag, scores uncertainty and harmonicity, and refines the lag on the magnitudes.
 * spectrum is the buffer for both transforms, and work is reused by the product and the sum.
 */
#include "pitchtrack/CPTAnalysisNew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kTiny = 1e-25f;
// Added to each higher-harmonic term, so that one empty harmonic lowers the product instead of
// zeroing it.
constexpr float kHpsOffset = 0.15f;
constexpr int kMaxHarmonics = 9;
// Frames whose squared RMS is at or below this get harmonicity 1.
constexpr float kSilentPower = 1e-7f;
constexpr float kLowPitchThresholdDb = 3.5f;
constexpr float kHighPitchHz = 160.0f;
constexpr int kRefineSteps = 30; // sub-bin steps of the peak refinement

// First index of the largest value above 0; 0 when no value exceeds 0.
int PeakPosition(const float* x, int n) noexcept
{
    int at = 0;
    float best = 0.0f;
    for (int i = 0; i < n; ++i)
        if (x[i] > best)
        {
            best = x[i];
            at = i;
        }
    return at;
}
} // namespace

// Bin counts are computed in 64 bits so that N × 200 cannot overflow: N 4096 at 11025 Hz gives b25
// 9, b200 74, octaveLag 22 and minLag 14.
CPTAnalysisNew::CPTAnalysisNew(int sampleRate, int fftSize, int windowLength) noexcept
    : sampleRate(sampleRate), fftSize(fftSize), windowLength(windowLength), half(fftSize / 2),
      b25(static_cast<int>(static_cast<long long>(fftSize) * 25 / sampleRate)),
      b200(static_cast<int>(static_cast<long long>(fftSize) * 200 / sampleRate)),
      octaveLag(fftSize * 44 / 8192), minLag(fftSize * 28 / 8192)
{
}

int CPTAnalysisNew::CreateInstance(CPTAnalysisNew** out, int sampleRate, int fftSize, int windowLength)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    // n & (n - 1) clears the lowest set bit and is zero only for a power of two.
    if (sampleRate < 1000 || fftSize < 512 || fftSize > (1 << 20) || (fftSize & (fftSize - 1)) != 0 ||
        windowLength < 1 || windowLength > fftSize)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPTAnalysisNew(sampleRate, fftSize, windowLength),
                     [](CPTAnalysisNew& object) { object.Init(); });
}

int CPTAnalysisNew::DestroyInstance(CPTAnalysisNew** p)
{
    return vntDestroy(p);
}

void CPTAnalysisNew::Init()
{
    vntAllocateZeroed(window, windowLength);
    vntAllocateZeroed(magnitude, fftSize);
    vntAllocateZeroed(combined, fftSize);
    vntAllocateZeroed(product, half);
    vntAllocateZeroed(work, fftSize);
    vntAllocateZeroed(spectrum, fftSize);
    vntAllocateZeroed(squared, half + 1);
    vntAllocateZeroed(zeros, half);
    const int rectangular = CvntfFFT_If::kWindowRectangular;
    if (vntCreateFFTInto(forward, fftSize, 1, rectangular) != kVntOk ||
        vntCreateFFTInto(autocorrelation, fftSize, 1, rectangular) != kVntOk)
        throw std::bad_alloc();
    // Symmetric Hann window, zero at both ends; the denominator of 1 keeps a one-sample window
    // from dividing by zero.
    const double denominator = windowLength > 1 ? windowLength - 1 : 1;
    for (int i = 0; i < windowLength; ++i)
        window[i] = static_cast<float>((1.0 - std::cos(2.0 * kPi * i / denominator)) * 0.5);
}

void CPTAnalysisNew::Reset() noexcept
{
    vntfSetZero(magnitude, fftSize);
    vntfSetZero(combined, fftSize);
    vntfSetZero(product, half);
    vntfSetZero(work, fftSize);
    vntfSetZero(spectrum, fftSize);
    hpsLag = combinedLag = harmonicLag = firstMinimum = 0;
    harmonicity = 1.0f;
    uncertainty = 0.0f;
    rms = previousRms = energyChange = 0.0f;
    std::fill(history, history + kHistory, 0.0f);
    lastVoicedPitch = previousPitch = 0.0f;
    octaveCorrected = false;
}

void CPTAnalysisNew::Analyse(float* frame, PitchTrackResult* result) noexcept
{
    // Energy is measured first because MagnitudeSpectrum windows the frame in place.
    MeasureEnergy(frame);
    MagnitudeSpectrum(frame);
    KeepLowPeaks();
    SpectralAutocorrelation();
    Normalise();
    CutMainLobe();
    HarmonicProduct();
    HarmonicSum();
    Decide(hpsLag, result);
}

void CPTAnalysisNew::MeasureEnergy(const float* frame) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < windowLength; ++i)
        sum += std::max(frame[i] * frame[i], 1e-24f);
    const float old = rms;
    rms = static_cast<float>(std::sqrt(sum / windowLength));
    previousRms = old;
    energyChange = (rms - old) / (rms + 1e-32f);
}

void CPTAnalysisNew::MagnitudeSpectrum(float* frame) noexcept
{
    vntfMul(frame, window, windowLength);
    std::memcpy(spectrum, frame, sizeof(float) * static_cast<size_t>(windowLength));
    vntfSetZero(spectrum + windowLength, fftSize - windowLength);
    forward->Forward(spectrum, spectrum);
    vntfMagnitude(magnitude, spectrum, half);
}

// Below 200 Hz only spectral peaks and their four neighbours on each side remain, so that
// low-frequency noise does not build up the autocorrelation.
void CPTAnalysisNew::KeepLowPeaks() noexcept
{
    vntfSetZero(combined, fftSize);
    // Bins below max(b25, 6) get a tiny value instead of zero; starting at 6 keeps the nine-value
    // copy from k - 4 inside the buffer.
    const int first = std::max(b25, 6);
    for (int k = 0; k < first; ++k)
        combined[k] = kTiny;
    for (int k = first; k < b200; ++k)
        if (magnitude[k] > magnitude[k - 1] && magnitude[k] >= magnitude[k + 1])
            std::memcpy(combined + k - 4, magnitude + k - 4, sizeof(float) * 9);
    const int from = std::max(b200 - 4, 0);
    // From b200 - 4 up to N/2 every magnitude is kept. combined stays zero above N/2, which pads
    // the transform so that spacings below N/2 do not wrap round.
    std::memcpy(combined + from, magnitude + from, sizeof(float) * static_cast<size_t>(half - from));
}

// combined[k] becomes the autocorrelation of the kept spectrum at a spacing of k bins.
void CPTAnalysisNew::SpectralAutocorrelation() noexcept
{
    autocorrelation->Forward(spectrum, combined);
    vntfMagnitude(squared, spectrum, half);
    vntfMul(squared, squared, half);
    // The Nyquist term is dropped. The squared magnitudes form the power spectrum, and its inverse
    // transform is the autocorrelation.
    squared[half] = 0.0f;
    vntfSplitToPacked(spectrum, squared, zeros, fftSize);
    autocorrelation->Inverse(combined, spectrum);
}

void CPTAnalysisNew::Normalise() noexcept
{
    float peak = 0.0f;
    int at = 0;
    // Both arrays are scaled by their peak over bins 1 .. N/2 - 1, so bin 0 cannot set the scale;
    // kTiny guards an all-zero frame.
    vntfMaxWithIndex(magnitude + 1, &peak, &at, half - 1);
    vntfMulConst(magnitude, 1.0f / std::max(peak, kTiny), half);
    vntfMaxWithIndex(combined + 1, &peak, &at, half - 1);
    vntfMulConst(combined, 1.0f / std::max(peak, kTiny), half);
    for (int k = 0; k < half; ++k)
        combined[k] += 0.25f * magnitude[k];
}

// Removes the lobe around spacing 0 up to its first minimum (at least 25 Hz).
void CPTAnalysisNew::CutMainLobe() noexcept
{
    firstMinimum = 0;
    // The first local minimum below N/8; with none found, the cut stops at b25.
    for (int k = 1; k < fftSize / 8; ++k)
        if (combined[k + 1] > combined[k] && combined[k - 1] > combined[k])
        {
            firstMinimum = k;
            break;
        }
    const int s = std::max(b25, firstMinimum);
    vntfSetZero(combined + half, fftSize - half);
    vntfSetZero(combined, s);
    combinedLag = s + PeakPosition(combined + s, fftSize / 4 - s);
}

void CPTAnalysisNew::HarmonicProduct() noexcept
{
    std::memcpy(work, combined, sizeof(float) * static_cast<size_t>(half));
    for (int k = 0; k < half; ++k)
    {
        // product[k] = 2 · w[k] · (w[2k] + 0.15) / 2 · (w[3k] + 0.15) / 3, so w[k] 1, w[2k] 0.5
        // and w[3k] 0 give 0.0325. Harmonics past N/2 count as 0.
        float p = 2.0f * work[k];
        for (int i = 2; i <= 3; ++i)
        {
            const long long at = static_cast<long long>(i) * k;
            const float c = at < half ? work[at] : 0.0f;
            p *= (c + kHpsOffset) / static_cast<float>(i);
        }
        product[k] = p;
    }
    hpsLag = PeakPosition(product, half);
}

void CPTAnalysisNew::HarmonicSum() noexcept
{
    vntfSetZero(work, fftSize);
    // The bin of 4000 Hz: 1486 for N 4096 at 11025 Hz.
    const int last = static_cast<int>(static_cast<long long>(fftSize) * 4000 / sampleRate);
    int n = kMaxHarmonics;
    for (int a = std::max(minLag, 1); a < last && a < half; ++a)
    {
        // n only shrinks as a grows, keeping a × n inside the N entries. The weight 31 / (k + 30)
        // falls from 1 at k 1 to about 0.79 at k 9.
        n = std::min(n, (fftSize - 1) / a);
        double s = 0.0;
        for (int k = 1; k <= n; ++k)
            s += combined[a * k] * 31.0 / (k + 30);
        // Subtracting the values at a/2, 2a/3 and a/3 lowers spacings whose fractions are strong
        // as well.
        s -= 0.25 * combined[static_cast<int>(a * 0.5)] + 0.1 * combined[static_cast<int>(a * 0.6666)] +
             0.1 * combined[static_cast<int>(a * 0.3333)];
        work[a] = static_cast<float>(s / n);
    }
    harmonicLag = PeakPosition(work, half);
}

// A harmonic-product peak far above the recent pitches is replaced by the harmonic-sum lag
// when that lies near half of it; once corrected, the next frame is checked again.
int CPTAnalysisNew::CorrectOctave(int a) noexcept
{
    const float P = previousPitch;
    // With no previous pitch or no voiced history entry, nothing is corrected and the flag is
    // cleared.
    if (!(P > 0.0f && history[0] > 0.0f))
    {
        octaveCorrected = false;
        return a;
    }
    const float f = LagToHz(static_cast<float>(a));
    // A candidate above 0.9 × (history[0] + P) is suspect, e.g. above 189 Hz for 100 and 110 Hz,
    // and the frame after a correction is always rechecked. The harmonic-sum lag wins when it
    // exceeds octaveLag and |a - 2 × harmonicLag| ≤ 0.3a: a 40 with harmonicLag 19 gives 2 ≤ 12,
    // so 19.
    if (f > (history[0] + P) * 1.8f * 0.5f || octaveCorrected)
    {
        octaveCorrected = false;
        if (harmonicLag > octaveLag && 0.3f * a >= static_cast<float>(std::abs(a - 2 * harmonicLag)))
        {
            octaveCorrected = true;
            return harmonicLag;
        }
    }
    else
    {
        octaveCorrected = false;
    }
    return a;
}

void CPTAnalysisNew::MeasureUncertainty(int a) noexcept
{
    const float top = product[a];
    const float level = 0.25f * top;
    int lower = 0;
    for (int i = a; i >= 0; --i)
        if (product[i] < level)
        {
            lower = i;
            break;
        }
    int upper = half;
    for (int i = a; i < half; ++i)
        if (product[i] < level)
        {
            upper = i;
            break;
        }
    // Peak width at a quarter of its height, in units of max(a/8, b25, 1) bins: a 80 and b25 9,
    // with edges at 70 and 92, give 22 / 10 = 2.2.
    const float width = static_cast<float>(upper - lower) / static_cast<float>(std::max(a / 8, std::max(b25, 1)));

    // Flatness: the peak against the geometric mean of its surroundings, in the log domain so
    // that long products neither overflow nor vanish.
    const int lo = std::max(1, a - b25);
    const int hi = std::min(half, a + b25);
    double r = 0.0;
    if (top > 0.0f && hi > lo)
    {
        double logSum = -std::log(static_cast<double>(top));
        bool zero = false;
        for (int i = lo; i < hi && !zero; ++i)
        {
            if (product[i] > 0.0f)
                logSum += std::log(static_cast<double>(product[i]));
            else
                zero = true;
        }
        // A zero in the range makes r infinite. The min below caps r at 2, so a sharp peak adds
        // nothing: width 2.2 and r 1.5 give an uncertainty of 2.2 + 2 - 1.5 = 2.7.
        r = zero ? HUGE_VAL : top / std::exp(logSum / (hi - lo));
    }
    uncertainty = width + 2.0f - static_cast<float>(std::min(2.0, r));
}

void CPTAnalysisNew::MeasureHarmonicity(int a, float f) noexcept
{
    const float P = previousPitch;
    // Harmonicity is forced to 1 (0 dB) for lag 0, and for an uncertain candidate more than a 4:3
    // step from the previous pitch.
    if ((uncertainty > 1.0f && P > 0.0f && (0.75f * P > f || 0.75f * f > P)) || a <= 0)
    {
        harmonicity = 1.0f;
        return;
    }
    double mean = 0.0;
    for (int k = a; k < half; ++k)
        mean += magnitude[k];
    mean /= std::max(half - a, 1);
    double sum = 0.0;
    int count = 0;
    // Magnitudes at multiples of a below N/4 are averaged and set against the mean over [a, N/2).
    // A lag of N/4 or more finds none, so harmonicity is 0 and voicing is minus infinity.
    for (int k = a; k < fftSize / 4; k += a)
    {
        sum += magnitude[k];
        ++count;
    }
    if (static_cast<double>(rms) * rms <= kSilentPower)
        harmonicity = 1.0f;
    else if (count == 0)
        harmonicity = 0.0f;
    else
        harmonicity = static_cast<float>(sum / (count * std::max(mean, 1e-30)));
}

void CPTAnalysisNew::Decide(int a, PitchTrackResult* result) noexcept
{
    a = CorrectOctave(a);
    float f = LagToHz(static_cast<float>(a));
    MeasureUncertainty(a);
    MeasureHarmonicity(a, f);
    float voicingDb = harmonicity > 0.0f ? 10.0f * std::log10(harmonicity) : -HUGE_VALF;

    // The previous frame's pitch, read before the result is overwritten.
    const float R = result->pitchHz;
    const bool unvoiced = (voicingDb < kLowPitchThresholdDb && f < kHighPitchHz) ||
                          (voicingDb < highPitchThreshold && f >= kHighPitchHz);
    if (unvoiced)
    {
        // A jump in an unvoiced frame falls back to an older voiced pitch.
        if (std::fabs(R - f) > 0.2f * R)
            a = static_cast<int>(fftSize * history[5] / sampleRate + 0.5f);
        // a - 1 plus an offset in [0, 2] spans a - 1 .. a + 1, and lag 0 reports 0 Hz. Unvoiced
        // frames leave the history untouched and report voicing 0.
        const float refined = a > 0 ? static_cast<float>(a - 1) + Refine(a) : 0.0f;
        previousPitch = R;
        result->pitchHz = LagToHz(refined);
        voicingDb = 0.0f;
    }
    else
    {
        const float refined = static_cast<float>(a - 1) + Refine(a);
        // The history shifts by one and drops its oldest entry. Its head takes the pitch voiced
        // before R, so it stays one voiced frame behind lastVoicedPitch.
        std::copy_backward(history, history + kHistory - 1, history + kHistory);
        history[0] = lastVoicedPitch;
        lastVoicedPitch = previousPitch = R;
        result->pitchHz = LagToHz(refined);
    }
    result->voicingDb = voicingDb;
    result->rms = rms;
    result->energyChange = energyChange;
    result->uncertainty = uncertainty;
}

// Sub-bin position of the magnitude peak near bin a, as an offset from a - 1 in [0, 2]: the
// parabola through the three bins is stepped in 1/30 of a bin until it stops rising.
float CPTAnalysisNew::Refine(int a) const noexcept
{
    // At the edges the offset 1 leaves the lag at a.
    if (a < 1 || a + 1 >= half)
        return 1.0f;
    return RefineOffset(magnitude[a - 1], magnitude[a], magnitude[a + 1]);
}

float CPTAnalysisNew::RefineOffset(float y0, float y1, float y2) noexcept
{
    const float g = (y1 - y0) / kRefineSteps;
    // g and h make q(0) = y0, q(30) = y1 and q(60) = y2. For y0 0.2, y1 1 and y2 0.8, q rises
    // until d 39, so 1.3 is returned.
    const float h = (y2 - y0 - 2 * kRefineSteps * g) / (2.0f * kRefineSteps * kRefineSteps);
    // Starts just below zero, so a non-negative y0 counts as rising at d 0.
    float previous = -kTiny;
    for (int d = 0; d <= 2 * kRefineSteps; ++d)
    {
        const float fd = static_cast<float>(d);
        const float q = fd * (fd - kRefineSteps) * h + fd * g + y0;
        if (!(q > previous))
            return static_cast<float>(d - 1) / kRefineSteps;
        previous = q;
    }
    // Still rising at the upper neighbour: the peak lies there.
    return 2.0f;
}
