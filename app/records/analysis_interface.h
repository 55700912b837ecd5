// The program's side of the ECG analysis: the two process-wide interface records, their
// memory, and the driver that reads the 10-second input file with the control values, the
// language text and the paediatric norms, hands them to the analysis core and keeps its
// results for the converters (analysis_converters.h).
//
// Files: the input ./temp_ana/pstdana.sav and the listing ./RUNHES.LST live in the current
// folder (the program's folder); the text and norm files are read from the analysis file
// folder (SetAnalysisFileFolder), named as the tables below say without their "./".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "vexacore/records.h"

// The input record of the analysis, buffers in this order (sizes in quorvi_analysis).
struct sAnalyseInputType {
    uint8_t* pHeader = nullptr;          // 1024 bytes, the HES header of the input
    int16_t* pSamples = nullptr;         // 5000 x 8 interleaved microvolts
    int16_t* pPacemaker = nullptr;       // 92 values
    int32_t* pControl = nullptr;         // 20 values
    int32_t* pOutputOptions = nullptr;   // 10 values
    int32_t* pInputOptions = nullptr;    // 10 values
    int32_t* pFurtherOptions = nullptr;  // 10 values
    int16_t* pTextTable = nullptr;       // 17251 values
    char szInputFile[60] = {};
    char szSecondInputFile[60] = {};
    char szControlFile[60] = {};
    char szTextFile[60] = {};
    char szNormFile[60] = {};
    uint8_t* pNormTable = nullptr;  // 2004 bytes
};

// The output record of the analysis.
struct sAnalyseOutputType {
    uint8_t* pTextResult = nullptr;      // 126 lines of 82 bytes
    int16_t* pMeasurements = nullptr;    // 1419 values
    void* pFurther = nullptr;            // left empty
    uint8_t* pRepresentative = nullptr;  // 3280-byte information block, 2 bytes, 500 x 12
    char szOutputFile[3][60] = {};
};

extern sAnalyseInputType In;
extern sAnalyseOutputType Out;

// Result of the last run; -1 before any.
extern int32_t g_nHesAnalysisResult;
// The representative cycles of the last run that delivered them, else null.
extern uint8_t* g_pRepresentative;
// The measurement vector (points into Out).
extern int16_t* g_pMeasurementVector;
// Copy of the text result; points at the program's own 10332-byte buffer by default.
extern uint8_t* g_pAnaTextResult;
// Copy of the representative cycles' information block (REPINFO).
extern uint8_t g_repInfo[3280];
// The global measurements (spikes included) of the examination being analysed.
extern section7 g_Section7Data;

// Clears both records and allocates their buffers in order. 0 on success; otherwise the number
// of the first allocation that failed (header 1, samples 2, pacemaker block 3, control 4,
// output options 5, input options 6, further options 7, text table 8, norm table 9, text
// result 11, measurement vector 12, representative cycles 13), everything freed again.
int AllocAnalysisMem();
int Alloc_IO();
// Frees everything and clears both records. Returns 1.
int DeallocAnalysisMem();

// For tests of the allocation failures: the allocation with this number fails (0 = none).
extern int g_nAnalysisAllocFailAt;

// Runs the analysis of ./temp_ana/pstdana.sav. Returns 0; the outcome is in
// g_nHesAnalysisResult and the output record.
int RunHesAnalysis(int uiLanguage);

// The driver's steps, usable one by one.
int Read_Control();
int Read_Text();
int Read_Patient();
void SetPaceSpikes();
int InitPedNorm();
int Write_Meas();
int Write_RepCyc();
int Write_Text();

// The folder that holds the text and norm files. Default: $QUORVI_SHARE_DIR/analysis when
// that is set, else the current folder.
void SetAnalysisFileFolder(const std::filesystem::path& folder);
std::filesystem::path AnalysisFileFolder();

// Language and norm tables.
int AnalysisLanguageCode(int uiLanguage);        // 0 -> 1, 1 -> 48, ... other -> 1
const char* AnalysisTextFile(int languageCode);  // 1 -> "./english.bin", 341 -> catalan
const char* AnalysisNormFile(int selector);      // 0 -> " ", 5, 25, other -> ped02_98

// The English error text shown after "Analysis error: " for a result; empty for 1-299 not
// listed.
std::string AnalysisErrorText(int result);
constexpr const char* kAnalysisErrorPrefix = "Analysis error: ";
// The examination's analysis state after a failed run: 110 for results 90-120, 300 for
// 121-1000, otherwise unchanged (-1).
int AnalysisStateForResult(int result);
