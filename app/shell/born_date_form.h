// The birth-date prompt shown before an analysis when the patient has no birth date.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class BornDateForm : public QDialog {
    Q_OBJECT
  public:
    // The boxes start empty; the parts given are the results until OK reads the boxes.
    BornDateForm(int nYear, int nMonth, int nDay, QWidget* parent = nullptr);

    int m_nYear;
    int m_nMonth;
    int m_nDay;

    QLineEdit* DayEdit() const { return m_pDayEdit; }
    QLineEdit* MonthEdit() const { return m_pMonthEdit; }
    QLineEdit* YearEdit() const { return m_pYearEdit; }
    QPushButton* OkButton() const { return m_pOkButton; }

  private Q_SLOTS:
    void OnOk();

  private:
    QLabel* m_pTextLabel;
    QLineEdit* m_pDayEdit;
    QLineEdit* m_pMonthEdit;
    QLineEdit* m_pYearEdit;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
