// The engine's three growable array templates. All of the engine's data lives
// in them (and in my_string):
//   MY_TArrayAsVector<T>   values, stored in a block of default-constructed slots;
//   MY_TIArrayAsVector<T>  pointers, owning the pointed-to elements unless told otherwise;
//   MY_TISArrayAsVector<T> pointers kept in order as they are added.
//
// The sorting operations order elements with an overload of
//   bool sorts_before(const T& u, const T& v)
// that each sorted element type provides next to its own definition (found by
// argument-dependent lookup); the one for double is below.
//
// A failed allocation in a constructor or in Reallocate throws std::bad_alloc,
// which the run of a project catches and reports; Resize and the pointer
// arrays' Add answer 0 instead, and the value arrays' Append false, and leave
// the array as it was.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Ascending order of the value arrays of doubles.
inline bool sorts_before(double u, double v) {
    return u < v;
}

// What a sort that nothing stops asks.
struct never_stopped {
    bool operator()() const { return false; }
};

// Steps of a long loop over values (a sort) between two looks at whether the
// run was stopped: a sort of a billion values (a null distribution kept for
// its file) takes minutes, and a Stop must not wait for it; a look costs a
// few loads.
constexpr unsigned steps_between_stop_looks = 1u << 16;

// Classic 1-based heap sort of a[1..n] (Numerical Recipes); slot 0 is not
// touched. `before(u, v)` is the order; equal keys end in no particular order.
// `stopped()` is asked every steps_between_stop_looks sifts: when it answers
// true the sort ends at once, a[1..n] in no useful order, and the answer is
// false.
template <class E, class Before, class Stopped = never_stopped>
bool heapsort_1based(int n, E* a, Before before, Stopped stopped = Stopped()) {
    if (n < 2) return true;
    int l = n / 2 + 1;
    int r = n;
    for (unsigned step = 1;; ++step) {
        if (step % steps_between_stop_looks == 0 && stopped()) return false;
        E x;
        if (l > 1) {
            x = a[--l];
        } else {
            x = a[r];
            a[r] = a[1];
            if (--r == 1) {
                a[1] = x;
                return true;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= r) {
            if (j < r && before(a[j], a[j + 1])) ++j;
            if (before(x, a[j])) {
                a[i] = a[j];
                i = j;
                j += j;
            } else {
                j = r + 1;
            }
        }
        a[i] = x;
    }
}

template <class T> class MY_TArrayAsVector {
  public:
    MY_TArrayAsVector() : block(new T[11]()), capacity(11), initial_capacity(11), count(0), delta(10) {}
    MY_TArrayAsVector(const int32_t& size, const int32_t& delta_)
        : block(new T[size + 1]()), capacity(size + 1), initial_capacity(size + 1), count(0), delta(delta_) {}
    ~MY_TArrayAsVector() { delete[] block; }
    MY_TArrayAsVector(const MY_TArrayAsVector&) = delete;
    MY_TArrayAsVector& operator=(const MY_TArrayAsVector&) = delete;

    T& operator[](int i) { return block[i]; }
    const T& operator[](int i) const { return block[i]; }

    // Appends x, growing the block by the growth step when it is full (by one
    // slot when the step is not positive, which would leave no room);
    // returns the new count.
    int Add(const T& x) {
        if (count == capacity) {
            // x may live in the old block: keep a copy across the move.
            T keep = x;
            const int step = delta > 0 ? delta : 1;
            if (step > INT_MAX - capacity || !Resize(capacity + step)) throw std::bad_alloc();
            block[count] = keep;
        } else {
            block[count] = x;
        }
        return ++count;
    }

    // Appends x, doubling the block when it is full (by the growth step at
    // least, and to `most` slots at most): a list that grows as its values
    // come is copied a logarithmic number of times, and one whose final
    // length is known ends at that length. False, with nothing appended,
    // when the block cannot grow.
    bool Append(const T& x, int32_t most = INT_MAX) {
        if (count == capacity) {
            const int64_t doubled = std::max<int64_t>({int64_t{capacity} * 2, int64_t{capacity} + delta, 1});
            const int64_t wanted = std::min<int64_t>(doubled, most > capacity ? most : int64_t{capacity} + 1);
            if (wanted > INT_MAX) return false;
            // The new slots are left unset: they are touched as values come.
            T* fresh = new (std::nothrow) T[static_cast<std::size_t>(wanted)];
            if (!fresh) return false;
            std::copy(block, block + count, fresh);
            fresh[count] = x;
            delete[] block;
            block = fresh;
            capacity = static_cast<int>(wanted);
            ++count;
            return true;
        }
        block[count++] = x;
        return true;
    }

    // Exchanges the blocks, counts and growth of two arrays.
    void Swap(MY_TArrayAsVector& other) {
        std::swap(block, other.block);
        std::swap(capacity, other.capacity);
        std::swap(initial_capacity, other.initial_capacity);
        std::swap(count, other.count);
        std::swap(delta, other.delta);
    }

    // A block of n slots (n >= capacity) receiving the old elements in order.
    int Resize(const int32_t& n) {
        T* fresh = new (std::nothrow) T[n]();
        if (!fresh) return 0;
        for (int i = 0; i < capacity; ++i)
            fresh[i] = block[i];
        delete[] block;
        block = fresh;
        capacity = n;
        return n;
    }

    // Discards every element: a fresh block of n slots, count 0.
    int Reallocate(const int& n) {
        T* fresh = new T[n]();
        delete[] block;
        block = fresh;
        capacity = n;
        count = 0;
        return n;
    }

    // The same with the slots left unset, for an array filled by Add and
    // read below its count only: the memory of a large block (the null
    // distribution of a hundred million permutations) is then touched only
    // as Add reaches it, and a run stopped early never pays for the rest.
    int Reallocate_uncleared(const int& n) {
        T* fresh = new T[n];
        delete[] block;
        block = fresh;
        capacity = n;
        count = 0;
        return n;
    }

    // Sorts the first count slots: the first element in the instance's order
    // goes to slot 0, then slots 1..count-1 are heap-sorted.
    void quickSortArray() { quickSortArray(never_stopped()); }
    // The same, asking `stopped()` as heapsort_1based does: false, the slots
    // in no useful order, when it answered true.
    template <class Stopped> bool quickSortArray(Stopped stopped) {
        if (count < 2) return true;
        int first = 0;
        for (int i = 1; i < count; ++i) {
            if (static_cast<unsigned>(i) % steps_between_stop_looks == 0 && stopped()) return false;
            if (sorts_before(block[i], block[first])) first = i;
        }
        if (first != 0) {
            T tmp = block[0];
            block[0] = block[first];
            block[first] = tmp;
        }
        return heapsort(count - 1, block, stopped);
    }

    template <class Stopped = never_stopped> bool heapsort(int n, T* a, Stopped stopped = Stopped()) {
        auto before = [](const T& u, const T& v) { return sorts_before(u, v); };
        return heapsort_1based(n, a, before, stopped);
    }

    T* block;
    int capacity;
    int initial_capacity;
    int count;
    int delta;
};

template <class T> class MY_TIArrayAsVector {
  public:
    // Room for size + 1 pointers. A size of no_table makes no table until the
    // first Add or Reallocate: an object made by the hundred thousand (one a
    // line of a sample block) costs no allocation for a table it may never use.
    static constexpr int32_t no_table = -1;
    MY_TIArrayAsVector(const int32_t& size, const int32_t& delta_)
        : table(size == no_table ? nullptr : new T*[size + 1]()), capacity(size + 1), count(0),
          initial_capacity(size + 1), delta(delta_) {}
    ~MY_TIArrayAsVector() {
        if (owns_elements) delete_elements();
        delete[] table;
    }
    MY_TIArrayAsVector(const MY_TIArrayAsVector&) = delete;
    MY_TIArrayAsVector& operator=(const MY_TIArrayAsVector&) = delete;

    // Reading a slot between the count and the capacity brings it into use;
    // an index at or beyond the capacity yields the spare slot, so that a
    // write through it goes nowhere else.
    T*& operator[](int i) {
        if (i < count) return table[i];
        if (i < capacity) {
            count = i + 1;
            return table[i];
        }
        return spare;
    }

    // Appends p; returns the new count, or 0 when the table could not grow.
    int Add(T* p) {
        if (count == capacity && !grow()) return 0;
        table[count] = p;
        return ++count;
    }

    void Flush() {
        if (owns_elements) delete_elements();
        count = 0;
    }

    // Removes slot i, deleting its element when the array owns it. INT_MAX
    // (what Find answers for "not found") changes nothing and gives 0.
    int Detach(const int& i) {
        if (i == INT_MAX) return 0;
        if (owns_elements) delete table[i];
        for (int k = i; k + 1 < count; ++k)
            table[k] = table[k + 1];
        table[--count] = nullptr;
        return 1;
    }

    // Removes in one pass the elements at the positions i for which drop(i)
    // holds, deleting them when the array owns them; the others keep their
    // order.
    template <class Drop> void remove_where(Drop drop) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (drop(i)) {
                if (owns_elements) delete table[i];
                continue;
            }
            table[kept++] = table[i];
        }
        for (int i = kept; i < count; ++i)
            table[i] = nullptr;
        count = kept;
    }

    // Position of the first element equal to *x; INT_MAX when there is none.
    int Find(const T* x) const {
        for (int i = 0; i < count; ++i)
            if (table[i] && *table[i] == *x) return i;
        return INT_MAX;
    }

    // A fresh table of n + 1 slots; elements are not deleted (owners flush first).
    int Reallocate(const int& n) {
        Reallocate_uncleared(n);
        clear_unused();
        return n + 1;
    }

    // The same without clearing the slots, for a caller that Adds the
    // elements at once: a table of a million loci is then written once, not
    // twice. The caller must call clear_unused() when it has added them, also
    // when it stops early.
    int Reallocate_uncleared(const int& n) {
        T** fresh = new T*[n + 1];
        delete[] table;
        table = fresh;
        capacity = n + 1;
        count = 0;
        return n + 1;
    }
    // Clears the slots from the count to the capacity.
    void clear_unused() { std::fill(table + count, table + capacity, nullptr); }

    template <class Stopped = never_stopped> bool heapsort(int n, T** a, Stopped stopped = Stopped()) {
        auto before = [](const T* u, const T* v) { return sorts_before(*u, *v); };
        return heapsort_1based(n, a, before, stopped);
    }

    T** table;
    int capacity;
    int count;
    int initial_capacity;
    int delta;
    T* spare = nullptr;
    int owns_elements = 1;

  protected:
    // Grows by the growth step, or by the capacity when that is more: a
    // table filled by Add is then copied a logarithmic number of times, not
    // once every step (samples and loci run to hundreds of thousands).
    bool grow() {
        const int step = std::max({delta, capacity, 1});
        if (step > INT_MAX - capacity) return false;
        T** fresh = new (std::nothrow) T*[capacity + step]();
        if (!fresh) return false;
        for (int i = 0; i < count; ++i)
            fresh[i] = table[i];
        delete[] table;
        table = fresh;
        capacity += step;
        return true;
    }

    void delete_elements() {
        for (int i = 0; i < count; ++i) {
            delete table[i];
            table[i] = nullptr;
        }
    }
};

template <class T> class MY_TISArrayAsVector : public MY_TIArrayAsVector<T> {
    using Base = MY_TIArrayAsVector<T>;

  public:
    MY_TISArrayAsVector(const int32_t& size, const int32_t& delta_) : Base(size, delta_) {}

    // Inserts p after every element that does not sort after it, so equal
    // elements keep their order of insertion; returns p's position (0 on
    // failure).
    int Add(T* p) {
        if (Base::Add(p) == 0) return 0;
        int k = this->count - 1;
        while (k > 0 && sorts_before(*this->table[k], *this->table[k - 1])) {
            T* tmp = this->table[k];
            this->table[k] = this->table[k - 1];
            this->table[k - 1] = tmp;
            --k;
        }
        return k;
    }

    // Empties the array and starts again from a table of the initial capacity.
    void Flush() {
        if (this->owns_elements) this->delete_elements();
        delete[] this->table;
        this->count = 0;
        this->table = new (std::nothrow) T*[this->initial_capacity]();
        this->capacity = this->table ? this->initial_capacity : 0;
    }
};
