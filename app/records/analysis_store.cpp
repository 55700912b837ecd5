/*
 * Judges whether a record's analysis can still be used, and prepares edited statements and patient
 * data for writing the SCP-ECG file again. The functions keep no state of their own; what they
 * share is the ecg_scp_data record passed in. HasCurrentAnalysis compares the revision text that
 * StampAnalysisVersion puts there, so a new run has to be stamped before it can be recognised.
 * RebuildStatements keeps the report type, while ConfirmStatements and SaveAnalysisToScpFile set
 * it.
 */
#include "records/analysis_store.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/text_table.h"
#include "records/analysis_interface.h"
#include "vexacore/byte_io.h"
#include "vexacore/conversions.h"
#include "vexacore/scp_writer.h"

// A report type other than confirmed, known or not, reads as unconfirmed.
const char* InterpretationStatusText(const vexacore::ecg_scp_data& scp) {
    return scp.statements.reportType == kReportConfirmed ? kConfirmedInterpretationText
                                                         : kUnconfirmedInterpretationText;
}

std::string UnconfirmedNoteText(const std::filesystem::path& analysisFolder, int uiLanguage) {
    constexpr int kNoteText = 190;  // the closing note's number in every language's text file
    constexpr int kTableValues = 17251;
    std::string name = AnalysisTextFile(AnalysisLanguageCode(uiLanguage));
    // The table names begin with "./"; "./english.bin" becomes "english.bin" before it is joined
    // to the folder.
    if (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    std::ifstream in(analysisFolder / name, std::ios::binary);
    std::vector<uint8_t> bytes(kTableValues * 2, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<int16_t> table(kTableValues, 0);
    // A full read leaves the stream good. A short one sets its fail state, and gcount then tells
    // how many bytes arrived; a file that did not open gives 0, and the table stays zero.
    const std::size_t got =
        in ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    // Stops before an odd last byte: 5 bytes give two values, and the rest of the table remains
    // zero.
    for (std::size_t i = 0; i + 1 < got; i += 2) {
        table[i / 2] = vexacore::LoadI16(bytes.data() + i);
    }
    const quorvi_analysis::CTextTable texts(table.data(), kTableValues);
    const std::string note = texts.Valid() ? texts.Text(kNoteText) : std::string();
    return note.empty() ? std::string(kUnconfirmedInterpretationText) : note;
}

// Compares whole texts, with the note in the analysis language and with the English line, because
// UnconfirmedNoteText falls back to English. Replaced statements keep their place and number, and
// the report type becomes confirmed even when nothing matched.
int ConfirmStatements(vexacore::ecg_scp_data* scp, const std::string& note) {
    int replaced = 0;
    for (vexacore::statement_field& s : scp->statements.statements) {
        if (s.text == note || s.text == kUnconfirmedInterpretationText) {
            s.text = kConfirmedInterpretationText;
            ++replaced;
        }
    }
    scp->statements.reportType = kReportConfirmed;
    return replaced;
}

bool HasCurrentAnalysis(const vexacore::ecg_scp_data& scp) {
    // A physician may have removed every statement: a confirmed empty list is still an analysis.
    const bool statements =
        !scp.statements.statements.empty() || scp.statements.reportType == kReportConfirmed;
    if (!statements || scp.globalMeasurements.qrs.empty() || scp.leadMeasurements.fields.empty() ||
        scp.refBeatLength <= 0) {
        return false;
    }
    const char* version = quorvi_analysis::AnalysisVersion();
    // The field may be filled to its end without a terminator, hence the bounded length. Comparing
    // lengths first keeps a version that merely begins with the other, such as "1.2" and "1.20",
    // from matching.
    return ::strnlen(scp.analysisRevision, sizeof(scp.analysisRevision)) == std::strlen(version) &&
           std::strncmp(scp.analysisRevision, version, sizeof(scp.analysisRevision)) == 0;
}

void StampAnalysisVersion(vexacore::ecg_scp_data* scp) {
    if (scp == nullptr) {
        return;
    }
    // Zeroing the whole field removes the tail of a longer earlier version and supplies the
    // terminator, which the copy below leaves out.
    std::fill(std::begin(scp->analysisRevision), std::end(scp->analysisRevision), '\0');
    const char* version = quorvi_analysis::AnalysisVersion();
    std::memcpy(scp->analysisRevision, version,
                std::min<std::size_t>(std::strlen(version), sizeof(scp->analysisRevision) - 1));
}

// Converts piece by piece and checks each by converting it back. One failed piece makes the return
// value false, but the loop goes on so that *out gets the whole row. An empty row gives an empty
// text and true.
bool ConvertStatementText(const std::u16string& text, int language, std::string* out) {
    out->clear();
    bool exact = true;
    // The conversion routines take at most 999 characters a call: longer rows go in pieces.
    for (std::size_t at = 0; at < text.size(); at += 900) {
        // A row of 2000 characters goes as 900, 900 and 200.
        const std::u16string piece = text.substr(at, 900);
        const char* converted = vexacore::ConvertToChar(piece.c_str(), language);
        const std::string bytes(converted != nullptr ? converted : "");
        const char16_t* back = vexacore::ConvertToWChar(bytes.c_str(), language);
        // The length test demands one byte per character; the comparison then catches characters
        // that were replaced by others.
        exact = exact && bytes.size() == piece.size() && back != nullptr && piece == back;
        *out += bytes;
    }
    return exact;
}

int RebuildStatements(const std::vector<std::string>& rows, std::time_t now,
                      vexacore::ecg_scp_data* scp) {
    vexacore::textual_diagnostic& d = scp->statements;
    // The report type is carried across Clear, so rebuilding the rows does not change whether the
    // report counts as confirmed.
    const uint8_t reportType = d.reportType;
    d.Clear();
    d.reportType = reportType;
    for (const std::string& row : rows) {
        // Skipped rows use up no number: "A", "", "B" become statements 0 and 1. The limit of 255
        // keeps the last number at 254 and lets the count fit its 8-bit field.
        if (row.empty() || d.statements.size() >= 255) {
            continue;
        }
        vexacore::statement_field s;
        s.sequence = static_cast<uint8_t>(d.statements.size());
        s.text = row;
        d.statements.push_back(std::move(s));
    }
    std::tm t{};
    localtime_r(&now, &t);
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.month = static_cast<uint8_t>(t.tm_mon + 1);
    d.day = static_cast<uint8_t>(t.tm_mday);
    d.hour = static_cast<uint8_t>(t.tm_hour);
    d.minute = static_cast<uint8_t>(t.tm_min);
    d.second = static_cast<uint8_t>(t.tm_sec);
    d.count = static_cast<uint8_t>(d.statements.size());
    return d.count;
}

namespace {

// Reads at most capacity bytes, so a name that fills its field needs no terminator. The result is
// cut to outSize - 1 characters, 49 for the patient's names, and a failed conversion gives an
// empty name.
void CopyName(const char* text8, std::size_t capacity, int language, char16_t* out, int outSize) {
    const std::string bytes(text8, ::strnlen(text8, capacity));
    // The writer puts an empty name as a blank; it reads back as one and stays empty here.
    const char16_t* wide = bytes == " " ? u"" : vexacore::ConvertToWChar(bytes.c_str(), language);
    std::u16string w(wide != nullptr ? wide : u"");
    vexacore::CopyArrayToBuff(
        w.c_str(), static_cast<int>(std::min<std::size_t>(w.size(), outSize - 1)), out, outSize);
}

}  // namespace

void PatientFromScp(const vexacore::ecg_scp_data& scp, int language,
                    vexacore::PatientData* patient) {
    *patient = vexacore::PatientData();
    // PrepareAnalysis treats only IDs above 0 as known patients, so with this one it takes the
    // birth year from the SCP record.
    patient->nPatientID = -1;
    CopyName(scp.lastName, sizeof(scp.lastName), language, patient->szLastName, 50);
    CopyName(scp.firstName, sizeof(scp.firstName), language, patient->szFirstName, 50);
    CopyName(scp.idNumber, sizeof(scp.idNumber), language, patient->szIdNumber, 50);
    const int16_t year = scp.BirthYear();
    // Without a positive year, month and day are not taken either and the date keeps its default.
    if (year > 0) {
        patient->birthDate.year = year;
        patient->birthDate.month = static_cast<int8_t>(scp.birthDate[2]);
        patient->birthDate.day = static_cast<int8_t>(scp.birthDate[3]);
    }
    patient->nHeight = static_cast<int16_t>(scp.height);
    patient->nWeight = static_cast<int16_t>(scp.weight);
    // Only codes 1 and 2 are carried over; another value, such as 9, becomes 0.
    patient->nSex = static_cast<int8_t>(scp.sex == 1 || scp.sex == 2 ? scp.sex : 0);
}

int SaveAnalysisToScpFile(const std::filesystem::path& path, vexacore::ExamData* exam,
                          const vexacore::PatientData* patient,
                          const vexacore::sig_lead_group* group, vexacore::ecg_scp_data* scp,
                          const vexacore::sig_lead_group* refBeats, int language, bool confirmed) {
    // Checked before the record is touched, so a refused call leaves the report type as it was.
    // The reference beats need at least eight leads.
    if (exam == nullptr || patient == nullptr || group == nullptr || scp == nullptr ||
        refBeats == nullptr || refBeats->leadCount < 8) {
        return 0;
    }
    // Set in the caller's record before the write, since the writer gets the statements from
    // there.
    scp->statements.reportType = confirmed ? kReportConfirmed : kReportUnconfirmed;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return vexacore::WriteExamScpFile(path, exam, patient, group, 1, scp, refBeats, language,
                                      t.tm_year + 1900, t.tm_mon + 1);
}
