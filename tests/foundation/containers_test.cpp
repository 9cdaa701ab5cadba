/*
 * Exercises the growing arrays of containers.h through small element types: one holding values,
 * one holding pointers, and one holding pointers kept in order. The tests read count, capacity,
 * block and table directly, because growth, ownership and slot use are part of what is pinned
 * down. Elements given to a pointer array come from new and are deleted by it unless owns_elements
 * is set to 0; a live counter shared between tests shows which deletions took place. The two
 * sorts_before overloads supply the order for sorted insertion and for heapsort on pointers.
 */
#include "foundation/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/cstring.h"

namespace {
// An element that counts its live instances, to see what an owning array deletes.
struct Tracked {
    // Shared by the whole program, so a test that checks it sets it to 0 first. The implicit copy
    // constructor does not add to it while the destructor subtracts, so the balance holds only for
    // elements built in place or by new.
    static int alive;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    ~Tracked() { --alive; }
    // Compares values, not addresses, which lets a local probe match an element that lives
    // elsewhere.
    bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::alive = 0;

// A haplotype-like element ordered by its allele names, locus by locus; an
// element without alleles stops the sorted insertion.
struct Named {
    std::vector<const char*> alleles;
    int id;
};
// The loop runs over q's loci, so p must have at least as many alleles as q. Equal names give
// false in both directions, which places a new equal element after the old one.
bool sorts_before(const Named& p, const Named& q) {
    if (q.alleles.empty()) return false;
    for (std::size_t i = 0; i < q.alleles.size(); ++i) {
        int cmp = std::strcmp(p.alleles[i], q.alleles[i]);
        if (cmp != 0) return cmp < 0;
    }
    return false;
}

// A frequency entry ordered by descending frequency.
struct Freq {
    double f;
    int id;
};
// The comparison must stay strict: with >= a new entry would go before existing ones of equal
// frequency.
bool sorts_before(const Freq& p, const Freq& q) {
    return p.f > q.f;
}
} // namespace

TEST(ValueArray, GrowsByItsStep) {
    MY_TArrayAsVector<int> a(10, 5);
    // The constructor makes one slot more than asked for: 10 gives 11.
    EXPECT_EQ(a.capacity, 11);
    for (int i = 0; i < 11; ++i)
        a.Add(i);
    EXPECT_EQ(a.capacity, 11);
    // Add returns the new count. The twelfth element finds the 11 slots full, and the step of 5
    // takes the capacity to 16.
    EXPECT_EQ(a.Add(11), 12);
    EXPECT_EQ(a.capacity, 16);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a[i], i);

    MY_TArrayAsVector<double> d;
    EXPECT_EQ(d.capacity, 11);
    EXPECT_EQ(d.delta, 10);
}

TEST(ValueArray, AStepBelowOneStillMakesRoom) {
    // Such arrays are sized up front and indexed, yet an Add into a full
    // block must not write past it.
    for (int step : {0, -3})
        for (int first_capacity : {1, 0}) {
            MY_TArrayAsVector<int> a(0, step);
            // The constructor turns 0 into one slot, whereas Reallocate gives exactly what is
            // asked, so this is the way to start with no slot at all.
            if (first_capacity == 0) a.Reallocate(0);
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(a.Add(10 + i), i + 1) << step;
                ASSERT_GE(a.capacity, a.count) << step;
            }
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(a[i], 10 + i) << step;
        }
}

TEST(ValueArray, StringsSurviveGrowth) {
    // This gives two slots, so the third Add below finds the block full.
    MY_TArrayAsVector<my_string> a(1, 1);
    a.Add(my_string("one"));
    a.Add(my_string("two"));
    a.Add(a[0]); // an element of the array itself, added while it grows
    ASSERT_EQ(a.count, 3);
    EXPECT_STREQ(a[0].c_str(), "one");
    EXPECT_STREQ(a[1].c_str(), "two");
    EXPECT_STREQ(a[2].c_str(), "one");
}

TEST(ValueArray, ResizeKeepsElementsAndReallocateEmpties) {
    MY_TArrayAsVector<int> a(2, 1);
    a.Add(7);
    a.Add(8);
    // Resize takes its argument as the exact capacity, without the constructor's extra slot, and
    // returns it.
    EXPECT_EQ(a.Resize(10), 10);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a[1], 8);
    EXPECT_EQ(a.Reallocate(4), 4);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 4);
}

TEST(ValueArray, SortsDoublesAscending) {
    struct Case {
        std::vector<double> in, out;
    };
    const Case cases[] = {
        {{3, 1, 2, 1}, {1, 1, 2, 3}},
        {{5}, {5}},
        {{}, {}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, 2.5}, {-1, 0, 1, 2, 2.5, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        MY_TArrayAsVector<double> a;
        for (double x : c.in)
            a.Add(x);
        a.quickSortArray();
        // Copies only the slots in use; the block usually has spare ones behind them.
        std::vector<double> got(a.block, a.block + a.count);
        EXPECT_EQ(got, c.out);
    }
}

TEST(ValueArray, HeapsortLeavesSlotZeroAndShortRangesAlone) {
    double a[] = {99, 3, 1, 2};
    // The sorter stays empty: heapsort works on the array passed to it. Counting is 1-based, so a
    // length of 3 needs four slots.
    MY_TArrayAsVector<double> sorter;
    sorter.heapsort(3, a);
    EXPECT_EQ(a[0], 99);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[3], 3);
    double b[] = {5, 4, 3};
    sorter.heapsort(1, b);
    sorter.heapsort(0, b);
    EXPECT_EQ(b[1], 4);
}

// A long sort looks at whether it was stopped every so many steps: a yes
// ends it at that look, with false; a sort never stopped orders the values
// as a plain sort does. The search for the smallest value looks 5 times,
// the heap sort (some 1.5 n sifts) 7 more.
TEST(ValueArray, LongSortEndsAtTheLookThatFindsItStopped) {
    // The 17 left over keeps the counts clear of a boundary: n steps pass 5 looks, and 1.5 n is
    // 7.5 times the interval plus about 25, which passes 7.
    const int n = 5 * static_cast<int>(steps_between_stop_looks) + 17;
    std::vector<double> values(n);
    // A xorshift generator with a fixed start gives the same values at every run. They are whole
    // numbers from -500000 to 500002, exact as doubles, so the results can be compared with ==.
    uint64_t x = 88172645463325252ull;
    for (double& v : values) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = static_cast<double>(x % 1000003) - 500000.0;
    }
    std::vector<double> ordered = values;
    std::sort(ordered.begin(), ordered.end());
    // Stops 1 and 5 fall in the search for the smallest value, 6 and 10 in the heap sort. Since
    // looks is already 1 at the first comparison, 0 never matches.
    for (int stop_at : {1, 5, 6, 10, 0}) {
        MY_TArrayAsVector<double> a(n, 10);
        for (double v : values)
            a.Add(v);
        int looks = 0;
        const bool whole = a.quickSortArray([&] { return ++looks == stop_at; });
        EXPECT_EQ(whole, stop_at == 0) << stop_at;
        if (stop_at > 0) {
            // No further look may follow the one that said yes.
            EXPECT_EQ(looks, stop_at);
        } else {
            EXPECT_EQ(looks, 12);
            EXPECT_EQ(std::vector<double>(a.block, a.block + a.count), ordered);
        }
    }
}

TEST(PointerArray, ReadingBeyondTheCountBringsSlotsIntoUse) {
    MY_TIArrayAsVector<Tracked> a(10, 5);
    for (int i = 0; i < 3; ++i)
        a.Add(new Tracked(i));
    EXPECT_EQ(a.capacity, 11);
    // Index 7 is past the three elements but within the 11 slots, so merely reading it raises
    // count to 8. Index 11 is outside the slots and yields the spare one, leaving count alone.
    EXPECT_EQ(a[7], nullptr);
    EXPECT_EQ(a.count, 8);
    Tracked* spare = a[11];
    EXPECT_EQ(spare, nullptr);
    EXPECT_EQ(a.count, 8);
}

TEST(PointerArray, SpareSlotTakesWritesBeyondTheCapacity) {
    MY_TIArrayAsVector<Tracked> a(2, 1);
    // A local object in an array that owns its elements: this works only because what lands in the
    // spare slot is not deleted with the array.
    Tracked t(5);
    a[50] = &t;
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.spare, &t);
}

TEST(PointerArray, DetachAndFlushFollowOwnership) {
    Tracked::alive = 0;
    {
        MY_TIArrayAsVector<Tracked> a(10, 5);
        for (int i = 0; i < 3; ++i)
            a.Add(new Tracked(i));
        // INT_MAX is what Find returns for a missing element, so detaching the result of a failed
        // search removes nothing and returns 0.
        EXPECT_EQ(a.Detach(INT_MAX), 0);
        EXPECT_EQ(a.count, 3);
        // Detaching deletes the owned element and closes the gap, so the element with value 1
        // moves to index 0.
        EXPECT_EQ(a.Detach(0), 1);
        EXPECT_EQ(Tracked::alive, 2);
        ASSERT_EQ(a.count, 2);
        EXPECT_EQ(a[0]->value, 1);
        EXPECT_EQ(a[1]->value, 2);
        a.Flush();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(a.capacity, 11);
        a.Add(new Tracked(9));
    }
    EXPECT_EQ(Tracked::alive, 0); // the destructor deletes owned elements

    Tracked kept[2] = {Tracked(1), Tracked(2)};
    {
        MY_TIArrayAsVector<Tracked> view(1, 1);
        // Must be set before anything is flushed or the view is destroyed, as the elements are
        // locals that cannot be deleted.
        view.owns_elements = 0;
        view.Add(&kept[0]);
        view.Add(&kept[1]);
        view.Flush();
        EXPECT_EQ(view.count, 0);
        // Added again so that the destructor, too, meets an element it must leave alive.
        view.Add(&kept[0]);
    }
    EXPECT_EQ(Tracked::alive, 2);
}

TEST(PointerArray, RemoveWhereKeepsTheOrderOfTheRest) {
    Tracked::alive = 0;
    {
        MY_TIArrayAsVector<Tracked> a(2, 2);
        for (int i = 0; i < 6; ++i)
            a.Add(new Tracked(i));
        // The predicate gets an index and looks the element up in the table, so slot i must still
        // hold its original, live element when the question is asked.
        a.remove_where([&a](int i) { return a.table[i]->value % 2 == 0; });
        ASSERT_EQ(a.count, 3);
        EXPECT_EQ(Tracked::alive, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.table[i]->value, 2 * i + 1);
        // Read through table, because a[3] would bring the slot into use and raise count to 4.
        EXPECT_EQ(a.table[3], nullptr);
    }
    EXPECT_EQ(Tracked::alive, 0);

    // An array that does not own its elements leaves them alive.
    Tracked kept[3] = {Tracked(1), Tracked(2), Tracked(3)};
    MY_TIArrayAsVector<Tracked> view(3, 1);
    view.owns_elements = 0;
    for (Tracked& t : kept)
        view.Add(&t);
    view.remove_where([](int i) { return i != 1; });
    ASSERT_EQ(view.count, 1);
    EXPECT_EQ(view.table[0], &kept[1]);
    EXPECT_EQ(Tracked::alive, 3);
}

TEST(PointerArray, GrowsGeometricallyAndKeepsItsPointers) {
    // Growing by its step of 10 would copy the table 10,000 times on the way
    // to 100,000 pointers; doubling copies it about 14 times.
    Tracked::alive = 0;
    {
        MY_TIArrayAsVector<Tracked> a(10, 10);
        int moves = 0;
        for (int i = 0; i < 100000; ++i) {
            const int before = a.capacity;
            ASSERT_EQ(a.Add(new Tracked(i)), i + 1);
            if (a.capacity != before) ++moves;
        }
        // Starting at 11 slots, 14 doublings give 180,224, enough for 100,000 pointers; 13 give
        // only 90,112.
        EXPECT_LE(moves, 16);
        EXPECT_GE(a.capacity, a.count);
        for (int i = 0; i < a.count; i += 9999)
            EXPECT_EQ(a.table[i]->value, i);
        // The loop above ends at 99,990, so the last element needs its own check.
        EXPECT_EQ(a.table[99999]->value, 99999);
        // The step still applies while it is the larger of the two.
        MY_TIArrayAsVector<Tracked> small(2, 20);
        for (int i = 0; i < 4; ++i)
            small.Add(new Tracked(i));
        // The fourth Add finds 3 slots full: doubling would give 6, the step gives 3 + 20 = 23.
        EXPECT_EQ(small.capacity, 23);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(PointerArray, FindComparesElements) {
    MY_TIArrayAsVector<Tracked> a(4, 4);
    a.Add(new Tracked(4));
    a.Add(new Tracked(8));
    Tracked probe(8), missing(3);
    EXPECT_EQ(a.Find(&probe), 1);
    EXPECT_EQ(a.Find(&missing), INT_MAX);
    MY_TIArrayAsVector<Tracked> empty(1, 1);
    EXPECT_EQ(empty.Find(&probe), INT_MAX);
}

TEST(PointerArray, ReallocateKeepsElementsAliveAndGrowsTable) {
    Tracked::alive = 0;
    Tracked* t = new Tracked(1);
    {
        MY_TIArrayAsVector<Tracked> a(1, 1);
        a.Add(t);
        // Unlike the value array, the pointer array adds a slot here too, so 6 gives 7. The old
        // pointers are dropped without deletion, which leaves t for the test to delete.
        EXPECT_EQ(a.Reallocate(6), 7);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(a.capacity, 7);
    }
    EXPECT_EQ(Tracked::alive, 1);
    delete t;
}

TEST(SortedPointerArray, KeepsHaplotypesInAlleleNameOrder) {
    MY_TISArrayAsVector<Named> a(2, 2);
    a.Add(new Named{{"b", "a"}, 1});
    a.Add(new Named{{"a", "c"}, 2});
    // In the sorted array Add returns the index where the element landed, not the new count.
    EXPECT_EQ(a.Add(new Named{{"a", "b"}, 3}), 0);
    EXPECT_EQ(a.Add(new Named{{"a", "b"}, 4}), 1); // equal: after the existing one
    ASSERT_EQ(a.count, 4);
    const int expected[] = {3, 4, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i]->id, expected[i]);
}

TEST(SortedPointerArray, KeepsFrequenciesDescendingAndStable) {
    MY_TISArrayAsVector<Freq> a(10, 10);
    a.Add(new Freq{0.2, 1});
    a.Add(new Freq{0.5, 2});
    a.Add(new Freq{0.2, 3});
    EXPECT_EQ(a.Add(new Freq{0.7, 4}), 0);
    // The two entries of 0.2 keep their order of arrival, 1 before 3.
    const int expected[] = {4, 2, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i]->id, expected[i]);
}

TEST(SortedPointerArray, FlushStartsAgainFromTheInitialCapacity) {
    MY_TISArrayAsVector<Freq> a(2, 3);
    // The frequencies rise, so every new entry goes to the front and shifts those already there.
    for (int i = 0; i < 10; ++i)
        a.Add(new Freq{double(i), i});
    EXPECT_GT(a.capacity, 3);
    a.Flush();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 3);
    a.Add(new Freq{1, 1});
    EXPECT_EQ(a.count, 1);
}

TEST(PointerArray, HeapsortByElementOrder) {
    MY_TIArrayAsVector<Freq> a(8, 8);
    const double values[] = {0.1, 0.9, 0.4, 0.4, 0.7};
    for (double v : values)
        a.Add(new Freq{v, 0});
    // 1-based: sorts slots 1..4 and leaves slot 0 alone.
    a.heapsort(4, a.table);
    // The smallest frequency stays in front because slot 0 is outside the sort; the rest follow
    // sorts_before, highest first.
    EXPECT_EQ(a[0]->f, 0.1);
    EXPECT_EQ(a[1]->f, 0.9);
    EXPECT_EQ(a[2]->f, 0.7);
    EXPECT_EQ(a[3]->f, 0.4);
    EXPECT_EQ(a[4]->f, 0.4);
}
