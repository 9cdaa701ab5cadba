// The generated sample of the estimation benchmarks: 500 individuals of
// unknown phase typed at 10 biallelic loci, the frequency of the first allele
// rising from 0.5 to 0.9 along the loci, drawn from a fixed seed.
#pragma once

#include "datamodel/alldb.h"
#include "datamodel/pheno.h"
#include "foundation/public.h"

struct GeneratedSample {
    static constexpr int individuals = 500;
    static constexpr int loci = 10;

    TAlleleDB alleles;
    TPhenDB phenotypes;

    GeneratedSample() {
        initialize_ran3(-20240611);
        int32_t one = 1;
        double p[loci];
        for (int l = 0; l < loci; ++l) {
            p[l] = 0.5 + 0.4 * l / (loci - 1);
            alleles.InsertAllPos(l, my_string("1"), 0.0);
            alleles.InsertAllPos(l, my_string("2"), 0.0);
        }
        for (int i = 0; i < individuals; ++i) {
            TPopHaplotype g[2];
            for (TPopHaplotype& gamete : g)
                for (int l = 0; l < loci; ++l)
                    gamete.alleles.Add(alleles.loci.table[l]->alleles.table[ran3(&one) < p[l] ? 0 : 1]);
            phenotypes.Add(new TPhenotype(&g[0], &g[1], i));
        }
        phenotypes.convert_freq_to_real();
    }
};
