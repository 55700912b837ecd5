// One examination opened for review: its SCP-ECG reader and leads, or its long record with the
// screen window, the records the readers fill, and the signal views the renderer reads. No Qt;
// the viewer window holds two (the examination and the second one of a comparison).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "services/signal/signal_view.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace vexacore {
class CEcgScpData;
class CLongMData;
}  // namespace vexacore

class CReviewExamination {
  public:
    // Samples per lead the SCP-ECG reader can hold (five minutes at 500 per second).
    static constexpr int32_t kLeadCapacity = 150000;
    // An examination of this length or more is held as a long record.
    static constexpr int32_t kLongRecordMs = 60000;

    CReviewExamination();
    ~CReviewExamination();
    CReviewExamination(const CReviewExamination&) = delete;
    CReviewExamination& operator=(const CReviewExamination&) = delete;

    // The files of a stored examination: ecgdata.scp, ecgdata2.scp (the first seconds of a
    // long record) and ecgdata.hes.
    struct Files {
        std::filesystem::path scp;
        std::filesystem::path scp2;
        std::filesystem::path hes;
    };
    // The opening step of a folder store's examination: long when its number is 0 or more and
    // its length at least 60,000 ms, else short; a short one whose SCP-ECG file cannot be read
    // is tried as a long one. 1 when opened; 0 otherwise, the examination then cleared.
    int Open(const vexacore::ExamData& exam, const Files& files,
             const vexacore::online_sig_filters* filters);
    // A file from disk without a patient: SCP-ECG (or, when that fails, a HES long record).
    int OpenFile(const std::filesystem::path& path, const vexacore::online_sig_filters* filters);
    // ClearExaminationData's share: no samples, no record, long record closed.
    void Clear();

    bool IsOpen() const { return m_bOpen; }
    bool IsLong() const { return m_bLong; }
    bool HasSamples() const;
    // L: the examination's length in ms.
    int32_t LengthMs() const;

    // Prepares the samples of a screen: a long record loads its window from `position` for
    // `lengthMs`; a short one has all its samples already. 1, 0 on failure, -5 while a network
    // window is being fetched.
    int SetScreen(int32_t position, int32_t lengthMs, vexacore::online_sig_filters* filters);
    // The view of the current screen through a display selection of `count` leads (1, 3, 6,
    // 12) and group index. A long record's view begins at the screen's position, a short
    // one's at the examination's start.
    const CSignalView* View(int count, int groupIndex);
    // The pacemaker spikes of the examination, ms from its start.
    const std::vector<uint16_t>& SpikeTimes() const { return m_spikes; }

    // Writes the examination as an SCP-ECG file with its analysis when it has one (the
    // viewer's Save examination). 1 when written.
    int SaveScp(const std::filesystem::path& path, const vexacore::PatientData* patient,
                int language);

    vexacore::ExamData& Exam() { return m_exam; }
    const vexacore::ExamData& Exam() const { return m_exam; }
    vexacore::ecg_scp_data& Scp() { return m_scp; }
    // The leads in channel order: the SCP-ECG file's, or the long record's window.
    vexacore::sig_lead_group* Leads();
    vexacore::CEcgScpData* Reader() { return m_pReader.get(); }
    // The representative beats of an analysis made of this examination: the buffer the
    // analysis' beats are copied into and the group that points at them. MarkAnalysed says
    // they hold an analysis' beats (cleared when another examination is opened).
    std::vector<int16_t>& RefBeatBuffer() { return m_refBuffer; }
    vexacore::sig_lead_group* AnalysisBeats() { return m_anaLeads.Group(); }
    void MarkAnalysed() { m_bAnalysed = true; }
    bool Analysed() const { return m_bAnalysed; }
    vexacore::CLongMData* LongRecord() { return m_pLong.get(); }

  private:
    int OpenShort(const std::filesystem::path& path);
    int OpenLong(const Files& files, const vexacore::online_sig_filters* filters);
    void TakeSpikes();

    vexacore::CLeadStorage m_leads{kLeadCapacity};
    std::unique_ptr<vexacore::CEcgScpData> m_pReader;
    std::unique_ptr<vexacore::CLongMData> m_pLong;
    vexacore::ExamData m_exam;
    vexacore::ecg_scp_data m_scp;
    CLeadGroupView m_shortView;
    std::unique_ptr<CLongRecordView> m_pLongView;
    std::vector<uint16_t> m_spikes;
    std::vector<int16_t> m_refBuffer = std::vector<int16_t>(24000, 0);
    vexacore::CLeadStorage m_anaLeads{0, 0};
    bool m_bAnalysed = false;
    int32_t m_nScreenStart = 0;
    bool m_bOpen = false;
    bool m_bLong = false;
};
