/*
 * Tests CPitchMarks, a growable list of pitch-mark records: their fields, the -1 result for
 * out-of-range queries, and growth and reservation. It also covers trimming with KeepLast, Clear,
 * replacing the list with SetMarks, and the FindNearest and FindNext searches, including positions
 * beyond 32 bits. MarkList owns one list, and Add appends positions whose other fields are fixed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "psola/CPitchMarks.h"

namespace
{
struct MarkList
{
    MarkList() { EXPECT_EQ(CPitchMarks::CreateInstance(&list), 0); }
    ~MarkList() { CPitchMarks::DestroyInstance(&list); }
    void Add(std::initializer_list<int64_t> positions)
    {
        for (int64_t p : positions)
            ASSERT_EQ(list->AddMark(p, 12.0f, 0.5f, 0.0f, 0.0f, 100.0f), 0);
    }
    CPitchMarks* list = nullptr;
};
} // namespace

TEST(PsolaMarks, RecordsKeepTheirFieldsAndOutOfRangeGivesMinusOne)
{
    MarkList m;
    ASSERT_EQ(m.list->AddMark(10, 12.0f, 0.25f, 0.8f, 1.5f, 99.7f), 0);
    // With five arguments the period hint comes back as 0.
    ASSERT_EQ(m.list->AddMark(30, 0.0f, 0.5f, 0.1f, 0.0f), 0);
    EXPECT_EQ(m.list->GetCount(), 2);
    EXPECT_EQ(m.list->GetPosition(0), 10);
    EXPECT_FLOAT_EQ(m.list->GetVoicing(0), 12.0f);
    EXPECT_FLOAT_EQ(m.list->GetEnergy(0), 0.25f);
    EXPECT_FLOAT_EQ(m.list->GetTransient(0), 0.8f);
    EXPECT_FLOAT_EQ(m.list->GetUncertainty(0), 1.5f);
    // A period hint of 99.7 is stored as 99.
    EXPECT_EQ(m.list->GetPeriodHint(0), 99);
    EXPECT_EQ(m.list->GetPeriodHint(1), 0);
    // The distance of mark i is the next position minus its own, here 30 − 10 = 20; the last mark
    // has none and returns -1.
    EXPECT_EQ(m.list->GetDistance(0), 20);
    EXPECT_EQ(m.list->GetDistance(1), -1);
    for (int bad : {-1, 2})
    {
        EXPECT_EQ(m.list->GetPosition(bad), -1);
        EXPECT_EQ(m.list->GetPeriodHint(bad), -1);
        EXPECT_FLOAT_EQ(m.list->GetEnergy(bad), -1.0f);
    }
    EXPECT_EQ(m.list->GetLastPosition(), 30);
    m.list->RemoveLast();
    m.list->RemoveLast();
    // A third RemoveLast on the now-empty list must leave the count at 0.
    m.list->RemoveLast();
    EXPECT_EQ(m.list->GetCount(), 0);
    EXPECT_EQ(m.list->GetLastPosition(), -1);
}

TEST(PsolaMarks, GrowsGeometricallyAndNotAtAllOnceReserved)
{
    MarkList m;
    int reallocations = 0;
    int capacity = m.list->GetCapacity();
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_EQ(m.list->AddMark(int64_t{i} * 100, 12.0f, 0.0f, 0.0f, 0.0f), 0);
        if (m.list->GetCapacity() != capacity)
        {
            ++reallocations;
            capacity = m.list->GetCapacity();
        }
    }
    // Appending 5000 marks may change the capacity at most 10 times.
    EXPECT_LE(reallocations, 10); // 16, 32, ... 8192
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(m.list->GetPosition(i), int64_t{i} * 100);

    // An owner that reserves and trims from the front never reallocates.
    MarkList owner;
    ASSERT_EQ(owner.list->SetCapacity(2048), 0);
    // A second reservation is refused with 5000002, and the capacity stays at 2048.
    EXPECT_EQ(owner.list->SetCapacity(4096), 5000002);
    const PitchMark* before = nullptr;
    owner.list->GetMarks(&before);
    for (int i = 0; i < 100000; ++i)
    {
        ASSERT_EQ(owner.list->AddMark(int64_t{i} * 64, 12.0f, 0.0f, 0.0f, 0.0f), 0);
        if (owner.list->GetCount() > 256)
            owner.list->KeepLast(owner.list->GetCount() - 128);
    }
    const PitchMark* after = nullptr;
    owner.list->GetMarks(&after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(owner.list->GetCapacity(), 2048);
}

TEST(PsolaMarks, ReservingKeepsMarksAddedBefore)
{
    MarkList m;
    m.Add({0, 100, 200});
    ASSERT_EQ(m.list->SetCapacity(2048), 0);
    EXPECT_EQ(m.list->GetCount(), 3);
    EXPECT_EQ(m.list->GetPosition(2), 200);
}

TEST(PsolaMarks, KeepLastClearAndSetMarks)
{
    MarkList m;
    m.Add({0, 100, 200, 300, 400});
    m.list->KeepLast(2);
    ASSERT_EQ(m.list->GetCount(), 2);
    EXPECT_EQ(m.list->GetPosition(0), 300);
    EXPECT_EQ(m.list->GetPosition(1), 400);
    m.list->Clear();
    EXPECT_EQ(m.list->GetCount(), 0);

    const PitchMark records[3] = {{5, 0, 0, 12, 0, 7}, {9, 0, 0, 12, 0, 4}, {20, 0, 0, 12, 0, 11}};
    MarkList fresh;
    ASSERT_EQ(fresh.list->SetMarks(records, 3), 0);
    EXPECT_EQ(fresh.list->GetCount(), 3);
    EXPECT_EQ(fresh.list->GetPosition(2), 20);
    // A list filled by SetMarks refuses a reservation in the same way as a reserved one.
    EXPECT_EQ(fresh.list->SetCapacity(10), 5000002); // already set
    ASSERT_EQ(fresh.list->SetMarks(records, 2), 0);  // a set list is replaced
    EXPECT_EQ(fresh.list->GetCount(), 2);

    MarkList grown; // capacity from appending, neither reserved nor set
    grown.Add({1});
    const int capacity = grown.list->GetCapacity();
    // The list's capacity came from appending, so SetMarks is refused with 5000003, using a count
    // different from that capacity.
    EXPECT_EQ(grown.list->SetMarks(records, capacity == 3 ? 2 : 3), 5000003);
}

// FindNearest starts at `from` and moves forward only while the next mark is strictly closer. A
// tie stays put (150 gives 1), it never walks back (from 2 with position 0 gives 2), and starting
// at the last mark or at -1 gives -1.
TEST(PsolaMarks, FindNearestWalksForwardWhileCloser)
{
    MarkList m;
    m.Add({0, 100, 200, 300, 400});
    struct Case
    {
        int from;
        int64_t position;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0},   {0, 149, 1},  {0, 150, 1},  {0, 151, 2}, {0, 10000, 4},
        {2, 0, 2},   {3, 350, 3},  {4, 400, -1}, {-1, 0, -1}, {0, -50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.list->FindNearest(c.from, c.position), c.expected) << "from " << c.from << " pos " << c.position;

    MarkList one;
    one.Add({0});
    EXPECT_EQ(one.list->FindNearest(0, 0), -1);
}

// FindNext looks for the first mark strictly beyond mark i's position plus the distance. It moves
// i there and returns that mark's distance from the start mark. For example, from 100 plus 150 it
// finds 300 at index 3 and returns 200. From 300 plus 100 no mark lies strictly beyond 400, so it
// returns -1 and leaves i unchanged.
TEST(PsolaMarks, FindNextSkipsTheGivenDistance)
{
    MarkList m;
    m.Add({0, 100, 200, 300, 400});
    int i = 1;
    EXPECT_EQ(m.list->FindNext(&i, 150), 200);
    EXPECT_EQ(i, 3);
    i = 1;
    EXPECT_EQ(m.list->FindNext(&i, 0), 100);
    EXPECT_EQ(i, 2);
    i = 3;
    EXPECT_EQ(m.list->FindNext(&i, 100), -1);
    EXPECT_EQ(i, 3);
}

TEST(PsolaMarks, PositionsBeyondThirtyTwoBits)
{
    MarkList m;
    const int64_t base = (int64_t{1} << 33) + 17;
    m.Add({base, base + 200, base + 400});
    EXPECT_EQ(m.list->GetPosition(1), base + 200);
    EXPECT_EQ(m.list->GetDistance(0), 200);
    EXPECT_EQ(m.list->FindNearest(0, base + 390), 2);
    int i = 0;
    // From mark 0 plus 250 the first mark beyond is base + 400, so the search returns 400.
    EXPECT_EQ(m.list->FindNext(&i, 250), 400);
}
