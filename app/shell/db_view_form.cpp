/*
 * Lets the user choose the font and size of the lists and turns the stored choice into a QFont.
 * The constructor reads both settings to preset the buttons, accept writes them back, and
 * DBListFont reads them again whenever a list font is wanted. The preset and DBListFont must treat
 * unexpected stored values alike, so a change to one needs the same change in the other.
 */
#include "shell/db_view_form.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shell/shell_messages.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"

DBViewForm::DBViewForm(QWidget* pParent)
    : QDialog(pParent),
      m_pCaption(new QLabel(this)),
      m_pSizeGroup(new QGroupBox(this)),
      m_pTypeGroup(new QGroupBox(this)),
      m_pSize9(new QRadioButton(QStringLiteral("9"), m_pSizeGroup)),
      m_pSize10(new QRadioButton(QStringLiteral("10"), m_pSizeGroup)),
      m_pArial(new QRadioButton(QStringLiteral("Arial"), m_pTypeGroup)),
      m_pTimes(new QRadioButton(QStringLiteral("Times New Roman"), m_pTypeGroup)),
      m_pOk(new QPushButton(QStringLiteral("OK"), this)),
      m_pCancel(new QPushButton(this)) {
    // Radio buttons exclude each other within one parent, so the two group boxes keep the size and
    // the font as separate choices.
    auto* pSizeLayout = new QVBoxLayout(m_pSizeGroup);
    pSizeLayout->addWidget(m_pSize9);
    pSizeLayout->addWidget(m_pSize10);
    auto* pTypeLayout = new QVBoxLayout(m_pTypeGroup);
    pTypeLayout->addWidget(m_pArial);
    pTypeLayout->addWidget(m_pTimes);
    auto* pGroups = new QHBoxLayout;
    pGroups->addWidget(m_pSizeGroup);
    pGroups->addWidget(m_pTypeGroup);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pCaption);
    pLayout->addLayout(pGroups);
    pLayout->addLayout(pButtons);

    // The choices preset what the lists show (DBListFont), so that OK without a change changes
    // nothing: Times New Roman only for a stored 1; with Arial size 10 only for a stored 10, with
    // Times New Roman size 9 only for a stored 9.
    const int nStoredSize = ReadUserSettings(kSettingDBFontSize);
    const bool bTimes = ReadUserSettings(kSettingDBFontType) == 1;
    // A stored size of 0 presets 9 with Arial but 10 with Times New Roman.
    const bool bSize9 = bTimes ? nStoredSize == 9 : nStoredSize != 10;
    (bSize9 ? m_pSize9 : m_pSize10)->setChecked(true);
    (bTimes ? m_pTimes : m_pArial)->setChecked(true);
    connect(m_pOk, &QPushButton::clicked, this, &DBViewForm::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_pOk->setDefault(true);
    SetTexts();
}

void DBViewForm::SetTexts() {
    setWindowTitle(Text(379));
    m_pCaption->setText(Text(380));
    m_pSizeGroup->setTitle(Text(381));
    m_pTypeGroup->setTitle(Text(382));
    m_pCancel->setText(Text(89));
}

// Closes the dialog before showing the message, which is why the message gets the parent window
// and not this dialog. Cancel goes to reject and saves nothing.
void DBViewForm::accept() {
    SaveUserSettings(kSettingDBFontSize, m_pSize10->isChecked() ? 10 : 9);
    SaveUserSettings(kSettingDBFontType, m_pTimes->isChecked() ? 1 : 0);
    QDialog::accept();
    ShowShellMessage(parentWidget(), Text(284), QStringLiteral("Quorvi PC Base "));
}

void DBViewForm::changeEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::LanguageChange) {
        SetTexts();
    }
    QDialog::changeEvent(pEvent);
}

// Times New Roman is drawn larger than its nominal size: 9 gives 10.0 points and any other value
// 10.6. Arial takes 9 and 10 literally and falls back to 9, so a stored 12 gives 9 points there.
QFont DBListFont(int nStoredSize, int nStoredType) {
    QFont font;
    if (nStoredType == 1) {
        font.setFamily(QStringLiteral("Times New Roman"));
        font.setPointSizeF(nStoredSize == 9 ? 10.0 : 10.6);
    } else {
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSizeF(nStoredSize == 9 || nStoredSize == 10 ? nStoredSize : 9);
    }
    return font;
}

// Reads the settings at each call and caches nothing, so a font fetched earlier does not follow a
// later change.
QFont DBListFont() {
    return DBListFont(ReadUserSettings(kSettingDBFontSize), ReadUserSettings(kSettingDBFontType));
}
