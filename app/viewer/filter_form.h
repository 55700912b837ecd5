// The filter window: isoline and low-pass lists and the two mains boxes. It works on a copy of
// the settings; Set makes the copy current, stores it, raises the filter hand-shake with the
// recorder and waits up to 10 seconds for the acknowledgement.
#pragma once

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>

#include "vexacore/records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class FilterForm : public QDialog {
    Q_OBJECT
  public:
    explicit FilterForm(QWidget* parent = nullptr);

    // Reads the Filters settings (defaults for what is missing or unusable).
    void LoadFilters();
    // Review (bReview true): shows the examination's filters, every control disabled, Set
    // hidden, a list whose value is not one of its entries hidden. Otherwise the current
    // settings, Set enabled only while an acquisition runs.
    void SetFilterStrings(bool bReview, const vexacore::online_sig_filters* pFilters);
    void SetTexts();

    const vexacore::online_sig_filters& CurrentFilters() const { return m_current; }
    // The hand-shake state the acquisition loop moves from 1 to 3.
    void SetChangeFiltersFlag(std::atomic<int32_t>* pFlag) { m_pChangeFilters = pFlag; }
    std::function<bool()> m_fnAcquisitionRunning;

    QComboBox* IsolineBox() const { return m_pIsoline; }
    QComboBox* LowPassBox() const { return m_pLowPass; }
    QCheckBox* Mains50Box() const { return m_p50; }
    QCheckBox* Mains60Box() const { return m_p60; }
    QPushButton* SetButton() const { return m_pSet; }
    bool TimerRunning() const { return m_timer.isActive(); }
    int Ticks() const { return m_nTicks; }

  Q_SIGNALS:
    // The settings became current (after Set).
    void filtersChanged();

  public Q_SLOTS:
    void OnSet();

  private:
    void OnTick();
    void ShowValues(const vexacore::online_sig_filters& filters);

    vexacore::online_sig_filters m_current{};
    vexacore::online_sig_filters m_copy{};
    std::atomic<int32_t>* m_pChangeFilters = nullptr;
    QTimer m_timer;
    int m_nTicks = 0;
    bool m_bCursor = false;
    QLabel* m_pIsolineLabel;
    QLabel* m_pLowPassLabel;
    QLabel* m_pMainsLabel;
    QComboBox* m_pIsoline;
    QComboBox* m_pLowPass;
    QCheckBox* m_p50;
    QCheckBox* m_p60;
    QPushButton* m_pSet;
};
