// The distance between two rows of an AMOVA's distance matrix, from its
// dense copy where one was made: the per-individual loops of the permutation
// tests read one cell per individual and permutation, and the narrow packed
// triangle saves the matrix's own access on each.
#pragma once

#include <cstddef>
#include <utility>

#include "../project/dmat.h"
#include "amova.h"

template <class T> inline double packed_distance(const T* triangle, int a, int b) {
    if (a < b) std::swap(a, b);
    return static_cast<double>(triangle[static_cast<std::size_t>(a) * (a + 1) / 2 + b]);
}

// The same of a triangle of codes into a table of values.
template <class T> inline double coded_distance(const T* triangle, const double* values, int a, int b) {
    if (a < b) std::swap(a, b);
    return values[triangle[static_cast<std::size_t>(a) * (a + 1) / 2 + b]];
}

// Row h of a packed triangle of codes (h(h + 1)/2 on), read as distances.
template <class T> struct CodedRow {
    const T* row;
    const double* values;
    double operator[](int k) const { return values[row[k]]; }
};
template <class T> inline CodedRow<T> coded_row(const T* triangle, const double* values, int h) {
    return {triangle + static_cast<std::size_t>(h) * (h + 1) / 2, values};
}

// body(distance) with distance(a, b) the distance between rows a and b; the
// cells of the copy hold the matrix's values exactly, so every way gives the
// same sums.
template <class Body> auto with_distances(const DenseDistances& dense, const DistMat& matrix, Body body) {
    if (const double* v = dense.values) {
        if (dense.bytes)
            return body([t = dense.bytes, v](int a, int b) { return coded_distance(t, v, a, b); });
        if (dense.shorts)
            return body([t = dense.shorts, v](int a, int b) { return coded_distance(t, v, a, b); });
    }
    if (dense.bytes) return body([t = dense.bytes](int a, int b) { return packed_distance(t, a, b); });
    if (dense.shorts) return body([t = dense.shorts](int a, int b) { return packed_distance(t, a, b); });
    if (dense.floats) return body([t = dense.floats](int a, int b) { return packed_distance(t, a, b); });
    if (dense.doubles) return body([t = dense.doubles](int a, int b) { return packed_distance(t, a, b); });
    return body([&matrix](int a, int b) { return matrix(a, b); });
}
