// Loading a settings file and showing the settings object in the controls.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

#include "foundation/platform.h"
#include "form_layout.h"
#include "mainform.h"
#include "platform/qel_shell.h"
#include "settings_binding.h"

namespace binding {

// Visits whichever pointer to member the row holds and widens the value to double, so that one set
// of rules serves int, double and bool members. A text member reads as 0; whoever needs its text
// must take it from the settings object, as the TEXT rule does.
double value_of(const settings& s, const Member& m) {
    return std::visit(
        [&s](auto pointer) -> double {
            using T = std::remove_cvref_t<decltype(s.*pointer)>;
            // The test has to be made at compile time: the visitor is instantiated for my_string
            // too, and the conversion in the other branch is then discarded instead of being
            // compiled.
            if constexpr (std::is_same_v<T, my_string>)
                return 0;
            else
                return double(s.*pointer);
        },
        m);
}

// The counterpart of value_of. An int member takes the value truncated toward zero, so 2.9 is
// stored as 2, and the value must fit an int. A bool member becomes true for anything but 0.
void assign(settings& s, const Member& m, double value) {
    std::visit(
        [&s, value](auto pointer) {
            using T = std::remove_cvref_t<decltype(s.*pointer)>;
            if constexpr (std::is_same_v<T, bool>)
                s.*pointer = value != 0;
            else if constexpr (!std::is_same_v<T, my_string>)
                s.*pointer = T(value);
        },
        m);
}

namespace {

// A row: the showing (control, member, rule, arg, phase), then the taking
// back (conversion, bit or constant, phase, gate).
#define QEL_ROW(control, member, rule, arg, phase, save, bit, save_phase, gate) \
    Row{control, &settings::member, rule, arg, phase, save, bit, save_phase, gate}
// A row of the taking back only.
#define QEL_TAKEN(control, member, save, bit, phase) \
    Row{control, &settings::member, NOT_SHOWN, 0, ANY_PHASE, save, bit, phase, nullptr}

// The order matters when showing: a row that enables or disables other controls must stand before
// rows that ask whether those are enabled. Two rows may share a member, one for each phase, as
// MarkovChainStepsLD does with its two edits; the phase column then picks the one in use. Rows may
// also share a bit, as the two AMOVA boxes do with 512. In a CONSTANT row the bit column holds the
// value to store, not a bit of TaskNumber.
const Row table[] = {
    // General settings and configuration.
    QEL_ROW("EditDelWeight", DeletionWeight, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditTransitionWeight", TransitionWeight, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditTransversionWeight", TranversionWeight, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditMissingLevel", AllowedLevelOfMissingData, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("RadioButtonHaplDefDistMatPolymControl", InferHaplotypeDefinitionFromDistanceMatrix, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxAppendResults", AppendResults, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxXMLOutput", XMLOutput, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBox64bitComputation", qelecore64, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxSumStatGroupLevel", ComputeSumStatsWithinGroups, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxKeepAMOVANullDistrib", KeepNullDistrib, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    // Hardy-Weinberg and linkage disequilibrium.
    QEL_ROW("CheckBoxHWTest", MakeHWExactTest, CHECKED, 0, ANY_PHASE, BOX, 32, SAME_PHASE, nullptr),
    QEL_ROW("EditNumStepsMKVChainHW", MarkovChainStepsHW, NUMBER, 0, ANY_PHASE, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumBurninStepsHWTest", MarkovChainDememorisationStepsHW, NUMBER, 0, ANY_PHASE, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("RadioButtonWholeHaploHWE", TypeOfTestHW, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxLinkageDiseqHaplot", MakeExactTestLD, CHECKED, 0, PHASE_KNOWN, BOX, 16, SAME_PHASE, "PanelLinkageDisequilibriumHaplotypic"),
    QEL_ROW("CheckBoxLinkageDiseqGenot", MakeExactTestLD, CHECKED, 0, PHASE_UNKNOWN, BOX, 16, SAME_PHASE, "PanelLinkageDisequilibriumGenotypic"),
    QEL_ROW("EditNumStepsMKChainLDHaplot", MarkovChainStepsLD, NUMBER, 0, PHASE_KNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumPermutLDGenot", MarkovChainStepsLD, NUMBER, 0, PHASE_UNKNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumDememoStepsMkChainLDHaplot", MarkovChainDememorisationStepsLD, NUMBER, 0, PHASE_KNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxComputeDPrime", ComputeDvalues, CHECKED, 0, PHASE_KNOWN, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumInitCondEMLDGenot", InitialCondEMLD, NUMBER, 0, PHASE_UNKNOWN, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxWriteLDHistFileHaplot", PrintFlagHistogramLD, CHECKED, 0, PHASE_KNOWN, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxWriteLDHistFileGenot", PrintFlagHistogramLD, CHECKED, 0, PHASE_UNKNOWN, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditDPrimeSignifLevel", SignificanceLevelLD, NUMBER, 0, PHASE_KNOWN, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditLDGenotSignifLevel", SignificanceLevelLD, NUMBER, 0, PHASE_UNKNOWN, REAL, 0, SAME_PHASE, nullptr),
    // Diversity indices and mismatch.
    QEL_ROW("CheckBoxStandardDivIndices", ComputeStandardDiversityIndices, SPECIAL, 0, ANY_PHASE, BOX, 1, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxMolDivIndices", TaskNumber, TASK_BIT, 2, ANY_PHASE, BIT_ONLY, 2, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxCompMSTMolDiv", PrintMinSpannNetworkPop, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("MolDivDistanceList", DistanceMethod, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditGammaAMolDiv", GammaAValue, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxEstAllFreqs", ComputeAllAlleleFreqs, CHECKED, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxCalcMissDataFreq", ComputeMissDataFreq, CHECKED, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxThetaHom", ComputeTheta, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxPrintDistMatrixMolDiv", PrintHaplDistMat, CHECKED_IS_1, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxPopSFS", ComputePopSFS, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "GroupBoxSFS"),
    QEL_ROW("CheckBoxJointSFS", ComputeJointSFS, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "GroupBoxSFS"),
    QEL_ROW("CheckBoxMultiSFS", ComputeMultiSFS, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "GroupBoxSFS"),
    QEL_ROW("EditNumBootSFS", NumBootSFS, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxDemogExpansion", MismatchDemogExp, CHECKED_AND_BIT, 4, ANY_PHASE, BOX, 4, SAME_PHASE, "PanelMismatchDistribution"),
    QEL_ROW("EditNumBootstrapMismatch", NumBootExpDem, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxSpatialExpansion", MismatchSpatialExp, CHECKED_AND_BIT, 4, ANY_PHASE, BOX, 4, SAME_PHASE, "PanelMismatchDistribution"),
    QEL_ROW("RadioButtonSpExp3And4Param", MismatchSpatialExpNumParams, SPECIAL, 0, ANY_PHASE, NOT_SAVED, 0, SAME_PHASE, nullptr),
    // Haplotype inference, phase known.
    QEL_ROW("CheckBoxEstHaplFreqHaplData", TaskNumber, TASK_BIT, 8, PHASE_KNOWN, BIT_ONLY, 8, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxEstAllFreqsHaplData", ComputeAllAllelesEM, CHECKED, 0, PHASE_KNOWN, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxSearchSharedHapl", EliminateRedondHaplodefs, CHECKED, 0, PHASE_KNOWN, BOX, 0, SAME_PHASE, nullptr),
    // Haplotype inference, phase unknown.
    QEL_ROW("CheckBoxUseEMAlgorithm", TaskNumber, SPECIAL, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("ComboBoxEpsilonValueEM", EpsilonValue, SPECIAL, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, ANY_PHASE, nullptr),
    QEL_ROW("ComboBoxSignifDigitsEM", FrequencyThreshold, SPECIAL, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, ANY_PHASE, nullptr),
    QEL_ROW("EditNumStartingPointsEM", InitialConditionsEM, NUMBER, 0, PHASE_UNKNOWN, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditMaxNumIterEM", MaximumNumOfIterationsEM, NUMBER, 0, PHASE_UNKNOWN, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxEMZipper", EMUseZipper, CHECKED, 0, PHASE_UNKNOWN, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("SpinEditNumLociOrdersZipperEM", EMNumZipRandOrders, SPIN, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxRecessiveDataEM", RecessiveAllelesEM, CHECKED, 0, PHASE_UNKNOWN, BOX, 0, SAME_PHASE, "GroupBoxEstHaplFreqGenotData"),
    QEL_ROW("RadioButtonLocusLevel", ComputeAllAllelesEM, SPECIAL, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxEstSDWithBootstrap", NumBootstrapReplicatesEM, SPECIAL, 0, PHASE_UNKNOWN, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumStartPointsBootstrapEM", NumInitCondBootstrapEM, NUMBER, 0, PHASE_UNKNOWN, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxUseZWBAlgorithm", GibbsInferGamPhase, CHECKED, 0, PHASE_UNKNOWN, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditDirichletAlphaPrior", GibbsAlphaInitValue, NUMBER, 0, PHASE_UNKNOWN, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditEpsilonPrior", GibbsEpsilonValue, NUMBER, 0, PHASE_UNKNOWN, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditBurninSteps", GibbsBurnIn, NUMBER, 0, PHASE_UNKNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditGammaValue", GibbsGamma, NUMBER, 0, PHASE_UNKNOWN, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditSamplingInterval", GibbsSamplingInterval, NUMBER, 0, PHASE_UNKNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditGibbsSamples", GibbsNumSamples, NUMBER, 0, PHASE_UNKNOWN, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditHetSiteInfluenceZone", GibbsHetSiteInfluenceZone, NUMBER, 0, PHASE_UNKNOWN, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditPercentRecStepsZWB", GibbsPercentageOfRecSteps, PERCENT, 0, PHASE_UNKNOWN, HUNDREDTH, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxOutputFiles", GibbsOutputGamPhase, CHECKED, 0, PHASE_UNKNOWN, BOX, 0, SAME_PHASE, nullptr),
    // AMOVA, population comparisons and differentiation.
    QEL_ROW("CheckBoxAMOVA", HaplAMOVA, CHECKED_AND_BIT, 512, ANY_PHASE, BOX, 512, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxLocusByLocusAMOVA", LocByLocAMOVA, CHECKED_AND_BIT, 512, ANY_PHASE, BOX, 512, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxPopSpecificFST", PopSpecificFST, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "CheckBoxPopSpecificFST"),
    QEL_ROW("CheckBoxPopSpecificFIS", PopSpecificFIS, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "CheckBoxPopSpecificFIS"),
    QEL_ROW("EditNumPermAMOVA", NumPermutationsAMOVA, NUMBER, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("ComboBoxDistChoiceAMOVA", ComputeDistanceMatrixAMOVA, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxIncludeIndividualLevel", IncludeIndividualLevel, SPECIAL, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "CheckBoxIncludeIndividualLevel"),
    QEL_ROW("CheckBoxComputeMSN", PrintMinSpannNetworkGlob, SPECIAL, 0, ANY_PHASE, BOX, 0, SAME_PHASE, "PanelSubAMOVA"),
    QEL_ROW("StructureDistanceLists", DistanceMethodAMOVA, SPECIAL, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditGammaAValAMOVA", GammaAValueAMOVA, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditGammaAValPopComp", GammaAValueAMOVA, NUMBER, 0, ANY_PHASE, NOT_SAVED, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxPrintDistMatrixAMOVA", PrintDistanceMatrix, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxPairwiseFST", ComputePairwiseFST, CHECKED, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxDeltaMuSqr", ComputeDeltaMuSqr, CHECKED, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxCompPairwiseDiffs", PrintMissIntermatchs, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxCompRelSizes", UnequalPopSizeDiv, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxSlatkinDist", PrintSlatkinsDist, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxReynoldDist", PrintConcestryCoeff, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumPermPopComp", NumPermutationsFST, NUMBER, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditSignifLevelPopComp", FSTSignifLevel, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxExactTestPopDiff", TaskNumber, TASK_BIT, 8192, ANY_PHASE, BIT_ONLY, 8192, SAME_PHASE, nullptr),
    QEL_ROW("EditNumStepsMKVChainPopDiff", NumPermutPopDiff, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumDememoStepsPopDiff", NumDememoPopDiff, NUMBER, 0, ANY_PHASE, INT_VIA_REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxHistoPopDiff", PrintHistoPopDiff, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditSignifLevelPopDiff", SignLevelPopDiff, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    // Selection detection, neutrality tests, Mantel test, genotype assignment.
    QEL_ROW("CheckBoxDetectSelectedLoci", DetectSelectedLoci, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxUseHierarchicalIslandModel", UseHierarchicalIslandModel, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumGroupsToSimulate", NumberOfGroupsForFDist2, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumDemesPerGroupToSimulate", NumberOfDemesForFDist2, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditNumSimsFDist2", NumberOfSimsForFDist2, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxUseSimFile", UseSimFileForFDist2, CHECKED, 0, ANY_PHASE, BOX, 0, SAME_PHASE, nullptr),
    QEL_ROW("LabelSimFileName", SimFileNameForFDist2, TEXT, 0, ANY_PHASE, SAVE_SPECIAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditMinTargetHet", TargetHetLowBound, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditMaxTargetHet", TargetHetHighBound, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("EditMinDAFFreq", MinDafFreq, NUMBER, 0, ANY_PHASE, REAL, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxEwensWatterson", EwensWattersonHomozygosityTest, CHECKED_OR_BIT, 128, ANY_PHASE, BOX, 128, SAME_PHASE, nullptr),
    QEL_ROW("EditNumSamplesEwensTest", NumIterationsNeutralityTests, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxChakrabortyTest", TaskNumber, TASK_BIT, 256, ANY_PHASE, BIT_ONLY, 256, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxFuFS", TaskNumber, SPECIAL, 16384, ANY_PHASE, BIT_ONLY, 16384, SAME_PHASE, nullptr),
    QEL_ROW("EditNumSamplesTajimaDTest", NumSimulFuTest, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxTajimaD", TaskNumber, SPECIAL, 64, ANY_PHASE, BIT_ONLY, 64, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxCompMantelTest", TaskNumber, TASK_BIT, 65536, ANY_PHASE, BIT_ONLY, 65536, SAME_PHASE, nullptr),
    QEL_ROW("EditNumPermMantel", NumPermMantel, NUMBER, 0, ANY_PHASE, INT, 0, SAME_PHASE, nullptr),
    QEL_ROW("CheckBoxGenotypeAssignment", TaskNumber, TASK_BIT, 32768, ANY_PHASE, BIT_ONLY, 32768, SAME_PHASE, nullptr),
    // Taken back only: the phase of the Project tab, the fixed values of the
    // tests' precision and of the mismatch fits, and the parts of a choice
    // that other rows show.
    QEL_TAKEN("RadioButtonKnownGamPhase", ProjectGameticPhase, BOX, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, HardyWeinbergTestType, CONSTANT, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, PrecisionOnPValueHW, CONSTANT, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, SignificanceLevelHW, CONSTANT, 2, ANY_PHASE),
    QEL_TAKEN(nullptr, LinkageDisequilibriumTestType, CONSTANT, 0, PHASE_KNOWN),
    QEL_TAKEN(nullptr, PrecisionOnPValueLD, CONSTANT, 0, PHASE_KNOWN),
    QEL_TAKEN(nullptr, LinkageDisequilibriumTestType, CONSTANT, 1, PHASE_UNKNOWN),
    QEL_TAKEN(nullptr, MismatchDistanceMethod, CONSTANT, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, MismatchGammaAValue, CONSTANT, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, PrintPopDistMat, CONSTANT, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, ComputeAllSubHaplotypesEM, CONSTANT, 0, PHASE_UNKNOWN),
    QEL_TAKEN(nullptr, EliminateRedondHaplodefs, CONSTANT, 0, PHASE_UNKNOWN),
    QEL_TAKEN(nullptr, CompactHaplotypeDataBaseEM, CONSTANT, 0, PHASE_UNKNOWN),
    QEL_TAKEN("RadioButtonHaplotypeLevel", ComputeAllHaplotypesEM, SAVE_SPECIAL, 0, PHASE_UNKNOWN),
    QEL_TAKEN("CheckBoxPairwiseFST", PrintFstVals, BOX, 0, ANY_PHASE),
    QEL_TAKEN(nullptr, PrecProbPopDiff, CONSTANT, 0, ANY_PHASE),
};

#undef QEL_ROW
#undef QEL_TAKEN

} // namespace

// The array is static, so the pointer stays valid for the whole run and nobody frees it. The count
// comes from the size of the array, so a new row needs no change here.
const Row* rows(int& count) {
    count = int(sizeof table / sizeof table[0]);
    return table;
}

} // namespace binding

namespace {


// An item beyond the list leaves the list as it was.
void select_item(QComboBox* list, int index) {
    // The bounds are tested first because a combo box given an index it does not have drops its
    // selection. The indexes come from settings files, and one data type's list may be shorter
    // than another's.
    if (index >= 0 && index < list->count()) list->setCurrentIndex(index);
}

// The item of a list of powers of ten, 10^-first ... 10^-(first+n-1), that
// the value is within `tolerance` of; -1 for none.
int power_item(double value, int first, int n, double tolerance, double last_tolerance) {
    // The first item within tolerance wins. With first 5 and n 8 the items run from 1e-5 to 1e-12,
    // and 1e-7 gives item 2. The last item has a tolerance of its own because 0 lies just 1e-12
    // away from 1e-12: a tolerance of that size could take 0 for the last item, while 5e-13 rules
    // it out.
    for (int i = 0; i < n; ++i)
        if (std::fabs(value - std::pow(10.0, -(first + i))) <= (i == n - 1 ? last_tolerance : tolerance)) return i;
    return -1;
}

} // namespace

// The engine the runs use is the window's choice unless the file names one:
// settings files written elsewhere (the examples', other programs') leave
// the key out.
void TMainFormQelevand::LoadSettingsFile(const QString& path) {
    // Taken before anything is read or reset, because both steps may replace the member and
    // showing the settings then changes the box, after which the window's choice could not be
    // recovered.
    const int engine = control<QCheckBox>(QStringLiteral("CheckBox64bitComputation"))->isChecked() ? 1 : 0;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened leaves the reset settings in force, with no message from
        // here. The kept engine choice then goes into both the member and the box, so that the two
        // agree whatever the reset put there.
        ResetSettings();
        Settings.qelecore64 = engine;
        control<QCheckBox>(QStringLiteral("CheckBox64bitComputation"))->setChecked(engine != 0);
        return;
    }
    // The probe served just to learn whether the file can be read; read_settings is given the name
    // and not this handle.
    probe.close();
    my_string name(path.toLocal8Bit().constData());
    Settings.read_settings(name);
    char value[16];
    // A returned length of 0 means that the key is absent or has no value, since the default
    // passed is empty. A key holding "0" returns length 1, so a file that names this engine is
    // obeyed. The test must follow read_settings, which fills the member, and precede the showing,
    // which copies the member into the box.
    if (GetPrivateProfileStringA("Setting for Calculations", "qelecore64", "", value, sizeof value, name.c_str()) == 0)
        Settings.qelecore64 = engine;
    SettingsToControls();
}

// The type of the member, not its value, decides the format: a double member is written as a real
// number, and any other as an integer. A PERCENT row shows 0.05 as 5, and its HUNDREDTH conversion
// turns that back into 0.05 when the settings are taken back.
void TMainFormQelevand::showNumber(const binding::Row& row, double value) {
    auto* edit = control<QLineEdit>(QString::fromLatin1(row.control));
    if (row.rule == binding::PERCENT)
        edit->setText(qelui::fromDouble(value * 100));
    else
        edit->setText(std::holds_alternative<double settings::*>(row.member) ? qelui::fromDouble(value)
                                                                             : qelui::fromInt((long long)value));
}

// Loads show the edits of one phase state only; those of the other state
// start with the engine's defaults, so that a save after the phase changed
// never meets an empty edit.
void TMainFormQelevand::ShowDefaultsInEveryEdit() {
    // A local object supplies the defaults, so the window's Settings keep their values. The loop
    // does not look at the phase, which is how the edits of both states get filled. It overwrites
    // whatever the edits hold, so it has to run before SettingsToControls; run afterwards, it
    // would hide the loaded numbers behind the defaults.
    settings defaults;
    defaults.reset_initial_values();
    int count = 0;
    const binding::Row* rows = binding::rows(count);
    for (int r = 0; r < count; ++r)
        if (rows[r].rule == binding::NUMBER || rows[r].rule == binding::PERCENT)
            showNumber(rows[r], binding::value_of(defaults, rows[r].member));
}

// Walks the binding table once: the plain rules are settled in the switch, and the SPECIAL rows go
// on to the chain of control names below it. Summary must already describe the open project,
// because its data type and genotypic flag decide which lists are filled and which boxes may be
// checked.
void TMainFormQelevand::SettingsToControls() {
    const settings& s = Settings;
    const bool known = s.ProjectGameticPhase != 0;
    // False just for genotypes of unknown phase. Haplotypic data pass whatever the phase flag
    // says.
    const bool haplotypic_or_known = known || !Summary.genotypic;
    // The type is used below as the row index of distance_lists, so a code outside 0 to 4 is
    // replaced by the standard type before it can index past the table.
    const int type = Summary.data_type >= 0 && Summary.data_type <= 4 ? Summary.data_type : FRONT_STANDARD;
    const bool sequence_like = type == FRONT_DNA || type == FRONT_RFLP;
    auto box = [this](const QString& name) { return control<QAbstractButton>(name); };
    // Tests one bit by its mask, not by its position: with TaskNumber 5, which is 1 + 4, bit(4) is
    // true and bit(2) is false.
    auto bit = [&s](int b) { return (s.TaskNumber & b) != 0; };

    int count = 0;
    const binding::Row* rows = binding::rows(count);
    for (int r = 0; r < count; ++r) {
        const binding::Row& row = rows[r];
        // Most of these rows have a null control name, so they are left before a widget is looked
        // up.
        if (row.rule == binding::NOT_SHOWN) continue;
        // Controls of the other phase state are not touched and keep what they showed. With the
        // phase known, MakeExactTestLD sets the box of the haplotypic pane and leaves the
        // genotypic one alone.
        if ((row.phase == binding::PHASE_KNOWN && !known) || (row.phase == binding::PHASE_UNKNOWN && known)) continue;
        const QString name = QString::fromLatin1(row.control);
        const double v = binding::value_of(s, row.member);
        switch (row.rule) {
        case binding::NUMBER:
        case binding::PERCENT:
            showNumber(row, v);
            break;
        case binding::CHECKED:
            box(name)->setChecked(v != 0);
            break;
        case binding::CHECKED_IS_1:
            box(name)->setChecked(v == 1);
            break;
        case binding::TASK_BIT:
            box(name)->setChecked(bit(row.arg));
            break;
        case binding::CHECKED_AND_BIT:
            // Where two analyses share a bit, the bit says that at least one was asked for and the
            // member says which. With TaskNumber 512, HaplAMOVA 1 and LocByLocAMOVA 0, the first
            // AMOVA box is checked and the locus-by-locus box is not. A member left at 1 without
            // the bit shows as unchecked.
            box(name)->setChecked(v != 0 && bit(row.arg));
            break;
        case binding::CHECKED_OR_BIT:
            // Either sign is enough here, so a file that holds just the member or just the bit
            // still shows the test as chosen.
            box(name)->setChecked(v != 0 || bit(row.arg));
            break;
        case binding::SPIN:
            // The spin box brings a value outside its range to the nearest limit, so what is shown
            // can differ from the member.
            control<QSpinBox>(name)->setValue(int(v));
            break;
        case binding::TEXT:
            // The text comes straight from the member because v is 0 for a text row. A single row
            // has this rule; a second one would need its own member read here, or it would show
            // this file name.
            control<QLabel>(name)->setText(QString::fromLocal8Bit(s.SimFileNameForFDist2.c_str()));
            break;
        // SPECIAL rows are handled after the switch. NOT_SHOWN rows were skipped above and are
        // listed so that the switch names each rule.
        case binding::SPECIAL:
        case binding::NOT_SHOWN:
            break;
        }
        // From here on the control name selects the branch. A new SPECIAL row needs a branch of
        // its own, since a name that matches none of them shows nothing and raises no error.
        if (row.rule != binding::SPECIAL) continue;

        if (name == QLatin1String("RadioButtonHaplDefDistMatPolymControl")) {
            // The three panes that offer the haplotype definition show one choice.
            static const char* const radios[2][3] = {
                {"RadioButtonHaplDefOriginalHaplFreq", "RadioButtonHaplDefOriginalPolymControl",
                 "RadioButtonUseOrigDefNeutrTest"},
                {"RadioButtonHaplDefDistMatHaplFreql", "RadioButtonHaplDefDistMatPolymControl",
                 "RadioButtonInfDistMatNeutrTest"}};
            // Checking one radio button clears the others of its group, so nothing has to be
            // unchecked. Any non-zero value picks the distance-matrix row.
            for (const char* radio : radios[v != 0 ? 1 : 0])
                box(QString::fromLatin1(radio))->setChecked(true);
        } else if (name == QLatin1String("RadioButtonWholeHaploHWE")) {
            // With the phase unknown the choice is locus by locus, whatever the member holds. With
            // it known, 1 is the whole haplotype, 2 is both and 0 is locus by locus; another
            // value, such as 3, matches no test and leaves the buttons as they were.
            if (known && s.TypeOfTestHW == 1)
                box(QStringLiteral("RadioButtonWholeHaploHWE"))->setChecked(true);
            else if (known && s.TypeOfTestHW == 2)
                box(QStringLiteral("RadioButtonBothHWE"))->setChecked(true);
            else if (!(known && s.TypeOfTestHW != 0))
                box(QStringLiteral("RadioButtonLocusByLocusHWE"))->setChecked(true);
        } else if (name == QLatin1String("CheckBoxStandardDivIndices")) {
            // The engine computes the standard indices by TaskNumber bit 1
            // alone; a file written elsewhere may leave the key out.
            const bool on = bit(1);
            box(name)->setChecked(on);
            // These controls depend on the standard indices, so their state is set along with the
            // box. The frequency spectrum group also needs DNA or RFLP data. It is the gate of its
            // three boxes, so while it is disabled they are taken back as 0 even if checked.
            qelui::setOwnEnabled(control(QStringLiteral("CheckBoxEstAllFreqs")), on);
            qelui::setOwnEnabled(control(QStringLiteral("CheckBoxCalcMissDataFreq")), on);
            qelui::setOwnEnabled(control(QStringLiteral("GroupBoxSFS")), on && sequence_like);
        } else if (name == QLatin1String("MolDivDistanceList")) {
            // Column 0 of distance_lists names the molecular diversity list of each data type; the
            // other columns belong to DistanceMethodAMOVA. A method number that the list does not
            // have leaves its item unchanged.
            select_item(control<QComboBox>(QString::fromLatin1(form_layout::distance_lists[type][0])), int(v));
        } else if (name == QLatin1String("CheckBoxThetaHom")) {
            // The engine computes every estimator asked for but theta(k),
            // which needs the gametic phase, on genotypes of unknown phase.
            static const char* const theta[4] = {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK",
                                                 "CheckBoxThetaPi"};
            // The boxes are cleared first because the next loop can check them but never unchecks
            // one.
            for (const char* t : theta)
                box(QString::fromLatin1(t))->setChecked(false);
            // Bit b of ComputeTheta stands for entry b of the names. A value of 5, which is 1 + 4,
            // checks CheckBoxThetaHom and CheckBoxThetaK; on genotypes of unknown phase the second
            // stays clear.
            for (int b = 0; b < 4; ++b)
                if ((s.ComputeTheta & (1 << b)) && (haplotypic_or_known || b != 2))
                    box(QString::fromLatin1(theta[b]))->setChecked(true);
        } else if (name == QLatin1String("RadioButtonSpExp3And4Param")) {
            // The values 2, 3 and 4 each have a button; any other value checks none and leaves the
            // earlier choice standing.
            if (s.MismatchSpatialExpNumParams == 2) box(QStringLiteral("RadioButtonSpExp3And4Param"))->setChecked(true);
            if (s.MismatchSpatialExpNumParams == 3) box(QStringLiteral("RadioButtonSpExp3Param"))->setChecked(true);
            if (s.MismatchSpatialExpNumParams == 4) box(QStringLiteral("RadioButtonSpExp4Param"))->setChecked(true);
        } else if (name == QLatin1String("CheckBoxUseEMAlgorithm")) {
            // Bit 8 alone does not prove that this algorithm was chosen, since the haplotype
            // frequency box for known phase uses it as well. The phase estimation flag and at
            // least one of the two levels must also be set.
            box(name)->setChecked(bit(8) && s.EstimateGameticPhase &&
                                  (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM));
        } else if (name == QLatin1String("ComboBoxEpsilonValueEM")) {
            // The items run from 1e-5 to 1e-12. A value near none of them, 0 included, falls back
            // to item 2, which is 1e-7.
            int item = power_item(s.EpsilonValue, 5, 8, 1e-12, 5e-13);
            control<QComboBox>(name)->setCurrentIndex(item < 0 ? 2 : item);
        } else if (name == QLatin1String("ComboBoxSignifDigitsEM")) {
            // Here the items run from 1e-2 to 1e-7, so 1e-5 gives item 3. A non-zero value that
            // matches nothing falls back to item 2, which is 1e-4.
            int item = power_item(s.FrequencyThreshold, 2, 6, 1e-12, 1e-12);
            // A threshold of 0 would ask for a seventh item, which the list
            // does not have: the list keeps its item.
            if (item >= 0)
                control<QComboBox>(name)->setCurrentIndex(item);
            else if (s.FrequencyThreshold != 0)
                control<QComboBox>(name)->setCurrentIndex(2);
        } else if (name == QLatin1String("RadioButtonLocusLevel")) {
            // Two flags are shown as three exclusive buttons: alleles alone, both, or haplotypes
            // alone. With neither flag set no button is checked, so the earlier choice stays
            // visible.
            const bool alleles = s.ComputeAllAllelesEM != 0, haplotypes = s.ComputeAllHaplotypesEM != 0;
            if (alleles && !haplotypes) box(QStringLiteral("RadioButtonLocusLevel"))->setChecked(true);
            if (alleles && haplotypes) box(QStringLiteral("RadioButtonHaplotypeAndLocusLevel"))->setChecked(true);
            if (!alleles && haplotypes) box(QStringLiteral("RadioButtonHaplotypeLevel"))->setChecked(true);
        } else if (name == QLatin1String("CheckBoxEstSDWithBootstrap")) {
            // The number of replicates doubles as the switch: 0 means no bootstrap, so the box is
            // cleared and the edit shows 0. The edit has no row of its own in the table and is
            // filled here.
            box(name)->setChecked(s.NumBootstrapReplicatesEM != 0);
            control<QLineEdit>(QStringLiteral("EditNumBootstrapsEM"))->setText(qelui::fromInt(s.NumBootstrapReplicatesEM));
        } else if (name == QLatin1String("ComboBoxDistChoiceAMOVA")) {
            auto* list = control<QComboBox>(name);
            // Two members encode one list: 0 and 0 give item 0, a computed matrix gives item 1,
            // and conventional F-statistics give item 2. If both are 1, none of the three tests
            // applies and the list keeps its item.
            const int compute = s.ComputeDistanceMatrixAMOVA, conventional = s.ComputeConventionalFST;
            if (compute == 0 && conventional == 0) list->setCurrentIndex(0);
            if (compute == 1 && conventional == 0) list->setCurrentIndex(1);
            if (compute == 0 && conventional == 1) list->setCurrentIndex(2);
            // This bit overrides the two members, so it must be tested after them. It must also
            // come before the frequency test, which moves item 1 on to item 2.
            if (bit(2048)) list->setCurrentIndex(1);
            // Frequency data have no distances: as the list's own handler
            // does, conventional F-statistics stand in for computed distances.
            if (type == FRONT_FREQUENCY && list->currentIndex() == 1) list->setCurrentIndex(2);
            // The list's own index is passed, which also covers the case where no test above set
            // it. The call is made outright because a combo box signals a change of item, not the
            // setting of the item it already has.
            showDistanceChoice(list->currentIndex());
        } else if (name == QLatin1String("CheckBoxIncludeIndividualLevel")) {
            const bool on = v != 0;
            box(name)->setChecked(on);
            // The two population-specific boxes exclude each other: with the individual level on,
            // FIS is enabled and FST is disabled, and the reverse with it off. Each box is its own
            // gate, so the disabled one is taken back as 0.
            qelui::setOwnEnabled(control(QStringLiteral("CheckBoxPopSpecificFIS")), on);
            qelui::setOwnEnabled(control(QStringLiteral("CheckBoxPopSpecificFST")), !on);
        } else if (name == QLatin1String("CheckBoxComputeMSN")) {
            // The box is checked only if it is enabled at this moment, so whatever enables it must
            // run before this row is reached.
            box(name)->setChecked(v != 0 && qelui::ownEnabled(control(name)));
        } else if (name == QLatin1String("StructureDistanceLists")) {
            // One member feeds three lists, columns 1 to 3 of the data type's row, so that the
            // panes offering this distance agree.
            for (int k = 1; k < 4; ++k)
                select_item(control<QComboBox>(QString::fromLatin1(form_layout::distance_lists[type][k])), int(v));
        } else if (name == QLatin1String("CheckBoxFuFS") || name == QLatin1String("CheckBoxTajimaD")) {
            // The bit in row.arg, 16384 for CheckBoxFuFS and 64 for CheckBoxTajimaD, is not
            // enough: the data must also be DNA or RFLP and must not be genotypes of unknown
            // phase. With microsatellite data, a TaskNumber of 64 leaves the box clear, and taking
            // the settings back then adds no bit for it.
            box(name)->setChecked(bit(row.arg) && sequence_like && !(Summary.genotypic && !known));
        }
    }
}
