// Analysing an examination: the procedure behind the viewer's analysis command without its
// windows. The dialogs, the store update and the HES input writer come in as hooks, so the
// procedure runs and is tested without a display.
#pragma once

#include <cstdint>
#include <filesystem>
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

// --- The 10-second input file, until the HES file writer takes it over ----------------------

// A 1024-byte input header with the fields the analysis reads: age (bytes 102-104, right-aligned
// with leading blanks), sex (105, "F" or "M"), pacemaker mark (138 "P"/"p", 139 "?"), the fixed
// bytes at 140-159, the header mark "zHYeWs", lead count 8 and lead numbers 1-8, multiplier,
// 5000 samples and rate 500.
void MakeAnalysisInputHeader(uint8_t* header, int ageYears, int sex, bool pacemaker,
                             int multiplier);
// Writes header and 5000 x 8 interleaved samples (microvolts), little-endian. Samples beyond
// `count` are written as 0. 1 on success, 0 when the file cannot be written.
int WriteAnalysisInputFile(const std::filesystem::path& path, const uint8_t* header,
                           const int16_t* samples, int count);

}  // namespace quorvi
