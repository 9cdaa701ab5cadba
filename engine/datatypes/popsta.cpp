#include "popsta.h"

#include "../settings/settings.h"
#include "sample_checks.h"

PopulStandard::PopulStandard(const Population& read) {
    if (&read != this) Population::operator=(read);
}

PopulStandard::PopulStandard(const PopulStandard& other) : PopulStandard() {
    *this = other;
}

PopulStandard& PopulStandard::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulStandard& PopulStandard::operator=(const PopulStandard& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    average_gene_diversity = other.average_gene_diversity;
    sd_average_gene_diversity = other.sd_average_gene_diversity;
    mean_differences = other.mean_differences;
    sd_mean_differences = other.sd_mean_differences;
    return *this;
}

int PopulStandard::check_data() {
    return check_counts(*this, "PopulStandard::check_data()", "PopulStandard::check_data()", WARNING);
}
