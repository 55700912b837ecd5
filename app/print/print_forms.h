// The print dialogs: the print configuration (PrintConfigure) with its grid thickness
// (PrintedGrid), the PDF contents and grid (PdfInfoForm) and the PDF file name and folder
// (PdfFileName). Each is created for one use and discarded; none prints: the print commands
// (print_commands.h) read what they chose.
#pragma once

#include <QDialog>
#include <QString>

#include "print/layout/print_params.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vexacore {
class CSettingsStore;
}

// A text of the language tables by its English form (the form itself when no table has it).
QString PrintText(const char* english);

class PrintedGrid : public QDialog {
    Q_OBJECT
  public:
    PrintedGrid(int thickness, QWidget* parent = nullptr);
    // The thickness chosen (position x 5); the one given when the dialog was cancelled.
    int Thickness() const { return m_nThickness; }
    QSlider* Slider() const { return m_pSlider; }

  private:
    QSlider* m_pSlider;
    int m_nThickness;
};

class PrintConfigure : public QDialog {
    Q_OBJECT
  public:
    // Result codes of exec() beside QDialog::Rejected.
    static constexpr int kSaved = 2;         // "Save": stored, nothing printed
    static constexpr int kSaveAndPrint = 1;  // "Save and Print"

    PrintConfigure(vexacore::CSettingsStore& store, int configuration,
                   const PrintSignalParams& params, bool bSaveOnly, QWidget* parent = nullptr);

    // Reads the stored configuration into the record (1 found, 0 not stored); unless only
    // reading, sets every control from the record.
    int ReadAndSetPrintParams(bool bOnlyRead);
    // Writes the record to the configuration's branch.
    void SavePrintParams();
    const PrintSignalParams& Params() const { return m_params; }
    int Configuration() const { return m_nConfiguration; }

    // The controls, for the tests.
    QComboBox* SpeedBox() const { return m_pSpeed; }
    QComboBox* AmplitudeBox() const { return m_pAmplitude; }
    QComboBox* ChannelBox() const { return m_pChannels; }
    QRadioButton* AutomaticButton() const { return m_pAutomatic; }
    QRadioButton* ManualButton() const { return m_pManual; }
    QCheckBox* LeadBox(int i) const { return m_pLeads[i]; }
    QRadioButton* OneColumnButton() const { return m_pOneColumn; }
    QRadioButton* TwoColumnsButton() const { return m_pTwoColumns; }
    QCheckBox* RhythmBox() const { return m_pRhythm; }
    QRadioButton* LandscapeButton() const { return m_pLandscape; }
    QRadioButton* PortraitButton() const { return m_pPortrait; }
    QRadioButton* OnePageButton() const { return m_pOnePage; }
    QRadioButton* MorePagesButton() const { return m_pMorePages; }
    QLineEdit* PagesEdit() const { return m_pPages; }
    QRadioButton* CurrentPositionButton() const { return m_pCurrent; }
    QRadioButton* BeginningButton() const { return m_pBeginning; }
    QCheckBox* ReportBox() const { return m_pReport; }
    QCheckBox* InterpretationBox() const { return m_pInterpretation; }
    QCheckBox* AnalysisLineBox() const { return m_pAnalysisLine; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* SaveAndPrintButton() const { return m_pSaveAndPrint; }
    QPushButton* NoLeadButton() const { return m_pNoLead; }
    QPushButton* GridButton() const { return m_pGrid; }

  private:
    void SetControlsFromParams();
    void UpdateStates();
    void TakeTimeScope();
    bool AnyLeadFlagged() const;
    void OnSave();
    void OnSaveAndPrint();

    vexacore::CSettingsStore& m_store;
    int m_nConfiguration;
    PrintSignalParams m_params;
    bool m_bSaveOnly;
    bool m_bSetting = false;
    int m_nStoredColumns = 0;  // the two-column choice, kept while portrait hides it

    QComboBox* m_pSpeed;
    QComboBox* m_pAmplitude;
    QComboBox* m_pChannels;
    QRadioButton* m_pAutomatic;
    QRadioButton* m_pManual;
    QCheckBox* m_pLeads[12];
    QRadioButton* m_pOneColumn;
    QRadioButton* m_pTwoColumns;
    QCheckBox* m_pRhythm;
    QRadioButton* m_pLandscape;
    QRadioButton* m_pPortrait;
    QRadioButton* m_pOnePage;
    QRadioButton* m_pMorePages;
    QLineEdit* m_pPages;
    QRadioButton* m_pCurrent;
    QRadioButton* m_pBeginning;
    QRadioButton* m_pTime;
    QCheckBox* m_pReport;
    QCheckBox* m_pInterpretation;
    QCheckBox* m_pAnalysisLine;
    QPushButton* m_pGrid;
    QPushButton* m_pSave;
    QPushButton* m_pSaveAndPrint;
    QPushButton* m_pNoLead;
    QPushButton* m_pCancel;
    QWidget* m_pPreview;
};

class PdfInfoForm : public QDialog {
    Q_OBJECT
  public:
    enum Action { kCancel = 0, kSaveToFolder = 1, kSendByEmail = 2 };

    // bAnalysis: an analysis is present (else the report cannot be chosen).
    PdfInfoForm(vexacore::CSettingsStore& store, const PrintSignalParams& params, bool bAnalysis,
                QWidget* parent = nullptr);
    Action Chosen() const { return m_action; }
    bool PrintSignal() const;
    bool PrintReport() const;
    // The record with the grid chosen.
    PrintSignalParams Params() const;

    QCheckBox* SignalBox() const { return m_pSignal; }
    QCheckBox* ReportBox() const { return m_pReport; }
    QRadioButton* GridButton(int mode) const { return m_pGridMode[mode]; }
    QRadioButton* LinesButton() const { return m_pLines; }
    QRadioButton* PointsButton() const { return m_pPoints; }
    QPushButton* SaveButton() const { return m_pSaveButton; }
    QPushButton* EmailButton() const { return m_pEmailButton; }

  private:
    void UpdateStates();
    void Finish(Action action);

    vexacore::CSettingsStore& m_store;
    PrintSignalParams m_params;
    Action m_action = kCancel;
    QCheckBox* m_pSignal;
    QCheckBox* m_pReport;
    QRadioButton* m_pGridMode[3];
    QRadioButton* m_pLines;
    QRadioButton* m_pPoints;
    QPushButton* m_pSaveButton;
    QPushButton* m_pEmailButton;
};

class PdfFileName : public QDialog {
    Q_OBJECT
  public:
    // The folder shown is the stored "pdf_folder", or the user's desktop when none is stored.
    PdfFileName(vexacore::CSettingsStore& store, const QString& defaultName,
                QWidget* parent = nullptr);
    QString FileName() const;
    QString Folder() const { return m_szFolder; }
    bool OpenAfterwards() const;
    // Sets the folder as Browse does and stores it as "pdf_folder".
    void ChooseFolder(const QString& folder);

    QLineEdit* NameEdit() const { return m_pName; }
    QCheckBox* OpenBox() const { return m_pOpen; }

  private:
    vexacore::CSettingsStore& m_store;
    QString m_szFolder;
    QLineEdit* m_pName;
    QCheckBox* m_pOpen;
    QLabel* m_pFolder;
};
