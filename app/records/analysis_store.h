// An examination's analysis as it is kept with the examination: whether the SCP-ECG file holds
// an analysis of the current analysis version, the statements a physician edited, and the
// saving of statements, measurements and representative beats into the examination's SCP-ECG
// file. The results window and `quorvi-cli analyse --save` save through the same code.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "vexacore/leads.h"
#include "vexacore/records.h"

// The report line under the interpretation.
constexpr const char* kUnconfirmedInterpretationText =
    "Unconfirmed computer interpretation - to be reviewed by a physician";
constexpr const char* kConfirmedInterpretationText = "Confirmed";
// Section 8's report types.
constexpr uint8_t kReportUnconfirmed = 0;
constexpr uint8_t kReportConfirmed = 1;

// "Confirmed" when a physician saved the statements, else the unconfirmed line.
const char* InterpretationStatusText(const vexacore::ecg_scp_data& scp);

// The analysis' closing note (the unconfirmed line) in the analysis language of a user-interface
// language, 8-bit, from the language's text file in the analysis file folder; the English text
// when the file cannot be read.
std::string UnconfirmedNoteText(const std::filesystem::path& analysisFolder, int uiLanguage);
// A physician's statements: every statement that is the closing note becomes "Confirmed", and
// the report type confirmed. Returns the statements replaced.
int ConfirmStatements(vexacore::ecg_scp_data* scp, const std::string& note);

// True when the record holds a whole analysis (statements, a QRS block, lead measurements and
// reference beats) made by the analysis version this program runs. A confirmed report counts
// with no statements: the physician removed them all.
bool HasCurrentAnalysis(const vexacore::ecg_scp_data& scp);
// Marks the record's analysis as made by the current analysis version (after a run).
void StampAnalysisVersion(vexacore::ecg_scp_data* scp);

// One statement row converted to the language's single-byte character set. Returns false when
// the text cannot be held by it (converted back it differs); *out holds the conversion anyway.
bool ConvertStatementText(const std::u16string& text, int language, std::string* out);

// Rebuilds the statement list from rows in order: every non-empty row a statement numbered 0,
// 1, 2 ..., dated `now`, at most 255 of them (the file's count field). Returns the count.
int RebuildStatements(const std::vector<std::string>& rows, std::time_t now,
                      vexacore::ecg_scp_data* scp);

// The patient of the identification the SCP record holds (names, birth date, height, weight,
// sex), for rewriting a file whose patient is not in a store.
void PatientFromScp(const vexacore::ecg_scp_data& scp, int language,
                    vexacore::PatientData* patient);

// Writes the examination's SCP-ECG file with its analysis: the samples of group's first eight
// leads, the reference beats of refBeats, the global measurements, the statements and the lead
// measurements of scp; confirmed marks the statements as a physician's. The file is replaced
// atomically; 1 when written, else 0 (the file is then as it was).
int SaveAnalysisToScpFile(const std::filesystem::path& path, vexacore::ExamData* exam,
                          const vexacore::PatientData* patient,
                          const vexacore::sig_lead_group* group, vexacore::ecg_scp_data* scp,
                          const vexacore::sig_lead_group* refBeats, int language, bool confirmed);
