/*
 * Runs the main window from start-up to closing. The constructor prepares folders, language,
 * settings and stores, and leaves whatever needs a visible window to a step queued by the first
 * showEvent. After that a one-second timer polls global flags through which a file or a request to
 * come to the front is handed over; a flag goes from 1 (requested) to 2 (in work) to 3 (done). A
 * file from the start argument and a handed-over one both end in OpenExternFile, which asks the
 * user and emits externFileChosen. Optional hooks supply the steps of other program parts, and
 * closeEvent winds them down in order.
 */
#include "store/db_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QThread>
#include <QVBoxLayout>
#include <ctime>

#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "shell/about_form.h"
#include "shell/db_view_form.h"
#include "shell/language.h"
#include "shell/language_form.h"
#include "shell/shell_messages.h"
#include "shell/splash_form.h"
#include "shell/start_up.h"
#include "shell/store_texts.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"
#include "store/store_tab_page.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"

namespace {

const QString kWindowTitle = QStringLiteral("Quorvi PC Base ");

}  // namespace

DBForm::DBForm(QWidget* pParent) : DBForm(nullptr, pParent) {}

DBForm::DBForm(CStoreService& store, QWidget* pParent) : DBForm(&store, pParent) {}

// Both public constructors delegate here; a null pStore makes the window create a service of its
// own. Members are initialised in the order of their declaration, so m_pOwnedStore must stay ahead
// of m_pStore, and m_pStore ahead of the three references that are bound through it.
DBForm::DBForm(CStoreService* pStore, QWidget* pParent)
    : QMainWindow(pParent),
      m_pOwnedStore(pStore == nullptr ? std::make_unique<CStoreService>() : nullptr),
      m_pStore(pStore == nullptr ? m_pOwnedStore.get() : pStore),
      m_currPatient(m_pStore->CurrentPatient()),
      m_currExam(m_pStore->CurrentExam()),
      m_secondExam(m_pStore->SecondExam()) {
    // 1. The time of the last store check and of the last service call.
    m_clock.start();
    m_nLastStoreCheck = m_clock.elapsed();
    m_nLastServiceCall = m_nLastStoreCheck;

    // 2. The window's controls. The store tabs hold the lists of each open store.
    setObjectName(QStringLiteral("DBForm"));
    // The menus are built without captions; SetTexts fills them in step 8, once the language is
    // known.
    BuildMenus();
    m_pStoreTabs = new QTabWidget(this);
    BuildStoreTabs();
    ConnectStoreMenus();
    ConnectStoreService();
    setCentralWidget(m_pStoreTabs);
    resize(1200, 800);

    // 3. The program's own folder becomes the current directory; a profile without an install
    //    path gets this folder as its install path, so that a second copy finds it.
    QDir().mkpath(ProgramFolder());
    // The folder is created first because a directory that does not exist cannot be made current.
    // Step 9 takes the main folder from this current directory, so the two steps must keep their
    // order.
    QDir::setCurrent(ProgramFolder());
    if (ReadInstallPath().isEmpty()) {
        AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("install_path"),
                                     QDir::toNativeSeparators(ProgramFolder() + QLatin1Char('/')));
    }

    // 4. The language; the port number handed to the message server.
    g_nLanguage = ReadUserSettings(kSettingLanguage);
    // Must come before SetTexts, which takes its captions from the string table.
    SetStringTableLanguage(EffectiveLanguage(g_nLanguage));
    m_nServerPort = kServerPortNumber;

    // 5. The weekly backup of the store tables.
    CheckWeeklyBackup(static_cast<int64_t>(std::time(nullptr)));

    // 6. Login switched on or off (the accounts file is read by the login code).
    g_nLogins = ReadUserSettings(kSettingLogins);

    // 8. Every text in the current language.
    SetTexts();

    // 9. The main folder; the practice-software interface.
    m_szMainFolder = QDir::currentPath();
    // Remembered now because HandOverTick later overwrites g_strAppArgument with the name of a
    // handed-over file.
    m_bStartArgument = !g_strAppArgument.isEmpty();
    m_nTelvora = ReadUserSettings(kSettingTelvoraOn);

    // 11. The splash window (shown when the window first shows).
    m_pSplash = new SplashForm(this);
    // Only prepared here; the first show decides whether it appears, depending on the login
    // setting.
    m_pSplash->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);

    // 12. Every store of the store list.
    m_nStoresOpened = OpenStores();

    // 13. The working folders.
    QDir(m_szMainFolder).mkpath(QStringLiteral("temp_ana"));
    QDir(m_szMainFolder).mkpath(QStringLiteral("temp_data"));

    // 14. The once-a-second timer.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &DBForm::OnTimer);
    // Started last, so no tick can run before the stores have been opened and the working folders
    // made.
    m_timer.start();
}

DBForm::~DBForm() {
    // Runs in the destructor's body, while the service, the protector and the other members still
    // exist.
    CloseAllStores();
    if (m_pProtector) {
        // The protector this window made goes with it; the service must not keep it.
        m_pStore->SetSettings(m_pStore->Settings(), nullptr);
    }
}

// The action starts with an empty text and is remembered with its entry number, so SetTexts can
// caption it now and after each language change. An item added after SetTexts has run stays blank
// until the next call.
QAction* DBForm::AddItem(QMenu* pMenu, int nEntry) {
    QAction* pAction = pMenu->addAction(QString());
    m_captions.push_back({pAction, nEntry});
    return pAction;
}

QMenu* DBForm::AddMenu(QMenu* pParent, int nEntry) {
    // Without a parent menu the new one goes into the menu bar.
    QMenu* pMenu = pParent != nullptr ? pParent->addMenu(QString()) : menuBar()->addMenu(QString());
    m_menuCaptions.emplace_back(pMenu, nEntry);
    return pMenu;
}

void DBForm::BuildMenus() {
    m_pExamMenu = AddMenu(nullptr, 2);
    AddItem(m_pExamMenu, 114)->setShortcut(QKeySequence(Qt::Key_F4));
    AddItem(m_pExamMenu, 115)->setShortcut(QKeySequence(Qt::Key_F5));
    AddItem(m_pExamMenu, 0);
    QMenu* pImport = AddMenu(m_pExamMenu, 234);
    // The file-format items have no table entry; SetTexts captions them by their names.
    pImport->addAction(QString())->setObjectName(QStringLiteral("importScpFormat"));
    pImport->addAction(QString())->setObjectName(QStringLiteral("importHesFormat"));
    // Made directly instead of through AddMenu, because its caption comes from StoreText and not
    // from the numbered table. SetTexts finds it by this object name, so the two spellings must
    // match.
    QMenu* pExport = m_pExamMenu->addMenu(QString());
    pExport->setObjectName(QStringLiteral("exportMenu"));
    pExport->addAction(QString())->setObjectName(QStringLiteral("exportScpFormat"));
    AddItem(pExport, 251);
    m_pExamMenu->addSeparator();
    // Goes through close(), so leaving by the menu meets the same question and closing steps as
    // the window's own close button.
    connect(AddItem(m_pExamMenu, 5), &QAction::triggered, this, &QWidget::close);

    m_pPatientMenu = AddMenu(nullptr, 329);
    AddItem(m_pPatientMenu, 110)->setShortcut(QKeySequence(Qt::Key_F1));
    AddItem(m_pPatientMenu, 8)->setShortcut(QKeySequence(Qt::Key_F2));
    AddItem(m_pPatientMenu, 112)->setShortcut(QKeySequence(Qt::Key_F3));

    m_pPrintMenu = AddMenu(nullptr, 125);
    AddItem(m_pPrintMenu, 295);
    AddItem(m_pPrintMenu, 296);

    m_pSettingsMenu = AddMenu(nullptr, 13);
    connect(AddItem(m_pSettingsMenu, 15), &QAction::triggered, this, &DBForm::OnLanguage);
    QMenu* pView = AddMenu(m_pSettingsMenu, 14);
    // The position in this array is the value that gets saved: the item with entry 288 stores 2.
    // Reordering the entries would change the meaning of settings already stored.
    const int backgrounds[] = {253, 254, 288};
    for (int i = 0; i < 3; ++i) {
        connect(AddItem(pView, backgrounds[i]), &QAction::triggered, this,
                [this, i] { OnBackground(i); });
    }
    AddItem(m_pSettingsMenu, 196);
    AddItem(m_pSettingsMenu, 275);
    connect(AddItem(m_pSettingsMenu, 379), &QAction::triggered, this, &DBForm::OnDatabaseView);
    // 10. The User data item.
    AddItem(m_pSettingsMenu, 154);

    m_pHelpMenu = AddMenu(nullptr, 1);
    connect(AddItem(m_pHelpMenu, 42), &QAction::triggered, this, &DBForm::OnAbout);
}

// Can be called any number of times, since it only replaces texts. The constructor calls it too,
// and there a subclass's override is not reached, because virtual calls made during construction
// stop at this class.
void DBForm::SetTexts() {
    setWindowTitle(kWindowTitle);
    for (const auto& [pMenu, nEntry] : m_menuCaptions) {
        pMenu->setTitle(Text(nEntry));
    }
    for (const CCaption& caption : m_captions) {
        caption.m_pAction->setText(Text(caption.m_nEntry));
    }
    for (const auto& [szName, eText] : {std::pair{"importScpFormat", EStoreText::kScpFormat},
                                        std::pair{"importHesFormat", EStoreText::kHesFormat},
                                        std::pair{"exportScpFormat", EStoreText::kScpFormat}}) {
        // The search also covers nested menus, so the items are found inside their submenus; a
        // name without a match is skipped.
        if (auto* pAction = findChild<QAction*>(QString::fromLatin1(szName))) {
            pAction->setText(StoreText(eText));
        }
    }
    if (auto* pExport = findChild<QMenu*>(QStringLiteral("exportMenu"))) {
        pExport->setTitle(StoreText(EStoreText::kExport));
    }
    SetStoreTexts();
}

void DBForm::changeEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::LanguageChange) {
        SetTexts();
    }
    QMainWindow::changeEvent(pEvent);
    // Receives every change event, not just activation changes.
    OnActivationChange(pEvent);
}

// A minimised window is restored first. Since showNormal also drops the maximised state, the
// window comes back at normal size unless bMaximise is set. The two short sleeps block the
// interface thread for about 20 ms in total.
void DBForm::BringToFront(bool bMaximise) {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    QThread::msleep(10);
    activateWindow();
    setFocus();
    QThread::msleep(10);
    if (bMaximise) {
        showMaximized();
    }
}

int DBForm::HandOverTick() {
    // The question in OpenExternFile runs its own event loop, in which the timer keeps firing. The
    // value 2 makes those nested ticks return here, so the same file is not opened twice.
    if (g_nExternFileOpen == 2 || g_nShowMaximalizeWindow == 2) {
        return kHandOverBusy;
    }
    // While a recording is being saved, a file request is cancelled by resetting its flag to 0. A
    // request to show the window keeps its 1 and is served by a later tick, after saving has
    // ended.
    if (g_nSaveEcg == 1) {
        if (g_nExternFileOpen == 1) {
            if (m_hooks.fnShowViewerWindow) {
                m_hooks.fnShowViewerWindow();
            }
            g_nExternFileOpen = 0;
            ShellTrace(QStringLiteral("hand-over dropped: a recording is being saved"));
            return kHandOverDropped;
        }
        return kHandOverBusy;
    }
    // Comes before the file request: when both flags are 1, this tick shows the window and the
    // next one opens the file.
    if (g_nShowMaximalizeWindow == 1) {
        g_nShowMaximalizeWindow = 2;
        BringToFront(true);
        ShellTrace(QStringLiteral("brought to front, maximised: %1").arg(isMaximized() ? 1 : 0));
        g_nShowMaximalizeWindow = 3;
        return kHandOverShowWindow;
    }
    if (g_nExternFileOpen == 1) {
        g_nExternFileOpen = 2;
        ShellTrace(QStringLiteral("hand-over flag 2"));
        // A live view is closed before the file is opened. If either hook is not set, this is
        // skipped and the file is opened all the same.
        if (m_hooks.fnIsViewerLive && m_hooks.fnIsViewerLive() && m_hooks.fnCloseLiveView) {
            m_hooks.fnCloseLiveView();
        }
        g_strAppArgument = TakeHandedOverFile();
        ShellTrace(QStringLiteral("handed-over file: %1").arg(g_strAppArgument));
        if (g_strAppArgument.isEmpty()) {
            ShellTrace(QStringLiteral("hand-over without a file name ignored"));
        } else {
            OpenExternFile();
        }
        // Set even when the name was empty or the file could not be read, so a failed hand-over
        // does not stay marked as in work.
        g_nExternFileOpen = 3;
        ShellTrace(QStringLiteral("hand-over flag 3"));
        return kHandOverOpenFile;
    }
    return kHandOverNone;
}

void DBForm::OnTimer() {
    const int step = HandOverTick();
    // Opening a file lets the rest of the tick run. That may be long after the tick began, as the
    // question waits for the user, so the clock is read only afterwards.
    if (step != kHandOverNone && step != kHandOverOpenFile) {
        return;
    }
    const qint64 now = m_clock.elapsed();
    if (now - m_nLastServiceCall > 2000) {
        m_nLastServiceCall = now;
    }
    if (now - m_nLastStoreCheck > 3000) {
        m_nLastStoreCheck = now;
        // The network stores are polled here (CheckState) by the store code.
    }
}

void DBForm::OpenExternFile() {
    BringToFront(false);
    // A file that is gone or cannot be read is reported by name; there is nothing to add.
    const int openable = CheckOpenableFile(g_strAppArgument);
    if (openable != kFileReadable) {
        ShowShellMessage(
            this, UnopenableFileText(g_nLanguage, g_strAppArgument, openable == kFileMissing),
            kWindowTitle, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Warning);
        // Overwrites the answer to an earlier question, so LastOpenAnswer does not report a stale
        // Yes or No for this file.
        m_nLastOpenAnswer = 0;
        return;
    }
    const QString question =
        Text(356) + QStringLiteral("\n\n") + QDir::toNativeSeparators(g_strAppArgument);
    const auto answer = ShowShellMessage(this, question, kWindowTitle,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Yes, QMessageBox::Question);
    m_nLastOpenAnswer = static_cast<int>(answer);
    // Both answers pass the file on: Yes with the request to add it to the store, No without.
    // Cancel emits nothing and only returns the focus to this window.
    if (answer == QMessageBox::Yes || answer == QMessageBox::No) {
        Q_EMIT externFileChosen(g_strAppArgument, answer == QMessageBox::Yes);
    } else {
        show();
        activateWindow();
        setFocus();
    }
}

void DBForm::showEvent(QShowEvent* pEvent) {
    QMainWindow::showEvent(pEvent);
    if (m_bFirstShown) {
        return;
    }
    // Set before the steps are queued, because the window is shown again later, for instance by
    // BringToFront, and they must run just once.
    m_bFirstShown = true;
    ShellTrace(QStringLiteral("main window shown"));
    // The steps of the first show run once the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        // If not all stores opened, the user gets a warning and the remaining steps are left out:
        // no splash window, import, login or start file. The slot number is checked before it is
        // used as an index; outside the range a general text is shown.
        if (m_nStoresOpened != 1) {
            const QString text =
                FailedStore() >= 0 && FailedStore() < kMaxStores
                    ? StoreOpenFailureText(
                          m_pStore->Stores()[static_cast<std::size_t>(FailedStore())])
                    : Text(289);
            ShowShellMessage(this, text, kWindowTitle, QMessageBox::Ok, QMessageBox::Ok,
                             QMessageBox::Warning);
            return;
        }
        if (g_nLogins == 1) {
            m_pSplash->hide();
        } else {
            m_pSplash->ShowCentredOn(this);
        }
        int imported = 0;
        // Values from 1 to 3 switch the practice-software steps on, here and in closeEvent. A
        // missing setting reads as 0 and skips them.
        if (m_nTelvora >= 1 && m_nTelvora <= 3) {
            imported =
                m_hooks.fnImportFromPracticeSoftware ? m_hooks.fnImportFromPracticeSoftware() : 0;
        }
        if (m_hooks.fnDeleteOldPdfFiles) {
            m_hooks.fnDeleteOldPdfFiles();
        } else {
            DeleteOldPdfFiles();
        }
        if (g_nLogins == 1 && m_hooks.fnRunLogin) {
            m_hooks.fnRunLogin();
        }
        // Only the argument of the start: one handed over meanwhile is opened by the timer.
        if (imported != 1 && m_bStartArgument && g_nExternFileOpen != 2) {
            // An import that returned 1 takes precedence over the file from the command line.
            OpenExternFile();
        }
    });
}

void DBForm::closeEvent(QCloseEvent* pEvent) {
    // With g_nAppExit already at 1 the question is skipped, which also covers a second close after
    // a confirmed one. No is the default button, and ignoring the event leaves before any closing
    // step has run.
    if (g_nAppExit != 1) {
        const auto answer =
            ShowShellMessage(this, Text(123), kWindowTitle, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No, QMessageBox::Question);
        if (answer != QMessageBox::Yes) {
            pEvent->ignore();
            return;
        }
    }
    if (m_nTelvora >= 1 && m_nTelvora <= 3) {
        if (m_hooks.fnHandOverToPracticeSoftware) {
            m_hooks.fnHandOverToPracticeSoftware();
        }
    }
    if (m_hooks.fnCloseNetworkStores) {
        m_hooks.fnCloseNetworkStores();
    }
    g_nShowOnline = 0;
    g_nAppExit = 1;
    // Stopped before the wait below, so no hand-over can start while the window is closing.
    m_timer.stop();
    // The wait cursor while the link's communication thread lets the port go (at most 800 ms);
    // the thread is joined when the recording part goes with the window.
    if (m_hooks.fnEndLink) {
        m_hooks.fnEndLink();
    }
    // Follows fnEndLink, because the link must be told to end before waiting for it makes sense.
    // When the time runs out, the window closes anyway.
    if (m_hooks.fnLinkBusy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        WaitUntil([this] { return !m_hooks.fnLinkBusy(); }, 800);
        QGuiApplication::restoreOverrideCursor();
    }
    pEvent->accept();
}

void DBForm::OnLanguage() {
    LanguageForm::ChooseLanguage(this);
}

void DBForm::OnAbout() {
    AboutForm about(this);
    // A timeout of 0 or more closes the dialog by itself; a negative one leaves it open until the
    // user acts. The timer is bound to the dialog, so it lapses if the dialog is closed and
    // destroyed earlier.
    const int timeout = ShellDialogTimeoutMs();
    if (timeout >= 0) {
        QTimer::singleShot(timeout, &about, &QDialog::accept);
    }
    about.exec();
}

void DBForm::OnDatabaseView() {
    DBViewForm form(this);
    const int timeout = ShellDialogTimeoutMs();
    if (timeout >= 0) {
        // Ends this dialog with reject, where the one in OnAbout is accepted.
        QTimer::singleShot(timeout, &form, &QDialog::reject);
    }
    form.exec();
}

void DBForm::OnBackground(int nBackground) {
    // Only stores the choice; nothing in the window is redrawn here.
    SaveUserSettings(kSettingBackground, nBackground);
}
