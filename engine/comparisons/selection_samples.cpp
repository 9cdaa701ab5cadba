// Simulated sample sets of the scan for loci under selection: mutations on a
// structured genealogy, the tips read back as samples of the observed data
// type, and the accumulation of simulated loci into one multi-locus set for
// the generated projects.
#include <cstdint>
#include <cstdio>
#include <new>

#include "../datatypes/popdna.h"
#include "../datatypes/popmic.h"
#include "../datatypes/poprflp.h"
#include "../datatypes/popsta.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"

// Gives each simulated locus its mutations on the current tree. Two- and four-state data get
// exactly one mutation, on a branch picked by getRootNodeForMutation; the other types go through
// add_mutations with rate mu. The result is a pointer to the member last_mutation_result, so the
// next call overwrites what an earlier pointer shows; 0 is also the answer when the call is
// refused.
int* Samples::sprinkle_mutations(double const& mu, int const& nsites, Mut_Type const& type, double const& gamma,
                                 double const& b, double const& fraction, double const& ts_ratio,
                                 int const& bounded) {
    // The hit counters are static and shared by all nodes, and their length is fixed by the first
    // call that fills them. A later call with another number of sites is refused with a warning
    // and leaves the counters as they were.
    if (TNode::hits.count > 0 && TNode::hits.count != nsites) {
        E.error(WARNING, "Samples::sprinkle_mutations()", 177);
        last_mutation_result = 0;
        return &last_mutation_result;
    }
    // The block only grows here; its counters are then zeroed on each call, so hits of the
    // previous locus do not add to this one.
    if (TNode::hits.capacity < nsites && !TNode::hits.Resize(nsites)) throw std::bad_alloc();
    for (int i = 0; i < nsites; ++i)
        TNode::hits.block[i] = 0;
    TNode::hits.count = nsites;
    // A gamma of 0 leaves mut_rates untouched. Otherwise the first call builds the rates and later
    // ones draw new values into the existing object.
    if (gamma != 0.0) {
        if (TNode::mut_rates.rates)
            TNode::mut_rates.get_new_rates(nsites, gamma, b, fraction);
        else
            TNode::mut_rates.build(nsites, gamma, b, fraction);
    }
    last_mutation_result = 0;
    // The bounds must hold before the root is indexed: a binary tree of n tips has 2n - 1 nodes
    // with the root last, so 4 tips put it at index 6, while no tips would give index -2.
    if (tree.num_tips < 1 || tree.num_tips > tree.allocated_tips) return &last_mutation_result;
    TNode& root = tree.nodes[2 * tree.num_tips - 2];
    int32_t seed = 1;
    if (type == TWO_STATE || type == FOUR_STATE) {
        root.count_desc();
        // Both lists are static and outlive the call, so they are emptied before each choice of a
        // branch, here and again before the second attempt.
        TTree::nodeWeights.count = 0;
        TTree::matchingNodes.count = 0;
        const settings* run = profile.RunSettings;
        const double min_freq = run ? run->MinDafFreq : 0.0;
        TNode* mutated = tree.getRootNodeForMutation(0, min_freq);
        int state = 0;
        // When no branch satisfies the minimum frequency, the choice is repeated with a minimum of
        // 0.0, and the mutation is then added with state 2 in place of 0.
        if (!mutated) {
            TTree::nodeWeights.count = 0;
            TTree::matchingNodes.count = 0;
            mutated = tree.getRootNodeForMutation(0, 0.0);
            state = 2;
        }
        // A tree of one tip has no branch: its one gene copy keeps state 0.
        if (!mutated) mutated = &root;
        root.new_Add_SNP_Mutation(0, mutated, state, state);
        last_mutation_result = 1;
    } else {
        last_mutation_result = root.add_mutations(mu, &seed, 0, nsites, type, gamma, ts_ratio, bounded, 0.0);
    }
    return &last_mutation_result;
}

namespace {

// The allele text of a simulated sequence and its haplotype identifier.
// False when a state cannot be written (error 210 reported). `missing` is the
// project's missing-data character, which no allele may be written as.
bool allele_text(const myVectInt& sequence, Mut_Type model, char missing, my_string& text, my_string& id) {
    // The text and identifier are built by one of three encodings, chosen by the model and, for
    // infinite alleles, by whether a locus separator is set.
    text = "";
    const int sites = sequence.size;
    char buffer[32];
    if (model == TWO_STATE || model == FOUR_STATE) {
        if (model == TWO_STATE) {
            // A single site that is not 1 makes the whole allele "0", and so does an empty
            // sequence: sites 1, 1 give "1", sites 1, 0 give "0".
            bool all_one = sites > 0;
            for (int i = 0; i < sites; ++i)
                if (sequence.data[i] != 1) all_one = false;
            text = all_one ? "1" : "0";
        } else {
            // The last site alone decides the base; an empty sequence or a state outside 1 to 3
            // reads as A.
            const int last = sites > 0 ? sequence.data[sites - 1] : 0;
            text = last == 1 ? "G" : last == 2 ? "C" : last == 3 ? "T" : "A";
        }
        std::snprintf(buffer, sizeof buffer, "%d", sites > 0 ? sequence.data[0] : 0);
        id = buffer;
        return true;
    }
    // Without a separator each site must fit in one character, since locus_allele later finds a
    // locus by its character position.
    if (model == INFINITE_ALLELE && ProfileSettings::LocusSeparator == 0) {
        for (int i = 0; i < sites; ++i) {
            const int state = sequence.data[i];
            // The limit keeps state + '0' within one byte: 200 + 48 is 248.
            if (state > 200) {
                E.error(ERROR, "Samples::readPopDataFromSims sample()", 210);
                return false;
            }
            // State 0 becomes '0' and state 17 becomes 'A'. States 15 and 44 would come out as '?'
            // and a backslash, so they get characters of their own.
            char c = state == 15 ? '+' : state == 44 ? '$' : static_cast<char>(state + '0');
            // Read back, the missing-data character would be no allele; '?'
            // is free, state 15 being written '+'.
            if (c == missing) c = '?';
            text += c;
        }
        id = "";
        if (sites > 0) id += text[0];
        return true;
    }
    for (int i = 0; i < sites; ++i) {
        // The offset of 200 keeps states down to -200 from being written with a minus sign: -5
        // becomes "195". The blank after each number separates the sites, while the identifier
        // below takes the first state without the offset.
        std::snprintf(buffer, sizeof buffer, "%d ", sequence.data[i] + 200);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", sites > 0 ? sequence.data[0] : 0);
    id = buffer;
    return true;
}

// The identifier alone decides a match, so the content stored with the first definition of an id
// stands for later ones too. Samples reading the same list thereby share one definition per
// haplotype.
HaploDef* definition_by_id(Haplo_DB& list, const my_string& id, const my_string& content) {
    for (int i = 0; i < list.definitions.count; ++i)
        if (list.definitions.table[i]->id == id) return list.definitions.table[i];
    HaploDef* def = new HaploDef;
    def->id = id;
    def->content = content;
    def->dist_mat_index = -1;
    list.definitions.Add(def);
    return def;
}

// The sample class follows the mutation model, with PopulStandard for any model not named. The new
// object passes to the caller.
Population* typed_copy(const Population& plain, Mut_Type model) {
    switch (model) {
    case STEPWISE:
        return new PopulMicrosat(plain);
    case TWO_STATE:
        return new PopulRFLP(plain);
    case FOUR_STATE:
        return new PopulDNA(plain);
    default:
        return new PopulStandard(plain);
    }
}

// The gene copies of one sample from tips first .. first + n - 1. False
// when the reading must stop (reported).
bool read_sample_tips(TTree& tree, int first, int n, Population& sample, Haplo_DB& list, Mut_Type model,
                      char missing, bool genotypic, const char* place) {
    // One return serves two cases: an empty sample counts as read, while a range past the last tip
    // stops the reading. With 10 tips, first 8 and n 3 reach 11 and give false. The sum is taken
    // in 64 bits so that it cannot overflow.
    if (n <= 0 || int64_t{first} + n > tree.num_tips) return n <= 0;
    if (!tree.nodes[first].sequence || tree.nodes[first].sequence->size <= 0) return true;
    // Haplotypic data merge equal tips, so that one distinct tip stands for hapl_count copies.
    // Genotypic data need each tip by itself, because neighbours are paired into individuals;
    // hence every tip is marked distinct with a count of 1.
    if (!genotypic) {
        tree.compute_hapl_freq(first, n);
    } else {
        for (int t = first; t < first + n; ++t) {
            tree.nodes[t].is_distinct = true;
            tree.nodes[t].hapl_count = 1;
        }
    }
    TPhenotype individual;
    individual.id = "simGen";
    individual.count = 1.0;
    my_string text, id;
    int sum = 0;
    for (int t = first; t < first + n; ++t) {
        const TNode& tip = tree.nodes[t];
        if (!tip.is_distinct) continue;
        if (!tip.sequence || !allele_text(*tip.sequence, model, missing, text, id)) return false;
        sum += tip.hapl_count;
        if (!genotypic) {
            HaploDef* def = definition_by_id(list, id, text);
            // Tips at even offsets fill the first text and wait for the odd one after them, which
            // completes the individual and stores a copy. With 4 tips, offsets 0 and 1 form one
            // individual, 2 and 3 the next.
            sample.haplotypes.Add(new PHaploDef{def, tip.hapl_count});
        } else if ((t - first) % 2 == 0) {
            individual.text1 = text;
        } else {
            individual.text2 = text;
            sample.phenotypes.Add(new TPhenotype(individual));
        }
    }
    // The counts of the distinct tips must account for every gene copy: haplotypes of 4 and 2
    // copies are right for n = 6, and another total means that the merging went wrong.
    if (sum != n) {
        E.error(ERROR, place, 147);
        return false;
    }
    sample.number_of_entries = genotypic ? n : sample.haplotypes.count;
    return true;
}

} // namespace

namespace {

// Tips carry no sample label, so they are dealt out by position: sizes 10, 20 and 5 start at tips
// 0, 10 and 30. The order given must therefore be the one the tree was simulated with. On a failed
// sample the function returns early, keeping the samples already added and leaving the set's
// profile unset.
void read_simulated_samples(Samples& set, const Samples& observed, const Population* const* order, int count,
                            Haplo_DB& list, TAlleleDB* alleles, Mut_Type model, bool genotypic,
                            const char* place) {
    int first = 0;
    for (int j = 0; j < count; ++j) {
        const Population& source = *order[j];
        const int n = static_cast<int>(source.sample_size);
        Population plain;
        plain.name = source.name;
        const bool read = read_sample_tips(set.tree, first, n, plain, list, model, observed.profile.MissingData,
                                           genotypic, place);
        if (!read) return;
        plain.sample_size = n;
        plain.profile = observed.profile;
        plain.profile.GenotypicData = genotypic ? 1 : 0;
        plain.sample_index = set.samples.count;
        plain.allele_db = alleles;
        Population* typed = typed_copy(plain, model);
        // Set again on the typed copy, so that these two hold whatever its constructor takes over
        // from plain.
        typed->allele_db = alleles;
        typed->sample_index = set.samples.count;
        set.samples.Add(typed);
        first += n;
    }
    set.profile = observed.profile;
}
} // namespace

void Samples::readPopDataFromSims(Samples const& observed, Haplo_DB& haplotypes, TAlleleDB* alleles,
                                  Mut_Type const& model, bool genotypic) {
    read_simulated_samples(*this, observed, observed.samples.table, observed.samples.count, haplotypes, alleles,
                           model, genotypic, "Samples::readPopDataFromSims()");
}

// Takes the samples group by group instead of in their observed order: with groups (A, C) and (B),
// the tips are read as A, C, B.
void Samples::readPopDataFromSims(Samples const& observed, Structure const& structure, Haplo_DB& haplotypes,
                                  TAlleleDB* alleles, Mut_Type const& model, bool genotypic) {
    MY_TIArrayAsVector<Population> order(20, 20);
    // The list only borrows populations that the structure's groups also point to; owning them
    // would delete them when this local list ends.
    order.owns_elements = 0;
    for (int g = 0; g < structure.NbGroups && structure.groups; ++g) {
        const MY_TIArrayAsVector<Population>* members = structure.groups[g];
        for (int m = 0; members && m < members->count; ++m)
            order.Add(members->table[m]);
    }
    read_simulated_samples(*this, observed, order.table, order.count, haplotypes, alleles, model, genotypic,
                           "Samples::readPopDataFromSims sample()");
}

namespace {
// The allele of locus k in an allele text: the k-th field between
// separators, or the k-th character without a separator.
my_string locus_allele(const my_string& text, int k) {
    my_string allele;
    const char separator = ProfileSettings::LocusSeparator;
    if (!separator) {
        if (k < text.length()) allele += text[k];
        return allele;
    }
    int field = 0;
    bool inside = false;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text[i];
        // Blanks and tabs separate fields as well, and a run of them counts once because the field
        // number advances only on leaving a field. For k = 1 in "201 198 " the first blank moves
        // to field 1, "198" is collected, and the next blank ends the search.
        const bool blank = c == separator || c == ' ' || c == '\t';
        if (blank) {
            if (inside) ++field;
            inside = false;
            if (field > k) break;
            continue;
        }
        inside = true;
        if (field == k) allele += c;
    }
    return allele;
}

// The allele of locus k of a haplotype definition, as allele name when its
// allele vector is built, else from its text.
my_string definition_allele(const HaploDef& def, int k) {
    if (k < def.alleles.count && def.alleles.table[k]) return def.alleles.table[k]->name;
    return locus_allele(def.content, k);
}

// The separator follows every allele, the last included, which locus_allele reads without seeing
// an extra field.
void append_allele(my_string& text, const my_string& allele) {
    text += allele;
    if (ProfileSettings::LocusSeparator) text += ProfileSettings::LocusSeparator;
}
} // namespace

// The first call, recognised by an empty set, creates the populations and individuals; later calls
// append one allele to each text. Calls are matched purely by position, so each simulated set must
// bring its samples and gene copies in the same order.
void Samples::addLocus(Samples const& simulated, int locusIndex, int lociPerPass, bool genotypic) {
    if (&simulated == this) return;
    // Fixed before the loop, because adding the first population would otherwise end the first
    // call's treatment after one sample.
    const bool first_call = samples.count == 0;
    if (first_call) profile = simulated.profile;
    const int width = lociPerPass > 0 ? lociPerPass : 1;
    for (int j = 0; j < simulated.samples.count; ++j) {
        const Population& source = *simulated.samples.table[j];
        if (first_call) {
            Population* copy = new Population;
            *copy = source;
            // Genotypic individuals are kept from the copy for their identifiers and counts, and
            // their texts are emptied below. Haplotypic ones are built anew from the gene copies.
            copy->haplotypes.Flush();
            if (!genotypic) copy->phenotypes.Flush();
            samples.Add(copy);
        }
        if (j >= samples.count) break;
        Population& target = *samples.table[j];
        if (genotypic) {
            for (int i = 0; i < target.phenotypes.count && i < source.phenotypes.count; ++i) {
                TPhenotype& individual = *target.phenotypes.table[i];
                const TPhenotype& from = *source.phenotypes.table[i];
                if (first_call) {
                    individual.text1 = "";
                    individual.text2 = "";
                    // Room for four characters per locus, so 100 loci reserve 400; this only
                    // spares regrowth and does not limit the text.
                    individual.text1.reserve(4 * width);
                    individual.text2.reserve(4 * width);
                }
                append_allele(individual.text1, locus_allele(from.text1, locusIndex));
                append_allele(individual.text2, locus_allele(from.text2, locusIndex));
            }
            continue;
        }
        // Haplotypic data: the gene copies in entry order, paired into
        // individuals.
        int copy_number = 0;
        TPhenotype individual;
        individual.id = "simPhen";
        individual.count = 1.0;
        for (int e = 0; e < source.haplotypes.count; ++e) {
            const PHaploDef& entry = *source.haplotypes.table[e];
            if (!entry.def) continue;
            const my_string allele = definition_allele(*entry.def, locusIndex);
            for (int c = 0; c < entry.count; ++c, ++copy_number) {
                // Copies 0 and 1 form individual 0, copies 2 and 3 individual 1. Entries of 3 and
                // 1 copies thus give one individual with the first allele twice and one with both
                // alleles.
                const int i = copy_number / 2;
                if (first_call) {
                    // An individual is created at its first copy, so an odd total leaves the last
                    // one with an empty second text.
                    if (copy_number % 2 == 0) {
                        TPhenotype* fresh = new TPhenotype(individual);
                        fresh->text1.reserve(4 * width);
                        fresh->text2.reserve(4 * width);
                        target.phenotypes.Add(fresh);
                    }
                }
                // A later locus with more copies than the first has no individual for the surplus,
                // which is dropped.
                if (i >= target.phenotypes.count) continue;
                TPhenotype& p = *target.phenotypes.table[i];
                append_allele(copy_number % 2 == 0 ? p.text1 : p.text2, allele);
            }
        }
    }
}
