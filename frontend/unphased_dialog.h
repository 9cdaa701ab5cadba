// The dialog shown when a project of unknown gametic phase is opened: keep
// the usual handling, or generate a series of phase files with the ZWB Gibbs
// sampler on the worker thread and open their batch at the end.
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class TMainFormQelevand;

class TFormHandlingUnphasedData : public QDialog {
  public:
    // Made once, after the main window, whose ZWB pane and computation it uses.
    explicit TFormHandlingUnphasedData(TMainFormQelevand* main_form);

    // The main window's ZWB edits into the dialog's namesakes.
    void UpdateZWBSettings();
    void RadioButtonGeneratePhasedQelevandFilesClick() { radioClick(); }
    void RadioButtonNormalHandlingOfUnphasedDataClick() { radioClick(); }
    void BitBtnOkHandlingUnphasedDataClick();

    QRadioButton* RadioButtonGeneratePhasedQelevandFiles = nullptr;
    QRadioButton* RadioButtonNormalHandlingOfUnphasedData = nullptr;
    QGroupBox* GroupBoxZWBOptions = nullptr;
    QLineEdit* EditDirichletAlphaPrior = nullptr;
    QLineEdit* EditEpsilonPrior = nullptr;
    QLineEdit* EditHetSiteInfluenceZone = nullptr;
    QLineEdit* EditGammaValue = nullptr;
    QLineEdit* EditSamplingInterval = nullptr;
    QLineEdit* EditGibbsSamples = nullptr;
    QLineEdit* EditBurninSteps = nullptr;
    QPushButton* BitBtnOkHandlingUnphasedData = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void radioClick();
    // Writes the generation's files and starts its run; false (with the
    // reason shown) when no run starts.
    bool generatePhaseFiles();

    TMainFormQelevand* main_form_;
};
