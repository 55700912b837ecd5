// The analysis results window on real examinations: SCP-ECG files of a synthetic ECG, analysed
// by the program's analysis, saved and read back by the program's reader and by biosig.
// With QUORVI_WRITE_SCREENSHOTS=1 the pictures go to docs/screenshots; otherwise to a
// temporary folder.
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_store.h"
#include "scp_peer.h"
#include "services/analysis_service.h"
#include "shell/born_date_form.h"
#include "shell/string_table.h"
#include "synthetic_ecg.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"
#include "viewer/diagnostic_form.h"
#include "viewer/representative_form.h"

namespace fs = std::filesystem;

namespace {

// Samples per lead: at the 500 Hz of these tests this is 300 s, far more than the 10 s recordings
// written here.
constexpr int kCapacity = 150000;

// An open examination as the viewer holds it: its reader, lead group and records.
struct COpenExam {
    // Must stay above the reader: members are initialised in the order of declaration, and the
    // reader is built on this storage's lead group.
    vexacore::CLeadStorage leads{kCapacity, 12};
    std::unique_ptr<vexacore::CEcgScpData> reader =
        std::make_unique<vexacore::CEcgScpData>(leads.Group());
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    fs::path path;

    // Both records are replaced by empty ones first, so a second Read() on the same object starts
    // without an analysis left in memory by a window. The reader and the lead storage are kept, so
    // pointers to them stay valid.
    bool Read(const fs::path& file) {
        path = file;
        exam = vexacore::ExamData();
        scp = vexacore::ecg_scp_data();
        return reader->ReadScpFile(file, &exam, &scp) == vexacore::kScpReadOk;
    }
    // Hands out raw pointers into this object, so it must stay in place and outlive every form
    // opened with the result. A test that needs a service, a store or the viewer's buffers adds
    // them to the returned structure.
    CAnalysisWindowInput Input() {
        CAnalysisWindowInput in;
        in.pExam = &exam;
        in.pScp = &scp;
        in.pReader = reader.get();
        in.scpPath = path;
        return in;
    }
};

// Writes 10 s of a synthetic ECG as an examination's SCP-ECG file (1 uV per unit), as a fresh
// recording is stored: no analysis.
std::vector<int16_t> WriteExamFile(const fs::path& path, const quorvi_test::CSyntheticEcg& ecg,
                                   int birthYear = 1961) {
    const std::vector<int16_t> samples = ecg.Make();
    vexacore::CLeadStorage leads(ecg.nSamples, 12);
    for (int n = 0; n < ecg.nSamples; ++n) {
        for (int l = 0; l < 8; ++l) {
            // The synthetic samples are interleaved, eight values per instant: sample 2 of lead 3
            // is at 2 * 8 + 3 = 19. The tests use the same formula when they compare the file with
            // the returned vector.
            leads.Group()->leads[l]->samples[n] = samples[static_cast<size_t>(n) * 8 + l];
        }
    }
    // The storage has room for twelve leads but only the first eight are filled, so the count is
    // lowered before writing.
    leads.Group()->leadCount = 8;
    vexacore::ExamData exam;
    exam.nSamplingRate = 500;
    // The timing fields have to agree: 500 Hz is one sample every 2000 us, so the duration in ms
    // is the sample count times 2, for example 5000 samples and 10000 ms.
    exam.nSampleInterval = 2000;
    exam.nAmplitudeMultiplier = 1000;
    exam.nSamplesPerLead = ecg.nSamples;
    exam.nDuration = ecg.nSamples * 2;
    exam.examDate = {2026, 12, 20, {0, 0}};
    exam.examTime = {9, 30, 0};
    vexacore::PatientData patient;
    // sizeof of the literal includes its terminating zero: six 16-bit units, 12 bytes.
    std::memcpy(patient.szLastName, u"Nowak", sizeof(u"Nowak"));
    // A birthYear of 0 gives a file without a usable birth date, which
    // birthDateAskedAndStoreRecordUpdated() needs.
    patient.birthDate = {birthYear, 4, 12, {0, 0}};
    patient.nSex = 1;
    if (vexacore::WriteExamScpFile(path, &exam, &patient, leads.Group(), 0, nullptr, nullptr, 0,
                                   2026, 12) != 1) {
        // An empty vector reports that writing failed; editSaveReopen() notices it through its
        // check of the size.
        return {};
    }
    return samples;
}

// Combines no P waves, fibrillation waves and irregular beats: 95 beats per minute is a mean
// interval of about 632 ms, with a jitter setting of 180 ms. The seed is fixed, so repeated runs
// should give the analysis the same signal.
quorvi_test::CSyntheticEcg AtrialFibrillation() {
    quorvi_test::CSyntheticEcg ecg;
    ecg.bNoP = true;
    ecg.nRateBpm = 95;
    ecg.dFibrillationMicrovolts = 60;
    ecg.dRRJitterMs = 180;
    ecg.nSeed = 4;
    return ecg;
}

// Every cell of a list, row by row.
QStringList Cells(const QTableWidget* list) {
    QStringList cells;
    for (int r = 0; r < list->rowCount(); ++r) {
        for (int c = 0; c < list->columnCount(); ++c) {
            // A missing item becomes an empty string and is not skipped, so the cell of row r and
            // column c is always at r * columnCount + c. Removing the QTr row in editSaveReopen()
            // depends on this.
            cells << (list->item(r, c) != nullptr ? list->item(r, c)->text() : QString());
        }
    }
    return cells;
}

// First column alone, which in the statement list holds the text; a row without an item counts as
// an empty string.
QStringList Rows(const QTableWidget* list) {
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        rows << (list->item(r, 0) != nullptr ? list->item(r, 0)->text() : QString());
    }
    return rows;
}

// A record with a known analysis: lead record k (display order) holds 1000 k + index in every
// value, so that each cell names its source; the current analysis version made it.
void KnownAnalysis(COpenExam& e) {
    vexacore::ecg_scp_data& scp = e.scp;
    // Lead codes in display order, so the position k and not the code decides the column: k = 2 is
    // III with code 61, and k = 7 is V2 with code 4.
    const int ids[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
    for (int k = 0; k < 12; ++k) {
        vexacore::measurement_field f(ids[k]);
        f.byteLength = 106;
        for (int v = 0; v < vexacore::measurement_field::kValueCount; ++v) {
            // Index 28 of lead 4 holds 4028, for example, so a cell that shows a wrong lead or a
            // wrong index gives itself away.
            f.values[v] = static_cast<int16_t>(1000 * k + v);
        }
        // These three are overwritten with Q and S negative and R positive, so the ratios have
        // simple expected values: lead 0 has Q/R = |-100 / 400| = 0.25 and R/S = |400 / -50| =
        // 8.00.
        f.values[9] = static_cast<int16_t>(-(100 + k));  // Q amplitude
        f.values[10] = static_cast<int16_t>(400 + k);    // R amplitude
        f.values[11] = static_cast<int16_t>(-(50 + k));  // S amplitude
        scp.leadMeasurements.fields.push_back(f);
    }
    // R is the divisor of Q/R and the dividend of R/S, so this one zero tests both an empty cell
    // and a "0.00".
    scp.leadMeasurements.fields[2].values[10] = 0;                       // III: R amplitude 0
    scp.leadMeasurements.fields[7].values[28] = vexacore::kNotMeasured;  // V2: ST not measured
    scp.leadMeasurements.count = 12;
    scp.globalMeasurements.qrsCount = 1;
    scp.globalMeasurements.averageRR = 800;
    // The times fit together: P lasts 210 - 100 = 110 ms, QRS 352 - 260 = 92 ms, PR is 260 - 100 =
    // 160 ms and QT is 700 - 260 = 440 ms. The average RR of 800 ms gives a heart rate of 60000 /
    // 800 = 75.
    vexacore::qrsMeasurement q;
    q.pOnset = 100;
    q.pOffset = 210;
    q.qrsOnset = 260;
    q.qrsOffset = 352;
    q.tOffset = 700;
    q.prInterval = 160;
    q.qtInterval = 440;
    q.pAxis = 55;
    q.qrsAxis = -30;
    q.tAxis = vexacore::kNotComputed;
    scp.globalMeasurements.qrs.push_back(q);
    scp.globalMeasurements.QTc = 492;
    scp.globalMeasurements.QTr = 104;
    for (const char* text : {"Sinus rhythm", "Normal ECG"}) {
        vexacore::statement_field s;
        // Taken before the push, so the statements are numbered 0 and 1; the count set after the
        // loop has to match the size of the list.
        s.sequence = static_cast<uint8_t>(scp.statements.statements.size());
        s.text = text;
        scp.statements.statements.push_back(s);
    }
    scp.statements.count = 2;
    scp.refBeatLength = 500;
    // Without the stamp the window would not take this record as current and would run its own
    // analysis, which would replace the known values.
    StampAnalysisVersion(&scp);
    e.exam.nSamplingRate = 500;
    e.exam.nSamplesPerLead = 5000;
    e.exam.nDuration = 10000;
}

// The caller owns the temporary folder and has to keep it alive while it uses the returned path,
// because the folder is deleted with the object.
QString Folder(QTemporaryDir& temporary) {
    if (qEnvironmentVariableIntValue("QUORVI_WRITE_SCREENSHOTS") == 1) {
        const QString folder = QStringLiteral(QUORVI_SOURCE_DIR "/docs/screenshots");
        QDir().mkpath(folder);
        return folder;
    }
    return temporary.path();
}

}  // namespace

// Each test opens a DiagnosticForm on a COpenExam, works it through its widgets and replaceable
// callbacks, and then checks the lists, the records in memory or the file read back. AnalysesRun()
// is the main probe: it tells whether a window showed a stored analysis or computed one. The tests
// share one temporary folder and use different file names in it.
class DiagnosticFormTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QStringList m_messages;

    fs::path File(const char* name) const { return fs::path(m_dir.path().toStdString()) / name; }
    // Collects the window's messages so that no one has to answer them. Tests print them when
    // something fails, or look in them for an expected error. The callback refers to this object,
    // which outlives the forms.
    void Quiet(DiagnosticForm& form) {
        form.m_showMessage = [this](const QString& text) { m_messages << text; };
    }

  private Q_SLOTS:
    // Runs before each test and each data row. The language and the interpretation setting are
    // kept outside the forms, and some tests change them; without the reset, a later test could
    // open with hidden statements or in another language.
    void init() {
        m_messages.clear();
        SetStringTableLanguage(0);
        AppSettingsStore().WriteText(QStringLiteral("Settings"), QStringLiteral("interpretation"),
                                     QStringLiteral("1"));
    }

    void everyRowOfTheLeadTable() {
        COpenExam e;
        KnownAnalysis(e);
        CAnalysisWindowInput in = e.Input();
        DiagnosticForm form;
        Quiet(form);
        QCOMPARE(form.Open(in), 1);
        QCOMPARE(form.AnalysesRun(), 0);  // the stored analysis is current

        const QTableWidget* t = form.LeadList();
        QCOMPARE(t->columnCount(), 13);
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Leads:"));
        QCOMPARE(t->horizontalHeaderItem(3)->text(), QStringLiteral("III"));
        QCOMPARE(t->horizontalHeaderItem(12)->text(), QStringLiteral("V6"));
        // Label, the section-10 index of the value (-1 none, -2 Q/R, -3 R/S).
        const QString mu = QStringLiteral("  [\u00b5V]");
        const QString integral = QStringLiteral("  [\u00b5V * ms * 0.01]");
        // One entry for each table row, in display order; separators and headings are entries too,
        // so a row added to the window shifts the indexes used below and in fourLanguages().
        const std::vector<std::pair<QString, int>> rows = {
            {QStringLiteral("measurement in QRS"), -1},
            {QStringLiteral("QRS-config"), -1},
            {QStringLiteral("Q duration [ms]"), 4},
            {QStringLiteral("Q amplitude") + mu, 9},
            {QStringLiteral("R duration [ms]"), 5},
            {QStringLiteral("R amplitude") + mu, 10},
            {QStringLiteral("S duration [ms]"), 6},
            {QStringLiteral("S amplitude") + mu, 11},
            {QStringLiteral("Q/R value"), -2},
            {QStringLiteral("R/S value"), -3},
            {QStringLiteral("integral") + integral, 50},
            {QString(), -1},
            {QStringLiteral("measurement in ST-T"), -1},
            {QStringLiteral("ST amplitude"), 28},
            {QStringLiteral("T+ amplitude") + mu, 17},
            {QStringLiteral("T- amplitude") + mu, 18},
            {QStringLiteral("integral") + integral, 51},
            {QString(), -1},
            {QStringLiteral("measurement in P"), -1},
            {QStringLiteral("P+ amplitude") + mu, 15},
            {QStringLiteral("P- amplitude") + mu, 16},
            {QStringLiteral("integral") + integral, 52},
        };
        QCOMPARE(t->rowCount(), static_cast<int>(rows.size()));
        // Written out by hand for the twelve leads, so the test does not repeat the rule by which
        // the window derives them.
        const QStringList config = {
            QStringLiteral("QRS"), QStringLiteral("QRS"), QStringLiteral("*RS"),
            QStringLiteral("RSR"), QStringLiteral("QRS"), QStringLiteral("RS"),
            QStringLiteral("RS"),  QStringLiteral("RS"),  QStringLiteral("RS"),
            QStringLiteral("RS"),  QStringLiteral("QRS"), QStringLiteral("QRS")};
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            QCOMPARE(t->item(r, 0)->text(), rows[r].first);
            // Lead k is in column k + 1, because column 0 holds the labels.
            for (int k = 0; k < 12; ++k) {
                const int16_t* v = e.scp.leadMeasurements.fields[k].values;
                QString want;
                if (r == 1) {
                    want = config[k];
                } else if (rows[r].second == -2) {
                    // Computed in double, as integer division would turn 100 / 400 into 0. A zero
                    // R leaves the cell empty and is tested before the division.
                    want = v[10] == 0 ? QString()
                                      : QString::number(std::abs(double(v[9]) / v[10]), 'f', 2);
                } else if (rows[r].second == -3) {
                    // Needs no test for zero: KnownAnalysis() sets S to -(50 + k), so the divisor
                    // runs from -50 to -61.
                    want = QString::number(std::abs(double(v[10]) / v[11]), 'f', 2);
                } else if (rows[r].second >= 0) {
                    want = v[rows[r].second] == vexacore::kNotMeasured
                               ? QString()
                               : QString::number(v[rows[r].second]);
                }
                QVERIFY2(t->item(r, k + 1)->text() == want,
                         qPrintable(QStringLiteral("row %1 lead %2: %3, expected %4")
                                        .arg(r)
                                        .arg(k)
                                        .arg(t->item(r, k + 1)->text(), want)));
            }
        }
        // The cases the table must leave empty, named.
        QCOMPARE(t->item(8, 3)->text(), QString());               // III: R amplitude 0, no Q/R
        QCOMPARE(t->item(9, 3)->text(), QStringLiteral("0.00"));  // R/S of 0 is a value
        QCOMPARE(t->item(13, 8)->text(), QString());              // V2: ST 19999
        QCOMPARE(t->item(8, 1)->text(), QStringLiteral("0.25"));  // I: |-100 / 400|

        // Global measurements and axes.
        const QTableWidget* g = form.GlobalList();
        QStringList global;
        for (int r = 0; r < g->rowCount(); ++r) {
            // Joins label, value and unit of a row into one string, so a single comparison covers
            // the number, the order and the content of the rows. The HR label carries its own
            // colon and blanks.
            global << g->item(r, 0)->text() + QLatin1Char('=') + g->item(r, 1)->text() +
                          QLatin1Char(' ') + g->item(r, 2)->text();
        }
        QCOMPARE(global, QStringList({QStringLiteral("  HR: =75 /min"), QStringLiteral("P=110 ms"),
                                      QStringLiteral("PR=160 ms"), QStringLiteral("*QRS=92 ms"),
                                      QStringLiteral("QT=440 ms"), QStringLiteral("QTc=492 ms"),
                                      QStringLiteral("QTr=104 %")}));
        const QTableWidget* a = form.AxisList();
        QCOMPARE(a->horizontalHeaderItem(0)->text(), QStringLiteral("Frontal vector:"));
        QCOMPARE(a->item(0, 1)->text(), QStringLiteral("55\u00b0"));
        QCOMPARE(a->item(1, 1)->text(), QStringLiteral("-30\u00b0"));
        QCOMPARE(a->item(2, 1)->text(), QString());  // 29999
        QCOMPARE(Rows(form.TextList()),
                 QStringList({QStringLiteral("Sinus rhythm"), QStringLiteral("Normal ECG")}));
        QVERIFY(form.StartLabel()->text().startsWith(QStringLiteral("Analysis start time:  ")));
        QCOMPARE(form.windowTitle(), QStringLiteral("Analysis"));
        QCOMPARE(form.SaveButton()->text(), QStringLiteral("Save"));
        QVERIFY(form.minimumSize() == QSize(800, 520) && form.maximumSize() == QSize(1400, 800));
    }

    // Analysed, edited, saved, closed and reopened: the same analysis without a new run; the
    // file keeps its samples for this program's reader and for biosig.
    void editSaveReopen() {
        const fs::path path = File("normal.scp");
        const std::vector<int16_t> original = WriteExamFile(path, quorvi_test::CSyntheticEcg{});
        // 5000 instants of eight leads; this also catches a failed write, which returns an empty
        // vector.
        QCOMPARE(original.size(), size_t{5000 * 8});
        COpenExam e;
        QVERIFY(e.Read(path));
        // The file has no analysis yet, so the one run counted after Open() must come from this
        // window.
        QVERIFY(!HasCurrentAnalysis(e.scp));
        CAnalysisWindowInput in = e.Input();
        auto form = std::make_unique<DiagnosticForm>();
        Quiet(*form);
        QVERIFY2(form->Open(in) == 1, qPrintable(m_messages.join(QLatin1Char('|'))));
        QCOMPARE(form->AnalysesRun(), 1);
        QCOMPARE(e.exam.nAnalysisState, int16_t{1});
        QTableWidget* list = form->TextList();
        const QStringList computed = Rows(list);
        QVERIFY2(computed.size() >= 3, qPrintable(computed.join(QLatin1Char('|'))));
        QVERIFY(computed.contains(QString::fromLatin1(kUnconfirmedInterpretationText)));

        // Row 0 edited in place (a click on the selected row), row 1 emptied, one row added.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        list->setCurrentCell(0, 0);
        list->editItem(list->item(0, 0));
        // The table creates its cell editor as a child of the viewport, so it can be found there
        // once editItem() has opened it.
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Sinus rhythm, reviewed"));
        QCOMPARE(editor->text(), QStringLiteral("Sinus rhythm, reviewed"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Retried while events run, because the editor's text may reach the item only after the
        // Return key event has been handled.
        QTRY_COMPARE(list->item(0, 0)->text(), QStringLiteral("Sinus rhythm, reviewed"));
        QVERIFY(form->StatementsEdited());
        list->item(1, 0)->setText(QString());
        list->insertRow(list->rowCount());
        list->setItem(list->rowCount() - 1, 0,
                      new QTableWidgetItem(QStringLiteral("Compare with the previous ECG")));
        // Expected after Save: with computed rows A, B, C the list becomes the edited A, C and the
        // added row. The emptied row B is dropped, not stored as an empty statement.
        QStringList expected = computed;
        expected[0] = QStringLiteral("Sinus rhythm, reviewed");
        expected.removeAt(1);
        expected << QStringLiteral("Compare with the previous ECG");
        // The physician's saved report is confirmed: the closing note gives way.
        expected.replaceInStrings(
            QRegularExpression(QStringLiteral("^Unconfirmed computer interpretation.*$")),
            QStringLiteral("Confirmed"));
        // Makes sure the replacement found its line. If the note had been in row 1 it would have
        // been removed above, and the later checks for "Confirmed" would have nothing to compare.
        QVERIFY(expected.contains(QStringLiteral("Confirmed")));

        // The cells are copied now because the window is destroyed before the reopened one can be
        // compared with it.
        const QStringList leadCells = Cells(form->LeadList());
        const QStringList axisCells = Cells(form->AxisList());
        QStringList globalCells = Cells(form->GlobalList());
        form->SaveButton()->click();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('|'))));
        // Destroys the window and its beats, so whatever the reopened window shows has to come
        // from the file.
        form.reset();

        // Read back as the viewer opens it again.
        COpenExam back;
        QVERIFY(back.Read(path));
        QCOMPARE(static_cast<int>(back.scp.statements.statements.size()),
                 static_cast<int>(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            const vexacore::statement_field& s =
                back.scp.statements.statements[static_cast<size_t>(i)];
            // The numbers run without a gap although one row was dropped between editing and
            // saving.
            QCOMPARE(int(s.sequence), i);
            QCOMPARE(QString::fromLatin1(s.text.c_str()), expected[i]);
        }
        QCOMPARE(int(back.scp.statements.reportType), int(kReportConfirmed));
        QCOMPARE(QString::fromLatin1(InterpretationStatusText(back.scp)),
                 QStringLiteral("Confirmed"));
        QCOMPARE(QString::fromLatin1(back.scp.analysisRevision),
                 QString::fromLatin1(quorvi_analysis::AnalysisVersion()));
        QCOMPARE(static_cast<int>(back.scp.leadMeasurements.fields.size()), 12);
        QCOMPARE(back.scp.refBeatLength, 500);
        for (int n = 0; n < 5000; ++n) {
            for (int l = 0; l < 8; ++l) {
                // Compared exactly: Save rewrites the examination's file, and the recorded signal
                // must not change by a single unit.
                if (back.leads.Group()->leads[l]->samples[n] !=
                    original[static_cast<size_t>(n) * 8 + l]) {
                    QFAIL(qPrintable(QStringLiteral("lead %1 sample %2 changed").arg(l).arg(n)));
                }
            }
        }

        // Reopened: the stored analysis is shown, nothing is analysed again.
        CAnalysisWindowInput again = back.Input();
        DiagnosticForm reopened;
        Quiet(reopened);
        QCOMPARE(reopened.Open(again), 1);
        QCOMPARE(reopened.AnalysesRun(), 0);
        QCOMPARE(Rows(reopened.TextList()), expected);
        QCOMPARE(Cells(reopened.LeadList()), leadCells);
        QCOMPARE(Cells(reopened.AxisList()), axisCells);
        // The file's global measurements have no QTr: the rest is the same.
        const int qtr = static_cast<int>(globalCells.indexOf(QStringLiteral("QTr")));
        if (qtr >= 0) {
            globalCells.erase(globalCells.begin() + qtr, globalCells.begin() + qtr + 3);
        }
        QCOMPARE(Cells(reopened.GlobalList()), globalCells);
        // Compares pointers: the window shows the beats the reader loaded from the file, not a
        // copy and not newly computed ones.
        QVERIFY(reopened.ReferenceBeats() == back.reader->AnaLeadGroup());
        Representative beats;
        beats.SetData(&back.exam, &back.scp, reopened.ReferenceBeats());
        // grab() makes the widget paint without being shown, and RowsDrawn() has something to
        // report after painting.
        beats.grab();
        QCOMPARE(beats.RowsDrawn(), 12);

        // The printed report says "Confirmed" and no longer the unconfirmed line.
        const QString printed = m_dir.filePath(QStringLiteral("report.pdf"));
        // Takes the place of the printer dialog: the report goes to a PDF file, and true stands
        // for a printer having been chosen.
        reopened.m_choosePrinter = [&](QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            return true;
        };
        reopened.PrintReportButton()->click();
        QVERIFY2(QFileInfo::exists(printed), qPrintable(m_messages.join(QLatin1Char('|'))));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
        // The tool is optional. If it cannot be started or fails, the test warns and goes on; the
        // "-" argument sends the text to standard output, where it is read.
        if (text.waitForFinished(20000) && text.exitCode() == 0) {
            const QString page = QString::fromUtf8(text.readAllStandardOutput());
            // The search is case-sensitive, so "Unconfirmed" with its small c cannot satisfy it;
            // the next line separately rules out the unconfirmed wording.
            QVERIFY2(page.contains(QStringLiteral("Confirmed")), qPrintable(page));
            QVERIFY2(!page.contains(QStringLiteral("Unconfirmed")), qPrintable(page));
            QVERIFY(page.contains(QStringLiteral("Compare with the previous ECG")));
        } else {
            qWarning("pdftotext is not installed: the printed report's text is not read");
        }

        // biosig reads the saved file with its samples unchanged.
        const std::string tool = quorvi_test::FindTool("save2gdf");
        if (tool.empty()) {
            // QSKIP leaves the function at once, so the biosig comparison has to stay the last
            // part of this test.
            QSKIP("save2gdf (biosig-tools) is not installed: the peer check is skipped");
        }
        quorvi_test::PeerCsv csv;
        std::string errors;
        QVERIFY2(quorvi_test::PeerSamples(tool, path, &csv, &errors), errors.c_str());
        QVERIFY(csv.columns.size() >= 8);
        for (int l = 0; l < 8; ++l) {
            QCOMPARE(static_cast<int>(csv.columns[static_cast<size_t>(l)].size()), 5000);
            for (int n = 0; n < 5000; ++n) {
                const double got = csv.columns[static_cast<size_t>(l)][static_cast<size_t>(n)];
                // The written samples are whole microvolts, so half a unit allows for rounding on
                // the way through the text file while a value that is off by one still fails.
                if (std::abs(got - original[static_cast<size_t>(n) * 8 + l]) > 0.5) {
                    QFAIL(qPrintable(QStringLiteral("biosig: lead %1 sample %2: %3 uV, %4 written")
                                         .arg(l)
                                         .arg(n)
                                         .arg(got)
                                         .arg(original[static_cast<size_t>(n) * 8 + l])));
                }
            }
        }
    }

    // A statement the language's character set cannot hold: "error 3298", stored as converted.
    void unconvertibleStatement_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        // Each row pairs a language with one critical character. Latin-1 has no Cyrillic letters
        // but has e-acute; ISO 8859-2 has a-ogonek but no euro sign.
        QTest::newRow("english, cyrillic") << 0 << QStringLiteral("Ritm \u0416") << true;
        QTest::newRow("english, latin-1") << 0 << QStringLiteral("R\u00e9gulier") << false;
        QTest::newRow("polish, polish letter")
            << 1 << QStringLiteral("Rytm zatokowy \u0105") << false;
        QTest::newRow("polish, euro sign") << 1 << QStringLiteral("Rytm \u20ac") << true;
    }
    void unconvertibleStatement() {
        QFETCH(int, language);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        SetStringTableLanguage(language);
        const fs::path path = File("convert.scp");
        // The known analysis written whole, so that Save has beats to write.
        WriteExamFile(path, quorvi_test::CSyntheticEcg{});
        COpenExam e;
        QVERIFY(e.Read(path));
        // Appends to the lists of the record, so it needs one without an analysis, as read from
        // the file just written.
        KnownAnalysis(e);
        // Twelve leads of 500 samples, matching the refBeatLength set by KnownAnalysis(); at an
        // interval of 2000 us a beat covers 1 s.
        vexacore::CLeadStorage beats(500, 12);
        beats.Group()->leadCount = 12;
        e.scp.refBeatMultiplier = 1000;
        e.scp.refBeatInterval = 2000;
        vexacore::PatientData patient;
        QCOMPARE(SaveAnalysisToScpFile(path, &e.exam, &patient, e.leads.Group(), &e.scp,
                                       beats.Group(), language, false),
                 1);
        // Read again so that the window works on what was stored, with the beats from the file;
        // this is why Open() below needs no analysis.
        QVERIFY(e.Read(path));
        CAnalysisWindowInput in = e.Input();
        DiagnosticForm form;
        Quiet(form);
        QCOMPARE(form.Open(in), 1);
        QCOMPARE(form.AnalysesRun(), 0);
        form.TextList()->item(0, 0)->setText(text);
        form.SaveButton()->click();
        // The message is expected in the refused cases alone, but the file is written in both: the
        // checks below read it back and find both statements.
        QCOMPARE(m_messages.contains(QStringLiteral("error 3298")), refused);
        COpenExam back;
        QVERIFY(back.Read(path));
        QCOMPARE(back.scp.statements.statements.size(), size_t{2});
        const std::string stored = back.scp.statements.statements[0].text;
        // One byte per character, also for a character that could not be converted, so the text
        // keeps its length and loses only that character.
        QCOMPARE(static_cast<int>(stored.size()), static_cast<int>(text.size()));
        const char16_t* wide = vexacore::ConvertToWChar(stored.c_str(), language);
        // Converting back gives the original text exactly when nothing was refused, which proves
        // that the stored bytes are in the character set of the language.
        QCOMPARE(QString::fromUtf16(wide) == text, !refused);
    }

    void interpretationHiddenStaysHidden() {
        COpenExam e;
        KnownAnalysis(e);
        CAnalysisWindowInput in = e.Input();
        {
            DiagnosticForm form;
            form.Open(in);
            // isVisible() is true for a child only while its window is shown, so the checks of the
            // list would mean nothing without this.
            form.show();
            QVERIFY(form.InterpretationCheck()->isChecked());
            QVERIFY(form.TextList()->isVisible());
            form.InterpretationCheck()->click();
            QVERIFY(!form.TextList()->isVisible());
        }
        // Read after the window is gone: the click itself is enough to keep the choice, with no
        // Save.
        QCOMPARE(AppSettingsStore().ReadText(QStringLiteral("Settings"),
                                             QStringLiteral("interpretation")),
                 QStringLiteral("0"));
        // A new window on the same examination has to start from the stored setting; the click
        // further down then turns it on again and stores "1".
        DiagnosticForm next;
        next.Open(in);
        next.show();
        QVERIFY(!next.InterpretationCheck()->isChecked());
        QVERIFY(!next.TextList()->isVisible());
        next.InterpretationCheck()->click();
        QVERIFY(next.TextList()->isVisible());
        QCOMPARE(AppSettingsStore().ReadText(QStringLiteral("Settings"),
                                             QStringLiteral("interpretation")),
                 QStringLiteral("1"));
    }

    void fourLanguages() {
        for (int language = 0; language < 4; ++language) {
            SetStringTableLanguage(language);
            // Built anew for each language, because the first statement is replaced by bytes that
            // are meaningful only in that language's character set.
            COpenExam e;
            KnownAnalysis(e);
            // A statement in the language's own 8-bit text: ISO 8859-2 a-ogonek in Polish,
            // e-acute elsewhere.
            e.scp.statements.statements[0].text = language == 1 ? "Rytm \xb1" : "Rythme \xe9";
            CAnalysisWindowInput in = e.Input();
            // With 0 the window's button reads "Ok", as checked below; everyRowOfTheLeadTable()
            // leaves the field at its default and finds "Save".
            in.nSaveFlag = 0;
            DiagnosticForm form;
            form.Open(in);
            const QString label = QStringLiteral("language %1").arg(language);
            QVERIFY2(form.windowTitle() == TextIn(language, 106), qPrintable(label));
            QCOMPARE(form.LeadList()->horizontalHeaderItem(0)->text(), TextIn(language, 58));
            // Row 2 is the Q duration and row 13 the ST amplitude, counted as in the row table of
            // everyRowOfTheLeadTable().
            QCOMPARE(form.LeadList()->item(2, 0)->text(),
                     TextIn(language, 27) + QStringLiteral(" [ms]"));
            QCOMPARE(form.LeadList()->item(13, 0)->text(), TextIn(language, 151));
            QCOMPARE(form.TextList()->horizontalHeaderItem(0)->text(), TextIn(language, 238));
            QCOMPARE(form.GlobalList()->item(0, 0)->text(), TextIn(language, 213));
            QCOMPARE(form.InterpretationCheck()->text(), TextIn(language, 59));
            QCOMPARE(form.ReanalysisButton()->text(), TextIn(language, 199));
            QCOMPARE(form.RepresentativeButton()->text(), TextIn(language, 198));
            QCOMPARE(form.SaveButton()->text(), QStringLiteral("Ok"));
            QCOMPARE(form.TextList()->item(0, 0)->text(), language == 1
                                                              ? QStringLiteral("Rytm \u0105")
                                                              : QStringLiteral("Rythme \u00e9"));
            // Guards against a missing translation: if a language simply repeated the English
            // title, the comparisons with its own table would still pass.
            QVERIFY2(TextIn(language, 106) != TextIn(0, 106) || language == 0, qPrintable(label));
        }
    }

    // An analysis closed without Save is shown again only with the beats that belong to it.
    void unsavedAnalysisReopenedWithItsBeats() {
        const fs::path path = File("unsaved.scp");
        WriteExamFile(path, quorvi_test::CSyntheticEcg{});
        COpenExam e;
        QVERIFY(e.Read(path));
        std::vector<int16_t> buffer(24000, 0);
        // Has no samples of its own. Given to the window together with the buffer, its leads are
        // set to point into that buffer, so both must outlive the windows.
        vexacore::CLeadStorage viewerBeats(0, 0);
        for (bool bViewerBeats : {false, true}) {
            // Read again for each round to drop the analysis the previous round left in memory;
            // the file itself never received one.
            QVERIFY(e.Read(path));
            CAnalysisWindowInput in = e.Input();
            if (bViewerBeats) {
                in.pRefBuffer = &buffer;
                in.pAnalysisBeats = viewerBeats.Group();
            }
            {
                DiagnosticForm first;
                Quiet(first);
                QCOMPARE(first.Open(in), 1);
                QCOMPARE(first.AnalysesRun(), 1);
                first.reject();
            }
            // The window writes back into the input structure, and the same structure is passed to
            // the second window, which can tell from it where the beats belong.
            QVERIFY(in.bNewBeats);
            QVERIFY(HasCurrentAnalysis(e.scp));  // in memory, not in the file
            DiagnosticForm again;
            Quiet(again);
            QCOMPARE(again.Open(in), 1);
            // The window's own beats went with it: analysed again; the viewer's are still there.
            QCOMPARE(again.AnalysesRun(), bViewerBeats ? 0 : 1);
            if (bViewerBeats) {
                QVERIFY(again.ReferenceBeats() == viewerBeats.Group());
            }
        }
    }

    // Reanalysis replaces an edited list only when the physician agrees.
    void reanalysisAsksBeforeReplacingEdits() {
        const fs::path path = File("reanalysis.scp");
        WriteExamFile(path, quorvi_test::CSyntheticEcg{});
        COpenExam e;
        QVERIFY(e.Read(path));
        CAnalysisWindowInput in = e.Input();
        DiagnosticForm form;
        Quiet(form);
        // No service is set here, so a reanalysis is complete when click() returns and the counts
        // can be checked directly.
        QCOMPARE(form.Open(in), 1);
        const QStringList computed = Rows(form.TextList());
        int asked = 0;
        bool answer = false;
        // Captures by reference, so changing answer later changes the reply without setting a new
        // callback, and asked counts across all clicks.
        form.m_confirmReplace = [&] {
            ++asked;
            return answer;
        };
        form.ReanalysisButton()->click();  // nothing edited: no question
        QCOMPARE(asked, 0);
        // Open() made the first run and this click the second.
        QCOMPARE(form.AnalysesRun(), 2);
        form.TextList()->item(0, 0)->setText(QStringLiteral("Physician's own words"));
        form.ReanalysisButton()->click();
        QCOMPARE(asked, 1);
        QCOMPARE(form.AnalysesRun(), 2);
        QCOMPARE(form.TextList()->item(0, 0)->text(), QStringLiteral("Physician's own words"));
        answer = true;
        form.ReanalysisButton()->click();
        QCOMPARE(asked, 2);
        QCOMPARE(form.AnalysesRun(), 3);
        // The same samples give the same statements again, so the edited text is gone and nothing
        // else has changed.
        QCOMPARE(Rows(form.TextList()), computed);
    }

    // With the analysis service, Reanalysis returns at once: the window is busy (a second
    // request refused, Save and the report wait), the lists change only when the service
    // reports the run, and a window closed or deleted meanwhile takes nothing.
    void reanalysisRunsOnTheService() {
        const fs::path path = File("reanalysis_service.scp");
        WriteExamFile(path, quorvi_test::CSyntheticEcg{});
        // Declared before the forms that use it, so it outlives them, also when a form is
        // destroyed during a run.
        CAnalysisService service;
        service.SetAnalysisFileFolder(QFileInfo(AssetPath(QStringLiteral("analysis/english.bin")))
                                          .absolutePath()
                                          .toStdString());
        COpenExam e;
        QVERIFY(e.Read(path));
        CAnalysisWindowInput in = e.Input();
        in.pService = &service;
        {
            DiagnosticForm form;
            Quiet(form);
            QCOMPARE(form.Open(in), 1);
            const QStringList computed = Rows(form.TextList());
            form.m_confirmReplace = [] { return true; };
            // The edit makes the moment of replacement visible: while the run is under way the
            // list must still show these words.
            form.TextList()->item(0, 0)->setText(QStringLiteral("Physician's own words"));
            // Set up before the click, so the signal cannot be missed.
            QSignalSpy shown(&form, &DiagnosticForm::reanalysisShown);
            form.ReanalysisButton()->click();
            QVERIFY(form.ReanalysisRunning());
            QVERIFY(!form.ReanalysisButton()->isEnabled());
            QVERIFY(!form.SaveButton()->isEnabled());
            QVERIFY(!form.PrintReportButton()->isEnabled());
            QCOMPARE(form.TextList()->item(0, 0)->text(), QStringLiteral("Physician's own words"));
            // Called directly because the disabled button would ignore a click; the pending count
            // of 1 shows that no second run was queued.
            form.OnReanalysis();  // refused while the first runs
            QCOMPARE(service.Pending(), 1);
            QVERIFY(shown.wait(20000));
            QCOMPARE(shown.count(), 1);
            QVERIFY(!form.ReanalysisRunning());
            QCOMPARE(form.AnalysesRun(), 2);
            QCOMPARE(Rows(form.TextList()), computed);
            QVERIFY(form.ReanalysisButton()->isEnabled());
            QVERIFY(form.SaveButton()->isEnabled());
            // Gives a wrongly accepted second run time to report before the count is read again.
            QTest::qWait(50);
            QCOMPARE(form.AnalysesRun(), 2);  // the refused request ran nothing
        }
        // Closed (hidden, still alive) and deleted while the service runs the analysis: the
        // examination's record is left as it was.
        for (const bool bDelete : {false, true}) {
            // Held by pointer so that one round can destroy the window during the run. The first
            // round closes it with reject() and keeps the object alive, which has to drop the
            // result in the same way.
            auto form = std::make_unique<DiagnosticForm>();
            Quiet(*form);
            QCOMPARE(form->Open(in), 1);
            // Marker values set after Open() and before the run: a result taken over by mistake
            // would overwrite them.
            e.exam.nAnalysisStart = 777;
            e.scp.statements.reportType = 0x55;
            form->show();
            form->ReanalysisButton()->click();
            QVERIFY(form->ReanalysisRunning());
            if (bDelete) {
                form.reset();
            } else {
                form->reject();
                QVERIFY(!form->ReanalysisRunning());
            }
            service.WaitForDone();
            // WaitForDone() covers the analysis itself; this wait lets a result still queued for
            // the UI thread arrive, which is when it could do damage.
            QTest::qWait(50);
            QCOMPARE(e.exam.nAnalysisStart, 777);
            QCOMPARE(int(e.scp.statements.reportType), 0x55);
            if (form) {
                QCOMPARE(form->AnalysesRun(), 1);
            }
        }
    }

    // An examination of a store whose file names no birth date: the analysis asks for it (and
    // runs on the analysis service's thread), Save updates the examination's record.
    void birthDateAskedAndStoreRecordUpdated() {
        const fs::path store = File("store");
        fs::create_directories(store);
        vexacore::CExamBaseLocal base(nullptr);
        base.m_szLocation = store.u16string();
        vexacore::ExamData record;
        record.nPatientID = 4;
        record.nDuration = 10000;
        record.nExamType = 1;
        QCOMPARE(base.CopyExam(&record, 0), 1);
        // Copied after CopyExam() because the store's own record holds the examination number,
        // from which the folder name is made.
        const vexacore::ExamData added = base.Records().back();
        QCOMPARE(base.UpdateDBFile(), 1);
        // The store's layout: patient 4 with examination 1, for example, has its file at
        // pat4/ex1/ecgdata.scp.
        const fs::path path =
            store / ("pat4") / ("ex" + std::to_string(added.nExamID)) / "ecgdata.scp";
        fs::create_directories(path.parent_path());
        WriteExamFile(path, quorvi_test::CSyntheticEcg{}, 0);
        COpenExam e;
        QVERIFY(e.Read(path));
        QVERIFY(e.scp.BirthYear() <= 0);
        // Ties the examination read from the file to its record in the store; Save needs the
        // matching numbers to find what it updates.
        e.exam.nExamID = added.nExamID;
        e.exam.nPatientID = 4;
        e.exam.nDuration = 10000;

        CAnalysisService service;
        service.SetAnalysisFileFolder(QFileInfo(AssetPath(QStringLiteral("analysis/english.bin")))
                                          .absolutePath()
                                          .toStdString());
        CAnalysisWindowInput in = e.Input();
        in.pExamBase = &base;
        in.pService = &service;
        // The viewer keeps the new beats in its own buffer.
        std::vector<int16_t> buffer(24000, 0);
        vexacore::CLeadStorage viewerBeats(0, 0);
        in.pRefBuffer = &buffer;
        in.pAnalysisBeats = viewerBeats.Group();
        in.nStartMs = 0;
        int asked = 0;
        QTimer answer;
        // Open() does not return while the birth date window is up, so the answer has to come from
        // a timer that fires in that window's own event loop. Until the window appears the handler
        // finds no BornDateForm and simply waits for the next tick.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* form = qobject_cast<BornDateForm*>(QApplication::activeModalWidget());
            if (form == nullptr) {
                return;
            }
            ++asked;
            form->DayEdit()->setText(QStringLiteral("12"));
            form->MonthEdit()->setText(QStringLiteral("4"));
            form->YearEdit()->setText(QStringLiteral("1961"));
            form->OkButton()->click();
        });
        answer.start(20);
        DiagnosticForm form;
        Quiet(form);
        QVERIFY2(form.Open(in) == 1, qPrintable(m_messages.join(QLatin1Char('|'))));
        answer.stop();
        // Once and no more: the date given is used for the run and not asked for again.
        QCOMPARE(asked, 1);
        QCOMPARE(form.AnalysesRun(), 1);
        // Although the run goes through the service, nothing is pending when Open() returns, so
        // the results can be checked at once.
        QCOMPARE(service.Pending(), 0);
        QCOMPARE(int(e.scp.BirthYear()), 1961);
        QVERIFY(form.ReferenceBeats() == viewerBeats.Group());
        // The beats lie inside the viewer's buffer, so they remain usable after the window closes
        // for as long as that buffer lives.
        QVERIFY(viewerBeats.Group()->leads[0]->samples >= buffer.data() &&
                viewerBeats.Group()->leads[0]->samples < buffer.data() + buffer.size());
        form.SaveButton()->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));

        // A second store object reads the records from disk, so the check covers what Save wrote
        // and not what the first object holds in memory.
        vexacore::CExamBaseLocal reopened(nullptr);
        QCOMPARE(reopened.OpenDB(store.u16string(), 0), 1);
        QCOMPARE(reopened.Records().size(), size_t{1});
        QCOMPARE(reopened.Records().front().nAnalysisState, int16_t{1});
        QCOMPARE(reopened.Records().front().nAnalysisStart, 0);
        COpenExam back;
        QVERIFY(back.Read(path));
        QCOMPARE(int(back.scp.BirthYear()), 1961);  // the given date went into the file too
        QVERIFY(HasCurrentAnalysis(back.scp));
    }

    void screenshots() {
        QTemporaryDir temporary;
        const QString folder = Folder(temporary);
        struct Case {
            const char* file;
            quorvi_test::CSyntheticEcg ecg;
        };
        const Case cases[] = {{"analysis_normal", quorvi_test::CSyntheticEcg{}},
                              {"analysis_atrial_fibrillation", AtrialFibrillation()}};
        for (const Case& c : cases) {
            const fs::path path = File((std::string(c.file) + ".scp").c_str());
            WriteExamFile(path, c.ecg);
            COpenExam e;
            QVERIFY(e.Read(path));
            vexacore::PatientData patient;
            patient.nPatientID = 3;
            patient.birthDate = {1961, 4, 12, {0, 0}};
            vexacore::ExamDescription description;
            const std::u16string text = u"Resting ECG before the stress test.";
            std::copy(text.begin(), text.end(), description.szDescription);
            CAnalysisWindowInput in = e.Input();
            // With the patient and the description given, the window shows the description field
            // that is checked and edited below.
            in.pPatient = &patient;
            in.pDescription = &description;
            DiagnosticForm form;
            Quiet(form);
            QCOMPARE(form.Open(in), 1);
            form.resize(1100, 700);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::qWait(50);
            QVERIFY(form.DescriptionEdit()->isVisible());
            QVERIFY(form.grab().save(folder + QLatin1Char('/') + QLatin1String(c.file) +
                                     QStringLiteral(".png")));
            if (std::strcmp(c.file, "analysis_normal") == 0) {
                // Searched without the first letter, so "Sinus" and "sinus" both match; the same
                // goes for "ibrillation".
                QVERIFY(!Rows(form.TextList()).filter(QStringLiteral("inus")).isEmpty());
            } else {
                QVERIFY2(!Rows(form.TextList()).filter(QStringLiteral("ibrillation")).isEmpty(),
                         qPrintable(Rows(form.TextList()).join(QLatin1Char('|'))));
            }

            // Declared after the form whose beats it draws, so it is destroyed first and never
            // points to beats that are gone.
            Representative beats;
            beats.SetData(&e.exam, &e.scp, form.ReferenceBeats());
            beats.resize(600, 760);
            // Save takes the description over into the examination's description record.
            form.DescriptionEdit()->setPlainText(QStringLiteral("Reviewed."));
            form.SaveButton()->click();
            // The new text is shorter than the one it replaces, so this also checks that it is
            // terminated and no tail of the old text remains.
            QCOMPARE(QString::fromUtf16(description.szDescription), QStringLiteral("Reviewed."));
            beats.show();
            QVERIFY(QTest::qWaitForWindowExposed(&beats));
            const QImage image = beats.grab().toImage();
            // Read after grab(), which has painted the widget; the row and mark counts describe
            // that painting.
            QCOMPARE(beats.RowsDrawn(), 12);
            QVERIFY(beats.MarksDrawn() >= 12 * 3);  // QRS on/off and T off in every row
            QVERIFY(image.save(folder + QLatin1Char('/') + QLatin1String(c.file) +
                               QStringLiteral("_beats.png")));
        }
    }
};

QTEST_MAIN(DiagnosticFormTest)
#include "diagnostic_form_test.moc"
