// Analysing an examination: the procedure behind the viewer's analysis command without its
// windows. The dialogs, the store update and the input maker come in as hooks, so the
// procedure runs and is tested without a display. The input maker is the HES file object's
// MakeAnalysisInput (records/ecg_hes_file.h) over the examination's lead group; the input
// travels in memory to the analysis, which is an instance of its own (CHesAnalysis).
//
// The procedure is three steps, so that the analysis itself may run on another thread:
// PrepareAnalysis (birth date, input, spikes; on the thread that owns the records),
// CHesAnalysis::RunHesAnalysis (anywhere), FinishAnalysis (back on the records' thread).
// MakeAnalysis runs the three in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "records/analysis_interface.h"
#include "vexacore/records.h"

struct CAnalysisHooks {
    // Makes the analysis input of the window at startMs (kAnalysisInputBytes: the header and
    // 10 s of the eight recorded leads); 1 when at least one sample was made.
    std::function<int(int startMs, std::vector<uint8_t>* input)> makeInput;
    // Asks the user for a birth date (the birth-date dialog); false when none was given.
    std::function<bool(vexacore::ARBaseDate* date)> askBirthDate;
    // Stores a changed patient record in its store.
    std::function<void(const vexacore::PatientData& patient)> updatePatient;
    // Shows the analysis error of a result (kAnalysisErrorPrefix + AnalysisErrorText).
    std::function<void(int result)> showError;
    // Clears the record's interpretation but keeps its spikes; ClearScpAnaData(scp, 0, null)
    // (records/exam_records.h) when empty.
    std::function<void(vexacore::ecg_scp_data* scp)> clearInterpretation;
    // Takes over the representative beats; SetRepresentativeData into the viewer's buffer.
    std::function<int(CHesAnalysis& analysis, vexacore::ecg_scp_data* scp)> setRepresentative;
    // Runs the analysis of the input; CHesAnalysis::RunHesAnalysis when empty.
    std::function<void(CHesAnalysis& analysis, int uiLanguage)> runAnalysis;
    int nUiLanguage = 0;
    int nCurrentYear = 0;  // 0: the clock's year
};

// Checks the birth date (asking for it when it is missing), makes the input of the window at
// startMs (0 for a long record) and hands it with the record's spikes to the analysis. 1 when
// the analysis is ready to run; 0 when no input could be made (its result is then 10, so that
// no earlier input is ever analysed).
int PrepareAnalysis(CHesAnalysis& analysis, vexacore::PatientData* patient, int startMs,
                    int longRecord, vexacore::ExamData* exam, vexacore::ecg_scp_data* scp,
                    const CAnalysisHooks& hooks);

// Takes the analysis' results into the record: 1 when an interpretation was produced (the
// record then holds statements, measurements and reference beats and the examination's
// analysis state is 1), 0 otherwise (an error is shown when either flag is 1; the analysis
// state becomes 110 or 300 as the result says).
int FinishAnalysis(CHesAnalysis& analysis, int showError, int showErrorAlso,
                   vexacore::ExamData* exam, vexacore::ecg_scp_data* scp,
                   const CAnalysisHooks& hooks);

// Runs the analysis of the examination's window at startMs (0 for a long record): the three
// steps in turn. Returns FinishAnalysis' result.
//
// Pacemaker spikes are handed to the core with times relative to the analysed window; spikes
// outside the window are left out.
int MakeAnalysis(CHesAnalysis& analysis, vexacore::PatientData* patient, int showError,
                 int showErrorAlso, int startMs, int longRecord, vexacore::ExamData* exam,
                 vexacore::ecg_scp_data* scp, const CAnalysisHooks& hooks);

// --- Choosing the analysed window ---------------------------------------------------------

constexpr int kAnalysisWindowMs = 10000;
// The start of the analysed window for an examination of durationMs. storedStart: the
// examination's stored analysis start (-1 none); currentMs: the review position. askStart is
// the window dialog ("Analysis start time:"): 0 current review position, 1 beginning of the
// examination, anything else Cancel. showMessage shows a text (the "too short" message, or
// "error 63322"). Returns the start in ms, or -1 when nothing is to be analysed.
int ChooseAnalysisStart(int durationMs, int storedStart, int currentMs,
                        const std::function<int()>& askStart,
                        const std::function<void(const char* text)>& showMessage);
constexpr const char* kAnalysisTooShortText =
    "Analysis is imposible: Examination is too short. (min 10 s)";
