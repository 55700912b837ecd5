// The connection window: the state of the connection to the unit ("Connecting...", "OK", the
// failure texts), with "Ok" (hides it for the rest of the request) and "Try again" (asks for a
// new connection). It stays on top; closing it only hides it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class ConnectStateForm : public QDialog {
    Q_OBJECT

  public:
    explicit ConnectStateForm(QWidget* parent = nullptr);

    // SetConTextFields: the texts and buttons for a connection state; transport 1 serial port,
    // 0 Bluetooth; recording true while a recording runs (Try again stays disabled at -900).
    void SetConTextFields(int state, int transport, bool recording);
    // The online view's tick: shows the window when the state differs from the one last shown,
    // unless "Ok" was pressed during this request; state 10 hides it.
    void ShowState(int state, int transport, bool recording);
    // A new connection request: the window may appear again.
    void AllowShowing();
    bool OkPressed() const { return m_bOkPressed; }

    QString UpperText() const;
    QString LowerText() const;
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* TryAgainButton() const { return m_pTryAgain; }

  Q_SIGNALS:
    void tryAgainRequested();

  private:
    QLabel* m_pUpper;
    QLabel* m_pLower;
    QPushButton* m_pOk;
    QPushButton* m_pTryAgain;
    int m_nPrevState = 0;
    bool m_bOkPressed = false;
};
