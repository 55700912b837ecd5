/*
 * Shows the running signal of the recorder and drives a recording from one start button.
 * StartCommunication starts the draw timer; Tick then takes the new words of the round buffer,
 * wipes a band ahead of the pen, lets m_sweep build the points and draws them into m_trace, from
 * which paintEvent copies. State, heart rate and electrode status arrive as signals of the
 * acquisition service. Signal is drawn only in state 10 while m_bOnline is set, and the recorder
 * is ticked from the same path about twice a second. CloseOnlineView ends the session.
 */
#include "viewer/online_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "link/forms/connect_state_form.h"
#include "link/forms/inop_form.h"
#include "link/forms/save_exam_progress.h"
#include "platform/app_paths.h"
#include "render/qt/review_screen.h"
#include "services/acquisition_service.h"
#include "shell/string_table.h"
#include "vexacore/messages.h"

namespace {

constexpr int kWords = COnlineCom::kRoundBufferWords;
// A step back of the position by at least this many words counts as the round buffer wrapping.
constexpr int kWrapWords = 832000;
const char* const kRowNames12[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                     "V1", "V2", "V3",  "V4",  "V5",  "V6"};
// Names of the slot words 0..11.
const char* const kWordNames[12] = {"I",  "II", "V1",  "V2",  "V3",  "V4",
                                    "V5", "V6", "III", "aVR", "aVL", "aVF"};

// The states in which the start button closes the view. UpdateStartButton and PressStart both ask
// here, so the button's text and its action agree.
bool FailedState(int state) {
    return state == -900 || state == -101 || state == -110 || state == -111 || state == -112;
}

}  // namespace

COnlineView::COnlineView(CAcquisitionService& acquisition, QWidget* parent)
    : QWidget(parent),
      m_acquisition(acquisition),
      m_recorder(acquisition.Link()),
      m_pTimer(new QTimer(this)),
      m_pHR(new QLabel(this)),
      m_pMode(new QComboBox(this)),
      m_pStart(new QPushButton(this)),
      m_pConnect(new ConnectStateForm(this)),
      m_pProgress(new SaveExamProgress(this)),
      m_pInop(new InopForm(this)) {
    setObjectName(QStringLiteral("OnlineView"));
    // Qt does not clear the widget before a paint, so paintEvent has to cover the whole region it
    // is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background.load(AssetPath(BackgroundFileName(0)));
    m_pMode->addItems({QStringLiteral("Auto"), QStringLiteral("Manual")});
    m_pMode->setGeometry(10, 12, 90, 28);
    // Connected after the items are added, so filling the box does not touch m_mode.
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_mode = index == 1 ? CRecordingMode::kManual : CRecordingMode::kAuto;
    });
    m_pStart->setGeometry(110, 8, 150, 36);
    connect(m_pStart, &QPushButton::clicked, this, &COnlineView::PressStart);
    QFont hrFont = m_pHR->font();
    hrFont.setPointSizeF(16);
    hrFont.setBold(true);
    m_pHR->setFont(hrFont);
    m_pHR->setGeometry(280, 8, 260, 36);
    m_pHR->hide();
    m_pProgress->hide();
    m_pInop->hide();
    m_pInop->move(2, 48);
    connect(m_pConnect, &ConnectStateForm::tryAgainRequested, this, [this]() {
        m_pConnect->AllowShowing();
        m_acquisition.RequestConnection();
    });
    // What the service observes on the link comes as its signals: the connection state, the
    // heart rate and the electrodes. Only the trace is read on the draw timer.
    connect(&m_acquisition, &CAcquisitionService::connectionStateChanged, this,
            &COnlineView::OnConnectionState);
    connect(&m_acquisition, &CAcquisitionService::heartRateChanged, this, [this](int hr) {
        if (m_bOnline) {
            ShowHeartRate(hr);
        }
    });
    // The flag is kept up to date while the view is closed too. Going off shows nothing here: the
    // window comes with the next status change or half-second task.
    connect(&m_acquisition, &CAcquisitionService::electrodesOffChanged, this, [this](bool off) {
        m_bElectrodesOff = off;
        if (!off) {
            m_pInop->hide();
        }
    });
    connect(&m_acquisition, &CAcquisitionService::electrodeStatusChanged, this, [this](int status) {
        m_nElectrodeStatus = static_cast<uint16_t>(status);
        if (m_bOnline && m_bElectrodesOff) {
            m_pInop->ShowInop(m_nElectrodeStatus);
        }
    });
    m_pTimer->setInterval(kTickMs);
    connect(m_pTimer, &QTimer::timeout, this, &COnlineView::Tick);
    resize(980, 600);
    UpdateStartButton(0);
}

COnlineView::~COnlineView() = default;

void COnlineView::StartCommunication(const vexacore::PatientData& patient,
                                     vexacore::CExamDataBase* examBase, int transport) {
    m_patient = patient;
    // Kept as a plain pointer and handed to the recorder when a recording starts, so it must stay
    // valid until then.
    m_pExamBase = examBase;
    m_nTransport = transport;
    // Must be set before the OnConnectionState call at the end, which otherwise stores the state
    // and returns.
    m_bOnline = true;
    m_nPrevBuffPos = 0;
    // A rate of -1 makes ShowHeartRate write the label again even when the rate equals that of the
    // last session.
    m_nPrevHR = -1;
    ShowHeartRate(m_acquisition.HeartRate());
    m_pInop->SetInopStrings();
    m_pConnect->AllowShowing();
    Layout();
    m_acquisition.RequestConnection();
    m_pTimer->start();
    UpdateStartButton(1);
    // The state as it stands now; its changes come as the service's signals.
    OnConnectionState(m_acquisition.ConnectionState());
}

void COnlineView::OnConnectionState(int state) {
    m_nState = state;
    if (!m_bOnline) {
        return;  // the view is closed: the link polls the unit meanwhile
    }
    if (state != 10) {
        // The recorder hears of the loss before its Recording() is read for the connection window
        // and the button.
        if (state == -900) {
            m_recorder.StreamLost();
        }
        m_pConnect->ShowState(state, m_nTransport, m_recorder.Recording());
    } else {
        m_pConnect->ShowState(10, m_nTransport, false);
    }
    UpdateStartButton(state);
}

void COnlineView::CloseOnlineView() {
    m_pTimer->stop();
    // Cleared before the recorder and the service are closed, so a state signal sent meanwhile
    // only updates m_nState and cannot bring the connection window back.
    m_bOnline = false;
    m_recorder.CloseOnlineView();
    m_acquisition.CloseOnlineView();
    m_pHR->hide();
    m_pProgress->hide();
    m_pInop->hide();
    m_pConnect->hide();
}

void COnlineView::SetMode(CRecordingMode mode) {
    m_pMode->setCurrentIndex(mode == CRecordingMode::kManual ? 1 : 0);
    // The box sends no signal when its index does not change, so the mode is set here as well.
    m_mode = mode;
}

void COnlineView::SetViewParams(int speed, int amplitude, int channels, int group) {
    m_nSpeed = speed;
    m_nAmplitude = amplitude;
    m_nChannels = channels;
    m_nGroup = group;
    Layout();
}

// Places the rows, restarts the sweep and makes a fresh background image. It runs on each change
// of size or view parameters, so the trace drawn so far is dropped.
void COnlineView::Layout() {
    const int width = this->width() - 20;
    const bool twoColumns = m_nChannels == 12;
    const int perColumn = twoColumns ? 6 : m_nChannels;
    const int diff = (height() - kTopRows - 10) / (perColumn > 0 ? perColumn : 1);
    for (int r = 0; r < COnlineSweep::kRows; ++r) {
        // Puts the baseline in the middle of its strip: 540 usable pixels and 6 rows give strips
        // of 90 and baselines 45, 135 and so on below kTopRows. The remainder sets rows 6 to 11 of
        // twelve beside rows 0 to 5.
        m_baselines[r] = kTopRows + diff * (r % (perColumn > 0 ? perColumn : 1)) + diff / 2;
    }
    m_sweep.Configure(m_nChannels, m_nGroup, m_nSpeed, m_nAmplitude, m_baselines, width,
                      twoColumns);
    // Background and trace are composed once into one opaque image: a wipe paints the grid
    // back into the band, the rows are drawn straight onto it, and a repaint only copies.
    m_trace = QImage(size(), QImage::Format_RGB32);
    QPainter painter(&m_trace);
    if (m_background.isNull()) {
        painter.fillRect(m_trace.rect(), QColor(255, 250, 225));
    } else {
        painter.fillRect(m_trace.rect(), QBrush(m_background));
    }
    update();
}

void COnlineView::resizeEvent(QResizeEvent* /*event*/) {
    Layout();
    m_pProgress->move((width() - m_pProgress->width()) / 2, 2);
}

// Paints the background back over a strip of the trace, in both halves when there are two columns.
// A texture brush starts at the image's origin, so the refilled strip lines up with the grid
// around it.
void COnlineView::WipeBand(int x, int width) {
    QPainter painter(&m_trace);
    const QRect band(x, kTopRows - 30, width, height() - kTopRows + 30);
    const QBrush grid =
        m_background.isNull() ? QBrush(QColor(255, 250, 225)) : QBrush(m_background);
    painter.fillRect(band, grid);
    if (m_sweep.TwoColumns()) {
        painter.fillRect(band.translated(m_sweep.Width() / 2, 0), grid);
    }
    update(band);
    if (m_sweep.TwoColumns()) {
        update(band.translated(m_sweep.Width() / 2, 0));
    }
}

// Draws the batch at the pen where SetCanalPoints built it, so it must run before AdvancePen.
void COnlineView::DrawBatch(int columns, int spikeColumn) {
    QPainter painter(&m_trace);
    const int pen = m_sweep.Pen();
    for (int r = 0; r < m_sweep.Rows(); ++r) {
        if (spikeColumn > 0) {
            // spikeColumn counts from 1, so column 1 falls on the pen itself.
            const int x = pen + spikeColumn - 1 + m_sweep.RowOffset(r);
            painter.setPen(QPen(QColor(220, 20, 60), 2));
            painter.drawLine(x, m_sweep.Baseline(r), x, m_sweep.Baseline(r) - 50);
        }
        painter.setPen(QPen(Qt::black, 1));
        const COnlineSweep::Point* points = m_sweep.RowPoints(r);
        QPoint polyline[COnlineSweep::kPoints];
        // The whole list can be copied without a count, since its tail repeats the last point.
        for (int i = 0; i < COnlineSweep::kPoints; ++i) {
            polyline[i] = QPoint(points[i].x, points[i].y);
        }
        painter.drawPolyline(polyline, COnlineSweep::kPoints);
    }
    // Two pixels more on each side take in the join to the previous batch and the width of the
    // lines.
    const QRect band(pen - 2, kTopRows - 30, columns + 4, height() - kTopRows + 30);
    update(band);
    if (m_sweep.TwoColumns()) {
        update(band.translated(m_sweep.Width() / 2, 0));
    }
}

// Leaves a short dash just left of the pen in each row when a batch brings no drawable columns;
// below speed 250 nothing is marked.
void COnlineView::MarkBaselines() {
    if (m_nSpeed < 250) {
        return;
    }
    QPainter painter(&m_trace);
    painter.setPen(QPen(Qt::black, 2));
    const int pen = m_sweep.Pen();
    for (int r = 0; r < m_sweep.Rows(); ++r) {
        const int x = pen + m_sweep.RowOffset(r);
        painter.drawLine(x - 3, m_sweep.Baseline(r), x - 1, m_sweep.Baseline(r));
    }
}

void COnlineView::Tick() {
    if (!m_bOnline || m_nState != 10) {
        // After a break in the connection, reading starts again at the beginning of the buffer.
        m_nPrevBuffPos = 0;
        return;
    }
    const int cur = m_acquisition.RoundBufferPosition();
    const int prev = m_nPrevBuffPos;
    if (cur == prev) {
        return;
    }
    int curAbs = cur;
    if (prev > cur) {
        // A smaller step back is no wrap: nothing is drawn and reading goes on from the new
        // position.
        if (prev - cur < kWrapWords) {
            vexacore::Trace("-------------error-----------------");
            m_nPrevBuffPos = cur;
            return;
        }
        // Unrolls the wrap so that the distance is a plain difference: prev 130 words before the
        // end and cur at 130 give 260 words, 20 slots.
        curAbs = cur + kWords;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Reached only when new words have arrived, so the recorder is not ticked while the buffer
    // stands still.
    if (now - m_prevTickTime >= 500) {
        m_prevTickTime = now;
        RunHalfSecondTask();
    }
    int n = curAbs - prev;
    int end = curAbs;
    // More than 500 slots behind, the signal is not drawn at all: the pen jumps and reading
    // catches up in one step.
    const bool skipping = n > 6500;
    if (!skipping && n > 507) {
        // A smaller backlog is worked off over several ticks, at 50 or 39 slots each; 1300 waiting
        // words give 650 now. Both limits are multiples of 13, so the end stays on a slot
        // boundary. At speed 1000, 50 slots make 40 columns of at most three points, which fit the
        // list of 150.
        n = n > 650 ? 650 : 507;
        end = prev + n;
    }
    const int frames = n / COnlineCom::kSlotWords;
    const int k = m_nSpeed >= 1000 ? 4 : (m_nSpeed >= 500 ? 2 : 1);
    // Columns for n words, as 16250 is 13 words times 1250: 13000 words at speed 250 are 1000
    // slots or 200 columns. The product is formed in 64 bits so that it cannot overflow.
    const int jump = static_cast<int>(static_cast<int64_t>(n) * m_nSpeed / 16250);
    // Clears the old trace ahead of the pen, further ahead at higher speeds: from 13 pixels past
    // it for k = 1 and 49 for k = 4. The strip in between was cleared by earlier ticks.
    WipeBand(m_sweep.Pen() + 1 + 12 * k, 40 + 2 * k + (skipping ? jump : frames / 4));
    int columns = 0;
    int spike = 0;
    if (!skipping) {
        columns =
            m_sweep.SetCanalPoints(m_acquisition.SignalBuffer(), kWords, prev, frames, &spike);
    }
    if (columns > 0) {
        DrawBatch(columns, spike);
        m_sweep.AdvancePen(columns);
    } else {
        MarkBaselines();
        // A batch with missing samples comes back negated: it is not drawn, but the pen still
        // moves by its columns to keep time.
        m_sweep.AdvancePen(skipping ? jump : std::abs(columns));
    }
    if (m_sweep.Pen() > m_sweep.RowWidth()) {
        // Back at kPenStart the next batch fills its lists from index 0, so no line runs back
        // across the screen.
        m_sweep.SetPen(COnlineSweep::kPenStart);
        // The usual wipe begins well past the pen, so the first stretch is cleared here: 80, 120
        // or 200 pixels for k = 1, 2 or 4.
        WipeBand(COnlineSweep::kPenStart, 80 + 40 * (k / 2 + (k == 4 ? 1 : 0)));
    }
    // Stores how far this tick really read, which is short of cur after a cut batch, and folds a
    // wrapped position back into the buffer.
    m_nPrevBuffPos = end % kWords;
}

void COnlineView::RunHalfSecondTask() {
    RecordingTask(m_nState);
    if (m_bElectrodesOff) {
        // The electrodes' window blinks at this pace with the last status the service gave.
        m_pInop->ShowInop(m_nElectrodeStatus);
    }
}

void COnlineView::RecordingTask(int state) {
    if (state != 10 || !m_recorder.Recording()) {
        return;
    }
    const int saved = m_recorder.Tick();
    m_pProgress->ShowProgress(m_recorder);
    // After a break the progress window stays up even though the examination is saved.
    if (saved == 1 && !m_recorder.BreakHappened()) {
        m_pProgress->hide();
    }
    UpdateStartButton(state);
}

void COnlineView::UpdateStartButton(int state) {
    const int save = m_recorder.SaveEcg();
    // The order of the tests decides: a saved examination comes before a failed link, and a failed
    // link before a running recording. PressStart tests in the same order.
    if (save == kSaveSaved) {
        m_pStart->setText(Text(115));
        m_pStart->setEnabled(true);
        m_pMode->setEnabled(false);
    } else if (FailedState(state) && m_bOnline) {
        m_pStart->setText(QStringLiteral("Close"));
        m_pStart->setEnabled(true);
    } else if (m_recorder.Recording()) {
        const bool manual = m_recorder.Mode() == CRecordingMode::kManual;
        m_pStart->setText(manual ? QStringLiteral("Stop") : QStringLiteral("Please wait"));
        m_pStart->setEnabled(manual);
        m_pMode->setEnabled(false);
    } else if (state >= 10 && state < 100 && m_bOnline) {
        m_pStart->setText(QStringLiteral("Start"));
        m_pStart->setEnabled(true);
        m_pMode->setEnabled(true);
        m_pHR->show();
    } else {
        m_pStart->setText(QStringLiteral("Close"));
        m_pStart->setEnabled(false);
    }
}

void COnlineView::PressStart() {
    const int state = m_acquisition.ConnectionState();
    if (m_recorder.SaveEcg() == kSaveSaved) {
        // Read before CloseOnlineView, which closes the recorder too.
        const int exam = m_recorder.ExamID();
        CloseOnlineView();
        Q_EMIT reviewRequested(m_patient.nPatientID, exam);
        return;
    }
    if (FailedState(state)) {
        CloseOnlineView();
        Q_EMIT closeRequested();
        return;
    }
    if (m_recorder.Recording()) {
        // Only a manual recording can be stopped by the button; an automatic one runs on and the
        // press just refreshes the button.
        if (m_recorder.Mode() == CRecordingMode::kManual) {
            m_pProgress->hide();
            m_recorder.StopRecording();
        }
        UpdateStartButton(state);
        return;
    }
    if (state == 10 && m_recorder.SaveEcg() != kSaveSaving) {
        // The progress window opens only when the recorder reports 1; otherwise only the button is
        // refreshed.
        if (m_recorder.StartRecording(m_mode, m_pExamBase, m_patient, m_acquisition.Filters()) ==
            1) {
            m_pProgress->StartProgress(m_recorder);
            m_pProgress->move((width() - m_pProgress->width()) / 2, 2);
            m_pProgress->show();
            m_pProgress->raise();
        }
        UpdateStartButton(state);
    }
}

void COnlineView::ShowHeartRate(int hr) {
    if (hr == m_nPrevHR) {
        return;
    }
    m_nPrevHR = hr;
    m_nCurrHR = hr;
    // Rates outside 1 to 299 leave the label without a number.
    m_pHR->setText(hr > 0 && hr < 300 ? QStringLiteral("  HR: %1").arg(hr)
                                      : QStringLiteral("  HR: "));
}

QString COnlineView::HeartRateText() const {
    return m_pHR->text();
}

void COnlineView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The strip above the signal, where the buttons stand, gets the window colour over the copied
    // background. It ends where WipeBand and DrawBatch begin.
    const QRect top(0, 0, width(), kTopRows - 30);
    // Each band of the region on its own: a wipe at the left and one at the right are two
    // narrow rectangles, not the width between them.
    for (const QRect& area : event->region()) {
        painter.drawImage(area.topLeft(), m_trace, area);
        if (area.intersects(top)) {
            painter.fillRect(area.intersected(top), palette().window());
        }
    }
    // The lead names at the left of each row (the pen never draws there) and the dividing
    // line, where the repainted region reaches them.
    const int middle = m_sweep.Width() / 2;
    // Most ticks repaint only a narrow band away from the names, so the text is skipped unless the
    // region touches the left margin or the middle.
    const bool labels =
        event->region().intersects(QRect(0, 0, 30, height())) ||
        (m_sweep.TwoColumns() && event->region().intersects(QRect(middle - 4, 0, 34, height())));
    if (!labels) {
        return;
    }
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPointSizeF(9);
    font.setBold(true);
    painter.setFont(font);
    for (int r = 0; r < m_sweep.Rows(); ++r) {
        // Twelve rows have a fixed order; with fewer, the name follows the slot word, so words 0,
        // 1 and 8 read I, II and III.
        const char* name = m_nChannels == 12 ? kRowNames12[r] : kWordNames[m_sweep.RowWord(r)];
        painter.drawText(4 + m_sweep.RowOffset(r), m_sweep.Baseline(r) - 6,
                         QString::fromLatin1(name));
    }
    if (m_sweep.TwoColumns()) {
        painter.fillRect(QRect(middle - 3, 54, 7, height() - 50), QColor(120, 120, 120));
    }
}
