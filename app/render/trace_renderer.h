// The trace renderer: draws the signal rows of an examination for the screen, a printer page and
// a PDF page. Everything that decides where a trace goes (scales, rows, baselines, the column
// reduction to one minimum/maximum pair per column, the joining of columns, the clipping to the
// grid band, the end-of-data fill of the screen buffers, the pacemaker marks) lives here, free of
// Qt. A target only emits what it is handed: the screen keeps points in its buffers, a painter
// draws lines, a PDF page strokes paths.
//
// Units. Screen: 40 units per centimetre on both axes (4 pixels per millimetre), one column per
// unit. Paper and PDF: 39.504 units per centimetre on both axes, two columns per unit (79.008
// columns per centimetre). y grows downwards.
#pragma once

#include <cstdint>
#include <vector>

class CSignalView;

enum class TraceTargetKind { kScreen, kPrinter, kPdf };

// A point in drawing units. Left uninitialised when made without values: the reduction makes
// one column record per pixel column and fills only what it uses.
struct TracePoint {
    double x;
    double y;
    bool operator==(const TracePoint&) const = default;
};

// One column of a row as the reduction joins it to the previous one. `rule` names the joining
// rule that applied ('a' mid-point joins at 5 mm/s and slower; 'b' first column; 'c' previous
// column wholly above; 'd' wholly below; 'e', 'f' overlapping at the bottom or the top; 'g' one
// column contains the other; 'h' any other case).
struct TraceColumn {
    char rule = 'b';
    bool bJoin = false;      // join[0] -> join[1] is drawn before the vertical (else unset)
    TracePoint join[2];      // from the previous column
    TracePoint vertical[2];  // the column itself
    int nPoints = 0;         // what a point buffer stores for this column, in order
    TracePoint points[3];    // the first nPoints are set
};

// What a trace is drawn into. Every call comes in drawing order: for each row BeginRow, its
// lead name and pacemaker marks, the columns, EndRow.
class CTraceTarget {
  public:
    explicit CTraceTarget(TraceTargetKind kind) : m_kind(kind) {}
    virtual ~CTraceTarget() = default;
    TraceTargetKind Kind() const { return m_kind; }
    bool IsPaper() const { return m_kind != TraceTargetKind::kScreen; }

    // row: 0 .. count - 1 for the first examination, count .. 2 count - 1 for the second.
    virtual void BeginRow(int row, bool bSecondExam) {
        (void)row;
        (void)bSecondExam;
    }
    // A drawn column (columns clipped away on paper never arrive).
    virtual void Column(const TraceColumn& column) = 0;
    // True when the row can take no more columns (the screen's fixed buffers).
    virtual bool RowFull() const { return false; }
    virtual void EndRow() {}
    // A lead name with its text's reference point (printer: on the baseline; PDF: 20 units
    // above it, size 12, 11 with the analysis flag; screen: only with the analysis flag).
    virtual void LeadName(double x, double y, const char* name, bool bAnalysis) {
        (void)x;
        (void)y;
        (void)name;
        (void)bAnalysis;
    }
    // The clock text of the start position, paper and PDF only (the caller knows the text).
    virtual void PositionText(double x, double y) {
        (void)x;
        (void)y;
    }
    // A pacemaker mark: a vertical line from (x, yFrom) to (x, yTo).
    virtual void Spike(double x, double yFrom, double yTo) {
        (void)x;
        (void)yFrom;
        (void)yTo;
    }

  private:
    TraceTargetKind m_kind;
};

// One row of the reduction.
struct TraceRowParams {
    bool bPaper = false;             // half-unit columns and clipping to the band
    double samplesPerColumn = 5;     // s
    int64_t samplesPerRow = 0;       // R
    double unitsPerDrawingUnit = 1;  // q: sample units per drawing unit
    double baseline = 0;
    double xStart = 0;   // x of the trace start; the first column lies one step right
    int speed = 250;     // tenths of mm/s; 50 or less joins mid-points
    double gridTop = 0;  // the band (paper only)
    double gridBottom = 0;
};

struct TraceRowStats {
    int columns = 0;  // columns reduced
    int drawn = 0;    // columns handed to the target
};

// Reduces samples[0 .. available) of one lead, sample 0 being the row's first sample f, into
// columns handed to the target. Stops before the last 2 s samples, after R samples, or when the
// target is full.
TraceRowStats ReduceTraceRow(const int16_t* samples, int64_t available,
                             const TraceRowParams& params, CTraceTarget& target);

// What DrawSignal draws.
struct DrawSignalParams {
    double widthCm = 0;      // signal width in centimetres (screen: drawing width / 40)
    double pageLeft = 0;     // units
    double gridTop = 0;      // units
    double gridBottom = 0;   // units
    int speed = 250;         // tenths of mm/s
    int amplitude = 10;      // mm/mV
    bool bAnalysis = false;  // the representative beats, 12 rows, two columns
    bool bTwoColumns = false;
    bool bComparison = false;
    int rowCount = 12;  // the channel count; 0 counts as 12
    // Start of each examination within its view, in ms (0 for a long record's screen window,
    // whose view already begins at the position).
    int32_t startMs = 0;
    int32_t secondStartMs = 0;
    // Pacemaker spikes of the first examination (ms from its start) and the review position
    // they are measured from.
    const std::vector<uint16_t>* spikes = nullptr;
    int32_t spikeStartMs = 0;
};

// Where DrawSignal put things, for the caller's texts and for tests.
struct DrawSignalLayout {
    double unitsPerCmX = 40;
    double unitsPerCmY = 40;
    double samplesPerColumn = 0;
    int columnsPerRow = 0;      // W
    int64_t samplesPerRow = 0;  // R
    int bandHeight = 0;         // H
    int rowSpacing = 0;         // S
    double firstBaseline = 0;   // B
    int rowsDrawn = 0;
    std::vector<double> baselines;  // per row drawn
    std::vector<double> traceX;     // trace start per row drawn
};

// Draws the rows of `first` (and of `second` in a comparison) into the target. Nothing is drawn
// when the first view has no samples; a row whose lead is missing ends the drawing there.
// Returns the layout used.
DrawSignalLayout DrawSignal(const DrawSignalParams& params, const CSignalView* first,
                            const CSignalView* second, CTraceTarget& target);

// The pacemaker marks of one row: for each spike after the start position, a vertical line 50
// units up from the baseline at traceX + floor((speed / 10 x unitsPerCm) x (time - start) /
// 10000), when that lies strictly inside the trace width. Returns the marks drawn.
int DrawPMSpikes(CTraceTarget& target, const std::vector<uint16_t>& spikes, double traceX,
                 double baseline, int speed, double width, double unitsPerCm, int32_t startMs);

// The screen's point buffers: 24 rows of 4500 points. The reduction writes a row's points until
// more than 4497 are written (three fewer than the buffer holds); EndRow repeats the last point
// to the end, so the polyline ends flat where the data end; a row without a point is filled
// with (0, -100), off the screen.
//
// A column takes up to three points, so 4500 points hold 1,499 columns for certain: a window
// wider than that would lose the right end of its rows at 5 mm/s and below (three points in
// every column). SetColumns grows the buffers to three points per column of the drawing when
// it is wider; never below 4500.
class CScreenPointBuffers final : public CTraceTarget {
  public:
    static constexpr int kRows = 24;
    static constexpr int kPoints = 4500;
    static constexpr int kRowLimit = 4497;

    CScreenPointBuffers();
    // Makes room for `columns` columns per row (and clears the buffers when they grow).
    void SetColumns(int columns);
    int Points() const { return m_nPoints; }
    // Resets the first `rows` buffers to (i, 0) for every point.
    void Clear(int rows = kRows);
    const TracePoint* Row(int row) const { return m_points[row].data(); }
    // Points written into the row by its last drawing.
    int Written(int row) const { return m_written[row]; }

    void BeginRow(int row, bool bSecondExam) override;
    void Column(const TraceColumn& column) override;
    bool RowFull() const override;
    void EndRow() override;

  private:
    std::vector<TracePoint> m_points[kRows];
    int m_written[kRows] = {};
    int m_nRow = -1;
    TracePoint* m_pRow = nullptr;  // the row being written
    int m_nRowWritten = 0;
    int m_nPoints = kPoints;
};
