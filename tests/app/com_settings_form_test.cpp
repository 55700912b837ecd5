// The communication settings window offscreen: the serial ports with the demo's simulated unit,
// "Bluetooth is turned off" and the real search on this machine, a connection test against a
// port where nothing answers (text 71 within 20 s) and against the demo unit (text 243), OK
// with another port makes the communication thread reconnect to it, and Cancel writes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "link/demo_unit.h"
#include "link/forms/com_settings_form.h"
#include "link/qt/link_opener.h"
#include "platform/app_paths.h"
#include "recorder_sim/recorder_sim.h"
#include "services/acquisition_service.h"
#include "shell/string_table.h"
#include "vexacore/settings.h"

// Qt Test runs the private slots in order. Each test builds its own memory store, opener and form,
// so no settings pass between tests; what they share is the temporary folder, the language and the
// static list of extra ports, which cleanup() empties. Form and core are driven through direct
// calls, and Spin() keeps the event loop turning while background work finishes.
class ComSettingsFormTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QString m_szOut;

    // A failing QVERIFY returns from Keep() alone: the test is marked as failed, yet the caller
    // runs on to its next line.
    void Keep(QWidget* widget, const QString& name) {
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_szOut + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Polls every 20 ms. qWait() processes events, without which results delivered to the UI
    // thread would not arrive and Busy() could not clear. The condition is read once more at the
    // end, so one that comes true during the last wait still counts.
    static bool Spin(const std::function<bool()>& condition, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < timeoutMs) {
            QTest::qWait(20);
        }
        return condition();
    }
    static ComPortStruct Listed(const std::string& path, const char* description) {
        ComPortStruct port;
        port.m_szSystemLocation = QString::fromStdString(path);
        // Drops the five characters of "/dev/": "/dev/pts/3" gets the port name "pts/3", while the
        // full path stays the system location that IndexOf() searches for.
        port.m_szPortName = port.m_szSystemLocation.mid(5);
        port.m_szDescription = QString::fromLatin1(description);
        return port;
    }
    static int IndexOf(QComboBox* box, const std::string& path) {
        // findData() gives -1 for a path that is not in the list, and setCurrentIndex(-1) would
        // then clear the selection without an error.
        return box->findData(QString::fromStdString(path));
    }
    static void StoreComChoice(vexacore::CSettingsStore& store, const std::string& path) {
        // Both values are stored as text. Without them the form opens with the Bluetooth
        // transport, which realSearchShowsTheAdapterText() relies on.
        store.WriteValue(u"Communication", u"ConnectType", u"1");
        store.WriteValue(u"Communication", u"PortName",
                         QString::fromStdString(path).toStdU16String());
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
        SetStringTableLanguage(0);
        // Pictures survive the run only with this variable set, because the fallback folder lies
        // inside m_dir and is deleted with it.
        m_szOut = qEnvironmentVariable("QUORVI_SCREENSHOT_DIR");
        if (m_szOut.isEmpty()) {
            m_szOut = m_dir.filePath(QStringLiteral("shots"));
        }
        QVERIFY(QDir().mkpath(m_szOut));
    }
    // Runs after each test, also after one that failed and returned early. The extra ports belong
    // to the class and not to a form, so without this the next test would list ports of units that
    // no longer exist.
    void cleanup() { CComPortList::ClearExtraPorts(); }

    void portsAndBluetoothTexts() {
        CDemoUnit unit;
        QCOMPARE(unit.Start(), 1);
        CComPortList::AddExtraPort(Listed(unit.PortPath(), CDemoUnit::kDescription));
        vexacore::CMemorySettingsStore store;
        StoreComChoice(store, unit.PortPath());
        CLinkOpener opener;
        ComSettingsForm form(store, opener, nullptr);
        form.Open();
        form.show();
        const int demo = IndexOf(form.PortList(), unit.PortPath());
        // Checked before the comparison below: with the port missing, demo would be -1 and would
        // equal the index of an empty selection.
        QVERIFY(demo >= 0);
        QCOMPARE(form.PortList()->currentIndex(), demo);  // the stored choice
        QVERIFY(form.PortList()->currentText().contains(QStringLiteral("Simulated ECG unit")));
        QVERIFY(form.ComCheck()->isChecked());
        QVERIFY(form.OkButton()->isEnabled());
        Keep(&form, QStringLiteral("settings_window_ports"));

        // A hand-made result goes straight to the display method, so this part does not depend on
        // the adapter of the machine.
        CBluetoothSearchResult off;
        off.result = -10108;
        form.ShowSearchingResult(off);
        QCOMPARE(form.Message(), Text(261));
        QVERIFY(!form.BtTestButton()->isEnabled());
        Keep(&form, QStringLiteral("settings_window_bluetooth_off"));

        // Two recorders and a phone: three buttons, the phone's greyed, the first recorder chosen.
        form.BtCheck()->click();
        QVERIFY(!form.PortList()->isEnabled());
        CBluetoothSearchResult found;
        found.result = 1;
        found.devices = {{u"Phone", 0x11}, {u"quorvi 1234", 0x22}, {u"QVRSN0815", 0x33}};
        form.ShowSearchingResult(found);
        QCOMPARE(form.Devices().Devices().size(), std::size_t{3});
        // Index 1 is "quorvi 1234". The phone at 0 is passed over, and of the two recorders the
        // earlier one wins, which gives address 0x22 and not 0x33.
        QCOMPARE(form.ChosenDevice(), 1);
        QCOMPARE(form.Choice().m_nBluetoothAddr, uint64_t{0x22});
        form.ChooseDevice(0);  // the phone cannot be chosen
        QCOMPARE(form.ChosenDevice(), 1);
        Keep(&form, QStringLiteral("settings_window_devices"));
    }

    // The search as this machine runs it (no adapter, or one switched off), off the UI thread.
    void realSearchShowsTheAdapterText() {
        vexacore::CMemorySettingsStore store;
        CLinkOpener opener;
        ComSettingsForm form(store, opener, nullptr);
        form.Open();  // transport Bluetooth, no device known: the search starts
        // Busy directly after Open() shows that Open() returned while the search was still
        // running.
        QVERIFY(form.Busy());
        QVERIFY(!form.OkButton()->isEnabled());
        QVERIFY(Spin([&]() { return !form.Busy(); }, 25000));
        // The outcome depends on the machine, so both adapter texts and an empty message pass; the
        // message is printed when it is something else.
        QVERIFY2(
            form.Message() == Text(261) || form.Message() == Text(262) || form.Message().isEmpty(),
            qPrintable(form.Message()));
    }

    void connectionTests() {
        // A port where nothing answers: a pseudo-terminal with no unit behind it.
        recsim::CPseudoTerminal silent;
        QCOMPARE(silent.Open(), 1);
        silent.HoldSlave();
        CDemoUnit unit;
        QCOMPARE(unit.Start(), 1);
        CComPortList::AddExtraPort(Listed(silent.SlavePath(), "nothing"));
        CComPortList::AddExtraPort(Listed(unit.PortPath(), CDemoUnit::kDescription));
        vexacore::CMemorySettingsStore store;
        StoreComChoice(store, silent.SlavePath());
        CLinkOpener opener;
        // The service calls this lambda whenever it needs a link, and it holds the opener by
        // reference. The opener is therefore declared first, so that it is destroyed after the
        // service.
        CAcquisitionService core([&]() { return opener.Open(); });
        core.SetTiming(CLinkTiming{}, CCycleTiming{100, 20, 5});
        ComSettingsForm form(store, opener, &core);
        form.Open();
        core.Start();

        QElapsedTimer timer;
        timer.start();
        form.ComTest();
        // The wait is a little longer than the limit checked next: a test that ends after 20.7 s
        // gets through here but fails at 20500 ms, and one that hangs fails here.
        QVERIFY(Spin([&]() { return !form.Busy(); }, 21000));
        QVERIFY(timer.elapsed() < 20500);
        QCOMPARE(form.Message(), Text(71));
        QVERIFY(form.ComTestButton()->isEnabled());

        // Selecting the port is enough for the test to use it; OK is not pressed and the store
        // still names the silent port.
        form.PortList()->setCurrentIndex(IndexOf(form.PortList(), unit.PortPath()));
        form.ComTest();
        QVERIFY(Spin([&]() { return !form.Busy(); }, 21000));
        QCOMPARE(form.Message(), Text(243));
        core.Stop();
    }

    void okReconnectsAndCancelWritesNothing() {
        CDemoUnit first;
        CDemoUnit second;
        QCOMPARE(first.Start(), 1);
        QCOMPARE(second.Start(), 1);
        CComPortList::AddExtraPort(Listed(first.PortPath(), "first"));
        CComPortList::AddExtraPort(Listed(second.PortPath(), "second"));
        vexacore::CMemorySettingsStore store;
        StoreComChoice(store, first.PortPath());
        CLinkOpener opener;
        CCommunicationSettings initial;
        initial.Load(store);
        // The opener gets the stored choice by hand, because the first connection is made before
        // any form exists that could pass it on.
        opener.SetSettings(initial);
        CAcquisitionService core([&]() { return opener.Open(); });
        core.SetTiming(CLinkTiming{}, CCycleTiming{100, 20, 5});
        core.Start();
        core.RequestConnection();
        // State 10 is what the test takes as connected. The start command counted by the unit
        // itself confirms that the link reached the first port.
        QVERIFY(Spin([&]() { return core.ConnectionState() == 10; }, 10000));
        QVERIFY(first.Stats().nStartCommands.load() >= 1);

        // Cancel after choosing the other port: the stored settings stay as they were.
        {
            ComSettingsForm form(store, opener, &core);
            form.Open();
            form.PortList()->setCurrentIndex(IndexOf(form.PortList(), second.PortPath()));
            form.Cancel();
            // AfterClose() follows Cancel() here and Ok() below, so both ways of closing go
            // through the same sequence before the store is read.
            form.AfterClose();
            const auto values = store.Values();
            CCommunicationSettings after;
            after.Load(store);
            QCOMPARE(after, initial);
            // Exactly 0: choosing a port in the list must not make the thread contact it.
            QCOMPARE(second.Stats().nStartCommands.load(), 0);
        }
        // OK with the other port: stored, and the thread drops the link and streams from it.
        {
            ComSettingsForm form(store, opener, &core);
            form.Open();
            form.PortList()->setCurrentIndex(IndexOf(form.PortList(), second.PortPath()));
            form.Ok();
            form.AfterClose();
            CCommunicationSettings after;
            // Read from the store and not from the form, so the check covers what OK really wrote.
            after.Load(store);
            QCOMPARE(after.m_szPortName,
                     QString::fromStdString(second.PortPath()).toStdU16String());
        }
        core.RequestConnection();
        // The second unit's own counter is awaited before the state, since state 10 alone could
        // still be that of the link to the first unit.
        QVERIFY(Spin([&]() { return second.Stats().nStartCommands.load() >= 1; }, 10000));
        QVERIFY(Spin([&]() { return core.ConnectionState() == 10; }, 10000));
        core.Stop();
    }
};

QTEST_MAIN(ComSettingsFormTest)
#include "com_settings_form_test.moc"
