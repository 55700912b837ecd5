// The progress window of a recording: "Examination length: ..." (with "Max: 24 H" in Manual
// mode), a bar for Auto, and after a break the error line and the transmission text.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class CExamRecorder;

class SaveExamProgress : public QWidget {
    Q_OBJECT

  public:
    explicit SaveExamProgress(QWidget* parent = nullptr);

    // StartProgress: the window for a new recording of the recorder's mode.
    void StartProgress(const CExamRecorder& recorder);
    // Shows what the recorder's SetSaveProgress last counted.
    void ShowProgress(const CExamRecorder& recorder);

    QString LengthText() const;
    QString DetailText() const;
    bool BarShown() const;

  private:
    QLabel* m_pLength;
    QLabel* m_pDetail;
    QProgressBar* m_pBar;
};
