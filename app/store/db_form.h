// The main window: store tabs, the patient list and the selected patient's examinations, the
// menus, and the once-a-second timer that drives the hand-over from a second program copy.
//
// The constructor runs the program's start-up in its fixed order; steps that belong to the
// store, viewer, link, users and practice-software code are the virtual hooks below, which
// those parts fill in.
#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "platform/app_messages.h"

class SplashForm;

class DBForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit DBForm(QWidget* pParent = nullptr);
    ~DBForm() override;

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
    // Hooks of the other parts of the program, called once the window is built (first show,
    // timer, closing); the defaults do what is possible without them.
    virtual void ShowViewerWindow() {}                   // the viewer window to the front
    virtual bool IsViewerLive() const { return false; }  // live mode and the live view runs
    virtual void CloseLiveView() {}
    virtual void CloseNetworkStores() {}
    virtual void HandOverToPracticeSoftware() {}
    virtual int ImportFromPracticeSoftware() { return 0; }  // 1 when a patient was imported
    virtual void DeleteOldPdfFiles() {}
    virtual void RunLogin() {}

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

// The window the program builds at start: DBForm with the communication settings item, the
// viewer window, and the two threads (communication, message server).
class DBFormBis : public DBForm {
    Q_OBJECT
  public:
    explicit DBFormBis(QWidget* pParent = nullptr);
    ~DBFormBis() override;

    void SetTexts() override;
    CAppMessageServer* MessageServer() const { return m_pServer.get(); }

  private:
    QAction* m_pCommunication = nullptr;
    std::unique_ptr<CAppMessageServer> m_pServer;
};
