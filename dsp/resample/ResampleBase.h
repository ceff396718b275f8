#pragma once
// Streaming sample-rate converter by band-limited interpolation (Kaiser-windowed sinc at
// 256 phases per zero crossing, linearly interpolated between table entries).
//
// Audio is interleaved, frame k of channel c at index k x channels + c. Only the ratio
// outRate / inRate counts and it may change from call to call (down to 1/1000). The first
// output is computed only once `reach` frames (2 x (zeroCrossings + 1) at ratios of 1 and
// above) lie beyond its position, so the first call after creation or Reset swallows that
// many frames; output frame k sits at input time k / ratio. A ratio lower than any before
// grows `reach` and holds back as many more frames once.
// Two variants share this bookkeeping: CResampleFloat (float samples) and CResampleInt
// (16-bit samples, Q15 table, saturating output).
//
// Create on a set-up thread (allocates); Process, Reset and the queries allocate nothing
// and take no locks. One object serves one stream on one thread at a time.

#include <cstddef>

#include "vntBlock.h"

class CResampleBase
{
public:
    // type: 0 float, 1 16-bit integer. zeroCrossings 1..120, maxFramesPerCall and channels
    // at least 1, else 5000003. 1000001 when memory runs out (nothing is left allocated).
    // A null out: 5000003, nothing made.
    static int CreateInstance(CResampleBase** out, int zeroCrossings, int maxFramesPerCall,
                              int channels, int type);
    // Deletes *out (when not null) and nulls it: 0. A null out: 5000003.
    static int DestroyInstance(CResampleBase** out);

    // Appends numFrames interleaved frames of `in` and writes every output frame now
    // complete to `out` (interleaved, same stride; float* or int16_t* by variant). Returns
    // frames per channel written. in may equal out when the output is not longer. A call
    // outside the bounds the object was created for (numFrames above maxFramesPerCall,
    // channels above the created count, a ratio below 1/1000 or not finite) is refused:
    // nothing is consumed and 0 is returned.
    virtual int Process(const void* in, void* out, float inRate, float outRate, int channels,
                        int numFrames) noexcept;
    // Back to the state after creation, history zeroed.
    virtual int Reset() noexcept;
    // Replaces the start of the history: numFrames x channels samples go to the working
    // origin and the next input follows them; `reach` frames prime the history exactly.
    // Returns the samples copied; 0 when refused (more than 2 x reach frames, more
    // channels than created).
    virtual int SetInitialInput(const void* in, int channels, int numFrames) noexcept;
    // Frames per channel that Process would return for numInputFrames new frames.
    virtual int GetNumOfOutputFrames(int numInputFrames, float inRate, float outRate) const noexcept;

    // Input frames to pass so that the next call yields numOutputFrames; never below 0.
    int GetNumOfInputFramesNeeded(int numOutputFrames, float inRate, float outRate) const noexcept;

    virtual ~CResampleBase();

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;

protected:
    CResampleBase(int zeroCrossings, int maxFramesPerCall, int channels, int sampleBytes);

    // Allocates the zeroed sample block and the tables and fills the tables: 0 or 1000001
    // (what was allocated stays with the owners and goes with the object).
    virtual int Init() noexcept;
    virtual int MakeFilter(int length) noexcept = 0;

    // The variant's table and arithmetic.
    virtual void AllocateTables(int length) = 0;
    // Input frames per output at `factor`: the variant's reciprocal of the ratio.
    virtual double TimeStep(float factor) const noexcept = 0;
    // One channel's filter step: output k at input time `time` + k x `step`.
    virtual void FilterChannel(void* out, int channel, int numOutputs, double time, double step,
                               float factor, float gain) noexcept = 0;

    // Sample `frame` of `channel`, relative to the working origin, in the variant's type.
    std::ptrdiff_t SampleIndex(int frame, int channel) const noexcept
    {
        return originOffset + static_cast<std::ptrdiff_t>(frame) * channels + channel;
    }

    vntAligned<unsigned char> samples; // the whole block; the working origin lies originOffset in
    int filterLength;
    int phasesPerCrossing;
    int halfLength;
    float rolloff;
    float kaiserBeta;
    float baseGain;
    int filterStep = 0;
    int channels; // interleave stride of the last call

private:
    bool Accepts(float inRate, float outRate, int numChannels, int numFrames) const noexcept;
    int GrownReach(float factor) const noexcept;
    void GrowReach(int newReach, int numChannels) noexcept;
    static int CountOutputs(double from, int end, int lookAhead, double step) noexcept;
    void ShiftHistory() noexcept;

    int zeroCrossings;
    int maxFrames;
    int createdChannels;
    int sampleBytes;
    int reach;       // frames of history and of look-ahead kept around the position; only grows
    int writePos;    // end of the valid input, where the next frames go
    int nowPos;      // whole frame of `time` after the last call: `reach`
    int carry;       // input frames received beyond the position and its look-ahead
    double time;     // position of the next output, input frames from the working origin
    int creep = 0;   // whole frames the history moved forward at the end of the last call
    int movedBack = 0;
    std::ptrdiff_t headroom;
    std::ptrdiff_t tailRoom;
    std::ptrdiff_t originOffset; // headroom - movedBack: samples before the working origin
    int outputCount = 0;
};

