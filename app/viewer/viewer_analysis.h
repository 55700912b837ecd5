// The viewer's analysis command: the start-time dialog, the 10-second window and the run of the
// analysis. Until the results window exists the statements and global measurements are shown
// in a plain dialog. This is the one place the viewer touches the analysis driver.
#pragma once

#include <QString>

#include <cstdint>

#include "vexacore/records.h"

class QWidget;
class CReviewExamination;

// The start of the analysed window: the too-short message, the stored start, or the dialog
// ("Current review position" preselected, "Beginning of the examination"). choice -1 asks the
// user; 0 or 1 answer for them, 2 cancels. Returns the start in ms, or -1 for nothing to do.
int ChooseViewerAnalysisStart(QWidget* parent, int32_t lengthMs, int32_t storedStart,
                              int32_t positionMs, int choice);

// Analyses 10 seconds from startMs and shows the results (or the analysis error). 1 when an
// interpretation was made.
int RunViewerAnalysis(QWidget* parent, CReviewExamination& exam, PatientData* patient,
                      int32_t startMs);

// The plain results text: the statements, then the global measurements.
QString AnalysisResultsText(const ecg_scp_data& scp);
