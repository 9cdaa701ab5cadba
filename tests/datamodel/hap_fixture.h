// Small builders of alleles, haplotypes and phenotypes for the tests of the
// candidate-haplotype and phenotype lists.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "datamodel/alldb.h"
#include "datamodel/hpopdb.h"
#include "datamodel/pheno.h"

inline std::string str_of(const my_string& s) {
    return s.c_str();
}

// The allele `name` at locus i of db, created when absent (loci are created
// in order: i is at most the number of loci).
inline TAllele* allele(TAlleleDB& db, int i, const std::string& name) {
    int pos = i < db.loci.count ? db.loci.table[i]->find_allele_pos_by_name(my_string(name.c_str())) : -1;
    if (pos < 0) pos = db.InsertAllPos(i, my_string(name.c_str()), 0.0);
    return db.loci.table[i]->alleles.table[pos];
}

// A haplotype with one allele per character of `names` (locus k gets the k-th
// character), with identifier id and frequency f.
inline TPopHaplotype hap(TAlleleDB& db, const std::string& names, double f = 0.0,
                         const char* id = "UNKNOWN") {
    TPopHaplotype h;
    h.id = id;
    h.freq = f;
    for (int k = 0; k < static_cast<int>(names.size()); ++k)
        h.alleles.Add(allele(db, k, std::string(1, names[k])));
    return h;
}

// The allele names of h, joined without separator.
inline std::string names(const TPopHaplotype& h) {
    std::string s;
    for (int l = 0; l < h.alleles.count; ++l)
        s += h.alleles.table[l] ? h.alleles.table[l]->name.c_str() : "-";
    return s;
}

// The names of every candidate of db, in list order.
inline std::vector<std::string> listing(const TPopHaploDB& db) {
    std::vector<std::string> out;
    for (int i = 0; i < db.candidates.count; ++i)
        out.push_back(names(*db.candidates.table[i]));
    return out;
}

inline double freq_of(const TPopHaploDB& db, const std::string& alleles) {
    for (int i = 0; i < db.candidates.count; ++i)
        if (names(*db.candidates.table[i]) == alleles) return db.candidates.table[i]->freq;
    return -1.0;
}

// A phenotype whose gametes carry the alleles named by g1 and g2, one
// character per locus, in the phase as read.
inline TPhenotype* pheno(TAlleleDB& db, const std::string& g1, const std::string& g2, double count = 1.0,
                         const char* id = "ind") {
    TPhenotype* p = new TPhenotype;
    p->id = id;
    p->count = count;
    p->set_pseudo_hapl(hap(db, g1), 0);
    p->set_pseudo_hapl(hap(db, g2), 1);
    return p;
}

// The genotypes of p as "first/second" allele-name pairs, in list order.
inline std::vector<std::string> genotype_list(const TPhenotype& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.genotypes.count; ++i)
        out.push_back(names(*p.genotypes.table[i]->first) + "/" + names(*p.genotypes.table[i]->second));
    return out;
}

// How often each allele occurs, by address.
inline std::map<const TAllele*, int> tally(const std::vector<const TAllele*>& alleles) {
    std::map<const TAllele*, int> counts;
    for (const TAllele* a : alleles)
        ++counts[a];
    return counts;
}
