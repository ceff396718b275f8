/*
 * Builds signals for pitch-mark tests: periodic harmonic tones, click trains, noise, and a
 * voice-like band above 1500 Hz. It also measures results: mark positions and distances read from
 * a CPitchMarksIf, RMS over a range, and the autocorrelation period of a stretch.
 */
#include "support/PsolaMarkSignals.h"

#include <cmath>
#include <random>

#include "psola/CPitchMarksIf.h"

namespace psolatest
{
std::vector<float> HarmonicTone(int period, int length, int harmonics, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
    {
        double s = 0.0;
        // Using n % period makes the tone repeat exactly every period samples; harmonic k has
        // amplitude 1/k and a phase offset of 0.3 k.
        const double phase = 2.0 * M_PI * (n % period) / period;
        for (int k = 1; k <= harmonics; ++k)
            s += std::sin(k * phase + 0.3 * k) / k;
        x[static_cast<size_t>(n)] = static_cast<float>(amplitude * s);
    }
    return x;
}

std::vector<float> ClickTrain(int length, int spacing, int first, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    // Clicks fall at first, first + spacing, and so on; spacing must be positive for the loop to
    // end.
    for (int n = first; n < length; n += spacing)
        x[static_cast<size_t>(n)] = amplitude;
    return x;
}

std::vector<float> Noise(int length, float amplitude, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> x(static_cast<size_t>(length));
    for (auto& v : x)
        v = d(rng);
    return x;
}

std::vector<float> VoiceLikeHighBand(double sampleRate, int length)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    double phase = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        // f0 swings about 107..163 Hz (25 Hz at 0.7 Hz plus a 3 Hz vibrato at 5.5 Hz), and the
        // phase is accumulated so the waveform stays continuous as f0 moves.
        const double f0 = 135.0 + 25.0 * std::sin(2.0 * M_PI * 0.7 * t) + 3.0 * std::sin(2.0 * M_PI * 5.5 * t);
        phase += 2.0 * M_PI * f0 / sampleRate;
        double s = 0.0;
        for (int k = 1; k * f0 < 0.45 * sampleRate && k < 80; ++k)
        {
            const double f = k * f0;
            // Harmonics below 1500 Hz are left out, so only the upper band carries energy.
            if (f < 1500.0)
                continue;
            // Two Gaussian bumps at 2500 and 3500 Hz over a 0.05 floor shape the harmonics, which
            // also fall as 1/sqrt(k).
            const double formants = std::exp(-std::pow((f - 2500.0) / 600.0, 2.0)) +
                                    0.6 * std::exp(-std::pow((f - 3500.0) / 800.0, 2.0)) + 0.05;
            s += formants * std::sin(k * phase) / std::sqrt(k);
        }
        x[static_cast<size_t>(n)] = static_cast<float>(0.3 * s);
    }
    return x;
}

std::vector<int64_t> MarkPositions(const CPitchMarksIf& marks)
{
    std::vector<int64_t> p;
    for (int i = 0; i < marks.GetCount(); ++i)
        p.push_back(marks.GetPosition(i));
    return p;
}

std::vector<int64_t> MarkDistances(const CPitchMarksIf& marks)
{
    std::vector<int64_t> d;
    // One distance per pair of neighbouring marks, so there is one fewer distance than there are
    // marks.
    for (int i = 0; i + 1 < marks.GetCount(); ++i)
        d.push_back(marks.GetDistance(i));
    return d;
}

double Rms(const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += double(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    // An empty or reversed range gives 0.
    return to > from ? std::sqrt(s / (to - from)) : 0.0;
}

int AutocorrelationPeriod(const std::vector<float>& x, int from, int to, int minLag, int maxLag)
{
    int best = minLag;
    double bestValue = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = from; i + lag < to; ++i)
        {
            const double a = x[static_cast<size_t>(i)], b = x[static_cast<size_t>(i + lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        // Normalised correlation in -1..1; the 1e-30 keeps a silent stretch from dividing by zero.
        const double r = xy / std::sqrt(xx * yy + 1e-30);
        // A later lag must beat the best by more than 1e-9, so ties keep the shortest lag; the -2
        // start makes minLag the first best.
        if (r > bestValue + 1e-9)
        {
            bestValue = r;
            best = lag;
        }
    }
    return best;
}
} // namespace psolatest
