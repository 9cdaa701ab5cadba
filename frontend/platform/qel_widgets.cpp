/*
 * Adapts Qt's flags, line edits, trees and lists to what the window code expects of them. The tree
 * stores an image number in each node and derives positions, counts and its text form from one
 * shared pre-order walk. The list stores the last accepted caption in each item, so that a refused
 * edit can be put back. Each of the two has a flag that it raises around certain changes made by
 * code, because Qt's change signals do not tell those from the user's.
 */
#include "qel_widgets.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStringList>
#include <QValidator>

#include <vector>

namespace qelui {

// setEnabled(false) marks the widget itself with WA_ForceDisabled, while a
// disabled ancestor only sets WA_Disabled on it; hide() marks the widget with
// an explicit hidden state, while an unshown parent leaves that unset.
bool ownEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

void setOwnEnabled(QWidget* w, bool on) { w->setEnabled(on); }

bool ownVisible(const QWidget* w) {
    // Both attributes are needed: a new widget carries WA_WState_Hidden before anyone hides it, so
    // testing that alone would report a control on an unshown page as hidden.
    return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden));
}

void setOwnVisible(QWidget* w, bool on) { w->setVisible(on); }

namespace {

// Refuses a text longer than the limit. QLineEdit runs its validator on typed
// and pasted text but not on setText, which is what keeps code-set text whole.
class LengthValidator : public QValidator {
  public:
    LengthValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override {
        // Invalid, not Intermediate, makes the edit refuse the keystroke or paste at once. The
        // size counts UTF-16 units, so a character outside the basic plane counts as two.
        return input.size() <= limit_ ? Acceptable : Invalid;
    }

  private:
    int limit_;
};

QIcon mark_icon(bool marked) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.setBrush(marked ? QColor(40, 150, 40) : QColor(Qt::white));
    painter.drawRect(1, 1, 9, 9);
    return QIcon(pixmap);
}

// One above Qt::UserRole, which stays free for the tree's users; BuildProjectTree stores a value
// of its own there.
constexpr int image_role = Qt::UserRole + 1;

} // namespace

LimitedEdit::LimitedEdit(QWidget* parent) : QLineEdit(parent) {}

void LimitedEdit::setEditLimit(int characters) {
    limit_ = characters;
    // setValidator takes no ownership, so the edit is made the parent and frees the validator with
    // itself. Zero or less removes the limit.
    setValidator(characters > 0 ? new LengthValidator(characters, this) : nullptr);
}

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // The signal comes for changes by code too; the flag silences those that the class handles
        // itself. A null current item, as after clearing, is not reported.
        if (!selecting_ && now) emitSelected(now);
    });
}

// Measures the rows as they stand, so fill and expand the tree first. Room for the scroll bar is
// reserved even while none shows.
void TreeView::fitWidthToNodes() {
    // The column's hint counts each row's indentation, mark and text.
    setMinimumWidth(sizeHintForColumn(0) + 2 * frameWidth() + verticalScrollBar()->sizeHint().width());
}

QTreeWidgetItem* TreeView::addNode(QTreeWidgetItem* parent, const QString& text) {
    // The item joins the tree before it has a text; with sorting on, setText then moves it to its
    // place.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setText(0, text);
    node->setData(0, image_role, IMAGE_NONE);
    return node;
}

void TreeView::clearNodes() {
    // Keeps changes of the current item during clear() from reaching onSelected, which could
    // otherwise be handed a node about to be deleted.
    selecting_ = true;
    clear();
    selecting_ = false;
}

int TreeView::imageOf(const QTreeWidgetItem* node) const {
    QVariant v = node->data(0, image_role);
    // Without this test a node lacking the value would read as 0, which is IMAGE_UNMARKED.
    return v.isValid() ? v.toInt() : IMAGE_NONE;
}

void TreeView::setImage(QTreeWidgetItem* node, int image) {
    // Built on the first call, not at program start, because a QPixmap needs the application
    // object to exist.
    static const QIcon unmarked = mark_icon(false), marked = mark_icon(true);
    node->setData(0, image_role, image);
    node->setIcon(0, image == IMAGE_MARKED ? marked : image == IMAGE_UNMARKED ? unmarked : QIcon());
}

namespace {
// Visits the node before its children. A false from visit ends the whole walk, not just this
// branch, since each level passes it up.
template <class Visit> bool walk(QTreeWidgetItem* node, Visit& visit) {
    if (!visit(node)) return false;
    for (int i = 0; i < node->childCount(); ++i)
        if (!walk(node->child(i), visit)) return false;
    return true;
}
template <class Visit> void walk_tree(const QTreeWidget* tree, Visit visit) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (!walk(tree->topLevelItem(i), visit)) return;
}
int depth_of(const QTreeWidgetItem* node) {
    int depth = 0;
    for (auto* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}
} // namespace

// With A holding B and C, followed by a top-level D, the positions are 0, 1, 2 and 3. They shift
// whenever nodes are added or sorted, so an index must not be kept across such changes.
int TreeView::indexOf(const QTreeWidgetItem* node) const {
    int i = 0, found = -1;
    walk_tree(this, [&](QTreeWidgetItem* n) {
        if (n == node) {
            found = i;
            return false;
        }
        ++i;
        return true;
    });
    return found;
}

QTreeWidgetItem* TreeView::nodeAt(int index) const {
    int i = 0;
    QTreeWidgetItem* found = nullptr;
    walk_tree(this, [&](QTreeWidgetItem* n) {
        // A negative index, or one past the last node, matches nothing and leaves found null.
        if (i++ == index) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

int TreeView::nodeCount() const {
    int n = 0;
    // The comma counts the node and then yields true, which keeps the walk going.
    walk_tree(this, [&](QTreeWidgetItem*) { return ++n, true; });
    return n;
}

void TreeView::selectNode(QTreeWidgetItem* node) {
    // setCurrentItem emits nothing when the node is already current and once when it is not.
    // Silencing it and calling the hook by hand gives one event in both cases. The flag drops
    // before the hook runs, so selections made inside the hook are still reported.
    selecting_ = true;
    setCurrentItem(node);
    selecting_ = false;
    if (node) emitSelected(node);
}

void TreeView::emitSelected(QTreeWidgetItem* node) {
    // Calling an empty std::function would throw, so a tree without a hook is passed over.
    if (onSelected) onSelected(node);
}

QString TreeView::toText() const {
    QString text;
    walk_tree(this, [&](QTreeWidgetItem* n) {
        text += QString(depth_of(n), QLatin1Char('\t')) + n->text(0) + QStringLiteral("\r\n");
        return true;
    });
    return text;
}

void TreeView::fromText(const QString& text) {
    clearNodes();
    // Sorting during the build would reorder the nodes at each insertion; it is done once at the
    // end.
    setSortingEnabled(false);
    std::vector<QTreeWidgetItem*> path; // path[k]: the last node seen at level k
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        int level = 0;
        while (level < line.size() && line[level] == QLatin1Char('\t'))
            ++level;
        QString caption = line.mid(level);
        // Skips blank lines, among them the empty piece after the final line break.
        if (caption.isEmpty()) continue;
        // For lines at levels 0, 1, 3 and 1 named A, B, C and D: C is clamped to 2 and becomes B's
        // child, then D cuts path back to A and becomes B's sibling. An indented first line is
        // clamped to 0, so path[level - 1] exists whenever it is read.
        if (level > int(path.size())) level = int(path.size());
        path.resize(level);
        path.push_back(addNode(level ? path[level - 1] : nullptr, caption));
    }
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
}

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    // The caption's column is as wide as its header and its captions.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setRootIsDecorated(false);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemChanged, this, &ListView::itemWasChanged);
}

QTreeWidgetItem* ListView::addItem(const QString& caption, const QString& subItem) {
    // Each setter below emits itemChanged, which itemWasChanged would otherwise take for an edit
    // and pass to onEdited.
    reverting_ = true;
    auto* item = new QTreeWidgetItem(this);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, caption);
    item->setText(1, subItem);
    // The accepted caption, which itemWasChanged compares with and restores from.
    item->setData(0, Qt::UserRole, caption);
    reverting_ = false;
    return item;
}

bool ListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Qt's editable flag covers the whole row, so the sub-item's column has to be refused here.
    if (index.column() != 0) return false;
    return QTreeWidget::edit(index, trigger, event);
}

void ListView::itemWasChanged(QTreeWidgetItem* item, int column) {
    if (reverting_ || column != 0) return;
    QString typed = item->text(0);
    QString before = item->data(0, Qt::UserRole).toString();
    if (typed == before) return;
    // Raised over the hook too, so captions the hook changes are not taken for edits, and over the
    // writes below, which emit itemChanged again. With no hook the typed caption is accepted.
    reverting_ = true;
    if (onEdited && !onEdited(item, typed))
        item->setText(0, before);
    else
        item->setData(0, Qt::UserRole, typed);
    reverting_ = false;
}

} // namespace qelui
