#pragma once
// One-coefficient IIR filter y[n] = (1 + c) x[n] - c y[n-1] + 1e-24.
//
// With c = -0.9 it is a smoothing low-pass of unit DC gain (y = 0.1 x + 0.9 y[n-1]). The tiny
// constant keeps the recursion out of denormals on a decaying input.
// Units: samples in, samples out, no latency. Not thread-safe: one caller at a time.

class CSimpleIIRFilter
{
public:
    // Any thread; allocates. 0, or 1000001 with *out null.
    [[nodiscard]] static int CreateInstance(CSimpleIIRFilter** out, float c);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CSimpleIIRFilter** p);

    virtual ~CSimpleIIRFilter() = default;

    // Audio thread; in and out may be the same array.
    void Process(const float* in, float* out, int count) noexcept;
    // Audio thread; runs the filter as Process does without storing the output and returns
    // the largest |y[n]| of the block (0 for none; NaN outputs do not count).
    float ProcessPeak(const float* in, int count) noexcept;
    // Forgets the previous output.
    void Reset() noexcept { state = 0.0f; }

    float Feedback() const noexcept { return feedback; }

private:
    explicit CSimpleIIRFilter(float c);

    float feedback;
    float gain;
    float state = 0.0f; // previous output
};
