// The examination-description dialog: the physician's free text of one examination. The caller
// writes the description file; Print hands the text to the print hook.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "vexacore/records.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Who holds a network store's examination open (lock holder number above 0 = locked).
struct ExamLockInfo {
    int32_t nSlot = 0;
    int32_t nPatientID = 0;
    int32_t nExamID = 0;
    int32_t nHolder = 0;
    vexacore::ARBaseTime openTime;
    vexacore::ARBaseDate openDate;
    std::u16string login;
    std::u16string userName;
};

// Rights bit that allows editing examination descriptions.
constexpr int kDescriptionFormRight = 16;
constexpr int kDescriptionLength = 10000;

class ExamDescForm : public QDialog {
    Q_OBJECT
  public:
    // Prints the examination-description page of the given records.
    using CPrintHook =
        std::function<void(const vexacore::ExamData*, const vexacore::ExamDescription*,
                           const vexacore::PatientData*, vexacore::ecg_scp_data*)>;

    explicit ExamDescForm(QWidget* parent = nullptr);

    // Records stay the caller's and must outlive the dialog's run; pLock may be null.
    void SetFormData(const vexacore::ExamData* pExam, vexacore::ExamDescription* pDescription,
                     const vexacore::PatientData* pPatient, vexacore::ecg_scp_data* pScp,
                     int nRights, const ExamLockInfo* pLock);
    // The store reported the examination unlocked: the normal OK comes back.
    void EnableOkButton();

    static QString SetLockString(const ExamLockInfo& lock);
    // Prints through the hook set with SetPrintHook (nothing when none is set).
    static void PrintExamDesc(const vexacore::ExamData* pExam,
                              const vexacore::ExamDescription* pDescription,
                              const vexacore::PatientData* pPatient, vexacore::ecg_scp_data* pScp);
    static void SetPrintHook(CPrintHook hook);

    int m_nTextChanged = 0;

    QPlainTextEdit* TextEdit() const { return m_pTextEdit; }
    QPushButton* OkButton() const { return m_pOkButton; }
    QPushButton* LockedButton() const { return m_pLockedButton; }
    QPushButton* PrintButton() const { return m_pPrintButton; }
    QLabel* NoRightsLabel() const { return m_pNoRightsLabel; }

  private Q_SLOTS:
    void OnOk();
    void OnPrint();
    void OnLocked();
    void OnTextChanged();

  private:
    void TakeText();

    const vexacore::ExamData* m_pExam = nullptr;
    vexacore::ExamDescription* m_pDescription = nullptr;
    const vexacore::PatientData* m_pPatient = nullptr;
    vexacore::ecg_scp_data* m_pScp = nullptr;
    QString m_szLockUser;
    QString m_szLockText;

    QLabel* m_pCaptionLabel;
    QLabel* m_pNoRightsLabel;
    QPlainTextEdit* m_pTextEdit;
    QPushButton* m_pPrintButton;
    QPushButton* m_pOkButton;
    QPushButton* m_pLockedButton;
    QPushButton* m_pCancelButton;
};
