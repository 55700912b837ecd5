/*
 * Collects the address, port and account of a network store and converts them to and from the text
 * kept in a store description. The constructor gives the boxes start values, SetStore replaces
 * them before the dialog is run, and after acceptance the caller reads Location, Login and
 * Password. SetStore parses the same dotted text that Location writes, so the two must change
 * together.
 */
#include "store/network_store_form.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "shell/field_text.h"
#include "shell/string_table.h"

namespace {
// Limit for the login and password edits; StoreListForm cuts its network texts at the same 50, so
// both limits belong together.
constexpr int kTextLength = 50;

}  // namespace

NetworkStoreForm::NetworkStoreForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(362));
    auto* pAddressGroup = new QGroupBox(Text(363), this);
    auto* pAddress = new QHBoxLayout(pAddressGroup);
    // Start values for a new store; they stay in place when SetStore cannot parse a location.
    const int anPreset[4] = {192, 168, 2, 22};
    for (int i = 0; i < 4; ++i) {
        auto* pBox = new QSpinBox(this);
        pBox->setRange(0, 255);
        pBox->setValue(anPreset[i]);
        pBox->setButtonSymbols(QSpinBox::NoButtons);
        pBox->setAlignment(Qt::AlignRight);
        pBox->setFixedWidth(52);
        m_apAddress[static_cast<std::size_t>(i)] = pBox;
        pAddress->addWidget(pBox);
        if (i < 3) {
            pAddress->addWidget(new QLabel(QStringLiteral("."), this));
        }
    }
    pAddress->addSpacing(16);
    pAddress->addWidget(new QLabel(Text(364), this));
    m_pPortBox = new QSpinBox(this);
    // Port 0 is shut out, so Location never writes it.
    m_pPortBox->setRange(1, 65535);
    m_pPortBox->setValue(4050);
    m_pPortBox->setButtonSymbols(QSpinBox::NoButtons);
    m_pPortBox->setFixedWidth(70);
    pAddress->addWidget(m_pPortBox);
    pAddress->addStretch();

    m_pLoginEdit = new QLineEdit(this);
    m_pLoginEdit->setMaxLength(kTextLength);
    m_pPasswordEdit = new QLineEdit(this);
    m_pPasswordEdit->setMaxLength(kTextLength);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    auto* pAccount = new QGridLayout;
    pAccount->addWidget(new QLabel(Text(168), this), 0, 0);
    pAccount->addWidget(m_pLoginEdit, 0, 1);
    pAccount->addWidget(new QLabel(Text(169), this), 1, 0);
    pAccount->addWidget(m_pPasswordEdit, 1, 1);

    auto* pPicture = new QLabel(this);
    const QString picture = AssetPath(QStringLiteral("bmp/network_example1.png"));
    // Without the picture file the label stays empty and the form works as before.
    if (!picture.isEmpty() && QFile::exists(picture)) {
        pPicture->setPixmap(QPixmap(picture).scaledToWidth(420, Qt::SmoothTransformation));
    }

    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(Text(89), this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pAddressGroup);
    pLayout->addLayout(pAccount);
    pLayout->addWidget(pPicture);
    pLayout->addLayout(pButtons);
    connect(m_pOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void NetworkStoreForm::SetStore(const vexacore::StoreDescription& store) {
    const QString location = ToQString(store.location);
    const QStringList parts = location.split(QLatin1Char('.'));
    if (parts.size() == 4 && location.count(QLatin1Char(':')) == 1) {
        const QStringList last = parts[3].split(QLatin1Char(':'));
        // A part that is missing or not a number becomes 0, and the spin boxes pull values into
        // their range: 300 becomes 255, and port 0 becomes 1.
        const int anValues[5] = {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(),
                                 last.value(0).toInt(), last.value(1).toInt()};
        for (int i = 0; i < 4; ++i) {
            m_apAddress[static_cast<std::size_t>(i)]->setValue(anValues[i]);
        }
        m_pPortBox->setValue(anValues[4]);
    }
    m_pLoginEdit->setText(ToQString(store.login));
    m_pPasswordEdit->clear();
}

std::u16string NetworkStoreForm::Location() const {
    QString location;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            location += QLatin1Char('.');
        }
        location += QString::number(m_apAddress[static_cast<std::size_t>(i)]->value());
    }
    location += QLatin1Char(':') + QString::number(m_pPortBox->value());
    return ToU16(location);
}

std::u16string NetworkStoreForm::Login() const {
    return ToU16(m_pLoginEdit->text());
}
std::u16string NetworkStoreForm::Password() const {
    return ToU16(m_pPasswordEdit->text());
}
