#pragma once
// One-coefficient FIR filter y[n] = (1 - |c|) x[n] + c x[n-1].
//
// With c = -0.5 it is a gentle high-pass (0 at DC, 1 at Nyquist); with c > 0 a low-pass.
// Units: samples in, samples out, no latency. Not thread-safe: one caller at a time.

class CSimpleFIRFilter
{
public:
    // Any thread; allocates. 0, or 1000001 with *out null.
    [[nodiscard]] static int CreateInstance(CSimpleFIRFilter** out, float c);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CSimpleFIRFilter** p);

    virtual ~CSimpleFIRFilter() = default;

    // Audio thread; in and out may be the same array.
    void Process(const float* in, float* out, int count) noexcept;
    // Audio thread; runs the filter as Process does without storing the output and returns
    // the largest |y[n]| of the block (0 for none; NaN outputs do not count).
    float ProcessPeak(const float* in, int count) noexcept;
    // Forgets the previous input.
    void Reset() noexcept { state = 0.0f; }

    float Coefficient() const noexcept { return coefficient; }

private:
    explicit CSimpleFIRFilter(float c);

    float coefficient;
    float gain;
    float state = 0.0f; // previous input
};
