// EArray: the growth rule, SetSize, removal and the behaviour when memory runs out.
#include "foundation/EArray.h"

#include <gtest/gtest.h>

namespace {

// Drives the growable array through Add, SetSize and the removal calls, judging it by count,
// capacity, grow-by and return values. Add on a full array extends the block by grow-by and then
// sets grow-by to the new capacity, which is where the doubling comes from, whereas SetSize leaves
// grow-by alone. Memory shortage is simulated by a hook that reads one shared byte limit, held for
// the life of a guard object.
struct Rec {
    int32_t a;
    int32_t b;
    bool operator==(const Rec& o) const { return a == o.a && b == o.b; }
};

int g_failAbove = -1; // MemAlloc fails for requests larger than this many bytes
// A negative limit lets every request through, while a limit of 0 refuses any request of at least
// one byte.
bool FailLarge(size_t size) { return g_failAbove >= 0 && size > static_cast<size_t>(g_failAbove); }

// The limit and the hook are global, so guards must not be nested: the inner one's destructor
// would switch failures off for the outer one too. An array that needs a block has to be
// constructed before the guard.
class NoMemory {
public:
    explicit NoMemory(int above) {
        g_failAbove = above;
        SetMemFailHook(&FailLarge);
    }
    ~NoMemory() {
        SetMemFailHook(nullptr);
        g_failAbove = -1;
    }
};

} // namespace

TEST(EArray, AddDoublesTheCapacityEachTimeItGrows) {
    EArray<int> arr(20);
    EXPECT_EQ(arr.GetCapacity(), 20);
    std::vector<int> capacities;
    // 161 items is one more than 160, so the last Add forces the step to 320.
    for (int i = 0; i < 161; ++i) {
        ASSERT_EQ(arr.Add(i), i);
        if (capacities.empty() || capacities.back() != arr.GetCapacity()) capacities.push_back(arr.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{20, 40, 80, 160, 320}));
    EXPECT_EQ(arr.GetGrowBy(), 320);
    for (int i = 0; i < 161; ++i) EXPECT_EQ(arr.GetAt(i), i);
}

TEST(EArray, DefaultSizeIs128AndGrowsTo256And512) {
    // Zero and negative sizes both fall back to 128. The 129th item then brings 256 and the 257th
    // brings 512.
    for (int n : {0, -3}) {
        EArray<int> arr(n);
        EXPECT_EQ(arr.GetCapacity(), 128);
        EXPECT_EQ(arr.GetGrowBy(), 128);
        for (int i = 0; i < 129; ++i) arr.Add(i);
        EXPECT_EQ(arr.GetCapacity(), 256);
        for (int i = 129; i < 257; ++i) arr.Add(i);
        EXPECT_EQ(arr.GetCapacity(), 512);
    }
}

TEST(EArray, ClearRestartsIndexesWithoutGivingMemoryBack) {
    EArray<int> arr(4);
    for (int i = 0; i < 5; ++i) arr.Add(i);
    // The fifth item has already grown the block from 4 to 8, so an unchanged pointer and capacity
    // after Clear show that the block was kept.
    const int* block = arr.GetData();
    arr.Clear();
    EXPECT_TRUE(arr.IsEmpty());
    EXPECT_EQ(arr.Add(42), 0);
    EXPECT_EQ(arr.GetCapacity(), 8);
    EXPECT_EQ(arr.GetData(), block);
}

TEST(EArray, SetSizeGrowsByTheRequestPlusGrowByAndLeavesGrowByBehind) {
    EArray<int> arr(16);
    EXPECT_EQ(arr.SetSize(300), 300);
    // 300 requested plus a grow-by of 16 gives 316. Shrinking to 5 afterwards lowers only the
    // count.
    EXPECT_EQ(arr.GetCapacity(), 316);
    EXPECT_EQ(arr.GetGrowBy(), 16);
    EXPECT_EQ(arr.SetSize(5), 5);
    EXPECT_EQ(arr.GetCapacity(), 316);
    // The next growth by Add adds only the grow-by left behind, then doubles again.
    arr.SetSize(316);
    // The array is exactly full at 316, so this Add extends it by 16 to 332, and grow-by becomes
    // 332.
    arr.Add(1);
    EXPECT_EQ(arr.GetCapacity(), 332);
    EXPECT_EQ(arr.GetGrowBy(), 332);
}

TEST(EArray, SetSizeKeepsExistingItems) {
    EArray<Rec> arr(2);
    arr.Add(Rec{1, 2});
    arr.Add(Rec{3, 4});
    arr.SetSize(10);
    EXPECT_EQ(arr.GetAt(0), (Rec{1, 2}));
    EXPECT_EQ(arr.GetAt(1), (Rec{3, 4}));
}

// A range running past the end is clipped: removing 5 items at index 8 of 10 takes just the last
// two. An index equal to the count, or a length of 0, removes nothing.
TEST(EArray, RemoveAtCases) {
    struct {
        int index, n, count;
        std::vector<int> left;
    } cases[] = {
        {2, 3, 7, {0, 1, 5, 6, 7, 8, 9}},
        {8, 5, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {10, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 10, 0, {}},
        {9, 1, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        EArray<int> arr(10);
        for (int i = 0; i < 10; ++i) arr.Add(i);
        arr.RemoveAt(c.index, c.n);
        ASSERT_EQ(arr.GetCount(), c.count) << c.index << "," << c.n;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(arr.GetAt(i), c.left[static_cast<size_t>(i)]);
    }
}

TEST(EArray, RemoveLastNeverGoesBelowZero) {
    EArray<int> arr(4);
    for (int i = 0; i < 3; ++i) arr.Add(i);
    arr.RemoveLast(1);
    EXPECT_EQ(arr.GetCount(), 2);
    arr.RemoveLast(5);
    EXPECT_EQ(arr.GetCount(), 0);
}

// Items are compared as pointers, so the second &x stays and moves down to index 1. Removing a
// pointer that is not present leaves the count alone.
TEST(EArray, RemoveTakesOnlyTheFirstEqualItem) {
    int x = 0, y = 0;
    EArray<int*> arr(20);
    arr.Add(&x);
    arr.Add(&y);
    arr.Add(&x);
    arr.Remove(&x);
    ASSERT_EQ(arr.GetCount(), 2);
    EXPECT_EQ(arr.GetAt(0), &y);
    EXPECT_EQ(arr.GetAt(1), &x);
    int z = 0;
    arr.Remove(&z);
    EXPECT_EQ(arr.GetCount(), 2);
}

TEST(EArray, SetAtOutsideTheCountChangesNothing) {
    EArray<int> arr(4);
    arr.Add(1);
    // Index 1 lies within the capacity of 4 but equals the count, so the write is refused: the
    // bound is the count, not the capacity.
    arr.SetAt(1, 9);
    arr.SetAt(-1, 9);
    EXPECT_EQ(arr.GetCount(), 1);
    arr.SetAt(0, 7);
    EXPECT_EQ(arr.GetLast(), 7);
}

TEST(EArray, AddReturnsMinusOneWhenTheBlockCannotGrow) {
    EArray<Rec> arr(4);
    for (int i = 0; i < 4; ++i) arr.Add(Rec{i, i});
    NoMemory guard(0);
    EXPECT_EQ(arr.Add(Rec{9, 9}), -1);
    EXPECT_EQ(arr.GetCount(), 4);
    EXPECT_EQ(arr.GetCapacity(), 4);
    EXPECT_EQ(arr.GetAt(3), (Rec{3, 3}));
}

TEST(EArray, SetSizeWithoutMemoryStopsAtTheCapacity) {
    EArray<int> arr(8);
    arr.Add(1);
    NoMemory guard(0);
    // The request fails, yet the count still rises from 1 to the 8 items that the existing block
    // can hold.
    EXPECT_EQ(arr.SetSize(1000), 8);
    EXPECT_EQ(arr.GetCount(), 8);
}

TEST(EArray, ArrayWithoutABlockStaysUsable) {
    // The array lives on the heap so that it can be constructed under the guard and outlive it.
    // Its first Add then grows from 0 by the grow-by of 6.
    std::unique_ptr<EArray<int>> arr;
    {
        NoMemory guard(0);
        arr = std::make_unique<EArray<int>>(6);
    }
    EXPECT_EQ(arr->GetCapacity(), 0);
    EXPECT_EQ(arr->GetData(), nullptr);
    EXPECT_EQ(arr->Add(5), 0);
    EXPECT_EQ(arr->GetCapacity(), 6);
    EXPECT_EQ(arr->GetGrowBy(), 6);
}
