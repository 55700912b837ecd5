// The read-only signal view: what the trace renderer, the online view, printing and the analysis
// read a signal through. Leads are addressed by display position (0 I, 1 II, 2 III, 3 aVR,
// 4 aVL, 5 aVF, 6 V1 ... 11 V6, or the positions of a display selection), samples by index from
// the view's first sample. No Qt, no globals.
//
// Adapters cover every place signals live: a stored examination's lead group (SCP-ECG reader or
// a long record's screen window), the acquisition loop's round buffer, and the representative
// beats of an analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "vexacore/leads.h"

class CSignalView {
  public:
    virtual ~CSignalView() = default;

    // Rows of the view (display positions); 0 when there is nothing to show.
    virtual int LeadCount() const = 0;
    // The lead's name ("I", "V1", ...), never null; "" for a position outside the view.
    virtual const char* LeadName(int position) const = 0;
    // Samples per second.
    virtual int SamplingRate() const = 0;
    // Nanovolts per sample unit.
    virtual int32_t NanovoltsPerUnit() const = 0;
    // Samples per lead, counted from the view's first sample.
    virtual int64_t SampleCount() const = 0;
    // Copies samples [first, first + count) of a position into out; returns how many were
    // copied (fewer at the end of the data, 0 for a position outside the view).
    virtual int64_t ReadSamples(int position, int64_t first, int64_t count, int16_t* out) const = 0;
    // The same samples in place when they lie contiguous in memory, otherwise null. The
    // renderer takes this path first and copies only when it is null.
    virtual const int16_t* ContiguousSamples(int position, int64_t first, int64_t count) const {
        (void)position;
        (void)first;
        (void)count;
        return nullptr;
    }
    // True when the row holds samples (a selection may name a lead the record lacks).
    virtual bool HasLead(int position) const { return position >= 0 && position < LeadCount(); }
};

// The display positions a selection of `count` leads (1, 3, 6 or 12) and group index shows:
// 1: the one lead of the index; 3: I II III / aVR aVL aVF / V1 V2 V3 / V4 V5 V6; 6: I..aVF /
// V1..V6; 12: all twelve whatever the index. Empty for anything else.
std::vector<int> DisplaySelection(int count, int groupIndex);

// A lead group in channel order (I, II, V1..V6, III, aVR, aVL, aVF) seen in display order,
// optionally through a selection of display positions. The group and its leads are not owned
// and must outlive the view; the sample count is the caller's (an SCP-ECG file's samples per
// lead, the samples a long record's window holds from the screen position on).
class CLeadGroupView : public CSignalView {
  public:
    CLeadGroupView(const vexacore::sig_lead_group* group, int64_t samples, int rate,
                   int32_t nanovolts);
    // Shows only the given display positions, in the given order.
    void Select(const std::vector<int>& positions);
    void SetSampleCount(int64_t samples) { m_nSamples = samples; }

    int LeadCount() const override { return static_cast<int>(m_positions.size()); }
    bool HasLead(int position) const override { return Lead(position) != nullptr; }
    const char* LeadName(int position) const override;
    int SamplingRate() const override { return m_nRate; }
    int32_t NanovoltsPerUnit() const override { return m_nNanovolts; }
    int64_t SampleCount() const override { return m_nSamples; }
    int64_t ReadSamples(int position, int64_t first, int64_t count, int16_t* out) const override;
    const int16_t* ContiguousSamples(int position, int64_t first, int64_t count) const override;

  private:
    const vexacore::sig_single_lead* Lead(int position) const;

    const vexacore::sig_lead_group* m_pGroup;
    std::vector<int> m_positions;  // display positions shown, in row order
    int64_t m_nSamples;
    int m_nRate;
    int32_t m_nNanovolts;
};

// The round buffer of the acquisition loop: `slots` slots of 13 words (I, II, V1..V6, III, aVR,
// aVL, aVF, status). The view shows the `count` samples that end just before write position
// `end` (in slots, 0 <= end < slots), wrapping at the buffer's end. The words are not owned.
class CRoundBufferView : public CSignalView {
  public:
    static constexpr int kSlotWords = 13;

    CRoundBufferView(const int16_t* words, int32_t slots, int rate, int32_t nanovolts);
    // Sets the samples shown: `count` slots ending before slot `end`.
    void SetRange(int32_t end, int64_t count);
    void Select(const std::vector<int>& positions) { m_positions = positions; }

    int LeadCount() const override { return static_cast<int>(m_positions.size()); }
    const char* LeadName(int position) const override;
    int SamplingRate() const override { return m_nRate; }
    int32_t NanovoltsPerUnit() const override { return m_nNanovolts; }
    int64_t SampleCount() const override { return m_nCount; }
    int64_t ReadSamples(int position, int64_t first, int64_t count, int16_t* out) const override;

  private:
    const int16_t* m_pWords;
    int32_t m_nSlots;
    int m_nRate;
    int32_t m_nNanovolts;
    int32_t m_nEnd = 0;
    int64_t m_nCount = 0;
    std::vector<int> m_positions;
};

namespace vexacore {
class CLongMData;
struct ExamData;
}  // namespace vexacore

// A long record's screen window: after CLongMData::SetScreenData(P, ...) its lead group holds
// the samples from position P on, and the examination's sample count says how many. Sample 0
// of the view is the sample at P.
class CLongRecordView : public CLeadGroupView {
  public:
    CLongRecordView(vexacore::CLongMData* record, const vexacore::ExamData* exam);
    // Re-reads the sample count after a new SetScreenData.
    void Refresh();

  private:
    const vexacore::ExamData* m_pExam;
};

namespace vexacore {
struct ecg_scp_data;
}  // namespace vexacore

// The representative beats of an analysis: 12 leads in channel order, with the beats' own
// rate, multiplier and length from the SCP record.
class CRepresentativeBeatsView : public CLeadGroupView {
  public:
    CRepresentativeBeatsView(const vexacore::sig_lead_group* beats,
                             const vexacore::ecg_scp_data* scp);
};
