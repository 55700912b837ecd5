/*
 * Draws trace rows on a page canvas by joining touching segments into one path. BeginRow sets the
 * pen, Column adds segments through Segment, and EndRow strokes the path. m_bOpen and m_last carry
 * the pen's position from one segment to the next.
 */
#include "print/layout/canvas_trace_target.h"

namespace {
const PageRgb kBlack{0, 0, 0};
const PageRgb kTextColour{0, 0, 64 / 255.0};
const PageRgb kCrimson{220 / 255.0, 20 / 255.0, 60 / 255.0};
}  // namespace

CCanvasTraceTarget::CCanvasTraceTarget(CPageCanvas* canvas)
    : CTraceTarget(canvas->IsPdf() ? TraceTargetKind::kPdf : TraceTargetKind::kPrinter),
      m_pCanvas(canvas) {}

// Pen widths are in layout units, so one PDF point is 1 / 0.7176, about 1.39 units.
void CCanvasTraceTarget::BeginRow(int /*row*/, bool /*bSecondExam*/) {
    // Traces are black, one point wide in PDF and one unit on paper.
    m_pCanvas->SetPen(m_pCanvas->IsPdf() ? 1.0 / kPointsPerUnit : 1.0, kBlack);
    m_bOpen = false;
}

void CCanvasTraceTarget::Segment(const TracePoint& from, const TracePoint& to) {
    // Moves only at the start of a row or at a gap. The exact comparison works because m_last is a
    // copy of the previous end point.
    if (!m_bOpen || from.x != m_last.x || from.y != m_last.y) {
        m_pCanvas->MoveTo(from.x, from.y);
    }
    m_pCanvas->LineTo(to.x, to.y);
    m_last = to;
    m_bOpen = true;
    ++m_nSegments;
}

void CCanvasTraceTarget::Column(const TraceColumn& column) {
    // The join goes first, since it leads from the preceding trace to this column's vertical.
    if (column.bJoin) {
        Segment(column.join[0], column.join[1]);
    }
    Segment(column.vertical[0], column.vertical[1]);
}

void CCanvasTraceTarget::EndRow() {
    if (m_bOpen) {
        m_pCanvas->Stroke();
    }
    m_bOpen = false;
}

void CCanvasTraceTarget::LeadName(double x, double y, const char* name, bool bAnalysis) {
    const double size = (m_pCanvas->IsPdf() && bAnalysis) ? 11 : 12;
    m_pCanvas->Text(x, y, name, size, true, kTextColour);
}

void CCanvasTraceTarget::PositionText(double x, double y) {
    // The first call takes the left text; later calls take the right one, or the left again when
    // no right text is set.
    const std::string& text = (m_nPositionTexts++ > 0 && !m_rightPositionText.empty())
                                  ? m_rightPositionText
                                  : m_positionText;
    if (!text.empty()) {
        m_pCanvas->Text(x, y, text, 11, true, kTextColour);
    }
}

void CCanvasTraceTarget::Spike(double x, double yFrom, double yTo) {
    m_pCanvas->SetPen(m_pCanvas->IsPdf() ? 2.0 / kPointsPerUnit : 2.0, kCrimson);
    m_pCanvas->Line(x, yFrom, x, yTo);
    // Puts the trace pen back, so strokes after the mark are black and thin again.
    m_pCanvas->SetPen(m_pCanvas->IsPdf() ? 1.0 / kPointsPerUnit : 1.0, kBlack);
}
