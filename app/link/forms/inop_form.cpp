/*
 * Paints the electrode labels by hand from a status word. ShowInop rearranges the word's bits into
 * m_nOff in label order, decides whether the window may appear and requests a repaint; paintEvent
 * then reads the result through ElectrodeOff. Both ways of closing only hide the window and set
 * m_bClosed, which ShowInop checks on its next call.
 */
#include "link/forms/inop_form.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The order must match the bits of m_nOff: label i is drawn from bit i.
const char* const kLabels[9] = {"R", "L", "F", "C1", "C2", "C3", "C4", "C5", "C6"};

}  // namespace

InopForm::InopForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("InopForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetInopStrings();
}

void InopForm::SetInopStrings() {
    resize(369, 58);
    setWindowTitle(QStringLiteral("Unconnected lead(s):"));
    m_bClosed = false;
}

void InopForm::ShowInop(uint16_t status) {
    // Toggled on every call, before the early return, so one full blink takes two calls.
    m_bBlink = !m_bBlink;
    const int watched = (status & 0xFF) | (status & 0x4000);
    if (m_bClosed && watched == m_nLastWatched) {
        return;
    }
    m_nLastWatched = watched;
    m_bClosed = false;
    uint32_t off = 0;
    if ((status & 0x40) != 0) {
        off |= 1u;  // R: bit 6 of the low byte
    }
    const int high = (status >> 8) & 0xFF;
    // The high byte runs opposite to the label order. Status 0x2000 gives bit 5, so 1 + (7 - 5) =
    // 3, label C1; status 0x0100 gives bit 0, so 8, label C6.
    for (int bit = 7; bit >= 0; --bit) {
        // bit 7 L, 6 F, 5 C1 ... 0 C6
        if ((high & (1 << bit)) != 0) {
            off |= 1u << (1 + (7 - bit));
        }
    }
    m_nOff = off;
    // When no electrode is off, an open window stays open and is repainted with grey labels.
    if (off != 0) {
        if (parentWidget() == nullptr) {
            move(2, 82);
        }
        show();
    }
    update();
}

void InopForm::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 240, 240));
    QFont regular(QStringLiteral("Sans Serif"));
    regular.setPointSizeF(8.25);
    painter.setFont(regular);
    painter.setPen(Qt::black);
    painter.drawText(6, 16, QStringLiteral("Unconnected lead(s):"));
    painter.drawText(width() - 14, 14, QStringLiteral("x"));
    for (int i = 0; i < 9; ++i) {
        const int x = 8 + i * 39;
        if (ElectrodeOff(i)) {
            QFont bold(QStringLiteral("Sans Serif"));
            bold.setPointSizeF(10.25);
            bold.setBold(true);
            painter.setFont(bold);
            painter.setPen(m_bBlink ? QColor(255, 69, 0) : QColor(Qt::black));
        } else {
            painter.setFont(regular);
            painter.setPen(QColor(105, 105, 105));
        }
        painter.drawText(x, 44, QString::fromLatin1(kLabels[i]));
    }
}

void InopForm::mousePressEvent(QMouseEvent* event) {
    // The 20 by 20 pixel corner surrounds the "x" that paintEvent draws; there is no button widget
    // behind it.
    if (event->position().x() >= width() - 20 && event->position().y() <= 20) {
        m_bClosed = true;
        hide();
    }
}

void InopForm::closeEvent(QCloseEvent* event) {
    m_bClosed = true;
    hide();
    // Ignoring the event keeps Qt from closing the widget, so a later show() brings the same one
    // back.
    event->ignore();
}
