// Converters of the analysis results into the examination's SCP-side record: statements
// (section 8), global measurements (section 7), lead measurements (section 10) and the
// representative beats (section 5). They read the results the last run of an analysis kept:
// its text result copy, its measurement vector and its representative cycles.
//
// The HES file object of the viewer calls them as its SetAnalysisText, SetMeasurementTable and
// SetRepresentativeData.
#pragma once

#include <cstdint>

#include "records/analysis_interface.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

// One output-section descriptor: section number 1-20, its first value in the measurement
// vector (null when the vector's index table does not point inside the vector).
struct hes_section_data {
    int16_t nSection = 0;
    const int16_t* pValues = nullptr;
    int16_t spare[2] = {0, 0};
};

// Points the 20 descriptors at the sections of a measurement vector (index table at 30-49).
void SetHesSections(const int16_t* vector, hes_section_data (&sections)[20]);

// Appends one statement per text line of kind B, F, H, Q, R, S, T or Z (an R line whose text
// begins with "---" excepted), numbered from 0, dated now. Returns 1.
int SetAnalysisText(const CHesAnalysis& analysis, vexacore::ecg_scp_data* scp);
// The same from a given text result (126 lines of 82 bytes).
int SetAnalysisTextFrom(const uint8_t* textResult, vexacore::ecg_scp_data* scp);

// Average RR, one QRS measurement block and the twelve lead records in display order from the
// measurement vector. Returns 1 (0 when there is no vector).
int SetMeasurementTable(const CHesAnalysis& analysis, vexacore::ecg_scp_data* scp);
int SetMeasurementTableFrom(const int16_t* vector, vexacore::ecg_scp_data* scp);

// Copies the information block into the analysis' m_repInfo, de-interleaves the 500 x 12
// samples lead by lead into refBuffer (capacity in values) and points the twelve channels of
// anaGroup at them by their lead codes. The group must hold its twelve leads (a CLeadStorage of
// any capacity: only their sample pointers are set). Returns 1 (0 when there are no
// representative cycles, the buffer is too small or a lead is missing).
int SetRepresentativeData(CHesAnalysis& analysis, int16_t* refBuffer, int refCapacity,
                          vexacore::sig_lead_group* anaGroup, vexacore::ecg_scp_data* scp);
