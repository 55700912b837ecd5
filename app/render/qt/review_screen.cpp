/*
 * Paints the review screen from a state the caller has filled in and from traces prepared
 * beforehand. CScreenTraces::Prepare runs the renderer and turns its point buffers into polylines;
 * PaintReviewScreen lays down background, texts, marks and pulse and puts those polylines on top
 * without calling DrawSignal again. The screen, trace and arrow painters save and restore the
 * QPainter, so their pens and fonts do not reach the caller. The clock and date texts are formed
 * separately, from the examination's start and a position in milliseconds.
 */
#include "render/qt/review_screen.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>

#include "vexacore/records.h"

namespace {

const QColor kFirstTrace(0, 0, 0);
const QColor kSecondTrace(0, 0, 192);
const QColor kLabelColour(0, 0, 139);  // dark blue
const QColor kTimeColour(255, 0, 0);
const QColor kSpikeColour(220, 20, 60);  // crimson

QFont TimesBold(int points) {
    QFont font(QStringLiteral("Times New Roman"), points, QFont::Bold);
    font.setStyleHint(QFont::Serif);
    return font;
}

// Draws a text with its top-left corner at (x, y), as the window's texts are placed.
void TextAt(QPainter& painter, int x, int y, const QString& text) {
    // drawText places the baseline, so the ascent is added to y. The metrics come from the
    // painter's current font, which must therefore be set before the call.
    const QFontMetrics metrics(painter.font());
    painter.drawText(x, y + metrics.ascent(), text);
}

// Takes only the pacemaker marks of DrawPMSpikes: trace columns are ignored, and a mark is drawn
// with the pen the painter holds at that moment, so the caller sets it first.
class CScreenSpikeTarget : public CTraceTarget {
  public:
    explicit CScreenSpikeTarget(QPainter& painter)
        : CTraceTarget(TraceTargetKind::kScreen), m_painter(painter) {}
    void Column(const TraceColumn&) override {}
    void Spike(double x, double yFrom, double yTo) override {
        m_painter.drawLine(QLineF(x, yFrom, x, yTo));
    }

  private:
    QPainter& m_painter;
};

}  // namespace

DrawSignalLayout CScreenTraces::Prepare(const DrawSignalParams& params, const CSignalView* first,
                                        const CSignalView* second) {
    // 40 columns per centimetre: a widthCm of 960 / 40.0 = 24 gives 960 columns back.
    m_buffers.SetColumns(static_cast<int>(params.widthCm * 40));
    const DrawSignalLayout layout = DrawSignal(params, first, second, m_buffers);
    const int n = m_buffers.Points();
    for (int r = 0; r < layout.rowsDrawn && r < CScreenPointBuffers::kRows; ++r) {
        QPolygonF& row = m_rows[r];
        row.resize(n);
        const TracePoint* points = m_buffers.Row(r);
        for (int i = 0; i < n; ++i) {
            row[i] = QPointF(points[i].x, points[i].y);
        }
    }
    // Rows the renderer did not draw are emptied, so a change from 12 channels to 3 leaves no old
    // traces behind; PaintReviewTraces skips empty rows.
    for (int r = layout.rowsDrawn; r < CScreenPointBuffers::kRows; ++r) {
        m_rows[r].clear();
    }
    return layout;
}

// Drops the polylines of all rows, so no trace is painted until the next Prepare.
void CScreenTraces::Clear() {
    m_buffers.Clear(12);
    for (QPolygonF& row : m_rows) {
        row.clear();
    }
}

void PaintReviewScreen(QPainter& painter, const ReviewScreenState& state,
                       const CScreenTraces& traces) {
    const int width = state.width;
    const int height = state.height;
    const int n = state.channelCount;
    painter.save();
    // The window's back colour, then its background picture tiled over it.
    const QRect all(0, 0, width + 20, height);
    painter.fillRect(all, QColor(176, 196, 222));
    if (state.background != nullptr && !state.background->isNull()) {
        painter.drawTiledPixmap(all, QPixmap::fromImage(*state.background));
    }

    // The dividing line of two columns, under the texts so that the labels of the right
    // column, which begin on it, stay whole.
    if (state.bTwoColumns) {
        painter.fillRect(QRect(width / 2, 54, 7, height - 50), QColor(150, 150, 150));
    }
    if (n > 0) {
        // Clock texts.
        painter.setFont(TimesBold(10));
        if (state.bComparison) {
            // The clock texts share the trace colours, which ties each date and time to its
            // examination.
            painter.setPen(kFirstTrace);
            TextAt(painter, 38, height - 70,
                   state.dateText + QLatin1Char(' ') + state.positionText);
            painter.setPen(kSecondTrace);
            TextAt(painter, 38, height - 52,
                   state.dateText2 + QLatin1Char(' ') + state.positionText2);
        } else {
            painter.setPen(kTimeColour);
            TextAt(painter, 38, height - 55, state.positionText);
            if (state.bTwoColumns) {
                TextAt(painter, width / 2 + 38, height - 55, state.positionText);
            }
        }
        // Lead labels, each row's pacemaker marks with it.
        const LabelRows rows = LabelRowLayout(n, state.bTwoColumns, height);
        CScreenSpikeTarget spikes(painter);
        // In two columns, rows 6-11 move right by half the width and reuse the baselines of rows
        // 0-5: at width 960, label 6 starts at x = 485, level with label 0.
        for (int i = 0; i < std::min(n, 12) && i < state.leadNames.size(); ++i) {
            const bool bRight = state.bTwoColumns && i >= 6;
            const int x = 5 + (bRight ? width / 2 : 0);
            painter.setFont(TimesBold(10));
            painter.setPen(kLabelColour);
            TextAt(painter, x, rows.baselines[i] - 18, state.leadNames[i]);
            if (state.spikes != nullptr && !state.spikes->empty()) {
                // Set again for each row, because the label just drawn left the painter with the
                // label colour and the spike target uses the current pen.
                painter.setPen(QPen(kSpikeColour, 2));
                DrawPMSpikes(spikes, *state.spikes, (bRight ? width / 2 : 0) + 30,
                             rows.baselines[i], state.speed, state.bTwoColumns ? width / 2 : width,
                             40, state.position);
            }
        }
        // The 1 mV calibration pulse.
        const std::vector<PulsePoint> pulse = CalibrationPulse(state.amplitude, n, height);
        QPolygon polygon;
        for (const PulsePoint& p : pulse) {
            polygon << QPoint(p.x, p.y);
        }
        painter.setPen(QPen(kTimeColour, 1));
        painter.drawPolyline(polygon);
    }

    // Traces: the first examination black, the second blue.
    if (state.bHasSamples && n > 0) {
        // A comparison keeps its second examination in rows n to 2n - 1: with 12 channels, rows
        // 0-11 are black and 12-23 blue.
        PaintReviewTraces(painter, traces, n, state.bComparison ? 2 * n : n);
    }
    // An arrow whose ends coincide has no direction and is left out.
    if (state.bArrow && (state.arrowX1 != state.arrowX2 || state.arrowY1 != state.arrowY2)) {
        DrawArrow(painter, state.arrowX1, state.arrowY1, state.arrowX2, state.arrowY2, state.speed,
                  state.amplitude);
    }
    painter.restore();
}

void PaintReviewTraces(QPainter& painter, const CScreenTraces& traces, int firstRows,
                       int totalRows) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPen first(kFirstTrace, 1);
    const QPen second(kSecondTrace, 1);
    for (int r = 0; r < totalRows && r < CScreenPointBuffers::kRows; ++r) {
        const QPolygonF& row = traces.Row(r);
        if (!row.isEmpty()) {
            painter.setPen(r < firstRows ? first : second);
            painter.drawPolyline(row);
        }
    }
    painter.restore();
}

void DrawArrow(QPainter& painter, int x1, int y1, int x2, int y2, int speed, int amplitude) {
    const ArrowGeometry g = MeasuringArrow(x1, y1, x2, y2, speed, amplitude);
    painter.save();
    painter.setPen(QPen(QColor(255, 0, 0), 0.8));
    for (const ArrowLine& line : g.lines) {
        painter.drawLine(QLineF(line.x1, line.y1, line.x2, line.y2));
    }
    QFont font(QStringLiteral("Times New Roman"), 9);
    font.setStyleHint(QFont::Serif);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    // The line ends keep their fractions, while the text position is cut to whole pixels. TextAt
    // measures with the font set just above.
    TextAt(painter, static_cast<int>(g.textX), static_cast<int>(g.textY),
           QString::fromStdString(g.text));
    painter.restore();
}

QString BackgroundFileName(int setting) {
    switch (setting) {
        case 1:
            return QStringLiteral("bmp/background_blue.png");
        case 2:
            return QStringLiteral("bmp/background_pink.png");
        default:
            return QStringLiteral("bmp/background_yellow.png");
    }
}

namespace {

QDateTime ExamStart(const vexacore::ExamData& exam) {
    const QDate date(exam.examDate.year, exam.examDate.month, exam.examDate.day);
    const QTime time(exam.examTime.hour, exam.examTime.minute, exam.examTime.second);
    // An invalid time counts as midnight, so the date stays usable; an invalid date gives an
    // invalid QDateTime, which both callers test.
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

// The locale's long time pattern without its time zone: the clock of the recording.
QString LongTimePattern() {
    QString pattern = QLocale().timeFormat(QLocale::LongFormat);
    // A pattern such as "HH:mm:ss t" is left with a space at its end, which trimmed() takes off.
    pattern.remove(QLatin1Char('t'));
    return pattern.trimmed();
}

}  // namespace

// With a start at 10:00:00, position 5799 shows 10:00:05 and 5800 already shows 10:00:06. The
// fallback adds no 200 ms, so there 5800 gives "5 s". Only the time of day is returned, so it
// begins again at 00:00:00 after midnight.
QString CreateSignalPosStr(int32_t positionMs, const vexacore::ExamData& exam) {
    const int year = exam.examDate.year;
    const QDateTime start = ExamStart(exam);
    if (year >= 1901 && year <= 2199 && start.isValid()) {
        return QLocale().toString(start.addSecs((positionMs + 200) / 1000).time(),
                                  LongTimePattern());
    }
    return QString::number(positionMs / 1000) + QStringLiteral(" s");
}

// Uses the same 200 ms offset as CreateSignalPosStr, so date and clock turn over together: a start
// at 23:59:59 with position 800 gives the next day.
QString CreateTimeStr(int32_t positionMs, const vexacore::ExamData& exam) {
    const int year = exam.examDate.year;
    const int month = exam.examDate.month;
    const int day = exam.examDate.day;
    const QDateTime start = ExamStart(exam);
    if (year >= 1801 && year <= 2199 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
        start.isValid()) {
        return QLocale().toString(start.addSecs((positionMs + 200) / 1000).date(),
                                  QLocale::LongFormat);
    }
    return QString();
}
