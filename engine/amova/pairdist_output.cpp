// The sections of the pairwise comparisons in the result document, their
// rows in the eight pairwise batch summary files and the pairwise lists of
// the summary-statistics table, written section by section in the order of
// the document: the labels of the samples, the FSTs with their P values and
// significance, the mean pairwise differences, delta mu-square, the
// divergence times, and three transformations of the FSTs: Reynolds, Weir
// and Cockerham's coancestry -ln(1 - FST), Slatkin's linearised FST
// FST/(1 - FST) and the number of migrants M = (1 - FST)/(2 FST).
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/platform.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"
#include "amova_tests.h"
#include "pairdist.h"

namespace {

std::string rule(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// A title between two rules of dashes, in the layout of these sections:
// "\n\n", the upper rule, the title, the lower rule and an empty line.
void heading(std::ostream& out, const char* title, int upper, int lower) {
    out << "\n\n" << rule('-', upper) << "\n" << title << "\n" << rule('-', lower) << "\n\n";
}

// The column numbers of a matrix: 1 in `first` characters, then 2 to last
// in `width` each, and the line end.
void column_labels(std::ostream& out, int first, int width, int last) {
    for (int c = 1; c <= last; ++c)
        table_integer(out, c == 1 ? first : width, c);
    out << "\n";
}

// A text in place of a number, right-aligned in the number's column.
void cell_text(std::ostream& out, int width, const char* text) {
    out.setf(std::ios::right, std::ios::adjustfield);
    out << std::setw(width) << text;
}

// A value of a pair, or "N.A." where the pair has none (not a number).
std::ostream& value_cell(std::ostream& out, int width, int precision, double x) {
    if (std::isfinite(x)) return table_number(out, width, precision, x);
    cell_text(out, width, "N.A.");
    return out;
}

// The same in a batch row, where R reads "NA" as a missing value.
void row_value(std::ostream& row, double x) {
    if (std::isfinite(x))
        row << x;
    else
        row << "NA";
}

// A P value of the pair (r, c), or why it has none.
const char* const not_tested = "not tested";
void p_cell(std::ostream& out, int width, const PairwiseTables& t, const TriMat& p, int r, int c) {
    if (t.untested(r, c) != 0.0)
        cell_text(out, width, not_tested);
    else
        value_cell(out, width, 5, p(r, c));
}

// The rows of a matrix of P values: rows 2 to n, the pairs below the
// diagonal, each row led by its number in `width` + 2.
void p_rows(std::ostream& out, int width, const PairwiseTables& t, const TriMat& p) {
    for (int r = 1; r < t.n; ++r) {
        table_integer(out, width + 2, r + 1);
        for (int c = 0; c < r; ++c)
            p_cell(out, width, t, p, r, c);
        out << "\n";
    }
}

// A batch row of the P values of the pairs below the diagonal: "\n", then
// a line per row from the second.
void p_summary(output_file* row, const PairwiseTables& t, const TriMat& p) {
    if (!row) return;
    *row << "\n";
    for (int r = 1; r < t.n; ++r) {
        for (int c = 0; c < r; ++c) {
            if (t.untested(r, c) != 0.0)
                *row << "NA";
            else
                row_value(*row, p(r, c));
            *row << "\t";
        }
        *row << "\n";
    }
}

// The distance the FSTs are computed from, as the FST matrix names it.
void distance_line(std::ostream& out, settings& s) {
    if (s.ComputeConventionalFST) {
        out << "Computing conventional F-Statistics from haplotype frequencies" << std::endl;
    } else if (s.ComputeDistanceMatrixAMOVA) {
        out << "\nDistance method: ";
        s.print_distance_method(out, s.DistanceMethodAMOVA);
    }
}

// A list of the summary-statistics table, emptied for its section; null
// when the statistic is not selected.
MY_TArrayAsVector<double>* statistic_list(TSumStat::SelectedValues& selection) {
    if (!selection.selected) return nullptr;
    selection.values.count = 0;
    return &selection.values;
}

class PairwiseDocument {
  public:
    PairwiseDocument(std::ostream& out, settings& s, const PairwiseTables& t, Population* const* pops)
        : out_(out), s_(s), t_(t), pops_(pops), n_(t.n) {}

    void labels();
    void fst();
    void fst_p_values();
    void differences();
    void delta_mu_square();
    void divergence();
    void coancestry();
    void slatkin();
    // The two rows that the Slatkin and M section ends when that section is
    // not printed but the FST section began them.
    void end_slatkin_rows();

  private:
    // One of the matrices of the divergence section with its marks of the
    // pairs that did not converge, rows ending with a flush when `flush`.
    void divergence_rows(const TriMat& values, bool flush);
    // The lower triangle with its diagonal of a transformation of the FSTs,
    // cell by cell in width w_.
    template <class Cell> void fst_transformation(Cell cell);
    static output_file* summary(output_file* stream) { return summary_stream(_PAIRWISE_DIST_, stream); }

    std::ostream& out_;
    settings& s_;
    const PairwiseTables& t_;
    Population* const* pops_;
    const int n_;
    // The column width of the sections after the FSTs: 10, one more for the
    // pairwise differences and for each of their P value matrices.
    int w_ = 10;
};

void PairwiseDocument::labels() {
    out_ << "\n"
         << rule('=', 86) << "\n== Comparisons of pairs of population samples"
         << "\n"
         << rule('=', 86) << "\n"
         << "\nList of labels for population samples used below:"
         << "\n"
         << rule('-', 49) << "\n";
    document_element element(out_, "pairDistPopLabels");
    out_ << "Label  \tPopulation name\n"
         << "-----  \t---------------\n";
    for (int k = 0; k < n_; ++k)
        out_ << "  " << k + 1 << ":\t" << project_text(pops_[k]->name) << "\n";
    element.close();
}

void PairwiseDocument::fst() {
    output_file* const pairs = summary(ofs_pairw_dist);
    output_file* const values = summary(ofs_FST_dist);
    output_file* const components = summary(ofs_varComp_dist);
    for (output_file* stream : {ofs_pairw_dist, ofs_FST_dist, ofs_varComp_dist, ofs_pairw_diffs, ofs_tau_uneq,
                                ofs_concest, ofs_slatkins, ofs_NM_vals})
        if (output_file* row = summary(stream)) *row << "\"" << settings::input_file << "\"\t";

    out_ << "\n" << rule('-', 24) << "\nPopulation pairwise FSTs\n" << rule('-', 24) << "\n\n";
    document_element element(out_, "PairFstMat");
    distance_line(out_, s_);
    column_labels(out_, 22, 10, n_);
    MY_TArrayAsVector<double>* const listed = statistic_list(SumStat.PAIRWISE_FST);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, 12, r + 1);
        for (int c = 0; c <= r; ++c) {
            const double F = t_.fst(r, c), sigma = t_.sigmaA(r, c);
            value_cell(out_, 10, 5, F);
            for (output_file* row : {pairs, values})
                if (row) {
                    row_value(*row, F);
                    *row << "\t";
                }
            if (components) {
                row_value(*components, sigma);
                *components << "\t";
                row_value(*components, F != 0 ? sigma / F : F);
                *components << "\t";
            }
            if (listed && c < r) listed->Add(F);
        }
        if (pairs) *pairs << "\n";
        out_ << "\n";
    }
    element.close();
    // Why a pair reads N.A., as the log says pair by pair.
    bool unshared = false, outside = false;
    for (int r = 0; r < n_; ++r)
        for (int c = 0; c < r; ++c) {
            if (t_.unshared(r, c) != 0.0)
                unshared = true;
            else if (!std::isfinite(t_.fst(r, c)))
                outside = true;
        }
    if (unshared)
        out_ << "\nN.A.: the two samples have no usable locus at which gene copies of both are typed\n";
    if (outside) out_ << "\nN.A.: the estimate lies outside [-1, 1] (see the log)\n";
}

void PairwiseDocument::fst_p_values() {
    const int K = t_.permutations;
    heading(out_, "FST P values", 12, 12);
    out_ << "Number of permutations : " << K << "\n\n";
    document_element element(out_, "PairFstPvalMat");
    column_labels(out_, 24, 18, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, 12, r + 1);
        for (int c = 0; c < r; ++c) {
            if (t_.untested(r, c) != 0.0) {
                cell_text(out_, 17, not_tested);
                continue;
            }
            if (!std::isfinite(t_.fstP(r, c))) {
                cell_text(out_, 17, "N.A.");
                continue;
            }
            table_number(out_, 10, 5, t_.fstP(r, c)) << "+-";
            table_number(out_, 5, 4, shown_sd(t_.fstSD(r, c), 4));
        }
        out_ << "         "
             << "  *"
             << "\n";
    }
    element.close();
    if (output_file* row = summary(ofs_pairw_dist)) {
        *row << "p-Values matrix : No of permutations : " << K << "\n";
        p_summary(row, t_, t_.fstP);
    }

    // Significance at the chosen level of every pair, the matrix being
    // symmetric.
    out_ << "\n\n" << rule('-', 12) << "\nMatrix of significant Fst P values\nSignificance Level=";
    table_number(out_, 0, 4, s_.FSTSignifLevel) << "\n" << rule('-', 12) << "\n\n";
    out_ << "Number of permutations : " << K << "\n\n";
    column_labels(out_, 22, 10, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, 12, r + 1);
        for (int c = 0; c < n_; ++c) {
            out_ << "         ";
            if (c == r)
                out_ << " ";
            else if (t_.untested(r, c) != 0.0 || !std::isfinite(t_.fstP(r, c)))
                out_ << "?";
            else
                out_ << (t_.fstP(r, c) < s_.FSTSignifLevel ? "+" : "-");
        }
        out_ << "\n";
    }
}

void PairwiseDocument::differences() {
    w_ = 11;
    out_ << "\n\n"
         << rule('-', 39) << "\nPopulation average pairwise differences\n"
         << rule('-', 40) << "\n"
         << "\nAbove diagonal    : Average number of pairwise differences between populations (PiXY)"
         << "\nDiagonal elements : Average number of pairwise differences within population (PiX)"
         << "\nBelow diagonal    : Corrected average pairwise difference (PiXY-(PiX+PiY)/2)\n\n";
    if (s_.ComputeConventionalFST) {
        out_ << "Computing conventional F-Statistics from haplotype frequencies\n";
    } else if (s_.ComputeDistanceMatrixAMOVA) {
        out_ << "Distance method: ";
        s_.print_distance_method(out_, s_.DistanceMethodAMOVA);
    }
    document_element element(out_, "pairwiseDifferenceMatrix");
    output_file* const row = summary(ofs_pairw_diffs);
    MY_TArrayAsVector<double>* const listed = statistic_list(SumStat.PAIRWISE_PI);
    column_labels(out_, 2 * w_ + 2, w_, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, w_ + 2, r + 1);
        for (int c = 0; c < n_; ++c) {
            value_cell(out_, w_, 5, t_.differences(r, c));
            if (row) {
                row_value(*row, t_.differences(r, c));
                *row << "\t";
            }
            // The summary-statistics table takes the corrected PiXY (below
            // the diagonal); the batch row keeps the whole matrix.
            if (listed && c < r) listed->Add(t_.differences(r, c));
        }
        if (row) *row << "\n";
        out_ << "\n";
    }
    element.close();
    if (!t_.tested) return;

    struct PMatrix {
        const char* title;
        int dashes;
        const TriMat& p;
    };
    for (const PMatrix& m :
         {PMatrix{"PXY P value", 11, t_.pxyP}, PMatrix{"Corrected PXY P value", 21, t_.correctedP}}) {
        ++w_;
        heading(out_, m.title, m.dashes, m.dashes);
        column_labels(out_, 2 * w_ + 2, w_, n_ - 1);
        out_ << "\n";
        p_rows(out_, w_, t_, m.p);
        p_summary(row, t_, m.p);
    }
}

void PairwiseDocument::delta_mu_square() {
    heading(out_, "Delta mu-square distance between all pairs of populations", 57, 57);
    MY_TArrayAsVector<double>* const listed = statistic_list(SumStat.PAIRWISE_DMUSQR);
    column_labels(out_, 2 * w_ + 12, w_ + 5, n_);
    bool unshared = false;
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, w_ + 7, r + 1);
        for (int c = 0; c <= r; ++c) {
            value_cell(out_, w_ + 5, 5, t_.deltaMu(r, c));
            unshared = unshared || !std::isfinite(t_.deltaMu(r, c));
            if (listed && c < r) listed->Add(t_.deltaMu(r, c));
        }
        out_ << std::endl;
    }
    if (unshared) out_ << "\nN.A.: the two samples have no locus at which both are typed\n";
}

void PairwiseDocument::divergence_rows(const TriMat& values, bool flush) {
    column_labels(out_, 2 * w_ + 2, w_, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, w_ + 2, r + 1);
        for (int c = 0; c <= r; ++c) {
            value_cell(out_, w_, 5, values(r, c)) << "         ";
            if (t_.notConverged(r, c) == 1.0) out_ << "*";
        }
        if (flush)
            out_ << std::endl;
        else
            out_ << "\n";
    }
}

void PairwiseDocument::divergence() {
    const char* const unconverged =
        "\nAn * denotes the cases where the estimation of divergence time did not converge\n";
    output_file* const row = summary(ofs_tau_uneq);
    auto values_summary = [&](const TriMat& values, bool line_per_row) {
        if (!row) return;
        for (int r = 0; r < n_; ++r) {
            for (int c = 0; c <= r; ++c) {
                row_value(*row, values(r, c));
                *row << "\t";
            }
            if (line_per_row) *row << "\n";
        }
        if (!line_per_row) *row << "\n";
    };
    auto p_values = [&](const char* title, int dashes, const TriMat& p) {
        if (!t_.tested) return;
        heading(out_, title, dashes, dashes);
        column_labels(out_, 2 * w_ + 2, w_, n_ - 1);
        out_ << "\n";
        p_rows(out_, w_, t_, p);
        p_summary(row, t_, p);
    };

    heading(out_, "Divergence times allowing for unequal population sizes (tau)", 60, 60);
    References(out_, CitationKeys::DivergenceTimes);
    document_element tau(out_, "tauMatrix");
    heading(out_, "tau values", 10, 10);
    divergence_rows(t_.tau, true);
    values_summary(t_.tau, false);
    out_ << unconverged;
    tau.close();
    p_values("tau P values", 12, t_.tauP);

    heading(out_, "Unequal population sizes (k)", 60, 60);
    divergence_rows(t_.k, false);
    values_summary(t_.k, true);
    out_ << unconverged;
    p_values("k P values", 12, t_.kP);

    heading(out_, "Ancestral population sizes (theta0)", 60, 60);
    document_element theta0(out_, "ancestralPopSize");
    divergence_rows(t_.theta0, false);
    values_summary(t_.theta0, true);
    theta0.close();
    out_ << unconverged;
    p_values("theta0 P values", 15, t_.theta0P);
}

template <class Cell> void PairwiseDocument::fst_transformation(Cell cell) {
    column_labels(out_, 2 * w_ + 2, w_, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, w_ + 2, r + 1);
        for (int c = 0; c <= r; ++c)
            cell(r, c);
        out_ << "\n";
    }
}

void PairwiseDocument::coancestry() {
    out_ << "\n"
         << rule('-', 51) << "\nMatrix of coancestry coefficients as t/M=-ln(1-FST)\n"
         << "(M=N for haploid data, M=2N for diploid data)"
         << "\n"
         << rule('-', 51) << "\n"
         << std::endl;
    References(out_, CitationKeys::CoancestryCoefficients);
    document_element element(out_, "coancestryCoefficients");
    output_file* const row = summary(ofs_concest);
    fst_transformation([&](int r, int c) {
        const double F = t_.fst(r, c);
        // The negation of the logarithm: an FST of 0 gives -0.
        const double coancestry = -std::log(1 - F);
        if (!std::isfinite(F)) {
            cell_text(out_, w_, "N.A.");
            if (row) *row << "NA\t";
            return;
        }
        if (F < 0)
            cell_text(out_, w_, "0");
        else if (F >= 1)
            cell_text(out_, w_, "inf");
        else
            table_number(out_, w_, 5, coancestry);
        if (!row) return;
        if (F >= 1)
            *row << "inf\t";
        else
            *row << (F < 0 ? 0.0 : coancestry) << "\t";
    });
    element.close();
}

void PairwiseDocument::slatkin() {
    out_ << "\n\n"
         << rule('-', 52) << "\nMatrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n"
         << "(M=N for haploid data, M=2N for diploid data)"
         << "\n"
         << rule('-', 52) << "\n"
         << std::endl;
    References(out_, CitationKeys::SlatkinLinearisedFst);
    document_element element(out_, "slatkinFst");
    output_file* const linearised_row = summary(ofs_slatkins);
    fst_transformation([&](int r, int c) {
        const double F = t_.fst(r, c);
        if (!std::isfinite(F)) {
            cell_text(out_, w_, "N.A.");
            if (linearised_row) *linearised_row << "NA\t";
            return;
        }
        if (F < 0)
            cell_text(out_, w_, "0");
        else if (F >= 1)
            cell_text(out_, w_, "inf");
        else
            table_number(out_, w_, 5, F / (1 - F));
        if (!linearised_row) return;
        if (F >= 1)
            *linearised_row << "inf\t";
        else
            *linearised_row << (F < 0 ? 0.0 : F / (1 - F)) << "\t";
    });
    if (linearised_row) *linearised_row << "\n";
    element.close();

    out_ << "\n\n"
         << rule('-', 66) << "\nMatrix of M values (M=Nm for haploid data, M=2Nm for diploid data)"
         << "\n"
         << rule('-', 66) << "\n"
         << "\n";
    output_file* const m_row = summary(ofs_NM_vals);
    column_labels(out_, 2 * w_ + 2, w_, n_);
    for (int r = 0; r < n_; ++r) {
        table_integer(out_, w_ + 2, r + 1);
        for (int c = 0; c < r; ++c) {
            const double F = t_.fst(r, c);
            if (!std::isfinite(F)) {
                cell_text(out_, w_, "N.A.");
                if (m_row) *m_row << "NA\t";
                continue;
            }
            // No migration estimate without differentiation: infinitely many
            // migrants.
            if (F <= 0) {
                cell_text(out_, w_, "inf");
                if (m_row) *m_row << "inf\t";
                continue;
            }
            const double M = F >= 1 ? 0.0 : (1 - F) / (2 * F);
            table_number(out_, w_, 5, M);
            if (m_row) *m_row << M << "\t";
        }
        out_ << "\n";
    }
    out_ << std::endl;
    if (m_row) *m_row << std::endl;
}

void PairwiseDocument::end_slatkin_rows() {
    // The FST section began both rows with the project's path: ended here,
    // they are not continued by the next project's rows.
    for (output_file* stream : {ofs_slatkins, ofs_NM_vals})
        if (output_file* row = summary(stream)) *row << std::endl;
}

} // namespace

void print_pairwise_comparisons(std::ostream* document, settings& s, const PairwiseTables& t,
                                Population* const* pops) {
    // Without a document the rows and lists are still written.
    std::ostream sink(nullptr);
    PairwiseDocument d(document ? *document : sink, s, t, pops);
    d.labels();
    if (s.PrintFstVals) d.fst();
    if (t.tested && s.PrintFstVals) d.fst_p_values();
    for (output_file* stream : {ofs_pairw_dist, ofs_FST_dist, ofs_varComp_dist})
        if (output_file* row = summary_stream(_PAIRWISE_DIST_, stream)) *row << std::endl;
    if (s.PrintMissIntermatchs) d.differences();
    if (output_file* row = summary_stream(_PAIRWISE_DIST_, ofs_pairw_diffs)) *row << std::endl;
    if (s.ComputeDeltaMuSqr) d.delta_mu_square();
    if (s.UnequalPopSizeDiv && s.PrintMissIntermatchs) d.divergence();
    if (output_file* row = summary_stream(_PAIRWISE_DIST_, ofs_tau_uneq)) *row << std::endl;
    if (s.PrintConcestryCoeff && s.PrintFstVals) d.coancestry();
    if (output_file* row = summary_stream(_PAIRWISE_DIST_, ofs_concest)) *row << std::endl;
    if (s.PrintSlatkinsDist && s.PrintFstVals)
        d.slatkin();
    else if (s.PrintFstVals)
        d.end_slatkin_rows();

    aos() << "\nAll FST distances have been computed and written to file\n" << std::endl;
    if (document) *document << std::endl;
}
