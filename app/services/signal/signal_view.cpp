/*
 * Turns a row of a display selection into samples and a lead name. A row number indexes the
 * selected display positions, and kDisplayToChannel then gives the channel within a lead group or
 * within a round-buffer slot. Lead-group views can hand out a pointer into the samples as well as
 * copy them, while the round-buffer view has to gather its samples slot by slot. The long-record
 * and representative-beat views only choose the group, length, rate and multiplier that the
 * lead-group view works with. None of the views owns the signal it reads.
 */
#include "services/signal/signal_view.h"

#include <algorithm>
#include <cstring>

#include "vexacore/long_record.h"
#include "vexacore/records.h"

namespace {

// Indexed by display position, not by channel: aVR is entry 3 here although it is channel 9 of a
// lead group.
const char* const kDisplayNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                       "V1", "V2", "V3",  "V4",  "V5",  "V6"};

std::vector<int> AllPositions() {
    std::vector<int> all(12);
    for (int i = 0; i < 12; ++i) {
        all[i] = i;
    }
    return all;
}

}  // namespace

// The index counts groups of `count` leads, so the first position is count * groupIndex: three
// leads with index 2 start at 6 and give 6, 7, 8 (V1 V2 V3). An index out of range leaves first at
// -1 and the list empty.
std::vector<int> DisplaySelection(int count, int groupIndex) {
    std::vector<int> positions;
    int first = -1;
    switch (count) {
        case 1:
            first = groupIndex >= 0 && groupIndex < 12 ? groupIndex : -1;
            break;
        case 3:
            first = groupIndex >= 0 && groupIndex < 4 ? 3 * groupIndex : -1;
            break;
        case 6:
            first = groupIndex >= 0 && groupIndex < 2 ? 6 * groupIndex : -1;
            break;
        case 12:
            first = 0;
            break;
        default:
            break;
    }
    if (first >= 0) {
        for (int i = 0; i < count; ++i) {
            positions.push_back(first + i);
        }
    }
    return positions;
}

// Starts with all twelve leads. A negative sample count becomes 0, and a rate or multiplier of
// zero or less becomes 500.
CLeadGroupView::CLeadGroupView(const vexacore::sig_lead_group* group, int64_t samples, int rate,
                               int32_t nanovolts)
    : m_pGroup(group),
      m_positions(AllPositions()),
      m_nSamples(std::max<int64_t>(samples, 0)),
      m_nRate(rate > 0 ? rate : 500),
      m_nNanovolts(nanovolts > 0 ? nanovolts : 500) {}

void CLeadGroupView::Select(const std::vector<int>& positions) {
    m_positions.clear();
    for (const int p : positions) {
        if (p >= 0 && p < 12) {
            m_positions.push_back(p);
        }
    }
}

const vexacore::sig_single_lead* CLeadGroupView::Lead(int position) const {
    if (m_pGroup == nullptr || position < 0 || position >= static_cast<int>(m_positions.size())) {
        return nullptr;
    }
    const vexacore::sig_single_lead* lead =
        m_pGroup->leads[vexacore::kDisplayToChannel[m_positions[position]]];
    // A lead without a sample array counts as absent, just like a null lead, so HasLead() is false
    // for it and LeadName() returns "".
    if (lead == nullptr || lead->samples == nullptr) {
        return nullptr;
    }
    return lead;
}

const char* CLeadGroupView::LeadName(int position) const {
    const vexacore::sig_single_lead* lead = Lead(position);
    if (lead == nullptr) {
        return "";
    }
    // A name stored with the lead wins over the standard one for its position.
    if (lead->name[0] != '\0') {
        return lead->name;
    }
    return kDisplayNames[m_positions[position]];
}

int64_t CLeadGroupView::ReadSamples(int position, int64_t first, int64_t count,
                                    int16_t* out) const {
    const int16_t* in = ContiguousSamples(position, first, count);
    if (in == nullptr || out == nullptr) {
        return 0;
    }
    const int64_t n = std::min(count, m_nSamples - first);
    std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(int16_t));
    return n;
}

const int16_t* CLeadGroupView::ContiguousSamples(int position, int64_t first, int64_t count) const {
    const vexacore::sig_single_lead* lead = Lead(position);
    // The capacity is needed before the null check below, so an absent lead stands in as 0.
    const int64_t held = std::min<int64_t>(m_nSamples, lead != nullptr ? lead->capacity : 0);
    if (lead == nullptr || first < 0 || count < 0 || first >= held) {
        return nullptr;
    }
    return lead->samples + first;
}

// At least one slot is assumed, which keeps the modulo in ReadSamples and the clamp in SetRange
// valid. Until SetRange is called the count is 0 and nothing can be read.
CRoundBufferView::CRoundBufferView(const int16_t* words, int32_t slots, int rate, int32_t nanovolts)
    : m_pWords(words),
      m_nSlots(std::max(slots, 1)),
      m_nRate(rate > 0 ? rate : 500),
      m_nNanovolts(nanovolts > 0 ? nanovolts : 500),
      m_positions(AllPositions()) {}

// The count may reach the whole buffer but not exceed it, since a larger one would show the same
// slots twice.
void CRoundBufferView::SetRange(int32_t end, int64_t count) {
    m_nEnd = std::clamp(end, 0, m_nSlots - 1);
    m_nCount = std::clamp<int64_t>(count, 0, m_nSlots);
}

const char* CRoundBufferView::LeadName(int position) const {
    if (position < 0 || position >= LeadCount()) {
        return "";
    }
    return kDisplayNames[m_positions[position]];
}

int64_t CRoundBufferView::ReadSamples(int position, int64_t first, int64_t count,
                                      int16_t* out) const {
    if (m_pWords == nullptr || out == nullptr || position < 0 || position >= LeadCount() ||
        first < 0 || first >= m_nCount) {
        return 0;
    }
    const int channel = vexacore::kDisplayToChannel[m_positions[position]];
    const int64_t n = std::min(count, m_nCount - first);
    // Sample 0 is the slot `count` slots before the end, wrapped into the buffer.
    int64_t slot = ((m_nEnd - m_nCount + first) % m_nSlots + m_nSlots) % m_nSlots;
    // With 10 slots, end 3 and count 5, sample 0 is at 3 - 5 = -2, which the double modulo turns
    // into slot 8, as a C++ remainder keeps the minus sign. The loop then reads slots 8, 9, 0, 1,
    // 2.
    for (int64_t i = 0; i < n; ++i) {
        out[i] = m_pWords[slot * kSlotWords + channel];
        if (++slot == m_nSlots) {
            slot = 0;
        }
    }
    return n;
}

// The examination is kept for Refresh() and must outlive the view. Without a record or an
// examination the view has no samples to give.
CLongRecordView::CLongRecordView(vexacore::CLongMData* record, const vexacore::ExamData* exam)
    : CLeadGroupView(record != nullptr ? record->Group() : nullptr,
                     exam != nullptr ? exam->nSamplesPerLead : 0,
                     exam != nullptr ? exam->nSamplingRate : 500,
                     exam != nullptr ? exam->nAmplitudeMultiplier : 500),
      m_pExam(exam) {}

// Only the count is read again; the group pointer, rate and multiplier stay as they were at
// construction.
void CLongRecordView::Refresh() {
    SetSampleCount(m_pExam != nullptr ? m_pExam->nSamplesPerLead : 0);
}

// The SCP record is read here only and not kept, whereas the beats' group must outlive the view.
CRepresentativeBeatsView::CRepresentativeBeatsView(const vexacore::sig_lead_group* beats,
                                                   const vexacore::ecg_scp_data* scp)
    : CLeadGroupView(beats, scp != nullptr ? scp->refBeatLength : 0,
                     scp != nullptr ? scp->refBeatRate : 500,
                     scp != nullptr ? scp->refBeatMultiplier : 500) {}
