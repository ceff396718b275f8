/*
 * Measures sinusoids in test output. ToneAmplitude fits a sine, a cosine and a constant at one
 * frequency by least squares, solving the 3x3 normal equations by Cramer's rule. DominantFrequency
 * scans that amplitude across a band and then refines the best point. Rms and Deinterleave measure
 * or split plain buffers. Each ToneAmplitude call costs one pass over the samples with a sine and
 * a cosine per sample.
 */
#include "support/ToneProbe.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Solves the 3x3 normal equations of y ~ a sin + b cos + c by Cramer's rule.
double FitAmplitude(const float* x, int n, double w)
{
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, ys = 0, yc = 0, y1 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin(w * i), c = std::cos(w * i), y = x[i];
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c;
        ys += y * s; yc += y * c; y1 += y;
    }
    // The matrix is symmetric: its entries are sums of products of the basis functions sin, cos
    // and 1, and r holds the data projected onto each of them.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, static_cast<double>(n)}};
    const double r[3] = {ys, yc, y1};
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    // An exactly singular matrix, as with n of zero, gives amplitude 0 instead of a division by
    // zero.
    if (d == 0.0)
        return 0.0;
    double coef[2];
    // Only the sine and cosine coefficients are solved, by replacing column 0 or 1 with r; the
    // constant's coefficient plays no part in the amplitude.
    for (int col = 0; col < 2; ++col)
    {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i][j] = j == col ? r[i] : m[i][j];
        coef[col] = det(t) / d;
    }
    // sqrt(a² + b²) is the peak of a·sin + b·cos whatever its phase: for example, a 3 and b 4 give
    // 5.
    return std::hypot(coef[0], coef[1]);
}
} // namespace

double ToneAmplitude(const float* x, int n, double cyclesPerSample)
{
    return FitAmplitude(x, n, 2.0 * kPi * cyclesPerSample);
}

double DominantFrequency(const float* x, int n, double lo, double hi)
{
    constexpr int steps = 64;
    // The coarse scan tests 65 frequencies from lo to hi inclusive; for example, lo 0.01 and hi
    // 0.05 give a step of 0.000625.
    const double step = (hi - lo) / steps;
    double best = 0.0, bestF = lo;
    for (int k = 0; k <= steps; ++k)
    {
        const double f = lo + k * step;
        const double a = ToneAmplitude(x, n, f);
        if (a > best)
        {
            best = a;
            bestF = f;
        }
    }
    // The refinement stays within one step of the best scan point, so it finds the peak only if
    // the amplitude has a single maximum in that bracket.
    lo = bestF - step;
    hi = bestF + step;
    // g is about 0.618. Each iteration shrinks the bracket by g, so 60 iterations shrink 2·step by
    // about 0.618^60, roughly 3e-13.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int it = 0; it < 60; ++it)
    {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        // Keeps the part of the bracket beside the larger amplitude; on a tie, lo moves up.
        if (ToneAmplitude(x, n, a) > ToneAmplitude(x, n, b))
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}

double Rms(const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(x[i]) * x[i];
    // An empty buffer gives 0 instead of a division by zero.
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

std::vector<float> Deinterleave(const std::vector<float>& x, int stride, int channel)
{
    std::vector<float> out;
    // Takes x[channel], x[channel + stride] and so on; for example, stride 2 and channel 1 of {a0,
    // b0, a1, b1} give {b0, b1}.
    for (std::size_t i = channel; i < x.size(); i += stride)
        out.push_back(x[i]);
    return out;
}
