/*
 * Paints the reference beats of an analysis with dashed fiducial lines over them. SetData only
 * stores borrowed pointers and asks for a repaint, so the records are read later, inside
 * paintEvent. There the trace renderer draws the beats first, and the layout it returns gives the
 * baselines and left edges from which the marks are placed. The row and mark counters are
 * rewritten by each paint.
 */
#include "viewer/representative_form.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/app_paths.h"
#include "render/qt/painter_trace_target.h"
#include "render/trace_renderer.h"
#include "services/signal/signal_view.h"
#include "shell/string_table.h"

namespace {

constexpr double kWidthCm = 14.0;
constexpr int kSpeed = 500;  // tenths of mm/s
// Horizontal units per millisecond at four units per millimetre: 500 / 10 * 4 / 1000 = 0.2, so a
// fiducial at 300 ms lies 60 units right of its row's trace start. It shares kSpeed with the
// renderer's parameters, otherwise marks and beats would drift apart.
constexpr double kUnitsPerMs = kSpeed / 10.0 * 4.0 / 1000.0;

// Negative values and everything from kNotMeasured upward count as absent, so such a fiducial gets
// no mark.
bool Known(int v) {
    return v >= 0 && v < vexacore::kNotMeasured;
}

}  // namespace

Representative::Representative(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(198));
    m_background.load(AssetPath(QStringLiteral("bmp/background_ana.png")));
    resize(600, 760);
}

void Representative::SetData(const vexacore::ExamData* pExam, const vexacore::ecg_scp_data* pScp,
                             const vexacore::sig_lead_group* pBeats) {
    m_pExam = pExam;
    m_pScp = pScp;
    m_pBeats = pBeats;
    update();
}

void Representative::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The background is drawn once at the corner, not tiled.
    if (!m_background.isNull()) {
        painter.drawPixmap(0, 0, m_background);
    }
    // Cleared before the early return, so a paint without data reports zero and not the counts of
    // the previous one.
    m_nMarks = 0;
    m_nRows = 0;
    // The check for an empty qrs list also guards the front() call below.
    if (m_pScp == nullptr || m_pBeats == nullptr || m_pScp->refBeatLength <= 0 ||
        m_pScp->globalMeasurements.qrs.empty()) {
        return;
    }
    const CRepresentativeBeatsView view(m_pBeats, m_pScp);
    DrawSignalParams p;
    p.widthCm = kWidthCm;
    p.pageLeft = 0;
    p.gridTop = 10;
    p.gridBottom = height() - 20;
    p.speed = kSpeed;
    p.amplitude = 10;
    p.bAnalysis = true;
    p.bTwoColumns = true;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The lead names start a little left of the beats' left edge: a margin keeps them whole.
    painter.translate(8, 0);
    CPainterTraceTarget target(&painter, TraceTargetKind::kScreen);
    const DrawSignalLayout layout = DrawSignal(p, &view, nullptr, target);
    // The number of baselines stands in when the renderer reports no row count.
    m_nRows = layout.rowsDrawn > 0 ? layout.rowsDrawn : static_cast<int>(layout.baselines.size());

    // The fiducials are milliseconds within the reference beat.
    const vexacore::qrsMeasurement& q = m_pScp->globalMeasurements.qrs.front();
    struct Mark {
        int ms;
        QColor colour;
    };
    const Mark marks[] = {{q.pOnset, QColor(0, 90, 200)},
                          {q.pOffset, QColor(0, 90, 200)},
                          {q.qrsOnset, QColor(200, 0, 0)},
                          {q.qrsOffset, QColor(200, 0, 0)},
                          {q.tOffset, QColor(0, 140, 60)}};
    // A mark reaches 42% of the row spacing up and down, 84% in all, which leaves a gap between
    // the marks of neighbouring rows.
    const double half = layout.rowSpacing * 0.42;
    for (std::size_t r = 0; r < layout.baselines.size(); ++r) {
        const double y = layout.baselines[r];
        const double x0 = layout.traceX[r];
        for (const Mark& m : marks) {
            if (!Known(m.ms)) {
                continue;
            }
            const double x = x0 + m.ms * kUnitsPerMs;
            QPen pen(m.colour, 1.0, Qt::DashLine);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, y - half), QPointF(x, y + half));
            ++m_nMarks;
        }
    }
    // The legend under the beats.
    painter.resetTransform();
    // The legend is placed in plain widget coordinates, after the margin shift is reset, within
    // the 20 units that gridBottom leaves free.
    const int legendY = height() - 6;
    painter.setPen(QColor(0, 90, 200));
    painter.drawText(10, legendY, QStringLiteral("P on/off"));
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(90, legendY, QStringLiteral("QRS on/off"));
    painter.setPen(QColor(0, 140, 60));
    painter.drawText(190, legendY, QStringLiteral("T off"));
}
