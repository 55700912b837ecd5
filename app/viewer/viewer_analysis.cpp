/*
 * Links the viewer's open examination to the analysis results window. ChooseViewerAnalysisStart
 * settles the start time, MakeViewerAnalysisInput turns such a start into the window's input, and
 * ExecAnalysisWindow runs the form modally. AnalysisResultsText stands apart and formats finished
 * results from the SCP data alone. Both the start dialog and the results window obey the same
 * optional timeout from the environment.
 */
#include "viewer/viewer_analysis.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "records/analysis_run.h"
#include "services/signal/review_exam.h"
#include "shell/form_messages.h"
#include "shell/string_table.h"
#include "vexacore/conversions.h"
#include "viewer/diagnostic_form.h"

namespace {

// An unset or non-numeric variable reads as 0, and the callers arm their timer only above 0, so
// normally a dialog waits for the user.
int DialogTimeoutMs() {
    return qEnvironmentVariableIntValue("QUORVI_MESSAGE_TIMEOUT_MS");
}

// "Analysis start time:": 0 current position, 1 beginning, 2 cancel.
int AskStart(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("analysisStartDialog"));
    dialog.setWindowTitle(Text(106));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Text(263), &dialog));
    layout->addWidget(new QLabel(Text(264), &dialog));
    auto* current = new QRadioButton(Text(265), &dialog);
    auto* beginning = new QRadioButton(Text(266), &dialog);
    current->setChecked(true);
    layout->addWidget(current);
    layout->addWidget(beginning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(89));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (DialogTimeoutMs() > 0) {
        // The dialog is the timer's context object, so a shot still pending when it is destroyed
        // is dropped. Timing out counts as a cancel.
        QTimer::singleShot(DialogTimeoutMs(), &dialog, &QDialog::reject);
    }
    // Cancel, Escape, closing the dialog and the timeout all end here as 2.
    if (dialog.exec() != QDialog::Accepted) {
        return 2;
    }
    return current->isChecked() ? 0 : 1;
}

// Negative values and the three markers for a missing value become a dash without a unit, while
// zero is printed as a number. A measured 92 with " ms" gives "92 ms", 0xFFFF gives "-".
QString Measure(int value, const char* unit) {
    if (value < 0 || value == vexacore::kNotMeasured || value == vexacore::kNotComputed ||
        value == 0xFFFF) {
        return QStringLiteral("-");
    }
    return QString::number(value) + QLatin1String(unit);
}

}  // namespace

int ChooseViewerAnalysisStart(QWidget* parent, int32_t lengthMs, int32_t storedStart,
                              int32_t positionMs, int choice) {
    // Any choice from 0 up is returned without opening the dialog, which lets a caller answer for
    // the user.
    auto ask = [parent, choice] { return choice >= 0 ? choice : AskStart(parent); };
    auto message = [parent](const char* text) {
        const QString t = QString::fromLatin1(text);
        // The too-short message is recognised by its text and replaced with the string table's
        // entry; other messages are shown as they come.
        FormMessage(parent, t == QLatin1String(kAnalysisTooShortText) ? Text(237) : t);
    };
    return ChooseAnalysisStart(lengthMs, storedStart, positionMs, ask, message);
}

QString AnalysisResultsText(const vexacore::ecg_scp_data& scp) {
    QString text;
    const int language = CurrentStringTableLanguage();
    for (const vexacore::statement_field& s : scp.statements.statements) {
        const char16_t* wide = vexacore::ConvertToWChar(s.text.c_str(), language);
        // A statement that cannot be converted is shown from its raw bytes as Latin-1, so it still
        // gets its line.
        text += (wide != nullptr ? QString::fromUtf16(wide) : QString::fromLatin1(s.text)) +
                QLatin1Char('\n');
    }
    const vexacore::section7& g = scp.globalMeasurements;
    text += QLatin1Char('\n');
    text += QStringLiteral("HR: %1\n").arg(Measure(g.ventricularRate, " /min"));
    text += QStringLiteral("RR: %1\n").arg(Measure(g.averageRR, " ms"));
    // Without a qrs entry the intervals, QTc and axes are left out, and the text ends after the RR
    // line.
    if (!g.qrs.empty()) {
        const vexacore::qrsMeasurement& q = g.qrs.front();
        text += QStringLiteral("P: %1\nPR: %2\nQRS: %3\nQT: %4\n")
                    .arg(Measure(q.pDuration, " ms"), Measure(q.prInterval, " ms"),
                         Measure(q.qrsDuration, " ms"), Measure(q.qtInterval, " ms"));
        text += QStringLiteral("QTc: %1\n").arg(Measure(g.QTc, " ms"));
        // The axes bypass Measure because an axis may properly be negative: -30 would come out as
        // a dash.
        text += QStringLiteral("%1 P/QRS/T: %2 / %3 / %4\n")
                    .arg(Text(39))
                    .arg(q.pAxis)
                    .arg(q.qrsAxis)
                    .arg(q.tAxis);
    }
    return text;
}

bool MakeViewerAnalysisInput(QWidget* parent, CReviewExamination& exam,
                             vexacore::PatientData* patient, int32_t startMs,
                             const std::filesystem::path& scpPath, vexacore::CExamDataBase* exams,
                             vexacore::CPatientDataBase* patients,
                             vexacore::ExamDescription* description, CAnalysisService* service,
                             CAnalysisWindowInput* in) {
    const bool bLong = exam.IsLong();
    // Only a long record needs its window loaded, with two seconds more than the analysed length.
    // This happens before the input is filled, so on failure the caller's structure is left
    // untouched.
    if (bLong && exam.SetScreen(startMs, kAnalysisWindowMs + 2000, nullptr) != 1) {
        FormMessage(parent, QStringLiteral("Error 68383"));
        return false;
    }
    *in = CAnalysisWindowInput{};
    // The input holds addresses inside exam and does not own them, so the examination must stay
    // open for as long as the input is used.
    in->pExam = &exam.Exam();
    in->pScp = &exam.Scp();
    in->pReader = exam.Reader();
    in->pGroup = exam.Leads();
    in->pRefBuffer = &exam.RefBeatBuffer();
    in->pAnalysisBeats = exam.AnalysisBeats();
    in->bNewBeats = exam.Analysed();
    in->scpPath = scpPath;
    in->pPatient = patient;
    in->pDescription = description;
    in->pExamBase = exams;
    in->pPatientBase = patients;
    in->pService = service;
    in->pLongRecord = exam.LongRecord();
    // A long record's loaded window already begins at startMs, so the offset within it is 0. With
    // startMs 30000 a short record gets 30000 here, a long one 0.
    in->nStartMs = bLong ? 0 : startMs;
    in->nLongRecord = bLong ? 1 : 0;
    // A file opened from disk without a store is analysed and shown; Save writes it back.
    in->nSaveFlag = 1;
    return true;
}

void ExecAnalysisWindow(QWidget* parent, DiagnosticForm& form) {
    if (DialogTimeoutMs() > 0) {
        QTimer::singleShot(DialogTimeoutMs(), &form, &QDialog::reject);
    }
    if (parent != nullptr) {
        // Subtracting half the form's size from the parent's centre centres the form. A 600 x 400
        // form over a 1000 x 800 top-level parent at (100, 100) moves to (300, 300).
        form.move(parent->geometry().center() - form.rect().center());
    }
    form.exec();
}
