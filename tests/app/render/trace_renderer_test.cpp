// The trace renderer without Qt: the joining rules, the clipping to the band on paper, columns
// with less than one sample, the end-of-data fill of the screen buffers, the row layout of two
// columns and of a comparison, and the pacemaker marks.
#include "render/trace_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "services/signal/signal_view.h"
#include "vexacore/leads.h"

namespace {

// Keeps everything a target is handed.
class CRecordingTarget : public CTraceTarget {
  public:
    explicit CRecordingTarget(TraceTargetKind kind = TraceTargetKind::kScreen)
        : CTraceTarget(kind) {}
    void BeginRow(int row, bool bSecond) override { rows.push_back({row, bSecond, {}}); }
    void Column(const TraceColumn& column) override {
        if (rows.empty()) {
            rows.push_back({0, false, {}});
        }
        rows.back().columns.push_back(column);
    }
    void LeadName(double x, double y, const char* name, bool) override {
        names.push_back({x, y, name});
    }
    void PositionText(double x, double y) override { texts.push_back({x, y}); }
    void Spike(double x, double from, double to) override { spikes.push_back({x, from, to}); }

    struct Row {
        int index;
        bool bSecond;
        std::vector<TraceColumn> columns;
    };
    struct Name {
        double x, y;
        std::string text;
    };
    struct Mark {
        double x, from, to;
    };
    std::vector<Row> rows;
    std::vector<Name> names;
    std::vector<TracePoint> texts;
    std::vector<Mark> spikes;
};

// One row of two samples per column, baseline 0 and one sample unit per drawing unit, so a
// column's top is minus its maximum and its bottom minus its minimum.
TraceRowParams TwoPerColumn(int speed = 250) {
    TraceRowParams p;
    p.samplesPerColumn = 2;
    p.samplesPerRow = 1000;
    p.unitsPerDrawingUnit = 1;
    p.speed = speed;
    return p;
}

std::vector<TracePoint> Points(const TraceColumn& c) {
    return std::vector<TracePoint>(c.points, c.points + c.nPoints);
}

TEST(TraceRendererTest, ColumnsAreJoinedByTheFirstRuleThatApplies) {
    // Two columns of two samples each (plus the two columns of samples the row keeps back at its
    // end); the second column's joining is checked. x: first column 1, second 2 (screen).
    struct Case {
        const char* what;
        int speed;
        std::vector<int16_t> samples;
        char rule;
        std::vector<TracePoint> points;
        TracePoint pt, pb;  // the join's ends as the rule states them
    } cases[] = {
        {"a: 5 mm/s joins mid-points",
         50,
         {10, 8, 5, 3},
         'a',
         {{2, -4}, {2, -3}, {2, -5}},
         {1, -9},
         {2, -4}},
        {"c: previous wholly above",
         250,
         {10, 8, 5, 3},
         'c',
         {{1, -8}, {2, -5}, {2, -3}},
         {1, -8},
         {2, -5}},
        {"d: previous wholly below",
         250,
         {0, 2, 10, 8},
         'd',
         {{1, -2}, {2, -8}, {2, -10}},
         {1, -2},
         {2, -8}},
        {"e: overlapping the bottom",
         250,
         {0, 10, 12, 5},
         'e',
         {{1, -10}, {2, -10}, {2, -12}},
         {1, -10},
         {2, -10}},
        {"f: overlapping the top",
         250,
         {10, 5, 8, 0},
         'f',
         {{1, -5}, {2, -5}, {2, 0}},
         {1, -5},
         {2, -5}},
        {"g: previous contains it", 250, {10, 0, 5, 3}, 'g', {{2, -5}, {2, -3}}, {}, {}},
        {"g: it contains the previous", 250, {5, 3, 10, 0}, 'g', {{2, -10}, {2, 0}}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples = c.samples;
        samples.insert(samples.end(), 4, 0);
        CRecordingTarget target;
        const TraceRowStats stats = ReduceTraceRow(
            samples.data(), static_cast<int64_t>(samples.size()), TwoPerColumn(c.speed), target);
        ASSERT_EQ(stats.columns, 2) << c.what;
        const TraceColumn& first = target.rows[0].columns[0];
        EXPECT_EQ(first.rule, c.speed <= 50 ? 'a' : 'b') << c.what;
        const TraceColumn& second = target.rows[0].columns[1];
        EXPECT_EQ(second.rule, c.rule) << c.what;
        EXPECT_EQ(Points(second), c.points) << c.what;
        if (c.rule == 'g') {
            EXPECT_FALSE(second.bJoin) << c.what;
        } else {
            ASSERT_TRUE(second.bJoin) << c.what;
            EXPECT_EQ(second.join[0], c.pt) << c.what;
            EXPECT_EQ(second.join[1], c.pb) << c.what;
        }
    }
    // On paper a flat column that another contains is one unit tall, away from the previous.
    struct Flat {
        std::vector<int16_t> samples;
        double top, bottom;
    } flats[] = {{{10, 0, 5, 5}, -6, -5}};
    for (const Flat& f : flats) {
        std::vector<int16_t> samples = f.samples;
        samples.insert(samples.end(), 4, 0);
        TraceRowParams p = TwoPerColumn();
        p.bPaper = true;
        p.gridTop = -100;
        p.gridBottom = 100;
        CRecordingTarget target(TraceTargetKind::kPrinter);
        ReduceTraceRow(samples.data(), static_cast<int64_t>(samples.size()), p, target);
        const TraceColumn& second = target.rows[0].columns[1];
        EXPECT_EQ(second.rule, 'g');
        EXPECT_EQ(second.vertical[0].y, f.top);
        EXPECT_EQ(second.vertical[1].y, f.bottom);
    }

    // The first column alone: its vertical, top first.
    const int16_t one[] = {7, 3, 0, 0, 0, 0};
    CRecordingTarget target;
    ReduceTraceRow(one, 6, TwoPerColumn(), target);
    EXPECT_EQ(Points(target.rows[0].columns[0]), (std::vector<TracePoint>{{1, -7}, {1, -3}}));
}

TEST(TraceRendererTest, AfterAnOverlapTheNextColumnJoinsTheMovedEdges) {
    // e moves the previous bottom to the old top: the third column (wholly below the moved
    // edges) then joins from the old top, not from the column's own bottom.
    const int16_t samples[] = {0, 10, 12, 5, -20, -22, 0, 0, 0, 0};
    CRecordingTarget target;
    ReduceTraceRow(samples, 10, TwoPerColumn(), target);
    ASSERT_EQ(target.rows[0].columns.size(), 3u);
    const TraceColumn& third = target.rows[0].columns[2];
    // After e: pt = t of column 2 = -12, pb = old pt = -10. Column 3: t = 20, b = 22 -> c.
    EXPECT_EQ(third.rule, 'c');
    EXPECT_EQ(third.join[0], (TracePoint{2, -10}));
}

TEST(TraceRendererTest, PaperColumnsArePinnedToTheBandAndRunsBeyondItAreNotDrawn) {
    // Band 0 .. 100, baseline 50: a sample of 60 lies above the top (y -10), -60 below the
    // bottom (y 110).
    struct Case {
        const char* what;
        std::vector<int16_t> columns;  // one value per column
        int drawn;
        std::vector<double> tops;  // of the drawn columns
    } cases[] = {
        {"inside", {0, 10, -10, 0}, 4, {50, 40, 60, 50}},
        {"one column below is pinned", {0, -60, 0, 0}, 4, {50, 100, 50, 50}},
        {"a run below: only its first column", {0, -60, -60, -60, 0}, 3, {50, 100, 50}},
        {"a run above: only its first column", {0, 60, 60, 0}, 3, {50, 0, 50}},
        {"above then below: both pinned", {0, 60, -60, 0}, 4, {50, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples;
        for (const int16_t v : c.columns) {
            samples.push_back(v);
        }
        samples.insert(samples.end(), 3, 0);
        TraceRowParams p;
        p.bPaper = true;
        p.samplesPerColumn = 1;
        p.samplesPerRow = static_cast<int64_t>(c.columns.size());
        p.unitsPerDrawingUnit = 1;
        p.baseline = 50;
        p.gridTop = 0;
        p.gridBottom = 100;
        CRecordingTarget target(TraceTargetKind::kPdf);
        const TraceRowStats stats =
            ReduceTraceRow(samples.data(), static_cast<int64_t>(samples.size()), p, target);
        EXPECT_EQ(stats.columns, static_cast<int>(c.columns.size())) << c.what;
        ASSERT_EQ(stats.drawn, c.drawn) << c.what;
        std::vector<double> tops;
        for (const TraceColumn& col : target.rows[0].columns) {
            tops.push_back(std::min(col.vertical[0].y, col.vertical[1].y));
            EXPECT_LE(std::max(col.vertical[0].y, col.vertical[1].y), 100 + 1) << c.what;
        }
        ASSERT_EQ(tops.size(), c.tops.size()) << c.what;
        for (std::size_t k = 0; k < tops.size(); ++k) {
            EXPECT_NEAR(tops[k], c.tops[k], 1.0) << c.what << " column " << k;
        }
        // Paper steps by half a unit.
        EXPECT_DOUBLE_EQ(target.rows[0].columns[0].vertical[0].x, 0.5) << c.what;
    }
}

TEST(TraceRendererTest, AColumnWithoutASampleTakesTheMeanOfItsNeighbours) {
    // 100 mm/s on paper: ((500 x 100) / 79.008) / 1000 = 0.633 samples per column, so some
    // columns read no sample and stand at (last + next) / 2, flat.
    const double s = ((500 * 100.0) / 79.008) / 1000;
    std::vector<int16_t> samples = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
    TraceRowParams p;
    p.bPaper = true;
    p.samplesPerColumn = s;
    p.samplesPerRow = 8;
    p.unitsPerDrawingUnit = 1;
    p.baseline = 0;
    p.gridTop = -1000;
    p.gridBottom = 1000;
    CRecordingTarget target(TraceTargetKind::kPrinter);
    ReduceTraceRow(samples.data(), static_cast<int64_t>(samples.size()), p, target);
    // Column n reads the samples below n x s: 1 reads sample 0, 2 sample 1, 3 none (2 > 1.90):
    // the mean of 10 and 20; 4 reads sample 2.
    const auto& cols = target.rows[0].columns;
    ASSERT_GE(cols.size(), 4u);
    const TraceColumn& empty = cols[2];
    EXPECT_EQ(empty.vertical[0].y, -15);
    EXPECT_EQ(empty.vertical[1].y, -15);
    EXPECT_EQ(cols[3].vertical[0].y, -20);
    EXPECT_DOUBLE_EQ(empty.vertical[0].x, 1.5);
}

// A 12-lead record of n samples per lead: lead at display position k holds value k x 10 + step
// pattern `f(i)`.
template <typename F>
struct CRecord {
    vexacore::CLeadStorage storage;
    CLeadGroupView view;
    CRecord(int n, F f) : storage(n), view(storage.Group(), n, 500, 500) {
        vexacore::SetLeadNames(storage.Group());
        for (int ch = 0; ch < 12; ++ch) {
            for (int i = 0; i < n; ++i) {
                storage.Group()->leads[ch]->samples[i] = f(i);
            }
        }
    }
};

DrawSignalParams Screen(int drawingWidth, int height) {
    DrawSignalParams p;
    p.widthCm = drawingWidth / 40.0;
    p.gridTop = 35;
    p.gridBottom = height - 20;
    return p;
}

TEST(TraceRendererTest, AShortRecordEndsFlatWhereTheDataEnd) {
    // Two seconds at 25 mm/s (5 samples per column) on a 1,880-pixel screen.
    CRecord rec(1000, [](int i) { return static_cast<int16_t>((i / 100) % 2 ? 400 : 0); });
    CScreenPointBuffers buffers;
    const DrawSignalLayout layout = DrawSignal(Screen(1880, 600), &rec.view, nullptr, buffers);
    ASSERT_EQ(layout.rowsDrawn, 12);
    for (int r = 0; r < 12; ++r) {
        const int n = buffers.Written(r);
        ASSERT_GT(n, 0) << r;
        ASSERT_LT(n, CScreenPointBuffers::kPoints) << r;
        const TracePoint last = buffers.Row(r)[n - 1];
        // The data end 2 s x 100 px/s after the trace start (less the two columns kept back).
        EXPECT_NEAR(last.x, 30 + 198, 1) << r;
        for (int i = n; i < CScreenPointBuffers::kPoints; ++i) {
            ASSERT_EQ(buffers.Row(r)[i], last) << "row " << r << " point " << i;
        }
    }
    // Rows 13 to 24 were not touched: still (i, 0).
    EXPECT_EQ(buffers.Row(12)[7], (TracePoint{7, 0}));

    // A start beyond the end leaves the rows without a point: off the screen.
    DrawSignalParams beyond = Screen(1880, 600);
    beyond.startMs = 5000;
    DrawSignal(beyond, &rec.view, nullptr, buffers);
    EXPECT_EQ(buffers.Row(0)[0], (TracePoint{0, -100}));
    EXPECT_EQ(buffers.Row(11)[4499], (TracePoint{0, -100}));
}

TEST(TraceRendererTest, RowsStopAtTheBufferLimitUnlessTheBuffersFitTheWindow) {
    // 2.5 mm/s over 20 minutes, three points in every column: 4500 points end the row after
    // 1,499 columns, short of a 1,880-pixel drawing; buffers sized to the window reach its end.
    CRecord rec(600000, [](int i) { return static_cast<int16_t>(i % 7); });
    DrawSignalParams p = Screen(1880, 600);
    p.speed = 25;
    p.rowCount = 1;
    rec.view.Select({0});
    CScreenPointBuffers buffers;
    DrawSignal(p, &rec.view, nullptr, buffers);
    EXPECT_GT(buffers.Written(0), CScreenPointBuffers::kRowLimit);
    EXPECT_LE(buffers.Written(0), CScreenPointBuffers::kPoints);
    EXPECT_NEAR(buffers.Row(0)[4499].x, 30 + 1499, 1);

    buffers.SetColumns(1880);
    EXPECT_EQ(buffers.Points(), 3 * 1880 + 3);
    DrawSignal(p, &rec.view, nullptr, buffers);
    const TracePoint last = buffers.Row(0)[buffers.Points() - 1];
    EXPECT_NEAR(last.x, 30 + (1880 - 24.1), 1);
}

TEST(TraceRendererTest, RowLayoutOfOneColumnTwoColumnsAndAComparison) {
    CRecord rec(5000, [](int i) { return static_cast<int16_t>(i % 50 < 25 ? 200 : -200); });
    const int width = 1880;
    const int height = 900;

    CRecordingTarget one;
    const DrawSignalLayout a = DrawSignal(Screen(width, height), &rec.view, nullptr, one);
    // H = 900 - 20 - 35 - 30 = 815, S = 815 / 12 = 67, B = 35 + 25 + 33.
    EXPECT_EQ(a.bandHeight, 815);
    EXPECT_EQ(a.rowSpacing, 67);
    EXPECT_DOUBLE_EQ(a.firstBaseline, 93);
    EXPECT_DOUBLE_EQ(a.baselines[11], 93 + 11 * 67);
    EXPECT_EQ(a.samplesPerRow, static_cast<int64_t>((1880 - 24.1) * 5));
    EXPECT_TRUE(one.names.empty());  // the screen writes its labels itself

    DrawSignalParams two = Screen(width, height);
    two.bTwoColumns = true;
    CRecordingTarget twoTarget;
    const DrawSignalLayout b = DrawSignal(two, &rec.view, nullptr, twoTarget);
    EXPECT_EQ(b.columnsPerRow, 940);
    EXPECT_EQ(b.rowSpacing, 2 * 815 / 12);
    EXPECT_DOUBLE_EQ(b.baselines[6], b.baselines[0]);
    EXPECT_DOUBLE_EQ(b.traceX[6], std::floor(47 * 20.0) - 1 + 30);
    EXPECT_DOUBLE_EQ(b.traceX[0], 30);
    EXPECT_EQ(b.samplesPerRow, static_cast<int64_t>(((1880 - 50) * 5.0) / 2));
    // Two columns need 12 rows; with 6 the flag is ignored.
    two.rowCount = 6;
    rec.view.Select(DisplaySelection(6, 0));
    CRecordingTarget six;
    const DrawSignalLayout c = DrawSignal(two, &rec.view, nullptr, six);
    EXPECT_EQ(c.columnsPerRow, 1880);
    rec.view.Select(DisplaySelection(12, 0));

    // A comparison: each pair 20 apart, first over second, the same trace shifted by 20.
    CRecord other(5000, [](int i) { return static_cast<int16_t>(i % 50 < 25 ? 200 : -200); });
    DrawSignalParams cmp = Screen(width, height);
    cmp.bComparison = true;
    CScreenPointBuffers buffers;
    const DrawSignalLayout d = DrawSignal(cmp, &rec.view, &other.view, buffers);
    ASSERT_EQ(d.rowsDrawn, 24);
    for (int r = 0; r < 12; ++r) {
        EXPECT_DOUBLE_EQ(d.baselines[r + 12] - d.baselines[r], 20) << r;
        EXPECT_DOUBLE_EQ(buffers.Row(r + 12)[100].y - buffers.Row(r)[100].y, 20) << r;
        EXPECT_DOUBLE_EQ(buffers.Row(r + 12)[100].x, buffers.Row(r)[100].x) << r;
    }

    // A lead missing from the group ends the drawing at its row.
    rec.storage.Group()->leads[vexacore::kChannelaVL] = nullptr;  // display position 4
    CRecordingTarget cut;
    EXPECT_EQ(DrawSignal(Screen(width, height), &rec.view, nullptr, cut).rowsDrawn, 4);
}

TEST(TraceRendererTest, PaperPlacesLeadNamesAndTheClockText) {
    CRecord rec(5000, [](int) { return int16_t{0}; });
    DrawSignalParams p;
    p.widthCm = 25;
    p.pageLeft = 10;
    p.gridTop = 100;
    p.gridBottom = 700;
    p.rowCount = 6;
    rec.view.Select(DisplaySelection(6, 1));
    CRecordingTarget pdf(TraceTargetKind::kPdf);
    const DrawSignalLayout layout = DrawSignal(p, &rec.view, nullptr, pdf);
    ASSERT_EQ(pdf.names.size(), 6u);
    EXPECT_EQ(pdf.names[0].text, "V1");
    EXPECT_DOUBLE_EQ(pdf.names[0].x, 10);
    EXPECT_DOUBLE_EQ(pdf.names[3].x, 17);  // the second half shifted by 7
    EXPECT_DOUBLE_EQ(pdf.names[0].y, layout.baselines[0] - 20);
    ASSERT_EQ(pdf.texts.size(), 1u);
    EXPECT_EQ(pdf.texts[0], (TracePoint{50, 680}));

    CRecordingTarget printer(TraceTargetKind::kPrinter);
    DrawSignal(p, &rec.view, nullptr, printer);
    EXPECT_DOUBLE_EQ(printer.names[0].y, layout.baselines[0]);
}

TEST(TraceRendererTest, PacemakerMarksAfterTheStartInsideTheTrace) {
    struct Case {
        std::vector<uint16_t> spikes;
        int32_t start;
        int speed;
        std::vector<double> xs;
    } cases[] = {
        {{1000, 2000, 3000}, 1000, 250, {100 + 100, 100 + 200}},  // one at the start: not drawn
        {{999, 1001}, 1000, 250, {}},                             // 0.1 px after: floor 0
        {{1010}, 1000, 500, {100 + 2}},
        {{1000 + 4699, 1000 + 4701}, 1000, 250, {100 + 469}},  // the second reaches the width
        {{65535}, 65000, 1000, {100 + 214}},
    };
    for (const Case& c : cases) {
        CRecordingTarget target;
        const int n = DrawPMSpikes(target, c.spikes, 100, 300, c.speed, 470, 40, c.start);
        ASSERT_EQ(n, static_cast<int>(c.xs.size()));
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            EXPECT_DOUBLE_EQ(target.spikes[k].x, c.xs[k]);
            EXPECT_DOUBLE_EQ(target.spikes[k].from, 300);
            EXPECT_DOUBLE_EQ(target.spikes[k].to, 250);
        }
    }
}

}  // namespace
