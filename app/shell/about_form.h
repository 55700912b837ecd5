// The About box (Help, Information): the program's name and version in one label, and OK.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The version the About box shows.
constexpr const char* kProgramVersion = "1.7.0";

class AboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit AboutForm(QWidget* pParent = nullptr);
    void SetTexts();
    QString VersionText() const { return m_pVersion->text(); }

  protected:
    void changeEvent(QEvent* pEvent) override;

  private:
    QLabel* m_pPicture;
    QLabel* m_pVersion;
    QPushButton* m_pOk;
};
