// The patient dialog: views, enters or edits one PatientData. The caller stores the record.
#pragma once

#include <QDialog>
#include <functional>

#include "shell/field_text.h"
#include "vexacore/records.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

constexpr int kPatientModeView = 0;
constexpr int kPatientModeNew = 1;
constexpr int kPatientModeEdit = 2;
// Rights bit that allows changing patients.
constexpr int kPatientFormRight = 2;
// Heights (cm) and weights (kg) the dialog takes.
constexpr int kMinHeight = 1;
constexpr int kMaxHeight = 300;
constexpr int kMinWeight = 1;
constexpr int kMaxWeight = 700;

// Finds another patient of the store with this identifier: a short description of that patient
// (names and birth date), empty when there is none.
using CIdentifierCheck = std::function<QString(const QString& identifier)>;

class PatientDataForm : public QDialog {
    Q_OBJECT
  public:
    explicit PatientDataForm(QWidget* parent = nullptr);

    // Mode 0 view, 1 new patient, 2 edit; rights: the store's rights bits.
    void SetComponentPos(int nMode, int nRights);
    // Shows the record's fields; OK writes the dialog's fields back into the same record, which
    // must outlive the dialog's run.
    void SetTextFields(vexacore::PatientData* pPatient);
    // Sets every caption from the current text table.
    void SetTexts();
    // The check OK makes of the identifier; none by default.
    void SetIdentifierCheck(CIdentifierCheck check) { m_identifierCheck = std::move(check); }

    // Birth-date parts as the dialog stores them: the number when it lies in range, else -1.
    static int DayValue(const QString& text);
    static int MonthValue(const QString& text);
    static int YearValue(const QString& text);

    QLineEdit* IdEdit() const { return m_pIdEdit; }
    QLineEdit* FirstNameEdit() const { return m_pFirstNameEdit; }
    QLineEdit* LastNameEdit() const { return m_pLastNameEdit; }
    QPushButton* OkButton() const { return m_pOkButton; }

  private Q_SLOTS:
    void OnOk();
    void OnNameEdited();
    void OnInfoChanged();

  private:
    QLineEdit* AddLine(int nMaxLength);
    void WriteRecord();
    // Checks the birth date, height, weight and identifier; on a fault shows the message, marks
    // the field and returns false.
    bool CheckFields();
    void MarkField(QLineEdit* pEdit, const QString& message);
    void ClearMarks();

    CIdentifierCheck m_identifierCheck;

    int m_nMode = kPatientModeNew;
    int m_nRights = -1;
    vexacore::PatientData* m_pPatient = nullptr;

    QLabel* m_pNoRightsLabel;
    QLabel* m_pIdLabel;
    QLabel* m_pFirstNameLabel;
    QLabel* m_pLastNameLabel;
    QLabel* m_pSecondLastNameLabel;
    QLabel* m_pSexLabel;
    QLabel* m_pBornLabel;
    QLabel* m_pDayLabel;
    QLabel* m_pMonthLabel;
    QLabel* m_pYearLabel;
    QLabel* m_pHeightLabel;
    QLabel* m_pWeightLabel;
    QLabel* m_pStreetLabel;
    QLabel* m_pHouseLabel;
    QLabel* m_pPostalLabel;
    QLabel* m_pCityLabel;
    QLabel* m_pCountryLabel;
    QLabel* m_pInsuranceLabel;
    QLabel* m_pPhoneLabel;
    QLabel* m_pInfoLabel;
    QLineEdit* m_pIdEdit;
    QLineEdit* m_pFirstNameEdit;
    QLineEdit* m_pLastNameEdit;
    QLineEdit* m_pSecondLastNameEdit;
    QLineEdit* m_pDayEdit;
    QLineEdit* m_pMonthEdit;
    QLineEdit* m_pYearEdit;
    QLineEdit* m_pHeightEdit;
    QLineEdit* m_pWeightEdit;
    QLineEdit* m_pStreetEdit;
    QLineEdit* m_pHouseEdit;
    QLineEdit* m_pPostalEdit;
    QLineEdit* m_pCityEdit;
    QLineEdit* m_pCountryEdit;
    QLineEdit* m_pInsuranceEdit;
    QLineEdit* m_pPhoneEdit;
    QPlainTextEdit* m_pInfoEdit;
    QRadioButton* m_pMaleButton;
    QRadioButton* m_pFemaleButton;
    QButtonGroup* m_pSexGroup;
    QGroupBox* m_pAddressGroup;
    QWidget* m_pExtraPanel;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;

  public:
    QLineEdit* DayEdit() const { return m_pDayEdit; }
    QLineEdit* MonthEdit() const { return m_pMonthEdit; }
    QLineEdit* YearEdit() const { return m_pYearEdit; }
    QLineEdit* HeightEdit() const { return m_pHeightEdit; }
    QLineEdit* WeightEdit() const { return m_pWeightEdit; }
    QLineEdit* StreetEdit() const { return m_pStreetEdit; }
    QLineEdit* CityEdit() const { return m_pCityEdit; }
    QPlainTextEdit* InfoEdit() const { return m_pInfoEdit; }
    QRadioButton* MaleButton() const { return m_pMaleButton; }
    QRadioButton* FemaleButton() const { return m_pFemaleButton; }
    QGroupBox* AddressGroup() const { return m_pAddressGroup; }
    QLabel* NoRightsLabel() const { return m_pNoRightsLabel; }
};
