// The program's side of the ECG analysis: the two interface records, their memory, and the
// driver that takes the 10-second input with the control values, the language text and the
// paediatric norms, hands them to the analysis core and keeps its results for the converters
// (analysis_converters.h).
//
// Each CHesAnalysis is one independent analysis: its records, its result and its listing are
// its own, so that two analyses may run at once on two threads. The input is handed over in
// memory (SetInput); the file form of the input (a HES header and 5000 x 8 samples, as
// EcgHesFile::ConvertScpFileToHes writes it) is still read when the input options ask for it
// (In.pInputOptions[0] == 0 after UseInputFile). The text and norm files are read from the
// analysis file folder, named as the tables below say without their "./".
#pragma once

#include <cstddef>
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

// The bytes of one analysis input: the 1024-byte header, then 5000 x 8 little-endian samples.
constexpr std::size_t kAnalysisInputBytes = 1024 + 5000 * 8 * 2;

class CHesAnalysis {
  public:
    CHesAnalysis();
    ~CHesAnalysis();
    CHesAnalysis(const CHesAnalysis&) = delete;
    CHesAnalysis& operator=(const CHesAnalysis&) = delete;

    sAnalyseInputType In;
    sAnalyseOutputType Out;

    // Result of the last run; -1 before any.
    int32_t m_nHesAnalysisResult = -1;
    // The representative cycles of the last run that delivered them, else null.
    uint8_t* m_pRepresentative = nullptr;
    // The measurement vector (points into Out).
    int16_t* m_pMeasurementVector = nullptr;
    // Copy of the text result of the last run; points at this analysis' own 10332-byte buffer.
    uint8_t* m_pAnaTextResult;
    // Copy of the representative cycles' information block (REPINFO), made by the converter.
    uint8_t m_repInfo[3280] = {};
    // The global measurements (spikes included) of the examination being analysed.
    vexacore::section7 m_Section7Data;

    // Clears both records and allocates their buffers in order. 0 on success; otherwise the
    // number of the first allocation that failed (header 1, samples 2, pacemaker block 3,
    // control 4, output options 5, input options 6, further options 7, text table 8, norm
    // table 9, text result 11, measurement vector 12, representative cycles 13), everything
    // freed again.
    int AllocAnalysisMem();
    int Alloc_IO();
    // Frees everything and clears both records. Returns 1.
    int DeallocAnalysisMem();
    // For tests of the allocation failures: the allocation with this number fails (0 = none).
    void SetAllocFailAt(int number) { m_nAllocFailAt = number; }

    // Takes the input (kAnalysisInputBytes: header and samples) into the input record; the next
    // run analyses it without reading a file. 1, or 0 when the memory is missing or the bytes
    // are short (nothing is taken then).
    int SetInput(const uint8_t* bytes, std::size_t size);
    // The next run reads its input from the file form instead: "./temp_ana/pstdana.sav" under
    // `folder`.
    void UseInputFile(const std::filesystem::path& folder);

    // Runs the analysis of the input. Returns 0; the outcome is in m_nHesAnalysisResult and the
    // output record.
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
    std::filesystem::path AnalysisFileFolder() const;

    // The listing of the last run, the lines RUNHES.LST holds. WriteListing writes it as that
    // file, where one is wanted. 1 when written.
    const std::string& Listing() const { return m_szListing; }
    int WriteListing(const std::filesystem::path& path) const;

  private:
    void FreeAll();
    void List(const std::string& line);
    std::filesystem::path FolderFile(const char* name) const;

    uint8_t* m_pAnaTextBuffer;
    std::filesystem::path m_fileFolder;
    bool m_bFolderSet = false;
    bool m_bInputInMemory = false;
    std::filesystem::path m_inputFolder = ".";
    std::string m_szListing;
    int m_nAllocFailAt = 0;
};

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
