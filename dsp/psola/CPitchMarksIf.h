#pragma once
// Pitch marks shared by the pitch-synchronous analysis (writer) and synthesis (reader).

#include <cstdint>

// One mark: the boundary between two pitch periods, with what the analysis learnt about the
// segment that ends at it. Positions are absolute sample indices of the input stream; they
// are 64-bit so that a stream may run for days.
struct PitchMark
{
    int64_t position;
    float energy;      // mean square of the segment ending at the mark
    float transient;   // onset strength 0..1 of that segment
    float voicing;     // dB; 12 without a tracker, 0 in quiet segments
    float uncertainty; // pitch uncertainty from a tracker, 0 without one
    float periodHint;  // nominal period minus the chosen lag, samples
};

// The list interface. Index arguments out of range give -1.
class CPitchMarksIf
{
public:
    virtual ~CPitchMarksIf() = default;
    virtual void Clear() noexcept = 0;
    virtual void KeepLast(int n) noexcept = 0;
    virtual int SetCapacity(int n) = 0;
    virtual int GetMarks(const PitchMark** out) const noexcept = 0;
    virtual int GetCount() const noexcept = 0;
    virtual int SetMarks(const PitchMark* records, int n) = 0;
    virtual int AddMark(int64_t position, float voicing, float energy, float transient,
                        float uncertainty, float periodHint) = 0;
    virtual int AddMark(int64_t position, float voicing, float energy, float transient,
                        float uncertainty) = 0;
    virtual void RemoveLast() noexcept = 0;
    virtual int64_t GetLastPosition() const noexcept = 0;
    virtual int64_t GetPosition(int i) const noexcept = 0;
    virtual int64_t GetDistance(int i) const noexcept = 0;
    virtual int GetPeriodHint(int i) const noexcept = 0;
    virtual float GetTransient(int i) const noexcept = 0;
    virtual float GetEnergy(int i) const noexcept = 0;
    virtual float GetVoicing(int i) const noexcept = 0;
    virtual float GetUncertainty(int i) const noexcept = 0;
    virtual int FindNearest(int i, int64_t position) const noexcept = 0;
    virtual int64_t FindNext(int* i, int64_t distance) const noexcept = 0;
};
