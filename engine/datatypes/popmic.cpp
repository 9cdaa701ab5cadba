#include "popmic.h"

#include "../settings/settings.h"
#include "sample_checks.h"

PopulMicrosat::PopulMicrosat()
    : average_gene_diversity(0.0), sd_average_gene_diversity(0.0), distance_mode(1) {
    mean_pairwise_diff = mean_pairwise_diff_sd = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& read) : PopulMicrosat() {
    if (&read != this) Population::operator=(read);
}

PopulMicrosat::PopulMicrosat(const PopulMicrosat& other) : PopulMicrosat() {
    *this = other;
}

PopulMicrosat& PopulMicrosat::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulMicrosat& PopulMicrosat::operator=(const PopulMicrosat& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    average_gene_diversity = other.average_gene_diversity;
    sd_average_gene_diversity = other.sd_average_gene_diversity;
    distance_mode = other.distance_mode;
    mean_pairwise_diff = other.mean_pairwise_diff;
    mean_pairwise_diff_sd = other.mean_pairwise_diff_sd;
    return *this;
}

int PopulMicrosat::check_data() {
    return check_counts(*this, "PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR);
}
