// The viewer reached from the main window: Examination Review, the comparison, a damaged file
// that ends with the viewer closed, the analysis command, the filter window, and the demo's
// first start, and New Examination through the online view.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "compose/main_window.h"
#include "link/communication_settings.h"
#include "link/demo_unit.h"
#include "link/qt/link_opener.h"
#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "services/acquisition_service.h"
#include "services/analysis_service.h"
#include "services/demo_store.h"
#include "services/store_service.h"
#include "shell/field_text.h"
#include "shell/string_table.h"
#include "store/store_tab_page.h"
#include "store_test_helpers.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/store_paths.h"
#include "viewer/diagnostic_form.h"
#include "viewer/filter_form.h"
#include "viewer/form1.h"
#include "viewer/online_view.h"
#include "viewer/viewer_state.h"

class ViewerMainWindowTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;
    QTemporaryDir m_profile;
    QString m_store;

    static Form1Bis* ViewerOf(DBForm& window) { return window.findChild<Form1Bis*>(); }

    // Chooses the patient of the given row and the examination of the given row.
    static void Choose(DBForm& window, int patientRow, int examRow) {
        CStoreTabPage* tab = window.Tab(0);
        tab->SelectPatientRow(patientRow);
        tab->SelectExamRow(examRow);
    }
    // The row of the patient with this surname.
    static int RowOf(DBForm& window, const QString& surname) {
        CStoreTabPage* tab = window.Tab(0);
        for (int row = 0; row < tab->m_pPatientModel->rowCount(); ++row) {
            tab->SelectPatientRow(row);
            if (FieldQString(window.m_currPatient.szLastName) == surname) {
                return row;
            }
        }
        return -1;
    }

    // Answers the analysis results window once it is shown (modally, when the analysis is back).
    void AnswerResults(std::function<void(DiagnosticForm*)> answer) {
        auto* poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, this, [poll, answer = std::move(answer)] {
            auto* form = qobject_cast<DiagnosticForm*>(QApplication::activeModalWidget());
            if (form != nullptr && form->isVisible()) {
                poll->stop();
                poll->deleteLater();
                answer(form);
            }
        });
        poll->start();
    }

  private Q_SLOTS:
    void initTestCase() {
        qputenv("QUORVI_PROFILE", m_profile.path().toUtf8());
        if (qEnvironmentVariableIsEmpty("QUORVI_MESSAGE_TIMEOUT_MS")) {
            qputenv("QUORVI_MESSAGE_TIMEOUT_MS", "300");
        }
        qputenv("QUORVI_APP_MESSAGE_PORT", "0");
        m_store = m_dir.filePath(QStringLiteral("store"));
        std::string error;
        QCOMPARE(FillDemoStore(m_store.toStdString(), 90, &error), 7);
        AppSettingsStore().WriteValue(u"DBPaths", u"P0", m_store.toStdU16String());
        AppSettingsStore().WriteValue(u"DBPaths", u"N0", u"Demo");
        QDir().mkpath(m_dir.filePath(QStringLiteral("work/temp_ana")));
        QDir::setCurrent(m_dir.filePath(QStringLiteral("work")));
    }

    void reviewComparisonAndReturn() {
        CMessageRecorder messages;
        DBFormBis window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The viewer is made when an examination is first opened, not with the main window.
        QVERIFY(ViewerOf(window) == nullptr);

        Choose(window, RowOf(window, QStringLiteral("Smith")), 0);
        window.OnReview();
        QVERIFY(messages.messages.isEmpty());
        Form1Bis* viewer = ViewerOf(window);
        QVERIFY(viewer != nullptr);
        QVERIFY(viewer->isVisible());
        QVERIFY(!window.isVisible());
        QVERIFY(viewer->Exam(1).IsOpen());
        QVERIFY(viewer->windowTitle().contains(QStringLiteral("Smith")));
        // The data-base button closes the examination and returns.
        viewer->findChild<QPushButton*>(QStringLiteral("dataBaseButton"))->click();
        QVERIFY(!viewer->isVisible());
        QVERIFY(window.isVisible());
        QVERIFY(!viewer->Exam(1).IsOpen());

        // The long recording of the same patient (the other row of the list).
        const int shortExam = window.m_currExam.nExamID;
        Choose(window, RowOf(window, QStringLiteral("Smith")), 1);
        QVERIFY(window.m_currExam.nExamID != shortExam);
        window.OnReview();
        QVERIFY(viewer->Exam(1).IsLong());
        QCOMPARE(viewer->ExamLengthMS(), 90000);
        // The close box returns to the main window too.
        viewer->close();
        QVERIFY(window.isVisible());

        // Two examinations of one patient.
        Choose(window, RowOf(window, QStringLiteral("Kowalska")), 0);
        const vexacore::ExamData first = window.m_currExam;
        Choose(window, RowOf(window, QStringLiteral("Kowalska")), 1);
        window.m_secondExam = first;
        window.m_hooks.fnCompare();
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->m_nComparison, 1);
        QVERIFY(viewer->windowTitle().startsWith(Text(300)));
        viewer->close();
        QVERIFY(messages.messages.isEmpty());
        g_nAppExit = 1;
        window.close();
        g_nAppExit = 0;
    }

    void damagedFileClosesTheViewer() {
        CMessageRecorder messages;
        DBFormBis window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Choose(window, RowOf(window, QStringLiteral("Nowak")), 0);
        const vexacore::ExamData exam = window.m_currExam;
        const std::filesystem::path scp = vexacore::DBFilePath(
            exam.nPatientID, exam.nExamID, m_store.toStdU16String(), vexacore::kFileTypeScp, 0);
        const std::filesystem::path kept = scp.string() + ".kept";
        std::filesystem::copy_file(scp, kept);
        {
            QFile file(QString::fromStdString(scp.string()));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not an ECG");
        }
        window.OnReview();
        QCOMPARE(messages.messages, QStringList{Text(55)});
        Form1Bis* viewer = ViewerOf(window);
        QVERIFY(!viewer->isVisible());
        QVERIFY(window.isVisible());
        QVERIFY(!viewer->Exam(1).IsOpen());
        std::filesystem::remove(scp);
        std::filesystem::rename(kept, scp);
        g_nAppExit = 1;
        window.close();
        g_nAppExit = 0;
    }

    void analysisCommand() {
        CMessageRecorder messages;
        DBFormBis window;
        window.show();
        Choose(window, RowOf(window, QStringLiteral("Kowalska")), 0);
        window.OnReview();
        Form1Bis* viewer = ViewerOf(window);
        QVERIFY(viewer->Exam(1).IsOpen());
        viewer->m_nAnalysisStartChoice = 0;
        viewer->Exam(1).Exam().nAnalysisStart = -1;
        // The command returns at once: the analysis runs on the analysis service, the window
        // shows that it is busy and refuses a second request until the result is back.
        int shownRuns = -1;
        AnswerResults([&](DiagnosticForm* form) {
            shownRuns = form->AnalysesRun();
            form->reject();
        });
        viewer->OnAnalysis();
        QVERIFY(viewer->AnalysisRunning());
        QVERIFY(!viewer->Action("analysis")->isEnabled());
        QCOMPARE(viewer->cursor().shape(), Qt::BusyCursor);
        QVERIFY(!viewer->findChild<QPushButton*>(QStringLiteral("startButton"))->isEnabled());
        if (const QString out = qEnvironmentVariable("QUORVI_SCREENSHOT_DIR"); !out.isEmpty()) {
            QVERIFY(viewer->grab().save(out + QStringLiteral("/viewer_analysis_running.png")));
        }
        viewer->OnAnalysis();  // refused: still the one analysis
        QTRY_COMPARE_WITH_TIMEOUT(shownRuns, 1, 20000);
        QTRY_VERIFY(!viewer->AnalysisRunning());
        QVERIFY(viewer->Action("analysis")->isEnabled());
        QCOMPARE(viewer->cursor().shape(), Qt::ArrowCursor);
        QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join(QLatin1Char('|'))));
        const vexacore::ecg_scp_data& scp = viewer->Exam(1).Scp();
        QVERIFY(scp.statements.count > 0);
        QVERIFY(!scp.globalMeasurements.qrs.empty());
        // 60 beats per minute: an RR interval near one second.
        QVERIFY(std::abs(scp.globalMeasurements.averageRR - 1000) < 60);

        // Shorter than 10 seconds is refused with its message: a 10 s examination is not.
        viewer->m_nAnalysisStartChoice = 2;  // the dialog cancelled: nothing happens
        viewer->Exam(1).Exam().nAnalysisStart = -1;
        viewer->OnAnalysis();
        QVERIFY(messages.messages.isEmpty());
        viewer->close();
        g_nAppExit = 1;
        window.close();
        g_nAppExit = 0;
    }

    // The analysis window from the viewer: analysed and saved, the examination closed and opened
    // again shows the saved analysis without a new run; the store's record says analysed.
    void analysisSavedAndShownAgain() {
        CMessageRecorder messages;
        DBFormBis window;
        window.show();
        int runs = -1;
        QString firstRow;
        auto answer = [&](bool bSave) {
            runs = -1;
            AnswerResults([&, bSave](DiagnosticForm* form) {
                runs = form->AnalysesRun();
                firstRow = form->TextList()->item(0, 0)->text();
                if (bSave) {
                    form->TextList()->item(0, 0)->setText(QStringLiteral("Read by Dr Nowak"));
                    form->SaveButton()->click();
                } else {
                    form->reject();
                }
            });
        };
        Choose(window, RowOf(window, QStringLiteral("Kowalska")), 0);
        window.OnReview();
        Form1Bis* viewer = ViewerOf(window);
        QVERIFY(viewer->Exam(1).IsOpen());
        viewer->m_nAnalysisStartChoice = 0;
        viewer->Exam(1).Exam().nAnalysisStart = -1;
        answer(true);
        viewer->OnAnalysis();
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 20000);
        QTRY_VERIFY(!viewer->AnalysisRunning());
        QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join(QLatin1Char('|'))));
        const int examNumber = viewer->Exam(1).Exam().nExamID;
        viewer->close();

        Choose(window, RowOf(window, QStringLiteral("Kowalska")), 0);
        window.OnReview();
        viewer = ViewerOf(window);
        QVERIFY(viewer->Exam(1).IsOpen());
        QCOMPARE(viewer->Exam(1).Exam().nExamID, examNumber);
        QCOMPARE(viewer->Exam(1).Exam().nAnalysisState, int16_t{1});
        QVERIFY(viewer->Exam(1).Exam().nAnalysisStart >= 0);
        answer(false);
        viewer->OnAnalysis();
        QCOMPARE(runs, 0);  // the stored analysis: shown at once, nothing handed over
        QVERIFY(!viewer->AnalysisRunning());
        QCOMPARE(firstRow, QStringLiteral("Read by Dr Nowak"));
        QCOMPARE(int(viewer->Exam(1).Scp().statements.reportType), 1);
        viewer->close();
        g_nAppExit = 1;
        window.close();
        g_nAppExit = 0;
    }

    // An analysis still running when its examination is closed, or when the whole window goes,
    // reports to nobody: no results window, no call into a window that is gone.
    void analysisOutlivedByItsWindow() {
        CMessageRecorder messages;
        CAnalysisService analysis;
        analysis.SetAnalysisFileFolder(AnalysisFileFolder());
        QSignalSpy finished(&analysis, &CAnalysisService::AnalysisFinished);
        bool bShown = false;
        AnswerResults([&](DiagnosticForm* form) {
            bShown = true;
            form->reject();
        });
        {
            CStoreService store;
            DBFormBis window(store, &analysis);
            window.show();
            Choose(window, RowOf(window, QStringLiteral("Kowalska")), 1);
            window.OnReview();
            Form1Bis* viewer = ViewerOf(window);
            QVERIFY(viewer->Exam(1).IsOpen());
            viewer->m_nAnalysisStartChoice = 0;
            viewer->Exam(1).Exam().nAnalysisStart = -1;
            viewer->OnAnalysis();
            QVERIFY(viewer->AnalysisRunning());
            viewer->close();  // the examination closes with it
            QVERIFY(!viewer->AnalysisRunning());
            QVERIFY(viewer->Action("analysis")->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
            QTest::qWait(50);
            QVERIFY(!bShown);

            // Again, and the main window with the viewer goes before the result is back.
            Choose(window, RowOf(window, QStringLiteral("Kowalska")), 1);
            window.OnReview();
            viewer = ViewerOf(window);
            viewer->m_nAnalysisStartChoice = 0;
            viewer->Exam(1).Exam().nAnalysisStart = -1;
            viewer->OnAnalysis();
            QVERIFY(viewer->AnalysisRunning());
            g_nAppExit = 1;
            window.close();
        }
        g_nAppExit = 0;
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QTest::qWait(50);
        QVERIFY(!bShown);
        QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join(QLatin1Char('|'))));
    }

    void filterWindow() {
        CMessageRecorder messages;
        FilterForm form;
        // Review: the examination's filters, nothing to change.
        vexacore::online_sig_filters exam{5, 150, 60};
        form.SetFilterStrings(true, &exam);
        QCOMPARE(form.IsolineBox()->currentIndex(), 1);
        QCOMPARE(form.LowPassBox()->currentIndex(), 3);
        QVERIFY(form.Mains60Box()->isChecked());
        QVERIFY(!form.IsolineBox()->isEnabled());
        QVERIFY(form.SetButton()->isHidden());
        // Online without an acquisition: the settings shown, Set disabled.
        form.SetFilterStrings(false, nullptr);
        QVERIFY(!form.SetButton()->isHidden());
        QVERIFY(!form.SetButton()->isEnabled());
        // Set: stored, the hand-shake raised, the timer stops once the recorder answered.
        std::atomic<int32_t> flag{0};
        form.SetChangeFiltersFlag(&flag);
        form.Mains50Box()->click();
        form.Mains60Box()->click();
        QVERIFY(!form.Mains50Box()->isChecked());
        QSignalSpy changed(&form, &FilterForm::filtersChanged);
        form.OnSet();
        QCOMPARE(flag.load(), 1);
        QCOMPARE(form.CurrentFilters().mains, 60);
        QCOMPARE(AppSettingsStore().ReadValue(u"Filters", u"power_supply_filter").value(),
                 std::u16string(u"60"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(form.TimerRunning());
        flag = 3;
        QTRY_VERIFY_WITH_TIMEOUT(!form.TimerRunning(), 2000);
        QVERIFY(messages.messages.isEmpty());
        // Without the acknowledgement: after 100 ticks one message.
        flag = 0;
        form.OnSet();
        QTRY_VERIFY_WITH_TIMEOUT(!form.TimerRunning(), 12000);
        QCOMPARE(form.Ticks(), 100);
        QCOMPARE(messages.messages, QStringList{QStringLiteral("Setting filter error 5329")});
    }

    // New Examination against the demo unit on a pseudo-terminal: the live view, an Auto
    // recording saved into the store, and Examination Review opening what was recorded; with
    // the acquisition service and link opener built outside the window as the program does,
    // and with the pair the window makes for itself.
    void newExaminationRecordsAndReviews_data() {
        QTest::addColumn<bool>("bProgramsLink");
        QTest::newRow("the program's service") << true;
        QTest::newRow("the window's own") << false;
    }
    void newExaminationRecordsAndReviews() {
        QFETCH(bool, bProgramsLink);
        CDemoUnit unit;
        QCOMPARE(unit.Start(), 1);
        CCommunicationSettings settings;
        settings.m_nConnectType = 1;
        settings.m_szPortName = QString::fromStdString(unit.PortPath()).toStdU16String();
        QVERIFY(settings.Save(AppSettingsStore()));
        CMessageRecorder messages;
        CLinkOpener opener;
        opener.SetSettings(settings);
        CAcquisitionService acquisition([&opener]() { return opener.Open(); });
        CStoreService store;
        std::unique_ptr<DBFormBis> made =
            bProgramsLink
                ? std::make_unique<DBFormBis>(store, nullptr, CRecordingLink{&acquisition, &opener})
                : std::make_unique<DBFormBis>();
        DBFormBis& window = *made;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Choose(window, RowOf(window, QStringLiteral("Smith")), 0);
        const std::size_t before = window.ExamBase(window.CurrentSlot())->Records().size();
        window.OnNewExam();
        auto* online = window.findChild<QWidget*>(QStringLiteral("OnlineWindow"));
        QVERIFY(online != nullptr && online->isVisible());
        QVERIFY(!window.isVisible());
        auto* view = online->findChild<COnlineView*>();
        QVERIFY(view != nullptr);
        QCOMPARE(acquisition.IsRunning(), bProgramsLink);
        // The unit beats at 72 per minute.
        const QRegularExpression rate(QStringLiteral("HR: (6[5-9]|7[0-9])$"));
        QTRY_VERIFY_WITH_TIMEOUT(rate.match(view->HeartRateText()).hasMatch(), 20000);
        if (!qEnvironmentVariableIsEmpty("QUORVI_SCREENSHOT_DIR")) {
            online->grab().save(qEnvironmentVariable("QUORVI_SCREENSHOT_DIR") +
                                QStringLiteral("/online_window_from_main_window.png"));
        }
        view->PressStart();
        QTRY_VERIFY_WITH_TIMEOUT(view->Recorder().SaveEcg() == kSaveSaved, 20000);
        QCOMPARE(window.ExamBase(window.CurrentSlot())->Records().size(), before + 1);
        view->PressStart();  // Examination Review
        QTRY_VERIFY_WITH_TIMEOUT(ViewerOf(window) != nullptr && ViewerOf(window)->isVisible(),
                                 5000);
        Form1Bis* viewer = ViewerOf(window);
        QVERIFY(!online->isVisible());
        QVERIFY(viewer->Exam(1).IsOpen());
        QCOMPARE(viewer->ExamLengthMS(), 10000);
        viewer->close();
        QVERIFY(window.isVisible());
        QVERIFY(messages.messages.isEmpty());
        g_nAppExit = 1;
        window.close();
        made.reset();  // the communication thread is joined with the main window
        QVERIFY(!acquisition.IsRunning());
        g_nAppExit = 0;
    }

    void demoFirstStartFillsItsStore() {
        // The program itself on a fresh demo profile: it writes its store and opens it.
        QTemporaryDir profile;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QUORVI_PROFILE"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVI_APP_PATH),
                      {QStringLiteral("--demo"), QStringLiteral("--profile"), profile.path(),
                       QStringLiteral("--exit-after"), QStringLiteral("3000")});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        QDir folder(profile.path());
        QStringList tables;
        QDirIterator it(profile.path(), {QStringLiteral("dbexam2.dat")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            tables << it.next();
        }
        QCOMPARE(tables.size(), 1);
        vexacore::CExamBaseLocal exams(nullptr);
        QCOMPARE(exams.OpenDB(QFileInfo(tables[0]).absolutePath().toStdU16String(), 0), 1);
        QCOMPARE(exams.GetSize(), 7);
        int nLong = 0;
        for (const vexacore::ExamData& e : exams.Records()) {
            nLong += e.nDuration >= 60000 ? 1 : 0;
        }
        QCOMPARE(nLong, 1);
    }
};

QTEST_MAIN(ViewerMainWindowTest)
#include "viewer_main_window_test.moc"
