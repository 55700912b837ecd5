// The program's main window starts, shows its title and closes cleanly.
#include <QProcess>
#include <QTest>

#include "compose/main_window.h"
#include "platform/shared_flags.h"

class MainWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void showsTitle() {
        DBFormBis window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle().left(15), QStringLiteral("Quorvi PC Base "));
        // The program is ending: the window closes without the exit question.
        g_nAppExit = 1;
        window.close();
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
