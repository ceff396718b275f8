#pragma once
// Growable list of pitch marks in stream order.
//
// Growth: when full, AddMark doubles the capacity (at least 16 records), so a stream of marks
// allocates only O(log n) times; an owner on the audio thread reserves its worst case with
// SetCapacity at creation and trims the front with KeepLast, after which AddMark never
// allocates. Not thread-safe: the analysis appends and the synthesis reads on the same thread.

#include "psola/CPitchMarksIf.h"
#include "vntBlock.h"

class CPitchMarks final : public CPitchMarksIf
{
public:
    // Any thread; an empty list of capacity 0. 0, or 1000001 with *out null.
    [[nodiscard]] static int CreateInstance(CPitchMarks** out);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CPitchMarks** p);

    ~CPitchMarks() override = default;

    void Clear() noexcept override;
    // Moves the last n records to the front (n is clamped to 0..count).
    void KeepLast(int n) noexcept override;
    // Reserves n records (keeping the marks already there). 5000002 once reserved or set,
    // 1000001 when allocation fails. Allocates.
    int SetCapacity(int n) override;
    int GetMarks(const PitchMark** out) const noexcept override;
    int GetCount() const noexcept override { return count; }
    // Replaces the list by n records. 5000003 when a list that was neither reserved nor set
    // holds a capacity other than n; 1000001 when allocation fails. Allocates.
    int SetMarks(const PitchMark* records, int n) override;
    // Appends a mark; allocates only when full (see the class comment). 0 or 1000001.
    int AddMark(int64_t position, float voicing, float energy, float transient, float uncertainty,
                float periodHint) override;
    int AddMark(int64_t position, float voicing, float energy, float transient,
                float uncertainty) override;
    void RemoveLast() noexcept override;
    int64_t GetLastPosition() const noexcept override;
    int64_t GetPosition(int i) const noexcept override;
    // position[i + 1] - position[i]; -1 unless 0 <= i < count - 1.
    int64_t GetDistance(int i) const noexcept override;
    int GetPeriodHint(int i) const noexcept override;
    float GetTransient(int i) const noexcept override;
    float GetEnergy(int i) const noexcept override;
    float GetVoicing(int i) const noexcept override;
    float GetUncertainty(int i) const noexcept override;
    // Walks forward from i while the distance to position strictly decreases; the last index
    // reached. -1 when i is out of range, i >= count - 1 or count <= 1.
    int FindNearest(int i, int64_t position) const noexcept override;
    // First mark j >= *i lying more than distance after mark *i: *i = j, returns the distance
    // between them; -1 (and *i unchanged) when there is none.
    int64_t FindNext(int* i, int64_t distance) const noexcept override;

    int GetCapacity() const noexcept { return capacity; }

private:
    CPitchMarks() = default;
    bool InRange(int i) const noexcept { return i >= 0 && i < count; }
    // Moves the list into an array of n records (n >= count). Throws std::bad_alloc.
    void Reallocate(int n);

    int capacity = 0;
    int count = 0;
    vntAligned<PitchMark> marks;
    bool allocated = false;
};
