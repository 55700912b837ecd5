// What a print job prints (the record every page producer reads) and the two stored print
// configurations: configuration 1 (the main one, also used for PDF files and e-mail) in the
// settings subkey "Printing", configuration 2 (printing for the patient) in "Printing2". Every
// value is kept as decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexacore {
class CSettingsStore;
}

struct PrintSignalParams {
    int32_t speed = 250;         // tenths of mm/s
    int32_t amplitude = 10;      // mm/mV
    int32_t channelCount = 3;    // 1, 3, 6 or 12
    int32_t reserved = 0;        // not read
    int32_t pages = 1;           // 1 = one page, otherwise the number of pages
    int32_t startTime = -1;      // -1 from the current view position, 0 from the beginning
    int32_t timeSpan = 10000;    // ms, as chosen in the configuration
    int32_t landscape = 1;       // 1 = landscape pages
    int32_t gridThickness = 10;  // 0 .. 100 in steps of 5 (printer grid pens only)
    int32_t rhythmStrip = 0;     // lead II strip under the two columns
    int32_t anaWithSignal = 1;   // the short analysis line on signal pages
    int32_t pdfGridLines = 0;    // 1 = PDF millimetre grid as lines, 0 = as dots
    int32_t autoChannels = 1;    // 1 = all channel groups in turn, 0 = the manual selection
    uint8_t manualSet[12] = {};  // I, II, III, aVR, aVL, aVF, V1 ... V6
    int32_t printReport = 0;     // the analysis report after the signal pages
    int32_t printInterpretation = 1;
    int32_t pdfGrid = 1;     // 0 none, 1 coloured, 2 black and white
    int32_t twoColumns = 0;  // 12 channels in two columns (landscape only)
    int32_t longExam = 0;    // the examination is a long record
    int32_t examLength = 0;  // ms
    int32_t analysisStart = 0;

    bool operator==(const PrintSignalParams&) const = default;
};

// The settings subkey of configuration 1 or 2 ("Printing", "Printing2").
std::u16string PrintConfigSubkey(int configuration);

// The values of a configuration that was never stored.
PrintSignalParams DefaultPrintParams();

// Reads the configuration's values into params. 0 when it was never stored (no "speed"),
// params then untouched; otherwise 1. Each value is taken only when its rule allows it
// (speed, amplitude, channel count and time span above 0, the flags 0 or more, the rest always;
// the interpretation flag only together with the report); a value that is not a number reads
// as 0; missing values keep what params held.
int ReadPrintParams(vexacore::CSettingsStore& store, PrintSignalParams* params, int configuration);

// Writes every value of the configuration except the two PDF grid values. Failures are
// ignored.
void SavePrintParams(vexacore::CSettingsStore& store, const PrintSignalParams& params,
                     int configuration);

// Writes the two PDF grid values ("mm_grid_pdf", "pdf_grid_lines") into configuration 1's
// subkey: the PDF dialog keeps them there whichever configuration is read.
void SavePdfGridSettings(vexacore::CSettingsStore& store, const PrintSignalParams& params);

// The record of the analysis report command: 25 mm/s, 10 mm/mV, 6 channels, one page from the
// beginning, portrait, manual channels with no lead flagged, report and interpretation on.
PrintSignalParams AnalysisReportParams(int32_t examLength, int32_t analysisStart);

// The display positions a configuration prints on a page with the given group index:
// automatic: the group of the channel count; manual: the flagged leads in display order.
std::vector<int> PrintPositions(const PrintSignalParams& params, int groupIndex);
