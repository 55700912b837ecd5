// The practice-address dialog: the practice's name, street, city and postal code, kept in the
// settings group Hospital and printed on the examination-description page.
#pragma once

#include <QDialog>

#include "vexacore/records.h"
#include "vexacore/settings.h"

class QLineEdit;
class QPushButton;

class UserAddressForm : public QDialog {
    Q_OBJECT
  public:
    explicit UserAddressForm(vexacore::CSettingsStore& settings, QWidget* parent = nullptr);

    // The address as the settings hold it (missing values empty).
    static vexacore::UserAddressData ReadAddress(vexacore::CSettingsStore& settings);

    QLineEdit* NameEdit() const { return m_pNameEdit; }
    QLineEdit* StreetEdit() const { return m_pStreetEdit; }
    QLineEdit* CityEdit() const { return m_pCityEdit; }
    QLineEdit* PostalEdit() const { return m_pPostalEdit; }
    QPushButton* OkButton() const { return m_pOkButton; }

  private Q_SLOTS:
    void OnOk();

  private:
    vexacore::CSettingsStore& m_settings;
    QLineEdit* m_pNameEdit;
    QLineEdit* m_pStreetEdit;
    QLineEdit* m_pCityEdit;
    QLineEdit* m_pPostalEdit;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
