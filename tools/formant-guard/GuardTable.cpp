// What the formant correction's peak guard does to ordinary material and to hostile input,
// measured on the hybrid engine's output at library level (mono, 512-frame host blocks).
//
//   guard-table render <dir> [part]     renders every case (whose name holds part) to <dir>/<case>.f32
//   guard-table compare <ref> <dir>     compares <dir> with the reference renders <ref>
//
// The renders of two builds of the library (tools/formant-guard-table.sh builds them) are
// compared case by case: the ordinary table (saws, squares, vowels, a chord, drums and noise
// at every pitch, timbre and voicing the plug-in offers) and the extremes (full-scale DC,
// squares, steps into and out of silence with the formants moved far).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kHostBlock = 512;
constexpr int kHop = 512; // the level is compared hop by hop

using Signal = std::vector<float>;

// ---------------------------------------------------------------------------------------
// Material

// Harmonics of f0 below 0.45 x rate with amplitude gain(h), summed, scaled to `peak`.
template <typename Gain>
Signal Harmonic(double rate, double f0, int frames, double peak, Gain gain)
{
    std::vector<double> x(static_cast<size_t>(frames), 0.0);
    // Harmonics stop below 0.45 times the rate. At 44.1 kHz that limit is 19845 Hz, so saw40 sums
    // 496 harmonics (496 x 40 = 19840).
    for (int h = 1; h * f0 < 0.45 * rate; ++h)
    {
        const double a = gain(h);
        if (a == 0.0)
            continue;
        const double w = 2.0 * kPi * h * f0 / rate;
        for (int i = 0; i < frames; ++i)
            x[size_t(i)] += a * std::sin(w * i);
    }
    // The sum is rescaled so that its largest absolute sample equals peak, so saws and squares
    // both peak at 0.5 however many harmonics they have.
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(x[i] * peak / largest);
    return y;
}

Signal Saw(double rate, double f0, int frames)
{
    return Harmonic(rate, f0, frames, 0.5, [](int h) { return 1.0 / h; });
}

Signal Square(double rate, double f0, int frames)
{
    // Odd harmonics only, at 1/h. Even ones get gain 0 and Harmonic skips them without computing
    // their sine.
    return Harmonic(rate, f0, frames, 0.5, [](int h) { return h % 2 ? 1.0 / h : 0.0; });
}

// A vowel: harmonics under three resonances (an "a"-like 730 / 1090 / 2440 Hz), a slow vibrato.
Signal Vowel(double rate, double f0, int frames)
{
    // Each resonance is a pair of centre and width, in Hz.
    const double formants[3][2] = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
    std::vector<double> x(static_cast<size_t>(frames), 0.0);
    // One running phase per harmonic, because the fundamental moves with the vibrato and sin(w i)
    // with a changing w would jump. The h < 200 bound below keeps the index inside this table.
    std::vector<double> phase(200, 0.0);
    for (int i = 0; i < frames; ++i)
    {
        // The vibrato runs at 5 Hz with a depth of 1%, so an f0 of 110 Hz swings between 108.9 and
        // 111.1 Hz.
        const double f = f0 * (1.0 + 0.01 * std::sin(2.0 * kPi * 5.0 * i / rate));
        double s = 0.0;
        for (int h = 1; h * f < 0.45 * rate && h < 200; ++h)
        {
            double a = 0.0;
            for (const auto& r : formants)
                a += 1.0 / (1.0 + std::pow((h * f - r[0]) / r[1], 2.0)) / (1.0 + r[0] / 1000.0);
            // A small floor keeps harmonics that lie far from every resonance present.
            a += 0.002;
            phase[size_t(h)] += 2.0 * kPi * h * f / rate;
            // The 0.7 h² offset gives each harmonic its own starting phase.
            s += a * std::sin(phase[size_t(h)] + 0.7 * h * h);
        }
        x[size_t(i)] = s;
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(0.5 * x[i] / largest);
    return y;
}

// A minor triad of bright tones (harmonics falling 1 / h^1.3) with 2 s decays, restruck each second.
Signal Chord(double rate, int frames)
{
    // A minor triad (220, 261.63 and 329.63 Hz) over a 110 Hz bass note.
    const double notes[] = {220.0, 261.63, 329.63, 110.0};
    std::vector<double> x(static_cast<size_t>(frames), 0.0);
    for (double f0 : notes)
        for (int h = 1; h * f0 < 0.45 * rate; ++h)
            for (int i = 0; i < frames; ++i)
            {
                // Time since the last strike; the envelope restarts at every whole second.
                const double t = std::fmod(i / rate, 1.0);
                // Higher harmonics decay faster (1.5 + 0.2 h per second) and start weaker
                // (h^-1.3). The + h phase offset differs for each harmonic.
                x[size_t(i)] += std::exp(-t * (1.5 + 0.2 * h)) / std::pow(h, 1.3) *
                                std::sin(2.0 * kPi * h * f0 * i / rate + h);
            }
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(0.5 * x[i] / largest);
    return y;
}

// Kick (a falling sine with a click), snare (a tone and noise) and closed hats at 120 bpm.
Signal Drums(double rate, int frames)
{
    std::vector<double> x(static_cast<size_t>(frames), 0.0);
    // Fixed seeds, here and in Noise, make every build render the same input, which the
    // bit-identical comparison relies on.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Half a second per beat is 120 bpm. The loop steps in eighth notes of beat / 2 frames, which
    // is 11025 frames at 44.1 kHz.
    const int beat = static_cast<int>(0.5 * rate);
    for (int start = 0; start < frames; start += beat / 2)
    {
        // n counts eighth notes: the kick falls on every fourth (n = 0, 4, ...), the snare two
        // eighths after it, and the hat on all of them.
        const int n = start / (beat / 2);
        for (int i = 0; i < beat / 2 && start + i < frames; ++i)
        {
            const double t = i / rate;
            double s = 0.0;
            if (n % 4 == 0) // kick
            {
                const double f = 50.0 + 120.0 * std::exp(-t * 30.0);
                // The kick's pitch falls from 170 Hz towards 50 Hz, and its first 40 samples get a
                // noise click.
                s += 0.9 * std::exp(-t * 8.0) * std::sin(2.0 * kPi * f * t) + (i < 40 ? 0.3 * noise(rng) : 0.0);
            }
            if (n % 4 == 2) // snare
                s += std::exp(-t * 20.0) * (0.4 * std::sin(2.0 * kPi * 190.0 * t) + 0.5 * noise(rng));
            s += 0.15 * std::exp(-t * 60.0) * noise(rng); // hat
            // Each eighth writes only its own frames, so a hit sounds for at most beat / 2 frames
            // before the next eighth starts.
            x[size_t(start + i)] = s;
        }
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    Signal y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<float>(0.5 * x[i] / largest);
    return y;
}

Signal Noise(int frames)
{
    std::mt19937 rng(11);
    // Not normalised: the noise stays within ±0.3.
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    Signal y(static_cast<size_t>(frames));
    for (auto& v : y)
        v = noise(rng);
    return y;
}

// The hostile inputs of the processor's level tests, full scale.
Signal Hostile(const std::string& kind, double rate, int frames)
{
    // Starts as full-scale DC (1.0). "dc", and any kind not tested below, keeps it.
    Signal x(static_cast<size_t>(frames), 1.0f);
    // Samples per half period of a 440 Hz wave: 100 at 44.1 kHz, so square220 flips every 100
    // samples (220.5 Hz) and square11 every 2000 (about 11 Hz). At 96 kHz it is 218.
    const int half = std::max(1, static_cast<int>(rate / 440.0));
    for (int i = 0; i < frames; ++i)
    {
        float& v = x[size_t(i)];
        // square220 flips every half, and square11 every 20 halves. dcThenSilence zeroes the
        // second half. onset zeroes the first 0.16 s (7056 frames at 44.1 kHz).
        if (kind == "square220")
            v = (i / half) % 2 == 0 ? 1.0f : -1.0f;
        else if (kind == "square11")
            v = (i / (20 * half)) % 2 == 0 ? 1.0f : -1.0f;
        else if (kind == "dcThenSilence" && i >= frames / 2)
            v = 0.0f;
        else if (kind == "onset" && i < static_cast<int>(0.16 * rate))
            v = 0.0f;
    }
    return x;
}

// ---------------------------------------------------------------------------------------
// The engine, as the plug-in sets it: envelope order, formant factor, then the pitch.

struct Rendered
{
    Signal output;
    double pitch = 1.0; // the factor the engine took
};

Rendered Render(const Signal& x, double rate, float pitch, float formant, int order)
{
    Rendered r;
    CTessalineProV3DirectIf* e = nullptr;
    // On failure the case's render is written empty, with a recorded pitch of 1.
    if (CTessalineProV3DirectIf::CreateInstance(&e, 1, static_cast<float>(rate), 0, 0.1f) != 0 || !e)
        return r;
    e->SetEnvelopeOrder(order);
    e->SetFormantFactor(formant);
    float p = pitch;
    // r.pitch is taken from p after this call, and Compare later uses it as the factor applied to
    // f0.
    e->SetStretchPitchFactor(1.0f, p, false);
    r.pitch = p;
    const int frames = static_cast<int>(x.size());
    // Sized as GetMaxFramesNeeded + GetInitialFramesNeeded + 1. Every copy below puts one request
    // at the start of this buffer.
    std::vector<float> in(static_cast<size_t>(e->GetMaxFramesNeeded() + e->GetInitialFramesNeeded() + 1));
    // One output buffer of 2^18 = 262144 frames, reused by every call. Each call's n frames are
    // appended to the render.
    std::vector<float> out(1 << 18);
    float* o[1] = {out.data()};
    // The first call takes the initial frames straight from the start of the input, before any
    // host block is counted, so consumed starts at that count.
    int consumed = e->GetInitialFramesNeeded();
    std::copy_n(x.begin(), consumed, in.begin());
    float* i0[1] = {in.data()};
    int n = e->ProcessFirst(i0, consumed, o);
    r.output.insert(r.output.end(), out.begin(), out.begin() + n);
    // Simulates a host that delivers 512 frames at a time: after each block, requests are served
    // while the frames they need have already arrived. A tail shorter than a block is never
    // delivered: 4 s at 44.1 kHz is 176400 frames, of which 344 blocks carry 176128.
    for (int arrived = kHostBlock; arrived <= frames; arrived += kHostBlock)
        for (;;)
        {
            const int need = e->GetFramesNeeded();
            // A request of 0 frames, or one that reaches past the frames delivered so far, waits
            // for the next block.
            if (need == 0 || consumed + need > arrived)
                break;
            std::copy_n(x.begin() + consumed, need, in.begin());
            // Each request is fed once, then stepped GetNumOfProcessSteps times before its output
            // is collected.
            const int steps = e->GetNumOfProcessSteps();
            e->SetInput(i0, need);
            for (int k = 0; k < steps; ++k)
                e->ProcessStep();
            n = e->GetOutput(o);
            r.output.insert(r.output.end(), out.begin(), out.begin() + n);
            consumed += need;
        }
    CTessalineProV3DirectIf::DestroyInstance(e);
    return r;
}

// Plug-in parameters to engine settings: the pitch factor 2^(2p - 1), the formant factor
// pitch / 2^(2t - 1) (linked with no offset: exactly 1), the envelope order 248 v + 8.
struct Setting
{
    float pitch;
    float timbre; // < 0: linked
    float voicing;
};

float PitchFactor(float p)
{
    // Parameter 0 gives a factor of 0.5, 0.5 gives 1, and 1 gives 2.
    return std::exp2(2.0f * p - 1.0f);
}

float FormantFactor(const Setting& s)
{
    const float pitch = PitchFactor(s.pitch);
    // When linked, the pitch factor is divided by itself, which gives exactly 1 for the finite,
    // nonzero factors here. Otherwise, for example, pitch 1 with timbre 0.5 gives 2 / 1 = 2.
    return s.timbre < 0.0f ? pitch / PitchFactor(s.pitch) : pitch / PitchFactor(s.timbre);
}

int EnvelopeOrder(float voicing)
{
    // Voicing 0 gives 8, 0.3 gives 82.5, truncated to 82, and 1 gives 256.1, truncated to 256. The
    // added 0.1 stops a product that should be whole from truncating to one below it when the
    // float falls just under.
    return static_cast<int>(voicing * 248.0f + 8.0f + 0.1f);
}

// Pitch parameter values for the factors 0.5, 0.75, 1, 1.5 and 2.
float PitchParameter(float factor)
{
    // Inverse of PitchFactor: 0.75 maps to (−0.415 + 1) / 2 ≈ 0.2925, which PitchFactor turns back
    // into 0.75.
    return (std::log2(factor) + 1.0f) / 2.0f;
}

struct Case
{
    std::string name;
    std::string input;
    double rate;
    double f0; // 0: not periodic
    Setting setting;
    bool hostile;
};

std::string Fmt(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const std::pair<std::string, double> ordinary[] = {
        {"saw40", 40.0},   {"saw55", 55.0},     {"saw110", 110.0},  {"saw220", 220.0},
        {"square40", 40.0}, {"square55", 55.0}, {"square110", 110.0}, {"square220", 220.0},
        {"vowel110", 110.0}, {"vowel220", 220.0}, {"chord", 0.0},    {"drums", 0.0}, {"noise", 0.0}};
    // 13 inputs × 5 pitch factors × 10 timbre and voicing pairs (three timbres by three voicings,
    // plus linked once) make 650 ordinary cases, all at 44.1 kHz.
    for (const auto& [input, f0] : ordinary)
        for (float factor : {0.5f, 0.75f, 1.0f, 1.5f, 2.0f})
            for (float timbre : {0.0f, 0.5f, 1.0f, -1.0f})
                for (float voicing : {0.0f, 0.3f, 1.0f})
                {
                    if (timbre < 0.0f && voicing != 0.3f)
                        continue; // linked: no correction, the voicing does nothing
                    const Setting s{PitchParameter(factor), timbre, voicing};
                    const std::string t = timbre < 0.0f ? "linked" : Fmt("%.1f", timbre);
                    // Names look like saw110_p1.50_t0.5_v0.3. The name is also the file name and
                    // the text that the render filter matches.
                    cases.push_back({input + "_p" + Fmt("%.2f", factor) + "_t" + t + "_v" + Fmt("%.1f", voicing),
                                     input, 44100.0, f0, s, false});
                }
    // 2 rates × 5 inputs × 2 × 3 × 2 settings make 120 extreme cases. Here pitch is the raw
    // parameter, 0 or 1, so the engine's pitch factor is 0.5 or 2.
    for (double rate : {44100.0, 96000.0})
        for (const std::string input : {"dc", "square220", "square11", "dcThenSilence", "onset"})
            for (float pitch : {0.0f, 1.0f})
                for (float timbre : {0.0f, 0.5f, 1.0f})
                    for (float voicing : {0.0f, 1.0f})
                        cases.push_back({"x_" + input + "_" + Fmt("%.0f", rate) + "_p" + Fmt("%.0f", pitch) + "_t" +
                                             Fmt("%.1f", timbre) + "_v" + Fmt("%.0f", voicing),
                                         input, rate, 0.0, Setting{pitch, timbre, voicing}, true});
    return cases;
}

Signal Input(const Case& c, int frames)
{
    const std::string& in = c.input;
    if (c.hostile)
        return Hostile(in, c.rate, frames);
    // A prefix match, so saw40 and saw220 both select Saw; f0 comes from the case, not from the
    // name.
    if (in.rfind("saw", 0) == 0)
        return Saw(c.rate, c.f0, frames);
    if (in.rfind("square", 0) == 0)
        return Square(c.rate, c.f0, frames);
    if (in.rfind("vowel", 0) == 0)
        return Vowel(c.rate, c.f0, frames);
    if (in == "chord")
        return Chord(c.rate, frames);
    if (in == "drums")
        return Drums(c.rate, frames);
    // Anything not matched above, which among the ordinary inputs is only noise, gets the seeded
    // noise.
    return Noise(frames);
}

// ---------------------------------------------------------------------------------------
// Measures

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j tracks the bit-reversed i, so each pair swaps once, when i < j.
    // The size must be a power of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Radix-2 butterflies, with the span doubling from 2 to n. w is the span's twiddle step,
    // e^(−2πi/len).
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power at the harmonics of f0 (within 3 bins of each, Hann window) over the power of all
// else, in dB, over 2^16 samples from `start`.
double Purity(const Signal& y, size_t start, double f0, double rate)
{
    const size_t n = 1 << 16;
    // Needs start + 65536 samples. At 44.1 kHz with start at 1 s that is 109636 samples; a shorter
    // render gives NaN.
    if (y.size() < start + n)
        return NAN;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = y[start + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n));
    Fft(a);
    double harmonic = 0.0, rest = 0.0;
    // The spacing of harmonics in bins. A 110 Hz saw at pitch factor 1.5 lies at 165 Hz, so 165 ×
    // 65536 / 44100 ≈ 245.2 bins.
    const double binsPerHarmonic = f0 * n / rate;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double p = std::norm(a[k]);
        const double h = static_cast<double>(k) / binsPerHarmonic;
        const double nearest = std::round(h);
        // A bin counts as harmonic if it lies within 3 bins of a multiple of the fundamental, from
        // the first harmonic up. Bins nearer to 0 than to the first harmonic, and everything
        // between harmonics, go to rest.
        if (nearest >= 1.0 && std::fabs(h - nearest) * binsPerHarmonic <= 3.0)
            harmonic += p;
        else
            rest += p;
    }
    // rest is floored at 1e-300, so a spectrum with nothing outside the harmonics gives a large
    // finite ratio instead of a division by zero.
    return 10.0 * std::log10(harmonic / std::max(rest, 1e-300));
}

double Rms(const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double Peak(const Signal& x)
{
    double p = 0.0;
    for (float v : x)
        p = std::max(p, double(std::fabs(v)));
    return p;
}

Signal Load(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    Signal y;
    if (!f)
        return y;
    f.seekg(0, std::ios::end);
    // The file size in bytes divided by 4 gives the sample count; a missing file gives an empty
    // signal.
    y.resize(static_cast<size_t>(f.tellg()) / sizeof(float));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
    return y;
}

constexpr double kSeconds = 4.0;

int RenderAll(const std::string& dir, const std::string& only)
{
    std::map<std::string, Signal> inputs;
    for (const Case& c : Cases())
    {
        // An empty part matches every case name.
        if (c.name.find(only) == std::string::npos)
            continue;
        const int frames = static_cast<int>(kSeconds * c.rate);
        // Inputs are cached by material and rate, for example saw110@44100, so the 50 ordinary
        // cases of one material share one generated signal.
        const std::string key = c.input + Fmt("@%.0f", c.rate);
        if (!inputs.count(key))
            inputs[key] = Input(c, frames);
        const Signal& x = inputs[key];
        const Rendered r = Render(x, c.rate, PitchFactor(c.setting.pitch), FormantFactor(c.setting),
                                  EnvelopeOrder(c.setting.voicing));
        // Raw floats in the machine's byte order, with no header; Load reads them back the same
        // way.
        std::ofstream f(dir + "/" + c.name + ".f32", std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.output.data()),
                static_cast<std::streamsize>(r.output.size() * sizeof(float)));
        // %.9g keeps enough digits for the float factor to read back unchanged.
        std::ofstream(dir + "/" + c.name + ".pitch") << Fmt("%.9g", r.pitch) << "\n";
    }
    return 0;
}

struct Comparison
{
    bool identical = false;
    double changedHops = 0.0; // share of hops whose level moved by more than 0.01 dB
    double meanHopDb = 0.0, worstHopDb = 0.0;
    double differenceDb = -INFINITY; // (output - reference) RMS over the reference's RMS
    double purityReference = NAN, purity = NAN;
    double peakReference = 0.0, peak = 0.0; // from half a second on, over the input's peak
};

Comparison Compare(const Case& c, const Signal& input, const Signal& ref, const Signal& y, double pitch)
{
    Comparison m;
    const size_t n = std::min(ref.size(), y.size());
    // Identical only when the lengths match and so does every byte.
    m.identical = ref.size() == y.size() && std::memcmp(ref.data(), y.data(), n * sizeof(float)) == 0;
    // From half a second on: past the engine's latency and its start.
    const size_t start = static_cast<size_t>(0.5 * c.rate);
    int hops = 0, changed = 0;
    double sumDb = 0.0;
    // The reference's RMS from half a second to the end. Both the quiet-hop threshold and the
    // difference are measured against it.
    const double overall = n > start ? Rms(ref.data() + start, n - start) : 0.0;
    for (size_t h = start; h + kHop <= n; h += kHop)
    {
        const double a = Rms(ref.data() + h, kHop), b = Rms(y.data() + h, kHop);
        // Hops where the reference lies more than 60 dB below its overall level are skipped, so
        // near-silence does not dominate the dB figures.
        if (a < 1e-3 * overall)
            continue;
        // A silent hop in the new render is floored at 1e-30 so the logarithm stays finite.
        const double db = 20.0 * std::log10(std::max(b, 1e-30) / a);
        ++hops;
        sumDb += db;
        if (std::fabs(db) > 0.01)
            ++changed;
        // The worst hop keeps its sign: it is the one furthest from 0 dB in either direction.
        if (std::fabs(db) > std::fabs(m.worstHopDb))
            m.worstHopDb = db;
    }
    m.changedHops = hops ? 100.0 * changed / hops : 0.0;
    const double inputPeak = Peak(input);
    for (size_t i = start; i < n; ++i)
    {
        // Peaks are relative to the input's peak, so for a saw with an input peak of 0.5, a value
        // of 2.0 means the output reached 1.0.
        m.peakReference = std::max(m.peakReference, std::fabs(double(ref[i])) / inputPeak);
        m.peak = std::max(m.peak, std::fabs(double(y[i])) / inputPeak);
    }
    m.meanHopDb = hops ? sumDb / hops : 0.0;
    Signal d(n > start ? n - start : 0);
    for (size_t i = start; i < n; ++i)
        d[i - start] = y[i] - ref[i];
    const double rd = Rms(d.data(), d.size());
    // Stays at −infinity when the renders agree sample for sample after the start.
    if (rd > 0.0)
        m.differenceDb = 20.0 * std::log10(rd / overall);
    // Harmonic purity where the input is a steady harmonic wave (the vowels glide).
    if (c.input.rfind("saw", 0) == 0 || c.input.rfind("square", 0) == 0)
    {
        // Measured one second in, at f0 times the engine's pitch factor, where the output's
        // harmonics should lie.
        m.purityReference = Purity(ref, static_cast<size_t>(1.0 * c.rate), c.f0 * pitch, c.rate);
        m.purity = Purity(y, static_cast<size_t>(1.0 * c.rate), c.f0 * pitch, c.rate);
    }
    return m;
}

int CompareAll(const std::string& refDir, const std::string& dir, bool verbose)
{
    int cases = 0, identical = 0;
    std::map<std::string, std::pair<int, int>> byInput; // input -> (cases, identical)
    double worstDifference = -INFINITY;
    std::string worstCase;
    std::printf("%-36s %8s %14s %10s %18s %16s\n", "case", "hops", "mean / worst", "diff dB", "purity ref -> out",
                "peak ref -> out");
    std::map<std::string, Signal> inputs;
    // Hostile input's largest peaks over the input's peak (full scale), by rate, with the
    // formants moved or not (factor 1: no correction, nothing for the guard to do), over the
    // whole render and from half a second on (past the stream's start out of silence).
    struct Worst
    {
        double ref = 0.0, out = 0.0;
        std::string where;
    };
    Worst hostile[2][2][2]; // [rate][corrected][from half a second]
    for (const Case& c : Cases())
    {
        const Signal ref = Load(refDir + "/" + c.name + ".f32");
        const Signal y = Load(dir + "/" + c.name + ".f32");
        double pitch = 1.0;
        // The factor comes from the build under test; without a .pitch file it stays 1.
        std::ifstream(dir + "/" + c.name + ".pitch") >> pitch;
        if (c.hostile)
        {
            // Any rate above 50 kHz is filed under 96 kHz.
            const int r = c.rate > 50000.0 ? 1 : 0;
            // With pitch parameter p and timbre t the factor is 2^(2p−1) / 2^(2t−1), so it is 1
            // only when t equals p: pitch 1 with timbre 1, or pitch 0 with timbre 0.
            const int corrected = FormantFactor(c.setting) != 1.0f ? 1 : 0;
            const size_t settled = static_cast<size_t>(0.5 * c.rate);
            for (int late = 0; late < 2; ++late)
            {
                const size_t from = late ? settled : 0;
                // Peaks here are absolute, because every hostile input peaks at 1.
                const double a = ref.size() > from ? Peak(Signal(ref.begin() + long(from), ref.end())) : 0.0;
                const double b = y.size() > from ? Peak(Signal(y.begin() + long(from), y.end())) : 0.0;
                Worst& w = hostile[r][corrected][late];
                w.ref = std::max(w.ref, a);
                // The reference and output maxima are tracked separately. The case named is the
                // one with the largest output peak, not the reference's.
                if (b > w.out)
                {
                    w.out = b;
                    w.where = c.name;
                }
            }
            if (verbose)
                std::printf("%-36s peak %.3f -> %.3f\n", c.name.c_str(), Peak(ref), Peak(y));
            continue;
        }
        const std::string key = c.input + Fmt("@%.0f", c.rate);
        // The input is generated again only to give Compare its peak.
        if (!inputs.count(key))
            inputs[key] = Input(c, static_cast<int>(kSeconds * c.rate));
        const Comparison m = Compare(c, inputs[key], ref, y, pitch);
        ++cases;
        identical += m.identical;
        auto& in = byInput[c.input];
        ++in.first;
        in.second += m.identical;
        // The largest difference is taken over non-identical cases only.
        if (!m.identical && m.differenceDb > worstDifference)
        {
            worstDifference = m.differenceDb;
            worstCase = c.name;
        }
        if (verbose || !m.identical)
            std::printf("%-36s %7.0f%% %6.2f / %5.2f %10s %8.1f -> %5.1f %7.2f -> %5.2f\n", c.name.c_str(),
                        m.changedHops, m.meanHopDb, m.worstHopDb,
                        m.identical ? "identical" : Fmt("%.1f", m.differenceDb).c_str(), m.purityReference, m.purity,
                        m.peakReference, m.peak);
    }
    std::printf("\nordinary material: %d of %d cases bit-identical to the reference\n", identical, cases);
    for (const auto& [input, count] : byInput)
        std::printf("  %-10s %3d of %3d\n", input.c_str(), count.second, count.first);
    if (identical < cases)
        std::printf("largest difference: %.1f dB (%s)\n", worstDifference, worstCase.c_str());
    // For each rate, the rows with formants moved print before the rows with factor 1.
    for (int r = 0; r < 2; ++r)
        for (int corrected = 1; corrected >= 0; --corrected)
            for (int late = 0; late < 2; ++late)
            {
                const Worst& w = hostile[r][corrected][late];
                std::printf("hostile input at %s, %s, %s: largest peak %.3f in the reference, %.3f here (%s)\n",
                            r ? "96 kHz" : "44.1 kHz", corrected ? "formants moved" : "formant factor 1",
                            late ? "from 0.5 s" : "whole", w.ref, w.out, w.where.c_str());
            }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // render takes a directory and an optional filter. compare takes the reference and test
    // directories, and any fifth argument turns on verbose output.
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "render")
        return RenderAll(argv[2], argc == 4 ? argv[3] : "");
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "compare")
        return CompareAll(argv[2], argv[3], argc == 5);
    // Wrong arguments print the usage line and exit with 2.
    std::fprintf(stderr, "usage: %s render <dir> [part] | compare <reference-dir> <dir> [verbose]\n", argv[0]);
    return 2;
}
