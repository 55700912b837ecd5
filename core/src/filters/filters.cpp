/*
 * Keeps three filter settings in the settings store and runs multichannel 16-bit frames through
 * three recursive stages in a row: isoline, low-pass, mains. SetCurrentFilters turns the setting
 * values into rows of a fixed coefficient table, and FilterSignal then takes one frame per call,
 * in time order, because each result depends on earlier frames. The stages work in place on one
 * shared output frame and keep their own input and output histories, all addressed by one ring
 * index. After construction or a change of filters the stages are brought in step by step, so that
 * none starts from unrelated history.
 */
#include "vexacore/filters.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "vexacore/settings.h"

namespace vexacore {

// These names locate the saved values. After a rename, a value saved under the old name is no
// longer found and LoadFilterSettings falls back to the default.
const char16_t* const kFiltersSubkey = u"Filters";
const char16_t* const kFilterValueIsoline = u"isoline";
const char16_t* const kFilterValueLowPass = u"low_pass_filter";
const char16_t* const kFilterValueMains = u"power_supply_filter";

online_sig_filters DefaultFilterSettings() {
    online_sig_filters filters;
    filters.highPass = kDefaultIsoline;
    filters.lowPass = kDefaultLowPass;
    filters.mains = kDefaultMains;
    return filters;
}

namespace {

// The stored decimal number, when there is one that fits 16 bits and is at least `minimum`.
bool ReadFilterValue(CSettingsStore& store, const char16_t* name, int minimum, uint16_t* out) {
    // *out is written only after every check has passed, so on failure the caller's default
    // survives.
    const auto value = store.ReadValue(kFiltersSubkey, name);
    if (!value || value->empty()) {
        return false;
    }
    std::string text;
    for (char16_t unit : *value) {
        // Checked before narrowing, since a cut unit could pass for a digit: 0x0135 would become
        // 0x35, the character '5'.
        if (unit > 0x7F) {
            return false;
        }
        text.push_back(static_cast<char>(unit));
    }
    long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "50 Hz" stops early at the space, and " 50" fails because
    // from_chars skips no white space.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    // Without the upper bound, 65536 would be stored as 0 by the cast to 16 bits.
    if (number < minimum || number > std::numeric_limits<uint16_t>::max()) {
        return false;
    }
    *out = static_cast<uint16_t>(number);
    return true;
}

std::u16string Decimal(unsigned value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// Each value is read on its own, so one missing or unreadable entry falls back to its default
// without affecting the other two. Returns 0 only for a null target, not for missing values.
int LoadFilterSettings(CSettingsStore& store, online_sig_filters* filters) {
    if (filters == nullptr) {
        return 0;
    }
    *filters = DefaultFilterSettings();
    ReadFilterValue(store, kFilterValueIsoline, 1, &filters->highPass);
    ReadFilterValue(store, kFilterValueLowPass, 1, &filters->lowPass);
    // The minimum is 0 here, so a stored 0 is kept, and SetCurrentFilters then leaves the mains
    // stage off. For the other two a stored 0 is refused and the default stays.
    ReadFilterValue(store, kFilterValueMains, 0, &filters->mains);
    return 1;
}

// All three writes are attempted before the results are combined, so a failed one does not keep
// the later ones from being saved. A return of 0 can therefore mean that some values were stored.
int SaveFilterSettings(CSettingsStore& store, const online_sig_filters& filters) {
    const bool isoline =
        store.WriteValue(kFiltersSubkey, kFilterValueIsoline, Decimal(filters.highPass));
    const bool lowPass =
        store.WriteValue(kFiltersSubkey, kFilterValueLowPass, Decimal(filters.lowPass));
    const bool mains = store.WriteValue(kFiltersSubkey, kFilterValueMains, Decimal(filters.mains));
    return isoline && lowPass && mains ? 1 : 0;
}

namespace {

// One row of coefficients; entries not listed are zero.
struct FilterRow {
    // 0 in the isoline rows, 1 in the low-pass and mains rows. It is copied along, but the
    // filtering here does not consult it.
    int16_t kind;
    // Number of coefficients used per side, counting b[0]; 0 marks a stage that passes the signal
    // through. It may exceed the number listed: isoline 3 has n = 5 with three coefficients, and
    // the remaining terms add zero.
    int32_t n;
    double b[10];
    double a[10];  // a[0] unused
};

// Designed for 500 samples per second: y[t] = b0 x[t] + sum k=1..n-1 (b_k x[t-k] - a_k y[t-k]).
// The isoline sections are elliptic high-pass, the low-pass ones fourth-order elliptic, the
// mains ones fourth-order elliptic band-stop around 50 and 60 Hz.
const FilterRow kFilterTable[CEegFilters::kFilterCount] = {
    // 0: isoline off
    {0, 0, {}, {}},
    // 1: isoline 3 (0.03 Hz)
    {0, 5, {0.943907962022, -1.88781591494, 0.943907962022}, {1, -1.99967599979, 0.999676090559}},
    // 2: isoline 5 (0.05 Hz)
    {0,
     5,
     {0.998837288278, -2.99651186483, 2.99651186483, -0.998837288278},
     {1, -2.99767410616, 2.99534915361, -0.997675046452}},
    // 3: isoline 12 (0.12 Hz)
    {0, 5, {0.943245463511, -1.88649066836, 0.943245463511}, {1, -1.99827111491, 0.998273695023}},
    // 4: isoline 25 (0.25 Hz)
    {0, 5, {0.97593336339, -1.95186621079, 0.97593336339}, {1, -1.9973287059, 0.997333852856}},
    // 5: isoline 50 (0.5 Hz)
    {0, 5, {0.889152544608, -1.77830383737, 0.889152544608}, {1, -1.99527930332, 0.995301547046}},
    // 6: isoline 200 (2 Hz)
    {0, 5, {0.887611152143, -1.77521964916, 0.887611152143}, {1, -1.96861058803, 0.969450209791}},
    // 7: isoline 500 (5 Hz)
    {0, 5, {0.868167950854, -1.73632093153, 0.868167950854}, {1, -1.9235247641, 0.928258737382}},
    // 8: isoline 800 (8 Hz)
    {0,
     5,
     {0.779960913835, -3.11422608292, 4.66853609748, -3.11422608292, 0.779960913835},
     {1, -3.69654346824, 5.15342973759, -3.21161404793, 0.755303695168}},
    // 9: low-pass off
    {1, 0, {}, {}},
    // 10: low-pass 10 Hz
    {1,
     5,
     {0.00981684967312, -0.0365805999719, 0.0536311528298, -0.0365805999719, 0.00981684967312},
     {1, -3.81636826925, 5.47804977691, -3.50469827113, 0.843122830079}},
    // 11: low-pass 25 Hz
    {1,
     5,
     {0.00468503274921, -0.00910183844222, 0.0121821954494, -0.00910183844222, 0.00468503274921},
     {1, -3.48555688098, 4.64544975219, -2.79868768778, 0.642205655459}},
    // 12: low-pass 35 Hz (seven coefficients counted, the last two of each side zero)
    {1,
     7,
     {0.0140798889806, -0.0254583703875, 0.0346290466962, -0.0254583703875, 0.0140798889806},
     {1, -3.26045471026, 4.14674095722, -2.41864198552, 0.544434626626}},
    // 13: low-pass 40 Hz
    {1,
     5,
     {0.0156520177538, -0.0225919983118, 0.0326627728835, -0.0225919983118, 0.0156520177538},
     {1, -3.16020438477, 3.95114901455, -2.28758926781, 0.5158649577}},
    // 14: low-pass 60 Hz
    {1,
     5,
     {0.0265159942474, 0.00330713356895, 0.0372703670711, 0.00330713356895, 0.0265159942474},
     {1, -2.55908049763, 2.87883080285, -1.57563226338, 0.355056059008}},
    // 15: low-pass 70 Hz
    {1,
     5,
     {0.034425279084, 0.0255992031008, 0.0545985220156, 0.0255992031008, 0.034425279084},
     {1, -2.23645124742, 2.40642101507, -1.286634364, 0.295380145284}},
    // 16: low-pass 75 Hz
    {1,
     5,
     {0.0390949341958, 0.0397875274655, 0.0682600413425, 0.0397875274655, 0.0390949341958},
     {1, -2.07091013116, 2.18959749126, -1.15710413434, 0.269706536661}},
    // 17: low-pass 130 Hz
    {1,
     5,
     {0.104323008767, 0.342627701232, 0.484247608598, 0.342627701232, 0.104323008767},
     {1, -0.279604563398, 0.805803420825, -0.227023865142, 0.102980518893}},
    // 18: low-pass 150 Hz
    {1,
     5,
     {0.159329275721, 0.564800568427, 0.815512415819, 0.564800568427, 0.159329275721},
     {1, 0.414552296158, 0.78525145449, 0.014498669707, 0.0889031589904}},
    // 19: mains off
    {1, 0, {}, {}},
    // 20: mains 50 Hz
    {1,
     5,
     {0.89956969187, -2.92974138194, 4.1845348489, -2.92974138194, 0.89956969187},
     {1, -3.11174418695, 4.24875785729, -2.84980705283, 0.839148187915}},
    // 21: mains 60 Hz
    {1,
     5,
     {0.89956969187, -2.63985746745, 3.73583092639, -2.63985746745, 0.89956969187},
     {1, -2.80385196432, 3.79223779685, -2.56783225836, 0.839148187915}},
};

// Built once on first use, with initialization that C++ makes thread-safe, and then shared by all
// callers for the life of the program.
const eeg_filter* TableFilters() {
    static const auto* filters = [] {
        static eeg_filter built[CEegFilters::kFilterCount];
        for (int i = 0; i < CEegFilters::kFilterCount; ++i) {
            built[i].flag = 1;
            built[i].kind = kFilterTable[i].kind;
            built[i].n = kFilterTable[i].n;
            for (int k = 0; k < 10; ++k) {
                built[i].a[k] = kFilterTable[i].a[k];
                built[i].b[k] = kFilterTable[i].b[k];
            }
            // Set for the "off" rows too, whose empty lists would otherwise leave it 0.
            built[i].a[0] = 1.0;
        }
        return built;
    }();
    return filters;
}

// The truncated value's low 16 bits. fmod keeps the conversion defined for any magnitude.
int16_t WrapToInt16(double y) {
    // NaN has no integer value to convert to, so it and the infinities give silence for this
    // sample.
    if (!std::isfinite(y)) {
        return 0;
    }
    const double wrapped = std::fmod(std::trunc(y), 65536.0);  // exact, in (-65536, 65536)
    // Values beyond 16 bits wrap instead of being limited: 40000.7 is cut to 40000 and comes out
    // as 40000 - 65536 = -25536.
    const auto low = static_cast<uint16_t>(static_cast<int32_t>(wrapped) & 0xFFFF);
    return static_cast<int16_t>(low);
}

// The position selects the row: entry i belongs to the row i + 1 places after its group's "off"
// row, so these lists and kFilterTable must keep the same order. Isoline 25 is entry 3 and means
// row 4; low-pass 35 is entry 2 and means row 12.
constexpr int kIsolineSettings[8] = {3, 5, 12, 25, 50, 200, 500, 800};
constexpr int kLowPassSettings[9] = {10, 25, 35, 40, 60, 70, 75, 130, 150};

}  // namespace

// An index outside the table gives row 0, which is "isoline off", so the reference is valid for
// any i. It refers to the shared table, not to an object's copy.
const eeg_filter& CEegFilters::Filter(int i) {
    return TableFilters()[i < 0 || i >= kFilterCount ? 0 : i];
}

// Each object copies the table into m_pFilters, and the three lists point into that copy, so the
// array must not be replaced while they are in use. The list sizes 9, 10 and 3 include each
// group's "off" row and add up to the 22 rows.
CEegFilters::CEegFilters(const online_sig_filters* filters)
    : m_pFilters(std::make_unique<eeg_filter[]>(kFilterCount)),
      m_pHighPassList(std::make_unique<const eeg_filter*[]>(9)),
      m_pLowPassList(std::make_unique<const eeg_filter*[]>(10)),
      m_pMainsList(std::make_unique<const eeg_filter*[]>(3)),
      m_pOutFrame(std::make_unique<int16_t[]>(kChannels)) {
    const eeg_filter* table = TableFilters();
    for (int i = 0; i < kFilterCount; ++i) {
        m_pFilters[i] = table[i];
    }
    for (int i = 0; i < 9; ++i) {
        m_pHighPassList[i] = &m_pFilters[kHighPassFirst + i];
    }
    for (int i = 0; i < 10; ++i) {
        m_pLowPassList[i] = &m_pFilters[kLowPassFirst + i];
    }
    for (int i = 0; i < 3; ++i) {
        m_pMainsList[i] = &m_pFilters[kMainsFirst + i];
    }
    for (int stage = 0; stage < 3; ++stage) {
        // make_unique zeroes the array, so a slot not yet written reads as 0.
        m_pInHistory[stage] = std::make_unique<double[]>(kChannels * kHistory);
        m_pOutHistory[stage] = std::make_unique<double[]>(kChannels * kHistory);
    }
    m_nHistoryIndex = 0;
    m_nStartUp = 0;
    m_nFilteredFrames = 0;
    SetCurrentFilters(filters);
}

CEegFilters::~CEegFilters() = default;

// A value that matches no listed setting leaves its stage on the "off" row, as a null pointer does
// for all three. Low-pass 50, for example, is not in the list and means no low-pass filtering.
void CEegFilters::SetCurrentFilters(const online_sig_filters* filters) {
    m_nHighPass = kHighPassFirst;
    m_nLowPass = kLowPassFirst;
    m_nMains = kMainsFirst;
    if (filters != nullptr) {
        for (int i = 0; i < 8; ++i) {
            if (filters->highPass == kIsolineSettings[i]) {
                m_nHighPass = kHighPassFirst + 1 + i;
            }
        }
        for (int i = 0; i < 9; ++i) {
            if (filters->lowPass == kLowPassSettings[i]) {
                m_nLowPass = kLowPassFirst + 1 + i;
            }
        }
        if (filters->mains == 50) {
            m_nMains = kMainsFirst + 1;
        } else if (filters->mains == 60) {
            m_nMains = kMainsFirst + 2;
        }
    }
    // The old histories belong to the previous coefficients, so the start-up runs again. The ring
    // index and the count of filtered frames carry on.
    m_nStartUp = 0;
}

// Writes the current sample as both past input and past output, so a stage that is about to join
// behaves as if it had been passing the signal unchanged, not as if the signal had jumped up from
// zero.
void CEegFilters::FillHistory(int stage, const eeg_filter& filter) {
    if (filter.n == 0) {
        return;
    }
    double* in = m_pInHistory[stage].get();
    double* out = m_pOutHistory[stage].get();
    for (int c = 0; c < kChannels; ++c) {
        const double x = m_pOutFrame[c];
        in[c * kHistory + m_nHistoryIndex] = x;
        out[c * kHistory + m_nHistoryIndex] = x;
    }
}

// Filters each channel of m_pOutFrame in place, so the next stage receives this one's result. A
// channel's samples lie together, kHistory slots per channel, and kHistory must be larger than the
// longest delay used, 6 in the low-pass 35 row.
void CEegFilters::RunStage(int stage, const eeg_filter& filter) {
    const int n = filter.n;
    if (n == 0) {
        return;
    }
    double* in = m_pInHistory[stage].get();
    double* out = m_pOutHistory[stage].get();
    for (int c = 0; c < kChannels; ++c) {
        double* input = in + c * kHistory;
        double* output = out + c * kHistory;
        const double x = m_pOutFrame[c];
        input[m_nHistoryIndex] = x;
        double y = filter.b[0] * x;
        for (int k = 1; k < n; ++k) {
            // kHistory is added because % of a negative number is negative in C++: at index 0 with
            // k = 1 this gives the last slot, kHistory - 1.
            const int j = (m_nHistoryIndex - k + kHistory) % kHistory;
            y += filter.b[k] * input[j] - filter.a[k] * output[j];
        }
        // The history keeps the full double, while the frame gets the cut 16-bit value, so this
        // stage's rounding does not feed back into its own recursion.
        output[m_nHistoryIndex] = y;
        m_pOutFrame[c] = WrapToInt16(y);
    }
}

// Returns the object's own frame, which the next call overwrites. A null frame counts as a frame
// of zeros and still moves the start-up and the histories on.
const int16_t* CEegFilters::FilterSignal(const int16_t* frame) {
    for (int c = 0; c < kChannels; ++c) {
        m_pOutFrame[c] = frame != nullptr ? frame[c] : 0;
    }
    // The m_n members hold table rows; subtracting the first row of the group gives the position
    // in its list.
    const eeg_filter& highPass = *m_pHighPassList[m_nHighPass - kHighPassFirst];
    const eeg_filter& lowPass = *m_pLowPassList[m_nLowPass - kLowPassFirst];
    const eeg_filter& mains = *m_pMainsList[m_nMains - kMainsFirst];

    // The stages come in one after another, each once its histories hold the signal itself:
    // 10 frames passed through, 9 with the isoline stage, 9 with isoline and low-pass.
    if (m_nStartUp < 10) {
        // With the stage off this writes nothing, but the start-up still counts the frame, so its
        // length does not depend on the filters chosen.
        FillHistory(kStageHighPass, highPass);
        ++m_nStartUp;
    } else if (m_nStartUp < 20) {
        RunStage(kStageHighPass, highPass);
        // Must follow RunStage: the low-pass history has to hold the isoline stage's output, which
        // is what that stage will be fed later.
        FillHistory(kStageLowPass, lowPass);
        // The first frame of the phase moves the counter from 10 to 12 and eight more take it to
        // 20, which makes the nine frames. The next phase goes from 20 to 22 in the same way.
        m_nStartUp += m_nStartUp == 10 ? 2 : 1;
    } else if (m_nStartUp < 30) {
        RunStage(kStageHighPass, highPass);
        RunStage(kStageLowPass, lowPass);
        FillHistory(kStageMains, mains);
        m_nStartUp += m_nStartUp == 20 ? 2 : 1;
    } else {
        RunStage(kStageHighPass, highPass);
        RunStage(kStageLowPass, lowPass);
        RunStage(kStageMains, mains);
        // Start-up takes 10 + 9 + 9 = 28 frames, so the 29th after a restart is the first one
        // counted here.
        ++m_nFilteredFrames;
    }
    // Moved once per frame, after all stages, because they share the index; moving it inside a
    // stage would make the next one write to a different slot.
    m_nHistoryIndex = (m_nHistoryIndex + 1) % kHistory;
    return m_pOutFrame.get();
}

}  // namespace vexacore
