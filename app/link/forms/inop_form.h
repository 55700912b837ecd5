// The unconnected-electrode window: "Unconnected lead(s):" with the labels R, L, F, C1 ... C6;
// an electrode that is off blinks orange-red and black at 1 Hz, a connected one is dim grey.
// Closing it keeps it closed until the watched bits change.
#pragma once

#include <QWidget>
#include <cstdint>

class InopForm : public QWidget {
    Q_OBJECT

  public:
    explicit InopForm(QWidget* parent = nullptr);

    // ShowInop: the electrodes of a slot's status word (called every half second).
    void ShowInop(uint16_t status);
    // SetInopStrings: size and text, and the closed flag cleared.
    void SetInopStrings();
    // Electrode i (0 R, 1 L, 2 F, 3 C1 ... 8 C6) reported off by the last status word.
    bool ElectrodeOff(int i) const { return (m_nOff & (1u << i)) != 0; }
    bool ClosedByUser() const { return m_bClosed; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    uint32_t m_nOff = 0;
    bool m_bBlink = false;
    bool m_bClosed = false;
    int m_nLastWatched = -1;
};
