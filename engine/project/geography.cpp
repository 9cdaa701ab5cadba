// The geography of a sample set: coordinates rescaled to the unit square,
// grid and great-circle distances between the samples, and the crossing of
// two segments; and the per-sample callbacks of a samples-section writer.
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "../datamodel/pheno.h"
#include "../settings/glbobj.h"
#include "sample.h"

namespace {
// The value of pi the stored geographic results were computed with.
constexpr double coarse_pi = 3.141592;
// Mean radius of the Earth, in kilometres.
constexpr double earth_radius_km = 6371.03;

// The unit vector of a point given by longitude and latitude in degrees.
void unit_vector(double longitude, double latitude, double v[3]) {
    const double lon = longitude * coarse_pi / 180.0;
    const double lat = latitude * coarse_pi / 180.0;
    v[0] = std::cos(lat) * std::cos(lon);
    v[1] = std::cos(lat) * std::sin(lon);
    v[2] = std::sin(lat);
}

// The central angle, in radians, between two points on the sphere.
double central_angle(const Population& a, const Population& b) {
    double u[3], v[3];
    unit_vector(a.coordinate_x, a.coordinate_y, u);
    unit_vector(b.coordinate_x, b.coordinate_y, v);
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const double norms = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                         std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Rounding may carry the cosine of two close points past 1.
    const double c = std::fmax(-1.0, std::fmin(1.0, dot / norms));
    if (c == 0.0) return 1.5707963267948966;
    const double angle = std::atan(std::sqrt(1.0 / (c * c) - 1.0));
    return c < 0.0 ? coarse_pi - angle : angle;
}

// City-block distance; exactly 0 for points closer than 1e-7 on both axes.
double grid_distance(const Population& a, const Population& b) {
    const double dy = std::fabs(a.coordinate_y - b.coordinate_y);
    const double dx = std::fabs(a.coordinate_x - b.coordinate_x);
    return (dy < 1e-7 && dx < 1e-7) ? 0.0 : dy + dx;
}

double great_circle_km(const Population& a, const Population& b) {
    const bool same = a.coordinate_x == b.coordinate_x && a.coordinate_y == b.coordinate_y;
    return same ? 0.0 : central_angle(a, b) * earth_radius_km;
}
} // namespace

double Samples::normalize_data(double x, double lo, double hi) {
    // A range of zero width leaves every value at its lower end.
    if (hi == lo) return 0.0;
    return (x - lo) / (hi - lo);
}

void Samples::normalize_coord() {
    double min_x = 0.0, max_x = 0.0, min_y = 0.0, max_y = 0.0;
    for (int i = 0; i < samples.count; ++i) {
        const Population& p = *samples.table[i];
        min_x = std::fmin(min_x, p.coordinate_x);
        max_x = std::fmax(max_x, p.coordinate_x);
        min_y = std::fmin(min_y, p.coordinate_y);
        max_y = std::fmax(max_y, p.coordinate_y);
    }
    for (int i = 0; i < samples.count; ++i) {
        Population& p = *samples.table[i];
        p.coordinate_x = normalize_data(p.coordinate_x, min_x, max_x);
        p.coordinate_y = normalize_data(p.coordinate_y, min_y, max_y);
        aos() << p.location_label << " " << p.coordinate_y << " " << p.coordinate_x << std::endl;
    }
}

void Samples::fill_geographic_distances(double (*distance)(const Population&, const Population&)) {
    const int n = samples.count;
    geographic_distances.initializeMatrixAndArrays(n);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            geographic_distances(i, j) = distance(*samples.table[i], *samples.table[j]);
    write_geographic_distances();
}

void Samples::calc_geo_dist_on_grid() {
    fill_geographic_distances(grid_distance);
}

void Samples::calc_geo_dist() {
    fill_geographic_distances(great_circle_km);
}

void Samples::write_geographic_distances() const {
    std::ofstream out("dgeo.txt", std::ios::trunc);
    out << "Geographic distances\n";
    for (int i = 1; i < geographic_distances.dimension(); ++i)
        for (int j = 0; j < i; ++j)
            out << geographic_distances(i, j) << "\n";
}

void Samples::read_geo_dist() {}

void Samples::read_gen_dist() {}

int Samples::intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    // A vertical line takes a slope so steep that no other line matches it.
    constexpr double vertical = 1e10;
    const bool vertical1 = x1 == x2, vertical2 = x3 == x4;
    if (vertical1 && vertical2) return 0;
    const double a1 = vertical1 ? vertical : (y2 - y1) / (x2 - x1);
    const double a2 = vertical2 ? vertical : (y4 - y3) / (x4 - x3);
    if (std::fabs(a1 - a2) < 1e-7) return 0;
    const double b1 = y1 - a1 * x1, b2 = y3 - a2 * x3;
    double x, y;
    if (vertical1) {
        x = x1;
        y = a2 * x + b2;
    } else if (vertical2) {
        x = x3;
        y = a1 * x + b1;
    } else {
        x = (b2 - b1) / (a1 - a2);
        y = a1 * x + b1;
    }
    return std::fmin(x3, x4) <= x && x <= std::fmax(x3, x4) && std::fmin(y3, y4) <= y && y <= std::fmax(y3, y4)
               ? 1
               : 0;
}

std::ostream& Print(Population& p, void* stream) {
    std::ostream& out = *static_cast<std::ostream*>(stream);
    out << "\t\tSampleName=\"" << p.name << "\"\n";
    const double size = p.profile.GenotypicData ? p.sample_size / 2 : p.sample_size;
    out << "\t\tSampleSize=" << static_cast<int64_t>(size) << "\n";
    out << "\t\tSampleData={" << "\n";
    if (p.profile.GenotypicData && p.phenotypes.count > 0) {
        for (int i = 0; i < p.phenotypes.count; ++i)
            out << *p.phenotypes.table[i];
    } else {
        for (int i = 0; i < p.haplotypes.count; ++i) {
            const PHaploDef* e = p.haplotypes.table[i];
            out << std::setw(16) << (e->def ? e->def->id.c_str() : "ERROR") << std::setw(10) << e->count
                << std::endl;
        }
    }
    out << "\t\t}" << std::endl;
    return out;
}

std::ostream& PrintName(Population& p, void* stream) {
    return *static_cast<std::ostream*>(stream) << p.name;
}
