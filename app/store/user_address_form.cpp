/*
 * Lets the user edit the practice address, which lives in the settings store rather than in the
 * dialog. The constructor fills the fields through ReadAddress, the same static function that
 * other code can call without a dialog. Only OK writes the fields back; Cancel closes the dialog
 * and leaves the settings as they were.
 */
#include "store/user_address_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/field_text.h"
#include "shell/string_table.h"

namespace {
// Reading and writing share this group name, so both use the same settings entries.
const std::u16string kHospital = u"Hospital";
// Each value holds at most 100 bytes of text when it is read back.
constexpr int kAddressLength = 50;

}  // namespace

// Pairs each key with the member it fills, so one loop reads all four values. The keys must match
// those in OnOk.
vexacore::UserAddressData UserAddressForm::ReadAddress(vexacore::CSettingsStore& settings) {
    vexacore::UserAddressData address;
    const std::pair<const char16_t*, std::u16string*> values[] = {
        {u"name", &address.name},
        {u"street", &address.street},
        {u"zip_code", &address.postalCode},
        {u"city", &address.city}};
    for (const auto& [szName, pField] : values) {
        // A missing value leaves the member empty. A longer one is cut: of 60 UTF-16 units the
        // first 50 are kept, which is 100 bytes.
        if (auto value = settings.ReadValue(kHospital, szName)) {
            *pField = value->substr(0, kAddressLength);
        }
    }
    return address;
}

UserAddressForm::UserAddressForm(vexacore::CSettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(Text(252));
    auto* pGroup = new QGroupBox(Text(154), this);
    m_pNameEdit = new QLineEdit(this);
    m_pStreetEdit = new QLineEdit(this);
    m_pCityEdit = new QLineEdit(this);
    m_pPostalEdit = new QLineEdit(this);
    for (QLineEdit* pEdit : {m_pNameEdit, m_pStreetEdit, m_pCityEdit, m_pPostalEdit}) {
        // The same limit as in ReadAddress, so text entered here is not cut when it is read back.
        pEdit->setMaxLength(kAddressLength);
        pEdit->setMinimumWidth(260);
    }
    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(new QLabel(Text(155), this), 0, 0);
    pGrid->addWidget(m_pNameEdit, 0, 1);
    pGrid->addWidget(new QLabel(Text(102), this), 1, 0);
    pGrid->addWidget(m_pStreetEdit, 1, 1);
    pGrid->addWidget(new QLabel(Text(105), this), 2, 0);
    pGrid->addWidget(m_pCityEdit, 2, 1);
    pGrid->addWidget(new QLabel(Text(104), this), 3, 0);
    pGrid->addWidget(m_pPostalEdit, 3, 1);
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(Text(89), this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(pButtons);

    // Read after the length limits are set, and shown as stored, with missing values as empty
    // fields.
    const vexacore::UserAddressData address = ReadAddress(settings);
    m_pNameEdit->setText(ToQString(address.name));
    m_pStreetEdit->setText(ToQString(address.street));
    m_pCityEdit->setText(ToQString(address.city));
    m_pPostalEdit->setText(ToQString(address.postalCode));

    connect(m_pOkButton, &QPushButton::clicked, this, &UserAddressForm::OnOk);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void UserAddressForm::OnOk() {
    // Settings errors are not reported: the address is only printed.
    m_settings.WriteValue(kHospital, u"name", ToU16(m_pNameEdit->text()));
    // All four values are written each time, so a field that was emptied overwrites its old value
    // with an empty one.
    m_settings.WriteValue(kHospital, u"street", ToU16(m_pStreetEdit->text()));
    m_settings.WriteValue(kHospital, u"zip_code", ToU16(m_pPostalEdit->text()));
    m_settings.WriteValue(kHospital, u"city", ToU16(m_pCityEdit->text()));
    accept();
}
