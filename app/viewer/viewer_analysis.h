// The viewer's analysis command: the start-time dialog, the 10-second window and the analysis
// results window (viewer/diagnostic_form.h), which runs the analysis or shows the stored one.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>

#include "vexacore/records.h"

class QWidget;
class CReviewExamination;
namespace vexacore {
class CExamDataBase;
class CPatientDataBase;
}  // namespace vexacore
class CAnalysisService;
class DiagnosticForm;
struct CAnalysisWindowInput;

// The start of the analysed window: the too-short message, the stored start, or the dialog
// ("Current review position" preselected, "Beginning of the examination"). choice -1 asks the
// user; 0 or 1 answer for them, 2 cancels. Returns the start in ms, or -1 for nothing to do.
int ChooseViewerAnalysisStart(QWidget* parent, int32_t lengthMs, int32_t storedStart,
                              int32_t positionMs, int choice);

// The results window's input over the viewer's open examination for the 10 seconds from
// startMs (a long record's screen window is loaded from there). scpPath: the examination's
// SCP-ECG file, which Save rewrites; exams and patients: the stores of its records (null for a
// file opened from disk); service: where the analysis runs (null: on this thread). False after
// the screen window could not be loaded (its message shown).
bool MakeViewerAnalysisInput(QWidget* parent, CReviewExamination& exam,
                             vexacore::PatientData* patient, int32_t startMs,
                             const std::filesystem::path& scpPath, vexacore::CExamDataBase* exams,
                             vexacore::CPatientDataBase* patients,
                             vexacore::ExamDescription* description, CAnalysisService* service,
                             CAnalysisWindowInput* in);

// Shows the results window modally over parent (tests close it after
// QUORVI_MESSAGE_TIMEOUT_MS).
void ExecAnalysisWindow(QWidget* parent, DiagnosticForm& form);

// A plain text of the results: the statements, then the global measurements.
QString AnalysisResultsText(const vexacore::ecg_scp_data& scp);
