// The wait window of a network store request: a small topmost window with an OK button and a
// progress line, for one store slot at a time.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;

class WaitForm : public QWidget {
    Q_OBJECT
  public:
    explicit WaitForm(QWidget* parent = nullptr);

    // Marks the slot as waiting (2 for procedure 10101, opening a store; 1 otherwise), starts the
    // 160 ms progress timer and shows the window.
    void ShowForProcedure(int nSlot, int nProcedure);
    // Clears the slot's mark, stops the timer and hides the window.
    void HideWait();
    // The HES loading progress shown for procedures 10122 and 10126, in percent.
    void SetPercent(int nPercent);

    int Slot() const { return m_nSlot; }
    int Procedure() const { return m_nProcedure; }
    // 0 not waiting, 1 waiting for a request, 2 waiting for the store to open.
    int SlotMark(int nSlot) const;
    int MarkerPosition() const { return m_nMarker; }
    QPushButton* OkButton() const { return m_pOkButton; }
    QLabel* ProgressLine() const { return m_pProgress; }
    void Tick();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool ShowsPercent() const { return m_nProcedure == 10122 || m_nProcedure == 10126; }

    QTimer m_timer;
    QLabel* m_pProgress;
    QPushButton* m_pOkButton;
    std::array<int, 8> m_anMark{};
    int m_nSlot = -1;
    int m_nProcedure = 0;
    int m_nMarker = 0;  // 0-280 along the 320-pixel frame
    int m_nStep = 10;
    int m_nPercent = 0;
};
