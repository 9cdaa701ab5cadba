// The controls of the main window's pages, described as indented text: one
// control a line, two blanks a level of nesting,
//     Kind Name "caption" option...
// Kind: Panel (a frame), Group (a titled box), Check, Radio, Edit (a caption
// label beside a LimitedEdit), Combo, Spin, Label, Link (a clickable label),
// Button, Tree, List. A Name "-" makes an unnamed container. Options:
// limit=N (edit limit), items="a|b|c", hint="...", range=LOW-HIGH, hidden,
// disabled. Controls are stacked top to bottom in their parent.
#pragma once

#include <QHash>
#include <QLabel>
#include <QString>

#include <functional>

class QWidget;

namespace qelui {

// A label that reports a click, for the link labels of the settings panes.
class ClickLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Shows or hides a field together with the row that holds its caption.
void setFieldVisible(QWidget* field, bool shown);

// Creates the controls of `layout` under `root` and records each named one.
void buildControls(QWidget* root, const char* layout, QHash<QString, QWidget*>& named);

} // namespace qelui

// The layouts of the main window's pages.
namespace form_layout {
extern const char* const project_page;
extern const char* const structure_page;
extern const char* const batch_page;
extern const char* const settings_panes[18];
extern const char* const configuration_page;
extern const char* const wizard_page;
extern const char* const import_page;
extern const char* const sumstats_page;

// The distance lists of each data type (DNA, RFLP, MICROSAT, STANDARD,
// FREQUENCY): the molecular-diversity list, then the AMOVA,
// population-comparison and selection-detection lists.
extern const char* const distance_lists[5][4];
} // namespace form_layout
