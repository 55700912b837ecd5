// The analysis driver: interface memory, the input in memory or from its file form, the
// readers of the text and norm files, the call of the analysis core and the writers of its
// results.
#include "records/analysis_interface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "vexacore/byte_io.h"

namespace qa = quorvi_analysis;

namespace {

constexpr int kOptionValues = 10;

// Allocates one zero-filled array of a numbered series. After the first failure pFailed holds its
// number and the later calls return null without allocating, so the caller checks once at the end.
// A failAt equal to number forces that failure; the numbers start at 1, so 0 forces none.
template <typename T>
T* Allocate(int count, int number, int failAt, int* pFailed) {
    if (*pFailed != 0) {
        return nullptr;
    }
    T* p = number == failAt ? nullptr : new (std::nothrow) T[count]();
    if (p == nullptr) {
        *pFailed = number;
    }
    return p;
}

// Setting the pointer to null makes a repeated call harmless, since delete[] accepts null.
template <typename T>
void Free(T*& p) {
    delete[] p;
    p = nullptr;
}

// Keeps at most 59 characters; the cleared last byte terminates a longer name.
void SetName(char (&field)[60], const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// Reads exactly `bytes` bytes; returns the count read (short on a short file), -1 when the
// file cannot be opened.
long ReadBytes(const std::filesystem::path& path, uint8_t* into, long bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return -1;
    }
    // A short file puts the stream into a failed state, but gcount still tells how much arrived,
    // which lets callers tell "short" from "missing".
    in.read(reinterpret_cast<char*>(into), bytes);
    return static_cast<long>(in.gcount());
}

// A name of the form "./name" relative to a folder.
std::filesystem::path Under(const std::filesystem::path& folder, const char* name) {
    std::string n = name;
    if (n.rfind("./", 0) == 0) {
        n = n.substr(2);
    }
    return folder / n;
}

}  // namespace

// Both pointers start on the same buffer, but the destructor deletes through m_pAnaTextBuffer
// only. m_pAnaTextResult can thus be redirected or set to null without losing the owned memory.
CHesAnalysis::CHesAnalysis()
    : m_pAnaTextResult(new uint8_t[qa::kTextResultBytes]()), m_pAnaTextBuffer(m_pAnaTextResult) {}

CHesAnalysis::~CHesAnalysis() {
    FreeAll();
    delete[] m_pAnaTextBuffer;
}

// Also clears the two result pointers that refer to the output arrays, and the note that input is
// in memory, so SetInput has to be called again after a new allocation. The text result copy is
// not touched and stays readable.
void CHesAnalysis::FreeAll() {
    Free(In.pHeader);
    Free(In.pSamples);
    Free(In.pPacemaker);
    Free(In.pControl);
    Free(In.pOutputOptions);
    Free(In.pInputOptions);
    Free(In.pFurtherOptions);
    Free(In.pTextTable);
    Free(In.pNormTable);
    Free(Out.pTextResult);
    Free(Out.pMeasurements);
    Free(Out.pRepresentative);
    In = sAnalyseInputType{};
    Out = sAnalyseOutputType{};
    m_pMeasurementVector = nullptr;
    m_pRepresentative = nullptr;
    m_bInputInMemory = false;
}

void CHesAnalysis::List(const std::string& line) {
    m_szListing += line;
    m_szListing += '\n';
}

int CHesAnalysis::WriteListing(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << m_szListing;
    // The result is 0 for a file that could not be opened as well, because the failed open leaves
    // the stream bad.
    return out.good() ? 1 : 0;
}

std::filesystem::path CHesAnalysis::FolderFile(const char* name) const {
    return Under(AnalysisFileFolder(), name);
}

void CHesAnalysis::SetAnalysisFileFolder(const std::filesystem::path& folder) {
    m_fileFolder = folder;
    m_bFolderSet = true;
}

// A folder that was set wins, even an empty one, because the flag decides and not the path. An
// empty environment variable counts as unset.
std::filesystem::path CHesAnalysis::AnalysisFileFolder() const {
    if (m_bFolderSet) {
        return m_fileFolder;
    }
    if (const char* share = std::getenv("QUORVI_SHARE_DIR"); share != nullptr && *share) {
        return std::filesystem::path(share) / "analysis";
    }
    return ".";
}

// Returns 0, or the number of the block that failed (1 to 9 and 11 to 13; 10 is not used). It is
// all or nothing: after a failure every block is released again. A second call discards the input
// and results of the first.
int CHesAnalysis::Alloc_IO() {
    FreeAll();
    int failed = 0;
    const int at = m_nAllocFailAt;
    In.pHeader = Allocate<uint8_t>(qa::kHeaderBytes, 1, at, &failed);
    In.pSamples = Allocate<int16_t>(qa::kInputSamples * qa::kInputLeads, 2, at, &failed);
    In.pPacemaker = Allocate<int16_t>(qa::kPaceValues, 3, at, &failed);
    In.pControl = Allocate<int32_t>(qa::kControlValues, 4, at, &failed);
    In.pOutputOptions = Allocate<int32_t>(kOptionValues, 5, at, &failed);
    In.pInputOptions = Allocate<int32_t>(kOptionValues, 6, at, &failed);
    In.pFurtherOptions = Allocate<int32_t>(kOptionValues, 7, at, &failed);
    In.pTextTable = Allocate<int16_t>(qa::kTextTableValues, 8, at, &failed);
    In.pNormTable = Allocate<uint8_t>(qa::kNormBytes, 9, at, &failed);
    Out.pTextResult = Allocate<uint8_t>(qa::kTextResultBytes, 11, at, &failed);
    Out.pMeasurements = Allocate<int16_t>(qa::kMeasurementValues, 12, at, &failed);
    Out.pRepresentative = Allocate<uint8_t>(qa::kRepresentativeBytes, 13, at, &failed);
    if (failed != 0) {
        FreeAll();
        return failed;
    }
    // Readable from now on, with zeros until a run fills it. m_pRepresentative stays null until a
    // run delivers cycles.
    m_pMeasurementVector = Out.pMeasurements;
    return 0;
}

// Success is 0 here, while DeallocAnalysisMem reports it as 1.
int CHesAnalysis::AllocAnalysisMem() {
    return Alloc_IO();
}

int CHesAnalysis::DeallocAnalysisMem() {
    FreeAll();
    return 1;
}

// Needs the interface memory of AllocAnalysisMem. The data is copied, so the caller may release
// its bytes afterwards; bytes beyond kAnalysisInputBytes are ignored. A refused call leaves the
// earlier input in place.
int CHesAnalysis::SetInput(const uint8_t* bytes, std::size_t size) {
    if (In.pHeader == nullptr || In.pSamples == nullptr || bytes == nullptr ||
        size < kAnalysisInputBytes) {
        return 0;
    }
    std::memcpy(In.pHeader, bytes, qa::kHeaderBytes);
    const uint8_t* samples = bytes + qa::kHeaderBytes;
    for (int k = 0; k < qa::kInputSamples * qa::kInputLeads; ++k) {
        In.pSamples[k] = vexacore::LoadI16(samples + 2 * k);
    }
    m_bInputInMemory = true;
    return 1;
}

// Only notes the source; the file is opened by Read_Patient during the next run, so it must still
// exist then.
void CHesAnalysis::UseInputFile(const std::filesystem::path& folder) {
    m_inputFolder = folder;
    m_bInputInMemory = false;
}

// Turns the interface language's index into the code that selects the text file: index 2 gives 33
// and so the French file. An index outside 0 to 6 gives 1, which ends at the English default.
int AnalysisLanguageCode(int uiLanguage) {
    static const int kCodes[7] = {1, 48, 33, 39, 34, 49, 31};
    return uiLanguage >= 0 && uiLanguage < 7 ? kCodes[uiLanguage] : 1;
}

const char* AnalysisTextFile(int languageCode) {
    switch (languageCode) {
        case 48:
            return "./polish.bin";
        case 33:
            return "./french.bin";
        case 39:
            return "./italy.bin";
        case 34:
            return "./spain.bin";
        case 49:
            return "./german.bin";
        case 31:
            return "./netherlands.bin";
        case 341:
            return "./catalan.bin";
        default:
            return "./english.bin";
    }
}

// Selector 0 means no norm file, and RunHesAnalysis then skips InitPedNorm. The 2 that
// Read_Control sets falls to the default name.
const char* AnalysisNormFile(int selector) {
    switch (selector) {
        case 0:
            return " ";
        case 5:
            return "./ped05_95.bin";
        case 25:
            return "./ped25_75.bin";
        default:
            return "./ped02_98.bin";
    }
}

// Reads no file but writes fixed settings over the whole control and option blocks. Whatever a run
// sets itself, such as the language and the input option, must therefore come after this call.
int CHesAnalysis::Read_Control() {
    std::memset(In.pControl, 0, sizeof(int32_t) * qa::kControlValues);
    In.pControl[0] = -1;
    In.pControl[qa::kControlNormSelector] = 2;
    std::memset(In.pOutputOptions, 0, sizeof(int32_t) * kOptionValues);
    In.pOutputOptions[0] = 2;  // representative cycles
    In.pOutputOptions[1] = 1;  // text
    In.pOutputOptions[2] = 1;  // measurements
    std::memset(In.pInputOptions, 0, sizeof(int32_t) * kOptionValues);
    std::memset(In.pFurtherOptions, 0, sizeof(int32_t) * kOptionValues);
    In.pFurtherOptions[0] = 11;
    return 0;
}

// Needs the language and norm selector in pControl. It also sets the name of the norm file, which
// InitPedNorm relies on later. Returns 60 when the text file cannot be opened and 61 when it is
// too short.
int CHesAnalysis::Read_Text() {
    SetName(In.szTextFile, AnalysisTextFile(In.pControl[qa::kControlLanguage]));
    SetName(In.szNormFile, AnalysisNormFile(In.pControl[qa::kControlNormSelector]));
    std::vector<uint8_t> bytes(static_cast<size_t>(qa::kTextTableValues) * 2);
    const long got =
        ReadBytes(FolderFile(In.szTextFile), bytes.data(), static_cast<long>(bytes.size()));
    if (got < 0) {
        return 60;
    }
    if (got < static_cast<long>(bytes.size())) {
        return 61;
    }
    for (int k = 0; k < qa::kTextTableValues; ++k) {
        In.pTextTable[k] = vexacore::LoadI16(&bytes[2 * k]);
    }
    return 0;
}

void CHesAnalysis::SetPaceSpikes() {
    int16_t* pace = In.pPacemaker;
    const int count = m_Section7Data.spikeCount;
    pace[qa::kPaceMode] = count > 0 ? 2 : 1;
    // The full count is passed on even when fewer spikes are listed; the list is bounded by the
    // count, the block's room and the spikes actually stored.
    pace[qa::kPaceCount] = static_cast<int16_t>(count > 0 ? count : 0);
    pace[2] = 1;
    if (count > 0) {
        const int listed = std::min<int>(
            {count, qa::kPaceMaxListed, static_cast<int>(m_Section7Data.spikes.size())});
        for (int k = 0; k < listed; ++k) {
            pace[qa::kPaceTimes + k] = static_cast<int16_t>(m_Section7Data.spikes[k].time);
            pace[qa::kPaceFlags + k] = 1;
        }
    }
}

// With input option 0 the header and samples come from the file: 10 means it cannot be opened, 11
// a short header, 12 short samples. Otherwise SetInput has already filled them, and only the
// pacemaker block is prepared.
int CHesAnalysis::Read_Patient() {
    if (In.pInputOptions[0] == 0) {
        std::ifstream in(Under(m_inputFolder, In.szInputFile), std::ios::binary);
        if (!in) {
            return 10;
        }
        in.read(reinterpret_cast<char*>(In.pHeader), qa::kHeaderBytes);
        if (in.gcount() < qa::kHeaderBytes) {
            return 11;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(qa::kInputSamples) * qa::kInputLeads * 2);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.gcount() < static_cast<std::streamsize>(bytes.size())) {
            return 12;
        }
        for (size_t k = 0; k < bytes.size() / 2; ++k) {
            In.pSamples[k] = vexacore::LoadI16(&bytes[2 * k]);
        }
    }
    // The block is filled again for every run: a spike list of an earlier run on this record
    // never stays behind.
    std::fill(In.pPacemaker, In.pPacemaker + qa::kPaceValues, int16_t{0});
    SetPaceSpikes();
    return 0;
}

// Returns 66 when the norm file cannot be opened and 67 when it is too short.
int CHesAnalysis::InitPedNorm() {
    const long got = ReadBytes(FolderFile(In.szNormFile), In.pNormTable, qa::kNormBytes);
    if (got < 0) {
        return 66;
    }
    return got < qa::kNormBytes ? 67 : 0;
}

// Nothing to copy: m_pMeasurementVector already refers to the array the analysis writes to.
int CHesAnalysis::Write_Meas() {
    return 0;
}

// Publishes the output array itself, not a copy, so the cycles are valid only until the next run
// or FreeAll.
int CHesAnalysis::Write_RepCyc() {
    m_pRepresentative = Out.pRepresentative;
    return 0;
}

// Text is copied out, unlike the other results, so it outlives the interface memory. Returns 1
// when there is no destination.
int CHesAnalysis::Write_Text() {
    if (m_pAnaTextResult == nullptr) {
        return 1;
    }
    std::memcpy(m_pAnaTextResult, Out.pTextResult, qa::kTextResultBytes);
    return 0;
}

// The return value is 0 on every path; the outcome is in m_nHesAnalysisResult. The steps depend on
// their order: settings, language, text file, input, norms, analysis, and then the results.
int CHesAnalysis::RunHesAnalysis(int uiLanguage) {
    m_szListing.clear();
    // Withdrawn first, so a run that stops early offers no cycles of an earlier one. The text copy
    // is not cleared, so consult the result code before using it.
    m_pRepresentative = nullptr;
    if (In.pHeader == nullptr || Out.pMeasurements == nullptr) {
        // The interface memory is missing: nothing can run.
        m_nHesAnalysisResult = 1;
        return 0;
    }
    SetName(In.szControlFile, "./hes.cfg");
    Read_Control();
    if (m_bInputInMemory) {
        // Has to follow Read_Control, which resets this option to 0, the value that makes
        // Read_Patient open the file.
        In.pInputOptions[0] = 1;  // the input is in the record already
    }
    In.pControl[qa::kControlLanguage] = AnalysisLanguageCode(uiLanguage);
    const bool wantText = In.pOutputOptions[1] >= 0;
    const bool wantMeas = In.pOutputOptions[2] > 0;
    const bool wantRep = In.pOutputOptions[0] >= 1;
    int error = wantText ? Read_Text() : 0;
    if (error != 0) {
        List(" Techn. Error " + std::to_string(error));
        m_nHesAnalysisResult = error;
        return 0;
    }
    // Read_Patient opens this name under the input folder when the input is not in memory. The
    // other four names are only listed here.
    SetName(In.szInputFile, "./temp_ana/pstdana.sav");
    SetName(In.szSecondInputFile, "./temp_ana/PSTD01.pm");
    SetName(Out.szOutputFile[0], "./temp_ana/PSTD01.rep");
    SetName(Out.szOutputFile[1], "./temp_ana/PSTD01.mes");
    SetName(Out.szOutputFile[2], "./temp_ana/PSTD01.bec");
    List(In.szInputFile);
    List(In.szSecondInputFile);
    for (const auto& name : Out.szOutputFile) {
        List(name);
    }
    error = Read_Patient();
    if (error != 0) {
        List(" Techn. Error# " + std::to_string(error));
        m_nHesAnalysisResult = error;
        return 0;
    }
    if (In.pControl[qa::kControlNormSelector] != 0) {
        error = InitPedNorm();
        if (error != 0) {
            List("InitPedNorm Technical Error " + std::to_string(error));
            m_nHesAnalysisResult = error;
            return 0;
        }
    }
    // The analysis works directly on the interface arrays through these pointers; ownership stays
    // with this object.
    qa::CAnalysisInput input;
    input.pHeader = In.pHeader;
    input.pSamples = In.pSamples;
    input.pPace = In.pPacemaker;
    input.pControl = In.pControl;
    input.pTextTable = wantText ? In.pTextTable : nullptr;
    input.pNorms = In.pNormTable;
    qa::CAnalysisOutput output;
    output.pText = Out.pTextResult;
    output.pMeasurements = Out.pMeasurements;
    output.pRepresentative = Out.pRepresentative;
    const int result = qa::AnalyseEcg(input, output);
    m_nHesAnalysisResult = result;
    if (result == 0) {
        List(" Analysis OK");
    } else {
        List(" Analysis result " + std::to_string(result));
    }
    int writeFailed = 0;
    if (wantMeas && result < 1000) {
        writeFailed |= Write_Meas();
    }
    // Cycles are offered on full success or from result 600 up to 999. A result of 450, for
    // instance, still delivers measurements and text, but m_pRepresentative stays null.
    if (wantRep && writeFailed == 0 && (result == 0 || (result >= 600 && result <= 999))) {
        writeFailed |= Write_RepCyc();
    }
    if (wantText && writeFailed == 0 && result < 1000) {
        writeFailed |= Write_Text();
    }
    List(" <<<");
    return 0;
}

// Results without a text of their own give an empty string, among them the read errors 10 to 12,
// 60, 61, 66 and 67. Zero, negative values, the gaps such as 399 and everything above 1000 give
// the "unknown" text.
std::string AnalysisErrorText(int result) {
    if (result == 100) {
        return "More than 30 spikes found.";
    }
    if (result == 110) {
        return "Not enough complexes found.";
    }
    if (result == 120) {
        return "50 Hz noise, too high.";
    }
    if (result >= 300 && result <= 398) {
        return "There are problems with QRS typing.";
    }
    if (result >= 400 && result <= 498) {
        return "There are problems with checking P- and T- shapes for averaging.";
    }
    if (result >= 500 && result <= 598) {
        return "There are problems during averaging.";
    }
    if (result >= 600 && result <= 698) {
        return "There are problems finding wave fiducials or ECG is a Pacemaker ECG.";
    }
    if (result >= 700 && result <= 798) {
        return "There are problems during measurement.";
    }
    if (result == 1000) {
        return "There is no entry for patient age.";
    }
    if (result <= 0 || result == 399 || result == 499 || result == 599 || result == 699 ||
        (result >= 799 && result <= 999) || result > 1000) {
        return "Unknown error occurred";
    }
    return "";
}

// The groups meet between 120 and 121: 120 gives 110, 121 gives 300. Success, the read errors
// below 90 and results above 1000 all give -1, so this value alone does not tell success from
// failure.
int AnalysisStateForResult(int result) {
    if (result >= 90 && result <= 120) {
        return 110;
    }
    if (result >= 121 && result <= 1000) {
        return 300;
    }
    return -1;
}
