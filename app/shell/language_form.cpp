/*
 * Shows a check list whose row numbers are the language numbers, and keeps the check mark and
 * m_nLastSelected in step with the user's choice through the list's signals. OK records the number
 * but does not switch the texts. ChooseLanguage compares the number before and after the run and
 * calls SetLanguage when it differs.
 */
#include "shell/language_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/shared_flags.h"
#include "shell/language.h"
#include "shell/shell_messages.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"

LanguageForm::LanguageForm(QWidget* pParent)
    : QDialog(pParent),
      m_pCaption(new QLabel(this)),
      m_pList(new QListWidget(this)),
      m_pOk(new QPushButton(QStringLiteral("OK"), this)),
      m_pCancel(new QPushButton(this)) {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pCaption);
    pLayout->addWidget(m_pList);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pLayout->addLayout(pButtons);

    // The names are the languages' own; they do not change with the language.
    const QStringList names = {
        QStringLiteral("English"),
        QStringLiteral("Polski    -   (Polish)"),
        QStringLiteral("Français   -   (French)"),
        QStringLiteral("Italiano   -   (Italian)"),
    };
    for (const QString& name : names) {
        auto* pItem = new QListWidgetItem(name, m_pList);
        pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        pItem->setCheckState(Qt::Unchecked);
    }
    // The stored number can lie outside 0-3; the effective one is always a valid row.
    m_nLastSelected = EffectiveLanguage(g_nLanguage);
    CheckAlone(m_nLastSelected);
    // The current language is also the current row: a list that gets the focus with no current
    // row would make the first entry current, and so checked.
    m_pList->setCurrentRow(m_nLastSelected);
    m_pList->installEventFilter(this);
    // Connected after the initial check and row are set, so building the list does not run these
    // handlers.
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int nRow) {
        if (nRow >= 0) {
            m_nLastSelected = nRow;
            CheckAlone(nRow);
        }
    });
    connect(m_pList, &QListWidget::itemChanged, this, [this](QListWidgetItem* pItem) {
        // A click on a check box checks its entry alone, as selecting it does.
        if (!m_bChecking) {
            const int nRow = m_pList->row(pItem);
            // Clicking the box that is already checked would leave none checked; CheckAlone checks
            // it again.
            m_nLastSelected = nRow;
            CheckAlone(nRow);
        }
    });
    connect(m_pOk, &QPushButton::clicked, this, &LanguageForm::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_pOk->setDefault(true);
    SetTexts();
    resize(340, 220);
}

// setCheckState emits itemChanged, so m_bChecking keeps that handler from calling back in here
// while the boxes are half updated.
void LanguageForm::CheckAlone(int nRow) {
    m_bChecking = true;
    for (int i = 0; i < m_pList->count(); ++i) {
        m_pList->item(i)->setCheckState(i == nRow ? Qt::Checked : Qt::Unchecked);
    }
    m_bChecking = false;
}

int LanguageForm::CheckedLanguage() const {
    for (int i = 0; i < m_pList->count(); ++i) {
        if (m_pList->item(i)->checkState() == Qt::Checked) {
            return i;
        }
    }
    return m_nLastSelected;
}

void LanguageForm::SetTexts() {
    setWindowTitle(Text(75));
    m_pCaption->setText(Text(75));
    m_pCancel->setText(Text(89));
}

void LanguageForm::accept() {
    // The current row decides, not the check mark; m_nLastSelected serves when the list has no
    // current row.
    const int nRow = m_pList->currentRow();
    const int language = nRow >= 0 ? nRow : m_nLastSelected;
    g_nLanguage = language;
    SaveUserSettings(kSettingLanguage, language);
    QDialog::accept();
}

int LanguageForm::ChooseLanguage(QWidget* pParent) {
    const int before = g_nLanguage;
    LanguageForm form(pParent);
    const int timeout = ShellDialogTimeoutMs();
    if (timeout >= 0) {
        // A negative timeout means no timer. With the form as context, the timer is dropped if the
        // form is destroyed first.
        QTimer::singleShot(timeout, &form, &QDialog::reject);
    }
    if (form.exec() != QDialog::Accepted) {
        return 0;
    }
    // Raw numbers are compared: a stored 7 shows as English, and OK then writes 0, which counts as
    // a change.
    if (g_nLanguage == before) {
        return 0;
    }
    SetLanguage(g_nLanguage);
    return 1;
}

bool LanguageForm::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_pList && pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Typed keys are swallowed; the arrows, Return and Escape still work.
        if (!pKey->text().isEmpty() && pKey->text().at(0).isPrint()) {
            return true;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void LanguageForm::changeEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::LanguageChange) {
        SetTexts();
    }
    QDialog::changeEvent(pEvent);
}
