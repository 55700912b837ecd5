/*
 * Lists examinations with check boxes and lets the user accept only when exactly two are checked.
 * The constructor fills the list and checks the starting row before it connects any signal; from
 * then on every change of a check mark or of the current row leads to OnItemChanged, which
 * recounts the marks and switches the OK button. OnOk collects the ids of the checked rows into
 * the two public members and closes the dialog.
 */
#include "store/compare_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/string_table.h"
#include "store/list_models.h"

CompareForm::CompareForm(const std::vector<vexacore::ExamData>& exams, int nCurrentExamID,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Text(300));
    auto* pText = new QLabel(Text(301), this);
    m_pList = new QTreeWidget(this);
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels({QStringLiteral("Id"), Text(18), Text(212), Text(62)});
    m_pList->setColumnWidth(0, 40 + 24);  // the check box sits in the first column
    m_pList->setColumnWidth(1, 120 + 30);
    m_pList->setColumnWidth(2, 50 + 10);
    m_pList->setColumnWidth(3, 90);
    m_pList->setMinimumWidth(400);
    QTreeWidgetItem* pCurrent = nullptr;
    int nRow = 1;
    for (const vexacore::ExamData& exam : exams) {
        auto* pItem = new QTreeWidgetItem(m_pList);
        pItem->setText(0, QString::number(nRow++));
        pItem->setText(1, FormatExamDateTime(exam));
        pItem->setText(2, ExamStateText(exam.nAnalysisState));
        pItem->setText(3, ExamLengthText(exam.nDuration));
        // Column 0 shows only a running row number, so the real id travels as item data, where
        // OnOk reads it back.
        pItem->setData(0, Qt::UserRole, exam.nExamID);
        pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
        pItem->setCheckState(0, Qt::Unchecked);
        if (exam.nExamID == nCurrentExamID) {
            pCurrent = pItem;
        }
    }
    // An id that is not in the list falls back to the first row; an empty list leaves pCurrent
    // null and OK disabled.
    if (pCurrent == nullptr && m_pList->topLevelItemCount() > 0) {
        pCurrent = m_pList->topLevelItem(0);
    }
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setEnabled(false);
    m_pCancelButton = new QPushButton(Text(89), this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pText);
    pLayout->addWidget(m_pList, 1);
    pLayout->addLayout(pButtons);
    if (pCurrent != nullptr) {
        // Done before the connections below, so neither slot runs for it. OK can stay disabled,
        // because one mark is not enough.
        pCurrent->setCheckState(0, Qt::Checked);
        m_pList->setCurrentItem(pCurrent);
    }
    connect(m_pList, &QTreeWidget::currentItemChanged, this, &CompareForm::OnCurrentChanged);
    connect(m_pList, &QTreeWidget::itemChanged, this, &CompareForm::OnItemChanged);
    connect(m_pOkButton, &QPushButton::clicked, this, &CompareForm::OnOk);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 320);
}

int CompareForm::CheckedCount() const {
    int nCount = 0;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        nCount += m_pList->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    }
    return nCount;
}

// Blocking the list's signals keeps the two setCheckState calls from each triggering a recount;
// OnItemChanged is called once at the end instead. Either pointer may be null, for example when no
// row was current before.
void CompareForm::OnCurrentChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious) {
    // The check mark moves with the selection from the previously current row.
    const QSignalBlocker blocker(m_pList);
    if (pPrevious != nullptr) {
        pPrevious->setCheckState(0, Qt::Unchecked);
    }
    if (pCurrent != nullptr) {
        pCurrent->setCheckState(0, Qt::Checked);
    }
    OnItemChanged();
}

void CompareForm::OnItemChanged() {
    // A third mark disables the button again, just as a single one does.
    m_pOkButton->setEnabled(CheckedCount() == 2);
}

void CompareForm::OnOk() {
    std::vector<int> checked;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pItem = m_pList->topLevelItem(i);
        if (pItem->checkState(0) == Qt::Checked) {
            checked.push_back(pItem->data(0, Qt::UserRole).toInt());
        }
    }
    // Checked again here, so the ids stay unchanged and the dialog stays open unless exactly two
    // rows are marked.
    if (checked.size() != 2) {
        return;
    }
    // List order decides, not the order of ticking: marking row 5 and then row 2 makes row 2 the
    // main examination.
    m_nMainExamID = checked[0];
    m_nSecondExamID = checked[1];
    accept();
}
