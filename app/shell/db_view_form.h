// The database view dialog (Settings, Database view): font size 9 or 10 and font Arial or Times
// New Roman of the main window's lists. The lists take the new font at the next start.
#pragma once

#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

class DBViewForm : public QDialog {
    Q_OBJECT
  public:
    explicit DBViewForm(QWidget* pParent = nullptr);
    void SetTexts();

    QRadioButton* Size9() const { return m_pSize9; }
    QRadioButton* Size10() const { return m_pSize10; }
    QRadioButton* Arial() const { return m_pArial; }
    QRadioButton* Times() const { return m_pTimes; }

  public Q_SLOTS:
    // Stores the choice and tells the user to start the program again.
    void accept() override;

  protected:
    void changeEvent(QEvent* pEvent) override;

  private:
    QLabel* m_pCaption;
    QGroupBox* m_pSizeGroup;
    QGroupBox* m_pTypeGroup;
    QRadioButton* m_pSize9;
    QRadioButton* m_pSize10;
    QRadioButton* m_pArial;
    QRadioButton* m_pTimes;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};

// The font of the main window's lists from the stored size and type: Arial at the stored size (9
// when it is not 9 or 10); Times New Roman at 10 for a stored 9, else 10.6.
QFont DBListFont(int nStoredSize, int nStoredType);
// The same from the settings.
QFont DBListFont();
