// The front end's thin layer over Qt Widgets: the behaviour its window code
// relies on, whatever Qt does by default.
//   - Each control has its own Enabled and Visible flags, independent of its
//     ancestors and of being on screen.
//   - Events: a check box reports every change of state, from code too
//     (toggled); a radio reports becoming checked; an edit reports every text
//     change; a drop-down or a menu item reports only what the user chose
//     (activated, triggered).
//   - An edit limit stops typing only: text set from code stays whole.
//   - TreeView: read-only, each level sorted by text, an image per node,
//     positions counted in pre-order, a text form of one TAB per level.
//   - ListView: two columns sorted by the caption, which alone is edited, with
//     an edit hook that may undo.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <functional>

namespace qelui {

// The flags a control was given, not what its ancestors make of them.
bool ownEnabled(const QWidget* w);
void setOwnEnabled(QWidget* w, bool on);
bool ownVisible(const QWidget* w);
void setOwnVisible(QWidget* w, bool on);

// A line edit whose limit holds against typing and pasting only.
class LimitedEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit LimitedEdit(QWidget* parent = nullptr);
    // 0: no limit.
    void setEditLimit(int characters);
    int editLimit() const { return limit_; }

  private:
    int limit_ = 0;
};

// Node images of a TreeView.
enum NodeImage { IMAGE_NONE = -1, IMAGE_UNMARKED = 0, IMAGE_MARKED = 1 };

class TreeView : public QTreeWidget {
    Q_OBJECT

  public:
    explicit TreeView(QWidget* parent = nullptr);

    // Adds a node under parent (a top-level node for nullptr), in sorted place.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text);
    void clearNodes();

    int imageOf(const QTreeWidgetItem* node) const;
    void setImage(QTreeWidgetItem* node, int image);

    // Positions in the whole tree, in pre-order from 0; -1 for nullptr.
    int indexOf(const QTreeWidgetItem* node) const;
    QTreeWidgetItem* nodeAt(int index) const;
    int nodeCount() const;
    QTreeWidgetItem* firstNode() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }

    // Selects the node; the selection event runs even when it was selected
    // already, since its handlers must tolerate repeats.
    void selectNode(QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const { return currentItem(); }
    std::function<void(QTreeWidgetItem*)> onSelected;

    // One line a node in pre-order: a TAB per level, the text, CR LF.
    QString toText() const;
    // Rebuilds the tree from that form. A line one level deeper than its
    // predecessor is its child (deeper jumps count as one level), a line at
    // the same level its sibling, a shallower line a sibling of the ancestor
    // at its level. Every node gets no image.
    void fromText(const QString& text);

    // Makes the tree at least as wide as its expanded nodes' labels need,
    // so that none is cut off.
    void fitWidthToNodes();

  private:
    void emitSelected(QTreeWidgetItem* node);
    bool selecting_ = false;
};

// Report-style list: column 0 the caption, column 1 the first sub-item, kept
// sorted by caption. The edit hook gets the item and the caption typed; when
// it answers false the old caption comes back.
class ListView : public QTreeWidget {
    Q_OBJECT

  public:
    explicit ListView(QWidget* parent = nullptr);
    QTreeWidgetItem* addItem(const QString& caption, const QString& subItem);
    std::function<bool(QTreeWidgetItem*, const QString&)> onEdited;

  protected:
    // Only the caption is edited: the sub-item shows what the caption is for.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

  private:
    void itemWasChanged(QTreeWidgetItem* item, int column);
    bool reverting_ = false;
};

} // namespace qelui
