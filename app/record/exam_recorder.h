// One examination recorded from the live stream: started by the online view's Start button,
// either Auto (the 10 s after the start, taken from the round buffer into an SCP-ECG file) or
// Manual (the HES writer thread writes the stream into ecgdata.hes until Stop, the 24-hour
// limit or a break; a manual recording of 60 s or less is kept as a resting examination). The
// examination record goes into the patient's folder store. Standard C++ only: the online view
// and the command-line tool both record through it.
//
// Threads: every call comes from one thread (the user-interface thread in the program); the HES
// writer thread only reads the round buffer and the recording state.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "record/hes_recorder.h"
#include "vexacore/exam_base.h"
#include "vexacore/records.h"

class COnlineCom;

// The recording state g_nSaveEcg.
enum : int32_t {
    kSaveIdle = 0,
    kSaveRecording = 1,
    kSaveSaving = 2,
    kSaveSaved = 3,
    kSaveViewClosed = 4,
    kSaveStarting = 8,
};

enum class CRecordingMode : int32_t { kAuto = 0, kManual = 1 };

// The texts the progress window shows, from the language table (English unless set).
struct CRecordingTexts {
    std::u16string examinationLength = u"Examination length:";  // text 20
    std::u16string transmissionProblem =                        // text 127
        u"Signal transmission problem. It may be cause by: \n-Your ECG unit is too far from "
        u"computer, \n-Your ECG has got exhausted battery, \n-Signal disturbances";
};

class CExamRecorder {
  public:
    static constexpr int32_t kAutoLengthMs = 10000;
    static constexpr int32_t kRestingMaxMs = 60000;
    static constexpr int64_t kManualMaxMs = 86400000;  // 24 hours

    // The link whose round buffer and flags (g_nBreakSave, g_nGetExamState) it reads; not owned.
    explicit CExamRecorder(COnlineCom& link);
    ~CExamRecorder();
    CExamRecorder(const CExamRecorder&) = delete;
    CExamRecorder& operator=(const CExamRecorder&) = delete;

    void SetTexts(const CRecordingTexts& texts) { m_texts = texts; }
    void SetLanguage(int language) { m_nLanguage = language; }
    void SetHesTiming(const CHesRecorder::CTiming& timing) { m_hesTiming = timing; }
    // Shortens the manual limit; for tests only (the program always records up to 24 hours).
    void SetManualLimitForTests(int64_t ms) { m_nManualLimitMs = ms; }
    // A manual recording of a known length (the command-line tool's): its HES file holds no
    // more than that. 0: open, as the Stop button ends it.
    void SetManualLength(int64_t ms) { m_nManualLengthMs = ms; }

    // The Start button: starts a recording for the patient (its record is copied) in the exam
    // base of a folder store, with the filters in use. 1 started; 0 refused (a recording runs,
    // the store refuses changes or is no folder store, or the HES file cannot be made: Error()).
    int StartRecording(CRecordingMode mode, vexacore::CExamDataBase* examBase,
                       const vexacore::PatientData& patient,
                       const vexacore::online_sig_filters& filters);

    // The half-second task while streaming (state 10): updates the progress and saves when the
    // planned length is reached (Auto), frames were lost (g_nBreakSave), or the manual limit
    // passed. 1 when the examination was saved by this call, else 0.
    int Tick();
    // The Stop button of a manual recording, or the command-line tool's end: saves now. With
    // lengthLimitMs > 0 the stored length is at most that much. 1 saved, 0 nothing to save.
    int StopRecording(int64_t lengthLimitMs = 0);
    // The connection window saw the stream lost while a manual recording ran: its length so far
    // becomes the break length.
    void StreamLost();
    // The online view closes (or the examination is closed in a negative state): a recording
    // that has not been saved ends; a manual one keeps its HES file and its record takes the
    // break length (or the length reached). Sets the state 4.
    void CloseOnlineView();

    // SetSaveProgress: the recorded length from the write position; 1 when the planned length
    // is reached (Auto).
    int SetSaveProgress(int32_t position);

    int32_t SaveEcg() const { return m_nSaveEcg.load(); }
    const std::atomic<int32_t>& SaveEcgFlag() const { return m_nSaveEcg; }
    CRecordingMode Mode() const { return m_mode; }
    bool Recording() const { return SaveEcg() == kSaveRecording || SaveEcg() == kSaveStarting; }
    int32_t RecordedLengthMs() const { return m_nCurrExamLen; }
    int32_t PlannedLengthMs() const { return m_nExamLen; }
    int32_t StartPosition() const { return m_nStartBuffPos; }
    bool BreakHappened() const { return m_bBreak; }
    bool StreamWasLost() const { return m_bStreamLost; }
    int32_t BreakLengthMs() const { return m_nBreakLen; }
    // The saved (or, while a manual recording runs, the created) examination: its number in
    // g_nCurrExamID's sense (> 0), kind, length.
    int32_t ExamID() const { return m_nCurrExamID; }
    const vexacore::ExamData& Exam() const { return m_exam; }
    int32_t PatientID() const { return m_patient.nPatientID; }
    // The examination's signal file once saved (ecgdata.scp or ecgdata.hes).
    std::filesystem::path SignalFile() const;
    std::filesystem::path HesFile() const;
    int64_t HesSamples() const { return m_pHes ? m_pHes->SamplesWritten() : 0; }
    const std::string& Error() const { return m_szError; }

    // The progress window's first line: "Examination length: 12 s", with "Max: 24 H" in Manual
    // mode and the break text after a break; the second line (the transmission text after a
    // break, else empty).
    std::u16string ProgressText() const;
    std::u16string ProgressDetail() const;
    // Auto: percent of the planned length; -1 in Manual mode or after a break (no bar shown).
    int ProgressPercent() const;

  private:
    int SaveNewExam();
    int SaveExamFile(int32_t lengthMs, int alreadyInDatabase);
    bool UpdateStoredRecord();

    COnlineCom& m_link;
    CRecordingTexts m_texts;
    int m_nLanguage = 0;
    CHesRecorder::CTiming m_hesTiming;
    int64_t m_nManualLimitMs = kManualMaxMs;
    int64_t m_nManualLengthMs = 0;

    std::atomic<int32_t> m_nSaveEcg{kSaveIdle};
    CRecordingMode m_mode = CRecordingMode::kAuto;
    vexacore::CExamDataBase* m_pExamBase = nullptr;
    vexacore::PatientData m_patient;
    vexacore::ecg_scp_data m_scp;
    vexacore::ExamData m_exam;
    int m_nYear = 0;
    int m_nMonth = 0;
    int32_t m_nCurrExamID = -1;
    int32_t m_nExamLen = 0;      // planned length, -1 Manual
    int32_t m_nCurrExamLen = 0;  // recorded length
    int32_t m_nStartBuffPos = 0;
    int32_t m_nPrevBuffPos = 0;
    int32_t m_nBreakLen = 0;
    int64_t m_nLengthLimitMs = 0;
    bool m_bBreak = false;
    bool m_bStreamLost = false;
    std::unique_ptr<CHesRecorder> m_pHes;
    std::string m_szError;
};
