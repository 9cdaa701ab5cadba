/*
 * Sets the relative rates of the sites, gamma draws or a block of special sites, and divides them
 * by their sum. Both build and get_new_rates set count before draw, which reads it along with n
 * and the array.
 */
#include "mutation.h"

#include <climits>
#include <new>
#include <ostream>

#include "../settings/settings_reporter.h"
#include "public.h"

namespace {

// Integer part of n * fraction + 1, held within the range of int.
int special_sites(int n, double fraction) {
    const double sites = n * fraction + 1.0;
    // Written as a negation so that a NaN also ends here instead of reaching the cast; 10 sites
    // and a fraction of 0.25 give 3.5, hence 3.
    if (!(sites > INT_MIN)) return INT_MIN;
    if (sites >= INT_MAX) return INT_MAX;
    return static_cast<int>(sites);
}

} // namespace

GammaRates::~GammaRates() {
    delete[] rates;
}

void GammaRates::draw(const double& shape, const double& special_rate) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double rate;
        if (shape > 0.0)
            rate = gamma_dev(shape);
        else
            rate = i < count ? special_rate : 1.0;
        rates[i] = rate;
        sum += rate;
    }
    for (int i = 0; i < n; ++i)
        rates[i] /= sum;
}

int GammaRates::build(int sites, const double& shape, const double& special_rate, const double& fraction) {
    a = shape;
    b = special_rate;
    n = sites;
    count = special_sites(sites, fraction);
    if (sites == 0) return 0;

    delete[] rates;
    rates = sites > 0 ? new (std::nothrow) double[sites] : nullptr;
    if (!rates) {
        n = 0;
        aos() << "\nGammaRates::build(const int n, const double& a): unable to allocate memory\n";
        return 0;
    }
    draw(shape, special_rate);
    return n;
}

int GammaRates::get_new_rates(int sites, const double& shape, const double& special_rate,
                              const double& fraction) {
    count = special_sites(sites, fraction);
    // After a failed allocation n is 0, so a later call for a positive number of sites comes
    // through here and tries again.
    if (sites != n) {
        build(sites, shape, special_rate, fraction);
        return n;
    }
    if (sites > 0) draw(shape, special_rate);
    return sites;
}
