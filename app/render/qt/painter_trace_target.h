// The trace renderer's targets over a QPainter: printer pages, PDF pages (QPdfWriter) and the
// screen without point buffers (the representative beats). The painter's coordinates are the
// renderer's units (see render/trace_renderer.h); the caller sets the painter's transform.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QString>

#include "render/trace_renderer.h"

class CPainterTraceTarget : public CTraceTarget {
  public:
    CPainterTraceTarget(QPainter* painter, TraceTargetKind kind);

    // The renderer's own resources: trace pen black 1.0, lead font Times New Roman 12 pt bold
    // (PDF 12, 11 with the analysis flag), text brush RGB(0, 0, 64), pacemaker pen crimson 2.
    void SetTracePen(const QPen& pen) { m_tracePen = pen; }
    void SetLeadFont(const QFont& font) { m_leadFont = font; }
    void SetTextFont(const QFont& font) { m_textFont = font; }
    // The clock text written at each PositionText (the start position's time).
    void SetPositionText(const QString& text) { m_positionText = text; }

    void BeginRow(int row, bool bSecondExam) override;
    void Column(const TraceColumn& column) override;
    void LeadName(double x, double y, const char* name, bool bAnalysis) override;
    void PositionText(double x, double y) override;
    void Spike(double x, double yFrom, double yTo) override;

    int Segments() const { return m_nSegments; }

  private:
    QPainter* m_pPainter;
    QPen m_tracePen;
    QPen m_spikePen;
    QFont m_leadFont;
    QFont m_textFont;
    QColor m_textColour;
    QString m_positionText;
    int m_nSegments = 0;
};
