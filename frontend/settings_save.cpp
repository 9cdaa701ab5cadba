// The controls into the settings object and settings files: the transfer,
// Save, Save as, Load, Reset and the save at closing.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>
#include <cmath>

#include "form_layout.h"
#include "mainform.h"
#include "platform/qel_shell.h"
#include "settings/settings_reporter.h"
#include "settings_binding.h"

namespace {

// A control whose text is no number of the kind its member needs.
struct BadValue {
    // Holds the control's name, not what the user sees: ControlsToSettings turns it into a
    // description with controlDescription when it builds the message.
    QString control;
    QString text;
};

// Reads the controls for the transfer; every conversion failure names the
// control it came from.
class ControlReader {
  public:
    // Only a reference to the form is kept, so each call reads the control as it stands at that
    // moment and the form must outlive the reader.
    explicit ControlReader(const TMainFormQelevand& w) : w_(w) {}

    // QAbstractButton is the common base of check boxes and radio buttons, so one method serves
    // both.
    bool checked(const QString& name) const { return w_.control<QAbstractButton>(name)->isChecked(); }
    bool checked(const char* name) const { return checked(QString::fromLatin1(name)); }
    bool enabled(const char* name) const { return qelui::ownEnabled(w_.control(QString::fromLatin1(name))); }
    bool visible(const char* name) const { return qelui::ownVisible(w_.control(QString::fromLatin1(name))); }

    // The name must belong to one of these four kinds of control, since the last cast is used
    // without a test. For a spin box cleanText leaves out prefix and suffix, which a number
    // conversion would reject.
    QString text(const QString& name) const {
        QWidget* c = w_.control(name);
        if (auto* edit = qobject_cast<QLineEdit*>(c)) return edit->text();
        if (auto* list = qobject_cast<QComboBox*>(c)) return list->currentText();
        if (auto* spin = qobject_cast<QSpinBox*>(c)) return spin->cleanText();
        return qobject_cast<QLabel*>(c)->text();
    }

    // Infinite and not-a-number texts convert in the C locale but no
    // setting can hold them.
    double real(const QString& name) const {
        const QString t = text(name);
        try {
            const double v = qelui::toDouble(t);
            if (std::isfinite(v)) return v;
        } catch (const qelui::ConversionError&) {
        }
        // Both failures end here: a text that does not convert, whose exception is swallowed
        // above, and one that converts to a value that is not finite.
        throw BadValue{name, t};
    }
    int integer(const QString& name) const {
        const QString t = text(name);
        try {
            return qelui::toInt(t);
        } catch (const qelui::ConversionError&) {
            throw BadValue{name, t};
        }
    }
    // Truncated toward zero, so that "1e5" gives 100000 and "99.9" gives 99.
    int integer_via_real(const QString& name) const {
        const double v = std::trunc(real(name));
        // The range is tested after truncation and before the cast, because casting a double
        // outside int's range is undefined. "2147483647.5" truncates to 2147483647 and passes,
        // while "3e9" is refused with its original text.
        if (v < double(INT_MIN) || v > double(INT_MAX)) throw BadValue{name, text(name)};
        return int(v);
    }
    // Gives -1 when the list has no current item, as Qt does.
    int index(const char* name) const { return w_.control<QComboBox>(QString::fromLatin1(name))->currentIndex(); }

  private:
    const TMainFormQelevand& w_;
};

// The data type that the Project tab's radios show (0 DNA ... 4 FREQUENCY).
int shown_data_type(const ControlReader& c) {
    // The result also serves as the row index into form_layout::distance_lists. Frequency is the
    // fallback, so it is also the answer when none of the four radios is checked.
    if (c.checked("RadioButtonDNA")) return FRONT_DNA;
    if (c.checked("RadioButtonRFLP")) return FRONT_RFLP;
    if (c.checked("RadioButtonMicrosat")) return FRONT_MICROSAT;
    if (c.checked("RadioButtonStandard")) return FRONT_STANDARD;
    return FRONT_FREQUENCY;
}

// The rows whose conversion is their own.
void take_special(const ControlReader& c, const QString& name, settings& s, bool known) {
    // One call handles one row, chosen by control name; a name without a branch leaves s as it is.
    // Task bits are only added here, never cleared, so the order of rows does not matter for them.
    auto flag = [](bool on) { return on ? 1 : 0; };
    if (name == QLatin1String("RadioButtonHaplDefDistMatPolymControl")) {
        // The row carries the name of one radio, but the state is read from its opposite: whenever
        // the original definition is not checked, the distance matrix is used and its task is
        // requested.
        const bool original = c.checked("RadioButtonHaplDefOriginalPolymControl");
        s.InferHaplotypeDefinitionFromDistanceMatrix = flag(!original);
        if (!original) s.TaskNumber |= TASK_PAIRWISE_DISTANCES;
    } else if (name == QLatin1String("ComboBoxEpsilonValueEM")) {
        s.EpsilonValue = c.real(name);
    } else if (name == QLatin1String("ComboBoxSignifDigitsEM")) {
        // The number is a count of decimal digits: 5 gives a threshold of 0.00001.
        s.FrequencyThreshold = std::pow(10.0, -c.integer(name));
    } else if (name == QLatin1String("RadioButtonWholeHaploHWE")) {
        // Whole-haplotype tests need a known phase.
        const int type = c.checked("RadioButtonLocusByLocusHWE") ? 0 : c.checked("RadioButtonWholeHaploHWE") ? 1 : 2;
        // 0 is locus by locus, 1 whole haplotype, 2 neither radio checked. With unknown phase the
        // choice on screen is ignored and 0 is stored.
        s.TypeOfTestHW = known ? type : 0;
    } else if (name == QLatin1String("CheckBoxEstAllFreqs")) {
        // Depends on the standard indices box: with that box off the member is cleared, even if
        // its own box is still checked.
        s.ComputeAllAlleleFreqs = c.checked("CheckBoxStandardDivIndices") && c.checked(name);
    } else if (name == QLatin1String("CheckBoxCalcMissDataFreq")) {
        // Unlike the row above, switching off the standard indices keeps the value already in the
        // settings.
        if (c.checked("CheckBoxStandardDivIndices")) s.ComputeMissDataFreq = c.checked(name);
    } else if (name == QLatin1String("MolDivDistanceList")) {
        s.DistanceMethod = c.index(form_layout::distance_lists[shown_data_type(c)][0]);
    } else if (name == QLatin1String("CheckBoxThetaHom")) {
        // Theta(k) needs the gametic phase: genotypes of unknown phase leave
        // its box out and keep what the settings ask.
        const int k = known ? 4 * flag(c.checked("CheckBoxThetaK")) : s.ComputeTheta & 4;
        // The four estimators share one integer as bits 1, 2, 4 and 8. Hom and Pi checked give 9;
        // with unknown phase and a stored 4, the same boxes give 13.
        s.ComputeTheta = flag(c.checked("CheckBoxThetaHom")) + 2 * flag(c.checked("CheckBoxThetaS")) + k +
                         8 * flag(c.checked("CheckBoxThetaPi"));
    } else if (name == QLatin1String("CheckBoxEstAllFreqsHaplData")) {
        // The RadioButtonLocusLevel row writes this same member, so if both rows take part in one
        // transfer the later one stands.
        s.ComputeAllAllelesEM = flag(c.checked("CheckBoxEstHaplFreqHaplData") && c.checked(name));
    } else if (name == QLatin1String("CheckBoxUseEMAlgorithm")) {
        const bool estimate = c.checked(name) || c.checked("CheckBoxUseZWBAlgorithm");
        // Either algorithm is enough to ask for the phase estimate, and the haplotype frequency
        // task goes with it.
        s.EstimateGameticPhase = flag(estimate);
        if (estimate) s.TaskNumber |= TASK_HAPLOTYPE_FREQUENCIES;
    } else if (name == QLatin1String("SpinEditNumLociOrdersZipperEM")) {
        // The count is read only when the zipper box is on, so an invalid number in an unused
        // field cannot stop the transfer. A count of 5 stores 5 and sets the random order flag; a
        // count of 1 stores 1 and leaves the flag at 0.
        const int n = c.checked("CheckBoxEMZipper") ? c.integer(name) : 0;
        s.EMNumZipRandOrders = n;
        s.EMLociRandOrder = flag(n > 1);
    } else if (name == QLatin1String("RadioButtonLocusLevel")) {
        // The radio for both levels counts here and in the next branch, so choosing it sets both
        // members.
        s.ComputeAllAllelesEM = flag(c.checked(name) || c.checked("RadioButtonHaplotypeAndLocusLevel"));
    } else if (name == QLatin1String("RadioButtonHaplotypeLevel")) {
        s.ComputeAllHaplotypesEM = flag(c.checked(name) || c.checked("RadioButtonHaplotypeAndLocusLevel"));
    } else if (name == QLatin1String("CheckBoxEstSDWithBootstrap")) {
        s.NumBootstrapReplicatesEM = c.checked(name) ? c.integer(QStringLiteral("EditNumBootstrapsEM")) : 0;
    } else if (name == QLatin1String("EditNumPermAMOVA")) {
        s.NumPermutationsAMOVA = c.integer(name);
        // No separate switch is read for the test: a count of zero permutations turns it off, any
        // other number turns it on.
        s.TestSignificanceAMOVA = flag(s.NumPermutationsAMOVA != 0);
    } else if (name == QLatin1String("EditNumPermPopComp")) {
        s.NumPermutationsFST = c.integer(name);
        s.TestSignificancePairewiseFST = flag(s.NumPermutationsFST != 0);
    } else if (name == QLatin1String("ComboBoxDistChoiceAMOVA")) {
        const int item = c.index("ComboBoxDistChoiceAMOVA");
        // The two flags exclude each other: item 1 sets the first, item 2 the second, and any
        // other index clears both.
        s.ComputeDistanceMatrixAMOVA = flag(item == 1);
        s.ComputeConventionalFST = flag(item == 2);
    } else if (name == QLatin1String("StructureDistanceLists")) {
        // Frequency data have no distance of their own to choose.
        const int type = shown_data_type(c);
        if (type != FRONT_FREQUENCY) s.DistanceMethodAMOVA = c.index(form_layout::distance_lists[type][1]);
    } else if (name == QLatin1String("CheckBoxPairwiseFST")) {
        // Asking for pairwise differences switches on pairwise FST as well, even with its own box
        // unchecked.
        s.ComputePairwiseFST = flag(c.checked(name) || c.checked("CheckBoxCompPairwiseDiffs"));
    } else if (name == QLatin1String("CheckBoxDeltaMuSqr")) {
        // (delta mu)^2 is offered for microsatellites only: a hidden box counts not.
        const bool delta = c.checked(name) && c.visible("CheckBoxDeltaMuSqr");
        s.ComputeDeltaMuSqr = flag(delta);
        // The three boxes share one task bit, so any of them requests it.
        if (delta || c.checked("CheckBoxPairwiseFST") || c.checked("CheckBoxCompPairwiseDiffs"))
            s.TaskNumber |= TASK_PAIRWISE_FST;
    } else if (name == QLatin1String("LabelSimFileName")) {
        // The engine's buffer holds 400 characters; a longer name is cut.
        s.SimFileNameForFDist2 = my_string(c.text(name).left(400).toLocal8Bit().constData());
    }
}

} // namespace

bool TMainFormQelevand::ControlsToSettings() {
    ControlReader c(*this);
    // Every control is read into a copy first: a bad value leaves the
    // window's settings as they were, not half transferred.
    settings staged;
    // Starting from the current settings keeps the values of members that no row writes or whose
    // rows are skipped below.
    staged = Settings;
    // The task bits are rebuilt from zero, because rows only add bits: without this, a box that
    // has been unchecked would keep its old task.
    staged.TaskNumber = 0;
    const bool known = c.checked("RadioButtonKnownGamPhase");
    int count = 0;
    const binding::Row* rows = binding::rows(count);
    try {
        for (int r = 0; r < count; ++r) {
            const binding::Row& row = rows[r];
            if (row.save == binding::NOT_SAVED) continue;
            // A row's save phase overrides its general phase, unless it says SAME_PHASE.
            const binding::Phase phase = row.save_phase == binding::SAME_PHASE ? row.phase : row.save_phase;
            // Rows meant for the other phase are skipped before their control is read, so bad text
            // there raises no error. Any other phase value passes both tests.
            if ((phase == binding::PHASE_KNOWN && !known) || (phase == binding::PHASE_UNKNOWN && known)) continue;
            const QString name = QString::fromLatin1(row.control ? row.control : "");
            switch (row.save) {
            case binding::REAL:
                binding::assign(staged, row.member, c.real(name));
                break;
            case binding::INT:
                binding::assign(staged, row.member, c.integer(name));
                break;
            case binding::INT_VIA_REAL:
                binding::assign(staged, row.member, c.integer_via_real(name));
                break;
            case binding::HUNDREDTH:
                // The control shows a percentage and the member holds a fraction: "5" is stored as
                // 0.05.
                binding::assign(staged, row.member, c.real(name) * 0.01);
                break;
            case binding::BOX: {
                // A checked box counts only while its gate control is enabled; a row without a
                // gate has no such condition.
                const bool on = c.checked(name) && (!row.gate || c.enabled(row.gate));
                binding::assign(staged, row.member, on ? 1 : 0);
                if (on) staged.TaskNumber |= row.bit;
                break;
            }
            case binding::BIT_ONLY:
                if (c.checked(name)) staged.TaskNumber |= row.bit;
                break;
            case binding::CONSTANT:
                // Here the bit field carries the value to store and is not added to the task
                // number.
                binding::assign(staged, row.member, row.bit);
                break;
            case binding::SAVE_SPECIAL:
                take_special(c, name, staged, known);
                break;
            case binding::NOT_SAVED:
                break;
            }
        }
    } catch (const BadValue& bad) {
        E.error(ERROR, "TMainFormQelevand::ControlsToSettings()", 55);
        // The exception leaves the loop at the first bad value, so only that one is reported even
        // if several controls are wrong.
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("'%1' in %2 is not a valid number: the settings were not changed")
                                   .arg(bad.text, controlDescription(bad.control)));
        return false;
    }
    Settings = staged;
    return true;
}

bool TMainFormQelevand::SaveSettingsFile(const QString& name) {
    // The transfer comes first, so a bad value leaves both CurrentSettingsFile and the file on
    // disk untouched.
    if (!ControlsToSettings()) return false;
    if (!name.isEmpty())
        CurrentSettingsFile = name;
    else
        CurrentSettingsFile = menuItem(QStringLiteral("MenuUseAssociatedSettings"))->isChecked() ? AssociatedSettingsFile
                                                                                                 : DefaultSettingsPath;
    my_string path(CurrentSettingsFile.toLocal8Bit().constData());
    // Only a return of exactly 1 counts as a written file.
    return Settings.print_settings(path) == 1;
}

// "d/a.qep.x/p.qep" gives "d/a.qep.x/p.qes".
void TMainFormQelevand::AssociatedSettingsName() {
    AssociatedSettingsFile = WithExtension(CurrentFile, QStringLiteral(".qes"));
}

QString TMainFormQelevand::chosenSettingsFile() const {
    return control<QAbstractButton>(QStringLiteral("CheckBoxUseAssociatedSettings"))->isChecked()
               ? AssociatedSettingsFile
               : DefaultSettingsPath;
}

void TMainFormQelevand::MenuSaveSettingsClick() {
    CurrentSettingsFile = chosenSettingsFile();
    // An empty name is stopped here, because SaveSettingsFile would take it as a request to choose
    // the file itself.
    if (!CurrentSettingsFile.isEmpty()) SaveSettingsFile(CurrentSettingsFile);
}

// The dialog proposes the file that Save would write, in its folder: the
// current file's for associated settings, else the program directory. Paths
// stay in forward slashes, which is what the platform's dialog takes.
void TMainFormQelevand::MenuSaveSettingsAsClick() {
    const QString proposed = chosenSettingsFile();
    // The open file's folder, where the user keeps the project; never the
    // side directory, which is hidden.
    QString folder = CurrentFile.isEmpty() ? QDir::homePath()
                                           : CurrentFile.left(CurrentFile.lastIndexOf(QLatin1Char('/')) + 1);
    // "/home/u/p.qep" yields "/home/u", while a file in the root keeps "/", which would otherwise
    // become empty.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    CurrentSettingsFile = proposed;
    QString chosen = qelui::shell().saveFileName(this, QStringLiteral("Save current settings as ..."),
                                                 QStringLiteral("Qelevand setting files (*.qes)"), folder, proposed);
    if (chosen.isEmpty()) return;
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The dot is looked for after the last slash only: "d.x/p" becomes "d.x/p.qes", and "d/p.txt"
    // stays as typed.
    if (!chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1).contains(QLatin1Char('.')))
        chosen += QStringLiteral(".qes");
    SaveSettingsFile(chosen);
    // SaveSettingsFile has made the chosen file current; this puts the proposed one back, so the
    // copy saved under another name does not become the current settings file.
    CurrentSettingsFile = proposed;
}

void TMainFormQelevand::BitBtnSaveSettingsClick() { MenuSaveSettingsAsClick(); }

void TMainFormQelevand::MenuLoadSettingsClick() {
    QString chosen = qelui::shell().openFileName(this, QStringLiteral("Open Qelevand settings file ..."),
                                                 QStringLiteral("Qelevand settings file (*.qes)"));
    if (chosen.isEmpty()) return;
    CurrentSettingsFile = chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    LoadSettingsFile(CurrentSettingsFile);
}

void TMainFormQelevand::BitBtnLoadSetingsClick() { MenuLoadSettingsClick(); }

void TMainFormQelevand::ResetSettings() {
    Settings.reset_initial_values();
    // The reset values are shown before the boxes are unchecked below; the other way round, this
    // call could check them again.
    SettingsToControls();
    auto uncheck = [this](const char* name) {
        control<QAbstractButton>(QString::fromLatin1(name))->setChecked(false);
    };
    auto disable = [this](const char* name) { qelui::setOwnEnabled(control(QString::fromLatin1(name)), false); };
    for (const char* box :
         {"CheckBoxAMOVA", "CheckBoxLocusByLocusAMOVA", "CheckBoxIncludeIndividualLevel", "CheckBoxPopSpecificFIS",
          "CheckBoxPopSpecificFST", "CheckBoxStandardDivIndices", "CheckBoxMolDivIndices", "CheckBoxGenotypeAssignment",
          "CheckBoxUseEMAlgorithm", "CheckBoxUseZWBAlgorithm", "CheckBoxSearchSharedHapl",
          "CheckBoxEstAllFreqsHaplData", "CheckBoxEstHaplFreqHaplData", "CheckBoxHWTest", "CheckBoxLinkageDiseqGenot",
          "CheckBoxLinkageDiseqHaplot", "CheckBoxCompMantelTest", "CheckBoxDemogExpansion",
          "CheckBoxSpatialExpansion", "CheckBoxChakrabortyTest", "CheckBoxEwensWatterson", "CheckBoxFuFS",
          "CheckBoxTajimaD", "CheckBoxCompPairwiseDiffs", "CheckBoxPairwiseFST", "CheckBoxExactTestPopDiff"})
        uncheck(box);
    for (const char* panel :
         {"PanelSubAMOVA", "CheckBoxPopSpecificFIS", "PanelMolDivIndices", "GroupBoxSFS",
          "GroupBoxZWBBayesianAlgorithm", "GroupBoxEstHaplFreqGenotData", "PanelMKVChainParamsHW",
          "PanelSubLinkageDiseqGenot", "PanelSubLinkageDiseqHaplot", "PanelSubMantelTest",
          "PanelSubMismatchDistribution", "GroupBoxNumParamsSpExp", "PanelEwensTest", "PanelTajimaDParams",
          "PanelExactTestPopDiff"})
        disable(panel);
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewSettings"));
    for (int i = 0; i < tree->nodeCount(); ++i) {
        QTreeWidgetItem* node = tree->nodeAt(i);
        // The two heading nodes are recognised by their trimmed captions and keep their image, so
        // a caption changed in the tree must be changed here too.
        const QString caption = node->text(0).trimmed();
        if (caption != QLatin1String("QELEVAND SETTINGS") && caption != QLatin1String("General settings"))
            tree->setImage(node, qelui::IMAGE_UNMARKED);
    }
    EnableBatchSummaryBoxes();
}

void TMainFormQelevand::BitBtnResetSettingsClick() { ResetSettings(); }

void TMainFormQelevand::FormClose() {
    CurrentSettingsFile = DefaultSettingsPath;
    // The empty name lets the associated settings menu item decide the target, replacing the path
    // set above. If the transfer fails, that path stays, nothing is saved and closing goes on,
    // since the result is not used.
    SaveSettingsFile(QString());
    WriteConfiguration();
    control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->clearNodes();
    QFile::remove(TreeSnapshotPath);
    QFile::remove(TempTreeSnapshotPath);
}

void TMainFormQelevand::closeEvent(QCloseEvent* event) {
    // Asked before anything is saved or removed, so a refused close leaves the window, its tree
    // and the snapshot files as they were.
    if (runGoesOnAtExit()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
