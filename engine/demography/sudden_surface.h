// The sum of squared deviations between the class frequencies of a mismatch
// distribution and the sudden expansion's expected mismatch, as a surface
// over (theta0, theta1, tau), with what a search from several starts needs:
// the valleys of a coarse grid over the parameters, and descents that keep a
// trial only when it lowers the sum.
//
// A mismatch distribution with more than one mode (an excess of identical
// pairs besides a wave, or two waves) gives the surface a valley for each,
// and a search ends in the valley of its start. The surface is evaluated
// with recurrences and tables rather than a power and a factorial per term,
// so that a dozen descents cost about what one pattern search of the fit
// does.
#pragma once

#include <array>

class SuddenExpansionSurface {
  public:
    // theta0 > 0, tau > 0, theta0 <= theta1.
    struct Point {
        double theta0, theta1, tau;
    };
    // The smallest theta0 and tau of a point, and the largest theta1, as the
    // fit takes them.
    static constexpr double smallest = 1e-7;
    static constexpr double largest_theta1 = 99999.0;
    // The nearest point of the domain.
    static Point inside(Point p);

    // The frequencies y of classes 1 .. n - 1, class k holding x[k]
    // differences (up to 511).
    void set(const double* x, const double* y, int n);
    double ssd(const Point& p);

    // The valleys of a grid over tau (up to 16 values across the classes),
    // theta0 and theta1 (multiples of the mean number of differences): the
    // points no higher than their neighbours along any axis, lowest first,
    // at most `wanted`, into starts; their number.
    int grid_valleys(Point* starts, int wanted);

    // A descent in progress: its point, its steps (theta0, the logarithm of
    // theta1, tau) and the way each parameter last moved, the sum at its
    // point and its iterations.
    struct Descent {
        Point at;
        double step[3];
        double direction[3];
        double ssd;
        int iterations;
    };
    Descent start(const Point& from);
    // Moves one parameter at a time by its step, each way, keeping a move
    // that lowers the sum (the step then doubles) and halving the step
    // otherwise, until every step is at most `precision` (true) or the
    // descent has made `limit` iterations in all (false).
    bool descend(Descent& d, double precision, int limit);

  private:
    static constexpr int room = 512;
    // sum over j <= i of poisson[j] F[i - j], for every class i.
    void convolve(const double* F, double* into) const;
    // The sum of squares of the model F(theta1) + kept (conv0 - conv1), or
    // F(theta1) + kept conv0 without conv1.
    double deviations(const double* with_theta1, double kept, const double* conv0, const double* conv1) const;
    // The Poisson(tau) probabilities of 0 .. top differences.
    void poisson_of(double tau);

    const double* y_ = nullptr;
    int n_ = 0;
    // The number of differences of each class, and the highest.
    std::array<int, room> differences_{};
    int top_ = 0;
    double mean_ = 0.0;
    std::array<double, room> poisson_{}, geometric0_{}, geometric1_{}, difference_{}, conv0_{};
};
