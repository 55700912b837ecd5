// The main window: store tabs, the patient list and the selected patient's examinations, the
// menus, and the once-a-second timer that drives the hand-over from a second program copy.
//
// The window is a view of the store service (services/store_service.h): it asks the service to
// act and observes its signals; the service owns the stores and the selection. The constructor
// runs the program's start-up in its fixed order; the steps that belong to the viewer, link,
// users and practice-software code are the entries of CMainWindowHooks, the one way other parts
// of the program plug into the main window.
#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include <array>
#include <functional>
#include <vector>

#include "platform/app_messages.h"
#include "services/store_service.h"
#include "store/store_list.h"
#include "vexacore/records.h"
#include "vexacore/secret_protector.h"
#include "vexacore/settings.h"

namespace vexacore {
class CExamDataBase;
class CPatientDataBase;
class CSecretProtector;
}  // namespace vexacore
class CStoreTabPage;
class StoreErrorForm;
class WaitForm;

// What the main window hands to other parts of the program (the viewer, import and export,
// printing, the settings dialogs, the link, users and the practice software): the one way they
// plug into it. A command whose entry is not set shows "not available yet"; a start-up or closing
// step whose entry is not set does what is possible without it.
struct CMainWindowHooks {
    // Commands.
    std::function<void()> fnNewExamination;    // live view for m_currPatient
    std::function<void()> fnShowReviewWindow;  // opens m_currExam in the viewer
    std::function<void()> fnCompare;           // opens m_currExam beside m_secondExam
    std::function<void()> fnOpenFile;          // Examination > Open
    std::function<void(int)> fnImport;         // 0 SCP, 1 HES
    std::function<void(int)> fnExport;         // 1 with analysis, 0 without
    std::function<void(int)> fnPrintConfig;    // 1 main, 2 second configuration
    // Start-up, timer and closing steps.
    std::function<void()> fnShowViewerWindow;  // the viewer window to the front
    std::function<bool()> fnIsViewerLive;      // live mode and the live view runs
    std::function<void()> fnCloseLiveView;
    std::function<void()> fnCloseNetworkStores;
    // The recorder link: told to end when the program closes, and whether its communication
    // thread still holds the port (what the closing waits for; none: nothing to wait for).
    std::function<void()> fnEndLink;
    std::function<bool()> fnLinkBusy;
    std::function<void()> fnHandOverToPracticeSoftware;
    std::function<int()> fnImportFromPracticeSoftware;  // 1 when a patient was imported
    std::function<void()> fnDeleteOldPdfFiles;          // default: the PDF files of temp_ana
    std::function<void()> fnRunLogin;
};

class SplashForm;

class DBForm : public QMainWindow {
    Q_OBJECT
  public:
    // A window over a store service of its own.
    explicit DBForm(QWidget* pParent = nullptr);
    // A window over the program's store service (which outlives it).
    explicit DBForm(CStoreService& store, QWidget* pParent = nullptr);
    ~DBForm() override;

    CStoreService& Store() const { return *m_pStore; }

    // Sets every caption of the window in the current language.
    virtual void SetTexts();

    // What one tick of the 1,000 ms timer did with the hand-over flags.
    enum EHandOverStep {
        kHandOverNone = 0,        // nothing pending: the rest of the tick ran
        kHandOverBusy = 1,        // a hand-over is being handled
        kHandOverDropped = 2,     // a recording is being saved: the request was dropped
        kHandOverShowWindow = 3,  // the window was brought to the front
        kHandOverOpenFile = 4,    // the handed-over file was opened
    };
    // The hand-over steps of a timer tick, in their order.
    int HandOverTick();

    // Brings the window to the front, asks whether to add the examination g_strAppArgument to
    // the current store, and acts on the answer.
    void OpenExternFile();
    // Brings the window to the front: shown, raised, focused (and maximised when asked).
    void BringToFront(bool bMaximise);

    SplashForm* Splash() const { return m_pSplash; }
    QMenu* SettingsMenu() const { return m_pSettingsMenu; }
    QMenu* HelpMenu() const { return m_pHelpMenu; }
    QTabWidget* StoreTabs() const { return m_pStoreTabs; }
    // The program's main folder, the current directory after start-up.
    QString MainFolder() const { return m_szMainFolder; }
    // The answer of the last add question (QMessageBox::Yes, No, Cancel); 0 before any.
    int LastOpenAnswer() const { return m_nLastOpenAnswer; }
    int ServerPortNumber() const { return m_nServerPort; }

    // Opens slot m_nStoreCount with a tab; 1 when its patient table could be opened.
    int AddNewStore(int bShowTab, int bFirstRun);

    void UpdatePatientList();
    void UpdateExamList();
    void SetMainButtonEnabled(int nSlot);
    void DisableDBButtons(int nSlot, int bEnable);

    // Commands (buttons, menus, keys).
    void OnNewPatient();
    void OnEditPatient();
    void OnDeletePatient();
    void OnRemoveExam();
    void OnNewExam();
    void OnReview();
    void OnCopyExam();
    void OnCompare();
    void OnRefresh();
    void OnAddStore(int bNewStore);
    void OnDisconnectStore();
    void OnChangeStoreName();
    void OnStoreList();
    void OnUserData();
    // Examination > Export: 1 SCP format, 0 SCP without analysis.
    void OnExport(int bWithAnalysis);
    // Copies the examination into the destination store (both folder stores).
    int FinishExaminationCopy(vexacore::ExamData* pExam, int nDestination);

    // State other parts read (the store service's).
    int CurrentSlot() const { return m_pStore->CurrentSlot(); }
    int StoreCount() const { return m_pStore->StoreCount(); }
    int CurrentPatientID() const { return m_pStore->CurrentPatientID(); }
    int FailedStore() const { return m_pStore->FailedStore(); }
    const CStoreList& Stores() const { return m_pStore->Stores(); }
    CStoreTabPage* Tab(int nSlot) const;
    vexacore::CPatientDataBase* PatientBase(int nSlot) const {
        return m_pStore->PatientBase(nSlot);
    }
    vexacore::CExamDataBase* ExamBase(int nSlot) const { return m_pStore->ExamBase(nSlot); }
    QMenu* StoreMenu() const { return m_pStoreMenu; }
    // The wait window and the store error window of the network stores.
    WaitForm* Wait() const { return m_pWaitForm; }
    StoreErrorForm* StoreError() const { return m_pStoreErrorForm; }

  private:
    DBForm(CStoreService* pStore, QWidget* pParent);

    // Declared before the selection's records below, which are the service's.
    std::unique_ptr<CStoreService> m_pOwnedStore;
    CStoreService* m_pStore = nullptr;

  public:
    // The selection's records, held by the store service.
    vexacore::PatientData& m_currPatient;
    vexacore::ExamData& m_currExam;
    vexacore::ExamData& m_secondExam;
    CMainWindowHooks m_hooks;

  Q_SIGNALS:
    // g_strAppArgument was handed to the viewer: bStore true when it shall be added to the store.
    void externFileChosen(const QString& path, bool bStore);

  public Q_SLOTS:
    void OnTimer();
    void OnLanguage();
    void OnAbout();
    void OnDatabaseView();
    void OnBackground(int nBackground);

  protected:
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

    QMenu* m_pExamMenu = nullptr;
    QMenu* m_pPatientMenu = nullptr;
    QMenu* m_pPrintMenu = nullptr;
    QMenu* m_pSettingsMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;

  private:
    void BuildMenus();
    // Reads the store list and opens every store; 1 when all opened (the store code fills it).
    int OpenStores();

    // The store half of the window.
    void BuildStoreTabs();
    void ConnectStoreMenus();
    void SetStoreTexts();
    void OnActivationChange(QEvent* pEvent);
    void CloseAllStores();
    void ConnectTab(CStoreTabPage* pTab);
    void OnTabChanged(int nIndex);
    void OnTabContextMenu(const QPoint& position);
    void ShowStoreMenu(const QPoint& globalPosition, bool bStoreTab);
    // Builds a slot's patient rows from its store, choosing nothing.
    void FillPatientRows(int nSlot);
    void ChoosePatientRow(int nSlot, int nRow);
    void ChooseExamRow(int nSlot, int nRow);
    void OnQuickFind(int nSlot);
    void ShowWriteError(int nResult);
    // What the window does when the store service reports.
    void ConnectStoreService();
    void OnPatientsChanged(int nSlot);
    void DeleteOldPdfFiles();
    void SaveStoreList();
    // Takes the store list dialog's list: removed stores lose their tabs and databases, every
    // slot whose place changed is opened again from its new place, new slots get tabs. 1 when
    // anything other than a name changed.
    int ApplyStoreList(const CStoreList& updated);
    void CloseSlot(int nSlot);
    int OpenSlot(int nSlot, int bFirstRun);
    void SetTabCaption(int nSlot);
    void NotAvailable();
    QFont ListFont() const;
    bool IsReadOnlyStore(int nSlot) const { return m_pStore->IsReadOnlyStore(nSlot); }
    bool IsDamagedStore(int nSlot) const { return m_pStore->IsDamagedStore(nSlot); }
    // Tells of a damaged table and offers its weekly backup: restored on confirmation (the
    // damaged file is kept beside it), or else shown read-only.
    void OfferBackup(int nSlot);
    bool IsNetworkStore(int nSlot) const { return m_pStore->IsNetworkStore(nSlot); }
    CStoreTabPage* CurrentTab() const { return Tab(CurrentSlot()); }

    vexacore::CSettingsStore* m_pSettings = nullptr;
    // Protects the network-store passwords kept in the settings (key file in the program's
    // folder); made when the stores are opened.
    std::unique_ptr<vexacore::CSecretProtector> m_pProtector;
    std::array<CStoreTabPage*, kMaxStores> m_apTabs{};
    int m_nCopyDestination = -1;
    bool m_bFillingTabs = false;

    QWidget* m_pLastTab = nullptr;
    WaitForm* m_pWaitForm = nullptr;
    StoreErrorForm* m_pStoreErrorForm = nullptr;
    QMenu* m_pStoreMenu = nullptr;
    QAction* m_pAddNewStoreAction = nullptr;
    QAction* m_pAddExistingStoreAction = nullptr;
    QAction* m_pDisconnectStoreAction = nullptr;
    QAction* m_pChangeNameAction = nullptr;
    QTabWidget* m_pStoreTabs = nullptr;
    SplashForm* m_pSplash = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLastStoreCheck = 0;
    qint64 m_nLastServiceCall = 0;
    QString m_szMainFolder;
    int m_nServerPort = 0;
    int m_nTelvora = 0;
    int m_nStoresOpened = 1;
    bool m_bFirstShown = false;
    bool m_bStartArgument = false;  // the program was started with a file to open
    int m_nLastOpenAnswer = 0;

    // Menu items whose captions follow the language: (action, entry).
    struct CCaption {
        QAction* m_pAction;
        int m_nEntry;
    };
    std::vector<CCaption> m_captions;
    std::vector<std::pair<QMenu*, int>> m_menuCaptions;

  protected:
    // A menu item captioned by a table entry.
    QAction* AddItem(QMenu* pMenu, int nEntry);
    // A menu captioned by a table entry.
    QMenu* AddMenu(QMenu* pParent, int nEntry);
};
