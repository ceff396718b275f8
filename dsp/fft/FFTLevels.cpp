// Create and destroy functions of each level's FFT class (table entries 36 and 37).

#include "fft/FFTLevels.h"

#include <new>
#include <typeinfo>

#include "fft/CvntfFFTAVX.h"
#include "fft/CvntfFFTGen.h"
#include "fft/CvntfFFTSSE2.h"
#include "fft/CvntfFFTSSE3.h"
#include "fft/CvntfFFTSSE4.h"
#include "vntResult.h"

namespace
{
// Keeps every buffer's byte count (at most 5N/4 + 2 floats) well inside an int.
constexpr int kMaxFFTSize = 1 << 26;

bool IsPowerOfTwo(int v) noexcept
{
    // v & (v - 1) clears the lowest set bit, so the result is zero only when exactly one bit is
    // set, and v > 0 rules out 0 and negative values.
    return v > 0 && (v & (v - 1)) == 0;
}

bool ValidArguments(int frameSize, int zeroPadFactor, int windowType) noexcept
{
    // Requiring frameSize % 4 == 0 means every frame has at least 4 samples, so the smallest
    // transform is N = 4.
    if (!IsPowerOfTwo(frameSize) || !IsPowerOfTwo(zeroPadFactor) || frameSize % 4 != 0)
        return false;
    // The limit is checked by division so that frameSize * zeroPadFactor is never computed when it
    // could overflow. For example, zeroPadFactor 4 allows frames of up to 2^24 samples.
    if (frameSize > kMaxFFTSize / zeroPadFactor)
        return false;
    return windowType >= 0 && windowType < CvntfFFT_If::kNumWindowTypes;
}

template <class T>
int Create(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    // A null out returns before anything is written; otherwise *out is cleared first, so every
    // later failure leaves it null.
    if (!out)
        return kVntInvalidArgument;
    *out = nullptr;
    if (!ValidArguments(frameSize, zeroPadFactor, windowType))
        return kVntInvalidArgument;
    // new T goes through CvntfFFT_If::operator new, which uses the library allocator.
    T* fft = new T(frameSize * zeroPadFactor, frameSize, windowType);
    try
    {
        // If Init throws, the object is freed before the exception is rethrown.
        fft->Init();
    }
    catch (...)
    {
        delete fft;
        throw;
    }
    // Any non-zero status after Init is reported as out of memory, whatever its cause.
    if (fft->GetStatus() != 0)
    {
        delete fft; // the back end could not be set up
        return kVntOutOfMemory;
    }
    *out = fft;
    return kVntOk;
}

// Accepts only objects of exactly this level's class (SSE2 objects are not SSE3 objects).
template <class T>
int Destroy(CvntfFFT_If** p)
{
    // The dynamic type must equal T exactly, so the SSE3 destroy refuses an SSE2 object even
    // though CvntfFFTSSE2 derives from CvntfFFTSSE3. A null p or a null *p is refused as well.
    if (!p || !*p || typeid(**p) != typeid(T))
        return kVntInvalidArgument;
    // delete runs the virtual destructor and then CvntfFFT_If::operator delete.
    delete *p;
    *p = nullptr;
    return kVntOk;
}
} // namespace

int vntfCreateFFTGen(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    return Create<CvntfFFTGen>(out, frameSize, zeroPadFactor, windowType);
}
int vntfDestroyFFTGen(CvntfFFT_If** p)
{
    return Destroy<CvntfFFTGen>(p);
}
int vntfCreateFFTSSE2(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    return Create<CvntfFFTSSE2>(out, frameSize, zeroPadFactor, windowType);
}
int vntfDestroyFFTSSE2(CvntfFFT_If** p)
{
    return Destroy<CvntfFFTSSE2>(p);
}
int vntfCreateFFTSSE3(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    return Create<CvntfFFTSSE3>(out, frameSize, zeroPadFactor, windowType);
}
int vntfDestroyFFTSSE3(CvntfFFT_If** p)
{
    return Destroy<CvntfFFTSSE3>(p);
}
int vntfCreateFFTSSE4(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    return Create<CvntfFFTSSE4>(out, frameSize, zeroPadFactor, windowType);
}
int vntfDestroyFFTSSE4(CvntfFFT_If** p)
{
    return Destroy<CvntfFFTSSE4>(p);
}
int vntfCreateFFTAVX(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType)
{
    return Create<CvntfFFTAVX>(out, frameSize, zeroPadFactor, windowType);
}
int vntfDestroyFFTAVX(CvntfFFT_If** p)
{
    return Destroy<CvntfFFTAVX>(p);
}
