// The project wizard: a commented skeleton of a new project file that the
// user completes in a text editor. The wizard never opens it as a project.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "mainform.h"
#include "platform/qel_shell.h"

namespace {

// The choices of the page, as the skeleton spells them.
struct Outline {
    int samples = 1;
    QString data_type, separator;
    // Numbers rather than flags because skeleton() prints them straight into the profile, where
    // the reader of the file expects 0 or 1. The defaults describe haplotypic data: no genotypes,
    // known phase, no recessive allele.
    int genotypic = 0, phase = 1, recessive = 0;
    // The one default that can outlast ButtonCreateNewProjectClick(), which sets every other field
    // each time but leaves this one alone when the edit is empty.
    QChar missing = QLatin1Char('?');
    bool haplotype_list = false, distance_matrix = false, structure = false;
};

// Builds the whole outline in memory and touches neither controls nor disk, so the caller can
// settle the name and the overwrite question first and then hand over a finished text. The order
// is fixed: profile, optional definitions, samples, optional structure.
QByteArray skeleton(const Outline& o) {
    QString t;
    // Each call ends its line with a newline, and a call without text gives a blank line. It
    // captures t by reference, so the order of the calls is the order in the file.
    auto line = [&t](const QString& text = QString()) { t += text + QLatin1Char('\n'); };
    line(QStringLiteral("#================================"));
    line(QStringLiteral("#Project file created by Qelevand"));
    line(QStringLiteral("#================================"));
    line();
    line(QStringLiteral("#    (symbol # is used to comment what follows on a line)"));
    line();
    line(QStringLiteral("[Profile]"));
    // This count and the number of blocks written by the loop under [[Samples]] both come from
    // o.samples, so they agree: 3 here means three SampleName blocks below.
    line(QStringLiteral("     NbSamples=%1").arg(o.samples));
    line(QStringLiteral("     DataType=%1  # - {DNA, RFLP, MICROSAT, STANDARD, FREQUENCY}").arg(o.data_type));
    line(QStringLiteral("     GenotypicData=%1  # - {0, 1}").arg(o.genotypic));
    line(QStringLiteral("     GameticPhase=%1  # - {0, 1}").arg(o.phase));
    line(QStringLiteral("     LocusSeparator=%1  # - {TAB, WHITESPACE, NONE}").arg(o.separator));
    line(QStringLiteral("     RecessiveData=%1  # - {0, 1}").arg(o.recessive));
    // The allele name has a meaning only with recessive data; otherwise the line is left out
    // altogether instead of being written as a comment.
    if (o.recessive)
        line(QStringLiteral("     RecessiveAllele=\"null\"  # A string of character specifying the recessive allele"));
    line(QStringLiteral("     MissingData='%1'  # A single character specifying missing data").arg(o.missing));
    line(QStringLiteral("#    Some advanced settings the experienced user can uncomment"));
    line(QStringLiteral("#    Frequency= ABS             # - {ABS, REL}"));
    line(QStringLiteral("#    FrequencyThreshold= 1.0e-5 # - (Any real number, usually between 1.0e-7 and 1.e-3)"));
    line(QStringLiteral("#    EpsilonValue= 1.0e-7       # - (Any real number, usually between 1.0e-12 and 1.0e-5)"));
    line();
    line(QStringLiteral("[Data]"));
    line();
    // Apart from the heading, this block is written as comments, because the list may be external
    // or inline and the user has to uncomment one form.
    if (o.haplotype_list) {
        line(QStringLiteral("[[HaplotypeDefinition]]"));
        line();
        line(QStringLiteral("#    Giving a name to the haplotype list is optional"));
        line(QStringLiteral("#    HaplListName=\"Internal name for the haplotypes definitions\""));
        line();
        line(QStringLiteral("#    If the haplotype list can be found in an external file:"));
        line(QStringLiteral("#    HaplList=EXTERN \"Name of external haplotype file\""));
        line();
        line(QStringLiteral("#    Alternatively, the haplotype list can be included directly:"));
        line();
        line(QStringLiteral("#    HaplList={"));
        line(QStringLiteral("#        h1  ATC"));
        line(QStringLiteral("#        h2  ATT"));
        for (int i = 0; i < 3; ++i)
            line(QStringLiteral("#             ."));
        line(QStringLiteral("#     }"));
        line();
    }
    // Unlike the haplotype list, the inline matrix is written as live text, so a user with an
    // external file must replace it and not just uncomment the EXTERN line.
    if (o.distance_matrix) {
        line(QStringLiteral("[[DistanceMatrix]]"));
        line();
        line(QStringLiteral("     MatrixSize=4           # - size of the matrix {1,2,3....}"));
        line(QStringLiteral("     LabelPosition=LINE     # - {LINE, COLUMN }"));
        line();
        line(QStringLiteral("#    If the distance matrix is given in an external file:"));
        line(QStringLiteral("#    MatrixData=EXTERN \"Name of external distance matrix file\""));
        line();
        line(QStringLiteral("#    If the data is given directly:"));
        // The example has to fit MatrixSize=4: four labels, then a lower triangle with its
        // diagonal, whose rows hold 1, 2, 3 and 4 values, ten in all. Change the size and the rows
        // together.
        line(QStringLiteral("     MatrixData= {"));
        line(QStringLiteral("        h1 h2 h3 h4    # - in the first line you specify the labels, which"));
        line(QStringLiteral("                       #   correspond to the name of the haplotypes"));
        line(QStringLiteral("        0"));
        line(QStringLiteral("        1 0"));
        line(QStringLiteral("        2 3 0"));
        line(QStringLiteral("        2 1 3 0"));
        line(QStringLiteral("     }"));
        line();
    }
    line(QStringLiteral("[[Samples]]"));
    line();
    // Counts from 1 because the number becomes part of the sample name. With a count of 0 the
    // heading would stand alone.
    for (int i = 1; i <= o.samples; ++i) {
        line(QStringLiteral("     SampleName=\"Name of Population number %1\"").arg(i));
        // The 6 is the sum of the two example frequencies below, 2 for h1 and 4 for h2; altering
        // one of them means altering this number too.
        line(QStringLiteral("     SampleSize= 6  #Fictive number, but must match the sume of haplotype frequencies "
                            "given below"));
        line(QStringLiteral("\t   SampleData= {"));
        line(QStringLiteral("        #Example of a sample consisiting of haplotypic data (2 haplotypes, 2 loci):"));
        line(QStringLiteral("        h1       2     TC"));
        line(QStringLiteral("        h2       4     GT"));
        line(QStringLiteral("     }"));
        line();
    }
    // The group members are quoted with the same wording as the SampleName lines of the loop
    // above. Since the names must match exactly, a change of wording there has to be made here as
    // well.
    if (o.structure) {
        line();
        line();
        line(QStringLiteral("[[Structure]]"));
        line();
        line(QStringLiteral("     StructureName = \"Name of the genetic structure\""));
        line(QStringLiteral("     NbGroups = 2         #Number of groups + {1,2,3...}"));
        line(QStringLiteral("     IndividualLevel = 0  # - {0, 1}"));
        line(QStringLiteral("     #Define hereafter the structure of the first group"));
        line(QStringLiteral("     Group ={"));
        line(QStringLiteral("        \"Name of Population number 1\"   # Must match exactly a 'SampleName' defined above"));
        line(QStringLiteral("        \"Name of Population number 2\""));
        line(QStringLiteral("     }"));
        line(QStringLiteral("     #Define hereafter the structure of the second group"));
        line(QStringLiteral("     #IMPORTANT: The same population sample CANNOT be in different groups"));
        line(QStringLiteral("     Group ={"));
        line(QStringLiteral("        \"Name of Population number 3\""));
        line(QStringLiteral("        \"Name of Population number 4\""));
        line(QStringLiteral("     }"));
        line();
    }
    return t.toUtf8();
}

} // namespace

// Sets the starting values of the page and ties its controls to their handlers. It is meant to run
// once, after the widgets exist: every connect adds a connection, so a second run would make one
// click call its handler twice.
void TMainFormQelevand::connectProjectWizard() {
    control<QComboBox>(QStringLiteral("ComboBoxDataTypeNewProject"))->setCurrentText(QStringLiteral("STANDARD"));
    control<QComboBox>(QStringLiteral("ComboBoxSetLocusSeparator"))->setCurrentText(QStringLiteral("WHITESPACE"));
    control<QSpinBox>(QStringLiteral("SpinEditSetNumSamples"))->setValue(1);
    control<QLineEdit>(QStringLiteral("EditSetMissingData"))->setText(QStringLiteral("?"));
    // The toggled signal comes only with a change, so this direct call brings the panel in line
    // with the state the check box starts in.
    CheckBoxSetGenotypicDataClick();
    connect(menuItem(QStringLiteral("MenuNewProject")), &QAction::triggered, this, [this] { MenuNewProjectClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonBrowseProjectOutlineName")), &QPushButton::clicked, this,
            [this] { ButtonBrowseProjectOutlineNameClick(); });
    connect(control<QCheckBox>(QStringLiteral("CheckBoxSetGenotypicData")), &QCheckBox::toggled, this,
            [this] { CheckBoxSetGenotypicDataClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonCreateNewProject")), &QPushButton::clicked, this,
            [this] { ButtonCreateNewProjectClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonEditProject")), &QPushButton::clicked, this,
            [this] { ButtonEditProjectClick(); });
}

// Nothing is reset here, so choices made earlier on the page, and the agreed name, are still there
// when the user comes back.
void TMainFormQelevand::MenuNewProjectClick() { bringToFront(control(QStringLiteral("TabSheeProjectWizard"))); }

// Only a name ending in ".qep" is read as a project: a name typed without it
// gets it. The dialog asked about the name as typed; a file under the name
// so made is replaced only when the user says so, and after No no name is
// kept, so that nothing is written until a new one is chosen.
void TMainFormQelevand::ButtonBrowseProjectOutlineNameClick() {
    QString chosen = qelui::shell().saveFileName(this, QStringLiteral("Name project outline as ..."),
                                                 QStringLiteral("Qelevand project files (*.qep)"));
    // A cancelled dialog changes nothing: the earlier name, its agreement and the state of the
    // edit button all stay.
    if (chosen.isEmpty()) return;
    // The comparison is case sensitive, so "pop.QEP" becomes "pop.QEP.qep", while "pop.qep" is
    // taken as it is and needs no second question.
    if (!chosen.endsWith(QStringLiteral(".qep"))) {
        chosen += QStringLiteral(".qep");
        if (QFileInfo::exists(chosen) &&
            !qelui::shell().question(this, QString::fromLatin1(application_title),
                                     QStringLiteral("The file %1 exists already.\nReplace it with the outline?")
                                         .arg(chosen)))
            chosen.clear();
    }
    // The label is also the store of the path: ButtonCreateNewProjectClick() reads the name back
    // from it, so it must hold the bare path and no decoration.
    control<QLabel>(QStringLiteral("LabelNewOutlineProjectName"))->setText(chosen);
    if (chosen.isEmpty()) qelui::setOwnEnabled(control(QStringLiteral("ButtonEditProject")), false);
    // True means that replacing a file of this name has been settled, by the dialog or by the
    // question above. It is good for one creation only.
    OutlineNameAgreed = !chosen.isEmpty();
}

void TMainFormQelevand::CheckBoxSetGenotypicDataClick() {
    qelui::setOwnEnabled(control(QStringLiteral("PanelGenotypicData")),
                         control<QCheckBox>(QStringLiteral("CheckBoxSetGenotypicData"))->isChecked());
}

// Collects the page into an Outline, settles the name and any overwriting, then writes. The edit
// button ends enabled after a successful write, or when the user keeps the existing file.
void TMainFormQelevand::ButtonCreateNewProjectClick() {
    auto checked = [this](const char* name) { return control<QCheckBox>(QString::fromLatin1(name))->isChecked(); };
    Outline o;
    o.samples = control<QSpinBox>(QStringLiteral("SpinEditSetNumSamples"))->value();
    o.data_type = control<QComboBox>(QStringLiteral("ComboBoxDataTypeNewProject"))->currentText();
    o.separator = control<QComboBox>(QStringLiteral("ComboBoxSetLocusSeparator"))->currentText();
    const bool genotypic = checked("CheckBoxSetGenotypicData");
    o.genotypic = genotypic ? 1 : 0;
    // Phase is a question for genotypes only, so haplotypic data get 1 whatever the phase box
    // says. Genotypic data with the box unticked give 0.
    o.phase = !genotypic || checked("CheckBoxSetGamPhase") ? 1 : 0;
    // The recessive box may still be ticked from an earlier choice, so it counts only together
    // with genotypic data.
    o.recessive = genotypic && checked("CheckBoxSetRecessiveData") ? 1 : 0;
    // An empty edit keeps the usual missing-data character.
    const QString missing = control<QLineEdit>(QStringLiteral("EditSetMissingData"))->text();
    // The profile takes a single character, so only the first one typed is used: "NA" gives N.
    if (!missing.isEmpty()) o.missing = missing[0];
    o.haplotype_list = checked("CheckBoxIncludeHaplList");
    o.distance_matrix = checked("CheckBoxIncludeDistMatrix");
    o.structure = checked("CheckBoxIncludeGeneticStructure");

    // Edit project opens what was written, so it waits for a good write.
    auto* edit = control(QStringLiteral("ButtonEditProject"));
    // Disabled before the checks, so that the returns for a missing name and for a failed write
    // need no clean-up of their own.
    qelui::setOwnEnabled(edit, false);
    const QString path = control<QLabel>(QStringLiteral("LabelNewOutlineProjectName"))->text();
    if (path.isEmpty()) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Choose a name for the new project first (Browse...)."));
        return;
    }
    // An outline written before may have been edited since.
    if (QFileInfo::exists(path) && !OutlineNameAgreed &&
        !qelui::shell().question(this, QString::fromLatin1(application_title),
                                 QStringLiteral("The file %1 exists already.\nReplace it with a new outline?")
                                     .arg(path))) {
        // After No the existing file is untouched and can still be edited, so the button comes
        // back.
        qelui::setOwnEnabled(edit, true);
        return;
    }
    // The agreement is used up before the write, whether or not that succeeds. A second click with
    // the same name therefore asks before it replaces an outline that is already there.
    OutlineNameAgreed = false;
    QString why;
    if (!qelui::writeWholeFile(path, skeleton(o), &why)) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write the project outline \"%1\": %2").arg(path, why));
        return;
    }
    qelui::setOwnEnabled(edit, true);
}
