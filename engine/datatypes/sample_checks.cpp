/*
 * Brings a sample's size and number of haplotypes into line with its entries and compares the
 * lengths of the entries' texts, answering 0 once something was reported.
 */
#include "sample_checks.h"

#include <cstdint>

int check_counts(PopGenetics& p, const char* place, const char* count_place, ErrorType count_severity) {
    const int entries = p.haplotypes.count;
    if (entries == 0) return 1;
    int result = 1;

    // Summed in 64 bits, so that many large counts cannot overflow an int.
    int64_t sum = 0;
    for (int i = 0; i < entries; ++i)
        sum += p.haplotypes.table[i]->count;
    if (p.sample_size > 0 && p.sample_size != static_cast<double>(sum)) {
        E.error(WARNING, place, 110);
        result = 0;
    }
    p.sample_size = static_cast<double>(sum);
    // A sum of 0 gives 1.0 instead of a division by zero.
    p.inverse_size = sum != 0 ? 1.0 / p.sample_size : 1.0;

    if (p.number_of_entries == 0 || (p.profile.GenotypicData && p.profile.GameticPhase)) {
        p.number_of_entries = entries;
    } else if (p.number_of_entries != entries) {
        // The declared number is kept here, not replaced.
        E.error(count_severity, count_place, 111);
        result = 0;
    }
    return result;
}

int check_text_lengths(const PopGenetics& p, int message, const char* place) {
    if (p.haplotypes.count == 0) return 1;
    const int length = p.haplotypes.table[0]->def->content.length();
    for (int i = 1; i < p.haplotypes.count; ++i)
        if (p.haplotypes.table[i]->def->content.length() != length) {
            E.error(WARNING, place, message);
            return 0;
        }
    return 1;
}
