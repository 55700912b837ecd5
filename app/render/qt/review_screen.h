// The viewer's review screen over any QPainter: background, clock texts, lead labels with their
// pacemaker marks, the calibration pulse, the dividing line of two columns, the traces (one
// polyline of 4,500 points per row) and the measuring arrow, in that order. The viewer window
// paints itself through it, and `quorvi-cli render` draws the same screen into an image.
#pragma once

#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "render/screen_layout.h"
#include "render/trace_renderer.h"

class QPainter;
namespace vexacore {
struct ExamData;
}  // namespace vexacore

// The point buffers of the screen and their polylines, rebuilt only when the data change.
class CScreenTraces {
  public:
    // Runs the renderer into the buffers and rebuilds the polylines of the rows drawn.
    DrawSignalLayout Prepare(const DrawSignalParams& params, const CSignalView* first,
                             const CSignalView* second);
    // ClearPointData: the first 12 buffers back to (i, 0).
    void Clear();
    const QPolygonF& Row(int row) const { return m_rows[row]; }
    const CScreenPointBuffers& Buffers() const { return m_buffers; }

  private:
    CScreenPointBuffers m_buffers;
    QPolygonF m_rows[CScreenPointBuffers::kRows];
};

struct ReviewScreenState {
    int width = 960;   // m_nCurrXSize
    int height = 600;  // m_nCurrYSize
    int speed = 250;
    int amplitude = 10;
    int channelCount = 12;
    bool bTwoColumns = false;
    bool bComparison = false;
    bool bHasSamples = false;
    QStringList leadNames;  // of the first examination's rows
    QString positionText;   // CreateSignalPosStr of the position
    QString dateText;       // CreateTimeStr (comparison only)
    QString positionText2;
    QString dateText2;
    const std::vector<uint16_t>* spikes = nullptr;
    int32_t position = 0;  // g_nCurrSigPos
    bool bArrow = false;
    int arrowX1 = 0, arrowY1 = 0, arrowX2 = 0, arrowY2 = 0;
    const QImage* background = nullptr;  // tiled; light steel blue under it
};

// Paints the whole screen of `state` from the prepared traces.
void PaintReviewScreen(QPainter& painter, const ReviewScreenState& state,
                       const CScreenTraces& traces);
// The traces alone: rows 0 .. firstRows - 1 in black, the rest (a comparison's second
// examination) in blue, one polyline each. The window's pens are 1.1 px wide; without
// antialiasing such a line covers the same pixels as a 1 px one, so the screen draws them with
// 1 px pens, which the raster engine draws directly instead of stroking an outline.
void PaintReviewTraces(QPainter& painter, const CScreenTraces& traces, int firstRows,
                       int totalRows);
// DrawArrow: the measuring arrow with its ticks, heads and text.
void DrawArrow(QPainter& painter, int x1, int y1, int x2, int y2, int speed, int amplitude);

// The background picture's name for the "background" setting: 0 (and anything unknown)
// yellow, 1 blue, 2 pink.
QString BackgroundFileName(int setting);

// CreateSignalPosStr: the clock time of a position (start time plus (position + 200) div 1000
// seconds, long time format) when the start year lies in 1901-2199, else "N s".
QString CreateSignalPosStr(int32_t positionMs, const vexacore::ExamData& exam);
// CreateTimeStr: the date of that instant (long date format) when the year lies in 1801-2199
// and month and day are valid, else empty.
QString CreateTimeStr(int32_t positionMs, const vexacore::ExamData& exam);
