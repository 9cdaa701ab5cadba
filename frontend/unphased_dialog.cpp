/*
 * Builds a dialog with two ways to treat unphased genotypes and, when generation is chosen,
 * prepares and starts a run of the Gibbs sampler through the main window. The dialog's edits are
 * filled from the main window's ZWB pane each time it is shown, and on OK they go back through
 * that pane, so the window's checks and its Settings object stay the one place where values are
 * converted. The run gets its own temporary settings file, written before the run file and before
 * the worker starts. PhaseFileGeneration and GibbsOutputGamPhase in the main window carry the
 * user's choice beyond the dialog.
 */
#include "unphased_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "settings/settings.h"

namespace {

// The dialog's ZWB edits, each the namesake of an edit of the main window's
// ZWB pane: label, initial text and the most characters it takes.
struct ZWBEdit {
    // A pointer to member lets one loop create, fill and read all the edits. It must name the same
    // edit as the name field, or values would land in the wrong pane edit.
    QLineEdit* TFormHandlingUnphasedData::*edit;
    // Used twice: as the object name of the dialog's edit, and to look up the edit of the same
    // name in the main window.
    const char* name;
    const char* label;
    // Stands only until the dialog is shown, when the main window's text replaces it.
    const char* initial;
    int max_length;
};

// The order is that of the form's rows, and also the index by which generatePhaseFiles puts the
// pane's old texts back.
const ZWBEdit zwb_edits[] = {
    {&TFormHandlingUnphasedData::EditDirichletAlphaPrior, "EditDirichletAlphaPrior",
     "Dirichlet prior alpha value:", "0.01", 6},
    {&TFormHandlingUnphasedData::EditEpsilonPrior, "EditEpsilonPrior", "Epsilon value:", "0.01", 6},
    {&TFormHandlingUnphasedData::EditHetSiteInfluenceZone, "EditHetSiteInfluenceZone",
     "Het. site influence zone:", "5", 2},
    {&TFormHandlingUnphasedData::EditGammaValue, "EditGammaValue", "Gamma value:", "0.01", 6},
    {&TFormHandlingUnphasedData::EditSamplingInterval, "EditSamplingInterval", "Sampling interval:", "500",
     4},
    {&TFormHandlingUnphasedData::EditGibbsSamples, "EditGibbsSamples",
     "No. of files to generate in the distribution:", "2000", 6},
    {&TFormHandlingUnphasedData::EditBurninSteps, "EditBurninSteps", "Burnin steps:", "100000", 7},
};

QLabel* explanation(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setIndent(20);
    return label;
}

} // namespace

// The main window becomes the Qt parent and so deletes the dialog with itself. Its controls are
// not touched here; they are needed from the first showing on.
TFormHandlingUnphasedData::TFormHandlingUnphasedData(TMainFormQelevand* main_form)
    : QDialog(main_form), main_form_(main_form) {
    setObjectName(QStringLiteral("FormHandlingUnphasedData"));
    setWindowTitle(QStringLiteral("Handling of unphased data"));
    auto* column = new QVBoxLayout(this);
    // Ties the dialog's size to its layout, so that it grows and shrinks when the ZWB options are
    // shown or hidden, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral(" Handling unphased genotypes"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    auto* how = new QGroupBox(QStringLiteral("How should we handle unphased data ?"), this);
    auto* choices = new QVBoxLayout(how);
    // Both radios have the same group box as parent, which makes them exclusive: checking one
    // clears the other without a QButtonGroup.
    RadioButtonGeneratePhasedQelevandFiles = new QRadioButton(
        QStringLiteral(
            "Generate Qelevand files with the distribution of gametic phases via the ZWB algorithm"),
        how);
    RadioButtonGeneratePhasedQelevandFiles->setObjectName(
        QStringLiteral("RadioButtonGeneratePhasedQelevandFiles"));
    choices->addWidget(RadioButtonGeneratePhasedQelevandFiles);
    choices->addWidget(
        explanation("Qelevand will perform a Gibbs sampling using the ZWB algorithm, and output the "
                    "posterior distribution of individuals' phases into a series of *.qep files",
                    how));
    choices->addWidget(
        explanation("The analysis of a resulting batch file will allow one to get the distribution of "
                    "any statistic that explicitly depends on phase, like D' for instance.",
                    how));
    RadioButtonNormalHandlingOfUnphasedData = new QRadioButton(
        QStringLiteral("Consider unphased data as multi-locus data with unknown gametic phase"), how);
    RadioButtonNormalHandlingOfUnphasedData->setObjectName(
        QStringLiteral("RadioButtonNormalHandlingOfUnphasedData"));
    // Done before the toggled signals are connected, so building the dialog does not run
    // radioClick or write to the main window's settings.
    RadioButtonNormalHandlingOfUnphasedData->setChecked(true);
    choices->addWidget(RadioButtonNormalHandlingOfUnphasedData);
    choices->addWidget(
        explanation("Qelevand will handle unphased multi-locus genotypes the old way, and some "
                    "analyses requiring explicit phase information won' t be possible.",
                    how));
    column->addWidget(how);

    GroupBoxZWBOptions = new QGroupBox(QStringLiteral("Options of the ZWB algorithm"), this);
    GroupBoxZWBOptions->setObjectName(QStringLiteral("GroupBoxZWBOptions"));
    auto* form = new QFormLayout(GroupBoxZWBOptions);
    for (const ZWBEdit& e : zwb_edits) {
        auto* edit = new QLineEdit(QString::fromLatin1(e.initial), GroupBoxZWBOptions);
        edit->setObjectName(QString::fromLatin1(e.name));
        edit->setMaxLength(e.max_length);
        // Fills the public member that belongs to this row. UpdateZWBSettings and
        // generatePhaseFiles go through the same pointer, so every row must be created here first.
        this->*e.edit = edit;
        form->addRow(QString::fromLatin1(e.label), edit);
    }
    // Hidden by hand, because the radio was checked before its signal was connected and radioClick
    // has not run yet.
    GroupBoxZWBOptions->hide();
    column->addWidget(GroupBoxZWBOptions);

    BitBtnOkHandlingUnphasedData = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOkHandlingUnphasedData->setObjectName(QStringLiteral("BitBtnOkHandlingUnphasedData"));
    BitBtnOkHandlingUnphasedData->setDefault(true);
    column->addWidget(BitBtnOkHandlingUnphasedData, 0, Qt::AlignHCenter);

    for (QRadioButton* radio :
         {RadioButtonGeneratePhasedQelevandFiles, RadioButtonNormalHandlingOfUnphasedData})
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            // Changing the choice makes both radios emit toggled, one with false and one with
            // true. Acting on the true one alone runs the handler once per change.
            if (checked) radioClick();
        });
    connect(BitBtnOkHandlingUnphasedData, &QPushButton::clicked, this, [this] {
        // The work is done before the dialog closes, so messages about a refused generation appear
        // while it is still open. It then closes whether or not a run was started.
        BitBtnOkHandlingUnphasedDataClick();
        accept();
    });
}

// The usual handling is offered first each time: OK must never start a
// long generation that was chosen for another project.
void TFormHandlingUnphasedData::showEvent(QShowEvent* event) {
    // If generation was left chosen, this change emits toggled and radioClick clears
    // GibbsOutputGamPhase and hides the options. If the usual handling was already chosen, no
    // signal comes and nothing needs resetting.
    RadioButtonNormalHandlingOfUnphasedData->setChecked(true);
    UpdateZWBSettings();
    QDialog::showEvent(event);
}

// Copies the texts as they stand, without checking them as numbers. An edit's maximum length
// applies here too, so a longer text of the pane is cut to it.
void TFormHandlingUnphasedData::UpdateZWBSettings() {
    for (const ZWBEdit& e : zwb_edits)
        (this->*e.edit)->setText(main_form_->control<QLineEdit>(QString::fromLatin1(e.name))->text());
}

// Takes effect at once, without waiting for OK: the main window's setting follows the radio, and
// the ZWB options are shown only while generation is chosen.
void TFormHandlingUnphasedData::radioClick() {
    const bool generate = RadioButtonGeneratePhasedQelevandFiles->isChecked();
    main_form_->Settings.GibbsOutputGamPhase = generate ? 1 : 0;
    GroupBoxZWBOptions->setVisible(generate);
}

void TFormHandlingUnphasedData::BitBtnOkHandlingUnphasedDataClick() {
    // The flag makes the end of the next in-process run open the phase
    // files' batch, so it stays on only when the generation's run started.
    main_form_->PhaseFileGeneration =
        RadioButtonGeneratePhasedQelevandFiles->isChecked() && generatePhaseFiles();
    main_form_->show();
    main_form_->raise();
    main_form_->activateWindow();
}

// Goes from the checks to the start in a fixed order: refuse while a run exists, pass the values
// through the pane, write the temporary settings, then the run file, then start the worker. Each
// failure returns before the worker is started.
bool TFormHandlingUnphasedData::generatePhaseFiles() {
    TMainFormQelevand& w = *main_form_;
    const QString title = QString::fromLatin1(TMainFormQelevand::application_title);
    // A paused run would be resumed under the generation's run file, with
    // the settings it started from: the engine reads them only once.
    if (w.WorkerThread || w.ExternalRun) {
        qelui::shell().message(this, title,
                               QStringLiteral("A computation is running or paused: let it end or stop it "
                                              "before generating phase files"));
        return false;
    }

    // The dialog's values go through the main window's own checks; a value
    // that is not a number leaves the pane and the settings as they were.
    QStringList pane_texts;
    // The old texts are collected in table order, so entry i belongs to zwb_edits[i] when they are
    // put back.
    for (const ZWBEdit& e : zwb_edits) {
        auto* pane_edit = w.control<QLineEdit>(QString::fromLatin1(e.name));
        pane_texts << pane_edit->text();
        pane_edit->setText((this->*e.edit)->text());
    }
    // Reads the pane into the window's Settings, from which the sampler's values are taken below.
    // Once this succeeds the dialog's values stay in the pane, even if a later step fails.
    if (!w.ControlsToSettings()) {
        for (int i = 0; i < pane_texts.size(); ++i)
            w.control<QLineEdit>(QString::fromLatin1(zwb_edits[i].name))->setText(pane_texts[i]);
        return false;
    }
    w.SaveSettingsFile(QString());

    // The generation's own settings: every key at the engine's default but
    // the haplotype-frequency task and the Gibbs sampler's, so that nothing
    // of the window's other analyses runs millions of times over.
    const QString temp_path = w.ProgramDir + QStringLiteral("tempSettings.qes");
    {
        // A fresh object rather than a copy of the window's Settings: a task ticked there would
        // otherwise come along. Whatever is not assigned below keeps its default.
        settings generation;
        generation.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
        generation.ComputeAllHaplotypesEM = 1;
        generation.GibbsInferGamPhase = 1;
        generation.GibbsOutputGamPhase = 1;
        // These seven values are the dialog's edits after conversion. With the initial texts,
        // burn-in is 100000 steps, the interval 500 and the number of samples 2000.
        generation.GibbsBurnIn = w.Settings.GibbsBurnIn;
        generation.GibbsSamplingInterval = w.Settings.GibbsSamplingInterval;
        generation.GibbsNumSamples = w.Settings.GibbsNumSamples;
        generation.GibbsAlphaInitValue = w.Settings.GibbsAlphaInitValue;
        generation.GibbsEpsilonValue = w.Settings.GibbsEpsilonValue;
        generation.GibbsGamma = w.Settings.GibbsGamma;
        generation.GibbsHetSiteInfluenceZone = w.Settings.GibbsHetSiteInfluenceZone;
        my_string path(temp_path.toLocal8Bit().constData());
        // A return of 1 means the file was written; any other value ends the generation before the
        // run mode or the run file is touched.
        if (generation.print_settings(path) != 1) {
            qelui::shell().message(this, title,
                                   QStringLiteral("Cannot write the settings file ") + temp_path);
            return false;
        }
    }
    // With no samples asked for there is no file to generate. The run mode, the configuration and
    // the run file are still as they were; the temporary settings file has already been written.
    if (w.Settings.GibbsNumSamples == 0) return false;

    const QString remembered = w.CurrentSettingsFile;
    // The temporary path stands in for the window's own just while the configuration and the run
    // file are written.
    w.CurrentSettingsFile = temp_path;
    w.RunMode = TMainFormQelevand::run_specified_settings;
    w.WriteConfiguration();
    // The result is kept and tested after the path is restored, so a failed write also leaves the
    // window with its own settings file.
    const bool run_file_written = w.WriteRunFile();
    // Later runs use the interface or associated settings again.
    w.CurrentSettingsFile = remembered;
    // The batch choice is handed over only once the run file has been written, as || stops at the
    // first failure.
    if (!run_file_written || !w.handOverBatchSummaries(false, false)) return false;
    w.dropKeptStatus();
    // Comes last, since the worker runs beside the window from here on and its files must be
    // complete. The true returned next is what lets the caller set PhaseFileGeneration.
    w.startWorker(true);
    return true;
}
