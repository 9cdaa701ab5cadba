// ln n for the counts of a contingency table, as the Markov chains of the
// exact tests read them at every step: looked up below a bound, computed
// above it, so that a table of a billion gene copies or individuals needs no
// billion logarithms (8 bytes and a logarithm each). Both ways give the same
// double, std::log of the count.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

class LnOfCounts {
  public:
    // Ready for counts up to `largest` (the table's total, plus what a step
    // adds to a cell); false when the table cannot be allocated.
    bool fill(int64_t largest) {
        const int64_t size = largest + 1 < tabulated ? largest + 1 : tabulated;
        table_.reset(new (std::nothrow) double[size > 0 ? size : 1]);
        if (!table_) return false;
        size_ = size;
        table_[0] = 0.0;
        for (int64_t n = 1; n < size; ++n)
            table_[n] = std::log(static_cast<double>(n));
        return true;
    }
    bool ready() const { return table_ != nullptr; }
    double operator()(int n) const { return n < size_ ? table_[n] : std::log(static_cast<double>(n)); }

  private:
    // 512 KiB: the counts of ordinary tables are all looked up.
    static constexpr int64_t tabulated = int64_t(1) << 16;
    std::unique_ptr<double[]> table_;
    int64_t size_ = 0;
};
