/*
 * Draws the trace renderer's output straight through a QPainter. BeginRow puts the trace pen on
 * the painter and Column draws with whatever pen is current, so BeginRow has to come first. The
 * methods for names, clock text and spikes change pen or font in between and therefore restore the
 * painter before they return.
 */
#include "render/qt/painter_trace_target.h"

#include <QLineF>
#include <QPointF>

CPainterTraceTarget::CPainterTraceTarget(QPainter* painter, TraceTargetKind kind)
    : CTraceTarget(kind),
      m_pPainter(painter),
      m_tracePen(QColor(0, 0, 0), 1.0),
      m_spikePen(QColor(220, 20, 60), 2.0),
      m_leadFont(QStringLiteral("Times New Roman"), 12, QFont::Bold),
      m_textFont(QStringLiteral("Times New Roman"), 11, QFont::Bold),
      m_textColour(0, 0, 64) {}

void CPainterTraceTarget::BeginRow(int /*row*/, bool /*bSecondExam*/) {
    // PDF sets width 1 and black before every trace; the printer keeps its trace pen.
    m_pPainter->setPen(m_tracePen);
}

void CPainterTraceTarget::Column(const TraceColumn& column) {
    // A column counts as one segment, or as two when it carries a join line.
    if (column.bJoin) {
        m_pPainter->drawLine(
            QLineF(column.join[0].x, column.join[0].y, column.join[1].x, column.join[1].y));
        ++m_nSegments;
    }
    m_pPainter->drawLine(QLineF(column.vertical[0].x, column.vertical[0].y, column.vertical[1].x,
                                column.vertical[1].y));
    ++m_nSegments;
}

void CPainterTraceTarget::LeadName(double x, double y, const char* name, bool bAnalysis) {
    QFont font = m_leadFont;
    // The smaller size goes on a copy, so m_leadFont keeps its own size for later names.
    if (Kind() == TraceTargetKind::kPdf && bAnalysis) {
        font.setPointSizeF(11);
    }
    m_pPainter->save();
    m_pPainter->setFont(font);
    m_pPainter->setPen(m_textColour);
    m_pPainter->drawText(QPointF(x, y), QString::fromLatin1(name));
    m_pPainter->restore();
}

void CPainterTraceTarget::PositionText(double x, double y) {
    // Without a text from SetPositionText there is nothing to draw.
    if (m_positionText.isEmpty()) {
        return;
    }
    m_pPainter->save();
    m_pPainter->setFont(m_textFont);
    m_pPainter->setPen(m_textColour);
    m_pPainter->drawText(QPointF(x, y), m_positionText);
    m_pPainter->restore();
}

void CPainterTraceTarget::Spike(double x, double yFrom, double yTo) {
    m_pPainter->save();
    m_pPainter->setPen(m_spikePen);
    m_pPainter->drawLine(QLineF(x, yFrom, x, yTo));
    m_pPainter->restore();
}
