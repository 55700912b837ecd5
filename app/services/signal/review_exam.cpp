/*
 * Opens one examination either as a short SCP-ECG record, with all its samples in m_leads, or as a
 * long HES record read window by window, and offers both through the same methods. Open and
 * OpenFile clear the old state first and fall back to the long form when the short one cannot be
 * read. From then on m_bLong decides where length, samples and views come from. For a long record,
 * View shows the window that SetScreen loaded. The readers fill m_exam and m_scp, which SaveScp
 * later writes out.
 */
#include "services/signal/review_exam.h"

#include <ctime>
#include <system_error>

#include "records/exam_records.h"
#include "vexacore/long_record.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

// The reader and the short view take the group of m_leads, so m_leads must stay declared before
// them; the view's values here only serve until View builds it anew.
CReviewExamination::CReviewExamination()
    : m_pReader(std::make_unique<vexacore::CEcgScpData>(m_leads.Group())),
      m_pLong(std::make_unique<vexacore::CLongMData>()),
      m_shortView(m_leads.Group(), 0, 500, 500) {}

CReviewExamination::~CReviewExamination() {
    Clear();
}

void CReviewExamination::Clear() {
    if (m_pLong) {
        m_pLong->CloseHesFile();
    }
    ClearScpData(&m_scp, m_pReader->AnaLeadGroup());
    m_bAnalysed = false;
    m_exam = vexacore::ExamData();
    m_exam.nSamplesPerLead = 0;
    m_pLongView.reset();
    m_spikes.clear();
    m_nScreenStart = 0;
    m_bOpen = false;
    m_bLong = false;
}

// Expects a cleared object with m_exam set by the caller. A failed read may already have changed
// m_exam, so both callers set it again before they try OpenLong.
int CReviewExamination::OpenShort(const std::filesystem::path& path) {
    if (m_pReader->ReadScpFile(path, &m_exam, &m_scp) != vexacore::kScpReadOk ||
        m_exam.nSamplesPerLead <= 0) {
        return 0;
    }
    m_bLong = false;
    m_bOpen = true;
    TakeSpikes();
    return 1;
}

int CReviewExamination::OpenLong(const Files& files, const vexacore::online_sig_filters* filters) {
    // The examination's SCP-ECG file of the long record first (its identification and first
    // seconds), then the HES file itself; the long record's length is the examination's.
    const int32_t duration = m_exam.nDuration;
    if (!files.scp2.empty()) {
        // This file covers only the first seconds, so it is read into a copy and m_exam keeps its
        // values; a failed read does not stop the opening.
        vexacore::ExamData scpExam = m_exam;
        m_pReader->ReadScpFile(files.scp2, &scpExam, &m_scp);
    }
    // Null filters become default ones; the copy also keeps the caller's settings from being
    // changed.
    vexacore::online_sig_filters copy =
        filters != nullptr ? *filters : vexacore::online_sig_filters{};
    if (m_pLong->OpenHesFile(files.hes, &m_exam, &m_scp, &copy, 0, nullptr) != 1) {
        return 0;
    }
    // Opening the HES file may change m_exam, so the length stored with the examination is put
    // back; the file's own length serves only when there was none.
    if (duration > 0) {
        m_exam.nDuration = duration;
    } else {
        m_exam.nDuration = m_pLong->TotalLength();
    }
    m_exam.nLongRecord = 1;
    m_bLong = true;
    m_bOpen = true;
    m_pLongView = std::make_unique<CLongRecordView>(m_pLong.get(), &m_exam);
    TakeSpikes();
    return 1;
}

int CReviewExamination::Open(const vexacore::ExamData& exam, const Files& files,
                             const vexacore::online_sig_filters* filters) {
    Clear();
    // exam must not be this object's own Exam(), because Clear has just emptied that.
    m_exam = exam;
    // 60000 ms is long, 59999 ms is short; an examination with a negative number is tried as short
    // first, whatever its length.
    const bool bLong = exam.nExamID >= 0 && exam.nDuration >= kLongRecordMs;
    int result = 0;
    if (!bLong) {
        result = OpenShort(files.scp);
        if (result != 1) {
            // A short examination whose file cannot be read is tried as a long one.
            m_exam = exam;
            result = OpenLong(files, filters);
        }
    } else {
        result = OpenLong(files, filters);
    }
    if (result != 1) {
        Clear();
        return 0;
    }
    return 1;
}

int CReviewExamination::OpenFile(const std::filesystem::path& path,
                                 const vexacore::online_sig_filters* filters) {
    Clear();
    m_exam = vexacore::ExamData();
    m_exam.nExamID = 0;
    if (OpenShort(path) == 1) {
        return 1;
    }
    // Not an SCP-ECG file: perhaps a long record of its own (a HES file from outside).
    m_exam = vexacore::ExamData();
    m_exam.nExamID = -1;
    Files files;
    files.hes = path;
    if (OpenLong(files, filters) == 1) {
        return 1;
    }
    Clear();
    return 0;
}

bool CReviewExamination::HasSamples() const {
    return m_bOpen && (m_bLong ? m_pLong->TotalLength() > 0 : m_exam.nSamplesPerLead > 0);
}

int32_t CReviewExamination::LengthMs() const {
    if (!m_bOpen) {
        return 0;
    }
    if (m_bLong) {
        return m_exam.nDuration > 0 ? m_exam.nDuration : m_pLong->TotalLength();
    }
    const int rate = m_exam.nSamplingRate > 0 ? m_exam.nSamplingRate : 500;
    // 5000 samples at 500 per second give 10000 ms. The product is made in 64 bits, as more than
    // 2147483 samples would overflow 32.
    return static_cast<int32_t>(static_cast<int64_t>(m_exam.nSamplesPerLead) * 1000 / rate);
}

int CReviewExamination::SetScreen(int32_t position, int32_t lengthMs,
                                  vexacore::online_sig_filters* filters) {
    if (!m_bOpen) {
        return 0;
    }
    if (!m_bLong) {
        return 1;
    }
    m_nScreenStart = position;
    const int result = m_pLong->SetScreenData(position, lengthMs, &m_exam, filters);
    // Refreshed whatever the result, so that the view is brought up to date after a failed load
    // too.
    if (m_pLongView) {
        m_pLongView->Refresh();
    }
    return result;
}

const CSignalView* CReviewExamination::View(int count, int groupIndex) {
    if (!m_bOpen) {
        return nullptr;
    }
    if (m_bLong) {
        if (!m_pLongView) {
            return nullptr;
        }
        m_pLongView->Select(DisplaySelection(count, groupIndex));
        return m_pLongView.get();
    }
    // Built anew at each call in the same member, so a pointer from an earlier call shows the
    // latest selection.
    m_shortView = CLeadGroupView(m_leads.Group(), m_exam.nSamplesPerLead, m_exam.nSamplingRate,
                                 m_exam.nAmplitudeMultiplier);
    m_shortView.Select(DisplaySelection(count, groupIndex));
    return &m_shortView;
}

vexacore::sig_lead_group* CReviewExamination::Leads() {
    return m_bLong ? m_pLong->Group() : m_leads.Group();
}

void CReviewExamination::TakeSpikes() {
    m_spikes.clear();
    for (const vexacore::spikeMeasurement& spike : m_scp.globalMeasurements.spikes) {
        m_spikes.push_back(spike.time);
    }
}

int CReviewExamination::SaveScp(const std::filesystem::path& path,
                                const vexacore::PatientData* patient, int language) {
    if (!HasSamples()) {
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const bool bAnalysis = m_scp.statements.count > 0 || m_scp.refBeatLength > 0;
    // The beats of the analysis made here, else those the file brought.
    const vexacore::sig_lead_group* beats =
        m_bAnalysed ? m_anaLeads.Group() : m_pReader->AnaLeadGroup();
    vexacore::PatientData empty;
    // A copy, so that the cap on the samples below leaves the open examination as it is.
    vexacore::ExamData exam = m_exam;
    if (m_bLong) {
        // The SCP-ECG form of a long record: the screen window currently loaded.
        exam.nSamplesPerLead = std::min(exam.nSamplesPerLead, kLeadCapacity);
    }
    return vexacore::WriteExamScpFile(path, &exam, patient != nullptr ? patient : &empty, Leads(),
                                      bAnalysis ? 1 : 0, &m_scp, bAnalysis ? beats : nullptr,
                                      language, local.tm_year + 1900, local.tm_mon + 1);
}
