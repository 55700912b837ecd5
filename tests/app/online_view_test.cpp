// The online view and its windows, offscreen: the live sweep from the demo's simulated unit on
// a pseudo-terminal (12 leads in two columns at 25 mm/s, the heart rate), an Auto recording
// started with Start and saved into a folder store, the connection window in its states ("Ok"
// keeps it hidden for the rest of the request), the progress window for Auto, Manual and a
// break, and the electrode window with electrodes off and back. With QUORVI_SCREENSHOT_DIR set
// the pictures are written there.
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "link/acquisition_core.h"
#include "link/demo_unit.h"
#include "link/forms/connect_state_form.h"
#include "link/forms/inop_form.h"
#include "link/forms/save_exam_progress.h"
#include "link/simulated_unit_stream.h"
#include "link/termios_stream.h"
#include "platform/app_paths.h"
#include "services/acquisition_service.h"
#include "shell/string_table.h"
#include "store_test_support.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "viewer/online_view.h"

namespace {

// Black trace pixels (the grid is light) in a band of the composed picture.
int TracePixels(const QImage& layer, int top, int bottom, int left, int right) {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(layer.height(), bottom); ++y) {
        for (int x = std::max(0, left); x < std::min(layer.width(), right); ++x) {
            count += qGray(layer.pixel(x, y)) < 60 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

class OnlineViewTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QString m_szOut;

    void Keep(QWidget* widget, const QString& name) {
        const QImage image = widget->grab().toImage();
        QVERIFY2(!image.isNull() && image.width() > 50, qPrintable(name));
        QVERIFY(image.save(m_szOut + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    static bool Spin(const std::function<bool()>& condition, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < timeoutMs) {
            QTest::qWait(20);
        }
        return condition();
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
        SetStringTableLanguage(0);
        m_szOut = qEnvironmentVariable("QUORVI_SCREENSHOT_DIR");
        if (m_szOut.isEmpty()) {
            m_szOut = m_dir.filePath(QStringLiteral("shots"));
        }
        QVERIFY(QDir().mkpath(m_szOut));
    }

    // The demo unit through the real serial path: the sweep draws every row, the heart rate
    // shows, and an Auto recording is saved as a resting examination of 10 s.
    void liveSweepAndAutoRecordingFromTheDemoUnit() {
        CDemoUnit unit;
        QCOMPARE(unit.Start(), 1);
        CAcquisitionService core([&]() -> std::unique_ptr<CByteStream> {
            auto port = std::make_unique<CTermiosStream>();
            return port->Open(unit.PortPath()) == 1 ? std::move(port) : nullptr;
        });
        quorvi_test::TempFolder store("online-view");
        vexacore::CPatientBaseLocal patients(nullptr, false);
        vexacore::CExamBaseLocal exams(nullptr);
        patients.SetExamBasePtr(&exams);
        patients.OpenDB(store.Location(), 0);
        exams.OpenDB(store.Location(), 0);
        vexacore::PatientData patient = quorvi_test::MakePatient(u"Nowak", u"Anna", u"123");
        QCOMPARE(patients.AddPatient(&patient), 1);

        COnlineView view(core);
        view.resize(1000, 640);
        view.show();
        core.Start();
        view.StartCommunication(patient, &exams, 1);
        QVERIFY(Spin([&]() { return core.ConnectionState() == 10; }, 10000));
        QVERIFY(Spin([&]() { return view.Sweep().Pen() > 420; }, 10000));
        QVERIFY(!view.ConnectionWindow()->isVisible());
        // The unit beats at 72 per minute.
        const QRegularExpression rate(QStringLiteral("HR: (6[5-9]|7[0-9])$"));
        QVERIFY(Spin([&]() { return rate.match(view.HeartRateText()).hasMatch(); }, 15000));
        // Every row of both columns carries trace near its baseline.
        for (int r = 0; r < 12; ++r) {
            const int base = view.Sweep().Baseline(r);
            const int left = 30 + view.Sweep().RowOffset(r);
            QVERIFY2(TracePixels(view.TraceLayer(), base - 40, base + 40, left, left + 300) > 100,
                     qPrintable(QString::number(r)));
        }
        Keep(&view, QStringLiteral("online_view_12_leads_25mm"));

        QCOMPARE(view.StartButton()->text(), QStringLiteral("Start"));
        view.PressStart();
        QVERIFY(view.ProgressWindow()->isVisible());
        QVERIFY(Spin([&]() { return view.Recorder().RecordedLengthMs() > 3000; }, 8000));
        Keep(&view, QStringLiteral("online_view_auto_recording"));
        QVERIFY(Spin([&]() { return view.Recorder().SaveEcg() == kSaveSaved; }, 15000));
        QCOMPARE(view.StartButton()->text(), Text(115));
        QVERIFY(!view.ProgressWindow()->isVisible());
        QCOMPARE(exams.Records().size(), std::size_t{1});
        QCOMPARE(exams.Records().front().nDuration, 10000);
        QCOMPARE(exams.Records().front().nExamType, int16_t{1});

        QSignalSpy review(&view, &COnlineView::reviewRequested);
        view.PressStart();
        QCOMPARE(review.count(), 1);
        QCOMPARE(review.at(0).at(1).toInt(), exams.Records().front().nExamID);
        core.Stop();
    }

    void connectionWindowStates() {
        ConnectStateForm form;
        struct Case {
            int state;
            int transport;
            QString upper;
            QString lowerStart;
            bool ok;
            bool tryAgain;
            const char* name;
        };
        const Case cases[] = {
            {1, 1, Text(97), QStringLiteral("Please wait"), false, false, "connecting"},
            {-101, 1, Text(97), QStringLiteral("Open COM error."), true, true, "com_error"},
            {-101, 0, Text(97), QStringLiteral("Connection error."), true, true, "bt_error"},
            {-111, 1, QStringLiteral("Connection break"), QStringLiteral("Unknown error"), true,
             true, "setup_failed"},
            {-900, 1, QStringLiteral("Connection break"), QStringLiteral("Signal transmission"),
             true, true, "stream_lost"},
        };
        for (const Case& c : cases) {
            form.SetConTextFields(1, 1, false);
            form.SetConTextFields(c.state, c.transport, false);
            QCOMPARE(form.UpperText(), c.upper);
            QVERIFY2(form.LowerText().startsWith(c.lowerStart), c.name);
            QCOMPARE(form.OkButton()->isEnabled(), c.ok);
            QCOMPARE(form.TryAgainButton()->isEnabled(), c.tryAgain);
            form.show();
            Keep(&form, QStringLiteral("connection_window_") + QLatin1String(c.name));
        }
        // A lost stream during a recording: no new attempt from this window.
        form.SetConTextFields(-900, 1, true);
        QVERIFY(!form.TryAgainButton()->isEnabled());

        // "Ok" hides the window for the rest of the request, whatever state follows.
        form.AllowShowing();
        form.ShowState(-101, 1, false);
        QVERIFY(form.isVisible());
        form.OkButton()->click();
        QVERIFY(!form.isVisible());
        form.ShowState(-900, 1, false);
        form.ShowState(2, 1, false);
        QVERIFY(!form.isVisible());
        form.AllowShowing();  // the next request
        form.ShowState(2, 1, false);
        QVERIFY(form.isVisible());
        form.ShowState(10, 1, false);
        QVERIFY(!form.isVisible());
    }

    // The progress window for Auto and Manual, and after too many lost frames, from real
    // recordings of a fast simulated unit.
    void progressWindowForAutoManualAndBreak() {
        struct Case {
            CRecordingMode mode;
            bool lose;
            const char* name;
        };
        for (const Case c : {Case{CRecordingMode::kAuto, false, "auto"},
                             Case{CRecordingMode::kManual, false, "manual"},
                             Case{CRecordingMode::kManual, true, "break"}}) {
            CAcquisitionCore core([&]() -> std::unique_ptr<CByteStream> {
                recsim::SimOptions options;
                options.dSpeed = 10.0;
                recsim::FaultOptions faults;
                if (c.lose) {
                    faults.lostFrames.push_back({3500, 20});
                }
                return CSimulatedUnitStream::Start(
                    options, faults,
                    std::make_unique<recsim::CSyntheticEcg>(recsim::SignalOptions{}));
            });
            core.SetTiming(CLinkTiming{2, 20000, 400}, CCycleTiming{30, 20, 5});
            quorvi_test::TempFolder store("progress");
            vexacore::CExamBaseLocal exams(nullptr);
            exams.OpenDB(store.Location(), 0);
            vexacore::PatientData patient = quorvi_test::MakePatient(u"Nowak", u"Anna");
            patient.nPatientID = 1;
            CExamRecorder recorder(core.Link());
            core.Start();
            core.RequestConnection();
            QVERIFY(Spin([&]() { return core.ConnectionState() == 10; }, 5000));
            QCOMPARE(recorder.StartRecording(c.mode, &exams, patient, core.Filters()), 1);
            SaveExamProgress progress;
            progress.StartProgress(recorder);
            QCOMPARE(progress.BarShown(), c.mode == CRecordingMode::kAuto);
            QVERIFY(Spin(
                [&]() {
                    recorder.Tick();
                    return c.lose ? !recorder.Recording() : recorder.RecordedLengthMs() > 4000;
                },
                8000));
            progress.ShowProgress(recorder);
            progress.show();
            QVERIFY(progress.LengthText().startsWith(QStringLiteral("Examination length: ")));
            QCOMPARE(progress.LengthText().contains(QStringLiteral("Max: 24 H")),
                     c.mode == CRecordingMode::kManual);
            if (c.lose) {
                QVERIFY(progress.LengthText().contains(
                    QStringLiteral("Error: Saving has been break.")));
                QVERIFY(progress.DetailText().startsWith(QStringLiteral("Signal transmission")));
                QCOMPARE(progress.size(), QSize(562, 161));
            }
            Keep(&progress, QStringLiteral("progress_window_") + QLatin1String(c.name));
            recorder.CloseOnlineView();
            core.Stop();
        }
    }

    // The view learns the connection state and the electrodes from the service's signals: a
    // fast simulated unit with L and C3 off for a while shows the electrode window with them,
    // and hides it when they are connected again.
    void electrodesComeAsTheServicesSignals() {
        CAcquisitionService service([]() -> std::unique_ptr<CByteStream> {
            recsim::SimOptions options;
            options.dSpeed = 10.0;
            recsim::SignalOptions signal;
            signal.electrodeEvents.push_back({2500, 10000, 0x88, false});
            return CSimulatedUnitStream::Start(options, recsim::FaultOptions{},
                                               std::make_unique<recsim::CSyntheticEcg>(signal));
        });
        service.SetTiming(CLinkTiming{2, 20000, 400}, CCycleTiming{30, 20, 5});
        QSignalSpy states(&service, &CAcquisitionService::connectionStateChanged);
        quorvi_test::TempFolder store("online-electrodes");
        vexacore::CExamBaseLocal exams(nullptr);
        exams.OpenDB(store.Location(), 0);
        vexacore::PatientData patient = quorvi_test::MakePatient(u"Nowak", u"Anna");
        patient.nPatientID = 1;
        COnlineView view(service);
        view.resize(1000, 640);
        view.show();
        service.Start();
        view.StartCommunication(patient, &exams, 1);
        QVERIFY(
            Spin([&]() { return view.StartButton()->text() == QStringLiteral("Start"); }, 5000));
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last().at(0).toInt(), 10);
        QVERIFY(Spin([&]() { return view.ElectrodeWindow()->isVisible(); }, 5000));
        QVERIFY(view.ElectrodeWindow()->ElectrodeOff(1));   // L
        QVERIFY(view.ElectrodeWindow()->ElectrodeOff(5));   // C3
        QVERIFY(!view.ElectrodeWindow()->ElectrodeOff(0));  // R
        QVERIFY(Spin([&]() { return !view.ElectrodeWindow()->isVisible(); }, 5000));
        view.CloseOnlineView();
        service.Stop();
    }

    void electrodeWindowShowsElectrodesOffAndBack() {
        InopForm form;
        // L (high bit 7), C3 (high bit 3) and R (low bit 6) off.
        const auto status = static_cast<uint16_t>(0x80 | 0x40 | (0x88 << 8));
        form.ShowInop(status);
        QVERIFY(form.isVisible());
        QVERIFY(form.ElectrodeOff(0) && form.ElectrodeOff(1) && form.ElectrodeOff(5));
        QVERIFY(!form.ElectrodeOff(2) && !form.ElectrodeOff(8));
        Keep(&form, QStringLiteral("electrode_window_off"));
        // Closed by the user, it stays closed while the watched bits stay the same.
        form.close();
        QVERIFY(!form.isVisible());
        form.ShowInop(status);
        QVERIFY(!form.isVisible());
        // F comes off too: the watched bits changed, the window returns.
        form.ShowInop(static_cast<uint16_t>(status | 0x4000));
        QVERIFY(form.isVisible());
        QVERIFY(form.ElectrodeOff(2));
        // All back on.
        form.ShowInop(0x80);
        for (int i = 0; i < 9; ++i) {
            QVERIFY(!form.ElectrodeOff(i));
        }
        Keep(&form, QStringLiteral("electrode_window_connected"));
    }
};

QTEST_MAIN(OnlineViewTest)
#include "online_view_test.moc"
