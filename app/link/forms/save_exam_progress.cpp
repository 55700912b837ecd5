/*
 * Displays what a CExamRecorder has already worked out; nothing is counted here. StartProgress
 * lays the window out for the recording mode and must be called for each new recording, because
 * ShowProgress switches to a larger error layout after a break and never switches back itself.
 */
#include "link/forms/save_exam_progress.h"

#include <QLabel>
#include <QProgressBar>

#include "record/exam_recorder.h"

SaveExamProgress::SaveExamProgress(QWidget* parent)
    : QWidget(parent),
      m_pLength(new QLabel(this)),
      m_pDetail(new QLabel(this)),
      m_pBar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("SaveExamProgress"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(p);
    m_pLength->setGeometry(6, 4, 550, 20);
    m_pBar->setGeometry(6, 24, 338, 12);
    m_pBar->setTextVisible(false);
    // This area overlaps the bar (y 24 to 36), so the two must not be shown together.
    m_pDetail->setGeometry(6, 30, 550, 125);
    m_pDetail->setWordWrap(true);
    m_pDetail->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pDetail->hide();
    resize(350, 41);
}

void SaveExamProgress::StartProgress(const CExamRecorder& recorder) {
    const bool manual = recorder.Mode() == CRecordingMode::kManual;
    // Manual mode has no bar, so the height covers just the text line.
    resize(350, manual ? 31 : 41);
    m_pBar->setVisible(!manual);
    m_pBar->setValue(0);
    m_pDetail->hide();
    ShowProgress(recorder);
}

void SaveExamProgress::ShowProgress(const CExamRecorder& recorder) {
    m_pLength->setText(QString::fromStdU16String(recorder.ProgressText()));
    if (recorder.BreakHappened()) {
        resize(562, 161);
        m_pBar->hide();
        m_pDetail->setText(QString::fromStdU16String(recorder.ProgressDetail()));
        m_pDetail->show();
        return;
    }
    const int percent = recorder.ProgressPercent();
    // A negative percentage leaves the bar at its last value.
    if (percent >= 0) {
        m_pBar->setValue(percent);
    }
}

QString SaveExamProgress::LengthText() const {
    return m_pLength->text();
}

QString SaveExamProgress::DetailText() const {
    // isVisible() is also false while the window itself is hidden, so the text is then empty;
    // BarShown uses isHidden(), which looks only at the bar's own setting.
    return m_pDetail->isVisible() ? m_pDetail->text() : QString();
}

bool SaveExamProgress::BarShown() const {
    return !m_pBar->isHidden();
}
