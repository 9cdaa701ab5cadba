// The unphased-data dialog: when it shows, normal handling, the generation's
// settings file, its run on the worker one nice step below the window, the
// refusal while a run is paused, and a real generation that ends with the
// batch of phase files open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "frontend_fixture.h"
#include "qelecore_thread.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "unphased_dialog.h"

using fronttest::side;
using fronttest::run_events_until;

namespace {

// Two ponds of five diploid newts typed at three allozyme loci; the gametic
// phase is unknown, so each individual gives its two allele sets on two lines.
const char* const unphased_project =
    "[Profile]\nTitle=\"newts\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=1\nGameticPhase=0\n"
    "LocusSeparator=WHITESPACE\nMissingData='?'\n"
    "[Data]\n[[Samples]]\n"
    "SampleName=\"Pond 1\"\nSampleSize=5\nSampleData={\n"
    "a1 1 F A 100\n   S C 110\n"
    "a2 1 F B 100\n   F A 90\n"
    "a3 1 S A 110\n   F C 100\n"
    "a4 1 F A 100\n   S A 100\n"
    "a5 1 S B 90\n   F C 110\n}\n"
    "SampleName=\"Pond 2\"\nSampleSize=5\nSampleData={\n"
    "b1 1 S C 110\n   S A 100\n"
    "b2 1 F C 100\n   S B 110\n"
    "b3 1 F A 90\n   F A 110\n"
    "b4 1 S B 100\n   F C 90\n"
    "b5 1 F A 110\n   S B 100\n}\n"
    "[[Structure]]\nStructureName=\"ponds\"\nNbGroups=1\nGroup={\n\"Pond 1\"\n\"Pond 2\"\n}\n";

// Haplotypic data whose profile also says "GameticPhase=0", as the GenePop
// translation of haploid data writes it: phase means nothing here.
const char* const haplotypic_project =
    "[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nGameticPhase=0\nDataType=STANDARD\n"
    "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
    "h1 1 100 12\nh2 1 110 12\n}\n";

const char* const phased_project =
    "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=DNA\nGenotypicData=1\nGameticPhase=1\n"
    "[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n   ACGA\n}\n";

long own_thread_id() {
    return static_cast<long>(syscall(SYS_gettid));
}

int nice_of_thread(long tid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// "key=value" lines of a settings file; comment and section lines are left out.
std::map<std::string, std::string> keys_of(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == '[' || eq == std::string::npos) continue;
        keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The stand-in engine of the runs that need no real one: records the nice
// value of the thread it runs on and waits until released.
std::atomic<bool> release{false}, entered{false};
std::atomic<int> engine_nice{-100};
std::atomic<long> engine_tid{0};

int waiting_engine(const char*) {
    engine_tid = own_thread_id();
    engine_nice = nice_of_thread(engine_tid);
    entered = true;
    settings s;
    while (!release && !s.StopFlag) {
        s.print_message();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return BATCH_SUCCEEDED;
}

struct ZWBValues {
    const char *alpha, *epsilon, *zone, *gamma, *interval, *samples, *burnin;
};

class UnphasedDialog : public testing::Test {
  protected:
    void SetUp() override {
        release = false;
        entered = false;
        engine_nice = -100;
        TQelecore::engine = waiting_engine;
    }
    void TearDown() override {
        release = true;
        if (w) w->EndComputations();
        w.reset();
        TQelecore::engine = qelestart;
    }

    // A window with the prompt as asked; the project opened, with the dialog
    // (when it shows) answered by act.
    template <class Act> bool open(const char* body, bool prompt, Act act, const char* name = "p.qep") {
        if (!w) w = fronttest::start_window();
        w->control<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->setChecked(prompt);
        project = fronttest::write_project(name, body);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TFormHandlingUnphasedData*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = true;
            act(*dialog);
            dialog->BitBtnOkHandlingUnphasedData->click();
        });
        EXPECT_TRUE(w->OpenFileByName(project));
        QApplication::processEvents();
        return shown;
    }
    bool open(const char* body, bool prompt) {
        return open(body, prompt, [](TFormHandlingUnphasedData&) {});
    }

    // The dialog of the window as the opening shows it, answered by the
    // generation radio and the given values.
    static void generate(TFormHandlingUnphasedData& d, const ZWBValues& v) {
        d.RadioButtonGeneratePhasedQelevandFiles->setChecked(true);
        d.EditDirichletAlphaPrior->setText(v.alpha);
        d.EditEpsilonPrior->setText(v.epsilon);
        d.EditHetSiteInfluenceZone->setText(v.zone);
        d.EditGammaValue->setText(v.gamma);
        d.EditSamplingInterval->setText(v.interval);
        d.EditGibbsSamples->setText(v.samples);
        d.EditBurninSteps->setText(v.burnin);
    }

    QString temp_settings() const { return side() + "tempSettings.qes"; }
    std::string state() {
        std::string s;
        for (const char* name : {"ToolButtonStart", "ToolButtonPause", "ToolButtonStop"})
            s += qelui::ownEnabled(w->control(name)) ? "1" : "0";
        return s + " " + w->control<QToolButton>("ToolButtonStart")->text().toStdString();
    }

    std::unique_ptr<TMainFormQelevand> w;
    QString project;
};

} // namespace

TEST_F(UnphasedDialog, ShowsOnOpeningOnlyAProjectOfUnknownPhaseWithThePromptOn) {
    struct Case {
        const char* name;
        const char* body;
        bool prompt, shown;
    } cases[] = {
        {"unknown phase, prompt on", unphased_project, true, true},
        {"unknown phase, prompt off", unphased_project, false, false},
        {"known phase, prompt on", phased_project, true, false},
        {"haplotypic, prompt on", haplotypic_project, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        EXPECT_EQ(open(c.body, c.prompt), c.shown);
    }
}

TEST_F(UnphasedDialog, TheDialogOpensWithThePaneValuesAndItsRadiosShowTheOptions) {
    fronttest::RecordingShell shell;
    w = fronttest::start_window();
    w->control<QLineEdit>("EditBurninSteps")->setText("2345");
    w->control<QLineEdit>("EditGammaValue")->setText("0.2");
    QString caption, title;
    bool options_at_start = true, options_generate = false, options_normal = true;
    int output_generate = -1, output_normal = -1;
    QString burnin, gamma;
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData& d) {
        caption = d.windowTitle();
        options_at_start = d.GroupBoxZWBOptions->isVisible();
        burnin = d.EditBurninSteps->text();
        gamma = d.EditGammaValue->text();
        d.RadioButtonGeneratePhasedQelevandFiles->setChecked(true);
        options_generate = d.GroupBoxZWBOptions->isVisible();
        output_generate = w->Settings.GibbsOutputGamPhase;
        d.RadioButtonNormalHandlingOfUnphasedData->setChecked(true);
        options_normal = d.GroupBoxZWBOptions->isVisible();
        output_normal = w->Settings.GibbsOutputGamPhase;
    }));
    EXPECT_EQ(caption, "Handling of unphased data");
    EXPECT_FALSE(options_at_start);
    EXPECT_TRUE(options_generate);
    EXPECT_FALSE(options_normal);
    EXPECT_EQ(output_generate, 1);
    EXPECT_EQ(output_normal, 0);
    // The pane's values at the moment of showing.
    EXPECT_EQ(burnin, "2345");
    EXPECT_EQ(gamma, "0.2");
}

TEST_F(UnphasedDialog, NormalHandlingWritesNothingAndStartsNothing) {
    fronttest::RecordingShell shell;
    std::string run_file_before;
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData&) {
        run_file_before = fronttest::read_file(w->RunFilePath);
    }));
    EXPECT_FALSE(QFileInfo::exists(temp_settings()));
    EXPECT_EQ(fronttest::read_file(w->RunFilePath), run_file_before);
    EXPECT_FALSE(w->PhaseFileGeneration);
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_EQ(w->CurrentFile, project);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// The generation's settings file holds the dialog's values and the
// haplotype-frequency task, every other key as a file of default settings.
TEST_F(UnphasedDialog, GenerationWritesItsSettingsFileCompleteWithTheDialogValues) {
    fronttest::RecordingShell shell;
    my_string defaults_path((side() + "defaults.qes").toLocal8Bit().constData());
    settings defaults;
    ASSERT_EQ(defaults.print_settings(defaults_path), 1);
    const auto default_keys = keys_of(fronttest::read_file(side() + "defaults.qes"));

    struct Case {
        const char* name;
        ZWBValues values;
        // The integers as written, the reals as numbers.
        const char *burnin, *interval, *samples, *zone;
        double alpha, epsilon, gamma;
        bool runs;
    } cases[] = {
        {"defaults",
         {"0.01", "0.01", "5", "0.01", "500", "2000", "100000"},
         "100000",
         "500",
         "2000",
         "5",
         0.01,
         0.01,
         0.01,
         true},
        {"long burn-in, no files",
         {"0.5", "0.02", "3", "0.125", "20", "0", "2500000"},
         "2500000",
         "20",
         "0",
         "3",
         0.5,
         0.02,
         0.125,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        QFile::remove(temp_settings());
        ASSERT_TRUE(
            open(unphased_project, true, [&](TFormHandlingUnphasedData& d) { generate(d, c.values); }));

        auto keys = keys_of(fronttest::read_file(temp_settings()));
        const std::map<std::string, std::string> integers = {{"TaskNumber", "8"},
                                                             {"ComputeAllHaplotypesEM", "1"},
                                                             {"GibbsInferGamPhase", "1"},
                                                             {"GibbsOutputGamPhase", "1"},
                                                             {"GibbsBurnIn", c.burnin},
                                                             {"GibbsSamplingInterval", c.interval},
                                                             {"GibbsNumSamples", c.samples},
                                                             {"GibbsHetSiteInfluenceZone", c.zone}};
        for (const auto& [key, value] : integers)
            EXPECT_EQ(keys[key], value) << key;
        const std::map<std::string, double> reals = {
            {"GibbsAlphaInitValue", c.alpha}, {"GibbsEpsilonValue", c.epsilon}, {"GibbsGamma", c.gamma}};
        for (const auto& [key, value] : reals) {
            ASSERT_TRUE(keys.count(key)) << key;
            EXPECT_NEAR(std::stod(keys[key]), value, 1e-6) << key;
        }
        EXPECT_EQ(keys.size(), default_keys.size());
        for (const auto& [key, value] : default_keys) {
            if (!integers.count(key) && !reals.count(key)) {
                EXPECT_EQ(keys[key], value) << key;
            }
        }

        // The pane took the dialog's values, and the window's settings file
        // was saved with them.
        EXPECT_EQ(w->control<QLineEdit>("EditBurninSteps")->text().toStdString(), c.burnin);
        EXPECT_EQ(keys_of(fronttest::read_file(w->DefaultSettingsPath))["GibbsBurnIn"], c.burnin);
        EXPECT_EQ(w->CurrentSettingsFile, w->DefaultSettingsPath);

        // A generation without files starts nothing and leaves the flag off,
        // so that the next run opens its result document as usual.
        EXPECT_EQ(w->WorkerThread != nullptr, c.runs);
        EXPECT_EQ(w->PhaseFileGeneration, c.runs);
        if (c.runs) {
            ASSERT_TRUE(run_events_until([] { return entered.load(); }, 10000));
            const std::string run_file = fronttest::read_file(w->RunFilePath);
            EXPECT_NE(run_file.find("\nuse_spe_settings\n" + temp_settings().toStdString() + "\n"),
                      std::string::npos)
                << run_file;
            EXPECT_EQ(state(), "011 Resume");
            release = true;
            w->EndComputations();
        }
    }
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST_F(UnphasedDialog, AValueThatIsNotANumberStartsNothingAndLeavesThePane) {
    fronttest::RecordingShell shell;
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData& d) {
        generate(d, {"0.01", "0.01", "5", "x1", "500", "3", "1000"});
    }));
    EXPECT_EQ(shell.messages.size(), 1) << shell.messages.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp_settings()));
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_FALSE(w->PhaseFileGeneration);
    EXPECT_NE(w->control<QLineEdit>("EditGammaValue")->text(), "x1");
}

// Nice values are per thread on Linux. The window thread is first made
// nicer than the process started, so that a worker set to a fixed value
// instead of one step below the window shows.
TEST_F(UnphasedDialog, TheGenerationRunsOneNiceStepBelowTheWindowThread) {
    fronttest::RecordingShell shell;
    const long window_tid = own_thread_id();
    // The window thread away from nice 0, with room for the worker's step
    // below it; a suite that itself runs at the lowest priority (nice 19)
    // leaves no room, and the worker's step stops at 19 there.
    const int raised = std::min(nice_of_thread(window_tid) + 2, 18);
    if (raised > nice_of_thread(window_tid)) {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(window_tid), raised), 0);
    }
    const int window_nice = nice_of_thread(window_tid);
    const int worker_nice = std::min(window_nice + 1, 19);
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData& d) {
        generate(d, {"0.01", "0.01", "5", "0.01", "500", "3", "1000"});
    }));
    ASSERT_TRUE(run_events_until([] { return entered.load(); }, 10000));
    // Read from outside while the worker runs, and from inside.
    std::istringstream stat(
        fronttest::read_file(QStringLiteral("/proc/self/task/%1/stat").arg(engine_tid.load())));
    std::string fields[19];
    // The command field holds no blank here: the worker's name is a plain word.
    for (std::string& f : fields)
        stat >> f;
    EXPECT_EQ(std::stoi(fields[18]), worker_nice);
    EXPECT_EQ(engine_nice.load(), worker_nice);
    EXPECT_EQ(nice_of_thread(window_tid), window_nice);
}

TEST_F(UnphasedDialog, GenerationIsRefusedWhileARunIsPaused) {
    fronttest::RecordingShell shell;
    ASSERT_FALSE(open(unphased_project, false));
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
    w->StartComputations();
    ASSERT_TRUE(run_events_until([] { return entered.load(); }, 10000));
    w->PauseComputations();
    TQelecore* paused = w->WorkerThread;
    const std::string run_file = fronttest::read_file(w->RunFilePath);
    const std::string configuration = fronttest::read_file(w->ConfigurationPath);

    TFormHandlingUnphasedData dialog(w.get());
    dialog.UpdateZWBSettings();
    generate(dialog, {"0.01", "0.01", "5", "0.01", "500", "3", "1000"});
    dialog.BitBtnOkHandlingUnphasedData->click();

    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains("paused")) << shell.messages[0].toStdString();
    EXPECT_EQ(w->WorkerThread, paused);
    EXPECT_TRUE(paused->Suspended());
    EXPECT_FALSE(w->PhaseFileGeneration);
    EXPECT_FALSE(QFileInfo::exists(temp_settings()));
    EXPECT_EQ(fronttest::read_file(w->RunFilePath), run_file);
    EXPECT_EQ(fronttest::read_file(w->ConfigurationPath), configuration);
    EXPECT_EQ(state(), "100 Resume");
}

TEST_F(UnphasedDialog, ARealGenerationEndsWithTheBatchOfPhaseFilesOpen) {
    setenv("QELEVAND_SEED", "-20261", 1);
    TQelecore::engine = qelestart;
    fronttest::RecordingShell shell;
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData& d) {
        generate(d, {"0.01", "0.01", "5", "0.01", "10", "3", "200"});
    }));
    // A small project: the run may already have ended while the opening went on.
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 120000));
    unsetenv("QELEVAND_SEED");

    const QString batch = QDir::currentPath() + "/p.res/PhaseDistribution/ZWB_PhaseDistribution.qeb";
    EXPECT_EQ(w->CurrentFile, batch);
    EXPECT_TRUE(w->BatchMode);
    EXPECT_FALSE(w->PhaseFileGeneration);
    ASSERT_EQ(w->BatchProjects.count, 4);
    EXPECT_EQ(std::string(w->BatchProjects[0].c_str()), "ZWB_Best_Phases.qep");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::string(w->BatchProjects[k + 1].c_str()),
                  "ZWB_EstimatedPhase#" + std::to_string(k) + ".qep");
    for (int k = 0; k < 4; ++k) {
        const QString member =
            QFileInfo(batch).dir().filePath(QString::fromLocal8Bit(w->BatchProjects[k].c_str()));
        const std::string text = fronttest::read_file(member);
        // Phase known: each individual's two gametes are now a haplotype each.
        EXPECT_NE(text.find("GameticPhase=1"), std::string::npos) << member.toStdString();
        EXPECT_NE(text.find("a1"), std::string::npos) << member.toStdString();
        // Each pond declares its five individuals, as the original does.
        std::istringstream lines(text);
        std::string line;
        int declared = 0;
        while (std::getline(lines, line))
            if (line.find("SampleSize=") != std::string::npos) {
                ++declared;
                EXPECT_EQ(line.substr(line.find('=') + 1), "5") << member.toStdString();
            }
        EXPECT_EQ(declared, 2) << member.toStdString();
    }
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), "Computations are over");
    EXPECT_EQ(state(), "100 Start");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

    // The generated batch runs without a word on its sample sizes.
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
    w->StartComputations();
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 120000));
    const std::string log = fronttest::read_file(QFileInfo(batch).dir().filePath("ZWB_Best_Phases.res/Qelevand_log.txt"));
    EXPECT_NE(log.find("Successful run"), std::string::npos) << log;
    EXPECT_EQ(log.find("do not match specified sample size"), std::string::npos) << log;

    // Opening the project again, the dialog offers the usual handling
    // first, whatever was chosen before.
    bool generate_offered = true;
    ASSERT_TRUE(open(unphased_project, true, [&](TFormHandlingUnphasedData& d) {
        generate_offered = d.RadioButtonGeneratePhasedQelevandFiles->isChecked();
    }));
    EXPECT_FALSE(generate_offered);
    EXPECT_FALSE(w->PhaseFileGeneration);
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// The dialog shows while the project is being opened: before the Project tab
// shows the new project's phase. Its values count all the same, whatever
// was open before.
TEST_F(UnphasedDialog, AfterAProjectOfKnownPhaseTheDialogsValuesAreUsed) {
    setenv("QELEVAND_SEED", "-20261", 1);
    TQelecore::engine = qelestart;
    fronttest::RecordingShell shell;
    ASSERT_FALSE(open(phased_project, true, [](TFormHandlingUnphasedData&) {}, "known.qep"));
    ASSERT_TRUE(w->control<QRadioButton>("RadioButtonKnownGamPhase")->isChecked());
    ASSERT_TRUE(open(
        unphased_project, true,
        [&](TFormHandlingUnphasedData& d) { generate(d, {"0.01", "0.01", "5", "0.01", "10", "3", "200"}); },
        "unknown.qep"));
    EXPECT_EQ(keys_of(fronttest::read_file(temp_settings()))["GibbsNumSamples"], "3");
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 120000));
    unsetenv("QELEVAND_SEED");
    EXPECT_EQ(w->CurrentFile, QDir::currentPath() + "/unknown.res/PhaseDistribution/ZWB_PhaseDistribution.qeb");
    // The best phases and the three files asked for.
    EXPECT_EQ(w->BatchProjects.count, 4);
    EXPECT_EQ(w->control<QLineEdit>("EditGibbsSamples")->text(), "3");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}
