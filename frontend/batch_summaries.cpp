// The batch results to summarize: the boxes of the Batch File tab, when
// each may be chosen, and their selection file glbstreams.txt.
#include <QAbstractButton>
#include <QFile>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "mainform.h"

namespace {

struct SummaryBox {
    const char* box;
    const char* key;
};

// In the order of the file.
const SummaryBox summary_boxes[] = {
    {"CheckBoxGeneDiversity", "_GENE_DIVERSITY_"},
    {"CheckBoxNucleotideComposition", "_NUCLEOTIDE_COMPOSITION_"},
    {"CheckBoxMolDiv", "_MOLECULAR_DIVERSITY_"},
    {"CheckBoxMismatch", "_MISMATCH_"},
    {"CheckBoxThetaValues", "_THETA_"},
    {"CheckBoxLD", "_LINKAGE_DISEQUILIBRIUM_"},
    {"CheckBoxHWE", "_HARDY_WEINBERG_"},
    {"CheckBoxTajima", "_TAJIMA_"},
    {"CheckBoxFusFS", "_FU_FS_"},
    {"CheckBoxEwensTest", "_EWENS_WATTERSON_"},
    {"CheckBoxChakraborty", "_CHAKRABORTY_"},
    {"CheckBoxPopComp", "_PAIRWISE_DIST_"},
    {"CheckBoxAMOVABatchOutput", "_AMOVA_RES_"},
    {"CheckBoxAlleFreq", "_ALLELE_FREQS_"},
    {"CheckBoxDetectLociUnderSelectionBatch", "_DETECT_SELECTION_"},
};

} // namespace

void TMainFormQelevand::EnableBatchSummaryBoxes() {
    auto enabled = [this](const char* name) { return qelui::ownEnabled(control(QString::fromLatin1(name))); };
    auto on = [this](const char* name) { return isChecked(name); };
    // Each project of a batch under associated settings brings its own
    // settings file: the interface says nothing about what will be computed.
    const bool all = on("RadioButtonUseAssociatedSettings");
    const bool mol_div = enabled("GroupBoxMolDiversity") && on("CheckBoxMolDivIndices");
    const bool site_tests = enabled("PanelNeutralityTests") && enabled("GroupBoxNeutrTestInfiniteSiteModel");
    const bool allele_tests = enabled("PanelNeutralityTests") && enabled("GroupBoxNeutrTestInfiniteAlleleModel");
    const bool known = Settings.ProjectGameticPhase != 0;
    const bool rules[] = {
        on("CheckBoxStandardDivIndices"),
        mol_div && on("RadioButtonDNA"),
        mol_div,
        (on("CheckBoxDemogExpansion") || on("CheckBoxSpatialExpansion")) && enabled("PanelMismatchDistribution"),
        mol_div && (on("CheckBoxThetaHom") || on("CheckBoxThetaK") || on("CheckBoxThetaPi") || on("CheckBoxThetaS")),
        known ? on("CheckBoxLinkageDiseqHaplot") : on("CheckBoxLinkageDiseqGenot"),
        enabled("PanelHardyWeinberg") && on("CheckBoxHWTest"),
        site_tests && on("CheckBoxTajimaD"),
        site_tests && on("CheckBoxFuFS"),
        allele_tests && on("CheckBoxEwensWatterson"),
        allele_tests && on("CheckBoxChakrabortyTest"),
        on("CheckBoxCompPairwiseDiffs") || on("CheckBoxPairwiseFST"),
        on("CheckBoxAMOVA") || on("CheckBoxLocusByLocusAMOVA"),
        enabled("GroupBoxEstHaplotypeFrequencyHaploData") && on("CheckBoxEstAllFreqsHaplData"),
        on("CheckBoxDetectSelectedLoci"),
    };
    static_assert(std::size(rules) == std::size(summary_boxes));
    for (size_t i = 0; i < std::size(summary_boxes); ++i)
        enableControl(summary_boxes[i].box, all || rules[i]);
}

// The engine reads the file at the start of every run: a run of no batch
// gets a file that names no batch directory and chooses no summary.
bool TMainFormQelevand::WriteBatchSummarySelection(bool batch_run) {
    std::ofstream out(BatchStreamsPath.toLocal8Bit().constData(), std::ios::out | std::ios::trunc);
    if (!out) return false;
    if (batch_run) {
        const int cut =
            int(std::max(CurrentFile.lastIndexOf(QLatin1Char('/')), CurrentFile.lastIndexOf(QLatin1Char('\\'))));
        out << CurrentFile.left(cut + 1).toLocal8Bit().constData();
    }
    out << '\n';
    if (batch_run)
        for (const char* key : chosenBatchSummaries())
            out << key << '\n';
    out.close();
    return !out.fail();
}

// A checked box that is disabled does not count.
std::vector<const char*> TMainFormQelevand::chosenBatchSummaries() const {
    std::vector<const char*> keys;
    for (const SummaryBox& b : summary_boxes)
        if (qelui::ownEnabled(control(QString::fromLatin1(b.box))) &&
            control<QAbstractButton>(QString::fromLatin1(b.box))->isChecked())
            keys.push_back(b.key);
    return keys;
}

// The first line (the batch directory) is searched too: a folder named
// after a key checks its box. A file written for a run of no batch (no
// batch directory) says nothing of a batch's choice: the boxes stay.
void TMainFormQelevand::ReadBatchSummarySelection() {
    if (!QFile::exists(BatchStreamsPath)) return;
    const std::string path = BatchStreamsPath.toLocal8Bit().toStdString();
    {
        std::ifstream probe(path);
        if (!probe) return;
        std::string directory;
        if (!std::getline(probe, directory) || directory.empty() || directory == "\r") return;
    }
    for (const SummaryBox& b : summary_boxes)
        checkControl(b.box, FileContainsText(path.c_str(), b.key));
}

bool TMainFormQelevand::FileContainsText(const char* file_name, const char* text) {
    if (!text || !*text) return false;
    std::ifstream in(file_name);
    if (!in) return false;
    my_string line;
    while (in) {
        line.read_line(in);
        if (line.contains(text)) return true;
    }
    return false;
}

void TMainFormQelevand::TabSheetBatchShow() { EnableBatchSummaryBoxes(); }

void TMainFormQelevand::ButtonTestWriteBatchSettingsClick() { WriteBatchSummarySelection(); }

void TMainFormQelevand::RadioButtonUseInterfaceSettingsClick() {
    menuItem(QStringLiteral("MenuUseAssociatedSettings"))->setChecked(false);
    checkControl("CheckBoxUseAssociatedSettings", false);
    EnableBatchSummaryBoxes();
}

// The configuration box's own event loads the associated settings file.
void TMainFormQelevand::RadioButtonUseAssociatedSettingsClick() {
    menuItem(QStringLiteral("MenuUseAssociatedSettings"))->setChecked(true);
    checkControl("CheckBoxUseAssociatedSettings", true);
    EnableBatchSummaryBoxes();
}
