// Renders the main window's Settings menu, the language dialog, the About box and the splash
// window with its version in the four languages (offscreen) and checks that each picture shows
// the language's captions. With QUORVI_SCREENSHOT_DIR set, the pictures are also written there
// (scripts/screenshots writes docs/screenshots this way). The main window itself is pictured with
// its stores and patients by the store window's screenshots (store_main_window_*.png).
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "compose/main_window.h"
#include "platform/app_paths.h"
#include "platform/shared_flags.h"
#include "shell/about_form.h"
#include "shell/language.h"
#include "shell/language_form.h"
#include "shell/splash_form.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"

class ShellScreenshotsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QString m_szOut;

    void Keep(QWidget* pWidget, const QString& name) {
        const QImage image = pWidget->grab().toImage();
        QVERIFY2(!image.isNull() && image.width() > 50 && image.height() > 50, qPrintable(name));
        QVERIFY(image.save(m_szOut + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
        m_szOut = qEnvironmentVariable("QUORVI_SCREENSHOT_DIR");
        if (m_szOut.isEmpty()) {
            m_szOut = m_dir.filePath(QStringLiteral("shots"));
        }
        QVERIFY(QDir().mkpath(m_szOut));
    }

    void windowsInEveryLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("English") << 0 << "en";
        QTest::newRow("Polish") << 1 << "pl";
        QTest::newRow("French") << 2 << "fr";
        QTest::newRow("Italian") << 3 << "it";
    }
    void windowsInEveryLanguage() {
        QFETCH(int, language);
        QFETCH(QString, suffix);
        // The window reads the stored language when it is built.
        SaveUserSettings(kSettingLanguage, language);
        SetLanguage(language);
        g_nAppExit = 1;
        DBFormBis window;
        window.resize(1000, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.SettingsMenu()->title(), TextIn(language, 13));

        QMenu* pMenu = window.SettingsMenu();
        pMenu->popup(window.mapToGlobal(QPoint(120, 20)));
        QTest::qWait(50);
        Keep(pMenu, QStringLiteral("settings_menu_") + suffix);
        pMenu->hide();

        LanguageForm languageForm(&window);
        languageForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&languageForm));
        QCOMPARE(languageForm.windowTitle(), TextIn(language, 75));
        Keep(&languageForm, QStringLiteral("language_dialog_") + suffix);

        AboutForm about(&window);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), TextIn(language, 42));
        Keep(&about, QStringLiteral("about_box_") + suffix);

        SplashForm splash;
        splash.ShowCentredOn(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        Keep(&splash, QStringLiteral("splash_") + suffix);
        SetLanguage(0);
    }
};

QTEST_MAIN(ShellScreenshotsTest)
#include "shell_screenshots_test.moc"
