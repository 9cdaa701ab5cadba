/*
 * Holds the engine's process-wide state and the two services built on it: the batch summary files
 * and the citation lookup. One constant table ties each tag to its flag, its stream pointers and
 * the file names and head blocks. read_global_flags turns tags found in a text file into flags,
 * initialize_qelevand_global_objects opens the files of the flagged groups, row writers fetch a
 * usable stream through summary_stream, and close_all_global_streams ends the batch. The calls
 * have to come in that order, because flags set after the opening step open nothing. The citation
 * half is independent of this: it looks a key up in a fixed table and writes the text as HTML or
 * XML.
 */
#include "glbobj.h"

#include <cstring>

// Built in this order before the program's entry, destroyed in reverse.
Errors E;
// The order among source files is not fixed by the language, so a file-scope object elsewhere must
// not read these strings in its own constructor.
my_string UsedHaplListDefault("NONE");
my_string RecessiveAlleleDefault("null");
my_string QelevandExeDirectory;

// Filled by initialize_qelevand_global_objects; until then the entries are default-constructed and
// hold no method names.
my_string DistanceNames[number_of_distance_names];
my_string _batch_dir;

// Static storage starts these at zero, so every group counts as unselected until read_global_flags
// has run.
int _GENE_DIVERSITY_, _NUCLEOTIDE_COMPOSITION_, _MOLECULAR_DIVERSITY_, _MISMATCH_, _THETA_,
    _LINKAGE_DISEQUILIBRIUM_, _HARDY_WEINBERG_, _TAJIMA_, _FU_FS_, _EWENS_WATTERSON_, _CHAKRABORTY_,
    _PAIRWISE_DIST_, _AMOVA_RES_, _DETECT_SELECTION_, _ALLELE_FREQS_;

// These start as null, which lets summary_stream and close_all_global_streams be called before any
// file has been opened.
output_file *ofs_gen_div, *ofs_nuc_comp, *ofs_mol_div, *ofs_mismatch, *ofs_mismatch_sp3, *ofs_mismatch_sp4,
    *ofs_only_mismatch, *ofs_theta, *ofs_link_dis, *ofs_link_dis_pro, *ofs_link_dis_pro_inbreeding,
    *ofs_distrib_LD, *ofs_HW, *ofs_tajima, *ofs_fu_fs, *ofs_ewens_watt, *ofs_chakra, *ofs_pairw_dist,
    *ofs_FST_dist, *ofs_varComp_dist, *ofs_pairw_diffs, *ofs_tau_uneq, *ofs_concest, *ofs_slatkins,
    *ofs_NM_vals, *ofs_amova_res, *ofs_selection_res, *ofs_allele_freqs;

namespace {
// Stands before most head blocks.
#define SEPARATOR                                                                                            \
    "\n\n-------------------------------------------------------------------\n"                              \
    "Qelevand batch run summary file\n"

// One batch summary file: its stream, its name and its head block.
struct SummaryFile {
    // Address of the global pointer, not the pointer itself, so that the opening and closing loops
    // can set it through this constant table. A null here marks an unused slot of the group.
    output_file** stream;
    const char* name;
    // Written at each opening, so an appended file gains one more head block with every batch that
    // selects it.
    const char* head;
    bool flush_head; // a few heads are written without a flush
    bool truncate;   // only_mismatch_sp.txt holds the last batch only
};

// A group of summary files selected together by one tag.
struct SummaryGroup {
    const char* tag;
    // Points at the global flag that read_global_flags sets; the same flag is what row writers
    // hand to summary_stream.
    int* flag;
    // Slots without an initializer are zeroed, and the loops stop at the first one whose stream is
    // null. The pairwise group fills all eight and ends with the array instead, so a ninth file
    // there needs a larger bound.
    SummaryFile files[8];
};

// This has to be a macro: adjacent string literals are joined at compile time, which a const char*
// variable could not take part in.
#define PAIRWISE_HEAD SEPARATOR "\tfile_name\n"

// A new group needs its flag and stream pointers defined above and declared in the header, then
// one row here; the reading, opening and closing loops pick it up from the table. Tags must be
// upper case, because lines are upper-cased before the search, and no tag may be contained in
// another, or one line would select both groups.
const SummaryGroup groups[] = {
    {"_GENE_DIVERSITY_",
     &_GENE_DIVERSITY_,
     {{&ofs_gen_div, "gen_div.sum",
       SEPARATOR "Gene diversity indices:\n"
                 "file_name\tpop_name\tnb_gene_copies\tnb_haplotypes\t[orig_nb_haplotypes]\tnum_loci\t"
                 "_nb_usable_loci\t_nb_pol_sites\tgene_diversity\n",
       true, false}}},
    {"_NUCLEOTIDE_COMPOSITION_",
     &_NUCLEOTIDE_COMPOSITION_,
     {{&ofs_nuc_comp, "nucl_comp.sum",
       SEPARATOR "Nucleotide composition\nfile_name\tpop_name\tC\tT\tA\tG\tsum(CTAG)\n", true, false}}},
    {"_MOLECULAR_DIVERSITY_",
     &_MOLECULAR_DIVERSITY_,
     {{&ofs_mol_div, "mold_div.sum",
       SEPARATOR "Molecular diversity indices\n"
                 "file_name\tpop_name\tindel_w\tts_w\ttv_w\tmiss_lev\t#ts_s\t#tv_s\t#subs_s\t#del_s\t"
                 "#pol_s\t#nucl_s\t#usa_loci\tdist_met\tgamma_a\tmol_div\tnucl_div\n",
       true, false}}},
    {"_MISMATCH_",
     &_MISMATCH_,
     {{&ofs_mismatch, "mismatch.sum",
       SEPARATOR "Mismatch distribution\n"
                 "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta1\t"
                 "Mismatch distribution starting from the zero difference class\n",
       true, false},
      {&ofs_mismatch_sp3, "mismatch_sp3.sum",
       SEPARATOR "Mismatch distribution\n"
                 "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttau\ttheta\tM\t"
                 "Mismatch distribution starting from the zero difference class\n",
       true, false},
      {&ofs_mismatch_sp4, "mismatch_sp4.sum",
       SEPARATOR "Mismatch distribution\n"
                 "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta\tM\t"
                 "Mismatch distribution starting from the zero difference class\n",
       true, false},
      {&ofs_only_mismatch, "only_mismatch_sp.txt", "Mismatch distributions\n", false, true}}},
    {"_THETA_", &_THETA_, {{&ofs_theta, "theta.sum", SEPARATOR "\tfile_name\n", true, false}}},
    {"_LINKAGE_DISEQUILIBRIUM_",
     &_LINKAGE_DISEQUILIBRIUM_,
     {{&ofs_link_dis, "link_dis.sum",
       SEPARATOR "Linkage disequilibrium indices\nalpha_lev\ty\t#usable_loci\n", true, false},
      {&ofs_link_dis_pro, "l_d_pro.sum",
       SEPARATOR "Linkage disequilibrium probabilities\n"
                 "file_name\tpop_name\tloc_1\tloc_2\t#resampl\tl_d_proba\ts.d.\n",
       true, false},
      {&ofs_link_dis_pro_inbreeding, "l_d_proIBD.sum",
       SEPARATOR
       "Linkage disequilibrium likelihood ration test with inbreeding\n"
       "file_name\tpop_name\tComp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLEf \tf_coeff_LE\tChi2f "
       "\tdf \tP_Chi2f\t"
       "Comp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLE \tf_coeff_LE\tChi2 \tdf \tP_Chi2\t"
       "\tP_Chi2_resamp\tnum_boot\n",
       true, false},
      {&ofs_distrib_LD, "l_d_val.sum",
       SEPARATOR "Linkage disequilibrium values\n"
                 "file_name\tpop_name\tloc_1\tloc_2\tD\tDprime\tD_hedrick\tR\tR2\tR2_hedrick\n",
       true, false}}},
    {"_HARDY_WEINBERG_",
     &_HARDY_WEINBERG_,
     {{&ofs_HW, "hw.sum", SEPARATOR "file_name\tpop_name\nlocus\tHetObs\tHetExp\tHWEPval\tdeltaPval\n", true,
       false}}},
    {"_TAJIMA_",
     &_TAJIMA_,
     {{&ofs_tajima, "tajima.sum",
       SEPARATOR "Tajima's D indices:\n"
                 "file_name\tpop_name\tnum gene copies\tnum polym sites\ttheta_S\ttheta_pi\tTajima's D\t"
                 "P-value beta approx.\tP-value simul.\tProb(Simulated D <= 0)\tNum. simulations\n",
       true, false}}},
    {"_FU_FS_",
     &_FU_FS_,
     {{&ofs_fu_fs, "fu_fs.sum",
       SEPARATOR
       "file_name\tpop_name\tNo. of Genes copies\tNo. of Haplotypes\tTheta\tFs\tProb(sim_Fs <=obs_Fs)\t"
       "P( Fs <= 0\tNo. Simulations\n",
       true, false}}},
    {"_EWENS_WATTERSON_",
     &_EWENS_WATTERSON_,
     {{&ofs_ewens_watt, "ewens.sum",
       SEPARATOR "Ewens-Watterson neutrality test indices\n"
                 "file_name\tpop_name\tnb_genes\t[nb_orig_hapl]\tnb_#all\tobs_F\texp_F\tp_Ewens_Watt\t"
                 "p_exact_Slatkin\n",
       true, false}}},
    {"_CHAKRABORTY_",
     &_CHAKRABORTY_,
     {{&ofs_chakra, "chakra.sum",
       SEPARATOR
       "Chakraborty's neutrality test indices\n"
       "file_name\tpop_name\tnb_genes\tnb_haplotypes\thomozygosity\texp_k(hom)\tp_k_all\tp_>=k_all\n",
       true, false}}},
    {"_PAIRWISE_DIST_",
     &_PAIRWISE_DIST_,
     {{&ofs_pairw_dist, "pairdist.sum", PAIRWISE_HEAD, true, false},
      {&ofs_FST_dist, "FSTdist.sum", PAIRWISE_HEAD, true, false},
      {&ofs_varComp_dist, "VCompdist.sum", SEPARATOR "\n", true, false},
      {&ofs_pairw_diffs, "pairdiff.sum", PAIRWISE_HEAD, true, false},
      {&ofs_tau_uneq, "tau_uneq.sum", PAIRWISE_HEAD, true, false},
      {&ofs_concest, "coanst_c.sum", PAIRWISE_HEAD, true, false},
      {&ofs_slatkins, "slatkin.sum", PAIRWISE_HEAD, true, false},
      {&ofs_NM_vals, "NM_value.sum", PAIRWISE_HEAD, true, false}}},
    {"_AMOVA_RES_",
     &_AMOVA_RES_,
     {{&ofs_amova_res, "amovares.sum", "\nAMOVA computations ...\nfile_name\n", false, false}}},
    {"_DETECT_SELECTION_",
     &_DETECT_SELECTION_,
     {{&ofs_selection_res, "selectionDetection.sum",
       "\nDetection of loci under selection:"
       "\nfileName\tnumSims\tNumTestedLoci\tnumLowFSTLociBelow_1e-3\tnumLowFSTLociBelow_5e-3\t"
       "numLowFSTLociBelow_1e-2\tnumLowFSTLociBelow_2.5e-2\tnumLociBelow_5e-2"
       "\tnumHighFCTLociBelow_1e-3\tnumHighFCTLociBelow_5e-3\tnumHighFCTLociBelow_1e-2\t"
       "numHighFCTLociBelow_2.5e-2\tnumHighFCTLociBelow_5e-2"
       "\tnumLowFCTLociBelow_1e-3\tnumLowFCTLociBelow_5e-3\tnumLowFCTLociBelow_1e-2\tnumLowFCTLociBelow_2.5e-"
       "2\t"
       "numLociBelow_5e-2"
       "\tnumHighFCTLociBelow_1e-3\tnumHighFCTLociBelow_5e-3\tnumHighFCTLociBelow_1e-2\t"
       "numHighFCTLociBelow_2.5e-2\tnumHighFCTLociBelow_5e-2\n",
       false, false}}},
    {"_ALLELE_FREQS_",
     &_ALLELE_FREQS_,
     {{&ofs_allele_freqs, "allele_freqs.sum",
       SEPARATOR
       "Allele frequencies\nfile_name\n"
       "Population 1 id\tFreq. all. 1\tFreq. all. 2\t...\tPopulation 2 id\tFreq. all. 1\tFreq. all. 2\t...\n",
       true, false}}},
};

// The position is the method's code, so entries must not be reordered. The bound is one less than
// the number of names; a missing entry would leave a null pointer to be assigned to a my_string.
const char* const distance_names[number_of_distance_names - 1] = {"Pairwise difference",
                                                                  "Jukes and Cantor",
                                                                  "Kimura 2P",
                                                                  "Proportion of difference",
                                                                  "Tajima and Nei",
                                                                  "Tamura",
                                                                  "Tamura and Nei",
                                                                  "No. of different alleles (FST)",
                                                                  "Sum of squared size difference (RST)"};
} // namespace

void read_global_flags(const char* core_dir) {
    // Cleared before the file is tried, so a missing file leaves every group off and nothing
    // remains selected from an earlier call.
    for (const SummaryGroup& g : groups)
        *g.flag = 0;
    my_string path(core_dir);
    path += "glbstreams.txt";
    std::ifstream in(path.c_str());
    if (!in.is_open()) return;
    my_string line;
    // The first line is the front end's own; only the next 200 lines name groups.
    line.read_line(in);
    for (int i = 0; i < 200 && !in.fail(); ++i) {
        line.read_line(in);
        // Makes the match independent of letter case: "_theta_" in the file selects the same group
        // as "_THETA_".
        line.to_upper();
        // There is no early exit, so one line may select several groups: "_THETA_ _AMOVA_RES_"
        // sets both flags. The tag counts wherever it stands in the line, and the text around it
        // is ignored.
        for (const SummaryGroup& g : groups)
            if (line.contains(g.tag)) *g.flag = 1;
    }
}

// Needs the flags from read_global_flags. The stream pointers are overwritten without a look at
// their old values, so close_all_global_streams must come between two calls; otherwise the earlier
// stream objects can no longer be reached or closed.
void initialize_qelevand_global_objects() {
    // Resets the prefix on each call, so a value assigned beforehand does not reach the file names
    // built below.
    _batch_dir = "";
    _AOS_ = E.log_stream;
    for (int k = 0; k < number_of_distance_names - 1; ++k)
        DistanceNames[k] = distance_names[k];
    // Code 9 has no name; the loop above covers codes 0 to 8.
    DistanceNames[number_of_distance_names - 1] = "";
    for (const SummaryGroup& g : groups) {
        for (const SummaryFile& f : g.files) {
            if (!f.stream) break;
            // The pointers of an unselected group are still set to null one by one, since both
            // summary_stream and the closing loop judge a file by its pointer.
            if (!*g.flag) {
                *f.stream = nullptr;
                continue;
            }
            // The two parts are joined as they are, so a non-empty prefix would have to end with
            // its own separator.
            my_string path = _batch_dir + f.name;
            // A file that cannot be opened keeps a failed stream: its rows are lost.
            auto* out =
                new output_file(path.c_str(), f.truncate ? output_mode::replace : output_mode::append);
            *f.stream = out;
            *out << f.head;
            if (f.flush_head) out->flush();
        }
    }
}

// Goes by the pointers and not by the flags, so files opened under earlier flags are closed too.
// Each pointer is reset after the delete, which makes a second call do nothing. A stream obtained
// from summary_stream must not be used after this.
void close_all_global_streams() {
    for (const SummaryGroup& g : groups) {
        for (const SummaryFile& f : g.files) {
            if (!f.stream) break;
            if (*f.stream) {
                (*f.stream)->close();
                delete *f.stream;
                *f.stream = nullptr;
            }
        }
    }
}

// The tests run from left to right, so the null check protects the calls on the stream. good()
// also refuses a stream on which an earlier write failed, not just one that never opened. Writers
// should ask again for each batch, since the object behind the pointer changes.
output_file* summary_stream(int flag, output_file* stream) {
    return flag && stream && stream->is_open() && stream->good() ? stream : nullptr;
}

// ---------------------------------------------------------------------------
// Reference table
// ---------------------------------------------------------------------------

namespace {
// One row per cited work: its key and the citation as printed (authors'
// surnames with initials, then the year). A key is the first author's surname
// and initials, or a short label, followed by the year; a letter after the
// year tells apart two works of one author in one year. Rows are kept in
// alphabetical order of their keys, so that the keys of one first letter
// stand together.
struct ReferenceRow {
    // Both members point at string literals, so the table needs no construction at startup and its
    // texts live as long as the program.
    const char* key;
    const char* text;
};

// The texts go into HTML and XML without escaping, so a new row must avoid characters such as "&"
// and "<". The lookup scans every row and does not rely on the sorting; with two equal keys the
// first row would win.
const ReferenceRow reference_table[] = {
    {"Beaumont_MA_1996", "Beaumont, M. A. and Nichols, R. A. 1996."},
    {"Chakraborty_R_1990", "Chakraborty, R. 1990."},
    {"Clark_AG_1990", "Clark, A. G. 1990."},
    {"Cockerham_CC_1973", "Cockerham, C. C. 1973."},
    {"Dempster_AP_1977", "Dempster, A. P., Laird, N. M. and Rubin, D. B. 1977."},
    {"Ewens_WJ_1972", "Ewens, W. J. 1972."},
    {"Fu_YX_1997", "Fu, Y. X. 1997."},
    {"Garza_JC_2001", "Garza, J. C. and Williamson, E. G. 2001."},
    {"Goudet_J_1996", "Goudet, J., Raymond, M., de Meeus, T. and Rousset, F. 1996."},
    {"Guo_SW_1992", "Guo, S. W. and Thompson, E. A. 1992."},
    {"Harpending_H_1994", "Harpending, H. 1994."},
    {"Hudson_RR_1990", "Hudson, R. R. 1990."},
    {"Jin_L_1990", "Jin, L. and Nei, M. 1990."},
    {"Jukes_TH_1969", "Jukes, T. H. and Cantor, C. R. 1969."},
    {"Kimura_M_1980", "Kimura, M. 1980."},
    {"Levene_H_1949", "Levene, H. 1949."},
    {"Lewontin_RC_1964", "Lewontin, R. C. 1964."},
    {"Li_WH_1977", "Li, W. H. 1977."},
    {"Long_JC_1995", "Long, J. C., Williams, R. C. and Urbanek, M. 1995."},
    {"Nei_M_1987", "Nei, M. 1987."},
    {"Paetkau_D_1995", "Paetkau, D., Calvert, W., Stirling, I. and Strobeck, C. 1995."},
    {"Peakall_R_1995", "Peakall, R., Smouse, P. E. and Huff, D. R. 1995."},
    {"Prim_RC_1957", "Prim, R. C. 1957."},
    {"Raymond_M_1995", "Raymond, M. and Rousset, F. 1995."},
    {"Reynolds_J_1983", "Reynolds, J., Weir, B. S. and Cockerham, C. C. 1983."},
    {"Rogers_AR_1992", "Rogers, A. R. and Harpending, H. 1992."},
    {"Rogers_AR_1995", "Rogers, A. R. 1995."},
    {"Slatkin_M_1991a", "Slatkin, M. and Hudson, R. R. 1991."},
    {"Slatkin_M_1991b", "Slatkin, M. and Voelm, L. 1991."},
    {"Slatkin_M_1994a", "Slatkin, M. 1994a."},
    {"Slatkin_M_1994b", "Slatkin, M. 1994b."},
    {"Slatkin_M_1995", "Slatkin, M. 1995."},
    {"Slatkin_M_1996", "Slatkin, M. 1996."},
    {"Tajima_F_1983", "Tajima, F. 1983."},
    {"Tajima_F_1984", "Tajima, F. and Nei, M. 1984."},
    {"Tajima_F_1989", "Tajima, F. 1989."},
    {"Tajima_F_1993", "Tajima, F. 1993."},
    {"Tamura_K_1992", "Tamura, K. 1992."},
    {"Tamura_K_1993", "Tamura, K. and Nei, M. 1993."},
    {"Wakeley_J_1997", "Wakeley, J. and Hey, J. 1997."},
    {"Waser_PM_1998", "Waser, P. M. and Strobeck, C. 1998."},
    {"Watterson_GA_1977", "Watterson, G. A. 1977."},
    {"Watterson_GA_1978", "Watterson, G. A. 1978."},
    {"Weir_BS_1984", "Weir, B. S. and Cockerham, C. C. 1984."},
    {"Weir_BS_1996", "Weir, B. S. 1996."},
    {"Yang_Z_1993", "Yang, Z. 1993."},
    {"ZWB_Ref", "Stephens, M., Smith, N. J. and Donnelly, P. 2001."},
    {"Zouros_E_1979", "Zouros, E. 1979."},
};
} // namespace

my_string References::get_reference(my_string key) {
    const int n = key.length();
    // An empty key has no first letter to compare, so it leaves before key[0] is read.
    if (n == 0) return my_string();
    // Only the keys of the same first letter are compared, each as a whole and
    // with its letter case.
    const char first = key[0];
    for (const ReferenceRow& row : reference_table) {
        // A shortcut that spares the length and byte comparisons; the result would be the same
        // without it.
        if (row.key[0] != first) continue;
        // The lengths are compared first, so memcmp never runs past the end of a shorter row key.
        // A prefix does not match either: "Slatkin_M_1991" has 14 characters and "Slatkin_M_1991a"
        // has 15, so the shorter key finds nothing.
        if (std::strlen(row.key) == static_cast<std::size_t>(n) && std::memcmp(row.key, key.c_str(), n) == 0)
            return my_string(row.text);
    }
    return my_string();
}

// Expects an open data element in XML and leaves one open again. An unknown key still writes the
// whole frame, around an empty text.
References::References(std::ostream& out, const my_string& key) {
    const my_string text = get_reference(key);
    // In XML the citation leaves the open data element, stands as an element
    // of its own and opens a new data element.
    if (xmlOutput)
        out << "Reference: </data>\n<Reference>" << text << "</Reference>\n<data>\n";
    else
        out << "Reference: <i>" << text << "</i>"
            << "\n";
}

// The caller supplies the positions, and nothing is remembered between calls. A run of three
// passes 0, 1, 2 and a run of two passes 0, 2. A lone citation belongs to the other constructor,
// because position 0 alone would leave the data element closed and position 2 alone would open one
// too many.
References::References(std::ostream& out, const my_string& key, int position) {
    const my_string text = get_reference(key);
    // HTML has no enclosing element to close, so the position is not looked at.
    if (!xmlOutput) {
        out << "           <i>" << text << "</i>"
            << "\n";
        return;
    }
    // A run closes the data element once before its first citation and
    // reopens it once after its last.
    switch (position) {
    // Leaves the data element closed; the caller must write no data text until position 2 has
    // reopened it.
    case 0:
        out << "</data>\n<Reference>" << text << "</Reference>\n";
        break;
    case 1:
        out << "<Reference>" << text << "</Reference>\n";
        break;
    case 2:
        out << "<Reference>" << text << "</Reference>\n<data>\n";
        break;
    default:
        break;
    }
}
