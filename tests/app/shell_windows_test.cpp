// The shell's windows under the offscreen platform, on a temporary profile: the language
// dialog and the switch of every caption, the About box, the splash, the database view dialog,
// the main window's hand-over timer and the exit question.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "compose/main_window.h"
#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "shell/about_form.h"
#include "shell/db_view_form.h"
#include "shell/form_messages.h"
#include "shell/language.h"
#include "shell/language_form.h"
#include "shell/pictures.h"
#include "shell/splash_form.h"
#include "shell/start_up.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"

namespace {

// Every caption of the window's menus, in menu order.
QStringList MenuCaptions(const QMainWindow& window) {
    // The list is filled depth first: a menu's title goes in before its entries, and a submenu's
    // whole block stands where the submenu sits in its parent. Two lists taken from the same menus
    // can therefore be compared entry by entry.
    QStringList captions;
    // The lambda calls itself for submenus, so it is held in a std::function with a spelled-out
    // type; with auto its name could not be used inside its own initialiser.
    std::function<void(const QMenu*)> walk = [&](const QMenu* pMenu) {
        captions << pMenu->title();
        for (const QAction* pAction : pMenu->actions()) {
            // An entry that opens a submenu is not listed by its own text. The recursive call adds
            // the submenu's title instead, so the caption appears once and not twice.
            if (pAction->menu() != nullptr) {
                walk(pAction->menu());
            } else if (!pAction->isSeparator()) {
                captions << pAction->text();
            }
        }
    };
    // walk reads the title through the pointer without a null check, so this relies on each entry
    // of the bar opening a menu. A plain action put straight on the bar would need its own branch
    // here.
    for (const QAction* pAction : window.menuBar()->actions()) {
        walk(pAction->menu());
    }
    return captions;
}

// Answers the next message box that shows with the given button.
void AnswerNextBox(QMessageBox::StandardButton button) {
    // A modal box keeps its caller waiting, so the answer has to come from a timer that fires in
    // the box's own event loop. The timer lives on the heap because it must outlast this method.
    auto* pTimer = new QTimer;
    pTimer->setInterval(5);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, button] {
        // A box counts only when it is visible and has the wanted button; otherwise the next look
        // follows 5 ms later. The timer stays armed until some box fits, so call this directly
        // before the step that asks the question.
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<QMessageBox*>(pWidget);
            if (pBox != nullptr && pBox->isVisible() && pBox->button(button) != nullptr) {
                // Stopped before the click, so that one call answers one box. deleteLater() puts
                // the deletion off until the event loop runs again, which keeps the lambda and its
                // captured button valid for the click below.
                pTimer->stop();
                pTimer->deleteLater();
                pBox->button(button)->click();
                return;
            }
        }
    });
    pTimer->start();
}

// The main window with the other parts' hooks recorded.
class CHookedWindow : public DBFormBis {
  public:
    // Each hook that stands for an action writes its name into m_calls, so a test can compare what
    // was called and in which order. nImported is the count the import hook reports. The hooks are
    // set after the base constructor has run, so nothing done in there is recorded.
    explicit CHookedWindow(int nImported = 0) {
        m_hooks.fnImportFromPracticeSoftware = [this, nImported] {
            m_calls << QStringLiteral("Import");
            return nImported;
        };
        m_hooks.fnDeleteOldPdfFiles = [this] { m_calls << QStringLiteral("DeleteOldPdfFiles"); };
        m_hooks.fnRunLogin = [this] { m_calls << QStringLiteral("RunLogin"); };
        m_hooks.fnShowViewerWindow = [this] { m_calls << QStringLiteral("ShowViewer"); };
        // The viewer is reported as live at each question, without a record. That leads the window
        // down the path that closes the live view, which the tests then see as CloseLiveView.
        m_hooks.fnIsViewerLive = [] { return true; };
        m_hooks.fnCloseLiveView = [this] { m_calls << QStringLiteral("CloseLiveView"); };
        m_hooks.fnCloseNetworkStores = [this] { m_calls << QStringLiteral("CloseNetworkStores"); };
        // The link holds its port for three looks after it was told to end.
        m_hooks.fnEndLink = [this] { m_calls << QStringLiteral("EndLink"); };
        // The look is recorded before it is counted. Looks 1 to 3 give true, and the fourth finds
        // 4 <= 3 false, so a caller that polls until the link is free leaves four LinkBusy
        // entries.
        m_hooks.fnLinkBusy = [this] {
            m_calls << QStringLiteral("LinkBusy");
            return m_calls.count(QStringLiteral("LinkBusy")) <= 3;
        };
    }
    QStringList m_calls;
};

}  // namespace

// The tests share process-wide state: the g_n flags, the language, g_strAppArgument and the
// settings file in the temporary profile. init() puts back part of it before each test; whatever
// else a test changes, it has to restore itself. Several tests leave g_nAppExit at 1, and init()
// takes it back to 0.
class ShellWindowsTest : public QObject {
    Q_OBJECT

  private:
    // The profile path handed to InitAppPaths lies in here. As a member the folder lasts as long
    // as the test object, and QTemporaryDir removes it at the end.
    QTemporaryDir m_dir;

    // Only these four flags are reset. g_nShowOnline, g_nDBCopy and g_nLogins are not, so a test
    // that uses one of them sets its starting value or clears it afterwards.
    void ResetFlags() {
        g_nExternFileOpen = 0;
        g_nShowMaximalizeWindow = 0;
        g_nSaveEcg = 0;
        g_nAppExit = 0;
    }

  private Q_SLOTS:
    void initTestCase() {
        // A failed check in initTestCase() makes Qt Test leave out the test slots, so they do not
        // run without a folder of their own.
        QVERIFY(m_dir.isValid());
        // The paths have to be in place before init() first runs, because init() already writes a
        // setting.
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
        // Dialogs close themselves; the window's server listens on a port of its own.
        qputenv("QUORVI_MESSAGE_TIMEOUT_MS", "50");
        // The port is derived from the process id, so test programs running side by side normally
        // get different ones. Process 45123 gives 20000 + 5123 = 25123; the result stays within
        // 20000 to 39999.
        qputenv("QUORVI_APP_MESSAGE_PORT",
                QByteArray::number(20000 + QCoreApplication::applicationPid() % 20000));
    }
    // Qt Test calls this before each test and before each data row. The language is put back
    // twice, in memory and in the settings, because the language dialog changes both.
    void init() {
        ResetFlags();
        SetLanguage(0);
        SaveUserSettings(kSettingLanguage, 0);
    }

    void languageDialogChecksExactlyOneAndStoresTheChoice() {
        // A language other than 0 is set before the dialog is built, so the check mark has to come
        // from the current language and not from a default of the first row.
        SetLanguage(2);
        LanguageForm form;
        QListWidget* pList = form.List();
        QCOMPARE(pList->count(), 4);
        QCOMPARE(pList->item(1)->text(), QStringLiteral("Polski    -   (Polish)"));
        QCOMPARE(pList->item(2)->text(), QStringLiteral("Français   -   (French)"));
        QCOMPARE(form.CheckedLanguage(), 2);
        QCOMPARE(form.windowTitle(), Text(75));
        // Shown and focused, the current language stays the checked one.
        form.show();
        // A list view that gets the focus without a current row picks its first one. As the check
        // mark follows the row in this dialog, that would quietly turn language 2 into 0.
        pList->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.CheckedLanguage(), 2);
        QCOMPARE(pList->currentRow(), 2);

        pList->setCurrentRow(3);
        // All four rows are counted, since an old mark left on row 2 would not be seen by asking
        // for the checked language alone.
        int checked = 0;
        for (int i = 0; i < 4; ++i) {
            checked += pList->item(i)->checkState() == Qt::Checked ? 1 : 0;
        }
        QCOMPARE(checked, 1);
        QCOMPARE(form.CheckedLanguage(), 3);
        // A click on another entry's check box checks it alone.
        pList->item(1)->setCheckState(Qt::Checked);
        // The check state was changed without moving the current row, so the dialog has to react
        // to the item itself as well as to a change of row.
        QCOMPARE(form.CheckedLanguage(), 1);
        QCOMPARE(pList->item(3)->checkState(), Qt::Unchecked);

        // Typed keys are swallowed: "E" does not jump to English.
        pList->setCurrentRow(3);
        // A list view normally searches its entries for typed letters. Here a jump would move the
        // check mark along with the row, and with it the language that OK stores.
        QTest::keyClick(pList, Qt::Key_E);
        QCOMPARE(pList->currentRow(), 3);

        form.accept();
        QCOMPARE(g_nLanguage.load(), 3);
        QCOMPARE(ReadUserSettings(kSettingLanguage), 3);
    }

    void switchingTheLanguageResetsEveryCaptionOfTheOpenWindows() {
        DBFormBis window;
        window.show();
        // Both dialogs are shown without blocking and stay open, so one call of SetLanguage() has
        // to reach three windows at once.
        LanguageForm languageForm(&window);
        languageForm.show();
        AboutForm about(&window);
        about.show();
        // This list is the reference. In the loop its size shows that no entry was lost or added
        // while the captions were replaced; after the loop its texts and order are compared too.
        const QStringList english = MenuCaptions(window);
        QVERIFY(english.contains(Text(15)));
        QVERIFY(english.contains(Text(12)));
        QVERIFY(english.contains(Text(379)));
        // The tab caption carries three spaces on either side, and they have to be added again at
        // each change of language.
        QCOMPARE(window.StoreTabs()->tabText(0), QStringLiteral("   %1   ").arg(Text(224)));

        // From the second round on, each switch starts from another translation and not from
        // English. TextIn() is given the language, so the expected text does not depend on the
        // global value being tested.
        for (const int language : {2, 1, 3}) {
            SetLanguage(language);
            QCOMPARE(g_nLanguage.load(), language);
            QCOMPARE(MenuCaptions(window).size(), english.size());
            QCOMPARE(window.SettingsMenu()->title(), TextIn(language, 13));
            QCOMPARE(window.HelpMenu()->title(), TextIn(language, 1));
            QVERIFY(MenuCaptions(window).contains(TextIn(language, 379)));
            QCOMPARE(window.StoreTabs()->tabText(0),
                     QStringLiteral("   %1   ").arg(TextIn(language, 224)));
            QCOMPARE(languageForm.windowTitle(), TextIn(language, 75));
            QCOMPARE(about.windowTitle(), TextIn(language, 42));
        }
        SetLanguage(0);
        QCOMPARE(MenuCaptions(window), english);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvi PC Base "));
        g_nAppExit = 1;
    }

    void aboutBoxShowsNameAndVersionInOneLabel() {
        AboutForm about;
        // The expected text contains the version number, so it has to be changed together with it.
        QCOMPARE(about.VersionText(), QStringLiteral("Quorvi PC Base ver:1.7.0"));
        about.show();
        QPushButton* pOk = nullptr;
        // The button is found by its exact caption: a shortcut mark in the text would leave pOk
        // null and end the test at the check below. With several matches the last one found is
        // used.
        for (QPushButton* pButton : about.findChildren<QPushButton*>()) {
            if (pButton->text() == QStringLiteral("OK")) {
                pOk = pButton;
            }
        }
        QVERIFY(pOk != nullptr);
        QTest::mouseClick(pOk, Qt::LeftButton);
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QVERIFY(!about.isVisible());
    }

    void splashPictureFollowsTheLanguageAndHidesAfterTheSeventhTick() {
        // Only language 2 has a splash of its own. Languages 1 and 3 use the English one, and so
        // does 8, a number past the four entries of the language dialog.
        const struct {
            int language;
            const char* picture;
        } cases[] = {{0, "splash_en.png"},
                     {1, "splash_en.png"},
                     {2, "splash_fr.png"},
                     {3, "splash_en.png"},
                     {8, "splash_en.png"}};
        for (const auto& c : cases) {
            SetLanguage(c.language);
            SplashForm splash;
            if (AssetPath(QStringLiteral("bmp/splash_en.png")).isEmpty()) {
                // QSKIP leaves the whole test, so without the pictures the tick part further down
                // is not run either.
                QSKIP("the pictures are not in the share folder");
            }
            QVERIFY2(splash.PicturePath().endsWith(QLatin1String(c.picture)),
                     qPrintable(splash.PicturePath()));
        }
        SetLanguage(0);
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        SplashForm splash;
        splash.ShowCentredOn(&owner);
        QVERIFY(splash.isVisible());
        // The ticks are given by hand, so the test does not wait for real time. The loop covers
        // ticks 1 to 6, which leave the splash up; the call after it is the seventh.
        for (int tick = 1; tick <= 6; ++tick) {
            splash.OnTick();
            QVERIFY(splash.isVisible());
        }
        splash.OnTick();
        QVERIFY(!splash.isVisible());
        // The tick that hides the splash is counted as well, hence 7 and not 6.
        QCOMPARE(splash.Ticks(), 7);
    }

    void picturesByLanguageAndSetting() {
        if (AssetPath(QStringLiteral("bmp/splash_en.png")).isEmpty()) {
            QSKIP("the pictures are not in the share folder");
        }
        // help[i] belongs to languages[i]. Language 9 does not exist and has to fall back on the
        // English picture instead of giving an empty path.
        const char* const help[] = {"search_help_en", "search_help_pl", "search_help_fr",
                                    "search_help_it", "search_help_en"};
        const int languages[] = {0, 1, 2, 3, 9};
        for (int i = 0; i < 5; ++i) {
            QVERIFY(SearchHelpPicture(languages[i])
                        .endsWith(QLatin1String(help[i]) + QStringLiteral(".png")));
        }
        // Settings 0, 1 and 2 each name a background. Values outside that range, here 3 and -1,
        // fall back on yellow, the same as 0.
        const char* const backgrounds[] = {"yellow", "blue", "pink", "yellow", "yellow"};
        const int settings[] = {0, 1, 2, 3, -1};
        for (int i = 0; i < 5; ++i) {
            QVERIFY(
                ViewerBackgroundPicture(settings[i])
                    .endsWith(
                        QStringLiteral("background_%1.png").arg(QLatin1String(backgrounds[i]))));
        }
        // The viewer's paper: 4 pixels per millimetre, a strong line every 5 mm, thin every 1 mm.
        const QImage paper(ViewerBackgroundPicture(0));
        // A file that cannot be read leaves a null image, whose pixels must not be asked for, so
        // this check comes first.
        QVERIFY(!paper.isNull());
        // The row y = 2 lies between two horizontal lines, so only the vertical ones count: x = 2
        // is inside a square, x = 4 is the line at 1 mm and x = 20 the one at 5 mm.
        const QRgb background = paper.pixel(2, 2);
        const QRgb thin = paper.pixel(4, 2);
        const QRgb strong = paper.pixel(20, 2);
        QVERIFY(background != thin && thin != strong && background != strong);
        // The pattern has to repeat: x = 24 is 6 mm and thin, x = 40 is 10 mm and strong. The
        // point (2, 40) checks a horizontal line, and (22, 22) lies between the lines at 20 and 24
        // on both axes.
        QCOMPARE(paper.pixel(24, 2), thin);
        QCOMPARE(paper.pixel(40, 2), strong);
        QCOMPARE(paper.pixel(2, 40), strong);
        QCOMPARE(paper.pixel(22, 22), background);
    }

    void databaseViewDialog_data() {
        // The first two columns are the texts put into the settings, the last two the buttons
        // expected to be checked. Qt Test calls a slot ending in _data first and then repeats the
        // test of the same name for each row.
        QTest::addColumn<QString>("storedSize");
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<bool>("size9");
        QTest::addColumn<bool>("arial");
        QTest::newRow("9 Arial") << "9"
                                 << "0" << true << true;
        QTest::newRow("10 Times") << "10"
                                  << "1" << false << false;
        // The preset is what the lists show: a fresh profile's lists use 9 and Arial.
        QTest::newRow("missing") << QString() << QString() << true << true;
        QTest::newRow("odd values") << "12"
                                    << "5" << true << true;
        // An unknown size is settled by the type: 12 becomes 10 with Times, while the row above
        // shows 12 becoming 9 with Arial. An unknown type such as 5 counts as Arial.
        QTest::newRow("odd size, Times") << "12"
                                         << "1" << false << false;
    }
    void databaseViewDialog() {
        QFETCH(QString, storedSize);
        QFETCH(QString, storedType);
        QFETCH(bool, size9);
        QFETCH(bool, arial);
        // Values stored by an earlier row would otherwise still be there, and the row "missing"
        // would not test missing values.
        QFile::remove(SettingsFilePath());
        // isNull() and not isEmpty(): only a row built with QString() leaves the settings
        // unwritten, while an empty text would be stored as a value.
        if (!storedSize.isNull()) {
            AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("db_font_size"),
                                         storedSize);
            AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("db_font_type"),
                                         storedType);
        }
        DBViewForm form;
        QCOMPARE(form.windowTitle(), Text(379));
        QCOMPARE(form.Size9()->isChecked(), size9);
        QCOMPARE(form.Size10()->isChecked(), !size9);
        QCOMPARE(form.Arial()->isChecked(), arial);
        QCOMPARE(form.Times()->isChecked(), !arial);
        // The opposite choice is stored on OK (the note to restart closes itself).
        (size9 ? form.Size10() : form.Size9())->setChecked(true);
        (arial ? form.Times() : form.Arial())->setChecked(true);
        form.accept();
        QCOMPARE(ReadUserSettings(kSettingDBFontSize), size9 ? 10 : 9);
        QCOMPARE(ReadUserSettings(kSettingDBFontType), arial ? 1 : 0);
    }

    void listFontFromTheStoredValues() {
        // A size other than 9 or 10 is replaced by a preset that depends on the type: 9.0 points
        // for Arial, 10.6 for Times. Times is also drawn larger for the same stored size: 9 gives
        // 10.0 points and 10 gives 10.6.
        const struct {
            int size;
            int type;
            const char* family;
            double points;
        } cases[] = {{9, 0, "Arial", 9.0},
                     {10, 0, "Arial", 10.0},
                     {0, 0, "Arial", 9.0},
                     {14, 0, "Arial", 9.0},
                     {9, 1, "Times New Roman", 10.0},
                     {10, 1, "Times New Roman", 10.6},
                     {0, 1, "Times New Roman", 10.6}};
        for (const auto& c : cases) {
            const QFont font = DBListFont(c.size, c.type);
            QCOMPARE(font.family(), QLatin1String(c.family));
            // QCOMPARE compares doubles with a small tolerance, so 10.6 need not come back bit for
            // bit.
            QCOMPARE(font.pointSizeF(), c.points);
        }
    }

    void timerActsOnTheHandOverFlagsInOrder() {
        DBFormBis window;
        window.show();
        QSignalSpy chosen(&window, &DBForm::externFileChosen);
        QCOMPARE(window.ServerPortNumber(), 3970);
        QCOMPARE(window.MainFolder(), ProgramFolder());
        QVERIFY(QFileInfo(ProgramFolder() + QStringLiteral("/temp_ana")).isDir());
        QVERIFY(QFileInfo(ProgramFolder() + QStringLiteral("/temp_data")).isDir());
        QVERIFY(!ReadInstallPath().isEmpty());

        // Nothing pending.
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverNone));

        // A hand-over being handled: nothing else this tick.
        g_nExternFileOpen = 2;
        g_nShowMaximalizeWindow = 1;
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverBusy));
        // The request to show the window is still 1. A busy tick leaves it untouched, so a later
        // tick can serve it.
        QCOMPARE(g_nShowMaximalizeWindow.load(), 1);

        // While a recording is saved, a file request is dropped.
        g_nExternFileOpen = 1;
        g_nShowMaximalizeWindow = 0;
        g_nSaveEcg = 1;
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverDropped));
        // A dropped request goes back to 0. A handled one becomes 3, as the steps below show.
        QCOMPARE(g_nExternFileOpen.load(), 0);
        g_nSaveEcg = 0;

        // Bring to front comes before a file, maximised.
        g_nShowMaximalizeWindow = 1;
        g_nExternFileOpen = 1;
        PostHandedOverFile(QString(300, QLatin1Char('k')));
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverShowWindow));
        // One tick serves one request: the window request is marked 3 while the file request stays
        // at 1 for the next tick.
        QCOMPARE(g_nShowMaximalizeWindow.load(), 3);
        QCOMPARE(g_nExternFileOpen.load(), 1);
        QVERIFY(window.isMaximized());

        // The file: its name is cut to 250 characters; no such file, so the message names it
        // and nothing is asked.
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverOpenFile));
        QCOMPARE(g_nExternFileOpen.load(), 3);
        QCOMPARE(g_strAppArgument, QString(250, QLatin1Char('k')));
        // The answer is 0 as long as no question was asked; firstShowRunsItsStepsInOrder() reads
        // it the same way.
        QCOMPARE(window.LastOpenAnswer(), 0);
        QCOMPARE(chosen.count(), 0);

        // A readable file: the question names it and closes itself (Cancel).
        const QString exam = window.MainFolder() + QStringLiteral("/exam 1.scp");
        QFile file(exam);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SCP");
        // Closing writes the buffered bytes out, so the file is complete before its name is handed
        // over.
        file.close();
        PostHandedOverFile(exam);
        g_nExternFileOpen = 1;
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverOpenFile));
        QCOMPARE(window.LastOpenAnswer(), int(QMessageBox::Cancel));
        QCOMPARE(chosen.count(), 0);
        // A flag without a file name asks nothing.
        g_nExternFileOpen = 1;
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverOpenFile));
        // A request without a name is marked as handled too. If it stayed at 1, the next ticks
        // would take it up again instead of returning to kHandOverNone.
        QCOMPARE(g_nExternFileOpen.load(), 3);
        QCOMPARE(window.LastOpenAnswer(), int(QMessageBox::Cancel));
        QVERIFY(window.isVisible());
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverNone));
        g_nAppExit = 1;
    }

    void handedOverFileAnsweredYesOrNoGoesToTheViewer() {
        // The viewer's messages: the file handed over with No opens in the viewer, which finds
        // no examination in it.
        QStringList viewerMessages;
        // The hook collects the texts in a local list, so it has to be taken out again before that
        // list goes out of scope.
        SetFormMessageHook([&viewerMessages](QWidget*, const QString& text, const QString&) {
            viewerMessages << text;
        });
        CHookedWindow window;
        window.show();
        // Before the first show's steps have run: the handed-over file is opened once.
        QSignalSpy chosen(&window, &DBForm::externFileChosen);
        const QString exam = window.MainFolder() + QStringLiteral("/exam.scp");
        QFile file(exam);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SCP");
        file.close();
        for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
            PostHandedOverFile(exam);
            g_nExternFileOpen = 1;
            // Armed before the tick, because HandOverTick() comes back only after its question has
            // been answered.
            AnswerNextBox(answer);
            QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverOpenFile));
            QCOMPARE(window.LastOpenAnswer(), int(answer));
        }
        // Yes and No both send the signal, and its second argument tells them apart: true for Yes,
        // false for No. Cancel sends nothing, as the test before this one checks.
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(0).at(0).toString(), exam);
        QCOMPARE(chosen.at(0).at(1).toBool(), true);
        QCOMPARE(chosen.at(1).at(1).toBool(), false);
        QCOMPARE(viewerMessages, QStringList{Text(55)});
        SetFormMessageHook({});
        // A running live view is closed before the file is opened.
        QCOMPARE(window.m_calls.count(QStringLiteral("CloseLiveView")), 2);
        // While a recording is saved only the viewer is shown.
        g_nSaveEcg = 1;
        g_nExternFileOpen = 1;
        QCOMPARE(window.HandOverTick(), int(DBForm::kHandOverDropped));
        QVERIFY(window.m_calls.contains(QStringLiteral("ShowViewer")));
        QCOMPARE(chosen.count(), 2);
        g_nSaveEcg = 0;
        g_nAppExit = 1;
    }

    void firstShowRunsItsStepsInOrder_data() {
        // logins and telvora are written to the settings as text, argument is the file named at
        // the start, and calls is the exact list of hooks expected, order included.
        QTest::addColumn<QString>("logins");
        QTest::addColumn<QString>("telvora");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("asked");
        // clang-format off
        QTest::newRow("plain")    << "0" << "0" << ""           << true
                                  << QStringList{"DeleteOldPdfFiles"} << false;
        QTest::newRow("login")    << "1" << "0" << ""           << false
                                  << QStringList{"DeleteOldPdfFiles", "RunLogin"} << false;
        QTest::newRow("argument") << "0" << "0" << "a.scp"      << true
                                  << QStringList{"DeleteOldPdfFiles"} << true;
        // The import hook is set in each row but runs only here, where the Telvora setting is not
        // 0. It has to come before the old PDF files are deleted.
        QTest::newRow("practice software imported") << "0" << "2" << "a.scp" << true
                                  << QStringList{"Import", "DeleteOldPdfFiles"} << false;
        // clang-format on
    }
    void firstShowRunsItsStepsInOrder() {
        QFETCH(QString, logins);
        QFETCH(QString, telvora);
        QFETCH(QString, argument);
        QFETCH(bool, splash);
        QFETCH(QStringList, calls);
        QFETCH(bool, asked);
        // The settings and the argument have to be in place before the window is shown, since the
        // first show acts on them.
        AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("logins"), logins);
        AppSettingsStore().WriteText(QStringLiteral("Telvora"), QStringLiteral("on"), telvora);
        // The argument names a file that exists (a missing one is reported, not asked about).
        if (!argument.isEmpty()) {
            argument = ProgramFolder() + QLatin1Char('/') + argument;
            QFile file(argument);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("SCP");
        }
        g_strAppArgument = argument;
        // The practice software hands a patient over; then the argument is not opened.
        CHookedWindow window(1);
        QVERIFY(window.m_calls.isEmpty());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The steps run from the event loop after the show. 300 ms leaves room for the question
        // about the file, which closes itself after the 50 ms set in initTestCase().
        QTest::qWait(300);
        QCOMPARE(window.Splash()->isVisible(), splash);
        QCOMPARE(window.m_calls, calls);
        QCOMPARE(window.LastOpenAnswer() != 0, asked);
        // The steps run once, not at every show.
        window.hide();
        window.show();
        QTest::qWait(100);
        QCOMPARE(window.m_calls, calls);
        // init() restores neither these settings nor the argument or g_nLogins, so they are put
        // back here; a login left on would change the next row.
        g_strAppArgument.clear();
        AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("logins"), "0");
        AppSettingsStore().WriteText(QStringLiteral("Telvora"), QStringLiteral("on"), "0");
        g_nLogins = 0;
        g_nAppExit = 1;
    }

    void exitQuestionAnsweredNoKeepsTheWindow() {
        DBFormBis window;
        window.show();
        // The question closes itself with No.
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(g_nAppExit.load(), 0);
        // Yes ends the program: the stores close and every thread is told.
        g_nShowOnline = 1;
        AnswerNextBox(QMessageBox::Yes);
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(g_nAppExit.load(), 1);
        QCOMPARE(g_nShowOnline.load(), 0);

        // Once the program is ending there is no question.
        CHookedWindow ending;
        ending.show();
        ending.close();
        QVERIFY(!ending.isVisible());
        QVERIFY(ending.m_calls.contains(QStringLiteral("CloseNetworkStores")));
        // The closing tells the active link to end and waits until its thread lets the port go.
        const qsizetype end = ending.m_calls.indexOf(QStringLiteral("EndLink"));
        // indexOf() gives -1 for a missing entry, and mid(0) would then compare the whole list, so
        // the position is checked first.
        QVERIFY(end >= 0);
        // Three looks find the port held and the fourth finds it free. As nothing else may follow
        // EndLink, CloseNetworkStores has to come before it.
        QCOMPARE(ending.m_calls.mid(end + 1), QStringList(4, QStringLiteral("LinkBusy")));
    }

    void weeklyBackupFlagIsSetByTheWindowOnce() {
        // With no settings file there is no record of an earlier backup, so the first window has
        // to raise the flag.
        QFile::remove(SettingsFilePath());
        g_nDBCopy = 0;
        {
            DBFormBis window;
            QCOMPARE(g_nDBCopy.load(), 1);
        }
        // The first window is gone and the flag lowered by hand, so what keeps the second window
        // from raising it again must have been kept outside the window object.
        g_nDBCopy = 0;
        {
            DBFormBis window;
            QCOMPARE(g_nDBCopy.load(), 0);
        }
        g_nAppExit = 1;
    }
};

// QTEST_MAIN supplies main() with the QApplication that widgets need. The .moc include after it
// holds the meta-object code for the Q_OBJECT class defined in this source file; without it the
// program does not link.
QTEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
