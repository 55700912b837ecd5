/*
 * Turns a numeric connection state into a small dialog that stays on top. ShowState is the entry
 * for repeated polling: it drops states already shown and everything after "Ok", then lets
 * SetConTextFields set the texts and buttons. The two gates, m_nPrevState and m_bOkPressed, stay
 * in force until AllowShowing clears them for a new request.
 */
#include "link/forms/connect_state_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/string_table.h"

ConnectStateForm::ConnectStateForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_pUpper(new QLabel(this)),
      m_pLower(new QLabel(this)),
      m_pOk(new QPushButton(QStringLiteral("Ok"), this)),
      m_pTryAgain(new QPushButton(this)) {
    setObjectName(QStringLiteral("ConnectStateForm"));
    QFont big = m_pUpper->font();
    big.setPointSizeF(14);
    big.setBold(true);
    m_pUpper->setFont(big);
    m_pLower->setWordWrap(true);
    m_pLower->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pTryAgain);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pUpper);
    layout->addWidget(m_pLower, 1);
    layout->addLayout(buttons);
    connect(m_pOk, &QPushButton::clicked, this, [this]() {
        m_bOkPressed = true;
        m_nPrevState = -1;
        hide();
    });
    connect(m_pTryAgain, &QPushButton::clicked, this, [this]() {
        // Disabled before the signal goes out, so a second click cannot ask twice; a failure state
        // passed to SetConTextFields enables it again.
        m_pTryAgain->setEnabled(false);
        Q_EMIT tryAgainRequested();
    });
    // Starts with both buttons disabled. m_nPrevState is not touched, so a first ShowState(1)
    // still opens the window.
    SetConTextFields(1, 1, false);
    setFixedSize(440, 200);
}

void ConnectStateForm::SetConTextFields(int state, int transport, bool recording) {
    setWindowTitle(Text(97));
    m_pTryAgain->setText(Text(326));
    // A state outside these branches, such as 102, changes only the title and the button caption;
    // the labels and enabled states stay as the previous call left them.
    if ((state >= 1 && state <= 4) || state == 8 || state == 9) {
        m_pUpper->setText(Text(97));
        m_pLower->setText(QStringLiteral("Please wait"));
        m_pOk->setEnabled(false);
        m_pTryAgain->setEnabled(false);
    } else if (state == 10) {
        m_pUpper->setText(QStringLiteral("OK"));
        m_pLower->clear();
    } else if (state == -110 || state == -111) {
        m_pUpper->setText(QStringLiteral("Connection break"));
        m_pLower->setText(QStringLiteral("Unknown error occured."));
        m_pOk->setEnabled(true);
        m_pTryAgain->setEnabled(true);
    } else if (state == -101) {
        m_pLower->setText(transport == 1 ? Text(71) : Text(249));
        m_pOk->setEnabled(true);
        m_pTryAgain->setEnabled(true);
    } else if (state == -900) {
        m_pUpper->setText(QStringLiteral("Connection break"));
        m_pLower->setText(Text(127));
        m_pOk->setEnabled(true);
        m_pTryAgain->setEnabled(!recording);
    }
}

void ConnectStateForm::ShowState(int state, int transport, bool recording) {
    // Tested before both gates, so success hides the window in any case. 10 is not stored in
    // m_nPrevState.
    if (state == 10) {
        hide();
        return;
    }
    if (m_bOkPressed || state == m_nPrevState) {
        return;
    }
    SetConTextFields(state, transport, recording);
    m_nPrevState = state;
    show();
    raise();
}

// With 0 as the previous state, a following ShowState(0) counts as already shown and opens
// nothing.
void ConnectStateForm::AllowShowing() {
    m_bOkPressed = false;
    m_nPrevState = 0;
}

QString ConnectStateForm::UpperText() const {
    return m_pUpper->text();
}

QString ConnectStateForm::LowerText() const {
    return m_pLower->text();
}
