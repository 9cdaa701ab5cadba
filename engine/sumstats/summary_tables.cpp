#include "summary_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../datamodel/alldb.h"
#include "../datatypes/popdna.h"
#include "../datatypes/poprflp.h"
#include "../foundation/gathered_table.h"
#include "../foundation/spread.h"
#include "../popgen/popgen.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "sumstat.h"

void printLine(std::ostream& out, int width) {
    for (int i = 0; i < width; ++i)
        out << '-';
    out << '\n';
}

double computeHeterozygosity(const TLocus& locus) {
    double N = 0.0;
    for (int i = 0; i < locus.alleles.count; ++i)
        N += locus.alleles.table[i]->count;
    if (!(N > 1.0)) return 0.0;
    double sum_squares = 0.0;
    for (int i = 0; i < locus.alleles.count; ++i) {
        const double p = locus.alleles.table[i]->count / N;
        sum_squares += p * p;
    }
    return (1.0 - sum_squares) * N / (N - 1.0);
}

RowStatistics row_statistics(const double* x, int n) {
    RowStatistics r;
    if (n <= 0) return r;
    const Spread spread = spread_of([&](auto visit) {
        for (int i = 0; i < n; ++i)
            visit(x[i], 1.0);
    });
    r.mean = spread.mean;
    if (n >= 2) r.sd = std::sqrt(spread.squares / (n - 1));
    return r;
}

namespace {

constexpr int stat_width = 12;

// A value that the rows show as "N.A." (and the summary-statistics table as
// "NA"), whatever the row's rule for negative values.
constexpr double not_available = std::numeric_limits<double>::quiet_NaN();

// How a row treats the values a sample did not compute (held below 0).
enum class Missing {
    // Every value written and counted.
    none,
    // Below 0: "N.A." in its column, still counted; the mean and s.d. are
    // "N.A." when any sample had one or when the mean is below 0.
    marked,
    // As marked, for values at or below -1 (a P value whose statistic can be
    // below 0).
    marked_at_minus_one,
    // Below 0: "N.A." in its column, counted, without marking the row: its
    // mean and s.d. are "N.A." only when the mean is below 0.
    quiet,
    // A value that is not finite: "N.A.", left out of the statistics, which
    // are "N.A." when no sample is left.
    left_out,
    // A value that is not finite: "N.A.", left out of the statistics, which
    // are "N.A." when any sample had one, whatever their sign (a statistic
    // of either sign has no room for a negative marker).
    marked_not_finite,
};

struct RowFormat {
    int label_width;
    // Per-sample values written as integers (their fraction dropped).
    bool integers = false;
    int precision = 5;
    int stat_precision = 5;
    Missing missing = Missing::none;
    // A per-sample value of 100000 or more in scientific notation (the M of
    // the spatial expansion reaches such values when the demes barely
    // exchange migrants).
    bool scientific_large = false;
};

// The rows of one pass's tables: the column layout, the number formats and
// the row statistics. A table is gathered from its head to end_table and
// then written, its columns as wide as their texts need: the samples'
// columns W (the longest name plus 2, at least 12) and the statistics'
// columns 12, each widened for that table alone where a value would
// otherwise run into the column before it (a count of 2000000002 gene
// copies has a mean of 14 characters), so that a blank always parts two
// columns and ordinary tables keep their widths.
class SummaryWriter {
  public:
    SummaryWriter(std::ostream& out, Samples& set) : out_(out), set_(set), n_(set.samples.count) {
        int longest = 0;
        for (int i = 0; i < n_; ++i)
            longest = std::max(longest, shown_length(set.samples.table[i]->name));
        sample_column_ = table_.column(std::max(longest + 2, 12));
        stat_column_ = table_.column(stat_width);
        values_.resize(n_);
        kept_.resize(n_);
    }

    int n() const { return n_; }
    PopGenetics& sample(int i) const { return *static_cast<PopGenetics*>(set_.samples.table[i]); }

    // The values of the last row written, in sample order.
    const std::vector<double>& values() const { return values_; }

    // Starts a table: its column head between two rules. `total` names a
    // column after the s.d.
    void head(const char* label, int label_width, const char* total = nullptr) {
        table_.clear();
        label_width_ = label_width;
        stat_columns_ = total ? 3 : 2;
        gathering_ = true;
        out_ << std::right;
        rule();
        put(label, Width::fixed, label_width);
        for (int i = 0; i < n_; ++i)
            table_.later(i);
        put("Mean", Width::statistic);
        put("s.d.", Width::statistic);
        if (total) put(total, Width::statistic);
        put("\n");
        rule();
    }
    // A rule as long as the table's columns.
    void rule() {
        if (gathering_)
            table_.later(rule_key);
        else
            printLine(out_, rule_length());
    }
    // Text of the table that is neither a cell nor a rule.
    void text(const std::string& t) {
        if (gathering_)
            table_.text(t);
        else
            out_ << t;
    }
    // Writes the table gathered since its head; rules after it have its
    // widths.
    void end_table() {
        gathering_ = false;
        table_.write(out_, [this](std::ostream& out, int key) {
            if (key == rule_key)
                printLine(out, rule_length());
            else
                out << project_text(set_.samples.table[key]->name, table_.width(sample_column_));
        });
        // The result stream's number format as writing the cells into it
        // would have left it.
        if (precision_ >= 0) fixed(out_, precision_);
    }

    // A row of the value `of` each sample: its label, the values, their mean
    // and s.d. The caller writes the total column, if any, and the line end.
    template <class Value> RowStatistics row(const char* label, const RowFormat& f, Value of) {
        for (int i = 0; i < n_; ++i)
            values_[i] = of(sample(i), i);
        return write_row(label, f);
    }

    // The same for values already gathered by the caller.
    RowStatistics row(const char* label, const RowFormat& f, const std::vector<double>& given) {
        values_ = given;
        return write_row(label, f);
    }

    // A total column's value, "N.A." when it is no number.
    void total(double v, int precision) {
        precision_ = precision;
        if (std::isfinite(v))
            put_number(v, precision, Width::statistic);
        else
            put("N.A.", Width::statistic);
    }
    void total_count(double v) {
        put(std::isfinite(v) ? std::to_string(static_cast<long long>(v)) : "N.A.", Width::statistic);
    }
    void end_row() { put("\n"); }

  private:
    enum class Width { fixed, sample, statistic };
    static constexpr int rule_key = -1;
    // A text of the table right-aligned in `fixed` characters, or in the
    // table's sample or statistics column.
    void put(std::string_view text, Width width = Width::fixed, int fixed = 0) {
        switch (width) {
        case Width::fixed:
            if (fixed > 0)
                table_.fixed(fixed, text);
            else
                table_.text(text);
            break;
        case Width::sample:
            table_.cell(sample_column_, text);
            break;
        case Width::statistic:
            table_.cell(stat_column_, text);
            break;
        }
    }
    int rule_length() const {
        return n_ * table_.width(sample_column_) + label_width_ + stat_columns_ * table_.width(stat_column_);
    }

    static void fixed(std::ostream& out, int precision) {
        out << std::fixed << std::showpoint << std::right << std::setprecision(precision);
    }
    void put_number(double v, int precision, Width width, bool scientific = false) {
        put(fixed_text(out_, v, precision, scientific), width);
    }

    RowStatistics write_row(const char* label, const RowFormat& f) {
        precision_ = f.precision;
        put(label, Width::fixed, f.label_width);
        bool marked = false;
        int kept = 0;
        for (int i = 0; i < n_; ++i) {
            const double v = values_[i];
            bool not_computed = false;
            switch (f.missing) {
            case Missing::none:
                break;
            case Missing::marked:
            case Missing::quiet:
                not_computed = v < 0;
                break;
            case Missing::marked_at_minus_one:
                not_computed = v <= -1;
                break;
            case Missing::left_out:
            case Missing::marked_not_finite:
                not_computed = !std::isfinite(v);
                break;
            }
            if (not_computed && f.missing != Missing::quiet) marked = true;
            if (!not_computed || std::isfinite(v)) kept_[kept++] = v;
            if (not_computed)
                put("N.A.", Width::sample);
            else if (f.integers)
                put(std::to_string(static_cast<long long>(v)), Width::sample);
            else
                put_number(v, f.precision, Width::sample, f.scientific_large && v >= 100000);
        }
        RowStatistics r = row_statistics(kept_.data(), kept);
        bool unavailable = marked || r.mean < 0;
        switch (f.missing) {
        case Missing::none:
            unavailable = false;
            break;
        case Missing::left_out:
            unavailable = kept == 0;
            break;
        case Missing::marked_not_finite:
            unavailable = marked;
            break;
        default:
            break;
        }
        precision_ = f.stat_precision;
        if (unavailable) {
            put("N.A.", Width::statistic);
            put("N.A.", Width::statistic);
            // Nothing that a caller could store as a value.
            r.mean = r.sd = not_available;
        } else {
            put_number(r.mean, f.stat_precision, Width::statistic);
            put_number(r.sd, f.stat_precision, Width::statistic);
        }
        return r;
    }

    std::ostream& out_;
    Samples& set_;
    int n_;
    std::vector<double> values_;
    std::vector<double> kept_;
    // The table being gathered, and the widths of the last one written.
    GatheredTable table_;
    int sample_column_ = 0;
    int stat_column_ = 0;
    bool gathering_ = false;
    int label_width_ = 0;
    int stat_columns_ = 2;
    // The precision the result stream's numbers were last set to, -1 before
    // any.
    int precision_ = -1;
};

// The XML element of a table, written only into an XML result: opened once
// the table's title stands, closed with the table or wherever it is left.
class TableElement {
  public:
    TableElement(const char* element, const char* samp) : tag_(element) {
        tag_.attribute_name = "samp";
        tag_.attribute_value = samp;
    }
    // The element's opening text, or the newline it stands for in HTML.
    void open(std::ostream& out) {
        if (!xmlOutput) out << "\n";
        element_.emplace(out, tag_, "");
    }
    void close() {
        if (element_) element_->close();
    }

  private:
    TXmlTag tag_;
    std::optional<document_element> element_;
};

void refill(TSumStat::SelectedValues& list, const std::vector<double>& values) {
    list.values.count = 0;
    for (double v : values)
        list.values.Add(v);
}

// A mean, s.d. or total that a row could compute; one that it could not
// stays "not computed".
void store_always(TSumStat::SelectedValue& v, double x) {
    if (std::isfinite(x)) v.set(x);
}

void store(TSumStat::SelectedValue& v, double x) {
    if (v.selected) store_always(v, x);
}

TSumStat::SampleColumns& column(TSumStat::SampleStatistic statistic) {
    return SumStat.sample_statistics[statistic];
}

PopulDNA* as_dna(PopGenetics& p) {
    return dynamic_cast<PopulDNA*>(&p);
}
PopulRFLP* as_rflp(PopGenetics& p) {
    return dynamic_cast<PopulRFLP*>(&p);
}

// Statistics over the values of the loci that `use` accepts: the mean (the
// single value for one locus, 0 for none) and the s.d. (0 below two loci).
template <class Use> RowStatistics over_loci(const std::vector<double>& x, Use use) {
    std::vector<double> kept;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (use(x[i])) kept.push_back(x[i]);
    return row_statistics(kept.data(), static_cast<int>(kept.size()));
}

template <class T> double at_locus(const MY_TArrayAsVector<T>& a, int i) {
    return i < a.count ? static_cast<double>(a[i]) : 0.0;
}

// Whether the sample has values at locus i: it uses the locus (the locus
// holds no more missing data than allowed, as for the sample's other
// analyses) and has typed gene copies there (a heterozygosity, a number of
// alleles or a range of none would read 0).
bool typed_locus(const PopGenetics& p, int i) {
    return p.locus_usable(i) && at_locus(p.locusGeneCopies, i) > 0;
}

// A sample's value at locus i where it has values there; none elsewhere.
template <class T> double at_typed_locus(const PopGenetics& p, const MY_TArrayAsVector<T>& a, int i) {
    return typed_locus(p, i) ? at_locus(a, i) : not_available;
}

// Whether the sample has values at any of the L loci of the tables: its
// means over loci are no number otherwise.
bool uses_a_locus(const PopGenetics& p, int L) {
    for (int i = 0; i < L; ++i)
        if (typed_locus(p, i)) return true;
    return false;
}

// The mean and s.d. of a sample's values over the loci of the tables, those
// the table's columns show with a value: monomorphic loci included, loci
// without typed copies left out; both "N.A." without any such locus.
template <class T> RowStatistics over_typed_loci(const PopGenetics& p, const MY_TArrayAsVector<T>& a, int L) {
    std::vector<double> x;
    x.reserve(L);
    for (int i = 0; i < L; ++i) {
        const double v = at_typed_locus(p, a, i);
        if (std::isfinite(v)) x.push_back(v);
    }
    if (x.empty()) return RowStatistics{not_available, not_available};
    return row_statistics(x.data(), static_cast<int>(x.size()));
}

class SummaryPass {
  public:
    SummaryPass(Samples& set, Project* project, settings& s)
        : set_(set), project_(project), s_(s), out_(*s.ResultFile), w_(out_, set),
          type_(ProfileSettings::DataType) {}

    void write();

  private:
    void anchor(const char* key, const char* title) { set_.print_computation_anchor(2, s_, key, title); }
    // A table's title under a line of as many dashes.
    void section_title(const std::string& title) {
        out_ << "\n" << std::string(title.size(), '-') << "\n" << title;
    }
    int loci_of_tables() const { return w_.sample(0).locusNumAlleles.count; }
    // Whether some sample has values at locus i: the total column of a
    // locus without is "N.A." and stays out of the total's mean.
    bool used_by_some_sample(int i) const {
        for (int k = 0; k < w_.n(); ++k)
            if (typed_locus(w_.sample(k), i)) return true;
        return false;
    }
    // Haplotypic or phased, by the run's copies of the project's flags.
    bool haplotypic_by_settings() const {
        return s_.ProjectGenotypicData == 0 || s_.ProjectGameticPhase == 1;
    }
    // The same by the sample set's profile.
    bool haplotypic_by_profile() const {
        return set_.profile.GenotypicData == 0 || set_.profile.GameticPhase == 1;
    }

    void basic_properties();
    void expected_heterozygosity();
    void theta_H();
    void number_of_alleles();
    void allelic_size_range();
    void garza_williamson();
    void modified_garza_williamson();
    void closing_steps();
    void molecular_diversity();
    int polymorphic_site_total();
    void neutrality_tests();
    void mismatch_analysis();

    Samples& set_;
    Project* project_;
    settings& s_;
    std::ostream& out_;
    SummaryWriter w_;
    TDataType type_;
    // Per locus: the alleles over all samples A(i) and the allelic size
    // range over all samples R(i).
    std::vector<double> total_alleles_;
    std::vector<double> total_range_;
};

void SummaryPass::write() {
    const bool pooled = set_.pooled;
    {
        output_file script(s_.TreeScriptFileName.c_str(), output_mode::append);
        if (script.good())
            TJSOut(script).aux(2, pooled ? "Within-groups summary" : "Within-samples summary", "");
    }
    const std::string rule80(80, '=');
    out_ << "\n\n"
         << rule80 << "\n== Summary of computations done within " << (pooled ? "groups" : "populations")
         << "\n"
         << rule80 << "\n";

    const bool recessive = s_.RecessiveAllelesEM != 0;
    if ((s_.TaskNumber & TASK_STANDARD_INDICES) && !recessive) {
        basic_properties();
        expected_heterozygosity();
        if (type_ == MICROSAT || type_ == STANDARD) theta_H();
        number_of_alleles();
        if (type_ == MICROSAT) {
            allelic_size_range();
            garza_williamson();
            modified_garza_williamson();
        }
        closing_steps();
    }
    if ((s_.TaskNumber & TASK_MOLECULAR_DIVERSITY) && !recessive && type_ != MICROSAT && type_ != STANDARD)
        molecular_diversity();
    const bool phased_usable =
        set_.profile.GenotypicData == 0 || (set_.profile.GameticPhase == 1 && !recessive);
    if (type_ != MICROSAT && (s_.TaskNumber & 0x41c0) && phased_usable) neutrality_tests();
    if ((s_.TaskNumber & TASK_MISMATCH) && (type_ == DNA || type_ == RFLP) && haplotypic_by_profile())
        mismatch_analysis();
}

void SummaryPass::basic_properties() {
    anchor("Basic", "Basic indices");
    section_title("Basic properties");
    out_ << "\n";
    w_.head("Statistics", 20);
    const RowFormat f{20, true, 5, 3};
    w_.row("No. of gene copies", f,
           [](PopGenetics& p, int) { return static_cast<double>(p.gene_copy_count()); });
    w_.end_row();
    w_.row("No. of loci", f, [](PopGenetics& p, int) { return static_cast<double>(p.num_loci()); });
    w_.end_row();
    w_.row("No. of usable loci", f,
           [](PopGenetics& p, int) { return static_cast<double>(p.num_usable_loci); });
    w_.end_row();
    const RowStatistics S = w_.row("No. of polym. loci", f, [](PopGenetics& p, int) {
        if (PopulDNA* d = as_dna(p)) return static_cast<double>(d->substitution_sites);
        if (PopulRFLP* r = as_rflp(p)) return static_cast<double>(r->number_substitution_sites);
        return static_cast<double>(p.num_polymorphic_loci);
    });
    w_.end_row();
    column(TSumStat::STAT_S).allsd.values.count = 0;
    refill(column(TSumStat::STAT_S).all, w_.values());
    store(column(TSumStat::STAT_S).mean, S.mean);
    store(column(TSumStat::STAT_S).sd, S.sd);
    w_.rule();
    w_.end_table();
}

void SummaryPass::expected_heterozygosity() {
    anchor("het", "Heterozygosity");
    TableElement element("sumExpHeterozygosity", "heteroz");
    section_title("Expected heterozygosity");
    element.open(out_);
    w_.head("Locus#", 6, "Tot. Het.");
    const int L = loci_of_tables();
    const RowFormat f{6, false, 5, 5, Missing::left_out};
    std::vector<double> totals;
    char label[16];
    TAlleleDB& global = PopGenetics::globalAllelicDB;
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        w_.row(label, f, [i](PopGenetics& p, int) { return at_typed_locus(p, p.locusExpHet, i); });
        const double T = !used_by_some_sample(i) ? not_available
                         : i < global.loci.count ? computeHeterozygosity(*global.loci.table[i])
                                                 : 0.0;
        w_.total(T, 5);
        w_.end_row();
        totals.push_back(T);
    }
    auto counted = [](double t) { return std::isfinite(t) && t != 0.0; };
    const RowStatistics total = over_loci(totals, counted);
    if (std::any_of(totals.begin(), totals.end(), counted)) w_.rule();

    const RowStatistics mean = w_.row("Mean", f, [L](PopGenetics& p, int) {
        if (L == 0) return p.gene_diversity;
        return uses_a_locus(p, L) ? p.meanExpHet : not_available;
    });
    w_.total(total.mean, 5);
    w_.end_row();
    std::vector<double> diversity(w_.n()), diversity_sd(w_.n());
    for (int i = 0; i < w_.n(); ++i) {
        diversity[i] = w_.sample(i).gene_diversity;
        diversity_sd[i] = w_.sample(i).gene_diversity_sd;
    }
    if (haplotypic_by_settings()) {
        refill(column(TSumStat::STAT_H).all, diversity);
        refill(column(TSumStat::STAT_H).allsd, diversity_sd);
        const RowStatistics d = row_statistics(diversity.data(), w_.n());
        store(column(TSumStat::STAT_H).mean, d.mean);
        store(column(TSumStat::STAT_H).sd, d.sd);
    } else {
        refill(column(TSumStat::STAT_H).all, w_.values());
        std::vector<double> sd(w_.n());
        for (int i = 0; i < w_.n(); ++i)
            sd[i] = w_.sample(i).sdExpHet;
        refill(column(TSumStat::STAT_H).allsd, sd);
        store(column(TSumStat::STAT_H).mean, mean.mean);
        store(column(TSumStat::STAT_H).sd, mean.sd);
    }
    store(column(TSumStat::STAT_H).total, total.mean);
    if (L != 0) {
        w_.row("s.d.", f,
               [L](PopGenetics& p, int) { return uses_a_locus(p, L) ? p.sdExpHet : not_available; });
        w_.total(total.sd, 5);
        w_.end_row();
    }
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::theta_H() {
    anchor("thetaH", "Theta(H)");
    TableElement element("sumThetaH", "thetaH");
    const bool stepwise = type_ == MICROSAT;
    section_title(stepwise ? "Theta(H) under the stepwise mutation model"
                           : "Theta(H) under the infinite-allele model");
    element.open(out_);
    w_.head("Locus#", 6);
    // A heterozygosity that gives no theta (0 or 1 under the stepwise model,
    // 1 under the infinite-allele model, where 1/(1 - H) has no value) shows
    // "N.A." and stays out of the row's statistics.
    auto theta = [stepwise](double H) {
        if (stepwise) return H > 0 && H < 1 ? (1.0 / ((1.0 - H) * (1.0 - H)) - 1.0) / 2.0 : not_available;
        return H < 1 ? 1.0 / (1.0 - H) - 1.0 : not_available;
    };
    const RowFormat f{6, false, 5, 5, Missing::left_out};
    const int L = loci_of_tables();
    char label[16];
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        w_.row(label, f, [&](PopGenetics& p, int) { return theta(at_typed_locus(p, p.locusExpHet, i)); });
        w_.end_row();
    }
    w_.rule();
    w_.row("Theta from\nMean H", f, [&](PopGenetics& p, int) {
        if (L != 0 && !uses_a_locus(p, L)) return not_available;
        const double Hm = p.meanExpHet;
        if (!stepwise) return theta(Hm);
        const double x = (1.0 - Hm) * (1.0 - Hm);
        return x == 0 ? 9999.0 : (1.0 / x - 1.0) / 2.0;
    });
    w_.end_row();
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::number_of_alleles() {
    anchor("numAll", "No. of alleles");
    TableElement element("sumNumAlleles", "numAlleles");
    section_title("Number of alleles");
    element.open(out_);
    w_.head("Locus#", 6, "Tot. number");
    const int L = loci_of_tables();
    const RowFormat counts{6, true, 3, 3, Missing::left_out};
    const RowFormat f{6, false, 3, 3, Missing::left_out};
    TAlleleDB& global = PopGenetics::globalAllelicDB;
    const char missing = set_.profile.MissingData;
    total_alleles_.assign(L, 0.0);
    char label[16];
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        w_.row(label, counts, [i](PopGenetics& p, int) { return at_typed_locus(p, p.locusNumAlleles, i); });
        int A = 0;
        if (i < global.loci.count) {
            const TLocus& locus = *global.loci.table[i];
            A = locus.alleles.count;
            for (int k = 0; k < locus.alleles.count; ++k)
                if (locus.alleles.table[k]->name.c_str()[0] == missing) {
                    --A;
                    break;
                }
        }
        total_alleles_[i] = A;
        w_.total_count(used_by_some_sample(i) ? A : not_available);
        w_.end_row();
    }
    std::vector<double> used_totals;
    for (int i = 0; i < L; ++i)
        if (used_by_some_sample(i)) used_totals.push_back(total_alleles_[i]);
    const RowStatistics all = over_loci(used_totals, [](double) { return true; });
    const RowStatistics variable = over_loci(used_totals, [](double a) { return a > 1; });
    if (L != 0) w_.rule();

    const RowStatistics mean = w_.row("Mean", f, [L](PopGenetics& p, int) {
        return L == 0 || uses_a_locus(p, L) ? p.meanNumAlleles : not_available;
    });
    w_.total(all.mean, 3);
    w_.end_row();
    if (haplotypic_by_settings()) {
        std::vector<double> k(w_.n()), zeros(w_.n(), 0.0);
        for (int i = 0; i < w_.n(); ++i)
            k[i] = w_.sample(i).haplotypes.count;
        refill(column(TSumStat::STAT_K).all, k);
        refill(column(TSumStat::STAT_K).allsd, zeros);
        const RowStatistics over = row_statistics(k.data(), w_.n());
        store(column(TSumStat::STAT_K).mean, over.mean);
        store(column(TSumStat::STAT_K).sd, over.sd);
        if (column(TSumStat::STAT_K).total.selected && project_) {
            set_.number_of_distinct_haplotypes = project_->haplotypes.definitions.count;
            column(TSumStat::STAT_K).total.set(set_.number_of_distinct_haplotypes);
        }
    } else {
        refill(column(TSumStat::STAT_K).all, w_.values());
        std::vector<double> sd(w_.n());
        for (int i = 0; i < w_.n(); ++i)
            sd[i] = w_.sample(i).sdNumAlleles;
        refill(column(TSumStat::STAT_K).allsd, sd);
        store(column(TSumStat::STAT_K).mean, mean.mean);
        store(column(TSumStat::STAT_K).sd, mean.sd);
        store(column(TSumStat::STAT_K).total, type_ == DNA ? variable.mean : all.mean);
    }
    if (L != 0) {
        w_.row("s.d.", f,
               [L](PopGenetics& p, int) { return uses_a_locus(p, L) ? p.sdNumAlleles : not_available; });
        w_.total(type_ == DNA ? variable.sd : all.sd, 3);
        w_.end_row();
    }
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::allelic_size_range() {
    anchor("allRange", "Allelic range");
    TableElement element("sumAllelicSizeRange", "range");
    section_title("Allelic size range");
    element.open(out_);
    w_.head("Locus#", 6, "Tot. range");
    const int L = loci_of_tables();
    const RowFormat counts{6, true, 3, 3, Missing::left_out};
    const RowFormat f{6, false, 3, 3, Missing::left_out};
    double gw_total = 0.0;
    int gw_loci = 0;
    total_range_.assign(L, 0.0);
    std::vector<double> used_ranges;
    char label[16];
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        w_.row(label, counts, [i](PopGenetics& p, int) { return at_typed_locus(p, p.locusAllelicRange, i); });
        int64_t smallest = 2147483647, largest = -2147483647;
        for (int k = 0; k < w_.n(); ++k) {
            const PopGenetics& p = w_.sample(k);
            if (i < p.locusMinAlleleSize.count)
                smallest = std::min<int64_t>(smallest, p.locusMinAlleleSize[i]);
            if (i < p.locusMaxAlleleSize.count) largest = std::max<int64_t>(largest, p.locusMaxAlleleSize[i]);
        }
        // A locus without an allele in any sample has no range.
        const int R =
            largest >= smallest ? static_cast<int>(std::min<int64_t>(largest - smallest, INT32_MAX)) : 0;
        total_range_[i] = R;
        if (used_by_some_sample(i)) {
            gw_total += total_alleles_[i] / (R + 1.0);
            ++gw_loci;
            used_ranges.push_back(R);
            w_.total_count(R);
        } else {
            w_.total_count(not_available);
        }
        w_.end_row();
    }
    column(TSumStat::STAT_GW).total.set(gw_loci >= 1 ? gw_total / gw_loci : 0.0);
    w_.rule();
    const RowStatistics total = over_loci(used_ranges, [](double) { return true; });
    std::vector<RowStatistics> own(w_.n());
    for (int k = 0; k < w_.n(); ++k)
        own[k] = over_typed_loci(w_.sample(k), w_.sample(k).locusAllelicRange, L);
    const RowStatistics mean = w_.row("Mean", f, [&own](PopGenetics&, int k) { return own[k].mean; });
    refill(column(TSumStat::STAT_RANGE).all, w_.values());
    store_always(column(TSumStat::STAT_RANGE).mean, mean.mean);
    store_always(column(TSumStat::STAT_RANGE).sd, mean.sd);
    store_always(column(TSumStat::STAT_RANGE).total, total.mean);
    w_.total(total.mean, 3);
    w_.end_row();
    w_.row("s.d.", f, [&own](PopGenetics&, int k) { return own[k].sd; });
    refill(column(TSumStat::STAT_RANGE).allsd, w_.values());
    w_.total(total.sd, 3);
    w_.end_row();
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::garza_williamson() {
    anchor("GW", "Garza-Williamson index");
    TableElement element("sumGWIndex", "GWIndex");
    section_title("Garza-Williamson index");
    element.open(out_);
    w_.head("Locus#", 6);
    const int L = loci_of_tables();
    const RowFormat f{6, false, 5, 5, Missing::left_out};
    char label[16];
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        w_.row(label, f, [i](PopGenetics& p, int) { return at_typed_locus(p, p.locusGWStat, i); });
        w_.end_row();
    }
    w_.rule();
    std::vector<RowStatistics> own(w_.n());
    for (int k = 0; k < w_.n(); ++k)
        own[k] = over_typed_loci(w_.sample(k), w_.sample(k).locusGWStat, L);
    const RowStatistics mean = w_.row("Mean", f, [&own](PopGenetics&, int k) { return own[k].mean; });
    w_.end_row();
    refill(column(TSumStat::STAT_GW).all, w_.values());
    store(column(TSumStat::STAT_GW).mean, mean.mean);
    store(column(TSumStat::STAT_GW).sd, mean.sd);
    w_.row("s.d.", f, [&own](PopGenetics&, int k) { return own[k].sd; });
    w_.end_row();
    refill(column(TSumStat::STAT_GW).allsd, w_.values());
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::modified_garza_williamson() {
    anchor("GWN", "Garza-Williamson modified index");
    TableElement element("sumModGWIndex", "modGWIndex");
    section_title("Garza-Williamson modified index");
    element.open(out_);
    w_.head("Locus#", 6);
    const int L = loci_of_tables();
    const RowFormat f{6, false, 5, 5, Missing::left_out};
    // Per sample, the loci at which it has an index.
    std::vector<int> indexed(w_.n(), 0);
    for (int k = 0; k < w_.n(); ++k)
        w_.sample(k).meanModGWStat = w_.sample(k).sdModGWStat = 0.0;
    char label[16];
    for (int i = 0; i < L; ++i) {
        std::snprintf(label, sizeof label, "%d", i + 1);
        const double R = total_range_[i];
        w_.row(label, f, [i, R, &indexed](PopGenetics& p, int k) {
            const double G = at_typed_locus(p, p.locusGWStat, i);
            if (!std::isfinite(G)) return not_available;
            const double r = at_locus(p.locusAllelicRange, i);
            const double modified = G * (r + 1.0) / (R + 1.0);
            p.meanModGWStat += modified;
            p.sdModGWStat += modified * modified;
            ++indexed[k];
            return modified;
        });
        w_.end_row();
    }
    w_.rule();
    const RowStatistics mean = w_.row("Mean", f, [&indexed](PopGenetics& p, int k) {
        const int n = indexed[k];
        const double m = n > 0 ? p.meanModGWStat / n : not_available;
        const double v = n > 0 ? p.sdModGWStat / n - m * m : 0.0;
        p.meanModGWStat = m;
        p.sdModGWStat = n == 0 ? not_available : v > 0 && n >= 2 ? std::sqrt(v * n / (n - 1)) : 0.0;
        return m;
    });
    w_.end_row();
    refill(column(TSumStat::STAT_NGW).all, w_.values());
    store(column(TSumStat::STAT_NGW).mean, mean.mean);
    store(column(TSumStat::STAT_NGW).sd, mean.sd);
    w_.row("s.d.", f, [](PopGenetics& p, int) { return p.sdModGWStat; });
    w_.end_row();
    refill(column(TSumStat::STAT_NGW).allsd, w_.values());
    w_.rule();
    w_.end_table();
    element.close();
}

void SummaryPass::closing_steps() {
    if (s_.ComputeMissDataFreq) {
        PopGenetics::globalAllelicDB.destroy();
        for (int k = 0; k < w_.n(); ++k) {
            PopGenetics& p = w_.sample(k);
            if (s_.ProjectGenotypicData != 0)
                p.computeAlleFreqDipl(p.phenotypes, s_);
            else
                p.computeAlleFreqHapl(s_);
        }
    }
    if (s_.ComputeAllAlleleFreqs) set_.computeAndOutputAlleFreqPerPop(s_);
    if (s_.ComputePopSFS || s_.ComputeJointSFS || s_.ComputeMultiSFS) set_.computeAndOutputSFS(s_);
}

int SummaryPass::polymorphic_site_total() {
    const MY_TArrayAsVector<char>& sites = PopGenetics::globalSubstPolymSites;
    TAlleleDB* db = w_.sample(0).allele_db;
    if (!db) return 0;
    const char missing = w_.sample(0).profile.MissingData;
    static const char* const ambiguity_codes[] = {"N", "R", "Y", "M", "K", "S", "W", "H", "B", "V", "D"};
    int P = 0;
    for (int j = 0; j < sites.count; ++j) {
        bool polymorphic = false;
        for (int k = 0; k < w_.n() && !polymorphic; ++k) {
            const PopGenetics& p = w_.sample(k);
            polymorphic = j < p.locus_array_size && p.locus_markers && p.usable_loci && p.locus_markers[j] &&
                          p.usable_loci[j];
        }
        if (!polymorphic || j >= db->loci.count) continue;
        const TLocus& locus = *db->loci.table[j];
        if (locus.alleles.count <= 2) continue;
        // The first allele is the blank of the recessive-allele name; of the
        // others, gaps, missing data and ambiguity codes are no real state.
        int unreal = 0;
        for (int a = 1; a < locus.alleles.count; ++a) {
            const my_string& name = locus.alleles.table[a]->name;
            bool is_unreal = name == "-" || name.c_str()[0] == missing;
            if (type_ == DNA)
                for (const char* code : ambiguity_codes)
                    is_unreal = is_unreal || name == code;
            if (is_unreal) ++unreal;
        }
        if (locus.alleles.count - unreal >= 3) ++P;
    }
    return P;
}

void SummaryPass::molecular_diversity() {
    anchor("moldiv", "Molecular diversity");
    TableElement element("sumMolecDivIndexes", "moldiv");
    section_title("Molecular diversity indexes");
    element.open(out_);
    if (xmlOutput) out_ << "\n";
    w_.head("Statistics", 25);
    const int P = polymorphic_site_total();
    store(column(TSumStat::STAT_S).total, P);
    if (type_ == DNA) {
        const RowFormat f{25, true, 5, 3};
        auto count_row = [&](const char* label, int PopulDNA::*field) {
            w_.row(label, f, [field](PopGenetics& p, int) {
                PopulDNA* d = as_dna(p);
                return d ? static_cast<double>(d->*field) : 0.0;
            });
        };
        count_row("No. of transitions", &PopulDNA::observed_transitions);
        w_.end_row();
        count_row("No. of transversions", &PopulDNA::observed_transversions);
        w_.end_row();
        count_row("No. of substitutions", &PopulDNA::substitutions);
        w_.end_row();
        count_row("No. of indels", &PopulDNA::observed_indels);
        w_.end_row();
        count_row("No. of ts. sites", &PopulDNA::transition_sites);
        w_.end_row();
        count_row("No. of tv. sites", &PopulDNA::transversion_sites);
        w_.end_row();
        count_row("No. of subst. sites", &PopulDNA::substitution_sites);
        w_.text("  Total:");
        w_.total_count(P);
        w_.end_row();
        set_.computeNumPrivateSubstSitesPerPop(s_);
        w_.row("No. private subst. sites", f,
               [](PopGenetics& p, int) { return static_cast<double>(p.num_private_subst_sites); });
        w_.end_row();
        refill(SumStat.PRIVATE_S, w_.values());
        count_row("No. of indel sites", &PopulDNA::indel_sites);
        w_.end_row();
        const RowStatistics pi = w_.row("Pi", RowFormat{25, false, 3, 5},
                                        [](PopGenetics& p, int) { return p.mean_pairwise_diff; });
        w_.end_row();
        w_.end_row();
        refill(column(TSumStat::STAT_PI).all, w_.values());
        store(column(TSumStat::STAT_PI).mean, pi.mean);
        store(column(TSumStat::STAT_PI).sd, pi.sd);
    }
    const RowFormat theta{25, false, 5, 5, Missing::marked};
    auto theta_row = [&](const char* label, double PopGenetics::*field) {
        w_.row(label, theta, [field](PopGenetics& p, int) { return p.*field; });
        w_.end_row();
    };
    const int which = s_.ComputeTheta;
    if ((which & 4) && haplotypic_by_settings()) {
        theta_row("Theta_k", &PopGenetics::thetaK);
        theta_row("Theta_k_lower", &PopGenetics::thetaK_lower);
        theta_row("Theta_k_upper", &PopGenetics::thetaK_upper);
    }
    if (which & 1) {
        theta_row("Theta_H", &PopGenetics::thetaHom);
        theta_row("s.d. Theta_H", &PopGenetics::thetaHom_sd);
    }
    if ((type_ == DNA || type_ == RFLP) && (which & 2)) {
        theta_row("Theta_S", &PopGenetics::thetaS);
        theta_row("s.d. Theta_S", &PopGenetics::thetaS_sd);
    }
    if ((type_ == DNA || type_ == RFLP) && (which & 8)) {
        theta_row("Theta_pi", &PopGenetics::thetaPi);
        theta_row("s.d. Theta_pi", &PopGenetics::thetaPi_sd);
    }
    w_.end_table();
    element.close();
    w_.rule();
}

void SummaryPass::neutrality_tests() {
    anchor("neutests", "Neutrality tests");
    section_title("Neutrality tests");
    out_ << "\n";
    w_.head("Statistics", 60);
    const bool inferred = s_.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    const char* k_label =
        inferred && haplotypic_by_profile() ? "Real no. of alleles" : "No. of alleles(unchecked)";
    const bool original = inferred && set_.profile.GenotypicData == 0;
    const bool sequences = type_ == DNA || type_ == RFLP;
    const RowFormat counts{60, true, 5, 5};
    const RowFormat values{60};
    const RowFormat marked{60, false, 5, 5, Missing::marked};
    auto subsection = [&](const char* name) {
        w_.text(std::string(name) + "\n" + std::string(std::string(name).size(), '-') + "\n");
    };
    auto line = [&](const char* label, const RowFormat& f, double (*of)(PopGenetics&)) {
        const RowStatistics r = w_.row(label, f, [of](PopGenetics& p, int) { return of(p); });
        w_.end_row();
        return r;
    };
    auto sample_size = [](PopGenetics& p) { return static_cast<double>(p.gene_copy_count()); };
    auto k_row = [&] {
        line(k_label, counts, [](PopGenetics& p) { return static_cast<double>(p.haplotypes.count); });
        if (original)
            line("Orig. no. of alleles", counts,
                 [](PopGenetics& p) { return static_cast<double>(p.unpooled_haplotype_count()); });
    };
    if (s_.TaskNumber & TASK_EWENS_WATTERSON) {
        subsection("Ewens-Watterson test");
        line("Sample size", counts, sample_size);
        k_row();
        line("Observed F value", marked, [](PopGenetics& p) { return p.F_classes; });
        line("Expected F value", marked, [](PopGenetics& p) { return p.expected_F; });
        line("   Watterson test: Pr(rand F &lt;= obs F)", RowFormat{63, false, 5, 5, Missing::marked},
             [](PopGenetics& p) { return p.ewens_watterson_P; });
        line("Slatkin's exact test P-value", marked, [](PopGenetics& p) { return p.slatkin_P; });
    }
    if (s_.TaskNumber & TASK_CHAKRABORTY) {
        subsection("Chakraborty's test");
        line("Sample size", counts, sample_size);
        k_row();
        line("Obs. homozygosity", RowFormat{60, false, 5, 5, Missing::quiet},
             [](PopGenetics& p) { return p.homozygosity; });
        line("Exp. no. of alleles", marked, [](PopGenetics& p) { return p.chakraborty_expected_alleles; });
        line("P(k or more alleles)", marked, [](PopGenetics& p) { return p.chakraborty_P; });
    }
    if (sequences && (s_.TaskNumber & TASK_TAJIMA)) {
        subsection("Tajima's D test");
        line("Sample size", counts, sample_size);
        line("S", counts, [](PopGenetics& p) {
            if (PopulDNA* d = as_dna(p)) return static_cast<double>(d->substitution_sites);
            if (PopulRFLP* r = as_rflp(p)) return static_cast<double>(r->number_substitution_sites);
            return 0.0;
        });
        line("Pi", values, [](PopGenetics& p) { return p.mean_pairwise_diff; });
        const RowStatistics D = line("Tajima's D", values, [](PopGenetics& p) { return p.tajima_D; });
        refill(column(TSumStat::STAT_TAJIMAD).all, w_.values());
        column(TSumStat::STAT_TAJIMAD).allsd.values.count = 0;
        store(column(TSumStat::STAT_TAJIMAD).mean, D.mean);
        store(column(TSumStat::STAT_TAJIMAD).sd, D.sd);
        line("Tajima's D p-value", marked, [](PopGenetics& p) { return p.tajima_P; });
    }
    if (sequences && (s_.TaskNumber & TASK_FU_FS)) {
        subsection("Fu's FS test");
        k_row();
        line("Theta_pi", marked, [](PopGenetics& p) { return p.thetaPi; });
        line("Exp. no. of alleles", marked, [](PopGenetics& p) { return p.fu_expected_alleles; });
        // An Fs that is not finite (no diversity, a single allele, beyond
        // the Ewens computations) is no value of the row.
        const RowStatistics Fs =
            line("FS", RowFormat{60, false, 5, 5, Missing::marked_not_finite},
                 [](PopGenetics& p) { return p.fu_Fs_finite ? p.fu_Fs : not_available; });
        refill(column(TSumStat::STAT_FUFS).all, w_.values());
        column(TSumStat::STAT_FUFS).allsd.values.count = 0;
        store(column(TSumStat::STAT_FUFS).mean, Fs.mean);
        store(column(TSumStat::STAT_FUFS).sd, Fs.sd);
        line("FS p-value", RowFormat{60, false, 5, 5, Missing::marked_at_minus_one},
             [](PopGenetics& p) { return p.fu_P; });
    }
    w_.rule();
    w_.end_table();
}

void SummaryPass::mismatch_analysis() {
    anchor("mismatch", "Mismatch analysis");
    section_title("Mismatch analysis");
    out_ << "\n";
    w_.head("Statistics", 25);
    const bool bootstraps = s_.NumBootExpDem != 0;
    // A fit a sample did not run (too little variation) leaves its values at
    // -1: "N.A." rather than a number that would enter the mean.
    const RowFormat f{25, false, 5, 5, Missing::marked};
    RowFormat large = f;
    large.scientific_large = true;
    using FitValues = double(PopGenetics::*)[19];
    // Each fit keeps its three parameters, SSD, its P value, raggedness and
    // its P value, then the four quantiles of each parameter.
    auto write_fit = [&](FitValues fit, const char* const(&names)[3]) {
        static const char* const levels[4] = {" qt 2.5%", " qt 5%", " qt 95%", " qt 97.5%"};
        for (int q = 0; q < 3; ++q) {
            const bool is_M = std::string(names[q]) == "M";
            w_.row(names[q], is_M ? large : f, [&](PopGenetics& p, int) { return (p.*fit)[q]; });
            w_.end_row();
            if (!bootstraps) continue;
            for (int l = 0; l < 4; ++l) {
                const std::string label = std::string(names[q]) + levels[l];
                w_.row(label.c_str(), f, [&](PopGenetics& p, int) { return (p.*fit)[7 + 4 * q + l]; });
                w_.end_row();
            }
        }
        auto tail = [&](const char* label, int k, bool with_bootstraps_only) {
            if (with_bootstraps_only && !bootstraps) return;
            w_.row(label, f, [&](PopGenetics& p, int) { return (p.*fit)[k]; });
            w_.end_row();
        };
        tail("SSD", 3, false);
        tail("Model (SSD) p-value", 4, true);
        tail("Raggedness index", 5, false);
        tail("Raggedness p-value", 6, true);
    };
    if (s_.MismatchDemogExp) {
        w_.text("\nDemographic expansion\n---------------------\n");
        write_fit(&PopGenetics::demographic_expansion, {"Tau", "Theta0", "Theta1"});
    }
    if (s_.MismatchSpatialExp) {
        w_.text("\nSpatial expansion\n-----------------\n");
        write_fit(&PopGenetics::spatial_expansion, {"Tau", "Theta", "M"});
    }
    w_.rule();
    w_.end_table();
}

} // namespace

void Samples::computeNumPrivateSubstSitesPerPop(settings&) {
    if (ProfileSettings::DataType != DNA || samples.count == 0) return;
    PopulDNA* first = dynamic_cast<PopulDNA*>(samples.table[0]);
    if (!first || first->transition_weight == 0) return;
    for (int k = 0; k < samples.count; ++k)
        static_cast<PopGenetics*>(samples.table[k])->num_private_subst_sites = 0;
    const MY_TArrayAsVector<char>& sites = PopGenetics::globalSubstPolymSites;
    for (int j = 0; j < sites.count; ++j) {
        if (!sites[j]) continue;
        int showing = 0;
        PopGenetics* only = nullptr;
        for (int k = 0; k < samples.count; ++k) {
            PopulDNA* d = dynamic_cast<PopulDNA*>(samples.table[k]);
            if (!d || j >= d->site_count) continue;
            if ((d->transition_flags && d->transition_flags[j]) ||
                (d->transversion_flags && d->transversion_flags[j])) {
                ++showing;
                only = d;
            }
        }
        if (showing == 1) ++only->num_private_subst_sites;
    }
}

void Samples::WriteSummaryStatistics(Project* project, settings& s) {
    if (!(s.TaskNumber & 0x41ff) || samples.count == 0 || !s.ResultFile) return;
    SummaryPass(*this, project, s).write();
}
