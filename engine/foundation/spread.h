// The mean of weighted values and the sum of their squared deviations from
// it, taken in two passes over the values less their mean (the corrected
// two-pass algorithm of Chan, Golub and LeVeque 1983). The one-pass form
// sum(x^2) - sum(x)^2 / n subtracts two numbers of the order of n mean^2: for
// values far from 0 and close to one another (gene copies of a billion per
// locus, a large offset) it keeps only their rounding, or goes negative.
#pragma once

struct Spread {
    // Sum of the weights (the number of values when every weight is 1).
    double weight = 0.0;
    double mean = 0.0;
    // Sum of weight * (value - mean)^2; never negative.
    double squares = 0.0;
};

// for_each(visit) calls visit(value, weight) for every value, the same
// values in the same order each time it is called (twice). No value: weight,
// mean and squares 0.
template <class ForEach> Spread spread_of(ForEach for_each) {
    Spread r;
    double sum = 0.0;
    for_each([&](double x, double w) {
        sum += w * x;
        r.weight += w;
    });
    if (!(r.weight > 0.0)) return r;
    r.mean = sum / r.weight;
    // The deviations sum to 0 in exact arithmetic; what they sum to here
    // takes the rounding of the mean back out.
    double squares = 0.0, deviations = 0.0;
    for_each([&](double x, double w) {
        const double d = x - r.mean;
        squares += w * d * d;
        deviations += w * d;
    });
    squares -= deviations * deviations / r.weight;
    r.squares = squares > 0.0 ? squares : 0.0;
    return r;
}
