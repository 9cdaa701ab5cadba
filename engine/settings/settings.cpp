#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../foundation/trimat.h"
#include "glbobj.h"
#include "xml.h"

void write_failure_note(const char* core_dir) {
    my_string note(core_dir);
    note += "qel_pro.txt";
    output_file out(note.c_str(), output_mode::replace);
    out << "error" << '\n';
}

my_string results_folder_of(const my_string& project_path) {
    my_string folder = project_path;
    folder.remove_extension();
    folder += ".res/";
    return folder;
}

int create_log_dir(const char* core_dir, const char* project_path, my_string& results_dir) {
    {
        std::ifstream project(project_path);
        if (!project.is_open()) {
            // No log can be opened beside a project that is not there.
            std::cout << "The project file '" << project_path << "' cannot be opened, the batch stops here"
                      << std::endl;
            write_failure_note(core_dir);
            return 0;
        }
    }
    const my_string folder = results_folder_of(project_path);
    MY_CreateDirectory(folder.c_str());
    // Every report and result of the project goes into this folder. One that
    // could not be made or written would silently drop them (or send them
    // beside the project), and a link in its place (a project received in an
    // archive may hold one) would send them wherever it points: the project is
    // refused instead, as for an unreadable project file. No log can be
    // written, so the console tells why.
    if (!platform_is_plain_directory(folder.c_str()) || !platform_can_write_directory(folder.c_str())) {
        std::cout << "The results folder '" << folder << "' of the project '" << project_path
                  << "' cannot be made or written (a file or a link may hold its name), the batch stops here"
                  << std::endl;
        write_failure_note(core_dir);
        return 0;
    }
    results_dir = folder;
    return 1;
}

// ---------------------------------------------------------------------------
// Settings of a run

my_string settings::input_file;
char settings::message[settings::message_size];
my_string settings::old_message;
Relaxed<double> settings::global_work_done(0.0);
Relaxed<double> settings::global_work_to_do(0.0);
Relaxed<int> settings::num_proj_done(0);
my_string settings::gibbs_BatchFilename("none");

namespace {
bool never_terminated() {
    return false;
}
} // namespace

bool (*settings::terminate_requested)() = never_terminated;

settings::settings()
    : ResultFile(nullptr), SelectionScanRunning(false), PhaseOutputStreams(nullptr),
      PhaseOutputFileNames(nullptr), NumPhaseOutputs(0) {
    // The members that the defaults leave alone start at 0 or empty.
    ProjectGenotypicData = 0;
    ProjectGameticPhase = 0;
    ComputeAllAlleleFreqs = false;
    ComputeMissDataFreq = false;
    MismatchSpatialExpNumParams = 0;
    EMNumZipRandOrders = 0;
    CurrentHaploList = nullptr;
    reset_initial_values();
}

settings::~settings() {
    release_phase_outputs();
}

// Members that the run driver or the reader always set before use (the
// project's flags, the paths of the result pages) keep their values.
void settings::reset_initial_values() {
    StopFlag = 0;
    ResultFile = nullptr;
    HardyWeinbergTestType = 0;
    MakeHWExactTest = 0;
    MarkovChainStepsHW = 1000000;
    MarkovChainDememorisationStepsHW = 100000;
    PrecisionOnPValueHW = 0.0;
    SignificanceLevelHW = 2;
    TypeOfTestHW = 0;
    LinkageDisequilibriumTestType = 0;
    LDTestEnabled = 1;
    MakeExactTestLD = 0;
    MarkovChainDememorisationStepsLD = 1000;
    LastLDPValue = 1.0;
    PrecisionOnPValueLD = 0.0;
    SignificanceLevelLD = 0.05;
    PrintFlagHistogramLD = 0;
    InitialCondEMLD = 2;
    ComputeDvalues = 0;
    ComputeStandardDiversityIndices = 0;
    DistanceMethod = 0;
    GammaAValue = 0.0;
    ComputeTheta = 0;
    MismatchDistanceMethod = 0;
    MismatchGammaAValue = 0.0;
    NumBootExpDem = 100;
    MismatchDemogExp = false;
    MismatchSpatialExp = false;
    PrintHaplDistMat = 0;
    PrintPopDistMat = 0;
    InitialConditionsEM = 50;
    MaximumNumOfIterationsEM = 1000;
    RecessiveAllelesEM = 0;
    CompactHaplotypeDataBaseEM = 0;
    NumBootstrapReplicatesEM = 0;
    NumInitCondBootstrapEM = 10;
    EstimateGameticPhase = 1;
    ComputeAllSubHaplotypesEM = 0;
    EpsilonValue = 1e-7;
    FrequencyThreshold = 1e-5;
    OutputResults = 1;
    CurrentSamples = nullptr;
    CurrentStructure = nullptr;
    CurrentDistMat = nullptr;
    SigmHistoFileA = "";
    SigmHistoFileB = "";
    SigmHistoFileC = "";
    SigmHistoFileD = "";
    LDDistanceFile = "ld_dis.xl";
    ComputeConventionalFST = 0;
    IncludeIndividualLevel = 0;
    ComputeDistanceMatrixAMOVA = 1;
    DistanceMethodAMOVA = 0;
    GammaAValueAMOVA = 0.0;
    PrintDistanceMatrix = 0;
    PrintMinSpannNetworkPop = 0;
    PrintMinSpannNetworkGlob = 0;
    TestSignificancePairewiseFST = 0;
    NumPermutationsFST = 100;
    ComputePairwiseFST = 0;
    ComputeDeltaMuSqr = 0;
    FSTSignifLevel = 0.05;
    NumPermMantel = 1000;
    PrintFstVals = 0;
    PrintConcestryCoeff = 0;
    PrintSlatkinsDist = 0;
    PrintMissIntermatchs = 0;
    UnequalPopSizeDiv = 0;
    TestSignificanceAMOVA = 0;
    NumPermutationsAMOVA = 1000;
    KeepNullDistrib = 0;
    LocByLocAMOVA = 0;
    HaplAMOVA = 0;
    PopSpecificFST = 0;
    PopSpecificFIS = 0;
    NumPermutPopDiff = 100000;
    NumDememoPopDiff = 10000;
    PrecProbPopDiff = 0.0;
    SignLevelPopDiff = 0.05;
    PrintHistoPopDiff = 1;
    DetectSelectedLoci = 0;
    UseHierarchicalIslandModel = 0;
    NumberOfDemesForFDist2 = 100;
    NumberOfGroupsForFDist2 = 10;
    NumberOfSimsForFDist2 = 20000;
    UseSimFileForFDist2 = 0;
    SimFileNameForFDist2 = "";
    TargetHetLowBound = 0.0;
    TargetHetHighBound = 1.0;
    MinDafFreq = 0.0;
    IterativeProcForFDist2 = 0;
    EwensWattersonHomozygosityTest = 0;
    NumIterationsNeutralityTests = 1000;
    NumSimulFuTest = 1000;
    IsFontKnown = 0;
    NbFrontSegments = 0;
    SegmentLength = 0.0;
    NumOfGroups = 1;
    DiffusionMode = 2;
    NbFrontPerm = 0;
    ComputeAllHaplotypesEM = 0;
    ComputeAllAllelesEM = 0;
    EMEstimateInbreedingCoeff = 0;
    EMInbreedingFixedVal = 0.0;
    EMUseZipper = 0;
    EMWinSize = 1;
    EMLociRandOrder = 0;
    EMInbreedingEachLocus = 0;
    EMCheckPhenRedundancy = 0;
    EMCompGamPhaseForAllInitConds = 0;
    ComputePopSFS = 0;
    ComputeJointSFS = 0;
    ComputeMultiSFS = 0;
    NumBootSFS = 0;
    GibbsInferGamPhase = 0;
    GibbsOutputGamPhase = 0;
    GibbsBurnIn = 100000;
    GibbsSamplingInterval = 500;
    GibbsNumSamples = 2000;
    GibbsAlphaInitValue = 0.01;
    GibbsWinSize = 0;
    GibbsEpsilonValue = 0.01;
    GibbsGamma = 0.0;
    GibbsHetSiteInfluenceZone = 5;
    GibbsPercentageOfRecSteps = 0.0;
    ResultDirectory = "";
    ResultFileName = "";
    BackupFileName = "";
    ProjectDirectory = "";
    SettingsFileName = "";
    TaskNumber = 0;
    AlleleDataBase = nullptr;
    DeletionWeight = 1.0;
    TransitionWeight = 1.0;
    TranversionWeight = 1.0;
    AllowedLevelOfMissingData = 0.05;
    GameticPhaseIsKnown = 0;
    AppendResults = 1;
    XMLOutput = 1;
    qelecore64 = 1;
    ComputeSumStatsWithinGroups = 0;
    InferHaplotypeDefinitionFromDistanceMatrix = 0;
    EliminateRedondHaplodefs = 0;
    SelectionScanRunning = false;
    // Likelihood-ratio tests of unphased genotypic data need far fewer steps
    // (they are permutations) than the exact test of phased data.
    MarkovChainStepsLD = ProjectGenotypicData != 0 && ProjectGameticPhase == 0 ? 1000 : 100000;
}

settings& settings::operator=(const settings& other) {
    if (this == &other) return *this;
    ProjectGenotypicData = other.ProjectGenotypicData;
    ProjectGameticPhase = other.ProjectGameticPhase;
    HardyWeinbergTestType = other.HardyWeinbergTestType;
    MakeHWExactTest = other.MakeHWExactTest;
    MarkovChainStepsHW = other.MarkovChainStepsHW;
    MarkovChainDememorisationStepsHW = other.MarkovChainDememorisationStepsHW;
    PrecisionOnPValueHW = other.PrecisionOnPValueHW;
    SignificanceLevelHW = other.SignificanceLevelHW;
    TypeOfTestHW = other.TypeOfTestHW;
    LinkageDisequilibriumTestType = other.LinkageDisequilibriumTestType;
    LDTestEnabled = other.LDTestEnabled;
    MakeExactTestLD = other.MakeExactTestLD;
    MarkovChainStepsLD = other.MarkovChainStepsLD;
    MarkovChainDememorisationStepsLD = other.MarkovChainDememorisationStepsLD;
    LastLDPValue = other.LastLDPValue;
    PrecisionOnPValueLD = other.PrecisionOnPValueLD;
    SignificanceLevelLD = other.SignificanceLevelLD;
    PrintFlagHistogramLD = other.PrintFlagHistogramLD;
    InitialCondEMLD = other.InitialCondEMLD;
    ComputeDvalues = other.ComputeDvalues;
    ComputeStandardDiversityIndices = other.ComputeStandardDiversityIndices;
    DistanceMethod = other.DistanceMethod;
    GammaAValue = other.GammaAValue;
    ComputeTheta = other.ComputeTheta;
    ComputeAllAlleleFreqs = other.ComputeAllAlleleFreqs;
    ComputeMissDataFreq = other.ComputeMissDataFreq;
    MismatchDistanceMethod = other.MismatchDistanceMethod;
    MismatchGammaAValue = other.MismatchGammaAValue;
    NumBootExpDem = other.NumBootExpDem;
    MismatchDemogExp = other.MismatchDemogExp;
    MismatchSpatialExp = other.MismatchSpatialExp;
    MismatchSpatialExpNumParams = other.MismatchSpatialExpNumParams;
    PrintHaplDistMat = other.PrintHaplDistMat;
    PrintPopDistMat = other.PrintPopDistMat;
    InitialConditionsEM = other.InitialConditionsEM;
    MaximumNumOfIterationsEM = other.MaximumNumOfIterationsEM;
    RecessiveAllelesEM = other.RecessiveAllelesEM;
    CompactHaplotypeDataBaseEM = other.CompactHaplotypeDataBaseEM;
    NumBootstrapReplicatesEM = other.NumBootstrapReplicatesEM;
    NumInitCondBootstrapEM = other.NumInitCondBootstrapEM;
    EstimateGameticPhase = other.EstimateGameticPhase;
    ComputeAllSubHaplotypesEM = other.ComputeAllSubHaplotypesEM;
    EpsilonValue = other.EpsilonValue;
    FrequencyThreshold = other.FrequencyThreshold;
    OutputResults = other.OutputResults;
    CurrentSamples = other.CurrentSamples;
    CurrentStructure = other.CurrentStructure;
    CurrentDistMat = other.CurrentDistMat;
    CurrentHaploList = other.CurrentHaploList;
    SigmHistoFileA = other.SigmHistoFileA;
    SigmHistoFileB = other.SigmHistoFileB;
    SigmHistoFileC = other.SigmHistoFileC;
    SigmHistoFileD = other.SigmHistoFileD;
    LDDistanceFile = other.LDDistanceFile;
    ComputeConventionalFST = other.ComputeConventionalFST;
    IncludeIndividualLevel = other.IncludeIndividualLevel;
    ComputeDistanceMatrixAMOVA = other.ComputeDistanceMatrixAMOVA;
    DistanceMethodAMOVA = other.DistanceMethodAMOVA;
    GammaAValueAMOVA = other.GammaAValueAMOVA;
    PrintDistanceMatrix = other.PrintDistanceMatrix;
    PrintMinSpannNetworkPop = other.PrintMinSpannNetworkPop;
    PrintMinSpannNetworkGlob = other.PrintMinSpannNetworkGlob;
    TestSignificancePairewiseFST = other.TestSignificancePairewiseFST;
    NumPermutationsFST = other.NumPermutationsFST;
    ComputePairwiseFST = other.ComputePairwiseFST;
    ComputeDeltaMuSqr = other.ComputeDeltaMuSqr;
    FSTSignifLevel = other.FSTSignifLevel;
    NumPermMantel = other.NumPermMantel;
    PrintFstVals = other.PrintFstVals;
    PrintConcestryCoeff = other.PrintConcestryCoeff;
    PrintSlatkinsDist = other.PrintSlatkinsDist;
    PrintMissIntermatchs = other.PrintMissIntermatchs;
    UnequalPopSizeDiv = other.UnequalPopSizeDiv;
    TestSignificanceAMOVA = other.TestSignificanceAMOVA;
    NumPermutationsAMOVA = other.NumPermutationsAMOVA;
    KeepNullDistrib = other.KeepNullDistrib;
    LocByLocAMOVA = other.LocByLocAMOVA;
    HaplAMOVA = other.HaplAMOVA;
    PopSpecificFST = other.PopSpecificFST;
    PopSpecificFIS = other.PopSpecificFIS;
    NumPermutPopDiff = other.NumPermutPopDiff;
    NumDememoPopDiff = other.NumDememoPopDiff;
    PrecProbPopDiff = other.PrecProbPopDiff;
    SignLevelPopDiff = other.SignLevelPopDiff;
    PrintHistoPopDiff = other.PrintHistoPopDiff;
    DetectSelectedLoci = other.DetectSelectedLoci;
    UseHierarchicalIslandModel = other.UseHierarchicalIslandModel;
    NumberOfDemesForFDist2 = other.NumberOfDemesForFDist2;
    NumberOfGroupsForFDist2 = other.NumberOfGroupsForFDist2;
    NumberOfSimsForFDist2 = other.NumberOfSimsForFDist2;
    UseSimFileForFDist2 = other.UseSimFileForFDist2;
    SimFileNameForFDist2 = other.SimFileNameForFDist2;
    TargetHetLowBound = other.TargetHetLowBound;
    TargetHetHighBound = other.TargetHetHighBound;
    MinDafFreq = other.MinDafFreq;
    IterativeProcForFDist2 = other.IterativeProcForFDist2;
    EwensWattersonHomozygosityTest = other.EwensWattersonHomozygosityTest;
    NumIterationsNeutralityTests = other.NumIterationsNeutralityTests;
    NumSimulFuTest = other.NumSimulFuTest;
    IsFontKnown = other.IsFontKnown;
    NbFrontSegments = other.NbFrontSegments;
    SegmentLength = other.SegmentLength;
    NumOfGroups = other.NumOfGroups;
    DiffusionMode = other.DiffusionMode;
    NbFrontPerm = other.NbFrontPerm;
    ComputeAllHaplotypesEM = other.ComputeAllHaplotypesEM;
    ComputeAllAllelesEM = other.ComputeAllAllelesEM;
    EMEstimateInbreedingCoeff = other.EMEstimateInbreedingCoeff;
    EMInbreedingFixedVal = other.EMInbreedingFixedVal;
    EMUseZipper = other.EMUseZipper;
    EMWinSize = other.EMWinSize;
    EMLociRandOrder = other.EMLociRandOrder;
    EMInbreedingEachLocus = other.EMInbreedingEachLocus;
    EMCheckPhenRedundancy = other.EMCheckPhenRedundancy;
    EMCompGamPhaseForAllInitConds = other.EMCompGamPhaseForAllInitConds;
    EMNumZipRandOrders = other.EMNumZipRandOrders;
    ComputePopSFS = other.ComputePopSFS;
    ComputeJointSFS = other.ComputeJointSFS;
    ComputeMultiSFS = other.ComputeMultiSFS;
    NumBootSFS = other.NumBootSFS;
    GibbsInferGamPhase = other.GibbsInferGamPhase;
    GibbsOutputGamPhase = other.GibbsOutputGamPhase;
    GibbsBurnIn = other.GibbsBurnIn;
    GibbsSamplingInterval = other.GibbsSamplingInterval;
    GibbsNumSamples = other.GibbsNumSamples;
    GibbsAlphaInitValue = other.GibbsAlphaInitValue;
    GibbsWinSize = other.GibbsWinSize;
    GibbsEpsilonValue = other.GibbsEpsilonValue;
    GibbsGamma = other.GibbsGamma;
    GibbsHetSiteInfluenceZone = other.GibbsHetSiteInfluenceZone;
    GibbsPercentageOfRecSteps = other.GibbsPercentageOfRecSteps;
    ResultDirectory = other.ResultDirectory;
    ResultFileName = other.ResultFileName;
    BackupFileName = other.BackupFileName;
    ProjectDirectory = other.ProjectDirectory;
    SettingsFileName = other.SettingsFileName;
    ProgramDirectory = other.ProgramDirectory;
    ResultFileNameCopy = other.ResultFileNameCopy;
    TreePageFileName = other.TreePageFileName;
    TreeScriptFileName = other.TreeScriptFileName;
    FramePageFileName = other.FramePageFileName;
    TreeStyleFileName = other.TreeStyleFileName;
    TreeMenuScriptFileName = other.TreeMenuScriptFileName;
    RunTimeStamp = other.RunTimeStamp;
    GraphicsDirectory = other.GraphicsDirectory;
    TaskNumber = other.TaskNumber;
    AlleleDataBase = other.AlleleDataBase;
    DeletionWeight = other.DeletionWeight;
    TransitionWeight = other.TransitionWeight;
    TranversionWeight = other.TranversionWeight;
    AllowedLevelOfMissingData = other.AllowedLevelOfMissingData;
    GameticPhaseIsKnown = other.GameticPhaseIsKnown;
    AppendResults = other.AppendResults;
    XMLOutput = other.XMLOutput;
    qelecore64 = other.qelecore64;
    ComputeSumStatsWithinGroups = other.ComputeSumStatsWithinGroups;
    InferHaplotypeDefinitionFromDistanceMatrix = other.InferHaplotypeDefinitionFromDistanceMatrix;
    EliminateRedondHaplodefs = other.EliminateRedondHaplodefs;
    release_phase_outputs();
    if (other.NumPhaseOutputs > 0) {
        create_phase_outputs(other.NumPhaseOutputs);
        for (int i = 0; i < NumPhaseOutputs; ++i)
            PhaseOutputFileNames[i] = other.PhaseOutputFileNames[i];
    }
    return *this;
}

void settings::create_phase_outputs(int n) {
    release_phase_outputs();
    if (n <= 0) return;
    PhaseOutputStreams = new std::ofstream[n];
    PhaseOutputFileNames = new my_string[n];
    NumPhaseOutputs = n;
}

void settings::release_phase_outputs() {
    delete[] PhaseOutputStreams;
    delete[] PhaseOutputFileNames;
    PhaseOutputStreams = nullptr;
    PhaseOutputFileNames = nullptr;
    NumPhaseOutputs = 0;
}

void settings::build_sigm_histo_f_name() {
    my_string base = ResultFileName;
    int dot = base.find_last_of('.');
    if (dot < base.length()) base.remove(dot, base.length() - dot);
    SigmHistoFileA = base + ".va";
    SigmHistoFileB = base + ".vb";
    SigmHistoFileC = base + ".vc";
    SigmHistoFileD = base + ".vd";
}

void settings::buildFilenamesFromCurrentProjectName(const char* project_path) {
    my_string dir(project_path);
    dir.extract_path();
    my_string name(project_path);
    name.rm_path();
    my_string base = name;
    base.remove_extension();
    my_string res = dir + base + ".res/";
    input_file = res + name;
    ResultDirectory = res;
    ProjectDirectory = dir;
    ResultFileName = res + base + (xmlOutput ? ".xml" : ".htm");
    ResultFileNameCopy = ResultFileName;
    TreePageFileName = res + base + "_tree.htm";
    TreeScriptFileName = res + base + ".js";
    FramePageFileName = res + base + "_main.htm";
    GraphicsDirectory = res + "Graphics/";
}

// ---------------------------------------------------------------------------
// Settings file reader

namespace {
// The key of a line of a settings file as the engine's lookup sees it: the
// whole text before the first "=" of a line that is not a comment, without the
// blanks around it, so that a key never matches inside a longer key
// (GammaAValue in MismatchGammaAValue) or a comment. A carriage return ending
// the line is not part of it. False for comment lines and lines without "=".
bool key_of_settings_line(const char* text, int length, int& begin, int& end, int& equals) {
    if (length > 0 && text[length - 1] == '\r') --length;
    begin = 0;
    while (begin < length && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    if (begin < length && text[begin] == '#') return false;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', length));
    if (!eq) return false;
    equals = static_cast<int>(eq - text);
    end = equals;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return true;
}

using MemberRef = std::variant<int settings::*, double settings::*, bool settings::*, my_string settings::*>;

struct KeyBinding {
    const char* key;
    MemberRef member;
};

#define KEY(member)                                                                                          \
    { #member, &settings::member }

// The keys in the order of the settings file; the first group is stored
// whether present or not (an absent key reads as 0, false or an empty name),
// the second only when present. EMEstimHaplFreqs is the older name of
// ComputeAllHaplotypesEM and wins over it when both are present.
const KeyBinding keys_always_read[] = {
    KEY(TaskNumber),
    KEY(XMLOutput),
    KEY(qelecore64),
    KEY(DeletionWeight),
    KEY(TransitionWeight),
    KEY(TranversionWeight),
    KEY(ComputeSumStatsWithinGroups),
    KEY(InferHaplotypeDefinitionFromDistanceMatrix),
    KEY(EliminateRedondHaplodefs),
    KEY(AllowedLevelOfMissingData),
    KEY(GameticPhaseIsKnown),
    KEY(HardyWeinbergTestType),
    KEY(MakeHWExactTest),
    KEY(MarkovChainStepsHW),
    KEY(MarkovChainDememorisationStepsHW),
    KEY(PrecisionOnPValueHW),
    KEY(SignificanceLevelHW),
    KEY(TypeOfTestHW),
    KEY(LinkageDisequilibriumTestType),
    KEY(MakeExactTestLD),
    KEY(MarkovChainStepsLD),
    KEY(MarkovChainDememorisationStepsLD),
    KEY(PrecisionOnPValueLD),
    KEY(SignificanceLevelLD),
    KEY(PrintFlagHistogramLD),
    KEY(InitialCondEMLD),
    KEY(ComputeDvalues),
    KEY(ComputeStandardDiversityIndices),
    KEY(ComputeAllAlleleFreqs),
    KEY(ComputeMissDataFreq),
    KEY(DistanceMethod),
    KEY(GammaAValue),
    KEY(PrintHaplDistMat),
    KEY(ComputeTheta),
    KEY(PrintPopDistMat),
    KEY(ComputePopSFS),
    KEY(ComputeJointSFS),
    KEY(ComputeMultiSFS),
    KEY(NumBootSFS),
    KEY(MismatchDistanceMethod),
    KEY(MismatchDemogExp),
    KEY(MismatchSpatialExp),
    KEY(MismatchSpatialExpNumParams),
    KEY(MismatchGammaAValue),
    KEY(NumBootExpDem),
    KEY(InitialConditionsEM),
    KEY(MaximumNumOfIterationsEM),
    KEY(RecessiveAllelesEM),
    KEY(CompactHaplotypeDataBaseEM),
    KEY(NumBootstrapReplicatesEM),
    KEY(NumInitCondBootstrapEM),
    KEY(ComputeAllSubHaplotypesEM),
    KEY(ComputeAllHaplotypesEM),
    KEY(ComputeAllAllelesEM),
    KEY(EpsilonValue),
    KEY(FrequencyThreshold),
    KEY(ComputeConventionalFST),
    KEY(IncludeIndividualLevel),
    KEY(HaplAMOVA),
    KEY(LocByLocAMOVA),
    KEY(PopSpecificFST),
    KEY(PopSpecificFIS),
    KEY(ComputeDistanceMatrixAMOVA),
    KEY(DistanceMethodAMOVA),
    KEY(GammaAValueAMOVA),
    KEY(PrintDistanceMatrix),
    KEY(TestSignificancePairewiseFST),
    KEY(NumPermutationsFST),
    KEY(ComputePairwiseFST),
    KEY(ComputeDeltaMuSqr),
    KEY(FSTSignifLevel),
    KEY(TestSignificanceAMOVA),
    KEY(NumPermutationsAMOVA),
    KEY(NumPermutPopDiff),
    KEY(NumDememoPopDiff),
    KEY(PrecProbPopDiff),
    KEY(PrintHistoPopDiff),
    KEY(SignLevelPopDiff),
    KEY(DetectSelectedLoci),
    KEY(UseHierarchicalIslandModel),
    KEY(NumberOfGroupsForFDist2),
    KEY(NumberOfDemesForFDist2),
    KEY(NumberOfSimsForFDist2),
    KEY(UseSimFileForFDist2),
    KEY(SimFileNameForFDist2),
    KEY(TargetHetLowBound),
    KEY(TargetHetHighBound),
    KEY(MinDafFreq),
    KEY(IterativeProcForFDist2),
    KEY(EwensWattersonHomozygosityTest),
    KEY(NumIterationsNeutralityTests),
    KEY(NumSimulFuTest),
    KEY(NumPermMantel),
    KEY(IsFontKnown),
    KEY(NbFrontSegments),
    KEY(SegmentLength),
    KEY(NumOfGroups),
    KEY(DiffusionMode),
    KEY(NbFrontPerm),
    KEY(PrintFstVals),
    KEY(PrintConcestryCoeff),
    KEY(PrintSlatkinsDist),
    KEY(PrintMissIntermatchs),
    KEY(UnequalPopSizeDiv),
    KEY(PrintMinSpannNetworkPop),
    KEY(PrintMinSpannNetworkGlob),
    KEY(KeepNullDistrib),
};

const KeyBinding keys_read_when_present[] = {
    {"EMEstimHaplFreqs", &settings::ComputeAllHaplotypesEM},
    KEY(EMEstimateInbreedingCoeff),
    KEY(EMInbreedingFixedVal),
    KEY(EMUseZipper),
    KEY(EMWinSize),
    KEY(EMLociRandOrder),
    KEY(EMInbreedingEachLocus),
    KEY(EMCheckPhenRedundancy),
    KEY(EMCompGamPhaseForAllInitConds),
    KEY(EMNumZipRandOrders),
    KEY(GibbsInferGamPhase),
    KEY(GibbsBurnIn),
    KEY(GibbsSamplingInterval),
    KEY(GibbsNumSamples),
    KEY(GibbsAlphaInitValue),
    KEY(GibbsEpsilonValue),
    KEY(GibbsGamma),
    KEY(GibbsHetSiteInfluenceZone),
    KEY(GibbsPercentageOfRecSteps),
    KEY(GibbsOutputGamPhase),
};

#undef KEY

// Counts of the settings file that size an allocation, a number of files or a
// loop that runs up to the count. The value of such a key must be a whole
// number within its limits, compared in 64 bits so that nothing wraps into
// range: a text such as 1e300, 2.5 or "many" is refused instead of being read
// by the lenient rule (as 1300, 25 or 0).
struct CountLimit {
    const char* key;
    int64_t lowest;
    int64_t highest;
};

// A count that bounds a loop: the count plus one, and a loop counter that
// reaches the count, fit an int.
constexpr int64_t loop_limit = INT32_MAX - 1;
// A count that sizes an array of doubles (null distributions, bootstrap and
// simulation records, the likelihoods of the EM starts). The array holds the
// count plus one values, or up to the count plus its square root where a
// permutation test rounds the count up to whole blocks (m x (N div m + 1)
// with m the square root of N); half of what both an int and the build's
// size_t can index leaves room for either.
constexpr int64_t array_limit =
    static_cast<int64_t>(std::min<uint64_t>(INT32_MAX, SIZE_MAX / sizeof(double)) / 2);
// Demes per group and groups of the simulated island model: the hierarchical
// model makes demes x groups demes, which an int must count (46,340 is the
// integer square root of INT32_MAX).
constexpr int64_t deme_limit = 46340;
// A count of replicates that each write files of their own.
constexpr int64_t file_limit = settings::max_replicate_outputs;
// The lowest value of a count to whose negative values the analysis gives a
// meaning: dememorisation steps below 500 become 1000, a negative number of
// spectrum bootstraps computes no spectrum at all, and a count below 1 of EM
// iterations, expansion-fit bootstraps, pairwise permutations, differentiation
// steps, coalescent simulations or Gibbs sampling steps makes none.
constexpr int64_t any_negative = INT32_MIN;

const CountLimit count_limits[] = {
    // Markov chains of the Hardy-Weinberg and linkage tests; a negative chain
    // of the linkage test would fail every pair.
    {"MarkovChainStepsHW", 0, loop_limit},
    {"MarkovChainDememorisationStepsHW", any_negative, loop_limit},
    {"MarkovChainStepsLD", 0, loop_limit},
    {"MarkovChainDememorisationStepsLD", any_negative, loop_limit},
    // EM starts (each keeps its likelihood), iterations and bootstraps.
    {"InitialCondEMLD", 0, array_limit},
    {"InitialConditionsEM", 0, array_limit},
    {"NumInitCondBootstrapEM", 0, array_limit},
    {"MaximumNumOfIterationsEM", any_negative, loop_limit},
    {"NumBootstrapReplicatesEM", 0, loop_limit},
    {"EMWinSize", 0, loop_limit},
    {"EMNumZipRandOrders", 0, loop_limit},
    // One folder of spectrum files per bootstrap.
    {"NumBootSFS", any_negative, file_limit},
    // Records of every replicate, sorted for the quantiles.
    {"NumBootExpDem", any_negative, array_limit},
    // Null distributions of the permutation tests and simulations.
    {"NumPermutationsFST", any_negative, array_limit},
    {"NumPermutationsAMOVA", 0, array_limit},
    {"NumPermMantel", 0, array_limit},
    {"NumberOfSimsForFDist2", 0, array_limit},
    {"NumIterationsNeutralityTests", 0, array_limit},
    {"NumSimulFuTest", any_negative, array_limit},
    {"NumPermutPopDiff", any_negative, loop_limit},
    {"NumDememoPopDiff", 0, loop_limit},
    {"NumberOfGroupsForFDist2", 0, deme_limit},
    {"NumberOfDemesForFDist2", 0, deme_limit},
    // Gibbs sampler; each sample is a project file of its own, beside the
    // file of modal phases.
    {"GibbsBurnIn", 0, loop_limit},
    {"GibbsSamplingInterval", any_negative, loop_limit},
    {"GibbsNumSamples", 0, file_limit},
};

const CountLimit* count_limit_of(const char* key) {
    for (const CountLimit& limit : count_limits)
        if (std::string_view(key) == limit.key) return &limit;
    return nullptr;
}

// A whole number in decimal: blanks, an optional sign, digits and blanks,
// nothing else. Long numbers are held at 10^15, beyond every limit.
bool read_whole_number(const char* text, int64_t& value) {
    constexpr int64_t held = 1000000000000000;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), held);
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0') return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

bool refuse_value(const char* key, const char* text, int64_t lowest, int64_t highest) {
    aos() << "\tSettings file: the value \"" << text << "\" of key \"" << key
          << "\" is refused, it must be a whole number from " << lowest << " to " << highest << std::endl;
    E.error(ERROR, "settings::read_settings()", 55);
    return false;
}

// The int value of a key's text: a count read whole and held to its limits,
// any other key by the lenient rule within the int range. False when the
// value is refused (reported).
bool int_value(const char* key, const char* text, int32_t& number) {
    if (const CountLimit* limit = count_limit_of(key)) {
        // An absent key reads as an empty text: 0.
        int64_t whole = 0;
        if (*text != '\0' &&
            (!read_whole_number(text, whole) || whole < limit->lowest || whole > limit->highest))
            return refuse_value(key, text, limit->lowest, limit->highest);
        number = static_cast<int32_t>(whole);
        return true;
    }
    if (my_atol_in_range(text, number)) return true;
    return refuse_value(key, text, INT32_MIN, INT32_MAX);
}

// Looks a key up by the build's lookup; true when it was found.
bool look_up(const char* key, char* value, int size, const char* file_name) {
#ifdef QEL_FRONTEND_BUILD
    return GetPrivateProfileStringA("Setting for Calculations", key, "", value, static_cast<unsigned>(size),
                                    file_name) != 0;
#else
    return GetPrivateProfileString("Setting for Calculations", key, "", value, size, file_name) != 0;
#endif
}

// Looks up one key and stores its converted value; found tells whether the
// file gave it a value. False, with the member unchanged, when the value is
// refused.
bool read_key(settings& s, const KeyBinding& binding, bool store_when_absent, const char* file_name,
              bool& found) {
    // Names of files get a larger buffer than numbers.
    const bool is_text = std::holds_alternative<my_string settings::*>(binding.member);
    char value[400];
    const int size = is_text ? 400 : 100;
    value[0] = '\0';
    found = look_up(binding.key, value, size, file_name);
    if (!found && !store_when_absent) return true;
    int32_t number = 0;
    const bool integral = std::holds_alternative<int settings::*>(binding.member) ||
                          std::holds_alternative<bool settings::*>(binding.member);
    if (integral && !int_value(binding.key, value, number)) return false;
    if (auto m = std::get_if<int settings::*>(&binding.member)) s.*(*m) = number;
    if (auto m = std::get_if<double settings::*>(&binding.member)) s.*(*m) = my_atof(value);
    if (auto m = std::get_if<bool settings::*>(&binding.member)) s.*(*m) = number != 0;
    if (auto m = std::get_if<my_string settings::*>(&binding.member)) s.*(*m) = value;
    // The older key PrintPopDistMat also sets PrintHaplDistMat when it has a value.
    if (binding.key == std::string_view("PrintPopDistMat") && value[0] != '\0')
        s.PrintHaplDistMat = s.PrintPopDistMat;
    return true;
}

bool written_by_the_writer(std::string_view key);

bool known_key(const std::string& key) {
#ifdef QEL_FRONTEND_BUILD
    // The profile-string service compares keys without regard to case.
    const auto same = [&](const char* name) {
        return key.size() == std::strlen(name) &&
               std::equal(key.begin(), key.end(), name, [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
#else
    const auto same = [&](const char* name) { return key == name; };
#endif
    for (const KeyBinding& b : keys_always_read)
        if (same(b.key)) return true;
    for (const KeyBinding& b : keys_read_when_present)
        if (same(b.key)) return true;
    return false;
}

// The key lines of a settings file as the build's lookup reads them.
std::vector<ProfileKeyLine> key_lines(const char* file_name) {
#ifdef QEL_FRONTEND_BUILD
    return profile_section_keys("Setting for Calculations", file_name);
#else
    std::vector<ProfileKeyLine> lines;
    std::ifstream in(file_name);
    my_string line;
    for (int number = 1;; ++number) {
        line.read_line(in);
        if (in.fail()) break;
        int begin = 0, end = 0, equals = 0;
        if (key_of_settings_line(line.c_str(), line.length(), begin, end, equals))
            lines.push_back({number, std::string(line.c_str() + begin, end - begin)});
    }
    return lines;
#endif
}

// A key that is absent reads as 0 and a misspelt key is not read at all, so a
// run may compute nothing without a word: both are logged. Keys that no
// settings file carries (the writer does not write them) are not missed.
void log_absent_and_unknown_keys(const char* file_name, const std::vector<const char*>& absent) {
    std::vector<const char*> missed;
    for (const char* key : absent)
        if (written_by_the_writer(key)) missed.push_back(key);
    if (!missed.empty()) {
        aos() << "\tSettings file \"" << file_name << "\": keys absent or empty, read as 0: ";
        for (std::size_t k = 0; k < missed.size(); ++k)
            aos() << (k ? ", " : "") << missed[k];
        aos() << std::endl;
    }
    bool first = true;
    for (const ProfileKeyLine& line : key_lines(file_name)) {
        if (known_key(line.key)) continue;
        if (first) aos() << "\tSettings file \"" << file_name << "\": unknown keys, not read: ";
        aos() << (first ? "" : ", ") << '"' << line.key << "\" on line " << line.line;
        first = false;
    }
    if (!first) aos() << std::endl;
}
} // namespace

int settings::read_settings(my_string& path) {
    {
        std::ifstream probe(path.c_str());
        if (!probe.is_open()) {
            // A run without its settings would silently compute nothing.
            aos() << "Unable to read the settings file \"" << path << "\"" << std::endl;
            E.error(ERROR, "settings::read_settings()", 103);
#ifdef QEL_FRONTEND_BUILD
            reset_initial_values();
#endif
            return 0;
        }
    }
#ifdef QEL_FRONTEND_BUILD
    // A file without a settings section restores the defaults.
    char section[100];
    if (GetPrivateProfileSectionA("Setting for Calculations", section, sizeof section, path.c_str()) == 0) {
        reset_initial_values();
        return 1;
    }
#endif
    // Every key is read, so that each refused value is reported.
    bool accepted = true;
    std::vector<const char*> absent;
    for (const KeyBinding& binding : keys_always_read) {
        bool found = false;
        accepted = read_key(*this, binding, true, path.c_str(), found) && accepted;
        // The writer writes an empty name as "SimFileNameForFDist2=", which the
        // lookup does not find: only numbers are missed.
        if (!found && !std::holds_alternative<my_string settings::*>(binding.member))
            absent.push_back(binding.key);
    }
    for (const KeyBinding& binding : keys_read_when_present) {
        bool found = false;
        accepted = read_key(*this, binding, false, path.c_str(), found) && accepted;
    }
    log_absent_and_unknown_keys(path.c_str(), absent);
    if (ComputeAllAllelesEM || ComputeAllHaplotypesEM)
        EstimateGameticPhase = 1;
    else
        EstimateGameticPhase = GibbsInferGamPhase ? 1 : 0;
    return accepted ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Settings file writer

namespace {
enum ValueFormat { INTEGER, FIXED, EXPONENT, TEXT };

// One key of the settings file: the comment lines written before its line
// (documenting it for the people who read the file), its key and the format
// of its value.
struct WrittenKey {
    const char* lines_before;
    const char* key;
    ValueFormat format;
};

const WrittenKey written_keys[] = {
    {"\n"
     "\n"
     "             DO NOT EDIT THIS FILE BY HAND UNLESS YOU KNOW EXACTLY WHAT YOU\n"
     "               ARE DOING. ERRONEOUS COMPUTATIONS MAY RESULT AS A CONSEQUENCE !!!\n"
     "\n"
     "#Below are listed all parameter settings used for the choice of \n"
     "#QELEVAND computations\n"
     "\n"
     "[Setting for Calculations]\n"
     "\n"
     "#----------------------------------------------------------------------------\n"
     "#KEY \"TaskNumber\" sets which computations need to be performed by Qelevand\n"
     "#STANDARD INDICES: +1\n"
     "#MOLECULAR DIVERSITY: +2\n"
     "#MISMATCHDISTRIBution: +4\n"
     "#HAPLOTYPE FREQUENCIES: +8\n"
     "#LINKAGE DISEQUILIBRIUM: +16\n"
     "#HARDY-WEINBERG EQUILIBIRUM: +32\n"
     "#TAJIMA'S TEST: +64\n"
     "#EWENS-WATTERSON'S TEST: +128\n"
     "#CHAKRABORTY'S TEST: +256\n"
     "#AMOVA: +512\n"
     "#PAIRWISE FST: +1024\n"
     "#PAIRWISE GENETIC DISTANCES : +2048\n"
     "#PREPARE FOR AMOVA PERMUTATIONS: +4096\n"
     "#EXACT TEST FOR POPULATION DIFERENCES: +8192\n"
     "#FU FS TEST: +16384\n"
     "#GENOTYPE ASSIGNMENT TEST: +32768\n"
     "#MANTEL TEST: +65536\n"
     "\n",
     "TaskNumber", INTEGER},
    {"#----------------------------------------------------------------------------\n"
     "\n"
     "#----------------\n"
     "#GENERAL SETTINGS\n"
     "#----------------\n"
     "\n"
     "\n"
     "\n"
     "#XMLOutput controls if the results are output into an XML or an HTML file format\n"
     "\n",
     "XMLOutput", INTEGER},
    {"#qelecore64 controls if the computations are performed in 64 bit by qelecore64.exe external windows\n"
     "\n",
     "qelecore64", INTEGER},
    {"\n"
     "#The following 3 keys are for DNA ONLY\n"
     "#DeletionWeight controls the relative weight of deletions\n"
     "#TransitionWeight controls the relative weight of transition\n"
     "#TranversionWeight controls the relative weight of transversion\n"
     "\n",
     "DeletionWeight", FIXED},
    {"", "TransitionWeight", FIXED},
    {"", "TranversionWeight", FIXED},
    {"\n"
     "#ComputeSumStatsWithinGroups controls if summary statistics and tests will be\n"
     "#computed for each group defined in the [Structure] section. If 1, then population\n"
     "#samples within each group will be pooled into a single sample\n"
     "\n",
     "ComputeSumStatsWithinGroups", INTEGER},
    {"\n"
     "#InferHaplotypeDefinitionFromDistanceMatrix controls if haplotype defintions are to be trusted\n"
     "#Put 1 if you want that the definition of the haplotyped be checked by computing distances\n"
     "#between all haplotypes\n"
     "\n",
     "InferHaplotypeDefinitionFromDistanceMatrix", INTEGER},
    {"\n"
     "#EliminateRedondHaplodefs controls for the search of identical haplotypes\n"
     "#both within and between samples, based on their molecular diversity at the selected loci\n"
     "\n",
     "EliminateRedondHaplodefs", INTEGER},
    {"\n"
     "#AllowedLevelOfMissingData controls the maximum level of missing data at any locus,\n"
     "#for the locus to be used in subsequent analyses\n"
     "#Note that for AMOVA, the frequency of missing data is computed over all populations\n"
     "#used in the genetic structure, while for intra-population computations loci are examined\n"
     "#separately in each population sample\n"
     "\n",
     "AllowedLevelOfMissingData", FIXED},
    {"\n"
     "#GameticPhaseIsKnown controls if the gametic phase is assumed to be known,\n"
     "#or if we deal with unphased genotypic data\n"
     "#This is an obsolete setting, since it is the value present in the project file that prevails\n"
     "\n",
     "GameticPhaseIsKnown", INTEGER},
    {"\n"
     "#KeepNullDistrib controls if the null distributions of AMOVA variance components and F-statistics\n"
     "#should be ouptut in dedicated result files\n"
     "\n",
     "KeepNullDistrib", INTEGER},
    {"\n"
     "#-----------------------------------------------\n"
     "#SETTINGS FOR TEST OF HARDY-WEINBERG EQUILIBRIUM\n"
     "#-----------------------------------------------\n"
     "\n"
     "#MakeHWExactTest controls if exact test of HWE neEds to be performed (1: yes, 0: no)\n"
     "\n",
     "MakeHWExactTest", INTEGER},
    {"\n"
     "#HardyWeinbergTestType: DEPRECATED, replaced by key TypeOfTestHW\n"
     "#                       0 for locus by locus test, \n"
     "#                       1 when phase is known considers haplotype as a locus\n"
     "\n",
     "HardyWeinbergTestType", INTEGER},
    {"\n"
     "#TypeOfTestHW: 0 - Test association at the Locus level, 1 - Test association at the Haplotype level,\n"
     "#              2 - Test association at the Locus and Haplotype levels\n"
     "\n",
     "TypeOfTestHW", INTEGER},
    {"\n"
     "#MarkovChainStepsHW controls the number of steps in Markov chain for HWE exact test\n"
     "\n",
     "MarkovChainStepsHW", INTEGER},
    {"\n"
     "#MarkovChainDememorisationStepsHW controls the number of burnin steps in Markov \n"
     "#chain for HWE exact test\n"
     "\n",
     "MarkovChainDememorisationStepsHW", INTEGER},
    {"\n"
     "#PrecisionOnPValueHW controls the required precision on the estimated p-value of the HWE test\n"
     "#OBSOLETE FEATURE LET THE KEY VALUE TO ZERO\n"
     "\n",
     "PrecisionOnPValueHW", FIXED},
    {"\n"
     "#SignificanceLevelHW controls the minimum p-value of a HWE test to be flagged\n"
     "#as significant in a summary table to be output in the result file\n"
     "\n",
     "SignificanceLevelHW", INTEGER},
    {"\n"
     "#-------------------------------------------\n"
     "#SETTINGS FOR TEST OF LINKAGE DISEQUILIBRIUM\n"
     "#-------------------------------------------\n"
     "\n"
     "#LinkageDisequilibriumTestType: (OBSOLETE SETTING)\n",
     "LinkageDisequilibriumTestType", INTEGER},
    {"\n"
     "#MakeExactTestLD controls if test of LD needs to be performed\n"
     "#irrespective of the fact that gamwtic phase is knwn or not\n"
     "#If the gametic phase is known, an exact test will be performed, and\n"
     "#if it is not, a likelihood-ratio will be done\n"
     "\n",
     "MakeExactTestLD", INTEGER},
    {"\n"
     "#MarkovChainDememorisationStepsLD controls the number of burnin steps at the\n"
     "#beginning of the Markov chain (when gametic phae is known)\n"
     "\n",
     "MarkovChainDememorisationStepsLD", INTEGER},
    {"\n"
     "#MarkovChainStepsLD controls how many steps are to be performed in the Markov chain\n"
     "#after the burnin period, when the gametic phase is known, or it is the number of permutations\n"
     "#to be performed to test the p-value of the likelihood-ratio test when the gametic phase\n"
     "#is unknown\n"
     "\n",
     "MarkovChainStepsLD", INTEGER},
    {"\n"
     "#PrecisionOnPValueLD controls the precision required for the \n"
     "#p-value of the LD exact test (OBSOLETE SETTING)\n"
     "\n",
     "PrecisionOnPValueLD", FIXED},
    {"\n"
     "#SignificanceLevelLD controls the p-values under which the LD test is assumed \n"
     "#to be significant. This is used to produce a summary table of the results in theresult file\n"
     "\n",
     "SignificanceLevelLD", FIXED},
    {"\n"
     "#PrintFlagHistogramLD controls if a file with a summary of the LD test results needs ot be produced\n"
     "\n",
     "PrintFlagHistogramLD", INTEGER},
    {"\n"
     "#InitialCondEMLD controls the number of different EM algorithm runs to\n"
     "#perform for the LD likelihood ratio test when the gametic phase is not known\n"
     "\n",
     "InitialCondEMLD", INTEGER},
    {"\n"
     "#ComputeDvalues controls if coefficients D and D' needs to be computed, \n"
     "#Note that this option is only valid if gametic phase is known\n"
     "\n",
     "ComputeDvalues", INTEGER},
    {"\n"
     "#------------------------------\n"
     "#SETTINGS FOR DIVERSITY INDICES\n"
     "#------------------------------\n"
     "\n"
     "#ComputeStandardDiversityIndices controls if standard diversity indices are to be computed\n"
     "\n",
     "ComputeStandardDiversityIndices", INTEGER},
    {"\n"
     "#ComputeAllAlleleFreqs controls if allele frequencies are computed at all loci\n"
     "\n",
     "ComputeAllAlleleFreqs", INTEGER},
    {"\n"
     "#ComputeMissDataFreq controls if missing data allele frequencies are computed or ignored\n"
     "\n",
     "ComputeMissDataFreq", INTEGER},
    {"\n"
     "#DistanceMethod controls the choice of the distance to be computed between haplotypes\n"
     "#DNA:      DIFF=0, JUKES_CANTOR=1, KIMURA_2P=2, P_DIST=3, TAJIMA_NEI=4, TAMURA=5, TAMURA_NEI=6\n"
     "#MICROSAT: COUNT_DIFF=0 (FST), MICRO_SQR_DIFF=1 (RST)\n"
     "#STANDARD: 0 (default)\n"
     "#RFLP:     RFLP_DIFF=0, RFLP_P_DIST=1\n"
     "\n",
     "DistanceMethod", INTEGER},
    {"\n"
     "#GammaAValue controls the value of the shape parameter of gamma distributed mutaiton rates (for DNA "
     "only)\n"
     "\n",
     "GammaAValue", FIXED},
    {"\n"
     "#ComputeTheta controls if theta->4Nu parameters are to be computed\n"
     "#Bit values : +1: Theta(Hom), +2: Theta(S), +4: Theta(k), +8: Theta(pi)\n"
     "\n",
     "ComputeTheta", INTEGER},
    {"\n"
     "#PrintHaplDistMat controls if a distance matrix between haplotypes needs to be output in result file\n"
     "\n",
     "PrintHaplDistMat", INTEGER},
    {"\n"
     "#PrintPopDistMat has the same effect as \"PrintHaplDistMat\" above and should have the same value\n"
     "\n",
     "PrintPopDistMat", INTEGER},
    {"\n"
     "#PrintMinSpannNetworkPop controls if a Minimum Spaning Tree computed from the\n"
     "#matrix of pairwise distances between haplotypes needs to be output in the result file\n"
     "\n",
     "PrintMinSpannNetworkPop", INTEGER},
    {"\n"
     "#Site Frequency Spectrum parameters\n"
     "#----------------------------------\n"
     "\n",
     "ComputePopSFS", INTEGER},
    {"", "ComputeJointSFS", INTEGER},
    {"", "ComputeMultiSFS", INTEGER},
    {"", "NumBootSFS", INTEGER},
    {"\n"
     "#----------------------------------\n"
     "#SETTINGS FOR MISMATCH DISTRIBUTION\n"
     "#----------------------------------\n"
     "\n"
     "#MismatchDemogExp specifies if the parameters of a pure demographic expansions\n"
     "#will be computed from the mismatch distribution\n"
     "\n",
     "MismatchDemogExp", INTEGER},
    {"\n"
     "#MismatchSpatialExp controls if one attempts to estimate parameters of a spatial range expansion\n"
     "\n",
     "MismatchSpatialExp", INTEGER},
    {"\n"
     "#MismatchDistanceMethod controls the distance to be computed between haplotypes\n"
     "#OBSOLETE: It is now always set to zero\n"
     "\n",
     "MismatchDistanceMethod", INTEGER},
    {"\n"
     "#MismatchGammaAValue controls the value of the shape parameter of gamma distributed \n"
     "#mutation rates (for DNA only)\n"
     "#OBSOLETE: Always set to zero\n"
     "\n",
     "MismatchGammaAValue", FIXED},
    {"\n"
     "#NumBootExpDem controls the number of bootstrap replicates used to compute the confidence\n"
     "#intervals for parameters and p-value of the demographic and/or spatial expansion hypotheses\n"
     "\n",
     "NumBootExpDem", INTEGER},
    {"\n"
     "#MismatchSpatialExpNumParams controls the type of range expansion\n"
     "# 3: Three parameters are used: Theta=2Nu, M=2Nm, tau=2Tu\n"
     "\n",
     "MismatchSpatialExpNumParams", INTEGER},
    {"\n"
     "#-------------------------------------------\n"
     "#SETTINGS FOR HAPLOTYPE FREQUENCY ESTIMATION\n"
     "#-------------------------------------------\n"
     "\n"
     "#EM algorithm specific settings\n"
     "#------------------------------\n"
     "\n"
     "\n"
     "#ComputeAllHaplotypesEM controls if we need to estimate haplotype frequencies through the EM "
     "algorithm\n"
     "\n",
     "ComputeAllHaplotypesEM", INTEGER},
    {"\n"
     "#ComputeAllAllelesEM controls if we need to estimate all allele frequencies with the EM algorithm\n"
     "#The EM algorithm is here mostly useful if there are recessive alleles\n"
     "\n",
     "ComputeAllAllelesEM", INTEGER},
    {"\n"
     "#InitialConditionsEM controls the number of times the EM algorithm has to be performed\n"
     "#from different initial conditions in attempting to find the global maximu-likelihood\n"
     "\n",
     "InitialConditionsEM", INTEGER},
    {"\n"
     "#MaximumNumOfIterationsEM controls the maximum number of iterations of the EM algorithm per run\n"
     "\n",
     "MaximumNumOfIterationsEM", INTEGER},
    {"\n"
     "#RecessiveAllelesEM controls if recessive alleles are to be considered in homozygotes\n"
     " \n",
     "RecessiveAllelesEM", INTEGER},
    {"\n"
     "#CompactHaplotypeDataBaseEM controls if loci that are monomorphic are to be removed from the "
     "haplotypes\n"
     "#which marginally speeds up the computation\n"
     "#Note that this parameter is now OBSOLETE and should always be set to zero\n"
     "\n",
     "CompactHaplotypeDataBaseEM", INTEGER},
    {"\n"
     "#NumBootstrapReplicatesEM controls the number of bootstraps to perform in order to get estimates\n"
     "#of standard deviations of the haplotype frequencies. Note thats.d. estimation takes a LOT of time\n"
     "\n",
     "NumBootstrapReplicatesEM", INTEGER},
    {"\n"
     "#NumInitCondBootstrapEM controls the number of random initial consitions for the EM,\n"
     "#when performing the bootstrap s.d. estimation, much like InitialConditionsEM, but it should have\n"
     "#typically alower value than that of InitialConditionsEM to save up time\n"
     "\n",
     "NumInitCondBootstrapEM", INTEGER},
    {"\n"
     "#ComputeAllSubHaplotypesEM controls if we estimate all possible two-locus haplotype frequencies\n"
     "\n",
     "ComputeAllSubHaplotypesEM", INTEGER},
    {"\n"
     "#EMCheckPhenRedundancy controls if phenotypes need to be checked to see if they are all different.\n"
     "#If, yes, it removes some phenotypes and update their frequency, if needed\n"
     "\n",
     "EMCheckPhenRedundancy", INTEGER},
    {"\n"
     "#EpsilonValue is a threshold value: when the sum of haplotype frequency differences \n"
     "#between consecutive iterations is larger than epsilon, the EM algorithm is believed to have "
     "converged,\n"
     "#and stops. Values of at least 1E-7 are in order\n"
     "\n",
     "EpsilonValue", EXPONENT},
    {"\n"
     "#FrequencyThreshold is the minimum frequency need to be reached by a haplotype to be listed in the "
     "result file\n"
     "\n",
     "FrequencyThreshold", EXPONENT},
    {"\n"
     "#EMEstimateInbreedingCoeff controls if we need to estimate the inbreeding coefficient together with "
     "the\n"
     "#the haplotype frequencies using the EM algorithm\n"
     "\n",
     "EMEstimateInbreedingCoeff", INTEGER},
    {"\n"
     "#EMInbreedingFixedVal sets a predefined arbitrary value of inbreeding, which is taken into\n"
     "#account when estimating haplotype frequencies through the EM algorithm\n"
     "\n",
     "EMInbreedingFixedVal", FIXED},
    {"\n"
     "#EMUseZipper controls if we use the zipper version of the EM algorithm (unpublished)\n"
     "#The zipper version works by computing first 2-locus haplotype frequencies, and then progressively\n"
     "#adding other loci in a random order and estimating haplotype frequencies on a larger number of loci\n"
     "#until all loci have been included. This procedure is much quicker than the conventional EM algorithm\n"
     "#as a much more restricted set of haplotypes have to be considered.\n"
     "#It can thus be used on a much largern number of loci than the conventinal EM algorithm\n"
     "\n",
     "EMUseZipper", INTEGER},
    {"\n"
     "#EMLociRandOrder specifies if loci are to be added in a random order for the zipper version of the EM\n"
     "\n",
     "EMLociRandOrder", INTEGER},
    {"\n"
     "#EMNumZipRandOrders specifies how many random orders have to be considered assuming EMLociRandOrder=1\n"
     "\n",
     "EMNumZipRandOrders", INTEGER},
    {"\n"
     "#ZWB algorithm specific settings\n"
     "#-------------------------------\n"
     "\n"
     "\n"
     "#GibbsInferGamPhase controls if we estimate individual gametic phase and haplotype frequencies\n"
     "#via the pseudo-Gibbs sampling implemented in the ZWB algorithm\n"
     "\n",
     "GibbsInferGamPhase", INTEGER},
    {"\n"
     "#GibbsBurnIn defines the number of the Gibbs steps in the burnin\n"
     "\n",
     "GibbsBurnIn", INTEGER},
    {"\n"
     "#GibbsSamplingInterval defines the number of Gibbs steps between each consecutive samples\n"
     "#in the Markov chain\n"
     "\n",
     "GibbsSamplingInterval", INTEGER},
    {"\n"
     "#GibbsNumSamples defines how many samples we need to get in order to build the posterior distribution\n"
     "#of the individual gametic phases\n"
     "\n",
     "GibbsNumSamples", INTEGER},
    {"\n"
     "#GibbsAlphaInitValue is the value of the alpha parameter of the Dirichlet prior distribution\n"
     "#for haplotype frequencies. A value of 0.01 has been shown to work best in all cases.\n"
     "\n",
     "GibbsAlphaInitValue", FIXED},
    {"\n"
     "#GibbsEpsilonValue is the value of the epsilon parameter, used to take into account the frequency\n"
     "#of haplotypes similar to those possible for a given unphase individual. A value of 0.01 works well "
     "for\n"
     "#SNPS, and a larger value of 0.1 works well for microsatellite data\n"
     "\n",
     "GibbsEpsilonValue", FIXED},
    {"\n"
     "#GibbsGamma is the gamma parameter of the ZWB algorithm, used to avoid dynamic windows to grow too "
     "large,\n"
     "#when the epsilon is small and if there is a strong linkage disequilibrium.\n"
     "\n",
     "GibbsGamma", FIXED},
    {"\n"
     "#GibbsHetSiteInfluenceZone controls the number of loci to be taken into account \n"
     "#around each heterozygous site, to dress a list, for each individual, of the loci\n"
     "#that must be take into account to build haplotypes.\n"
     "#Note that with a value of zero, gametic phase is computed only on heterozygotes sites, while\n"
     "#a negative value(e.g. -1) implies that haplotypes will be defined on all loci.\n"
     "\n",
     "GibbsHetSiteInfluenceZone", INTEGER},
    {"\n"
     "#GibbsPercentageOfRecSteps controls the fraction of steps in Gibbs sampling that \n"
     "#correspond to recombination steps around the focal heterozygous locus\n"
     "\n",
     "GibbsPercentageOfRecSteps", FIXED},
    {"\n"
     "#GibbsOutputGamPhase controls if we output individual gametic phases in *.qep files \n"
     "#for every sample of the ZWB algorithm\n"
     "\n",
     "GibbsOutputGamPhase", INTEGER},
    {"\n"
     "#------------------\n"
     "#SETTINGS FOR AMOVA\n"
     "#------------------\n"
     "\n"
     "#HaplAMOVA controls if the AMOVA computations need to be performed globally,\n"
     "# for all loci at the same time, as for haplotypes\n"
     "\n",
     "HaplAMOVA", INTEGER},
    {"\n"
     "#LocByLocAMOVA controls if the AMOVA computations need to be performed separately for each locus.\n"
     "\n",
     "LocByLocAMOVA", INTEGER},
    {"\n"
     "#PopSpecificFST controls if population specific FST indices need to be computed.\n"
     "\n",
     "PopSpecificFST", INTEGER},
    {"", "PopSpecificFIS", INTEGER},
    {"\n"
     "#TestSignificanceAMOVA should be set to 1 to perfrom significance testing of the variance components\n"
     "#OBSOLETE settings (could probably be removed), because significance testing is \n"
     "#controlled by NumPermutationsAMOVA below\n"
     "\n",
     "TestSignificanceAMOVA", INTEGER},
    {"\n"
     "#NumPermutationsAMOVA controls if variance components are tested by permutations, \n"
     "#and sets the number of permutations to be performed\n",
     "NumPermutationsAMOVA", INTEGER},
    {"\n"
     "#ComputeConventionalFST controls if conventional FSt are to be computed as opposed to\n"
     "#F-statistics taking into account molecular diversity. Conventional FST do only depend on\n"
     "#haplotype frequencies, and do not take into account the allelci composition of the haplotypes\n"
     "\n",
     "ComputeConventionalFST", INTEGER},
    {"\n"
     "#IncludeIndividualLevel controls if FIS statistics and associated variance components\n"
     "#should be computed\n"
     "\n",
     "IncludeIndividualLevel", INTEGER},
    {"\n"
     "#ComputeDistanceMatrixAMOVA controls if a matrix of pairwise Euclidian distances needs to be computed\n"
     "#and used for AMOVA computations\n"
     "\n",
     "ComputeDistanceMatrixAMOVA", INTEGER},
    {"\n"
     "#DistanceMethodAMOVA controls if a matrix of euclidian distances should be computed\n"
     "# between all pairs of haplotypes prior to AMOVA computations\n"
     "\n",
     "DistanceMethodAMOVA", INTEGER},
    {"\n"
     "#GammaAValueAMOVA is the shape parameter of gamma distributed mutation rates.\n"
     "#A value of zero means no heterogeneity of mutation rates. Values between zero and one\n"
     "#and increasingly smaller imply increasing departure from mutation rate homogeneity\n"
     "#For DNA distances only\n"
     "\n",
     "GammaAValueAMOVA", FIXED},
    {"\n"
     "#PrintDistanceMatrix controls if the matrix of pairwise distance between haplotypes should\n"
     "#be output in the result file\n"
     "\n",
     "PrintDistanceMatrix", INTEGER},
    {"\n"
     "#PrintMinSpannNetworkGlob controls if a Minimum Spanning Network need sto be computed from a matrix\n"
     "#or pairwise distances between all pairs of haplotypes found in the population samples included in "
     "the\n"
     "#current genetic structure\n"
     "\n",
     "PrintMinSpannNetworkGlob", INTEGER},
    {"\n"
     "#-------------------------------------------\n"
     "#SETTINGS FOR PAIRWISE DISTANCE COMPUTATIONS\n"
     "#-------------------------------------------\n"
     "\n"
     "#TestSignificancePairewiseFST controls if pairwise distances should be tested by permutations\n"
     "\n",
     "TestSignificancePairewiseFST", INTEGER},
    {"\n"
     "#NumPermutationsFST is the number of permutations to be perfromed to test the significance\n"
     "#of pairwise distances between populations\n"
     "\n",
     "NumPermutationsFST", INTEGER},
    {"\n"
     "#ComputePairwiseFST controls if FST's should be computed between all pairs of populations\n"
     "\n",
     "ComputePairwiseFST", INTEGER},
    {"\n"
     "#ComputeDeltaMuSqr controls if delta-mu square statistics is computed between all pairs of "
     "populations\n"
     "\n",
     "ComputeDeltaMuSqr", INTEGER},
    {"\n"
     "#FSTSignifLevel is the p-value under which pairwise distances are assumed to be significant\n"
     "#and reported as such in the result file\n"
     "\n",
     "FSTSignifLevel", FIXED},
    {"\n"
     "#PrintFstVals controls if pairwise FST values need to be printed in the result file\n"
     "\n",
     "PrintFstVals", INTEGER},
    {"\n"
     "#PrintConcestryCoeff controls if Reynold's distances need to be printed in the result file\n"
     "\n",
     "PrintConcestryCoeff", INTEGER},
    {"\n"
     "#PrintSlatkinsDist controls if Slatkin's distances need to be printed in the result file\n"
     "\n",
     "PrintSlatkinsDist", INTEGER},
    {"\n"
     "#PrintMissIntermatchs controls average number of pairwise differences between populations\n"
     "#need to be computed and reported in the result file\n"
     "\n",
     "PrintMissIntermatchs", INTEGER},
    {"\n"
     "#UnequalPopSizeDiv controls if the distances taking into account diferences between population sizes\n"
     "#need to be computed and reported in the result file\n"
     "\n",
     "UnequalPopSizeDiv", INTEGER},
    {"\n"
     "#---------------------------------------\n"
     "#SETTINGS FOR POPULATION DIFFERENTIATION\n"
     "#---------------------------------------\n"
     "\n"
     "#NumPermutPopDiff is the number of steps in the Markov chain for the exact test\n"
     "#of population differention based on haplotype frequency differences between populations\n"
     "\n",
     "NumPermutPopDiff", INTEGER},
    {"\n"
     "#NumDememoPopDiff is the number of steps in the burnin of the markov chain used for the\n"
     "#exact test of popualtion differentiation\n"
     "\n",
     "NumDememoPopDiff", INTEGER},
    {"\n"
     "#PrecProbPopDiffcontrols the required precision on the estimated p-value of the exact test\n"
     "#of population differentiation. OBSOLETE FEATURE LET THE KEY VALUE TO ZERO\n"
     "\n",
     "PrecProbPopDiff", FIXED},
    {"\n"
     "#PrintHistoPopDiff controls if a summary table of siginificant differences beteen populations\n"
     "#nshould be printed in the result file\n"
     "\n",
     "PrintHistoPopDiff", INTEGER},
    {"\n"
     "#SignLevelPopDiffis the p-value under which population differences are assumed to be significant\n"
     "#and reported as such in the result file\n"
     "\n",
     "SignLevelPopDiff", FIXED},
    {"\n"
     "#--------------------------------------------------------------------------------------\n"
     "#SETTINGS FOR DETECTION OF SELECTED LOCI FROM COMPARISON BETWEEN FST AND HETEROZYGOSITY\n"
     "#--------------------------------------------------------------------------------------\n"
     "\n"
     "#DetectSelectedLoci controls if loci under selection are detected by the FDIST2 test, comparing FST "
     "and heterozygosity\n"
     "\n",
     "DetectSelectedLoci", INTEGER},
    {"\n"
     "#UseHierarchicalIslandModel controls if a hierarchical island model should be used to generate the "
     "null distribution of FST\n"
     "\n",
     "UseHierarchicalIslandModel", INTEGER},
    {"\n"
     "#NumberOfGroupsForFDist2 is the number of groups in the simulated hierarchical island model\n"
     "\n",
     "NumberOfGroupsForFDist2", INTEGER},
    {"\n"
     "#NumberOfDemesForFDist2 is the number of demes (per group) in the simulated island model\n"
     "\n",
     "NumberOfDemesForFDist2", INTEGER},
    {"\n"
     "#NumberOfSimsForFDist2 is the number of coalescent simulations to be performed\n"
     "\n",
     "NumberOfSimsForFDist2", INTEGER},
    {"\n"
     "#UseSimFileForFDist2 is a flag to indicate if we can use some file with pre-simulated data\n"
     "\n",
     "UseSimFileForFDist2", INTEGER},
    {"\n"
     "#SimFileNameForFDist2 is the name of the file containing pre-simulated data\n"
     "\n",
     "SimFileNameForFDist2", TEXT},
    {"\n"
     "#TargetHetLowBound is the target LOW bound for simulated heterozagosity in the coalescent simulations "
     "under a finite island model\n"
     "#Target simulated heterozygostiy is dawn as uniform between low_bound and high_bound and theta value "
     "is taken from the relation Het=theta/(1+theta) \n"
     "\n",
     "TargetHetLowBound", FIXED},
    {"\n"
     "#TargetHetHighBound is the target HIGH bound for simulated heterozagosity in the coalescent "
     "simulations under a finite island model\n"
     "#Target simulated heterozygostiy is dawn as uniform between low_bound and high_bound and theta value "
     "is taken from the relation Het=theta/(1+theta) \n"
     "\n",
     "TargetHetHighBound", FIXED},
    {"\n"
     "#MinDafFreq is the minimum frequency of the simulated derived allele. It is used to implement soem "
     "form of ascertainment bias\n"
     "#It is only relevant for diallelic markers, like DNA (SNP) and RFLP data. A value of zero implies no "
     "bias.\n"
     "\n",
     "MinDafFreq", FIXED},
    {"\n"
     "#IterativeProcForFDist2 controls if we use an iterative procedure to detect loci under selection\n"
     "\n",
     "IterativeProcForFDist2", INTEGER},
    {"\n"
     "#-----------------------------\n"
     "#SETTINGS FOR NEUTRALITY TESTS\n"
     "#-----------------------------\n"
     "\n"
     "#EwensWattersonHomozygosityTest controls if the Ewens-watterson neutraltiy test should be performed\n"
     "\n",
     "EwensWattersonHomozygosityTest", INTEGER},
    {"\n"
     "#NumIterationsNeutralityTests is the number of simulations to be performed for the\n"
     "#neutrality tests based on the infinite-allele model\n"
     "\n",
     "NumIterationsNeutralityTests", INTEGER},
    {"\n"
     "#NumSimulFuTestis the number of coalescent simulations to be performed for the\n"
     "#neutrality tests based on the infinite-site model\n"
     "\n",
     "NumSimulFuTest", INTEGER},
    {"\n"
     "#------------------------\n"
     "#SETTINGS FOR MANTEL TEST\n"
     "#------------------------\n"
     "\n"
     "#NumPermMantel is the number of permutations to be perform to get the significance of\n"
     "#the correlation between different matrices\n"
     "\n",
     "NumPermMantel", INTEGER},
};

bool written_by_the_writer(std::string_view key) {
    for (const WrittenKey& row : written_keys)
        if (key == row.key) return true;
    return false;
}

// The member written under a key; the writer gives PrintPopDistMat the value of
// PrintHaplDistMat, and GameticPhaseIsKnown the current project's own flag.
MemberRef member_written_under(const char* key) {
    const std::string_view k(key);
    if (k == "PrintPopDistMat") return &settings::PrintHaplDistMat;
    if (k == "GameticPhaseIsKnown") return &settings::ProjectGameticPhase;
    for (const KeyBinding& b : keys_always_read)
        if (k == b.key) return b.member;
    for (const KeyBinding& b : keys_read_when_present)
        if (k == b.key) return b.member;
    return MemberRef{}; // not reached: every written key is a read key
}

my_string format_value(const settings& s, const WrittenKey& row) {
    const MemberRef member = member_written_under(row.key);
    char text[64];
    text[0] = '\0';
    if (auto m = std::get_if<my_string settings::*>(&member)) return s.*(*m);
    if (auto m = std::get_if<int settings::*>(&member)) c_snprintf(text, sizeof text, "%d", s.*(*m));
    if (auto m = std::get_if<bool settings::*>(&member)) c_snprintf(text, sizeof text, "%d", s.*(*m) ? 1 : 0);
    if (auto m = std::get_if<double settings::*>(&member))
        c_snprintf(text, sizeof text, row.format == EXPONENT ? "%e" : "%f", s.*(*m));
    return my_string(text);
}
} // namespace

int aWritePrivateProfileString(const char* key, const char* value, std::ostream& out) {
    out << key << "=" << value << '\n';
    out.flush();
    return 0;
}

int settings::print_settings(my_string& path) {
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        aos() << "Unable to write the settings file \"" << path << "\"" << std::endl;
        E.error(ERROR, "settings::print_settings()", 99);
        return 0;
    }
    for (const WrittenKey& row : written_keys) {
        out << row.lines_before;
        aWritePrivateProfileString(row.key, format_value(*this, row).c_str(), out);
    }
    out.close();
    if (out.fail()) {
        E.error(ERROR, "settings::print_settings()", 99);
        return 0;
    }
    return 1;
}

int GetPrivateProfileString(const char*, const char* key, const char*, char* returned, int& size,
                            const char* file_name) {
    if (size <= 0) return 0;
    returned[0] = '\0';
    std::ifstream in(file_name);
    if (!in.is_open()) return 0;
    const std::size_t key_length = std::strlen(key);
    my_string line;
    // Keys on lines after the 2000th are not looked for; a settings file has
    // about 640 lines.
    for (int count = 0; count < 2000; ++count) {
        line.read_line(in);
        if (in.fail()) return 0;
        const char* text = line.c_str();
        int begin = 0, end = 0, equals = 0;
        if (!key_of_settings_line(text, line.length(), begin, end, equals)) continue;
        if (static_cast<std::size_t>(end - begin) != key_length ||
            std::memcmp(text + begin, key, key_length) != 0)
            continue;
        // Only the first `size` characters of a line count, and a line without
        // a value does not qualify.
        int length = line.length();
        if (length > 0 && text[length - 1] == '\r') --length;
        const int value_start = equals + 1;
        const int value_end = std::min(length, size);
        if (value_start >= value_end) continue;
        std::memcpy(returned, text + value_start, value_end - value_start);
        returned[value_end - value_start] = '\0';
        return 1;
    }
    return 0;
}

int GetPrivateProfileSection(const char*, char*, int&, const char*) {
    return 1;
}

// ---------------------------------------------------------------------------
// Progress and stop

void settings::set_message(const char* text) {
    std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(message_size - 1));
    std::memcpy(message, text, n);
    message[n] = '\0';
}

void settings::print_message() {
    if (silentQelevand) return;
#ifdef QEL_FRONTEND_BUILD
    // The front end shows the status text and the counters itself.
    if (global_work_to_do > 0 && terminate_requested()) StopFlag = 1;
#else
    // "p% : " followed by the status text, p the percentage of the planned
    // work done (whole, at most 100); the status text alone while no work is
    // planned. Long loops call this at every step, so the line is built on the
    // stack and old_message is only rewritten when the line has changed.
    char line[message_size + 16];
    const double to_do = global_work_to_do;
    if (to_do > 0) {
        const double p = 100.0 * global_work_done / to_do;
        const int percent = p > 100.0 ? 100 : static_cast<int>(p);
        c_snprintf(line, sizeof line, "%d%% : %s", percent, message);
    } else {
        c_snprintf(line, sizeof line, "%s", message);
    }
    if (old_message == line) return;
    std::cout << line << '\n';
    old_message = line;
#endif
}

void settings::print_info(const char* text) {
    aos() << text << std::endl;
}

void Listen2World() {}

// ---------------------------------------------------------------------------
// Settings summary and tables in the result document

std::ostream& settings::print_distance_method(std::ostream& out, int method) {
    const char* name = nullptr;
    switch (current_data_type()) {
    case 0: // DNA
        if (method >= 0 && method <= 6) name = DistanceNames[method].c_str();
        break;
    case 1: // RFLP
        if (method == 0 || method == 1) name = DistanceNames[method == 0 ? 0 : 3].c_str();
        break;
    case 2: // MICROSAT
        if (method == 0 || method == 1) name = DistanceNames[method == 0 ? 7 : 8].c_str();
        break;
    case 3: // STANDARD
        name = "Pairwise differences";
        break;
    default:
        break;
    }
    if (name) out << name << std::endl;
    return out;
}

void settings::print_pretty_settings(std::ostream& out) {
    // Phase-known data: haplotypic, or genotypic with a known gametic phase.
    const bool phase_known = ProjectGenotypicData == 0 || ProjectGameticPhase == 1;
    auto task = [this](int bit) { return (TaskNumber & bit) != 0; };
    TXmlTag title("title");
    if (xmlOutput) out << title.open() << "\n";
    out << "==============================\n"
           "Settings used for Calculations\n"
           "==============================\n\n";
    if (xmlOutput) out << title.close() << "\n";

    out << " General settings:\n -----------------\n";
    out << "        Deletion Weight                = " << DeletionWeight << "\n";
    out << "        Transition Weight Weight       = " << TransitionWeight << "\n";
    out << "        Tranversion Weight Weight      = " << TranversionWeight << "\n";
    out << "        Epsilon Value                  = " << EpsilonValue << "\n";
    if (FrequencyThreshold > 0)
        out << "        Significant digits for output  = "
            << static_cast<int>(std::fabs(std::log10(FrequencyThreshold) - 0.1)) << "\n";
    else
        out << "        Significant digits for output  = unspecified\n";
    out << (InferHaplotypeDefinitionFromDistanceMatrix
                ? "        Infer haplotype definition from distance matrix"
                : "        Use original haplotype definition")
        << "\n";
    out << "        Alllowed level of missing data = " << AllowedLevelOfMissingData << "\n\n";

    out << " Active Tasks:\n -------------\n\n";
    if (task(TASK_STANDARD_INDICES)) out << "    Standard indices:\n    -----------------\n\n";
    if (task(TASK_MOLECULAR_DIVERSITY)) {
        out << "    Molecular Diversity:\n    --------------------\n        Molecular Distance :";
        print_distance_method(out, DistanceMethod);
        out << "        GammaA Value       = " << GammaAValue << std::endl;
        out << "        Theta estimators   : \n";
        const char* theta_names[] = {"            Theta(Hom)\n", "            Theta(S)\n",
                                     "            Theta(k)\n", "            Theta(Pi)\n"};
        for (int k = 0; k < 4; ++k)
            if (ComputeTheta & (1 << k)) out << theta_names[k];
        out << std::endl;
        if (PrintMinSpannNetworkPop)
            out << "        Compute minimum spanning network between haplotypes" << std::endl;
        if (PrintHaplDistMat) out << "        Print out inter-haplotypic distance matrix" << std::endl;
    }
    if (task(TASK_MISMATCH)) {
        out << "    Mismatch Distribution:\n    ----------------------\n";
        if (phase_known) {
            out << "        Molecular Distance             : ";
            print_distance_method(out, MismatchDistanceMethod);
            out << "        GammaA Value                   = " << MismatchGammaAValue << "\n";
            out << "        Number of bootstrap replicates : " << NumBootExpDem << "\n";
        }
        out << std::endl;
    }
    if (task(TASK_HAPLOTYPE_FREQUENCIES)) {
        out << "    Haplotypic Frequency estimation:\n    --------------------------------\n";
        out << "        Make estimations at the:\n";
        if (phase_known) {
            out << "            Haplotypic level\n";
            if (ComputeAllAllelesEM) out << "            Locus level\n";
        } else {
            if (ComputeAllHaplotypesEM) out << "            Haplotypic level\n";
            if (ComputeAllSubHaplotypesEM) out << "            Pairs of loci\n";
            if (ComputeAllAllelesEM) out << "            Locus level\n";
            if (!ComputeAllAllelesEM && !ComputeAllHaplotypesEM)
                out << "            no Estimation selected\n";
            out << "        Initial Conditions               = " << InitialConditionsEM << "\n";
            out << "        Maximum No. Of Iterations        = " << MaximumNumOfIterationsEM << "\n";
            out << "        Bootstrap Replicates             = " << NumBootstrapReplicatesEM << "\n";
            out << "        Initial Conditions for Bootstrap = " << NumInitCondBootstrapEM << "\n";
            out << (RecessiveAllelesEM ? "        Recessive Data" : "        No recessive Data") << "\n";
            out << (CompactHaplotypeDataBaseEM ? "        Compact Haplotypes"
                                               : "        Do not Compact Haplotypes")
                << "\n";
        }
        out << std::endl;
    }
    if (ComputePopSFS) out << "        Compute Site Frequency Spectrum within populations\n";
    if (ComputeJointSFS)
        out << "        Compute joint Site Frequency Spectrum between all pairs of populations\n";
    if (ComputeMultiSFS) out << "        Compute joint multidimensional Site Frequency Spectrum\n";
    if (task(TASK_LINKAGE_DISEQUILIBRIUM)) {
        out << "    Linkage disequilibrium test:\n    ----------------------------\n";
        if (phase_known) {
            out << "        No. of steps in Markov chain      = " << MarkovChainStepsLD << "\n";
            out << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsLD << "\n";
            out << "        Required precision on Probability = " << PrecisionOnPValueLD << "\n";
            out << "        D and D' coefficients for all pairs of alleles : "
                << (ComputeDvalues ? "Yes" : "No") << "\n";
        } else {
            out << "        No. of permutations          = " << MarkovChainStepsLD << "\n";
            out << "        No. of Initial conditions    = " << InitialCondEMLD << "\n";
        }
        if (PrintFlagHistogramLD) {
            out << "        Print Histogram and table : Yes\n";
            out << "        Significance level        = " << SignificanceLevelLD << "\n";
        } else {
            out << "        Print Histogram and table : No\n";
        }
        out << std::endl;
    }
    if (task(TASK_HARDY_WEINBERG)) {
        out << "    Hardy-Weinberg equilibrium test:\n    --------------------------------\n";
        if (ProjectGenotypicData) {
            out << "        No. of steps in Markov chain      = " << MarkovChainStepsHW << "\n";
            out << "        No. of Dememorisation Steps       = " << MarkovChainDememorisationStepsHW << "\n";
            out << "        Required precision on Probability = " << PrecisionOnPValueHW << "\n";
            const char* levels[] = {"        Test association at the Locus level\n",
                                    "        Test association at the Haplotype level\n",
                                    "        Test association at the Locus and Haplotype levels\n"};
            if (TypeOfTestHW >= 0 && TypeOfTestHW <= 2) out << levels[TypeOfTestHW];
        }
        out << std::endl;
    }
    if (task(TASK_TAJIMA))
        out << "    Tajima's selective neutrality test\n    -----------------------------------\n"
            << std::endl;
    if (task(TASK_EWENS_WATTERSON)) {
        out << "    Ewens-Watterson neutrality test\n    --------------------------------\n";
        if (phase_known)
            out << "        No. of Simultated Samples = " << NumIterationsNeutralityTests << std::endl;
        out << std::endl;
    }
    if (task(TASK_CHAKRABORTY))
        out << "    Chakraborty's amalgammation test\n    --------------------------------\n" << std::endl;
    if (task(TASK_FU_FS)) {
        out << "    Fu's Neutraliy test:\n    --------------------\n";
        if (phase_known) out << "        No. of Simultated Samples = " << NumSimulFuTest << "\n";
        out << std::endl;
    }
    const bool amova_block = task(TASK_AMOVA) && (HaplAMOVA || LocByLocAMOVA);
    if (amova_block) {
        out << "    Analysis of Molecular Variance:\n    -------------------------------\n";
        out << "        No. of Permutations = " << NumPermutationsAMOVA << "\n";
        if (ProjectGenotypicData && ProjectGameticPhase && IncludeIndividualLevel)
            out << "        Include Individual level\n";
        if (PrintMinSpannNetworkGlob)
            out << "        Compute minimum spanning network between all haplotypes in the sample"
                << std::endl;
        if (PrintDistanceMatrix) out << "        Print out inter-haplotypic distance matrix" << std::endl;
        out << std::endl;
    }
    if (task(TASK_PAIRWISE_FST)) {
        out << "    Population pairwise Fst values:\n    -------------------------------\n";
        if (PrintMissIntermatchs) out << "        Compute pairwise differences\n";
        if (UnequalPopSizeDiv) out << "        Compute relative population sizes\n";
        if (PrintConcestryCoeff) out << "        Compute coancestry coefficients\n";
        if (PrintSlatkinsDist) out << "        Compute Slatkin's distances\n";
        out << "        No. of permutations for significance = " << NumPermutationsFST << "\n";
        out << "        No. of permutations for Mantel test  = " << NumPermMantel << "\n";
        out << std::endl;
    }
    if (amova_block || task(TASK_PAIRWISE_FST)) {
        out << "       Distance matrix:\n";
        if (ComputeConventionalFST) {
            out << "            Compute F-statistics on haplotype frequencies only\n";
        } else if (ComputeDistanceMatrixAMOVA) {
            out << "            Compute distance matrix\n            Molecular distance : ";
            print_distance_method(out, DistanceMethodAMOVA);
            out << "            Gamma a value      = " << GammaAValueAMOVA << "\n";
        } else {
            out << "            Use pre-defined distance matrix\n";
        }
        out << std::endl;
    }
    if (task(TASK_EXACT_TEST_DIFFERENTIATION)) {
        out << "    Exact test of population differentiation:\n    "
               "-----------------------------------------\n";
        out << "        No. of steps in Markov chain      = " << NumPermutPopDiff << "\n";
        out << "        No. of Dememorisation Steps       = " << NumDememoPopDiff << "\n";
        out << "        Required precision on Probability = " << PrecProbPopDiff << "\n";
        out << (PrintHistoPopDiff ? "        Print Histogram and table : Yes"
                                  : "        Print Histogram and table : No")
            << "\n";
        out << "        Significance level        = " << SignLevelPopDiff << "\n" << std::endl;
    }
    if (task(TASK_GENOTYPE_ASSIGNMENT)) {
        out << "\n    Assignement of individual genotypes to populations\n"
               "    --------------------------------------------------\n\n";
        if (phase_known)
            out << "\n      Test is only possible for genotypic data with unknown gametic phase, skipping "
                   "task...\n\n";
    }
    if (task(TASK_MANTEL)) {
        out << "\n    Correlation between distance matrices.\n"
               "    --------------------------------------------------------\n\n";
        out << "        No. of Permutations for significance = " << NumPermMantel << std::endl;
    }
}

int settings::print_diseq_table(const TriMat& p_values, int n, const int* locus_numbers) {
    if (!ResultFile) return 1;
    std::ostream& out = *ResultFile;
    const int w = PrintFlagHistogramLD == 1 ? 7 : PrintFlagHistogramLD == 2 ? 3 : 2;
    out << "\nTable of significant linkage disequilibrium (significance level=";
    out.precision(4);
    out << SignificanceLevelLD << "):\n\n";
    auto rule = [&] {
        out << "          ";
        for (int i = 0; i < n * (w + 1); ++i)
            out << '-';
        out << std::endl;
    };
    rule();
    out << std::setw(8) << "Locus  #" << std::setw(2) << "|";
    for (int j = 0; j < n; ++j)
        out << std::setw(w) << locus_numbers[j] << "|";
    out << std::endl;
    rule();
    for (int i = 0; i < n; ++i) {
        out << std::setw(8) << locus_numbers[i] << std::setw(2) << "|";
        for (int j = 0; j < n; ++j) {
            if (locus_numbers[i] == locus_numbers[j]) {
                out << std::setw(w) << "*"
                    << " ";
                continue;
            }
            const double p = p_values(i, j);
            if (PrintFlagHistogramLD == 1)
                out << std::setw(w) << p << " ";
            else if (PrintFlagHistogramLD == 2)
                out << std::setw(w) << (p < SignificanceLevelLD ? "+" : "-") << " ";
        }
        out << std::endl;
    }
    return 1;
}
