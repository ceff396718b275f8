/*
 * Keeps pitch marks in one aligned array of capacity records, of which the first count are live,
 * and moves them to a bigger array by copying when it must grow. SetCapacity or SetMarks fixes the
 * array once and sets the allocated flag; after that, AddMark grows it only when count reaches
 * capacity. The getters read live records and return -1 for any index outside them. FindNearest
 * and FindNext walk forward from a given index through the positions in stream order.
 */
#include "psola/CPitchMarks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
// Smallest capacity AddMark grows to: the first append to an empty list reserves 16 records, and
// later growth doubles (32, 64 ...).
constexpr int kMinGrowth = 16;
}

int CPitchMarks::CreateInstance(CPitchMarks** out)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = new (std::nothrow) CPitchMarks();
    return *out ? kVntOk : kVntOutOfMemory;
}

int CPitchMarks::DestroyInstance(CPitchMarks** p)
{
    return vntDestroy(p);
}

void CPitchMarks::Reallocate(int n)
{
    auto* fresh = static_cast<PitchMark*>(vntAllocate(n * static_cast<int>(sizeof(PitchMark)), 16)); // zeroed
    // Only the live records are copied; the rest of the new array keeps the allocator's zeroes.
    if (count > 0)
        std::memcpy(static_cast<void*>(fresh), marks, sizeof(PitchMark) * static_cast<size_t>(count));
    marks.reset(fresh);
    capacity = n;
}

void CPitchMarks::Clear() noexcept
{
    // Zeroes every reserved record but keeps the storage and capacity, so later appends up to
    // capacity allocate nothing.
    if (marks)
        std::memset(static_cast<void*>(marks), 0, sizeof(PitchMark) * static_cast<size_t>(capacity));
    count = 0;
}

void CPitchMarks::KeepLast(int n) noexcept
{
    n = std::clamp(n, 0, count);
    // memmove because the ranges overlap when n > count / 2. Example: count 10, n 3 moves records
    // 7..9 to 0..2. Nothing moves when n is 0 or the whole list.
    if (n > 0 && n < count)
        std::memmove(static_cast<void*>(marks), marks + (count - n), sizeof(PitchMark) * static_cast<size_t>(n));
    count = n;
}

int CPitchMarks::SetCapacity(int n)
{
    // The reservation is one-shot: once SetCapacity or SetMarks has succeeded, this call refuses.
    if (allocated)
        return kVntNotPossibleYet;
    if (n < 0)
        return kVntInvalidArgument;
    try
    {
        // Marks added before the reservation are kept, not dropped.
        Reallocate(std::max(n, count));
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    allocated = true;
    return kVntOk;
}

int CPitchMarks::GetMarks(const PitchMark** out) const noexcept
{
    *out = marks;
    return count;
}

int CPitchMarks::SetMarks(const PitchMark* records, int n)
{
    if (n < 0 || (n > 0 && !records))
        return kVntInvalidArgument;
    if (!allocated && capacity != 0 && n != capacity)
        return kVntInvalidArgument;
    try
    {
        // A new array is made when the list is already reserved or set, too small, or has none.
        // count is zeroed around Reallocate so no old record is copied.
        if (allocated || capacity < n || !marks)
        {
            const int keep = count;
            count = 0; // the old records are replaced, not carried over
            Reallocate(std::max(n, 1));
            count = keep;
        }
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    if (n > 0)
        std::memcpy(static_cast<void*>(marks), records, sizeof(PitchMark) * static_cast<size_t>(n));
    // Capacity becomes n (at least 1), and allocated makes later SetCapacity calls refuse.
    capacity = std::max(n, 1);
    count = n;
    allocated = true;
    return kVntOk;
}

int CPitchMarks::AddMark(int64_t position, float voicing, float energy, float transient,
                         float uncertainty, float periodHint)
{
    if (count == capacity)
    {
        try
        {
            Reallocate(std::max(kMinGrowth, capacity * 2));
        }
        catch (const std::bad_alloc&)
        {
            return kVntOutOfMemory;
        }
    }
    // The arguments come in as voicing, energy, transient; the record stores them in its own field
    // order.
    marks[count++] = PitchMark{position, energy, transient, voicing, uncertainty, periodHint};
    return kVntOk;
}

int CPitchMarks::AddMark(int64_t position, float voicing, float energy, float transient,
                         float uncertainty)
{
    return AddMark(position, voicing, energy, transient, uncertainty, 0.0f);
}

void CPitchMarks::RemoveLast() noexcept
{
    if (count > 0)
        --count;
}

int64_t CPitchMarks::GetLastPosition() const noexcept
{
    return count > 0 ? marks[count - 1].position : -1;
}

int64_t CPitchMarks::GetPosition(int i) const noexcept
{
    return InRange(i) ? marks[i].position : -1;
}

int64_t CPitchMarks::GetDistance(int i) const noexcept
{
    return (i >= 0 && i < count - 1) ? marks[i + 1].position - marks[i].position : -1;
}

int CPitchMarks::GetPeriodHint(int i) const noexcept
{
    return InRange(i) ? static_cast<int>(marks[i].periodHint) : -1;
}

float CPitchMarks::GetTransient(int i) const noexcept
{
    return InRange(i) ? marks[i].transient : -1.0f;
}

float CPitchMarks::GetEnergy(int i) const noexcept
{
    return InRange(i) ? marks[i].energy : -1.0f;
}

float CPitchMarks::GetVoicing(int i) const noexcept
{
    return InRange(i) ? marks[i].voicing : -1.0f;
}

float CPitchMarks::GetUncertainty(int i) const noexcept
{
    return InRange(i) ? marks[i].uncertainty : -1.0f;
}

int CPitchMarks::FindNearest(int i, int64_t position) const noexcept
{
    if (count <= 1 || i < 0 || i >= count - 1)
        return -1;
    auto distance = [&](int j) {
        const int64_t d = marks[j].position - position;
        return d < 0 ? -d : d;
    };
    int64_t best = distance(i);
    // Example: marks at 0, 100, 200, 300, i = 0, position 180. The distances are 180, 80, 20 and
    // then 120, which is not smaller, so the walk returns 2.
    while (i + 1 < count)
    {
        const int64_t next = distance(i + 1);
        if (next >= best)
            break;
        best = next;
        ++i;
    }
    return i;
}

int64_t CPitchMarks::FindNext(int* i, int64_t distance) const noexcept
{
    if (!InRange(*i))
        return -1;
    const int64_t from = marks[*i].position;
    // The walk starts at *i itself, which can match only for a negative distance. Example: marks
    // 0, 100, 200, *i = 0, distance 150 gives *i = 2 and returns 200.
    for (int j = *i; j < count; ++j)
        if (marks[j].position > from + distance)
        {
            *i = j;
            return marks[j].position - from;
        }
    return -1;
}
