// The signal filters: the settings record's values and their storage in the settings subkey
// "Filters", and the software filter bank CEegFilters (fixed IIR filters for frames of twelve
// channels sampled at 500 Hz).
#pragma once

#include <cstdint>
#include <memory>

#include "vexacore/records.h"

namespace vexacore {

class CSettingsStore;

// Defaults of the settings record: isoline 0.25 Hz, low-pass 35 Hz, mains 50 Hz.
constexpr uint16_t kDefaultIsoline = 25;
constexpr uint16_t kDefaultLowPass = 35;
constexpr uint16_t kDefaultMains = 50;

// The settings subkey and its three values (decimal strings).
extern const char16_t* const kFiltersSubkey;       // "Filters"
extern const char16_t* const kFilterValueIsoline;  // "isoline"
extern const char16_t* const kFilterValueLowPass;  // "low_pass_filter"
extern const char16_t* const kFilterValueMains;    // "power_supply_filter"

// The default settings record.
online_sig_filters DefaultFilterSettings();

// Reads the three values: "isoline" and "low_pass_filter" are taken when greater than 0,
// "power_supply_filter" when 0 or greater. A missing value, one that is not a number, one that
// fails its condition or does not fit 16 bits leaves the default. Returns 1.
int LoadFilterSettings(CSettingsStore& store, online_sig_filters* filters);
// Stores the three values as decimal strings; 1 when all three were stored, else 0.
int SaveFilterSettings(CSettingsStore& store, const online_sig_filters& filters);

// One fixed IIR filter of the bank.
struct eeg_filter {
    int16_t flag = 1;
    int16_t kind = 0;   // 0 high-pass, 1 the others
    int32_t n = 0;      // coefficient count; 0 = filter off
    double a[10] = {};  // feed-back; a[0] is 1 and unused
    double b[10] = {};  // feed-forward
};

// The software filter bank: three stages (isoline, low-pass, mains) over frames of twelve
// signed 16-bit channels at 500 Hz. One object is used by one thread; nothing is allocated
// after construction.
class CEegFilters {
  public:
    static constexpr int kFilterCount = 22;
    static constexpr int kChannels = 12;
    static constexpr int kHistory = 10;
    // First filter of each list: high-pass 0-8, low-pass 9-18, mains 19-21.
    static constexpr int kHighPassFirst = 0;
    static constexpr int kLowPassFirst = 9;
    static constexpr int kMainsFirst = 19;

    // filters may be null (all stages off).
    explicit CEegFilters(const online_sig_filters* filters);
    virtual ~CEegFilters();
    CEegFilters(const CEegFilters&) = delete;
    CEegFilters& operator=(const CEegFilters&) = delete;

    // Selects the filters of the three stages and restarts the start-up; null turns all three
    // off. Unknown values select "off".
    void SetCurrentFilters(const online_sig_filters* filters);
    // Filters one frame of twelve values; the result is the object's output frame, valid until
    // the next call. Frames must come in time order, one per sampling instant.
    const int16_t* FilterSignal(const int16_t* frame);

    // The filter numbers in use (0-8, 9-18, 19-21).
    int SelectedHighPass() const { return m_nHighPass; }
    int SelectedLowPass() const { return m_nLowPass; }
    int SelectedMains() const { return m_nMains; }
    // Frames that passed all three stages since construction.
    int32_t FullyFilteredFrames() const { return m_nFilteredFrames; }
    // The filter table entry i (0-21).
    static const eeg_filter& Filter(int i);

  private:
    enum Stage { kStageHighPass = 0, kStageLowPass = 1, kStageMains = 2 };
    // Runs one stage over the output frame.
    void RunStage(int stage, const eeg_filter& filter);
    // Copies the output frame into a stage's input and output histories at the current index.
    void FillHistory(int stage, const eeg_filter& filter);

    std::unique_ptr<eeg_filter[]> m_pFilters;              // the 22 filters
    std::unique_ptr<const eeg_filter*[]> m_pHighPassList;  // 9 entries
    std::unique_ptr<const eeg_filter*[]> m_pLowPassList;   // 10 entries
    std::unique_ptr<const eeg_filter*[]> m_pMainsList;     // 3 entries
    int m_nHighPass = 0;
    int m_nLowPass = kLowPassFirst;
    int m_nMains = kMainsFirst;
    std::unique_ptr<int16_t[]> m_pOutFrame;
    // Per stage: input and output history, channel-major, kChannels x kHistory doubles.
    std::unique_ptr<double[]> m_pInHistory[3];
    std::unique_ptr<double[]> m_pOutHistory[3];
    int m_nHistoryIndex = 0;
    int32_t m_nStartUp = 0;
    int32_t m_nFilteredFrames = 0;
};

}  // namespace vexacore
