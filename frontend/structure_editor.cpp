// The Structure Editor: samples are given group numbers in the list, the
// tree shows the resulting structure, and Update writes it into the project
// file as its genetic-structure section.
//
// The tree has three levels: the root, its group nodes, and the samples
// under them. Nodes are told apart by their level, never by their text, so
// that a sample may be named "Group 1".
#include <QFile>
#include <QPushButton>

#include "mainform.h"
#include "platform/qel_shell.h"

namespace {

QTreeWidgetItem* group_named(QTreeWidgetItem* root, const QString& text) {
    for (int g = 0; g < root->childCount(); ++g)
        if (root->child(g)->text(0) == text) return root->child(g);
    return nullptr;
}

// The structure section for the groups under root, in tree order.
QByteArray structure_section(const QTreeWidgetItem* root) {
    QByteArray out;
    out += "\t[[Structure]]\n\n";
    out += "\t\tStructureName=\"New Edited Structure\"\n";
    out += "\t\tNbGroups=" + QByteArray::number(root->childCount()) + "\n\n";
    for (int g = 0; g < root->childCount(); ++g) {
        if (g) out += "\t\t}\n\n";
        out += "\t\tGroup={\n";
        const QTreeWidgetItem* group = root->child(g);
        for (int i = 0; i < group->childCount(); ++i)
            out += "\t\t\t\"" + group->child(i)->text(0).toUtf8() + "\"\n";
    }
    if (root->childCount()) out += "\t\t}\n\n";
    return out;
}

bool is_structure_header(const QByteArray& line) { return line.toUpper().contains("[[STRUCTURE]]"); }

// A section header of a project file: its first non-blank character is "[".
bool is_section_header(const QByteArray& line) { return line.trimmed().startsWith('['); }

// The project text with its structure section (from its header to the next
// section header) replaced by `section`, or with `section` appended when it
// has none. Every other line is kept as it was.
QByteArray with_structure(const QByteArray& project, const QByteArray& section) {
    QList<QByteArray> lines = project.split('\n');
    // The line feed that ends the file ends its last line, not a line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QByteArray out;
    int i = 0;
    while (i < lines.size() && !is_structure_header(lines[i]))
        out += lines[i++] + '\n';
    out += section;
    if (i == lines.size()) return out;
    ++i;
    while (i < lines.size() && !is_section_header(lines[i]))
        ++i;
    if (i < lines.size()) out += '\n';
    while (i < lines.size())
        out += lines[i++] + '\n';
    return out;
}

} // namespace

void TMainFormQelevand::connectStructureEditor() {
    control<qelui::ListView>(QStringLiteral("ListViewStructureEditor"))->onEdited =
        [this](QTreeWidgetItem* item, const QString& typed) {
            // The list puts the old caption back when the handler undoes the edit.
            QString S = typed;
            ListViewStructureEditorEdited(item, S);
            return S == typed;
        };
    connect(control<QPushButton>(QStringLiteral("ButtonUpdateProject")), &QPushButton::clicked, this,
            [this] { ButtonUpdateProjectClick(); });
}

void TMainFormQelevand::ListViewStructureEditorEdited(QTreeWidgetItem* item, QString& S) {
    if (S.isEmpty()) {
        S = item->data(0, Qt::UserRole).toString();
        return;
    }
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewResultingStructure"));
    QTreeWidgetItem* root = tree->firstNode();
    if (!root) return;
    const QString group_text = QStringLiteral("Group ") + S;
    QString sample = item->text(1);
    sample.remove(QLatin1Char('\r'));
    sample.remove(QLatin1Char('\n'));

    for (int g = 0; g < root->childCount(); ++g) {
        QTreeWidgetItem* group = root->child(g);
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < group->childCount() && !found; ++i)
            if (group->child(i)->text(0) == sample) found = group->child(i);
        if (!found) continue;
        delete found;
        if (group->childCount() == 0) delete group;
        break;
    }
    if (group_text != QStringLiteral("Group 0")) {
        QTreeWidgetItem* group = group_named(root, group_text);
        if (!group) {
            group = tree->addNode(root, group_text);
            group->setExpanded(true);
        }
        tree->addNode(group, sample);
        root->setExpanded(true);
    }
}

void TMainFormQelevand::ButtonUpdateProjectClick() {
    const QString title = QString::fromLatin1(application_title);
    if (CurrentFile.isEmpty() || BatchMode) {
        qelui::shell().message(this, title, QStringLiteral("Open a project to update its structure."));
        return;
    }
    QFile source(CurrentFile);
    if (!source.open(QIODevice::ReadOnly)) {
        qelui::shell().message(this, title,
                               QStringLiteral("Cannot read the project \"%1\": %2").arg(CurrentFile, source.errorString()));
        return;
    }
    const QByteArray old_text = source.readAll();
    source.close();

    QTreeWidgetItem* root = control<qelui::TreeView>(QStringLiteral("TreeViewResultingStructure"))->firstNode();
    const QByteArray section = root && root->childCount() ? structure_section(root) : QByteArray();
    const QByteArray new_text = with_structure(old_text, section);

    // The previous version goes to ".bak" first; the project itself is
    // replaced whole or not at all.
    const QString backup = CurrentFile + QStringLiteral(".bak");
    QString why;
    for (const QString& target : {backup, CurrentFile}) {
        if (qelui::writeWholeFile(target, target == backup ? old_text : new_text, &why)) continue;
        qelui::shell().message(this, title,
                               QStringLiteral("Cannot write \"%1\": %2. The project is unchanged.").arg(target, why));
        return;
    }
    if (ReadProjectFile()) ShowProjectProperties();
}
