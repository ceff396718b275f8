#pragma once
// CFastResample: the engine cores' cubic output resampler. Reads its input at a position
// that advances by `step` input frames per output frame (step > 1 shortens, < 1 lengthens
// the signal) and interpolates between the frames two and one before the position, so the
// output lags the input by two input frames. The position is a double carried exactly from
// block to block (it only ever adds the float step and subtracts whole block lengths, which
// double holds without rounding for any step above about 1e-6): with a constant step, any
// split of the input into blocks gives output identical to one call.
//
// Interpolation: Catmull-Rom Hermite for mode 1, a cubic polynomial otherwise.
// Output size rule: one call writes at most GetMaxOutputFrames(numFrames, step) =
// ceil(numFrames / step) + 1 frames. The four-argument Process trusts the caller's output to
// hold that many; the five-argument form never writes past outCapacity frames (frames beyond
// it are dropped and the position moves on as if they had been written).
// Thread-safety: none. Init allocates (set-up thread); Process and Reset are for the audio
// thread and neither allocate nor lock.

class CFastResample
{
public:
    CFastResample(int channels, int maxFrames, int mode);
    virtual ~CFastResample();

    CFastResample(const CFastResample&) = delete;
    CFastResample& operator=(const CFastResample&) = delete;

    // Set-up; allocates one zeroed block of maxFrames + 3 history frames per channel (frees
    // any earlier blocks). 0, 1000001 when an allocation fails (nothing is kept), 5000003 for
    // channels or maxFrames below 1.
    int Init(int maxFrames);

    // Resamples numFrames frames per channel of in into out and returns the frames written
    // from the start of each out channel. in and out may be the same arrays. Returns 0 and
    // changes nothing when the step is not a positive finite number, numFrames is negative or
    // above maxFrames, outCapacity is negative, or Init has not succeeded.
    int Process(const float* const* in, int numFrames, float* const* out, float step) noexcept;
    int Process(const float* const* in, int numFrames, float* const* out, float step,
                int outCapacity) noexcept;

    // The most frames one Process call of numFrames input frames at this step can write;
    // 0 for an invalid step or count.
    static int GetMaxOutputFrames(int numFrames, float step) noexcept;

    // The frames a Process call of numFrames input frames at this step writes when it starts at
    // read position `position` (and its output holds GetMaxOutputFrames), by the same position
    // arithmetic as Process; `position` becomes the read position the call leaves for the next
    // block. 0 and no change for an invalid step, count or position. Lets an owner plan the
    // frames of blocks it has not resampled yet.
    static int CountOutputFrames(double& position, int numFrames, float step) noexcept;

    // True when start + j x step is exact in double for every j from 0 to count, so that adding
    // the step j times one by one gives the same value as one multiply and add (false for a
    // negative or non-finite start). Where it holds, a block's read positions are computed
    // independently instead of as a chain of additions.
    static bool IsExactWalk(double start, float step, int count) noexcept;

    // Position 0 and the history (and the first frame) of every channel zeroed.
    void Reset() noexcept;

    int GetNumChannels() const noexcept { return numChannels; }
    // From now on Process reads and writes the first `channels` channels only (1 .. the
    // channels constructed with, clamped); the others' history stays as it is. All are active
    // after construction. Set it at a stream's start, before a Reset or right after one.
    void SetActiveChannels(int channels) noexcept;
    int GetActiveChannels() const noexcept { return activeChannels; }
    int GetMaxFrames() const noexcept { return maxFrames; }
    // Read position in input frames from the start of the next block.
    double GetPosition() const noexcept { return position; }

private:
    void FreeBlocks() noexcept;
    int Produce(int numFrames, float* const* out, float step, int outCapacity) noexcept;
    static bool CountExactly(double start, int numFrames, float step, int& total) noexcept;
    int ProduceWalking(int numFrames, float* const* out, float step, int outCapacity) noexcept;
    static double PassBlockEnd(double acc, int numFrames, double stepWide) noexcept;
    void InterpolatePiece(const int* frameAt, const float* fracAt, int count, float* const* out, int offset) noexcept;
    void EndBlock(int numFrames) noexcept;
    // count frames interpolated at frameAt[j] + fracAt[j] of x (its 3 history frames before).
    static void InterpolateCubic(const float* x, const int* frameAt, const float* fracAt, int count,
                                 float* out) noexcept;
    static void InterpolateHermite(const float* x, const int* frameAt, const float* fracAt, int count,
                                   float* out) noexcept;

    float** blocks = nullptr;  // per channel, 3 history frames before index 0
    int numChannels = 0;
    int activeChannels = 0;
    int maxFrames = 0;
    double position = 0.0;     // read position, input frames from the current block's start
    int intPosition = 0;       // position truncated
    float fracPosition = 0.0f; // position - intPosition
    bool hermite = false;
};
