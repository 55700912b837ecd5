// The analysis results window: the lead measurements, the editable interpretation, the global
// measurements and the axes of an examination's analysis, its description, and the commands
// that reanalyse, show the representative beats, print and save.
//
// The viewer's analysis command opens it with the open examination in two steps (PrepareOpen,
// then CompleteOpen once the analysis service has answered; ShowAnalysisWindow does both in
// place): the analysis stored in the examination's SCP-ECG file is shown when it was made by
// the current analysis version, otherwise the examination is analysed first. Save writes the
// statements (as a physician's, confirmed), the measurements and the representative beats into
// the SCP-ECG file and the analysis state into the examination's record.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "records/analysis_run.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
namespace vexacore {
class CEcgScpData;
class CExamDataBase;
class CPatientDataBase;
class CLeadStorage;
class CLongMData;
}  // namespace vexacore
class CHesAnalysis;
class EcgHesFile;
class CAnalysisService;
class Representative;
class QPrinter;
struct PrintSource;

// What the analysis command hands over. Every pointer stays the caller's.
struct CAnalysisWindowInput {
    vexacore::ExamData* pExam = nullptr;  // analysis state and start are updated
    vexacore::ecg_scp_data* pScp = nullptr;
    vexacore::CEcgScpData* pReader = nullptr;  // its lead group and the stored reference beats
    // The leads analysed and saved, in channel order; null: the reader's. For a long record the
    // group holding its screen window from the analysis start on (loaded by the caller).
    vexacore::sig_lead_group* pGroup = nullptr;
    // Where a new analysis' reference beats go (the buffer and the group pointing into it), so
    // that they outlive the window; null: the window's own.
    std::vector<int16_t>* pRefBuffer = nullptr;
    vexacore::sig_lead_group* pAnalysisBeats = nullptr;
    // In and out: the record's analysis was made since the file was read, its beats are in
    // pAnalysisBeats (not the reader's). The window sets it after an analysis; the viewer
    // clears it when it reads the file again.
    bool bNewBeats = false;
    // The examination's SCP-ECG file (Save rewrites it; not for a long record, whose samples
    // are a HES file: its analysis stays in the records and the store's record).
    std::filesystem::path scpPath;
    vexacore::PatientData* pPatient = nullptr;  // the loaded patient (nPatientID > 0), or null
    vexacore::ExamDescription* pDescription = nullptr;
    vexacore::CExamDataBase* pExamBase = nullptr;  // where the examination's record lives, or null
    vexacore::CPatientDataBase* pPatientBase = nullptr;
    CAnalysisService* pService = nullptr;         // runs the analysis off this thread; null: here
    vexacore::CLongMData* pLongRecord = nullptr;  // a long record, for printing its report
    const vexacore::UserAddressData* pHospital =
        nullptr;       // the practice's address (description page)
    int nStartMs = 0;  // the analysed window's start (ChooseAnalysisStart)
    int nLongRecord = 0;
    int nSaveFlag = 1;  // 1: "Save" writes the file and the record; 0: "Ok"
};

// The installed folder of the analysis text and norm files.
std::filesystem::path AnalysisFileFolder();

// Opens the results window modally, analysing first unless the stored analysis is current.
// Returns QDialog::Accepted after Save / Ok; the viewer then reads the SCP-ECG file again and
// repaints.
int ShowAnalysisWindow(QWidget* parent, CAnalysisWindowInput& input);

class DiagnosticForm : public QDialog {
    Q_OBJECT
  public:
    explicit DiagnosticForm(QWidget* parent = nullptr);
    ~DiagnosticForm() override;

    // Takes the examination; analyses it unless its stored analysis is current (bForce: always).
    // Returns 1 when an analysis is shown.
    int Open(CAnalysisWindowInput& input, bool bForce = false);

    // The four lists from the record.
    void FillDiagnosticTable1();
    void FillDiagnosticTable2();
    void FillDiagnosticTable3();
    void FillDiagnosticTable4();

    // Open in two halves, for an analysis that runs elsewhere (the viewer hands it to the
    // analysis service and waits for its signal). PrepareOpen takes the examination and
    // returns the analysis to run, its input set (the birth date may be asked for); null when
    // there is nothing to run: the window is then filled and *pShown is Open's result.
    // CompleteOpen takes the analysis that has run into the record and fills the window;
    // Open's result.
    std::shared_ptr<CHesAnalysis> PrepareOpen(CAnalysisWindowInput& input, int* pShown,
                                              bool bForce = false);
    int CompleteOpen(CHesAnalysis& analysis);

    // Runs the analysis of the examination's window; 1 when an interpretation was produced.
    int MakeAnalysis(bool bShowErrors);
    // How many analyses this window ran (for the viewer's and the tests' eyes).
    int AnalysesRun() const { return m_nAnalysesRun; }
    // A reanalysis handed to the analysis service has not come back yet: the window is busy
    // (Reanalysis, Save, the report and the representative beats wait for it).
    bool ReanalysisRunning() const { return m_nReanalysisTicket != 0; }
    bool StatementsEdited() const { return m_bEdited; }

    // Asks whether an edited list may be replaced; a test answers in its place.
    std::function<bool()> m_confirmReplace;
    // Shows a message (error 3298, analysis errors, save errors); QMessageBox unless replaced.
    std::function<void(const QString&)> m_showMessage;
    // The printer the print buttons use: the platform's print dialog unless replaced (true:
    // print).
    std::function<bool(QPrinter*)> m_choosePrinter;

    QTableWidget* LeadList() const { return m_pLeadList; }
    QTableWidget* TextList() const { return m_pTextList; }
    QTableWidget* GlobalList() const { return m_pGlobalList; }
    QTableWidget* AxisList() const { return m_pAxisList; }
    QLabel* StartLabel() const { return m_pStartLabel; }
    QPlainTextEdit* DescriptionEdit() const { return m_pDescription; }
    QCheckBox* InterpretationCheck() const { return m_pInterpretation; }
    QPushButton* PrintReportButton() const { return m_pPrintReport; }
    QPushButton* RepresentativeButton() const { return m_pRepresentative; }
    QPushButton* ReanalysisButton() const { return m_pReanalysis; }
    QPushButton* PrintDescriptionButton() const { return m_pPrintDescription; }
    QPushButton* SaveButton() const { return m_pSave; }
    Representative* RepresentativeWindow() const { return m_pRepresentativeForm; }
    const vexacore::sig_lead_group* ReferenceBeats() const { return m_pRefBeats; }

    // Closing while a reanalysis runs drops it: its result is not taken when it comes back.
    void done(int result) override;

  Q_SIGNALS:
    // A reanalysis has come back and its results are shown.
    void reanalysisShown();

  public Q_SLOTS:
    void OnSave();
    void OnReanalysis();
    void OnRepresentative();
    void OnPrintReport();
    void OnPrintDescription();

  private:
    void SetCaptions();
    // The lists, the description and the start from the record.
    void FillWindow();
    // The analysis procedure's hooks over this window (pHes: the input maker; null when no
    // input is made).
    CAnalysisHooks Hooks(EcgHesFile* pHes);
    // A new analysis with its input (*pReady: it may run); null when no memory.
    std::shared_ptr<CHesAnalysis> PrepareRun(bool* pReady);
    // Runs it on the analysis service (waiting with the events going) or on this thread.
    void RunHere(const std::shared_ptr<CHesAnalysis>& pAnalysis);
    // The service's report: the reanalysis this window waits for is taken into the record.
    void OnReanalysisFinished(quint64 nTicket, std::shared_ptr<CHesAnalysis> pAnalysis);
    void SetReanalysisBusy(bool bBusy);
    void FillTables();
    // The results into the record; 1 when an interpretation was produced.
    int FinishRun(CHesAnalysis& analysis, bool bShowErrors);
    void Message(const QString& text);
    PrintSource Source() const;
    // The description box's text into the record; the statement rows into the record (false
    // when a row could not be converted).
    void TakeDescription();
    vexacore::sig_lead_group* Leads() const;
    vexacore::sig_lead_group* NewBeats() const;
    // The examination's record into its store (analysis state and start).
    void UpdateExamRecord();
    bool TakeStatements();

    CAnalysisWindowInput m_in;
    CAnalysisWindowInput* m_pCaller = nullptr;
    QTableWidget* m_pLeadList;
    QTableWidget* m_pTextList;
    QTableWidget* m_pGlobalList;
    QTableWidget* m_pAxisList;
    QLabel* m_pStartLabel;
    QLabel* m_pDescriptionLabel;
    QPlainTextEdit* m_pDescription;
    QCheckBox* m_pInterpretation;
    QPushButton* m_pPrintReport;
    QPushButton* m_pRepresentative;
    QPushButton* m_pReanalysis;
    QPushButton* m_pPrintDescription;
    QPushButton* m_pSave;
    Representative* m_pRepresentativeForm = nullptr;

    // The reference beats of a new analysis; a stored one's are the reader's.
    std::vector<int16_t> m_refBuffer;
    std::unique_ptr<vexacore::CLeadStorage> m_pAnaLeads;
    const vexacore::sig_lead_group* m_pRefBeats = nullptr;
    int m_nAnalysesRun = 0;
    quint64 m_nReanalysisTicket = 0;  // the reanalysis on the service; 0: none
    int16_t m_nStateBefore = 0;
    bool m_bEdited = false;
    bool m_bFilling = false;
};
