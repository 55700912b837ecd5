/*
 * Lays out the rows of one or two signal views and reduces each row's samples to one
 * minimum/maximum pair per column, which a target draws or stores. DrawSignal derives scales,
 * baselines and row lengths, then for each row calls BeginRow, emits names and spikes, lets
 * ReduceTraceRow feed Column, and calls EndRow. The reduction carries the previous column's extent
 * forward to choose how two columns are joined. The screen buffers depend on that order: BeginRow
 * selects the row, RowFull stops the reduction and EndRow pads the rest. SetColumns can reallocate
 * the rows, so it must not run between BeginRow and EndRow.
 */
#include "render/trace_renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "services/signal/signal_view.h"

namespace {

// The reduction of one row for a target type: the screen's buffers (a final class, so that its
// calls are direct) or any target.
template <typename Target>
TraceRowStats Reduce(const int16_t* samples, int64_t available, const TraceRowParams& params,
                     Target& target) {
    TraceRowStats stats;
    const double s = params.samplesPerColumn;
    if (samples == nullptr || available <= 0 || !(s > 0)) {
        // Written as !(s > 0), the test also turns away a NaN; a column width of zero would never
        // advance the threshold.
        return stats;
    }
    const double step = params.bPaper ? 0.5 : 1.0;
    // Drawing units per sample unit: 1 / q, multiplied rather than divided per column.
    const double perUnit = 1.0 / params.unitsPerDrawingUnit;
    // Stopping 2 s before the end also guarantees that samples[i] exists when a column takes no
    // sample of its own and reads the next one.
    const double limit = static_cast<double>(available) - 2.0 * s;
    double threshold = 0;  // T
    int64_t i = 0;         // counted from the row's first sample
    double x = params.xStart;
    bool bFirst = true;
    double pt = 0;
    double pb = 0;
    int last = samples[0];

    while (static_cast<double>(i) < limit && i < params.samplesPerRow) {
        if (target.RowFull()) {
            break;
        }
        int minimum = INT_MAX;
        // The threshold stays fractional, so rounding does not build up along the row. With s =
        // 2.5 the bounds are 2.5, 5, 7.5 and the columns take 3, 2, 3 samples; with s = 0.4 the
        // first takes one sample and the second, bound 0.8, takes none.
        int maximum = INT_MIN;
        // The column takes the samples i < T + s: for whole numbers i that is i < ceil(T + s).
        const double bound = threshold + s;
        int64_t end = static_cast<int64_t>(bound);  // bound >= 0: truncation is the floor
        end += static_cast<double>(end) < bound ? 1 : 0;
        end = std::min<int64_t>(available, end);
        const bool bAny = i < end;
        for (; i < end; ++i) {
            const int v = samples[i];
            minimum = v < minimum ? v : minimum;
            maximum = v > maximum ? v : maximum;
        }
        if (bAny) {
            last = samples[i - 1];
        } else {
            // Less than one sample per column: the mean of the last sample and the next.
            minimum = maximum = (last + samples[i]) / 2;
        }
        threshold += s;
        // y grows downwards, so the maximum gives the top t and the minimum the bottom b, and t <=
        // b holds from here on.
        double t = params.baseline - maximum * perUnit;
        double b = params.baseline - minimum * perUnit;
        x += step;
        const double xp = x - step;
        // Seeding the previous extent with the column's own lets the mid-point rule, which is
        // tested before the first-column rule, start with a level join.
        if (bFirst) {
            pt = t;
            pb = b;
        }
        ++stats.columns;

        if (params.bPaper) {
            // Pin the column to the band; a run beyond the same edge is not drawn.
            const double top = params.gridTop;
            const double bottom = params.gridBottom;
            // k counts the signs that this column continues a run along an edge. With gridTop 35
            // and a previous column pinned to 35..35, a column wholly above 35 scores 2 and is
            // skipped; the first column to leave the band there scores less and is drawn.
            int k = 0;
            if (t < top) {
                t = top;
                k += pt == top ? 1 : 0;
            }
            if (b < top) {
                b = top;
                k += pb == top ? 1 : 0;
            }
            if (t > bottom) {
                t = bottom;
                k += 1 + (pt == bottom ? 1 : 0);
            }
            if (b > bottom) {
                b = bottom;
                k += pb == bottom ? 1 : 0;
            }
            if (k >= 2) {
                // A skipped column still becomes the previous one, so the next visible column
                // joins from the edge and not from where the trace left the band.
                pt = t;
                pb = b;
                bFirst = false;
                continue;
            }
        }

        TraceColumn c;
        auto points = [&c](std::initializer_list<TracePoint> list) {
            c.nPoints = 0;
            for (const TracePoint& p : list) {
                c.points[c.nPoints++] = p;
            }
        };
        auto vertical = [&c, x](double from, double to) {
            c.vertical[0] = {x, from};
            c.vertical[1] = {x, to};
        };
        auto join = [&c](TracePoint from, TracePoint to) {
            c.bJoin = true;
            c.join[0] = from;
            c.join[1] = to;
        };
        // The next column is compared with the part drawn here, which the overlap rules below make
        // shorter than the full t..b.
        double nextTop = t;
        double nextBottom = b;
        // The order of the tests matters: the disjoint cases c and d come first, so the later
        // rules see only extents that overlap.
        if (params.speed <= 50) {
            c.rule = 'a';
            join({xp, (pt + pb) / 2}, {x, (t + b) / 2});
            vertical(t, b);
            points({{x, (t + b) / 2}, {x, b}, {x, t}});
        } else if (bFirst) {
            c.rule = 'b';
            vertical(t, b);
            points({{x, t}, {x, b}});
        } else if (pb <= t) {
            c.rule = 'c';
            join({xp, pb}, {x, t});
            vertical(t, b);
            points({{xp, pb}, {x, t}, {x, b}});
        } else if (pt >= b) {
            c.rule = 'd';
            join({xp, pt}, {x, b});
            vertical(b, t);
            // The point nearest the previous column comes first and the far end last, so that a
            // polyline through the points does not double back.
            points({{xp, pt}, {x, b}, {x, t}});
        } else if (pb >= b && t <= pt && pt <= b) {
            // Only the part beyond the previous column is drawn. Previous 90..100 and current
            // 80..95 give a level join at 90 and a vertical from 90 to 80, and 80..90 is carried
            // forward.
            c.rule = 'e';
            join({xp, pt}, {x, pt});
            vertical(pt, t);
            points({{xp, pt}, {x, pt}, {x, t}});
            nextBottom = pt;
            nextTop = t;
        } else if (pt <= t && t <= pb && pb <= b) {
            c.rule = 'f';
            join({xp, pb}, {x, pb});
            vertical(pb, b);
            points({{xp, pb}, {x, pb}, {x, b}});
            nextTop = pb;
            nextBottom = b;
        } else if ((pt <= t && pb >= b) || (pt >= t && pb <= b)) {
            c.rule = 'g';
            if (params.bPaper && t == b) {
                // A flat column would not show on paper: one unit tall, away from the previous.
                if (pt >= t) {
                    b += 1;
                } else {
                    t -= 1;
                }
            }
            vertical(t, b);
            points({{x, t}, {x, b}});
            nextTop = t;
            nextBottom = b;
        } else {
            c.rule = 'h';
            join({xp, (pt + pb) / 2}, {x, (t + b) / 2});
            vertical(t, b);
            points({{x, b}, {x, t}});
        }
        pt = nextTop;
        pb = nextBottom;
        bFirst = false;
        target.Column(c);
        ++stats.drawn;
    }
    return stats;
}

}  // namespace

TraceRowStats ReduceTraceRow(const int16_t* samples, int64_t available,
                             const TraceRowParams& params, CTraceTarget& target) {
    // Both branches run the same template, so a change to the reduction applies to every target.
    if (auto* buffers = dynamic_cast<CScreenPointBuffers*>(&target)) {
        return Reduce(samples, available, params, *buffers);
    }
    return Reduce(samples, available, params, target);
}

int DrawPMSpikes(CTraceTarget& target, const std::vector<uint16_t>& spikes, double traceX,
                 double baseline, int speed, double width, double unitsPerCm, int32_t startMs) {
    int drawn = 0;
    // Tenths of mm/s divided by 10 equal centimetres per 10 seconds, hence the 10000 ms below. At
    // speed 250 and 40 units per centimetre this is 1000, so a spike 2000 ms after the start lands
    // at offset 200.
    const double perTenSeconds = speed / 10.0 * unitsPerCm;
    for (const uint16_t time : spikes) {
        if (time <= startMs) {
            continue;
        }
        const double offset = std::floor(perTenSeconds * (time - startMs) / 10000.0);
        // An offset that floors to 0 is dropped too. The loop goes on past spikes beyond the
        // width, so the list need not be sorted.
        if (offset > 0 && offset < width) {
            target.Spike(traceX + offset, baseline, baseline - 50);
            ++drawn;
        }
    }
    return drawn;
}

namespace {

// q: sample units per drawing unit.
double SampleUnitsPerDrawingUnit(double unitsPerCmY, int32_t nanovolts, int amplitude) {
    // At 1 mm/mV one centimetre is 10 mV, the 10000000 nV here. With 40 units per centimetre, 2500
    // nV per sample unit and 10 mm/mV, q is 10, so 1 mV (400 sample units) is 40 units tall. The
    // lower limits of 1 prevent a division by zero.
    return (10000000.0 / unitsPerCmY) / std::max(nanovolts, 1) / std::max(amplitude, 1);
}

}  // namespace

DrawSignalLayout DrawSignal(const DrawSignalParams& params, const CSignalView* first,
                            const CSignalView* second, CTraceTarget& target) {
    DrawSignalLayout layout;
    if (first == nullptr || first->SampleCount() <= 0 || params.speed <= 0) {
        return layout;
    }
    const bool bPaper = target.IsPaper();
    // X counts columns per centimetre and Y drawing units; on paper X is twice Y because a column
    // is half a unit wide.
    const double X = bPaper ? 79.008 : 40.0;
    const double Y = bPaper ? 39.504 : 40.0;
    layout.unitsPerCmX = X;
    layout.unitsPerCmY = Y;

    const int count = params.bAnalysis ? 12 : (params.rowCount <= 0 ? 12 : params.rowCount);
    // Two columns apply to 12 rows only; with another count the request is ignored. Analysis
    // always has 12 rows in two halves.
    const bool bTwoColumns = params.bTwoColumns && count == 12;
    const bool bHalved = params.bAnalysis || bTwoColumns;
    const bool bComparison = params.bComparison && second != nullptr;

    auto samplesPerColumn = [&](const CSignalView* view) {
        // At 500 Hz, speed 250 and X = 40 this gives 5 samples per column.
        return ((view->SamplingRate() * 100.0) / X) / params.speed;
    };
    auto samplesPerRow = [&](double s) -> int64_t {
        // For a screen 25 cm wide with s = 5 and page left 0, a full row takes (1000 - 24.1) x 5 =
        // 4879 samples and a two-column row (1000 - 50) x 5 / 2 = 2375. Analysis uses the
        // full-width length although its rows stand in halves.
        const double span = params.widthCm * X;
        if (!params.bAnalysis && bTwoColumns) {
            return static_cast<int64_t>(((span - params.pageLeft - (bPaper ? 90 : 50)) * s) / 2);
        }
        return static_cast<int64_t>((span - (bPaper ? 58 : 24.1)) * s);
    };
    layout.samplesPerColumn = samplesPerColumn(first);
    layout.samplesPerRow = samplesPerRow(layout.samplesPerColumn);
    int W = static_cast<int>(params.widthCm * X);
    if (bHalved) {
        W /= 2;
    }
    layout.columnsPerRow = W;
    // Halved layouts stack six rows per side, so doubling H before dividing by 12 gives each row
    // twice the room. With the grid from 35 to 580, H is 515, S is 42 and B is 81; halved, they
    // are 1030, 85 and 102.
    int H = static_cast<int>(params.gridBottom - params.gridTop - 30);
    if (bHalved) {
        H *= 2;
    }
    const int S = H / count;
    const double B = params.gridTop + 25 + S / 2;
    layout.bandHeight = H;
    layout.rowSpacing = S;
    layout.firstBaseline = B;

    if (bPaper && !params.bAnalysis) {
        target.PositionText(params.pageLeft + 40, params.gridBottom - 20);
        if (bTwoColumns) {
            // W counts half-unit columns on paper, so W / 2 is the width of one half in drawing
            // units.
            target.PositionText(params.pageLeft + W / 2.0 + 40, params.gridBottom - 20);
        }
    }

    std::vector<int16_t> scratch;
    const int rows = bComparison ? 2 * count : count;
    for (int r = 0; r < rows; ++r) {
        const bool bSecond = r >= count;
        const CSignalView* view = bSecond ? second : first;
        const int position = bSecond ? r - count : r;
        if (!view->HasLead(position)) {
            // The second examination's rows come last, so a lead missing from the first also
            // leaves the second undrawn.
            break;
        }
        double baseline = B + r * S;
        if (bComparison) {
            // In a comparison both examinations share a band, the first 20 units higher than the
            // second.
            baseline = bSecond ? B + (r - count) * S : B + r * S - 20;
        }
        double xOffset = 0;
        if (bHalved) {
            // The second half of the leads restarts at the top row, moved right by half the width:
            // 499 units for the first examination at 25 cm, 500 for the second.
            if (!bSecond && r >= count / 2) {
                baseline = B + (r - count / 2) * S - (bComparison ? 20 : 0);
                xOffset = std::floor(params.widthCm * 20) - 1;
            } else if (bSecond && r - count >= count / 2) {
                baseline = B + (r - count - count / 2) * S;
                xOffset = std::floor(params.widthCm * 20);
            }
        }
        const double labelX =
            params.pageLeft + xOffset + ((count >= 6 && position >= count / 2) ? 7 : 0);
        const double traceX = params.pageLeft + xOffset + 30;
        layout.baselines.push_back(baseline);
        layout.traceX.push_back(traceX);

        target.BeginRow(r, bSecond);
        if (!bSecond) {
            const char* name = view->LeadName(position);
            switch (target.Kind()) {
                case TraceTargetKind::kPrinter:
                    target.LeadName(labelX, baseline, name, params.bAnalysis);
                    break;
                case TraceTargetKind::kPdf:
                    target.LeadName(labelX, baseline - 20, name, params.bAnalysis);
                    break;
                case TraceTargetKind::kScreen:
                    if (params.bAnalysis) {
                        target.LeadName(labelX - 2, baseline, name, true);
                    }
                    break;
            }
            if (!params.bAnalysis && params.spikes != nullptr && !params.spikes->empty()) {
                // Spike offsets are in drawing units, hence X / 2 on paper.
                DrawPMSpikes(target, *params.spikes, traceX, baseline, params.speed, W,
                             bPaper ? X / 2 : X, params.spikeStartMs);
            }
        }

        // Worked out per view, so that examinations with different sampling rates share one time
        // scale: at speed 250 on screen, 500 Hz gives 5 samples per column and 1000 Hz gives 10.
        const double s = samplesPerColumn(view);
        const int32_t startMs = bSecond ? params.secondStartMs : params.startMs;
        const int64_t f =
            static_cast<int64_t>(std::floor(startMs * (view->SamplingRate() / 1000.0)));
        const int64_t available = view->SampleCount() - f;
        // A start outside the data skips the reduction, but EndRow still runs, so the screen
        // buffer is filled and not left with an older trace.
        if (f >= 0 && available > 0) {
            const int16_t* samples = view->ContiguousSamples(position, f, available);
            int64_t held = available;
            if (samples == nullptr) {
                // Only what the row can use: R samples and the two columns after them.
                const int64_t need = std::min<int64_t>(
                    available, samplesPerRow(s) + static_cast<int64_t>(std::ceil(3 * s)) + 2);
                scratch.resize(static_cast<std::size_t>(std::max<int64_t>(need, 0)));
                held = view->ReadSamples(position, f, need, scratch.data());
                samples = scratch.data();
            }
            TraceRowParams row;
            row.bPaper = bPaper;
            row.samplesPerColumn = s;
            row.samplesPerRow = samplesPerRow(s);
            row.unitsPerDrawingUnit =
                SampleUnitsPerDrawingUnit(Y, view->NanovoltsPerUnit(), params.amplitude);
            row.baseline = baseline;
            row.xStart = traceX;
            row.speed = params.speed;
            row.gridTop = params.gridTop;
            row.gridBottom = params.gridBottom;
            // A copy that ends early ends the row like the end of the data.
            const int64_t usable = held < available ? held : available;
            ReduceTraceRow(samples, usable, row, target);
        }
        target.EndRow();
        ++layout.rowsDrawn;
    }
    return layout;
}

CScreenPointBuffers::CScreenPointBuffers() : CTraceTarget(TraceTargetKind::kScreen) {
    for (auto& row : m_points) {
        row.resize(kPoints);
    }
    Clear();
}

void CScreenPointBuffers::SetColumns(int columns) {
    // RowFull needs three free points, hence the extra 3: 2000 columns need 6003 points. A
    // narrower drawing later takes the size back down, and any change of size clears all rows.
    const int points = std::max(kPoints, 3 * columns + 3);
    if (points == m_nPoints) {
        return;
    }
    m_nPoints = points;
    for (auto& row : m_points) {
        row.resize(static_cast<std::size_t>(m_nPoints));
    }
    Clear();
}

void CScreenPointBuffers::Clear(int rows) {
    for (int r = 0; r < std::min(rows, kRows); ++r) {
        for (int i = 0; i < m_nPoints; ++i) {
            m_points[r][i] = {static_cast<double>(i), 0};
        }
        m_written[r] = 0;
    }
}

void CScreenPointBuffers::BeginRow(int row, bool /*bSecondExam*/) {
    // A row outside the buffers leaves m_pRow null; RowFull then reports true, which ends the
    // reduction at once, and Column and EndRow do nothing.
    m_nRow = row >= 0 && row < kRows ? row : -1;
    m_pRow = m_nRow >= 0 ? m_points[m_nRow].data() : nullptr;
    m_nRowWritten = 0;
}

void CScreenPointBuffers::Column(const TraceColumn& column) {
    if (m_pRow == nullptr) {
        return;
    }
    for (int k = 0; k < column.nPoints && m_nRowWritten < m_nPoints; ++k) {
        m_pRow[m_nRowWritten++] = column.points[k];
    }
}

bool CScreenPointBuffers::RowFull() const {
    // A column stores up to three points, so the row counts as full while fewer than three are
    // free and no column is cut in half.
    return m_pRow == nullptr || m_nRowWritten > m_nPoints - 3;
}

void CScreenPointBuffers::EndRow() {
    if (m_nRow < 0) {
        return;
    }
    // The count is stored before padding, so Written reports only the points that came from
    // columns.
    m_written[m_nRow] = m_nRowWritten;
    const int n = m_nRowWritten;
    const TracePoint fill = n > 0 ? m_points[m_nRow][n - 1] : TracePoint{0, -100};
    std::fill(m_points[m_nRow].begin() + n, m_points[m_nRow].end(), fill);
    // Deselecting the row makes a stray Column call after EndRow harmless to the finished buffer.
    m_nRow = -1;
    m_pRow = nullptr;
}
