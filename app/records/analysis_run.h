// Analysing an examination: the procedure behind the viewer's analysis command without its
// windows. The dialogs, the store update and the input writer come in as hooks, so the
// procedure runs and is tested without a display. The input writer is the HES file object's
// ConvertScpFileToHes (records/ecg_hes_file.h) over the examination's lead group.
#pragma once

#include <cstdint>
#include <functional>

#include "vexacore/records.h"

namespace quorvi {

struct CAnalysisHooks {
    // Writes ./temp_ana/pstdana.sav (10 s from startMs); 1 when at least one sample was written.
    std::function<int(int startMs)> writeInput;
    // Asks the user for a birth date (the birth-date dialog); false when none was given.
    std::function<bool(ARBaseDate* date)> askBirthDate;
    // Stores a changed patient record in its store.
    std::function<void(const PatientData& patient)> updatePatient;
    // Shows the analysis error of a result (kAnalysisErrorPrefix + AnalysisErrorText).
    std::function<void(int result)> showError;
    // Clears the record's interpretation but keeps its spikes; ClearAnalysisResults when empty.
    std::function<void(ecg_scp_data* scp)> clearInterpretation;
    // Takes over the representative beats; SetRepresentativeData into the viewer's buffer.
    std::function<int(ecg_scp_data* scp)> setRepresentative;
    // Runs the analysis of the written input; RunHesAnalysis when empty.
    std::function<void(int uiLanguage)> runAnalysis;
    int nUiLanguage = 0;
    int nCurrentYear = 0;  // 0: the clock's year
};

// Runs the analysis of the examination's window at startMs (0 for a long record). Returns 1
// when an interpretation was produced (the record then holds statements, measurements and
// reference beats and the examination's analysis state is 1), 0 otherwise (an error is shown
// when either flag is 1; the analysis state becomes 110 or 300 as the result says).
//
// Pacemaker spikes are handed to the core with times relative to the analysed window; spikes
// outside the window are left out.
int MakeAnalysis(PatientData* patient, int showError, int showErrorAlso, int startMs,
                 int longRecord, ExamData* exam, ecg_scp_data* scp, const CAnalysisHooks& hooks);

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

}  // namespace quorvi
