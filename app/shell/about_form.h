// The About box (Help, Information): the program's name and version in one label, and OK.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "vexacore/version.h"

// The version the About box shows: the project's one version number.
constexpr const char* kProgramVersion = vexacore::kVersion;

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
