/*
 * Lets the user fill in or change one patient's data and copies the result into the caller's
 * record when OK succeeds. SetComponentPos has to come before SetTextFields, because filling the
 * fields depends on the mode and preserves the OK button state chosen there. Edits to the
 * identifier or the names then switch OK on or off. OK runs CheckFields before WriteRecord, so a
 * rejected entry leaves the record as it was.
 */
#include "shell/patient_data_form.h"

#include <QButtonGroup>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/form_messages.h"
#include "shell/store_texts.h"
#include "shell/string_table.h"

namespace {
// Limits are in UTF-16 units. The line edits enforce theirs through setMaxLength; QPlainTextEdit
// has no such limit, so OnInfoChanged applies kInfoLength by hand.
constexpr int kNameLength = 49;
constexpr int kPostalLength = 20;
constexpr int kInfoLength = 450;
constexpr int kNumberLength = 10;

// A number from the whole text, or nothing.
bool WholeNumber(const QString& text, int* pValue) {
    bool bOk = false;
    // toInt also fails for empty text, trailing letters and numbers too large for int; *pValue
    // then keeps its old value.
    const int nValue = text.trimmed().toInt(&bOk);
    if (bOk) {
        *pValue = nValue;
    }
    return bOk;
}

// Returns -1 for anything unusable, which is unambiguous because the ranges passed in start above
// zero. For 1 to 12, " 7 " gives 7, while "13", "x" and empty text give -1.
int InRange(const QString& text, int nLow, int nHigh) {
    int nValue = 0;
    if (!WholeNumber(text, &nValue) || nValue < nLow || nValue > nHigh) {
        return -1;
    }
    return nValue;
}
}  // namespace

// Creates all widgets first, then the layouts, then the connections, and fills in the captions
// last, since SetTexts touches nearly every widget made here.
PatientDataForm::PatientDataForm(QWidget* parent) : QDialog(parent) {
    m_pNoRightsLabel = new QLabel(this);
    m_pNoRightsLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_pIdLabel = new QLabel(this);
    m_pFirstNameLabel = new QLabel(this);
    m_pLastNameLabel = new QLabel(this);
    m_pSecondLastNameLabel = new QLabel(this);
    m_pSexLabel = new QLabel(this);
    m_pBornLabel = new QLabel(this);
    m_pDayLabel = new QLabel(this);
    m_pMonthLabel = new QLabel(this);
    m_pYearLabel = new QLabel(this);
    m_pHeightLabel = new QLabel(this);
    m_pWeightLabel = new QLabel(this);
    m_pStreetLabel = new QLabel(this);
    m_pHouseLabel = new QLabel(this);
    m_pPostalLabel = new QLabel(this);
    m_pCityLabel = new QLabel(this);
    m_pCountryLabel = new QLabel(this);
    m_pInsuranceLabel = new QLabel(this);
    m_pPhoneLabel = new QLabel(this);
    m_pInfoLabel = new QLabel(this);

    m_pIdEdit = AddLine(kNameLength);
    m_pFirstNameEdit = AddLine(kNameLength);
    m_pLastNameEdit = AddLine(kNameLength);
    m_pSecondLastNameEdit = AddLine(kNameLength);
    m_pDayEdit = AddLine(2);
    m_pMonthEdit = AddLine(2);
    m_pYearEdit = AddLine(4);
    m_pHeightEdit = AddLine(kNumberLength);
    m_pWeightEdit = AddLine(kNumberLength);
    m_pStreetEdit = AddLine(kNameLength);
    m_pHouseEdit = AddLine(kNameLength);
    m_pPostalEdit = AddLine(kPostalLength);
    m_pCityEdit = AddLine(kNameLength);
    m_pCountryEdit = AddLine(kNameLength);
    m_pInsuranceEdit = AddLine(kNameLength);
    m_pPhoneEdit = AddLine(kNameLength);
    for (QLineEdit* pEdit : {m_pDayEdit, m_pMonthEdit}) {
        pEdit->setFixedWidth(40);
    }
    m_pYearEdit->setFixedWidth(60);
    m_pInfoEdit = new QPlainTextEdit(this);
    // Tab moves on to the next field instead of typing a tab character into the notes.
    m_pInfoEdit->setTabChangesFocus(true);
    m_pInfoEdit->setMinimumHeight(70);

    m_pMaleButton = new QRadioButton(this);
    m_pFemaleButton = new QRadioButton(this);
    m_pSexGroup = new QButtonGroup(this);
    // The ids equal the nSex codes 1 and 2, but loading and saving go by the buttons themselves.
    m_pSexGroup->addButton(m_pMaleButton, 1);
    m_pSexGroup->addButton(m_pFemaleButton, 2);

    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(this);

    // Identification and body.
    auto* pMain = new QGridLayout;
    int nRow = 0;
    pMain->addWidget(m_pIdLabel, nRow, 0);
    // The last widget of each row advances nRow. Edits span three columns so that height and
    // weight can share one row as two label and edit pairs.
    pMain->addWidget(m_pIdEdit, nRow++, 1, 1, 3);
    pMain->addWidget(m_pFirstNameLabel, nRow, 0);
    pMain->addWidget(m_pFirstNameEdit, nRow++, 1, 1, 3);
    pMain->addWidget(m_pLastNameLabel, nRow, 0);
    pMain->addWidget(m_pLastNameEdit, nRow++, 1, 1, 3);
    pMain->addWidget(m_pSecondLastNameLabel, nRow, 0);
    pMain->addWidget(m_pSecondLastNameEdit, nRow++, 1, 1, 3);
    auto* pSex = new QHBoxLayout;
    pSex->addWidget(m_pMaleButton);
    pSex->addWidget(m_pFemaleButton);
    pSex->addStretch();
    pMain->addWidget(m_pSexLabel, nRow, 0);
    pMain->addLayout(pSex, nRow++, 1, 1, 3);
    auto* pBorn = new QHBoxLayout;
    pBorn->addWidget(m_pDayLabel);
    pBorn->addWidget(m_pDayEdit);
    pBorn->addSpacing(8);
    pBorn->addWidget(m_pMonthLabel);
    pBorn->addWidget(m_pMonthEdit);
    pBorn->addSpacing(8);
    pBorn->addWidget(m_pYearLabel);
    pBorn->addWidget(m_pYearEdit);
    pBorn->addStretch();
    pMain->addWidget(m_pBornLabel, nRow, 0);
    pMain->addLayout(pBorn, nRow++, 1, 1, 3);
    pMain->addWidget(m_pHeightLabel, nRow, 0);
    pMain->addWidget(m_pHeightEdit, nRow, 1);
    pMain->addWidget(m_pWeightLabel, nRow, 2);
    pMain->addWidget(m_pWeightEdit, nRow++, 3);
    pMain->setColumnStretch(1, 1);
    pMain->setColumnStretch(3, 1);

    // Address, insurance and phone: hidden in the compact view.
    m_pAddressGroup = new QGroupBox(this);
    // The layout reparents these widgets from the dialog to the group box, so hiding the group
    // hides them all.
    auto* pAddress = new QGridLayout(m_pAddressGroup);
    pAddress->addWidget(m_pStreetLabel, 0, 0);
    pAddress->addWidget(m_pStreetEdit, 0, 1);
    pAddress->addWidget(m_pHouseLabel, 0, 2);
    pAddress->addWidget(m_pHouseEdit, 0, 3);
    pAddress->addWidget(m_pPostalLabel, 1, 0);
    pAddress->addWidget(m_pPostalEdit, 1, 1);
    pAddress->addWidget(m_pCityLabel, 1, 2);
    pAddress->addWidget(m_pCityEdit, 1, 3);
    pAddress->addWidget(m_pCountryLabel, 2, 0);
    pAddress->addWidget(m_pCountryEdit, 2, 1);
    pAddress->setColumnStretch(1, 2);
    pAddress->setColumnStretch(3, 1);
    // A frameless holder that lets SetComponentPos show or hide insurance and phone with one call.
    m_pExtraPanel = new QWidget(this);
    auto* pExtra = new QGridLayout(m_pExtraPanel);
    pExtra->setContentsMargins(0, 0, 0, 0);
    pExtra->addWidget(m_pInsuranceLabel, 0, 0);
    pExtra->addWidget(m_pInsuranceEdit, 0, 1);
    pExtra->addWidget(m_pPhoneLabel, 1, 0);
    pExtra->addWidget(m_pPhoneEdit, 1, 1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pNoRightsLabel);
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pMain);
    pLayout->addWidget(m_pAddressGroup);
    pLayout->addWidget(m_pExtraPanel);
    pLayout->addWidget(m_pInfoLabel);
    // The stretch factor gives the notes box the extra height when the dialog grows.
    pLayout->addWidget(m_pInfoEdit, 1);
    pLayout->addLayout(pButtons);

    connect(m_pOkButton, &QPushButton::clicked, this, &PatientDataForm::OnOk);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // textChanged also fires when the program sets or clears the text, which is why SetTextFields
    // has to restore the OK state afterwards.
    for (QLineEdit* pEdit : {m_pIdEdit, m_pFirstNameEdit, m_pLastNameEdit}) {
        connect(pEdit, &QLineEdit::textChanged, this, &PatientDataForm::OnNameEdited);
    }
    connect(m_pInfoEdit, &QPlainTextEdit::textChanged, this, &PatientDataForm::OnInfoChanged);

    SetTexts();
    setMinimumWidth(560);
}

QLineEdit* PatientDataForm::AddLine(int nMaxLength) {
    auto* pEdit = new QLineEdit(this);
    pEdit->setMaxLength(nMaxLength);
    return pEdit;
}

void PatientDataForm::SetTexts() {
    setWindowTitle(Text(8));
    m_pIdLabel->setText(Text(103));
    m_pFirstNameLabel->setText(Text(45));
    m_pLastNameLabel->setText(Text(46));
    m_pSecondLastNameLabel->setText(Text(47));
    m_pSexLabel->setText(Text(48));
    m_pMaleButton->setText(Text(49));
    m_pFemaleButton->setText(Text(50));
    m_pBornLabel->setText(Text(51));
    m_pDayLabel->setText(Text(158));
    m_pMonthLabel->setText(Text(159));
    m_pYearLabel->setText(Text(160));
    m_pHeightLabel->setText(Text(100));
    m_pWeightLabel->setText(Text(101));
    m_pAddressGroup->setTitle(Text(122));
    m_pStreetLabel->setText(Text(102));
    m_pHouseLabel->setText(Text(103));
    m_pPostalLabel->setText(Text(104));
    m_pCityLabel->setText(Text(105));
    m_pCountryLabel->setText(Text(146));
    m_pInsuranceLabel->setText(Text(148));
    m_pPhoneLabel->setText(Text(147));
    m_pInfoLabel->setText(Text(310));
    m_pCancelButton->setText(Text(89));
    m_pNoRightsLabel->setText(Text(370));
}

void PatientDataForm::SetComponentPos(int nMode, int nRights) {
    m_nMode = nMode;
    m_nRights = nRights;
    // Tests a single bit: rights 6 (binary 110) contain it, rights 5 (binary 101) do not. The
    // initial m_nRights of -1 has every bit set.
    const bool bRights = (nRights & kPatientFormRight) != 0;
    m_pNoRightsLabel->setVisible(!bRights);
    if (!bRights) {
        m_pOkButton->setEnabled(false);
    } else {
        // A new patient starts with OK disabled; OnNameEdited enables it once the identifier,
        // first name or last name has text.
        m_pOkButton->setEnabled(nMode != kPatientModeNew);
    }
    const bool bFull = nMode != kPatientModeView;
    m_pAddressGroup->setVisible(bFull);
    m_pExtraPanel->setVisible(bFull);
    for (QLineEdit* pEdit : {m_pDayEdit, m_pMonthEdit, m_pYearEdit}) {
        pEdit->setEnabled(bFull);
    }
    // Refits the dialog to what is now visible, so the compact view does not keep the space of the
    // hidden groups.
    adjustSize();
}

// Keeps the pointer itself, because OnOk later writes through it. With null the fields stay blank
// and OK closes the dialog without writing anything.
void PatientDataForm::SetTextFields(vexacore::PatientData* pPatient) {
    m_pPatient = pPatient;
    const QList<QLineEdit*> all = {
        m_pIdEdit,     m_pFirstNameEdit, m_pLastNameEdit,  m_pSecondLastNameEdit,
        m_pDayEdit,    m_pMonthEdit,     m_pYearEdit,      m_pHeightEdit,
        m_pWeightEdit, m_pStreetEdit,    m_pHouseEdit,     m_pPostalEdit,
        m_pCityEdit,   m_pCountryEdit,   m_pInsuranceEdit, m_pPhoneEdit};
    // Saved because the clearing and filling below run OnNameEdited, which would set OK from the
    // names alone.
    const bool bOkEnabled = m_pOkButton->isEnabled();
    for (QLineEdit* pEdit : all) {
        pEdit->clear();
    }
    m_pInfoEdit->clear();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while both are cleared. Without this, the previous patient's sex would stay selected.
    m_pSexGroup->setExclusive(false);
    m_pMaleButton->setChecked(false);
    m_pFemaleButton->setChecked(false);
    m_pSexGroup->setExclusive(true);
    // Clearing the names re-evaluated OK; the mode's setting holds until the user edits.
    m_pOkButton->setEnabled(bOkEnabled);
    // In New mode the record's present contents are not shown, but the pointer is already stored
    // for OK to fill.
    if (m_nMode == kPatientModeNew || pPatient == nullptr) {
        return;
    }
    const vexacore::PatientData& patient = *pPatient;
    m_pIdEdit->setText(FieldQString(patient.szIdNumber));
    m_pFirstNameEdit->setText(FieldQString(patient.szFirstName));
    m_pLastNameEdit->setText(FieldQString(patient.szLastName));
    m_pSecondLastNameEdit->setText(FieldQString(patient.szSecondLastName));
    // Zero or less means not known and leaves the field empty. The same test on the birth date
    // parts hides the -1 that WriteRecord stores for a missing part.
    if (patient.nHeight > 0) {
        m_pHeightEdit->setText(QString::number(patient.nHeight));
    }
    if (patient.nWeight > 0) {
        m_pWeightEdit->setText(QString::number(patient.nWeight));
    }
    if (patient.nSex == 1) {
        m_pMaleButton->setChecked(true);
    } else if (patient.nSex == 2) {
        m_pFemaleButton->setChecked(true);
    }
    if (patient.birthDate.day > 0) {
        m_pDayEdit->setText(QString::number(patient.birthDate.day));
    }
    if (patient.birthDate.month > 0) {
        m_pMonthEdit->setText(QString::number(patient.birthDate.month));
    }
    if (patient.birthDate.year > 0) {
        m_pYearEdit->setText(QString::number(patient.birthDate.year));
    }
    if (m_nMode == kPatientModeEdit) {
        m_pStreetEdit->setText(FieldQString(patient.szStreet));
        m_pHouseEdit->setText(FieldQString(patient.szHouseNumber));
        m_pPostalEdit->setText(FieldQString(patient.szPostalCode));
        m_pCityEdit->setText(FieldQString(patient.szCity));
        m_pCountryEdit->setText(FieldQString(patient.szCountry));
        m_pInsuranceEdit->setText(FieldQString(patient.szInsuranceNumber));
        m_pPhoneEdit->setText(FieldQString(patient.szPhone));
        m_pInfoEdit->setPlainText(FieldQString(patient.szAdditionalInfo));
    }
    // Filling in the names has run OnNameEdited again, so the saved state is put back a second
    // time.
    m_pOkButton->setEnabled(bOkEnabled);
}

void PatientDataForm::OnNameEdited() {
    // Without the right, OK must stay disabled whatever is typed.
    if ((m_nRights & kPatientFormRight) == 0) {
        return;
    }
    // Other fields do not count: a street or phone number alone leaves OK disabled.
    const bool bAny = !m_pIdEdit->text().isEmpty() || !m_pFirstNameEdit->text().isEmpty() ||
                      !m_pLastNameEdit->text().isEmpty();
    m_pOkButton->setEnabled(bAny);
}

void PatientDataForm::OnInfoChanged() {
    const QString text = m_pInfoEdit->toPlainText();
    if (text.size() > kInfoLength) {
        // setPlainText would emit textChanged and enter this slot again, so signals are blocked
        // for the replacement. It also puts the cursor at the start, hence the move to the end.
        // Pasting 500 units into an empty box keeps the first 450.
        QSignalBlocker blocker(m_pInfoEdit);
        m_pInfoEdit->setPlainText(text.left(kInfoLength));
        m_pInfoEdit->moveCursor(QTextCursor::End);
    }
}

// Looks at the day alone, so 31 passes for any month; CheckFields tests the combination with the
// month.
int PatientDataForm::DayValue(const QString& text) {
    return InRange(text, 1, 31);
}
int PatientDataForm::MonthValue(const QString& text) {
    return InRange(text, 1, 12);
}
// Years outside 1881 to 2231 give -1. Future years inside the range pass here and are turned down
// by CheckFields.
int PatientDataForm::YearValue(const QString& text) {
    return InRange(text, 1881, 2231);
}

// Requires a non-null m_pPatient and fields that CheckFields has accepted; OnOk ensures both.
// Texts longer than their record field are cut by SetFieldText.
void PatientDataForm::WriteRecord() {
    vexacore::PatientData& patient = *m_pPatient;
    SetFieldText(patient.szIdNumber, m_pIdEdit->text());
    SetFieldText(patient.szFirstName, m_pFirstNameEdit->text());
    SetFieldText(patient.szLastName, m_pLastNameEdit->text());
    SetFieldText(patient.szSecondLastName, m_pSecondLastNameEdit->text());
    int nValue = 0;
    if (WholeNumber(m_pWeightEdit->text(), &nValue)) {
        // The narrowing loses nothing, as CheckFields allows at most 700 here and 300 for the
        // height.
        patient.nWeight = static_cast<int16_t>(nValue);
    }
    if (WholeNumber(m_pHeightEdit->text(), &nValue)) {
        patient.nHeight = static_cast<int16_t>(nValue);
    }
    // An empty part is stored as -1, not 0. Both -1 and 31 fit in int8_t; the year is stored
    // without a cast.
    patient.birthDate.day = static_cast<int8_t>(DayValue(m_pDayEdit->text()));
    patient.birthDate.month = static_cast<int8_t>(MonthValue(m_pMonthEdit->text()));
    patient.birthDate.year = YearValue(m_pYearEdit->text());
    SetFieldText(patient.szStreet, m_pStreetEdit->text());
    SetFieldText(patient.szHouseNumber, m_pHouseEdit->text());
    SetFieldText(patient.szPostalCode, m_pPostalEdit->text());
    SetFieldText(patient.szCity, m_pCityEdit->text());
    SetFieldText(patient.szInsuranceNumber, m_pInsuranceEdit->text());
    SetFieldText(patient.szPhone, m_pPhoneEdit->text());
    SetFieldText(patient.szCountry, m_pCountryEdit->text());
    SetFieldText(patient.szAdditionalInfo, m_pInfoEdit->toPlainText());
    // With neither button checked the code is 0, which SetTextFields shows as no selection.
    patient.nSex = m_pFemaleButton->isChecked() ? 2 : (m_pMaleButton->isChecked() ? 1 : 0);
}

void PatientDataForm::MarkField(QLineEdit* pEdit, const QString& message) {
    // The property records which edits carry a mark, so ClearMarks can find them; both must use
    // the same property name.
    pEdit->setProperty("quorviFault", true);
    pEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
    // The border is set before the message so the user sees the field while reading. Focus is set
    // afterwards, when the message has returned, and selecting the text lets typing replace it.
    FormMessage(this, message);
    pEdit->setFocus();
    pEdit->selectAll();
}

void PatientDataForm::ClearMarks() {
    // findChildren searches recursively, so edits inside the address group and the extra panel are
    // covered as well.
    for (QLineEdit* pEdit : findChildren<QLineEdit*>()) {
        if (pEdit->property("quorviFault").toBool()) {
            pEdit->setProperty("quorviFault", false);
            pEdit->setStyleSheet(QString());
        }
    }
}

// Stops at the first fault, so at most one field is marked and one message shown per attempt. The
// order is birth date, height, weight, identifier.
bool PatientDataForm::CheckFields() {
    ClearMarks();
    // Each part of the birth date is empty or a number in its range, and together they make a
    // date that has been.
    const QString day = m_pDayEdit->text().trimmed();
    const QString month = m_pMonthEdit->text().trimmed();
    const QString year = m_pYearEdit->text().trimmed();
    const QString impossible = StoreText(EStoreText::kImpossibleBirthDate);
    const int nDay = DayValue(day);
    const int nMonth = MonthValue(month);
    const int nYear = YearValue(year);
    // DayValue gives -1 for empty text as well as for a bad number, so the empty case is told
    // apart first: "" passes, "32" is a fault. Month and year follow the same pattern.
    if (!day.isEmpty() && nDay < 0) {
        MarkField(m_pDayEdit, impossible);
        return false;
    }
    if (!month.isEmpty() && nMonth < 0) {
        MarkField(m_pMonthEdit, impossible);
        return false;
    }
    if (!year.isEmpty() && nYear < 0) {
        MarkField(m_pYearEdit, impossible);
        return false;
    }
    if (nDay > 0 && nMonth > 0) {
        // Without a year, 29 February is possible.
        const int nCheckYear = nYear > 0 ? nYear : 2000;
        // Catches days the month does not have: 31 April always fails, and 29 February fails when
        // a non-leap year such as 2023 is given.
        if (!QDate(nCheckYear, nMonth, nDay).isValid()) {
            MarkField(m_pDayEdit, impossible);
            return false;
        }
    }
    const QDate today = QDate::currentDate();
    if (nYear > 0) {
        // Compares only the parts that were entered. If today is 15 June 2024, then July 2024 and
        // 16 June 2024 are in the future; 2024 alone passes, and so does June 2024 without a day,
        // because nDay is then -1.
        const bool bFuture =
            nYear > today.year() ||
            (nYear == today.year() && nMonth > 0 &&
             (nMonth > today.month() || (nMonth == today.month() && nDay > today.day())));
        if (bFuture) {
            MarkField(m_pYearEdit, StoreText(EStoreText::kFutureBirthDate));
            return false;
        }
    }
    // Height and weight: empty, or a whole number a person can have (the record's fields are
    // 16 bits wide, so larger numbers would not even be kept).
    const auto checkBody = [this](QLineEdit* pEdit, int nLow, int nHigh, EStoreText text) {
        const QString value = pEdit->text().trimmed();
        int nValue = 0;
        // Empty text is accepted before any parsing. For the height, "300" passes, while "301",
        // "0" and "1.75" fail, and the message names both limits.
        if (!value.isEmpty() && (!WholeNumber(value, &nValue) || nValue < nLow || nValue > nHigh)) {
            MarkField(pEdit, StoreText(text).arg(nLow).arg(nHigh));
            return false;
        }
        return true;
    };
    // The || skips the weight check once the height has failed, so a second message does not
    // follow the first.
    if (!checkBody(m_pHeightEdit, kMinHeight, kMaxHeight, EStoreText::kHeightOutOfRange) ||
        !checkBody(m_pWeightEdit, kMinWeight, kMaxWeight, EStoreText::kWeightOutOfRange)) {
        return false;
    }
    // An identifier another patient of the store has: asked, never taken silently.
    const QString identifier = m_pIdEdit->text().trimmed();
    // The check is optional: with no function set, or with an empty identifier, duplicates are not
    // looked for.
    if (!identifier.isEmpty() && m_identifierCheck) {
        const QString other = m_identifierCheck(identifier);
        // An empty answer means nobody else has the identifier. Otherwise Yes keeps the duplicate,
        // and No returns to the field, which gets focus but no red border.
        if (!other.isEmpty() &&
            !FormQuestion(this, StoreText(EStoreText::kIdentifierInUse).arg(other))) {
            m_pIdEdit->setFocus();
            m_pIdEdit->selectAll();
            return false;
        }
    }
    return true;
}

void PatientDataForm::OnOk() {
    // Repeats the rights test of SetComponentPos, so the record stays unchanged even if this slot
    // runs while the button should be disabled.
    if ((m_nRights & kPatientFormRight) == 0) {
        FormMessage(this, Text(370));
        return;
    }
    // View mode, or a missing record, skips both checking and writing and simply closes the dialog
    // as accepted.
    if (m_nMode != kPatientModeView && m_pPatient != nullptr) {
        if (!CheckFields()) {
            return;
        }
        WriteRecord();
    }
    // Reached after a successful write or when there was nothing to write. The caller sees
    // Accepted in both cases, so it has to know the mode to decide whether to store the record.
    accept();
}
