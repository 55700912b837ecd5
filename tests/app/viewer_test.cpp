// The examination viewer driven offscreen on real stores written by the program's own writers:
// opening short and long examinations, every scale and channel layout, paging at the edges,
// the damaged file, a comparison, measuring, saving, and the F7-F10 selectors.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "render/screen_layout.h"
#include "services/demo_store.h"
#include "shell/form_messages.h"
#include "store_test_helpers.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/leads.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/store_paths.h"
#include "viewer/form1.h"
#include "viewer/viewer_state.h"

// Runs the viewer window against a store of five small examinations and checks its state, its
// messages and the points it prepares for drawing. Before each slot, and each data row, init puts
// the selectors, the review mode and the recorded messages back, so a slot need not care what the
// previous one chose. Slots load through Open, change scales and channels through Choose, and call
// Paint before they read the trace buffers, which are filled by painting. Position, speed and
// amplitude are read from globals shared with the viewer.
class ViewerTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    std::u16string m_location;
    std::unique_ptr<vexacore::CPatientBaseLocal> m_pPatients;
    std::unique_ptr<vexacore::CExamBaseLocal> m_pExams;
    std::unique_ptr<Form1Bis> m_pViewer;
    std::unique_ptr<CMessageRecorder> m_pMessages;

    // Selects the record itself and returns a copy, so a call such as CompareExamFiles(Exam(1),
    // Exam(2), ...) gets two different examinations whichever argument is evaluated first.
    vexacore::ExamData Exam(int number) {
        vexacore::ExamData exam;
        m_pExams->SetCurrent(number);
        m_pExams->GetCurrent(&exam, number);
        return exam;
    }
    vexacore::PatientData Patient(int number) {
        vexacore::PatientData patient;
        m_pPatients->SetCurrent(number);
        m_pPatients->GetCurrent(&patient, number);
        return patient;
    }
    // Returns the viewer's result instead of checking it, because aDamagedShortFileIsTriedAsLong
    // expects 0 here. The patient is looked up through the examination, so callers pass one number
    // only.
    int Open(int examNumber) {
        m_pViewer->ClearExaminationData();
        const vexacore::ExamData exam = Exam(examNumber);
        const vexacore::PatientData patient = Patient(exam.nPatientID);
        return m_pViewer->OpenExamFile(exam, 1, &patient, m_pPatients.get(), m_pExams.get());
    }
    // Paints once, so that the point buffers are prepared.
    void Paint() {
        m_pViewer->Screen()->repaint();
        QCoreApplication::processEvents();
    }
    // The signal goes out even when the box already shows the index, as often happens in init,
    // where setCurrentIndex alone would emit nothing.
    void Choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const std::filesystem::path location =
            m_dir.filePath(QStringLiteral("DataBase")).toStdString();
        m_location = location.u16string();
        // Examinations 1, 2: one patient, 10 s each; 3: exactly 60 s; 4: 130 s; 5: 10 s.
        const std::vector<DemoPatient> people = {
            {u"Anna",
             u"Kowalska",
             u"T-1",
             1961,
             2,
             {{"sinus 60", 60, 0, 0, 0, 10, false}, {"sinus 110", 110, 0, 0, 0, 10, false}}},
            {u"Jan",
             u"Nowak",
             u"T-2",
             1950,
             1,
             {{"one minute", 70, 0, 0, 0, 60, true}, {"130 s", 80, 0, 5, 0, 130, true}}},
            {u"Marie", u"Dubois", u"T-3", 1955, 2, {{"to damage", 72, 0, 0, 0, 10, false}}},
        };
        std::string error;
        QCOMPARE(WriteDemoStore(location, people, &error), 5);
        m_pPatients = std::make_unique<vexacore::CPatientBaseLocal>(nullptr, false);
        m_pExams = std::make_unique<vexacore::CExamBaseLocal>(nullptr);
        QCOMPARE(m_pPatients->OpenDB(m_location, 0), 1);
        QCOMPARE(m_pExams->OpenDB(m_location, 0), 1);
        m_pMessages = std::make_unique<CMessageRecorder>();
        m_pViewer = std::make_unique<Form1Bis>();
        // 1,040 px of drawing surface: 1,020 px of drawing, 10 s at 25 mm/s in one column.
        m_pViewer->Screen()->setFixedSize(1040, 700);
        m_pViewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pViewer.get()));
        // Guards the width that the paging and measuring numbers rest on. At 25 mm/s one second
        // takes 100 px, so 10 s take 1,000 of these 1,020 px; a narrower surface would change the
        // screen length and the positions expected in pagingAtTheEdges.
        QCOMPARE(m_pViewer->m_nCurrXSize, 1020);
    }

    void cleanupTestCase() {
        m_pViewer.reset();
        m_pMessages.reset();
    }

    void init() {
        m_pMessages->messages.clear();
        // pagingAtTheEdges switches this off halfway; setting it here keeps a failure there from
        // reaching later slots.
        m_pViewer->m_bReviewMode = 1;
        Choose(m_pViewer->TimeScaleBox(), 3);
        Choose(m_pViewer->AmplitudeBox(), 1);
        // The channel count comes before the group, because the number of groups depends on it.
        // The four choices give 25 mm/s, 10 mm/mV and twelve channels in two columns.
        Choose(m_pViewer->CanalNumberBox(), 3);
        Choose(m_pViewer->CanalGroupBox(), 0);
    }

    // Qt Test calls this for the rows of the slot with the same name; the column names and types
    // must match its QFETCH lines.
    void opensShortAndLongExaminations_data() {
        QTest::addColumn<int>("exam");
        QTest::addColumn<bool>("bLong");
        QTest::addColumn<int>("length");
        QTest::newRow("short 10 s") << 1 << false << 10000;
        QTest::newRow("exactly 60,000 ms is long") << 3 << true << 60000;
        QTest::newRow("long 130 s") << 4 << true << 130000;
    }
    void opensShortAndLongExaminations() {
        QFETCH(int, exam);
        QFETCH(bool, bLong);
        QFETCH(int, length);
        QCOMPARE(Open(exam), 1);
        QVERIFY(m_pMessages->messages.isEmpty());
        QCOMPARE(m_pViewer->Exam(1).IsLong(), bLong);
        QCOMPARE(m_pViewer->ExamLengthMS(), length);
        // Knows the first two patients only: a row for examination 5 would need the third surname
        // here.
        QVERIFY(m_pViewer->windowTitle().contains(exam <= 2 ? QStringLiteral("Kowalska")
                                                            : QStringLiteral("Nowak")));
        Paint();
        // Twelve traces, each ending where the screen ends (or the data do).
        for (int r = 0; r < 12; ++r) {
            // A row has 4,500 points however much is drawn; Written tells how many of them are
            // filled. Row 12 is empty because rows from 12 on belong to the second examination of
            // a comparison.
            QCOMPARE(m_pViewer->Traces().Row(r).size(), 4500);
            QVERIFY(m_pViewer->Traces().Buffers().Written(r) > 100);
        }
        QVERIFY(m_pViewer->Traces().Row(12).isEmpty());
    }

    void everyScaleAndChannelLayout() {
        QCOMPARE(Open(4), 1);
        for (int t = 0; t < 6; ++t) {
            for (int a = 0; a < 5; ++a) {
                for (int c = 0; c < 4; ++c) {
                    Choose(m_pViewer->TimeScaleBox(), t);
                    Choose(m_pViewer->AmplitudeBox(), a);
                    Choose(m_pViewer->CanalNumberBox(), c);
                    const int count = kCanalNumberValues[c];
                    // Innermost, since the number of groups follows from the channel count just
                    // chosen. Each pass paints again, so the buffers belong to exactly this
                    // combination.
                    for (int g = 0; g < CanalGroupSize(count); ++g) {
                        Choose(m_pViewer->CanalGroupBox(), g);
                        Paint();
                        QCOMPARE(g_nCurrSpeed, kTimeScaleValues[t]);
                        QCOMPARE(g_nCurrAmplitude, kAmplitudeValues[a]);
                        QCOMPARE(m_pViewer->ChannelCount(), count);
                        QCOMPARE(m_pViewer->GroupIndex(), g);
                        const auto& buffers = m_pViewer->Traces().Buffers();
                        for (int r = 0; r < count; ++r) {
                            QVERIFY2(buffers.Written(r) > 0,
                                     qPrintable(QStringLiteral("t%1 a%2 c%3 g%4 row %5")
                                                    .arg(t)
                                                    .arg(a)
                                                    .arg(c)
                                                    .arg(g)
                                                    .arg(r)));
                            // No point beyond the window (the drawing and its 20 px margin).
                            const TracePoint last = buffers.Row(r)[4499];
                            // This is the final slot of the row, not the last written point, so
                            // slots beyond Written must also hold an x within the limit: 1,020 +
                            // 20 = 1,040, the width of the surface.
                            QVERIFY(last.x <= m_pViewer->m_nCurrXSize + 20);
                        }
                    }
                }
            }
        }
        QVERIFY(m_pMessages->messages.isEmpty());
    }

    void analysisReportNeedsAnAnalysis() {
        QCOMPARE(Open(1), 1);
        auto* report = m_pViewer->findChild<QAction*>(QStringLiteral("printReport"));
        QVERIFY(report != nullptr);
        report->trigger();
        // Compares the whole list, so a second message would fail the test as well as a wrong one.
        QCOMPARE(m_pMessages->messages,
                 QStringList{QStringLiteral("No analisis and interpretation data.")});
    }

    void pagingAtTheEdges() {
        // A 10 s examination at 25 mm/s in one column is exactly one screen long.
        QCOMPARE(Open(1), 1);
        Choose(m_pViewer->CanalGroupBox(), 1);
        QCOMPARE(m_pViewer->ScreenLenMS(), 10000);
        QCOMPARE(m_pViewer->ExamLengthMS(), 10000);
        // With the whole examination on the screen, none of the three moves may leave position 0.
        m_pViewer->OnNext();
        m_pViewer->OnNextPage();
        m_pViewer->OnEnd();
        QCOMPARE(g_nCurrSigPos, 0);

        // 130 s: "Next page" steps by a screen, then once by half a screen, then stops.
        QCOMPARE(Open(4), 1);
        Choose(m_pViewer->CanalGroupBox(), 1);
        QList<int> positions;
        for (int i = 0; i < 15; ++i) {
            m_pViewer->OnNextPage();
            positions << g_nCurrSigPos;
        }
        // Twelve steps of 10,000 ms give 120,000, where the last full screen starts. The
        // thirteenth adds half a screen, and 130,000 - 5,000 = 125,000 is the furthest position;
        // further calls stay there.
        QCOMPARE(positions[11], 120000);
        QCOMPARE(positions[12], 125000);
        QCOMPARE(positions[14], 125000);
        m_pViewer->OnNext();
        QCOMPARE(g_nCurrSigPos, 125000);
        m_pViewer->OnEnd();
        QCOMPARE(g_nCurrSigPos, 125000);
        m_pViewer->OnPrev();
        QCOMPARE(g_nCurrSigPos, 124000);
        // The last page shows the final half screen, then empty space: rows end there.
        m_pViewer->OnEnd();
        Paint();
        const auto& buffers = m_pViewer->Traces().Buffers();
        const double lastX = buffers.Row(0)[buffers.Written(0) - 1].x;
        // From 125,000 ms there are 5,000 ms left, which is 500 px at this speed. Starting from x
        // = 30 the trace ends near 530, and 10 px either way are accepted.
        QVERIFY2(lastX > 30 + 490 && lastX < 30 + 510, qPrintable(QString::number(lastX)));

        // Page Up and Page Down act in review only.
        QTest::keyClick(m_pViewer->Screen(), Qt::Key_PageUp);
        QCOMPARE(g_nCurrSigPos, 115000);
        m_pViewer->m_bReviewMode = 0;
        QTest::keyClick(m_pViewer->Screen(), Qt::Key_PageDown);
        QCOMPARE(g_nCurrSigPos, 115000);
        m_pViewer->m_bReviewMode = 1;
        QTest::keyClick(m_pViewer->Screen(), Qt::Key_PageDown);
        QCOMPARE(g_nCurrSigPos, 125000);
        m_pViewer->OnBegin();
        QCOMPARE(g_nCurrSigPos, 0);
    }

    void aDamagedShortFileIsTriedAsLong() {
        const vexacore::ExamData exam = Exam(5);
        const std::filesystem::path scp =
            vexacore::DBFilePath(exam.nPatientID, 5, m_location, vexacore::kFileTypeScp, 0);
        const std::filesystem::path hes =
            vexacore::DBFilePath(exam.nPatientID, 5, m_location, vexacore::kFileTypeHes, 0);
        {
            // ReadWrite keeps the existing content, so only bytes 6 to 69 change. The inner block
            // closes the file, which writes the bytes out before the viewer opens it.
            QFile file(QString::fromStdString(scp.string()));
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(6);
            file.write(QByteArray(64, '\x5a'));  // the pointer section
        }
        // No long record either: "Unsupported file format", the examination closed.
        QCOMPARE(Open(5), 0);
        QCOMPARE(m_pMessages->messages, QStringList{QStringLiteral("Unsupported file format")});
        QVERIFY(!m_pViewer->Exam(1).IsOpen());
        // A failed opening must leave nothing behind: no open examination and no length that
        // paging could still use.
        QCOMPARE(m_pViewer->ExamLengthMS(), 0);

        // With a long record under its number the damaged examination opens as long.
        const vexacore::ExamData other = Exam(4);
        // copy_file without options throws if the target exists, so examination 5 must have no
        // long record yet. The copy is removed at the end, but the short file stays damaged: later
        // slots must not rely on examination 5.
        std::filesystem::copy_file(
            vexacore::DBFilePath(other.nPatientID, 4, m_location, vexacore::kFileTypeHes, 0), hes);
        // The message of the failed attempt is still in the list and would spoil the check below.
        m_pMessages->messages.clear();
        QCOMPARE(Open(5), 1);
        QVERIFY(m_pViewer->Exam(1).IsLong());
        QVERIFY(m_pMessages->messages.isEmpty());
        std::filesystem::remove(hes);
    }

    void comparesTwoExaminations() {
        m_pViewer->ClearExaminationData();
        QCOMPARE(m_pViewer->CompareExamFiles(Exam(1), Exam(2), m_pPatients.get(), m_pExams.get()),
                 1);
        QCOMPARE(m_pViewer->m_nComparison, 1);
        QVERIFY(m_pViewer->windowTitle().startsWith(QStringLiteral("Examination comparison")));
        QVERIFY(!m_pViewer->Action("analysis")->isEnabled());
        Paint();
        const auto& buffers = m_pViewer->Traces().Buffers();
        for (int r = 0; r < 12; ++r) {
            // Rows 12 to 23 carry the second examination, channel r at row r + 12.
            QVERIFY(buffers.Written(r + 12) > 100);
        }
        m_pViewer->ClearExaminationData();
        // The comparison disables the analysis action; clearing must enable it again, or it would
        // stay off for the next single examination.
        QVERIFY(m_pViewer->Action("analysis")->isEnabled());
    }

    void measuringTexts() {
        struct Case {
            int x1, y1, x2, y2;
            const char* text;
            bool bAmplitude;
        } cases[] = {
            {100, 300, 200, 300, "1000.0 ms", false},  // 100 px at 25 mm/s
            {100, 300, 140, 260, "400.0 ms", false},   // exactly 45 degrees: time
            {100, 300, 100, 260, "1.00 mV", true},     // 40 px at 10 mm/mV
            {100, 300, 105, 220, "2.00 mV", true},
        };
        for (const Case& c : cases) {
            // The speed is given in tenths of mm/s, so 250 is 25 mm/s. With 4 px per mm, 100 px
            // are 25 mm or 1,000 ms, and 80 px upwards are 20 mm or 2.00 mV. The longer side
            // decides what is measured, and equal sides count as time.
            const ArrowGeometry g = MeasuringArrow(c.x1, c.y1, c.x2, c.y2, 250, 10);
            QCOMPARE(QString::fromStdString(g.text), QString::fromLatin1(c.text));
            QCOMPARE(g.bAmplitude, c.bAmplitude);
        }
        // The window's own tool: press, drag, release; the arrow stays.
        QCOMPARE(Open(1), 1);
        QTest::mousePress(m_pViewer->Screen(), Qt::LeftButton, {}, QPoint(300, 400));
        // A move event has no button of its own, hence NoButton first; the LeftButton after it
        // says that the button is held, which makes the move a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(400, 400), QPointF(400, 400), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pViewer->Screen(), &move);
        QTest::mouseRelease(m_pViewer->Screen(), Qt::LeftButton, {}, QPoint(400, 400));
        const ReviewScreenState state = m_pViewer->ScreenState();
        QVERIFY(state.bArrow);
        QCOMPARE(state.arrowX2 - state.arrowX1, 100);
        QVERIFY(MeasuringArrow(state.arrowX1, state.arrowY1, state.arrowX2, state.arrowY2,
                               g_nCurrSpeed, g_nCurrAmplitude)
                    .text == "1000.0 ms");
    }

    void savedExaminationReadsBackEqual() {
        QCOMPARE(Open(2), 1);
        const QString file = m_dir.filePath(QStringLiteral("saved.scp"));
        QCOMPARE(m_pViewer->SaveExamData(file), 1);
        vexacore::CLeadStorage leads(CReviewExamination::kLeadCapacity);
        // The reader puts the samples into the group owned by leads, so leads must outlive it.
        // Reading here without the viewer makes the comparison one between the file and the
        // samples in memory.
        vexacore::CEcgScpData reader(leads.Group());
        vexacore::ExamData exam;
        vexacore::ecg_scp_data scp;
        QCOMPARE(reader.ReadScpFile(file.toStdString(), &exam, &scp), vexacore::kScpReadOk);
        const vexacore::ExamData& open = m_pViewer->Exam(1).Exam();
        // Must hold before the loop, which uses this one count to index both sets of samples.
        QCOMPARE(exam.nSamplesPerLead, open.nSamplesPerLead);
        vexacore::sig_lead_group* original = m_pViewer->Exam(1).Leads();
        for (int ch = 0; ch < 12; ++ch) {
            for (int i = 0; i < exam.nSamplesPerLead; ++i) {
                if (leads.Group()->leads[ch]->samples[i] != original->leads[ch]->samples[i]) {
                    QFAIL(qPrintable(QStringLiteral("lead %1 sample %2").arg(ch).arg(i)));
                }
            }
        }
        // Only the beginning is compared, so whatever follows the surname in the field does not
        // matter.
        QVERIFY(QString::fromLatin1(scp.lastName).startsWith(QStringLiteral("Kowalska")));
    }

    void functionKeysWrap() {
        QCOMPARE(Open(1), 1);
        m_pViewer->activateWindow();
        // Qt delivers shortcuts only in the active window, so the keys must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(m_pViewer.get()));
        struct Key {
            Qt::Key key;
            QComboBox* box;
            int size;
        } keys[] = {{Qt::Key_F7, m_pViewer->CanalNumberBox(), 4},
                    {Qt::Key_F9, m_pViewer->TimeScaleBox(), 6},
                    {Qt::Key_F10, m_pViewer->AmplitudeBox(), 5}};
        for (const Key& k : keys) {
            const int first = k.box->currentIndex();
            for (int i = 1; i <= k.size; ++i) {
                QTest::keyClick(m_pViewer.get(), k.key);
                // A full round of presses ends where it began: F9 from index 3 gives 4, 5, 0, 1,
                // 2, 3. This is why the speed and amplitude checks at the end of the slot still
                // expect the values set by init.
                QCOMPARE(k.box->currentIndex(), (first + i) % k.size);
            }
        }
        // F8 wraps by the size of the current group table: 4 with three channels.
        Choose(m_pViewer->CanalNumberBox(), 1);
        for (int i = 1; i <= 4; ++i) {
            QTest::keyClick(m_pViewer.get(), Qt::Key_F8);
            // Counts from group 0, which is expected after the channel count is chosen: 1, 2, 3,
            // then 0 again.
            QCOMPARE(m_pViewer->GroupIndex(), i % 4);
        }
        QCOMPARE(g_nCurrSpeed, 250);
        QCOMPARE(g_nCurrAmplitude, 10);
    }
};

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
