// The main window: one tab per open store with its patient list, the chosen patient's data, the
// quick find and the patient's examinations; the store tabs' menu; the patient and examination
// commands. DBFormBis is the window the program runs.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "store/store_list.h"
#include "vexacore/records.h"
#include "vexacore/settings.h"

class CExamDataBase;
class CPatientDataBase;
class CStoreTabPage;
class QAction;
class QMenu;
class QTabWidget;

namespace vexacore {
class CSecretProtector;
}

// What the main window hands to other parts of the program (the viewer, import and export,
// printing, the settings dialogs). A hook that is not set shows "not available yet".
struct CMainWindowHooks {
    std::function<void()> fnNewExamination;    // live view for m_currPatient
    std::function<void()> fnShowReviewWindow;  // opens m_currExam in the viewer
    std::function<void()> fnCompare;           // opens m_currExam beside m_secondExam
    std::function<void()> fnOpenFile;          // Examination > Open
    std::function<void(int)> fnImport;         // 0 SCP, 1 HES
    std::function<void(int)> fnExport;         // 1 with analysis, 0 without
    std::function<void(int)> fnPrintConfig;    // 1 main, 2 second configuration
    // The patient's names or birth date changed: rewrite the identification inside the files of
    // these standard examinations.
    std::function<void(const PatientData&, const std::vector<ExamData>&)> fnRewriteSignalFiles;
};

class DBForm : public QMainWindow {
    Q_OBJECT
  public:
    // pSettings: the settings that hold the store list (DBPaths) and the list font; the window
    // reads the list and opens every store. Null: no stores are opened (the program's start-up
    // opens them with OpenStores).
    explicit DBForm(vexacore::CSettingsStore* pSettings = nullptr,
                    vexacore::CSecretProtector* pProtector = nullptr, QWidget* parent = nullptr);
    ~DBForm() override;

    // Reads the store list and opens every slot in use; the first store becomes current.
    void OpenStores(vexacore::CSettingsStore* pSettings, vexacore::CSecretProtector* pProtector);
    // Opens slot m_nStoreCount with a tab; 1 when its patient table could be opened.
    int AddNewStore(int bShowTab, int bFirstRun);

    void UpdatePatientList();
    void UpdateExamList();
    void SetMainButtonEnabled(int nSlot);
    void DisableDBButtons(int nSlot, int bEnable);
    // Sets every caption from the current text table.
    void SetTexts();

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
    // Copies the examination into the destination store (both folder stores).
    int FinishExaminationCopy(ExamData* pExam, int nDestination);

    // State other parts read.
    int CurrentSlot() const { return m_nCurrentSlot; }
    int StoreCount() const { return m_nStoreCount; }
    int CurrentPatientID() const { return m_nCurrPatientID; }
    int FailedStore() const { return m_nFailedStore; }
    const CStoreList& Stores() const { return m_stores; }
    CStoreTabPage* Tab(int nSlot) const;
    QTabWidget* StoreTabs() const { return m_pTabWidget; }
    CPatientDataBase* PatientBase(int nSlot) const;
    CExamDataBase* ExamBase(int nSlot) const;
    QMenu* StoreMenu() const { return m_pStoreMenu; }

    PatientData m_currPatient;
    ExamData m_currExam;
    ExamData m_secondExam;
    CMainWindowHooks m_hooks;

    // Menu items that other parts of the program connect.
    QAction* m_pOpenAction = nullptr;
    QAction* m_pEndAction = nullptr;
    QAction* m_pLanguageAction = nullptr;
    QAction* m_pYellowAction = nullptr;
    QAction* m_pBlueAction = nullptr;
    QAction* m_pPinkAction = nullptr;
    QAction* m_pUserAccountsAction = nullptr;
    QAction* m_pDatabaseViewAction = nullptr;
    QAction* m_pInformationAction = nullptr;
    QMenu* m_pSettingsMenu = nullptr;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void BuildMenus();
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
    void SaveStoreList();
    void CloseSlot(int nSlot);
    int OpenSlot(int nSlot, int bFirstRun);
    void SetTabCaption(int nSlot);
    void NotAvailable();
    QFont ListFont() const;
    bool IsReadOnlyStore(int nSlot) const;
    bool IsNetworkStore(int nSlot) const;
    bool RemoveExamAllowed() const;
    CStoreTabPage* CurrentTab() const { return Tab(m_nCurrentSlot); }

    vexacore::CSettingsStore* m_pSettings = nullptr;
    vexacore::CSecretProtector* m_pProtector = nullptr;
    CStoreList m_stores;
    std::array<std::unique_ptr<CPatientDataBase>, kMaxStores> m_apPatientBase;
    std::array<std::unique_ptr<CExamDataBase>, kMaxStores> m_apExamBase;
    std::array<CStoreTabPage*, kMaxStores> m_apTabs{};
    std::array<int, kMaxStores> m_anRememberedExam{};
    std::array<int, kMaxStores> m_anTabPatient{};
    // One record block per table kind, shared by every folder store.
    std::vector<uint8_t> m_patientBlock;
    std::vector<uint8_t> m_examBlock;
    int m_nStoreCount = 0;
    int m_nCurrentSlot = 0;
    int m_nCurrPatientID = 0;
    int m_nFailedStore = -1;
    int m_nCopyDestination = -1;
    bool m_bFillingTabs = false;

    QTabWidget* m_pTabWidget = nullptr;
    QWidget* m_pLastTab = nullptr;
    QMenu* m_pStoreMenu = nullptr;
    QAction* m_pAddNewStoreAction = nullptr;
    QAction* m_pAddExistingStoreAction = nullptr;
    QAction* m_pDisconnectStoreAction = nullptr;
    QAction* m_pChangeNameAction = nullptr;
    std::vector<std::pair<QAction*, int>> m_textActions;  // menu items and their entries
    std::vector<std::pair<QMenu*, int>> m_textMenus;
};

// The window the program builds at start: DBForm with the program's start-up and shutdown.
class DBFormBis : public DBForm {
    Q_OBJECT
  public:
    explicit DBFormBis(vexacore::CSettingsStore* pSettings = nullptr,
                       vexacore::CSecretProtector* pProtector = nullptr, QWidget* parent = nullptr);
};
