// Relative mutation rates of the sites of a simulated sequence.
#pragma once

// Either gamma-distributed rates of shape a (a > 0) or, without a shape, a
// block of `count` first sites with rate b and the other sites with rate 1.
// The rates are normalised to sum to 1 over the n sites, so that a mutation
// falls on site i with probability rates[i].
class GammaRates {
  public:
    GammaRates() = default;
    ~GammaRates();
    GammaRates(const GammaRates&) = delete;
    GammaRates& operator=(const GammaRates&) = delete;

    // Draws new rates for n sites into a fresh array. 0 when n is 0 (the
    // previous array is kept) or when the array cannot be allocated (n is
    // then 0 and there is no array); n otherwise.
    int build(int n, const double& a, const double& b, const double& fraction);
    // Draws new rates, in place when the number of sites is unchanged (the
    // stored a and b are then left as they were) and through build
    // otherwise. Returns the number of sites.
    int get_new_rates(int n, const double& a, const double& b, const double& fraction);

    double* rates = nullptr;
    double a = 0.0;
    double b = 1.0;
    // Sites that get rate b: the integer part of n * fraction + 1.
    int count = 1;
    int n = 0;

  private:
    void draw(const double& a, const double& b);
};
