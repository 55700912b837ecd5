// The representative beats of an analysis: the 12 beats drawn by the trace renderer in its
// analysis mode (14 cm, 50 mm/s, 10 mm/mV, two columns) over the analysis background, with the
// measurement marks (P onset and offset, QRS onset and offset, T offset) where the analysis
// placed them.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "vexacore/leads.h"
#include "vexacore/records.h"

class Representative : public QDialog {
    Q_OBJECT
  public:
    explicit Representative(QWidget* parent = nullptr);

    // The records stay the caller's and must outlive the window's run. beats: the reference
    // beats (12 leads in channel order), scp their multiplier, rate, length and the fiducials.
    void SetData(const vexacore::ExamData* pExam, const vexacore::ecg_scp_data* pScp,
                 const vexacore::sig_lead_group* pBeats);

    // Marks drawn at the last paint (five per row when all fiducials are known).
    int MarksDrawn() const { return m_nMarks; }
    int RowsDrawn() const { return m_nRows; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap m_background;
    const vexacore::ExamData* m_pExam = nullptr;
    const vexacore::ecg_scp_data* m_pScp = nullptr;
    const vexacore::sig_lead_group* m_pBeats = nullptr;
    int m_nMarks = 0;
    int m_nRows = 0;
};
