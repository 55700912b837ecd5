/*
 * Records one examination from the link's round buffer into a patient's folder store. The state in
 * m_nSaveEcg, shared with the HES writer, goes from starting through recording and saving to
 * saved, and decides which calls have an effect. Tick() measures the length from the buffer's
 * write position and saves when a recording is complete or broken. Auto recordings and manual ones
 * of up to 60 s are taken from the round buffer as SCP files, while longer manual ones keep the
 * HES file written along the way. A manual recording has its database record from the start, an
 * Auto one only when saved.
 */
#include "record/exam_recorder.h"

#include <ctime>

#include "link/online_com.h"
#include "records/ecg_hes_file.h"
#include "vexacore/conversions.h"
#include "vexacore/messages.h"
#include "vexacore/store_paths.h"

namespace {

constexpr int kWords = COnlineCom::kRoundBufferWords;
constexpr int kStride = COnlineCom::kSlotWords;

vexacore::DateTimeParts LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    vexacore::DateTimeParts out;
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and January.
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    return out;
}

std::u16string TimeLength(int32_t ms) {
    char16_t buffer[64] = {};
    vexacore::CreateTimeLenStr(ms, buffer, sizeof(buffer));
    return std::u16string(buffer);
}

}  // namespace

CExamRecorder::CExamRecorder(COnlineCom& link) : m_link(link) {}

CExamRecorder::~CExamRecorder() {
    if (m_pHes) {
        // The writer holds a reference to m_nSaveEcg, so it is stopped while that member still
        // exists.
        m_pHes->Stop();
    }
}

int CExamRecorder::StartRecording(CRecordingMode mode, vexacore::CExamDataBase* examBase,
                                  const vexacore::PatientData& patient,
                                  const vexacore::online_sig_filters& filters) {
    m_szError.clear();
    if (Recording() || SaveEcg() == kSaveSaving) {
        m_szError = "a recording is running";
        return 0;
    }
    if (examBase == nullptr || examBase->TableRefused()) {
        m_szError = "the store refuses changes";
        return 0;
    }
    if (examBase->m_nStoreKind != vexacore::kStoreKindFolder) {
        m_szError = "recording into this store is not possible";
        return 0;
    }
    // From here Recording() is true and a second start is refused, so a failure further down that
    // returns 0 must put the state back to idle.
    m_nSaveEcg.store(kSaveStarting);
    m_mode = mode;
    m_pExamBase = examBase;
    m_patient = patient;
    m_scp = vexacore::ecg_scp_data();
    m_exam = vexacore::ExamData();
    m_bBreak = m_bStreamLost = false;
    m_nBreakLen = 0;
    m_nLengthLimitMs = 0;
    m_nCurrExamID = -1;
    // A recorder left from the previous recording has to go, or HesSamples() and the save would
    // use its sample count for this one.
    if (m_pHes) {
        m_pHes->Stop();
        m_pHes.reset();
    }

    // The clock at the start gives the examination's time and date.
    const vexacore::DateTimeParts now = LocalNow();
    // Year and month are kept from the start because AddExam() may run only at the end: a
    // recording begun on 31 January just before midnight is still filed with January.
    m_nYear = now.year;
    m_nMonth = now.month;
    vexacore::ConvertTime1(now, &m_exam.examTime);
    vexacore::ConvertDate1(now, &m_exam.examDate);
    m_exam.nPatientID = patient.nPatientID;
    m_exam.filters = filters;
    m_exam.nExamType = 1;
    m_exam.nAmplitudeMultiplier = 500;
    // An interval of 2000 microseconds is 500 samples a second, or 2 ms a sample. This is why
    // lengths in ms are halved to get samples and sample counts doubled to get ms.
    m_exam.nSampleInterval = 2000;
    m_exam.nSamplingRate = 500;
    // Manual has no planned length; -1 also makes ProgressPercent() report that there is no bar.
    m_nExamLen = mode == CRecordingMode::kAuto ? kAutoLengthMs : -1;

    if (mode == CRecordingMode::kManual) {
        m_exam.nExamType = 11;
        m_exam.nLongRecord = 1;
        // No signal buffer and zero lengths are passed: this call only creates the record and
        // yields the number that HesFile() needs for its path.
        m_nCurrExamID =
            examBase->AddExam(&m_exam, &m_patient, &m_scp, nullptr, 0, 0, 0, 0,
                              vexacore::kFileTypeScp, m_nYear, m_nMonth, m_nLanguage, nullptr);
        // The record is on disk before the first sample, so that a crash leaves it listed.
        if (m_nCurrExamID <= 0 || examBase->UpdateDBFile() != 1) {
            m_szError = "the examination record cannot be stored";
            m_nSaveEcg.store(kSaveIdle);
            return 0;
        }
        // The patient data must be in m_scp before the HES header is built from it.
        vexacore::CopyPatientDataToScp(&m_patient, &m_scp, m_nLanguage);
        EcgHesFile hes;
        hes.SetLanguage(m_nLanguage);
        uint8_t header[vexacore::kHesHeaderSize] = {};
        hes.SetHesHeader(&m_patient, header, 1, &m_exam, &m_scp);
        m_pHes = std::make_unique<CHesRecorder>(m_link, m_nSaveEcg);
        m_pHes->SetTiming(m_hesTiming);
        // The shorter of the requested length and the manual limit counts, and 0 means no request.
        // A request of 90000 ms gives 45000 samples; without one, 24 hours give 43200000.
        const int64_t planned = m_nManualLengthMs > 0 && m_nManualLengthMs < m_nManualLimitMs
                                    ? m_nManualLengthMs
                                    : m_nManualLimitMs;
        m_pHes->SetSampleLimit(planned / 2);
        if (m_pHes->Start(HesFile(), header) != 1) {
            // The record stays, with the length set at the end.
            m_szError = m_pHes->Error();
            m_pHes.reset();
        }
    }

    // StartProgress
    m_link.Flags().g_nBreakSave.store(0);
    // The save later cuts the signal from this position, so it marks the first sample of the
    // examination.
    m_nStartBuffPos = m_nPrevBuffPos = m_link.RoundBufferPosition();
    m_nCurrExamLen = 0;
    m_nSaveEcg.store(kSaveRecording);
    return 1;
}

int CExamRecorder::SetSaveProgress(int32_t position) {
    int32_t words = position - m_nPrevBuffPos;
    // The write position has wrapped round the buffer's end. From 10 slots before the end to 5
    // slots after the start makes 15 slots, or 30 ms. A full lap between two calls cannot be seen,
    // so calls must come more often than the buffer goes round.
    if (position < m_nPrevBuffPos) {
        words = kWords - m_nPrevBuffPos + position;
    }
    // The first call counts one slot, 2 ms. With calls 500 ms apart the length then runs 2, 502,
    // 1002 and so on, and passes 10000 ms at the 21st call.
    if (m_nCurrExamLen == 0) {
        words = kStride;
    }
    m_nPrevBuffPos = position;
    m_nCurrExamLen += words * 2 / kStride;
    if (m_link.Flags().g_nBreakSave.load() == 1) {
        m_bBreak = true;
    }
    // Breaks and the manual limit are judged by Tick() itself, so only an unbroken Auto recording
    // can report its length as reached.
    if (m_bBreak || m_mode == CRecordingMode::kManual) {
        return 0;
    }
    const int reached = m_nCurrExamLen >= m_nExamLen || m_nCurrExamLen > kAutoLengthMs ? 1 : 0;
    return reached == 1 && position == m_nStartBuffPos ? 0 : reached;
}

int CExamRecorder::Tick() {
    if (SaveEcg() != kSaveRecording) {
        return 0;
    }
    const int reached = SetSaveProgress(m_link.RoundBufferPosition());
    if (m_mode == CRecordingMode::kAuto && reached == 1) {
        return SaveNewExam();
    }
    if (m_bBreak || (m_mode == CRecordingMode::kManual && m_nCurrExamLen > m_nManualLimitMs)) {
        return SaveNewExam();
    }
    return 0;
}

int CExamRecorder::StopRecording(int64_t lengthLimitMs) {
    if (SaveEcg() != kSaveRecording) {
        return 0;
    }
    // Counts what arrived since the last tick, so that the stored length runs up to the moment of
    // the stop.
    SetSaveProgress(m_link.RoundBufferPosition());
    m_nLengthLimitMs = lengthLimitMs;
    return SaveNewExam();
}

void CExamRecorder::StreamLost() {
    // Only the first loss sets the break length. The state stays at recording, so the examination
    // can still be saved or closed afterwards.
    if (SaveEcg() == kSaveRecording && m_mode == CRecordingMode::kManual && !m_bStreamLost) {
        SetSaveProgress(m_link.RoundBufferPosition());
        m_bStreamLost = true;
        m_nBreakLen = m_nCurrExamLen;
    }
}

void CExamRecorder::CloseOnlineView() {
    // This must be read before the state changes, because Recording() is false afterwards.
    const bool unsaved = Recording();
    // The state leaves recording before Join() waits for the writer, whose thread watches it.
    m_nSaveEcg.store(kSaveViewClosed);
    if (m_pHes) {
        m_pHes->Join();
    }
    if (unsaved && m_mode == CRecordingMode::kManual && m_nCurrExamID > 0) {
        // The HES file keeps what was written; the record takes the length reached.
        m_exam.nDuration = m_bStreamLost ? m_nBreakLen : m_nCurrExamLen;
        if (m_pHes) {
            const int64_t written = m_pHes->SamplesWritten() * 2;
            // The record must not claim more than the file holds: with 30000 ms reached but 14900
            // samples written, the duration becomes 29800 ms.
            if (written < m_exam.nDuration) {
                m_exam.nDuration = static_cast<int32_t>(written);
            }
        }
        m_exam.nSamplesPerLead = m_exam.nDuration / 2;
        UpdateStoredRecord();
    }
}

bool CExamRecorder::UpdateStoredRecord() {
    if (m_pExamBase == nullptr || m_pExamBase->SetCurrent(m_nCurrExamID) != 1) {
        return false;
    }
    // The stored record is read back and only the four fields that change with the length are
    // replaced, so its other fields keep the values the store holds.
    vexacore::ExamData stored;
    if (m_pExamBase->GetCurrent(&stored, m_nCurrExamID) != 1) {
        return false;
    }
    stored.nDuration = m_exam.nDuration;
    stored.nExamType = m_exam.nExamType;
    stored.nLongRecord = m_exam.nLongRecord;
    stored.nSamplesPerLead = m_exam.nSamplesPerLead;
    return m_pExamBase->UpdateExamData(&stored) == 1 && m_pExamBase->UpdateDBFile() == 1;
}

int CExamRecorder::SaveNewExam() {
    m_nSaveEcg.store(kSaveSaving);
    // The writer finishes its batch and completes the file before anything else reads it.
    if (m_pHes) {
        m_pHes->Join();
    }
    // An unbroken Auto recording is stored as exactly 10000 ms, even though the tick that ends it
    // usually measures a little more.
    int32_t length = kAutoLengthMs;
    int alreadyInDatabase = 0;
    if (m_mode == CRecordingMode::kManual) {
        alreadyInDatabase = 1;
        length = m_nCurrExamLen;
    } else if (m_bBreak) {
        length = m_nCurrExamLen;
    }
    if (m_nLengthLimitMs > 0 && length > m_nLengthLimitMs) {
        length = static_cast<int32_t>(m_nLengthLimitMs);
    }
    m_exam.nDuration = length;
    // Exactly 60000 ms still counts as a resting examination; 60002 ms is a long one.
    const bool longRecord = m_mode == CRecordingMode::kManual && length > kRestingMaxMs;
    int result = 1;
    if (longRecord) {
        // The HES file is the examination's signal: its record takes what the file holds.
        const int64_t written = m_pHes ? m_pHes->SamplesWritten() * 2 : 0;
        if (m_pHes && written < length) {
            m_exam.nDuration = static_cast<int32_t>(written);
        }
        m_exam.nExamType = 11;
        m_exam.nLongRecord = 1;
        m_exam.nSamplesPerLead = m_exam.nDuration / 2;
        if (!UpdateStoredRecord()) {
            m_szError = "the examination record cannot be updated";
            result = 0;
        }
    } else {
        // A resting examination from the round buffer; a short manual recording goes into the
        // record made at its start.
        m_exam.nExamType = 1;
        m_exam.nLongRecord = 0;
        m_exam.nSamplesPerLead = length / 2;
        m_exam.nAmplitudeMultiplier = 500;
        m_exam.nSampleInterval = 2000;
        if (alreadyInDatabase == 1 && !UpdateStoredRecord()) {
            m_szError = "the examination record cannot be updated";
            result = 0;
        }
        if (alreadyInDatabase == 0) {
            m_exam.nExamID = -1;
        }
        const int number = SaveExamFile(length, alreadyInDatabase);
        if (number > 0) {
            m_nCurrExamID = number;
        } else {
            m_szError = "the examination cannot be saved";
            result = 0;
        }
    }
    // The state becomes saved after a failure too, so a new recording can start; the result and
    // Error() tell the caller what happened.
    m_nSaveEcg.store(kSaveSaved);
    return result;
}

int CExamRecorder::SaveExamFile(int32_t lengthMs, int alreadyInDatabase) {
    vexacore::CopyPatientDataToScp(&m_patient, &m_scp, m_nLanguage);
    // The signal is read from the round buffer at the start position, so those samples must not
    // have been overwritten yet. The flag tells the store whether the record already exists.
    const int number = m_pExamBase->AddExam(
        &m_exam, &m_patient, &m_scp, m_link.SignalBuffer(), m_nStartBuffPos, lengthMs, 0,
        alreadyInDatabase, vexacore::kFileTypeScp, m_nYear, m_nMonth, m_nLanguage, nullptr);
    if (number <= 0) {
        return number;
    }
    // A number counts as saved only once the database file is written too; otherwise the caller
    // gets 0 and keeps its old number.
    if (m_pExamBase->UpdateDBFile() != 1) {
        return 0;
    }
    return number;
}

std::filesystem::path CExamRecorder::HesFile() const {
    if (m_pExamBase == nullptr) {
        return {};
    }
    // The path is built from the numbers alone, so it can be asked for before the file exists.
    return vexacore::DBFilePath(m_patient.nPatientID, m_nCurrExamID, m_pExamBase->m_szLocation,
                                vexacore::kFileTypeHes, m_pExamBase->m_nStoreKind);
}

std::filesystem::path CExamRecorder::SignalFile() const {
    if (m_pExamBase == nullptr || m_nCurrExamID <= 0) {
        return {};
    }
    if (m_exam.nExamType == 11) {
        return HesFile();
    }
    return vexacore::DBFilePath(m_patient.nPatientID, m_nCurrExamID, m_pExamBase->m_szLocation,
                                vexacore::kFileTypeScp, m_pExamBase->m_nStoreKind);
}

std::u16string CExamRecorder::ProgressText() const {
    std::u16string text = m_texts.examinationLength + u" " + TimeLength(m_nCurrExamLen);
    if (m_mode == CRecordingMode::kManual) {
        text += u"                Max: 24 H";
    }
    if (m_bBreak) {
        text += u"      Error: Saving has been break.";
    }
    return text;
}

std::u16string CExamRecorder::ProgressDetail() const {
    return m_bBreak ? m_texts.transmissionProblem : std::u16string();
}

int CExamRecorder::ProgressPercent() const {
    if (m_mode == CRecordingMode::kManual || m_bBreak || m_nExamLen <= 0) {
        return -1;
    }
    // Integer division rounds down: 2502 ms of 10000 gives 25. The last tick can overshoot the
    // plan, hence the cap at 100.
    const int percent = m_nCurrExamLen * 100 / m_nExamLen;
    return percent > 100 ? 100 : percent;
}
