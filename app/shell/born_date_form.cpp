/*
 * Asks for a birth date in three separate boxes and leaves the result in the public members
 * m_nYear, m_nMonth and m_nDay. They start with the values given to the constructor, and OnOk
 * alone replaces them, so after Cancel the caller finds its own values again.
 */
#include "shell/born_date_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/string_table.h"

BornDateForm::BornDateForm(int nYear, int nMonth, int nDay, QWidget* parent)
    : QDialog(parent), m_nYear(nYear), m_nMonth(nMonth), m_nDay(nDay) {
    setWindowTitle(Text(51));
    m_pTextLabel = new QLabel(Text(157), this);
    m_pDayEdit = new QLineEdit(this);
    m_pMonthEdit = new QLineEdit(this);
    m_pYearEdit = new QLineEdit(this);
    // Limits the length, not the characters: letters can still be typed, which is why OnOk checks
    // the conversion.
    m_pDayEdit->setMaxLength(2);
    m_pMonthEdit->setMaxLength(2);
    m_pYearEdit->setMaxLength(4);
    m_pDayEdit->setFixedWidth(44);
    m_pMonthEdit->setFixedWidth(44);
    m_pYearEdit->setFixedWidth(64);
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(Text(89), this);

    auto* pBoxes = new QHBoxLayout;
    pBoxes->addWidget(new QLabel(Text(158), this));
    pBoxes->addWidget(m_pDayEdit);
    pBoxes->addSpacing(10);
    pBoxes->addWidget(new QLabel(Text(159), this));
    pBoxes->addWidget(m_pMonthEdit);
    pBoxes->addSpacing(10);
    pBoxes->addWidget(new QLabel(Text(160), this));
    pBoxes->addWidget(m_pYearEdit);
    pBoxes->addStretch();
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTextLabel);
    pLayout->addLayout(pBoxes);
    pLayout->addLayout(pButtons);

    connect(m_pOkButton, &QPushButton::clicked, this, &BornDateForm::OnOk);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void BornDateForm::OnOk() {
    // Year, month and day in this order, each only when its box holds text; a box that is not
    // a number ends the reading.
    const std::pair<QLineEdit*, int*> parts[] = {
        {m_pYearEdit, &m_nYear}, {m_pMonthEdit, &m_nMonth}, {m_pDayEdit, &m_nDay}};
    // With 1980, "x" and 5 as year, month and day, the year is stored, the month stops the loop
    // and the day is not read. An empty month would be skipped instead, and the day stored.
    for (const auto& [pEdit, pValue] : parts) {
        const QString text = pEdit->text().trimmed();
        if (text.isEmpty()) {
            continue;
        }
        bool bOk = false;
        const int nValue = text.toInt(&bOk);
        if (!bOk) {
            break;
        }
        *pValue = nValue;
    }
    // Reached after an early stop too, so an accepted dialog may still hold some of the given
    // values.
    accept();
}
