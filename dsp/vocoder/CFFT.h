#pragma once
// Owner of one real FFT object of the installed processor level. Made with new; the FFT
// object is released through the destroy function of the level that made it when this owner
// is deleted.
// Not thread-safe; Forward and Inverse allocate nothing.

#include <utility>

#include "fft/FFTOwner.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"

class CFFT
{
public:
    // Message thread; allocates. Result code of the FFT creation (0 on success); *out stays
    // null on failure.
    [[nodiscard]] static int Create(CFFT** out, int size);

    virtual ~CFFT() = default;
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // Packed real spectrum of size floats, unscaled; spectrum may be frame.
    void Forward(float* spectrum, const float* frame) noexcept;
    // size times the signal; frame may be spectrum.
    void Inverse(float* frame, const float* spectrum) noexcept;

    int GetSize() const noexcept { return size; }

private:
    using Transform = vntOwnedFFT;
    CFFT(Transform made, int size) noexcept : transform(std::move(made)), size(size) {}

    // The object belongs to the level that made it; that level's destroy releases it.
    Transform transform;
    int size;
};
