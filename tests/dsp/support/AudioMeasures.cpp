/*
 * Implements the test measurements, accumulating float input in double. ToneAmplitude is a
 * Hann-weighted single-bin projection. ToneFrequency evaluates it first on a coarse grid and then
 * inside a golden-section search. Rms backs BlockEnvelope, and BestLag and CorrelationAt use the
 * same normalised cross-correlation, over a lag range and at a single lag.
 */
#include "support/AudioMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vnttest
{
double Rms(const float* x, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

double PeakAbs(const float* x, int n, int* index)
{
    double best = 0.0;
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > best)
        {
            best = std::fabs(x[i]);
            at = i;
        }
    if (index)
        *index = at;
    return best;
}

double ToneAmplitude(const float* x, int n, double frequency, double sampleRate)
{
    // Hann-weighted projection; rotating phasors instead of per-sample sines keep long
    // engine outputs cheap to measure.
    if (n <= 0)
        return 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const std::complex<double> step(std::cos(w), std::sin(w));
    const std::complex<double> hannStep(std::cos(2.0 * M_PI / n), std::sin(2.0 * M_PI / n));
    std::complex<double> phasor(1.0, 0.0);
    // The Hann phase starts at pi / n and advances 2 pi / n per sample. Weight i is therefore 0.5
    // - 0.5 cos(2 pi (i + 0.5) / n), which is symmetric and never exactly zero at the ends.
    std::complex<double> hann(std::cos(M_PI / n), std::sin(M_PI / n)); // at i + 0.5
    std::complex<double> sum(0.0, 0.0);
    double norm = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double weight = 0.5 - 0.5 * hann.real();
        sum += weight * static_cast<double>(x[i]) * phasor;
        norm += weight;
        phasor *= step;
        hann *= hannStep;
        // Renormalises every 1024 samples, when the low ten bits of i are all set, because
        // repeated complex products drift in magnitude.
        if ((i & 1023) == 1023)
        {
            // Keep both phasors on the unit circle.
            phasor /= std::abs(phasor);
            hann /= std::abs(hann);
        }
    }
    // A sine of amplitude A projects to about A / 2 times the weight sum, so twice the magnitude
    // over norm returns A.
    return 2.0 * std::abs(sum) / norm;
}

double ToneFrequency(const float* x, int n, double guess, double searchHz, double sampleRate)
{
    // Coarse scan first so that the golden-section search starts on the main lobe.
    double best = guess;
    double bestAmp = -1.0;
    const int steps = 64;
    for (int s = 0; s <= steps; ++s)
    {
        // Scans 65 frequencies from guess - searchHz to guess + searchHz; with searchHz of 32 they
        // lie 1 Hz apart.
        const double f = guess - searchHz + 2.0 * searchHz * s / steps;
        const double a = ToneAmplitude(x, n, f, sampleRate);
        if (a > bestAmp)
        {
            bestAmp = a;
            best = f;
        }
    }
    const double gr = 0.5 * (std::sqrt(5.0) - 1.0);
    // The bracket spans one grid step on each side of the best grid point, which is 2 Hz wide in
    // that example.
    double lo = best - 2.0 * searchHz / steps, hi = best + 2.0 * searchHz / steps;
    double a = hi - gr * (hi - lo), b = lo + gr * (hi - lo);
    double fa = ToneAmplitude(x, n, a, sampleRate), fb = ToneAmplitude(x, n, b, sampleRate);
    // Stops once the bracket is below 1e-4 Hz or after 60 iterations. Each iteration keeps the
    // side with the larger amplitude and reuses one of the two interior values.
    for (int it = 0; it < 60 && hi - lo > 1e-4; ++it)
    {
        if (fa > fb)
        {
            hi = b;
            b = a;
            fb = fa;
            a = hi - gr * (hi - lo);
            fa = ToneAmplitude(x, n, a, sampleRate);
        }
        else
        {
            lo = a;
            a = b;
            fa = fb;
            b = lo + gr * (hi - lo);
            fb = ToneAmplitude(x, n, b, sampleRate);
        }
    }
    return 0.5 * (lo + hi);
}

std::vector<double> BlockEnvelope(const float* x, int n, int block)
{
    std::vector<double> env;
    // A trailing partial block is dropped: n = 1000 with block 300 gives 3 values.
    for (int start = 0; start + block <= n; start += block)
        env.push_back(Rms(x + start, block));
    return env;
}

int BestLag(const float* x, const float* y, int n, int minLag, int maxLag)
{
    int best = minLag;
    // Starts below the lowest possible correlation of -1, so the first lag always becomes the
    // best.
    double bestScore = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // Seeding with 1e-30 keeps the division finite over silent spans.
        double xy = 0.0, xx = 1e-30, yy = 1e-30;
        for (int i = 0; i < n; ++i)
        {
            const int j = i + lag;
            // Skips indices before the start of y. The caller must keep i + lag inside y for the
            // largest lag.
            if (j < 0)
                continue;
            xy += static_cast<double>(x[i]) * y[j];
            xx += static_cast<double>(x[i]) * x[i];
            yy += static_cast<double>(y[j]) * y[j];
        }
        const double score = xy / std::sqrt(xx * yy);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double CorrelationAt(const float* x, const float* y, int n, int lag)
{
    double xy = 0.0, xx = 1e-30, yy = 1e-30;
    // For a negative lag the loop starts at -lag, so y is never read before its start.
    for (int i = std::max(0, -lag); i < n; ++i)
    {
        const double a = x[i];
        const double b = y[i + lag];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xy / std::sqrt(xx * yy);
}

double Db(double a, double b)
{
    return 20.0 * std::log10(std::max(a, 1e-30) / std::max(b, 1e-30));
}
double Cents(double a, double b)
{
    // 880 against 440 gives 1200 cents, one octave.
    return 1200.0 * std::log2(a / b);
}
} // namespace vnttest
