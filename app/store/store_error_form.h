// The store error window: why a network store cannot be used, shown topmost.
#pragma once

#include <QWidget>

class QLabel;

class StoreErrorForm : public QWidget {
    Q_OBJECT
  public:
    explicit StoreErrorForm(QWidget* parent = nullptr);
    // -50: incompatible version, -60: wrong login or password, else no connection.
    void ShowForCode(int nCode);
    QLabel* TextLabel() const { return m_pText; }

  private:
    QLabel* m_pText;
};
