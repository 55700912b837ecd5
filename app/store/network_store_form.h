// The network store dialog: the server's IPv4 address and port, login and password.
#pragma once

#include <QDialog>
#include <array>

#include "vexacore/records.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

class NetworkStoreForm : public QDialog {
    Q_OBJECT
  public:
    explicit NetworkStoreForm(QWidget* parent = nullptr);

    // Fills the boxes from an existing store; the password box stays empty.
    void SetStore(const vexacore::StoreDescription& store);
    // part1.part2.part3.part4:port
    std::u16string Location() const;
    std::u16string Login() const;
    std::u16string Password() const;

    std::array<QSpinBox*, 4> AddressBoxes() const { return m_apAddress; }
    QSpinBox* PortBox() const { return m_pPortBox; }
    QLineEdit* LoginEdit() const { return m_pLoginEdit; }
    QLineEdit* PasswordEdit() const { return m_pPasswordEdit; }
    QPushButton* OkButton() const { return m_pOkButton; }

  private:
    std::array<QSpinBox*, 4> m_apAddress{};
    QSpinBox* m_pPortBox;
    QLineEdit* m_pLoginEdit;
    QLineEdit* m_pPasswordEdit;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
