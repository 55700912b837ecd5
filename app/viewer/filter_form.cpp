#include "viewer/filter_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/settings_store.h"
#include "shell/form_messages.h"
#include "shell/string_table.h"
#include "vexacore/filters.h"
#include "vexacore/messages.h"

namespace {

const uint16_t kIsolineValues[4] = {0, 5, 12, 25};
const uint16_t kLowPassValues[4] = {0, 25, 35, 150};

int IndexOf(const uint16_t (&values)[4], uint16_t value) {
    for (int i = 0; i < 4; ++i) {
        if (values[i] == value) {
            return i;
        }
    }
    return -1;
}

}  // namespace

FilterForm::FilterForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilterForm"));
    setWindowFlag(Qt::Tool);
    m_pIsolineLabel = new QLabel(this);
    m_pLowPassLabel = new QLabel(this);
    m_pMainsLabel = new QLabel(this);
    m_pIsoline = new QComboBox(this);
    m_pIsoline->addItems({QStringLiteral("wyłączony"), QStringLiteral("0,05 Hz"),
                          QStringLiteral("0,12 Hz"), QStringLiteral("0,25 Hz")});
    m_pLowPass = new QComboBox(this);
    m_pLowPass->addItems({QStringLiteral("wyłączony"), QStringLiteral("25 Hz"),
                          QStringLiteral("35 Hz"), QStringLiteral("150 Hz")});
    m_p50 = new QCheckBox(QStringLiteral("50 Hz"), this);
    m_p60 = new QCheckBox(QStringLiteral("60 Hz"), this);
    m_pSet = new QPushButton(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pIsolineLabel, 0, 0);
    grid->addWidget(m_pIsoline, 0, 1);
    grid->addWidget(m_pLowPassLabel, 1, 0);
    grid->addWidget(m_pLowPass, 1, 1);
    grid->addWidget(m_pMainsLabel, 2, 0, 1, 2);
    grid->addWidget(m_p50, 3, 0);
    grid->addWidget(m_p60, 3, 1);
    grid->addWidget(m_pSet, 4, 1);
    setMinimumSize(197, 150);

    connect(m_pIsoline, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < 4) {
            m_copy.highPass = kIsolineValues[i];
        }
    });
    connect(m_pLowPass, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < 4) {
            m_copy.lowPass = kLowPassValues[i];
        }
    });
    // Checking one box clears the other; clearing the checked one turns the filter off.
    connect(m_p50, &QCheckBox::clicked, this, [this](bool checked) {
        m_p60->setChecked(false);
        m_copy.mains = checked ? 50 : 0;
    });
    connect(m_p60, &QCheckBox::clicked, this, [this](bool checked) {
        m_p50->setChecked(false);
        m_copy.mains = checked ? 60 : 0;
    });
    connect(m_pSet, &QPushButton::clicked, this, &FilterForm::OnSet);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &FilterForm::OnTick);
    SetTexts();
    LoadFilters();
}

void FilterForm::SetTexts() {
    setWindowTitle(Text(116));
    m_pIsolineLabel->setText(Text(118));
    m_pLowPassLabel->setText(Text(117));
    m_pMainsLabel->setText(Text(119));
    m_pSet->setText(Text(124));
}

void FilterForm::LoadFilters() {
    m_current = vexacore::DefaultFilterSettings();
    vexacore::LoadFilterSettings(AppSettingsStore(), &m_current);
    m_copy = m_current;
}

void FilterForm::ShowValues(const vexacore::online_sig_filters& filters) {
    const int iso = IndexOf(kIsolineValues, filters.highPass);
    const int low = IndexOf(kLowPassValues, filters.lowPass);
    m_pIsoline->setCurrentIndex(std::max(iso, 0));
    m_pLowPass->setCurrentIndex(std::max(low, 0));
    m_p50->setChecked(filters.mains == 50);
    m_p60->setChecked(filters.mains == 60);
}

void FilterForm::SetFilterStrings(bool bReview, const vexacore::online_sig_filters* pFilters) {
    if (bReview && pFilters != nullptr) {
        ShowValues(*pFilters);
        m_pIsoline->setVisible(IndexOf(kIsolineValues, pFilters->highPass) >= 0);
        m_pLowPass->setVisible(IndexOf(kLowPassValues, pFilters->lowPass) >= 0);
        for (QWidget* w : std::initializer_list<QWidget*>{m_pIsoline, m_pLowPass, m_p50, m_p60}) {
            w->setEnabled(false);
        }
        m_pSet->hide();
        return;
    }
    m_copy = m_current;
    ShowValues(m_current);
    m_pIsoline->show();
    m_pLowPass->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pIsoline, m_pLowPass, m_p50, m_p60}) {
        w->setEnabled(true);
    }
    m_pSet->show();
    m_pSet->setEnabled(m_fnAcquisitionRunning && m_fnAcquisitionRunning());
}

void FilterForm::OnSet() {
    hide();
    m_current = m_copy;
    if (m_pChangeFilters != nullptr) {
        m_pChangeFilters->store(1);
    }
    m_nTicks = 0;
    m_timer.start();
    vexacore::Trace("filter timer starting...");
    if (!m_bCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_bCursor = true;
    }
    vexacore::SaveFilterSettings(AppSettingsStore(), m_current);
    Q_EMIT filtersChanged();
}

void FilterForm::OnTick() {
    ++m_nTicks;
    if (m_pChangeFilters != nullptr && m_pChangeFilters->load() == 3) {
        vexacore::Trace("filter timer is stoped");
        m_timer.stop();
    } else if (m_nTicks >= 100) {
        m_timer.stop();
        FormMessage(parentWidget(), QStringLiteral("Setting filter error 5329"));
    } else {
        return;
    }
    if (m_bCursor) {
        QApplication::restoreOverrideCursor();
        m_bCursor = false;
    }
}
