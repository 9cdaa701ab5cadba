#include "form_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <vector>

#include "platform/qel_widgets.h"

namespace qelui {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (onClick) onClick();
}

namespace {

// Marks the row that holds a field and its caption label.
constexpr const char* caption_row_property = "qelCaptionRow";

struct Line {
    int level = 0;
    QString kind, name, caption, items, hint;
    int limit = 0, low = 0, high = 0;
    bool hidden = false, disabled = false;
};

// Splits a line into words, a quoted text being one word without its quotes
// (a backslash takes the next character as it is); `quoted` tells which
// words began with a quote.
QStringList words_of(const QString& text, std::vector<bool>& quoted_start) {
    QStringList words;
    int i = 0, n = text.size();
    while (i < n) {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        if (i >= n) break;
        quoted_start.push_back(text[i] == QLatin1Char('"'));
        QString word;
        bool quoted = false;
        while (i < n && (quoted || text[i] != QLatin1Char(' '))) {
            QChar c = text[i++];
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char('\\') && i < n)
                word += text[i++];
            else
                word += c;
        }
        words << word;
    }
    return words;
}

Line parse(const QString& raw) {
    Line line;
    int spaces = 0;
    while (spaces < raw.size() && raw[spaces] == QLatin1Char(' '))
        ++spaces;
    line.level = spaces / 2;
    std::vector<bool> quoted;
    QStringList words = words_of(raw.mid(spaces), quoted);
    line.kind = words.value(0);
    line.name = words.value(1);
    int i = 2;
    if (i < words.size() && quoted[i]) line.caption = words[i++];
    for (; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == QLatin1String("hidden"))
            line.hidden = true;
        else if (w == QLatin1String("disabled"))
            line.disabled = true;
        else if (w.startsWith(QLatin1String("limit=")))
            line.limit = w.mid(6).toInt();
        else if (w.startsWith(QLatin1String("items=")))
            line.items = w.mid(6);
        else if (w.startsWith(QLatin1String("hint=")))
            line.hint = w.mid(5);
        else if (w.startsWith(QLatin1String("range="))) {
            line.low = w.mid(6).section(QLatin1Char('-'), 0, 0).toInt();
            line.high = w.mid(6).section(QLatin1Char('-'), 1, 1).toInt();
        }
    }
    return line;
}

QVBoxLayout* column_of(QWidget* w) {
    if (auto* layout = qobject_cast<QVBoxLayout*>(w->layout())) return layout;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    return layout;
}

// The control of one line, and the widget that goes into the parent's column
// (a row holding a caption label for edits, spin edits and drop-downs).
std::pair<QWidget*, QWidget*> make(const Line& line) {
    QWidget* control = nullptr;
    QWidget* placed = nullptr;
    auto with_caption = [&](QWidget* field) {
        control = field;
        if (line.caption.isEmpty()) {
            placed = field;
            return;
        }
        auto* row = new QWidget;
        row->setProperty(caption_row_property, true);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(line.caption, row);
        label->setBuddy(field);
        h->addWidget(label);
        h->addWidget(field);
        h->addStretch();
        placed = row;
    };
    const QString& k = line.kind;
    if (k == QLatin1String("Panel")) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::NoFrame);
        column_of(frame);
        if (!line.caption.isEmpty()) column_of(frame)->addWidget(new QLabel(line.caption, frame));
        control = placed = frame;
    } else if (k == QLatin1String("Group")) {
        auto* box = new QGroupBox(line.caption);
        column_of(box);
        control = placed = box;
    } else if (k == QLatin1String("Check")) {
        control = placed = new QCheckBox(line.caption);
    } else if (k == QLatin1String("Radio")) {
        control = placed = new QRadioButton(line.caption);
    } else if (k == QLatin1String("Edit")) {
        auto* edit = new LimitedEdit;
        edit->setEditLimit(line.limit);
        edit->setMaximumWidth(120);
        with_caption(edit);
    } else if (k == QLatin1String("Combo")) {
        auto* combo = new QComboBox;
        combo->setEditable(false);
        if (!line.items.isEmpty()) combo->addItems(line.items.split(QLatin1Char('|')));
        with_caption(combo);
    } else if (k == QLatin1String("Spin")) {
        auto* spin = new QSpinBox;
        spin->setRange(line.low, line.high);
        with_caption(spin);
    } else if (k == QLatin1String("Label")) {
        auto* label = new QLabel(line.caption);
        label->setWordWrap(true);
        control = placed = label;
    } else if (k == QLatin1String("Link")) {
        auto* label = new ClickLabel(line.caption);
        label->setStyleSheet(QStringLiteral("color: #0000c0; text-decoration: underline"));
        label->setCursor(Qt::PointingHandCursor);
        control = placed = label;
    } else if (k == QLatin1String("Button")) {
        control = placed = new QPushButton(line.caption);
    } else if (k == QLatin1String("Tree")) {
        control = placed = new TreeView;
    } else if (k == QLatin1String("List")) {
        control = placed = new ListView;
    } else {
        qFatal("unknown control kind %s", qPrintable(k));
    }
    return {control, placed};
}

} // namespace

void setFieldVisible(QWidget* field, bool shown) {
    setOwnVisible(field, shown);
    QWidget* row = field->parentWidget();
    if (row && row->property(caption_row_property).toBool()) setOwnVisible(row, shown);
}

void buildControls(QWidget* root, const char* layout, QHash<QString, QWidget*>& named) {
    std::vector<QWidget*> parents{root};
    for (const QString& raw : QString::fromUtf8(layout).split(QLatin1Char('\n'))) {
        if (raw.trimmed().isEmpty()) continue;
        Line line = parse(raw);
        auto [control, placed] = make(line);
        if (line.name != QLatin1String("-")) {
            control->setObjectName(line.name);
            named.insert(line.name, control);
        }
        if (!line.hint.isEmpty()) control->setToolTip(line.hint);
        parents.resize(line.level + 1);
        column_of(parents[line.level])->addWidget(placed);
        if (line.hidden) setOwnVisible(control, false);
        if (line.disabled) setOwnEnabled(control, false);
        parents.push_back(control);
    }
    column_of(root)->addStretch();
}

} // namespace qelui

namespace form_layout {

const char* const project_page = R"L(
Panel PanelProjectInformation
  Label - "Title:"
  Label LabelProjectTitleOutput ""
  Label - "File:"
  Label LabelProjectFileNameInfo ""
  Group - "Data"
    Radio RadioButtonGenotypicData "Genotypic data"
    Radio RadioButtonHaplotypicData "Haplotypic data"
  Group - "Gametic phase"
    Radio RadioButtonKnownGamPhase "Known"
    Radio RadioButtonUnknownGamPhase "Unknown"
  Group - "Dominance"
    Radio RadioButtonRecessiveData "Recessive data"
    Radio RadioButtonCodominantData "Codominant data"
  Group - "Data type"
    Radio RadioButtonDNA "DNA"
    Radio RadioButtonRFLP "RFLP"
    Radio RadioButtonMicrosat "Microsat"
    Radio RadioButtonStandard "Standard"
    Radio RadioButtonFrequency "Frequency"
  Label - "Recessive allele:"
  Label LabelRecessiveAlleleOutput ""
  Label - "Missing data:"
  Label LabelMissingDataOutput ""
  Label - "Locus separator:"
  Label LabelLocusSeparatorOutput ""
Tree TreeViewProject
)L";

const char* const structure_page = R"L(
Label - " Resulting structure:"
Tree TreeViewResultingStructure hint="This pane shows the current genetic structure"
Label - " Assign a group number to populations:"
Label - "(the value 0 means that the population belongs to no group)"
List ListViewStructureEditor hint="Group 0 is for non-assigned populations"
Button ButtonUpdateProject "Update Project" hint="Click to update project with current structure"
)L";

const char* const batch_page = R"L(
Label - "Number of projects in batch:"
Label LabelNumFilesOutput ""
Label - "Current project:"
Label LabelCurProjInBatch ""
Label - "Number of processed projects:"
Label LabelNumProcessedFilesOutput ""
Tree TreeViewBatch
Group - "Settings choice"
  Radio RadioButtonUseInterfaceSettings "Use interface settings" hint="Use currently specified settings"
  Radio RadioButtonUseAssociatedSettings "Use associated settings" hint="Use settings specified in file associated to the current project"
Group GroupBoxResutlsToSummarize "Results to summarize" hint="Check boxes to get summary of different statistics in special (*.sum) files"
  Check CheckBoxGeneDiversity "Gene diversity"
  Check CheckBoxNucleotideComposition "Nucleotide composition"
  Check CheckBoxMolDiv "Molecular diversity"
  Check CheckBoxMismatch "Mismatch distribution"
  Check CheckBoxThetaValues "Theta values"
  Check CheckBoxLD "Linkage disequilibrium"
  Check CheckBoxHWE "Hardy Weinberg"
  Check CheckBoxTajima "Tajima's D"
  Check CheckBoxFusFS "Fu's Fs"
  Check CheckBoxEwensTest "Ewens-Watterson's test"
  Check CheckBoxChakraborty "Chakraborty's test"
  Check CheckBoxPopComp "Population comparisons"
  Check CheckBoxAMOVABatchOutput "AMOVA"
  Check CheckBoxAlleFreq "Allele frequencies"
  Check CheckBoxDetectLociUnderSelectionBatch "Detect loci under selection"
Button ButtonTestWriteBatchSettings "Write Batch settings" hidden
)L";

#define QEL_DNA_DISTANCES "Pairwise difference|Jukes & Cantor|Kimura 2P|Proportion of differences|Tajima & Nei|Tamura|Tamura & Nei"
#define QEL_RFLP_DISTANCES "Pairwise difference|Proportion of differences"
#define QEL_MICROSAT_DISTANCES "Number of different alleles (FST-like)|Sum of squared differences (RST-like)"

const char* const settings_panes[18] = {
R"L(
Panel PanelGeneralSettings " General settings"
  Label - "Project file:"
  Label LabelProjectFileOutput ""
  Label - "Result file:"
  Label LabelResultFileOutput ""
  Panel PanelDNAMutWeights
    Edit EditDelWeight "Deletion weight" limit=5
    Edit EditTransitionWeight "Transition weight" limit=5
    Edit EditTransversionWeight "Transversion weight" limit=5
  Edit EditMissingLevel "Allowed level of missing data" limit=5
  Group - "Polymorphism Control"
    Radio RadioButtonHaplDefOriginalPolymControl "Use original definition"
    Radio RadioButtonHaplDefDistMatPolymControl "Infer from distance matrix"
)L",
R"L(
Panel PanelCalculationSettings
  Label - " Qelevand calculation settings"
  Label - "Choose one of the following computations to set up:"
  Link LabelLinkGeneralSettings "General settings"
  Link LabelLinkMolecularDiversity "Molecular Diversity"
  Link LabelLinkNeutralityTests "Neutrality tests"
  Link LabelLinkMismatchDistribution "Mismatch distribution"
  Link LabelLinkHaplotypeInference "Haplotype inference"
  Link LabelLinkGenotypeAssignment "Genotype assigment"
  Link LabelLinkMantelTest "Mantel test"
  Label - "Genetic structure"
  Link LabelLinkAMOVA "AMOVA"
  Link LabelLinkPopulationComparisons "Population comparisons"
  Link LabelLinkPopulationDifferentiation "Population differentiation"
  Link LabelLinkDetectSelectedLoci "Detect selected loci"
  Label - "Linkage disequilibrium"
  Link LabelLinkHardyWeinberg "Hardy-Weinberg Equilibrium test"
  Link LabelLinkPairwiseLinkage "Pairwise Linkage Disequilibrium test"
)L",
R"L(
Panel PanelDiversityIndices
  Check CheckBoxStandardDivIndices "Standard diversity indices"
  Group GroupBoxCalcAllFreqs "Allele frequencies"
    Check CheckBoxEstAllFreqs "Compute allele frequencies"
    Check CheckBoxCalcMissDataFreq "Compute missing data frequencies"
  Group GroupBoxSFS "Site frequency spectrum"
    Check CheckBoxPopSFS "Sample site frequency spectrum"
    Check CheckBoxJointSFS "Joint site frequency spectra"
    Check CheckBoxMultiSFS "Multidimensional site frequency spectrum"
    Edit EditNumBootSFS "Number of bootstrap replicates" limit=4
  Group GroupBoxMolDiversity "Molecular diversity"
    Check CheckBoxMolDivIndices "Molecular diversity indices"
    Panel PanelMolDivIndices
      Check CheckBoxCompMSTMolDiv "Compute minimum spanning network among haplotypes"
      Check CheckBoxPrintDistMatrixMolDiv "Print distance matrix"
      Combo ComboBoxStandardMolDiv "Distance method" items="Number of different alleles"
      Combo ComboBoxDistDNAMolDiv "Distance method" items=")L" QEL_DNA_DISTANCES R"L("
      Combo ComboBoxRFLPMolDiv "Distance method" items=")L" QEL_RFLP_DISTANCES R"L("
      Combo ComboBoxMicrosatMolDiv "Distance method" items=")L" QEL_MICROSAT_DISTANCES R"L("
      Combo ComboBoxFrequencyMolDiv "Distance method" items="Conventional Distance"
      Panel PanelGammaMolDiv
        Edit EditGammaAMolDiv "Gamma a value" limit=5
      Group - "Theta values"
        Check CheckBoxThetaHom "Theta(Hom)"
        Check CheckBoxThetaS "Theta(S)"
        Check CheckBoxThetaK "Theta(k)"
        Check CheckBoxThetaPi "Theta(Pi)"
)L",
R"L(
Panel PanelMismatchDistribution
  Check CheckBoxDemogExpansion "Estimate parameters of demographic expansion"
  Check CheckBoxSpatialExpansion "Estimate parameters of spatial expansion"
  Panel PanelSubMismatchDistribution
    Edit EditNumBootstrapMismatch "Number of bootstrap replicates" limit=5
    Group GroupBoxNumParamsSpExp "Number of parameters of the spatial expansion"
      Radio RadioButtonSpExp3And4Param "both cases"
      Radio RadioButtonSpExp3Param "3"
      Radio RadioButtonSpExp4Param "4"
)L",
R"L(
Panel PanelHaplFreqHaplotypic
  Group GroupBoxEstHaplotypeFrequencyHaploData "Haplotype frequencies"
    Check CheckBoxEstHaplFreqHaplData "Estimate haplotype frequencies by mere counting"
    Check CheckBoxEstAllFreqsHaplData "Estimate allele frequencies at all loci"
  Check CheckBoxSearchSharedHapl "Search for shared haplotypes"
  Group - "Haplotype definition"
    Radio RadioButtonHaplDefOriginalHaplFreq "Use original definition"
    Radio RadioButtonHaplDefDistMatHaplFreql "Infer from distance matrix"
)L",
R"L(
Panel PanelHaplFreqGenotypic
  Label - "Inference of haplotypes and gametic phase for genotypic data of unknown phase"
  Link LabelEMAlgorithmPane "Settings for EM algorithm"
  Link LabelZWBAlgorithmPane "Settings for ZWB algorithm"
)L",
R"L(
Panel PanelEMAlgorithm
  Check CheckBoxUseEMAlgorithm "Use EM algorithm to estimate ML haplotype frequencies"
  Group GroupBoxEstHaplFreqGenotData "EM settings"
    Group - "Estimation level"
      Radio RadioButtonLocusLevel "Locus level"
      Radio RadioButtonHaplotypeAndLocusLevel "Haplotype and locus levels"
      Radio RadioButtonHaplotypeLevel "Haplotype level"
    Edit EditNumStartingPointsEM "Number of random initial conditions" limit=3
    Edit EditMaxNumIterEM "Maximum number of iterations" limit=4
    Combo ComboBoxEpsilonValueEM "Convergence criterion (epsilon)" items="1e-5|1e-6|1e-7|1e-8|1e-9|1e-10|1e-11|1e-12"
    Combo ComboBoxSignifDigitsEM "Significant digits for haplotype frequencies" items="2|3|4|5|6|7"
    Check CheckBoxRecessiveDataEM "Recessive data"
    Check CheckBoxEMZipper "Use zipper version of EM"
    Panel PanelZipperEM
      Spin SpinEditNumLociOrdersZipperEM "Number of random locus orders" range=0-50
    Check CheckBoxEstSDWithBootstrap "Estimate s.d. through bootstrap"
    Panel PanelEstSDBootstrap
      Edit EditNumBootstrapsEM "Number of bootstrap replicates" limit=4
      Edit EditNumStartPointsBootstrapEM "Number of initial conditions per replicate" limit=2
)L",
R"L(
Panel PanelZWBAlgorithm
  Check CheckBoxUseZWBAlgorithm "Use ZWB algorithm to estimate gametic phases"
  Group GroupBoxZWBBayesianAlgorithm "ZWB Bayesian algorithm"
    Edit EditDirichletAlphaPrior "Dirichlet alpha prior" limit=6
    Edit EditEpsilonPrior "Epsilon prior" limit=6
    Edit EditBurninSteps "Burn-in steps" limit=7
    Edit EditGammaValue "Gamma value" limit=6
    Edit EditSamplingInterval "Sampling interval" limit=4
    Edit EditGibbsSamples "Number of samples" limit=6
    Edit EditHetSiteInfluenceZone "Influence zone of heterozygous sites" limit=2
    Edit EditPercentRecStepsZWB "Percentage of recombination steps" limit=6
    Check CheckBoxOutputFiles "Output phase distribution files"
)L",
R"L(
Panel PanelGenotypeAssignment
  Check CheckBoxGenotypeAssignment "Perform genotype assignment for all pairs of populations"
)L",
R"L(
Panel PanelMantelTest
  Check CheckBoxCompMantelTest "Compute correlation between distance matrices"
  Panel PanelSubMantelTest
    Edit EditNumPermMantel "Number of permutations" limit=6
)L",
R"L(
Panel PanelLinkageDisequilibriumHaplotypic
  Check CheckBoxLinkageDiseqHaplot "Linkage disequilibrium between all pairs of loci"
  Panel PanelSubLinkageDiseqHaplot
    Edit EditNumStepsMKChainLDHaplot "Number of steps in Markov chain" limit=7
    Edit EditNumDememoStepsMkChainLDHaplot "Number of dememorisation steps" limit=7
    Check CheckBoxComputeDPrime "Compute D, D', and r2 coefficients"
    Panel PanelComputeDPrime
      Label - "Coefficients written for every pair of loci"
    Check CheckBoxWriteLDHistFileHaplot "Generate histograms and table in file \"LD_DIS.XL\""
    Panel PanelGenerateHistogramDPrime
      Edit EditDPrimeSignifLevel "Significance level" limit=5
)L",
R"L(
Panel PanelLinkageDisequilibriumGenotypic
  Check CheckBoxLinkageDiseqGenot "Linkage disequilibrium between all pairs of loci"
  Panel PanelSubLinkageDiseqGenot
    Edit EditNumPermutLDGenot "Number of permutations" limit=5
    Edit EditNumInitCondEMLDGenot "Number of initial conditions for EM" limit=2
    Check CheckBoxWriteLDHistFileGenot "Generate histograms and table in file \"LD_DIS.XL\""
    Panel PanelGenerateHistoGenot
      Edit EditLDGenotSignifLevel "Significance level" limit=5
)L",
R"L(
Panel PanelHardyWeinberg
  Check CheckBoxHWTest "Perform exact test of Hardy-Weinberg equilibrium"
  Panel PanelMKVChainParamsHW
    Edit EditNumStepsMKVChainHW "Number of steps in Markov chain" limit=7
    Edit EditNumBurninStepsHWTest "Number of dememorisation steps" limit=7
    Group - "Type of test"
      Radio RadioButtonLocusByLocusHWE "Locus by locus"
      Radio RadioButtonWholeHaploHWE "Whole haplotype"
      Radio RadioButtonBothHWE "Locus by locus and whole haplotype"
)L",
R"L(
Panel PanelNeutralityTests
  Group GroupBoxNeutrTestInfiniteAlleleModel "Infinite allele model"
    Check CheckBoxEwensWatterson "Ewens-Watterson neutrality test"
    Panel PanelEwensTest
      Edit EditNumSamplesEwensTest "Number of simulated samples" limit=5
    Check CheckBoxChakrabortyTest "Chakraborty's test of population amalgamation"
  Group GroupBoxNeutrTestInfiniteSiteModel "Infinite site model"
    Check CheckBoxTajimaD "Tajima's D"
    Check CheckBoxFuFS "Fu's Fs"
    Panel PanelTajimaDParams
      Edit EditNumSamplesTajimaDTest "Number of simulated samples" limit=5
  Group - "Haplotype definition"
    Radio RadioButtonUseOrigDefNeutrTest "Use original definition"
    Radio RadioButtonInfDistMatNeutrTest "Infer from distance matrix"
)L",
R"L(
Panel PanelAMOVA
  Check CheckBoxAMOVA "Standard AMOVA computations (haplotypic format)"
  Check CheckBoxLocusByLocusAMOVA "Locus by locus AMOVA"
  Panel PanelSubAMOVA
    Check CheckBoxIncludeIndividualLevel "Include individual level"
    Check CheckBoxPopSpecificFST "Population specific FST"
    Check CheckBoxPopSpecificFIS "Population specific FIS"
    Edit EditNumPermAMOVA "Number of permutations" limit=5
    Combo ComboBoxDistChoiceAMOVA "Distance" items="Use project distance matrix|Compute distance matrix|Use conventional F-statistics (only haplotype frequencies)"
    Panel PanelCompDistAMOVA
      Combo ComboBoxStandardDistAMOVA "Distance method" items="Number of different alleles"
      Combo ComboBoxDNADistAMOVA "Distance method" items=")L" QEL_DNA_DISTANCES R"L("
      Combo ComboBoxRFLPDistAMOVA "Distance method" items=")L" QEL_RFLP_DISTANCES R"L("
      Combo ComboBoxMIcrosatDistAMOVA "Distance method" items=")L" QEL_MICROSAT_DISTANCES R"L("
      Combo ComboBoxFrequencyDistAMOVA "Distance method" items="Conventional Distance"
      Panel PanelGammaAMOVA
        Edit EditGammaAValAMOVA "Gamma a value" limit=5
      Check CheckBoxPrintDistMatrixAMOVA "Print distance matrix"
    Check CheckBoxComputeMSN "Compute minimum spanning network among haplotypes"
)L",
R"L(
Panel PanelPopComp
  Check CheckBoxCompPairwiseDiffs "Compute pairwise differences (pi)"
  Check CheckBoxPairwiseFST "Compute pairwise FST"
  Check CheckBoxDeltaMuSqr "Compute pairwise (delta-mu)^2"
  Panel PanelPairwiseDiffSettings
    Check CheckBoxCompRelSizes "Compute relative population sizes"
    Check CheckBoxSlatkinDist "Slatkin's linearized FST"
    Check CheckBoxReynoldDist "Reynolds' distance"
    Edit EditNumPermPopComp "Number of permutations" limit=5
    Edit EditSignifLevelPopComp "Significance level" limit=5
    Combo ComboBoxDistChoicePopComp "Distance" items="Use project distance matrix|Compute distance matrix|Use conventional F-statistics (haplotype frequencies only)"
    Panel PanelCompDistPopComp
      Combo ComboBoxStandardDistPopComp "Distance method" items="Number of different alleles"
      Combo ComboBoxDNADistPopComp "Distance method" items=")L" QEL_DNA_DISTANCES R"L("
      Combo ComboBoxRFLPDistPopComp "Distance method" items=")L" QEL_RFLP_DISTANCES R"L("
      Combo ComboBoxMicrosatDistPopComp "Distance method" items=")L" QEL_MICROSAT_DISTANCES R"L("
      Combo ComboBoxFrequencyDistPopComp "Distance method" items="Conventional Distance"
      Panel PanelGammaPopComp
        Edit EditGammaAValPopComp "Gamma a value" limit=5
)L",
R"L(
Panel PanelPopDiffExactTest
  Check CheckBoxExactTestPopDiff "Exact test of population differentiation"
  Panel PanelExactTestPopDiff
    Edit EditNumStepsMKVChainPopDiff "Number of steps in Markov chain" limit=7
    Edit EditNumDememoStepsPopDiff "Number of dememorisation steps" limit=7
    Edit EditSignifLevelPopDiff "Significance level" limit=5
    Check CheckBoxHistoPopDiff "Generate histogram and table"
    Panel PanelHistoPopDiff
      Label - "Histograms of the null distributions"
)L",
R"L(
Panel PanelDetectSelectedLoci
  Check CheckBoxDetectSelectedLoci "Detect loci under selection from genetic structure analysis"
  Panel PanelDetectSelLoci
    Check CheckBoxUseHierarchicalIslandModel "Use hierarchical island model"
    Panel PanelDefineNumGroups
      Edit EditNumGroupsToSimulate "Number of simulated groups" limit=4
    Edit EditNumDemesPerGroupToSimulate "Number of simulated demes" limit=4
    Edit EditNumSimsFDist2 "Number of simulations" limit=6
    Edit EditMinTargetHet "Minimum expected heterozygosity"
    Edit EditMaxTargetHet "Maximum expected heterozygosity"
    Panel PanelMinDAFFreq
      Edit EditMinDAFFreq "Minimum derived allele frequency"
    Combo ComboBoxStandardDistDetSel "Distance method" items="Number of different alleles"
    Combo ComboBoxDNADistDetSel "Distance method" items=")L" QEL_DNA_DISTANCES R"L("
    Combo ComboBoxRFLPDistDetSel "Distance method" items=")L" QEL_RFLP_DISTANCES R"L("
    Combo ComboBoxMicrosatDistDetSel "Distance method" items=")L" QEL_MICROSAT_DISTANCES R"L("
    Combo ComboBoxFrequencyDistDetSel "Distance method" items="Conventional Distance"
    Panel PanelGammaDetSel
      Edit EditGammaAValDetSel "Gamma a value" limit=5
    Check CheckBoxUseSimFile "Use existing simulation file" hidden
    Panel PanelUseSimFile
      Button ButtonBrowseSimFile "Browse..." hidden
      Label LabelSimFileName "" hidden
)L"};

const char* const configuration_page = R"L(
Group - "Options"
  Check CheckBoxUseAssociatedSettings "Use associated settings"
  Check CheckBoxAppendResults "Append results"
  Check CheckBoxKeepAMOVANullDistrib "Keep AMOVA null distributions"
  Check CheckBoxSumStatGroupLevel "Compute statistics within groups"
  Check CheckBox64bitComputation "Use &64bit external qelecore program for computations"
  Check CheckBoxXMLOutput "XML Output"
  Check CheckBoxHandlingUnknownGamPhase "Prompt for handling unphased multi-locus data"
Group - "Helper programs"
  Label - "Text editor:"
  Label LabelTextEditorLocation "No text editor selected"
  Button ButtonBrowseTextEditor "Browse..."
  Label - "Web browser:"
  Label LabelWebBrowserLocation "No web browser selected"
  Button ButtonBrowseWebBrowser "Browse..."
  Label - "R command line program (Rcmd):"
  Label LabelRPackageLocation "Path to program Rcmd not selected"
  Button ButtonRPackage "Browse..."
)L";

const char* const wizard_page = R"L(
Label - "Write the outline of a new project"
Label LabelNewOutlineProjectName ""
Button ButtonBrowseProjectOutlineName "Browse..."
Group - "Data type"
  Combo ComboBoxDataTypeNewProject "Data type" items="DNA|FREQUENCY|MICROSAT|RFLP|STANDARD"
  Check CheckBoxSetGenotypicData "Genotypic data"
  Panel PanelGenotypicData
    Check CheckBoxSetGamPhase "Known gametic phase"
    Check CheckBoxSetRecessiveData "Recessive data"
Group - "Controls"
  Spin SpinEditSetNumSamples "Number of samples" range=1-100000
  Combo ComboBoxSetLocusSeparator "Locus separator" items="NONE|WHITESPACE|TAB"
  Edit EditSetMissingData "Missing data" limit=1
Group - "Optional sections"
  Check CheckBoxIncludeHaplList "Include haplotype list"
  Check CheckBoxIncludeDistMatrix "Include distance matrix"
  Check CheckBoxIncludeGeneticStructure "Include genetic structure"
Button ButtonCreateNewProject "CREATE PROJECT"
Button ButtonEditProject "Edit project"
)L";

const char* const import_page = R"L(
Label - "Translation of data files into project files"
Group - "Source file"
  Label LabelSourceInputFile "none selected"
  Button ButtonBrowseSourceFileName "Browse..."
  Combo ComboBoxFormatSourceFile items="Qelevand|Genepop |Phylip|Biosys|Mega (ver 1.0)|Tolmerix"
  Panel PanelTolmerix hidden
    Label LabelAMOVADistMatrix "AMOVA distance matrix:"
    Button ButtonBrowseAMOVADistMatrix "Browse..."
    Label LabelTolmerixDistanceMatrix "none selected"
    Edit EditGenericPopName "Generic population name:"
  Check CheckBoxDiploidData "Diploid data" hidden
Group - "Target file"
  Combo ComboBoxFormatTargetFile items="Qelevand|Genepop|Phylip|Biosys|Mega (ver 1.0)|Tolmerix"
  Label LabelTargetFileName "none selected"
  Check CheckBoxLoadInQelevand "Load in Qelevand after translation"
Button BitBtnTranslate "TRANSLATE"
)L";

// The statistic boxes of PanelSumStat come from the page's keyword table.
const char* const sumstats_page = R"L(
Check CheckBoxSumStat "Generate summary statistics" hint="Generates checked summary stats during computations"
Panel PanelSumStat
  Group RadioGroupOutputLevel " Computation level "
    Radio RadioButtonOutputLevelPopulations "Populations"
    Radio RadioButtonOutputLevelGroups "Groups"
    Radio RadioButtonOutputLevelBoth "Both"
Button ButtonReadSumStatFile "Read selected stats from file" hint="Reads the statistics selected in the file ssdefs.txt beside the current file"
Button ButtonWriteSumStatDef "Write selected stats to file" hint="Writes the selected statistics to the file ssdefs.txt beside the current file"
)L";

const char* const distance_lists[5][4] = {
    {"ComboBoxDistDNAMolDiv", "ComboBoxDNADistAMOVA", "ComboBoxDNADistPopComp", "ComboBoxDNADistDetSel"},
    {"ComboBoxRFLPMolDiv", "ComboBoxRFLPDistAMOVA", "ComboBoxRFLPDistPopComp", "ComboBoxRFLPDistDetSel"},
    {"ComboBoxMicrosatMolDiv", "ComboBoxMIcrosatDistAMOVA", "ComboBoxMicrosatDistPopComp",
     "ComboBoxMicrosatDistDetSel"},
    {"ComboBoxStandardMolDiv", "ComboBoxStandardDistAMOVA", "ComboBoxStandardDistPopComp",
     "ComboBoxStandardDistDetSel"},
    {"ComboBoxFrequencyMolDiv", "ComboBoxFrequencyDistAMOVA", "ComboBoxFrequencyDistPopComp",
     "ComboBoxFrequencyDistDetSel"},
};

} // namespace form_layout
