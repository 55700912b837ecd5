/*
 * Builds a dialog with a picture, the program's version and an OK button. The constructor lays out
 * the widgets once, while SetTexts fills in the wording and runs again at every language change.
 */
#include "shell/about_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "shell/string_table.h"

AboutForm::AboutForm(QWidget* pParent)
    : QDialog(pParent),
      m_pPicture(new QLabel(this)),
      m_pVersion(new QLabel(this)),
      m_pOk(new QPushButton(QStringLiteral("OK"), this)) {
    auto* pLayout = new QVBoxLayout(this);
    const QPixmap icon(AssetPath(QStringLiteral("bmp/quorvi_icon.png")));
    // A picture that cannot be loaded leaves the label empty and the dialog still works.
    if (!icon.isNull()) {
        // Fits the picture into 64 by 64 without distortion: one of 128 by 64 becomes 64 by 32.
        m_pPicture->setPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_pPicture->setAlignment(Qt::AlignCenter);
    }
    pLayout->addWidget(m_pPicture);
    QFont font = m_pVersion->font();
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    m_pVersion->setFont(font);
    m_pVersion->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(m_pVersion);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addStretch();
    pLayout->addLayout(pButtons);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    m_pOk->setDefault(true);
    setMinimumWidth(320);
    SetTexts();
}

void AboutForm::SetTexts() {
    setWindowTitle(Text(42));
    m_pVersion->setText(
        QStringLiteral("Quorvi PC Base ver:%1").arg(QLatin1String(kProgramVersion)));
}

void AboutForm::changeEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::LanguageChange) {
        SetTexts();
    }
    // Passed on in every case, since QDialog handles other kinds of change itself.
    QDialog::changeEvent(pEvent);
}
