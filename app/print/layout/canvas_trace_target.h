// The trace renderer's target over a page canvas: each row becomes one path of moves and lines,
// stroked once at the row's end, with the lead names, the position text and the pacemaker marks
// as the renderer places them.
#pragma once

#include <string>

#include "print/layout/page_canvas.h"
#include "render/trace_renderer.h"

class CCanvasTraceTarget : public CTraceTarget {
  public:
    explicit CCanvasTraceTarget(CPageCanvas* canvas);

    // The clock texts of the start positions: the left column's (or the only one) and, in two
    // columns, the right column's.
    void SetPositionText(const std::string& text, const std::string& rightColumn = {}) {
        m_positionText = text;
        m_rightPositionText = rightColumn;
    }
    int Segments() const { return m_nSegments; }

    void BeginRow(int row, bool bSecondExam) override;
    void Column(const TraceColumn& column) override;
    void EndRow() override;
    void LeadName(double x, double y, const char* name, bool bAnalysis) override;
    void PositionText(double x, double y) override;
    void Spike(double x, double yFrom, double yTo) override;

  private:
    void Segment(const TracePoint& from, const TracePoint& to);

    CPageCanvas* m_pCanvas;
    std::string m_positionText;
    std::string m_rightPositionText;
    int m_nPositionTexts = 0;
    TracePoint m_last;
    bool m_bOpen = false;
    int m_nSegments = 0;
};
