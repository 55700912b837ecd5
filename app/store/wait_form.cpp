/*
 * Shows that a store request is running, either as a marker moving to and fro or as a percentage
 * bar. ShowForProcedure sets the slot's mark, resets the progress and starts the timer; each Tick
 * moves the marker and asks for a repaint. HideWait ends the wait by clearing the mark and
 * stopping the timer, whereas the OK button merely hides the window while mark and timer go on.
 */
#include "store/wait_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/string_table.h"

namespace {
constexpr int kFrameWidth = 320;
// The frame width less the marker width, 320 - 40 = 280, so the marker stops at the right edge.
constexpr int kMarkerEnd = 280;
constexpr int kMarkerWidth = 40;
constexpr int kFrameTop = 12;
constexpr int kFrameHeight = 14;
}  // namespace

WaitForm::WaitForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Quorvi PC Base "));
    m_pProgress = new QLabel(this);
    m_pProgress->setAlignment(Qt::AlignCenter);
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addStretch();
    auto* pLayout = new QVBoxLayout(this);
    // The top margin of 12 + 14 + 12 = 38 pixels keeps the label clear of the frame, which
    // paintEvent draws directly on the window.
    pLayout->setContentsMargins(20, kFrameTop + kFrameHeight + 12, 20, 12);
    pLayout->addWidget(m_pProgress);
    pLayout->addLayout(pButtons);
    setFixedWidth(kFrameWidth + 40);
    m_timer.setInterval(160);
    connect(&m_timer, &QTimer::timeout, this, &WaitForm::Tick);
    // OK only hides the window; the request goes on.
    connect(m_pOkButton, &QPushButton::clicked, this, &QWidget::hide);
}

void WaitForm::ShowForProcedure(int nSlot, int nProcedure) {
    // An unknown slot is ignored before anything changes, as it would index past the eight marks.
    if (nSlot < 0 || nSlot >= static_cast<int>(m_anMark.size())) {
        return;
    }
    m_nSlot = nSlot;
    m_nProcedure = nProcedure;
    m_anMark[static_cast<std::size_t>(nSlot)] = nProcedure == 10101 ? 2 : 1;
    m_nMarker = 0;
    m_nStep = 10;
    m_nPercent = 0;
    const bool bHideOk =
        nProcedure == 10122 || nProcedure == 10126 || nProcedure == 10105 || nProcedure == 10180;
    m_pOkButton->setVisible(!bHideOk);
    // ShowsPercent reads m_nProcedure, so the procedure has to be stored first.
    m_pProgress->setText(ShowsPercent() ? QStringLiteral("0 %") : QString());
    m_timer.start();
    show();
    raise();
}

void WaitForm::HideWait() {
    // The slot is -1 until the first wait. It is kept afterwards, so Slot still names the last one
    // and a second call does no harm.
    if (m_nSlot >= 0) {
        m_anMark[static_cast<std::size_t>(m_nSlot)] = 0;
    }
    m_timer.stop();
    hide();
}

void WaitForm::SetPercent(int nPercent) {
    // The value is kept even when the procedure shows no percentage. The bar follows at the next
    // tick's repaint.
    m_nPercent = std::clamp(nPercent, 0, 100);
    if (ShowsPercent()) {
        m_pProgress->setText(QStringLiteral("%1 %").arg(m_nPercent));
    }
}

int WaitForm::SlotMark(int nSlot) const {
    return nSlot >= 0 && nSlot < static_cast<int>(m_anMark.size())
               ? m_anMark[static_cast<std::size_t>(nSlot)]
               : 0;
}

void WaitForm::Tick() {
    // The marker runs 10 pixels a tick along the frame and back.
    m_nMarker += m_nStep;
    if (m_nMarker >= kMarkerEnd) {
        m_nMarker = kMarkerEnd;
        m_nStep = -10;
    } else if (m_nMarker <= 0) {
        m_nMarker = 0;
        m_nStep = 10;
    }
    update();
}

void WaitForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int nLeft = (width() - kFrameWidth) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(nLeft, kFrameTop, kFrameWidth, kFrameHeight);
    if (ShowsPercent()) {
        // The frame's inside is 319 pixels wide: 50 percent fills 319 * 50 / 100 = 159 and 100
        // percent fills all of it.
        painter.fillRect(nLeft + 1, kFrameTop + 1, (kFrameWidth - 1) * m_nPercent / 100,
                         kFrameHeight - 1, palette().color(QPalette::Highlight));
    } else {
        // At marker position 280 the 39 pixels end just inside the frame's right line.
        painter.fillRect(nLeft + 1 + m_nMarker, kFrameTop + 1, kMarkerWidth - 1, kFrameHeight - 1,
                         palette().color(QPalette::Highlight));
    }
}
