// The comparison dialog: picks two examinations of the current patient.
#pragma once

#include <QDialog>
#include <vector>

#include "vexacore/records.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CompareForm : public QDialog {
    Q_OBJECT
  public:
    // exams: every examination of the patient in store order; the current one (or the first)
    // starts checked and selected.
    CompareForm(const std::vector<vexacore::ExamData>& exams, int nCurrentExamID,
                QWidget* parent = nullptr);

    // After OK: the first checked row in list order, and the second.
    int m_nMainExamID = 0;
    int m_nSecondExamID = 0;

    QTreeWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOkButton; }

  private Q_SLOTS:
    void OnCurrentChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
    void OnItemChanged();
    void OnOk();

  private:
    int CheckedCount() const;

    QTreeWidget* m_pList;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
