// The examination viewer: the signal window of a stored examination (review mode) or of the
// recorder (online mode). Form1 holds the view state, the selectors, the commands and paging;
// Form1Bis, the one the program makes, adds the screen texts, the row layout and the dividing
// line. The window is made once by the main window and hidden and shown again.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "render/qt/review_screen.h"
#include "services/signal/review_exam.h"
#include "vexacore/records.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
namespace vexacore {
class CExamDataBase;
class CPatientDataBase;
}  // namespace vexacore
class CPrintCommands;
struct PrintSource;
class FilterForm;
class Form1;
class CAnalysisService;
class CHesAnalysis;
struct CPendingViewerAnalysis;

// The drawing surface: paints the screen of its window and passes the mouse on.
class CSignalScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CSignalScreen(Form1* owner);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Form1* m_pOwner;
};

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    // The narrowest the window may be: the toolbar takes two rows there.
    static constexpr int kMinimumWidth = 980;

    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // --- Opening and closing (called by the main window) ----------------------------------
    // A stored examination of a folder store into slot 1 (or 2 in a comparison).
    int OpenExamFile(const vexacore::ExamData& exam, int slot, const vexacore::PatientData* patient,
                     vexacore::CPatientDataBase* patients, vexacore::CExamDataBase* exams);
    // An SCP-ECG file given by path into slot 1.
    int ShowExamFile(const QString& path);
    // Lets the user pick an SCP-ECG file and opens it without a patient.
    int OpenExamFileDlg(vexacore::CPatientDataBase* patients, vexacore::CExamDataBase* exams);
    // Two examinations of one patient on top of each other.
    int CompareExamFiles(const vexacore::ExamData& main, const vexacore::ExamData& second,
                         vexacore::CPatientDataBase* patients, vexacore::CExamDataBase* exams);
    // The common opening step; exam is the record of the examination (its number, patient
    // and length decide how it is read).
    int SetExamData(const QString& path, bool bShowName, const vexacore::ExamData& exam, int slot,
                    int examNumber, int patientNumber, vexacore::CPatientDataBase* patients);
    void ClearExaminationData();
    void CloseAndShowParent();

    // --- View state ----------------------------------------------------------------------------
    void SetViewSpeedAmplitude();
    void SetCanalNumberData(int index);
    void SetCanalNameData(int index);
    void SetCanalNameList();
    void SetDrawSigValues();
    void ShowDividingLine();
    // Prepares the data of the current screen: 1 ready, 0 failure, -5 while a network store
    // delivers them.
    int SetNewSignalBuffer(bool bUpdateScroll = true);
    void ClearPointData();
    void SetFormStrings();
    void SetTopPanel(bool bShowPanel);
    int EnableMainButttons(bool bEnable, bool bAllowClose);
    void SetUserBackground();
    // Reads the pictures of the tool buttons that have not got theirs yet.
    void LoadButtonPictures();

    // --- Commands ------------------------------------------------------------------------------
    void OnPrev();
    void OnNext();
    void OnNextPage();
    void OnPrevPage();
    void OnBegin();
    void OnEnd();
    void OnNextCanalNumber();  // F7
    void OnNextCanalGroup();   // F8
    void OnNextTimeScale();    // F9
    void OnNextAmplitude();    // F10
    // The analysis command: the results window over the open examination; its analysis runs on
    // the analysis service and the window opens when the result comes back. Refused while an
    // analysis runs.
    void OnAnalysis();
    // The program's analysis service (which outlives the window); without one the viewer makes
    // its own on the first analysis.
    void SetAnalysisService(CAnalysisService* service);
    // An analysis is handed over and has not come back yet (the command is disabled).
    bool AnalysisRunning() const;
    void OnSaveExamination();
    // Writes the open examination with its analysis as an SCP-ECG file; 1 when written.
    int SaveExamData(const QString& file);
    void OnPatientData();
    void OnExamDescription();
    void OnCloseExamination(bool bFromMenu);
    void OnBackground(int nBackground);
    void OnFilters();
    // Printing and PDF through the print commands: bFromMenu shows the configuration's dialog.
    void OnPrintSignal(bool bFromMenu, int configuration);
    void OnPrintAnalysisReport();
    void OnPdf();
    // What the print commands are handed: the open examination as it stands on the screen.
    PrintSource MakePrintSource(vexacore::ExamDescription* description);

    // --- What the painter and the tests read ---------------------------------------------------
    ReviewScreenState ScreenState() const;
    const CScreenTraces& Traces() const { return m_traces; }
    CReviewExamination& Exam(int slot) { return slot == 2 ? *m_pExam2 : *m_pExam1; }
    int ChannelCount() const { return m_nCanalCount; }
    int GroupIndex() const { return m_nCurrSigGroup; }
    bool TwoColumns() const { return m_nCanalCount == 12 && m_nCurrSigGroup == 0; }
    int32_t ScreenLenMS() const { return m_nScreenLenMS; }
    int32_t ExamLengthMS() const;
    // The screen as drawn (width - 20 by height of the drawing surface).
    QImage GrabScreen() const;

    // Where the window lives: the main window it returns to, and a hook for the patient list.
    void SetParentWindow(QWidget* parent) { m_pParentWindow = parent; }
    std::function<void()> m_fnUpdatePatientList;
    // The analysis command's dialog answer for tests: -1 ask the user, else the choice.
    int m_nAnalysisStartChoice = -1;

    int m_bReviewMode = 1;
    int m_nComparison = 0;
    int m_nAllowClose = 1;
    bool m_bUpdatePatientList = false;
    int m_nCurrXSize = 960;
    int m_nCurrYSize = 600;
    int m_nCurrSigGroup = 0;
    int32_t m_nScreenLenMS = 0;
    int m_nYScreenBegin = 85;
    int m_nYDiff = 100;
    int m_nYStartPos = 100;
    std::array<int, 24> m_pYSigBase{};
    bool m_bSetNewPoints = true;
    int m_xStartPos = 0, m_yStartPos = 0, m_xMouseMove = 0, m_yMouseMove = 0;
    bool m_bMouseDown = false;
    std::array<QRect, 5> m_refresh{};
    int m_nCurrRefreshPos = 0;

    QComboBox* CanalNumberBox() const { return m_pCanalNumberBox; }
    QComboBox* CanalGroupBox() const { return m_pCanalGroupBox; }
    QComboBox* TimeScaleBox() const { return m_pTimeScaleBox; }
    QComboBox* AmplitudeBox() const { return m_pAmplitudeBox; }
    CSignalScreen* Screen() const { return m_pScreen; }
    QAction* Action(const char* name) const;
    FilterForm* Filters() const { return m_pFilterForm; }

    // The screen's painting, mouse and size (called by the drawing surface).
    void OnPaintr(QPainter& painter);
    void Form1_MouseDown(int x, int y);
    void Form1_MouseMove(int x, int y);
    void Form1_MouseUp();
    void Form1_SizeChanged(int width, int height);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The texts over the signal (Form1Bis).
    virtual void DrawScreenStrings(ReviewScreenState& state) const;

  protected:
    std::unique_ptr<CReviewExamination> m_pExam1;
    std::unique_ptr<CReviewExamination> m_pExam2;
    std::unique_ptr<CPrintCommands> m_pPrint;

  private:
    void BuildMenus();
    void BuildToolbar();
    void HandleKey(int key);
    void Page(int32_t position);
    void ApplyWindowState();
    int FinishSetNewSignalBuffer();
    QString ExamFilePath(const vexacore::ExamData& exam, int fileType) const;
    CReviewExamination::Files ExamFiles(const vexacore::ExamData& exam) const;
    void SetTitleFromScp(const vexacore::ecg_scp_data& scp);
    void EnableComparisonCommands(bool bEnable);
    void RestartSweep() {}
    CAnalysisService& Analyses();
    void OnAnalysisFinished(quint64 nTicket, std::shared_ptr<CHesAnalysis> pAnalysis);
    // The results window of the pending analysis, modally; then its description is saved.
    void ShowAnalysisResults();
    // Drops the pending analysis (its result is ignored when it comes) and its window.
    void CancelAnalysis();
    void SetAnalysisBusy(bool bBusy);

    CAnalysisService* m_pAnalysisService = nullptr;
    std::unique_ptr<CAnalysisService> m_pOwnedAnalysis;
    std::unique_ptr<CPendingViewerAnalysis> m_pPendingAnalysis;

    CScreenTraces m_traces;
    int m_nCanalCount = 12;
    int m_nCanalCount2 = 12;
    bool m_bChangingCanalNumber = false;
    bool m_bHasSecondBuffers = false;
    // The background picture, read from m_szBackgroundPath when the screen is first drawn with
    // it: the window is made at start-up, long before it shows.
    mutable QImage m_background;
    mutable QString m_szBackgroundPath;
    QPointer<QWidget> m_pParentWindow;
    vexacore::CPatientDataBase* m_pPatientBase = nullptr;
    vexacore::CExamDataBase* m_pExamBase = nullptr;
    // The SCP-ECG file of the examination in slot 1 (the analysis window's Save rewrites it).
    std::filesystem::path m_exam1ScpPath;
    vexacore::PatientData m_currPatient;
    bool m_bHasPatient = false;
    int32_t m_nCurrPatientID = -1;
    vexacore::online_sig_filters m_filters{};

    CSignalScreen* m_pScreen = nullptr;
    QWidget* m_pToolbar = nullptr;
    QComboBox* m_pCanalNumberBox = nullptr;
    QComboBox* m_pCanalGroupBox = nullptr;
    QComboBox* m_pTimeScaleBox = nullptr;
    QComboBox* m_pAmplitudeBox = nullptr;
    QLabel* m_pChannelsLabel = nullptr;
    QLabel* m_pTimeScaleLabel = nullptr;
    QLabel* m_pAmplitudeLabel = nullptr;
    QLabel* m_pRecordTypeLabel = nullptr;
    QComboBox* m_pRecordTypeBox = nullptr;
    QLabel* m_pHeartRateLabel = nullptr;
    QPushButton* m_pFiltersButton = nullptr;
    QPushButton* m_pPatientButton = nullptr;
    QPushButton* m_pDescButton = nullptr;
    QPushButton* m_pPrintButton1 = nullptr;
    QPushButton* m_pPrintButton2 = nullptr;
    QPushButton* m_pEmailButton = nullptr;
    QPushButton* m_pPdfButton = nullptr;
    QPushButton* m_pStartButton = nullptr;
    QPushButton* m_pPrevButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pNextPageButton = nullptr;
    QPushButton* m_pBeginButton = nullptr;
    QPushButton* m_pEndButton = nullptr;
    QPushButton* m_pDataBaseButton = nullptr;
    FilterForm* m_pFilterForm = nullptr;

    QMenu* m_pExamMenu = nullptr;
    QMenu* m_pDataMenu = nullptr;
    QMenu* m_pPrintMenu = nullptr;
    QMenu* m_pViewMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;
    QMenu* m_pBackgroundMenu = nullptr;
};

class Form1Bis : public Form1 {
    Q_OBJECT
  public:
    explicit Form1Bis(QWidget* parent = nullptr);

  protected:
    void DrawScreenStrings(ReviewScreenState& state) const override;
};
