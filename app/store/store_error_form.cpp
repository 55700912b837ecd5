/*
 * Turns an error code into a text and shows it in a small window above the others; OK only hides
 * the window, so one instance can be shown again for another code.
 */
#include "store/store_error_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/string_table.h"

StoreErrorForm::StoreErrorForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Quorvi PC Base "));
    m_pText = new QLabel(this);
    m_pText->setAlignment(Qt::AlignCenter);
    auto* pOk = new QPushButton(QStringLiteral("OK"), this);
    connect(pOk, &QPushButton::clicked, this, &QWidget::hide);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addStretch();
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pText);
    pLayout->addLayout(pButtons);
}

void StoreErrorForm::ShowForCode(int nCode) {
    m_pText->setText(nCode == -50 ? Text(368) : (nCode == -60 ? Text(369) : Text(358)));
    // Fits the window to the new text, which may be longer than the last one.
    adjustSize();
    show();
    raise();
}
