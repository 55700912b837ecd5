#include "viewer/exam_desc_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/string_table.h"
#include "vexacore/conversions.h"

namespace {
ExamDescForm::CPrintHook& PrintHook() {
    static ExamDescForm::CPrintHook s_hook;
    return s_hook;
}
}  // namespace

ExamDescForm::ExamDescForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(186));
    m_pCaptionLabel = new QLabel(Text(186), this);
    m_pNoRightsLabel = new QLabel(Text(370), this);
    m_pNoRightsLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_pTextEdit = new QPlainTextEdit(this);
    m_pTextEdit->setMinimumSize(520, 300);
    m_pPrintButton = new QPushButton(Text(185), this);
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pLockedButton = new QPushButton(QStringLiteral("OK"), this);
    m_pLockedButton->hide();
    m_pCancelButton = new QPushButton(Text(89), this);

    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pNoRightsLabel);
    pButtons->addStretch();
    pButtons->addWidget(m_pPrintButton);
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pLockedButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pCaptionLabel);
    pLayout->addWidget(m_pTextEdit, 1);
    pLayout->addLayout(pButtons);

    connect(m_pOkButton, &QPushButton::clicked, this, &ExamDescForm::OnOk);
    connect(m_pLockedButton, &QPushButton::clicked, this, &ExamDescForm::OnLocked);
    connect(m_pPrintButton, &QPushButton::clicked, this, &ExamDescForm::OnPrint);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pTextEdit, &QPlainTextEdit::textChanged, this, &ExamDescForm::OnTextChanged);
}

void ExamDescForm::SetFormData(const vexacore::ExamData* pExam,
                               vexacore::ExamDescription* pDescription,
                               const vexacore::PatientData* pPatient, vexacore::ecg_scp_data* pScp,
                               int nRights, const ExamLockInfo* pLock) {
    m_pExam = pExam;
    m_pDescription = pDescription;
    m_pPatient = pPatient;
    m_pScp = pScp;
    {
        QSignalBlocker blocker(m_pTextEdit);
        m_pTextEdit->setPlainText(
            pDescription != nullptr ? FieldQString(pDescription->szDescription) : QString());
    }
    m_nTextChanged = 0;
    const bool bRights = (nRights & kDescriptionFormRight) != 0;
    m_pTextEdit->setReadOnly(!bRights);
    m_pNoRightsLabel->setVisible(!bRights);
    m_pOkButton->setEnabled(bRights);
    m_pOkButton->show();
    m_pLockedButton->hide();
    const bool bLocked = pLock != nullptr && pLock->nHolder > 0 && pExam != nullptr &&
                         pDescription != nullptr && pLock->nExamID == pExam->nExamID &&
                         pLock->nPatientID == pExam->nPatientID &&
                         (pDescription->nExamID == 0 || pDescription->nExamID == pLock->nExamID);
    if (bLocked) {
        m_szLockUser = ToQString(pLock->userName);
        m_szLockText = SetLockString(*pLock);
        m_pOkButton->hide();
        m_pLockedButton->show();
    }
}

void ExamDescForm::EnableOkButton() {
    m_pLockedButton->hide();
    m_pOkButton->show();
}

QString ExamDescForm::SetLockString(const ExamLockInfo& lock) {
    char16_t szTime[16] = {};
    char16_t szDate[16] = {};
    vexacore::ConvertARTimeToStr(szTime, 16, &lock.openTime);
    vexacore::ConvertARDateToStr(szDate, 16, &lock.openDate);
    return Text(374) + ToQString(lock.userName) + QStringLiteral("\n") + Text(168) +
           QStringLiteral("   ") + ToQString(lock.login) + QStringLiteral("\n") + Text(376) +
           QStringLiteral("   ") + QString::fromUtf16(szTime) + QStringLiteral("   ") +
           QString::fromUtf16(szDate);
}

void ExamDescForm::SetPrintHook(CPrintHook hook) {
    PrintHook() = std::move(hook);
}

void ExamDescForm::PrintExamDesc(const vexacore::ExamData* pExam,
                                 const vexacore::ExamDescription* pDescription,
                                 const vexacore::PatientData* pPatient,
                                 vexacore::ecg_scp_data* pScp) {
    if (PrintHook()) {
        PrintHook()(pExam, pDescription, pPatient, pScp);
    }
}

void ExamDescForm::TakeText() {
    if (m_pDescription != nullptr) {
        SetFieldText(m_pDescription->szDescription, m_pTextEdit->toPlainText());
    }
}

void ExamDescForm::OnTextChanged() {
    m_nTextChanged = 1;
    const QString text = m_pTextEdit->toPlainText();
    if (text.size() > kDescriptionLength) {
        QSignalBlocker blocker(m_pTextEdit);
        m_pTextEdit->setPlainText(text.left(kDescriptionLength));
        m_pTextEdit->moveCursor(QTextCursor::End);
    }
}

void ExamDescForm::OnOk() {
    TakeText();
    accept();
}

void ExamDescForm::OnLocked() {
    FormMessage(this, Text(375) + m_szLockUser + QStringLiteral("\n") + m_szLockText);
}

void ExamDescForm::OnPrint() {
    TakeText();
    PrintExamDesc(m_pExam, m_pDescription, m_pPatient, m_pScp);
}
