/*
 * Fills a CReportExam from a HES or SCP-ECG file and can run the analysis on it. A HES file sets
 * record, while other files set leads and reader, and the analysis tells the two cases apart by
 * which pointer is set. AnalyseReportExam needs a successful LoadReportExam first, because it
 * works on the group, exam and scp left there and puts its results into the same struct.
 */
#include "report_analysis.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "cli_common.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/analysis_run.h"
#include "records/ecg_hes_file.h"
#include "records/exam_records.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

constexpr int kLeadCapacity = 150000;

}  // namespace

// The extension alone selects the reader: it is lower-cased, so ".HES" counts as ".hes", and
// anything else is read as SCP-ECG. On failure e may already be partly filled.
bool LoadReportExam(const std::string& path, CReportExam& e, std::string& error) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".hes") {
        e.record = std::make_unique<vexacore::CLongMData>();
        e.exam.nLongRecord = 1;
        if (e.record->OpenHesFile(path, &e.exam, &e.scp, nullptr, 0, nullptr) != 1) {
            error = "cannot open it or read its first window";
            return false;
        }
        e.durationMs = e.record->TotalLength();
        e.group = e.record->Group();
        return true;
    }
    e.leads = std::make_unique<vexacore::CLeadStorage>(kLeadCapacity, 12);
    // A plain pointer into what leads owns, so leads has to outlive its use. The struct declares
    // leads before reader, so reader is destroyed first.
    e.group = e.leads->Group();
    e.reader = std::make_unique<vexacore::CEcgScpData>(e.group);
    if (e.reader->ReadScpFile(fs::path(path), &e.exam, &e.scp) != vexacore::kScpReadOk) {
        error = e.reader->LastReport().error.empty() ? "not a readable SCP-ECG file"
                                                     : e.reader->LastReport().error;
        return false;
    }
    // A missing rate counts as 500, which also avoids a division by zero: 5000 samples per lead
    // then give 10000 ms.
    const int rate = e.exam.nSamplingRate > 0 ? e.exam.nSamplingRate : 500;
    e.durationMs = static_cast<int64_t>(e.exam.nSamplesPerLead) * 1000 / rate;
    return true;
}

// Both parts are required; statements without lead measurements count as no analysis.
bool AnalysisPresentIn(const vexacore::ecg_scp_data& scp) {
    return scp.statements.count != 0 && scp.leadMeasurements.count != 0;
}

bool AnalyseReportExam(CReportExam& e, int language, std::string& error) {
    CHesAnalysis analysis;
    analysis.SetAnalysisFileFolder(ShareFolder("analysis") / "analysis");
    if (analysis.AllocAnalysisMem() != 0) {
        error = "analysis memory";
        return false;
    }
    const int startMs = e.exam.nAnalysisStart > 0 ? e.exam.nAnalysisStart : 0;
    // Only a long record has to read the window first; for SCP-ECG the test stops at the null
    // pointer.
    if (e.record && e.record->SetScreenData(startMs, kAnalysisWindowMs, &e.exam, nullptr) != 1) {
        error = "the analysis window cannot be read";
        return false;
    }
    // The buffer and the beat leads belong to e because e.beats still points to their group after
    // this function has returned.
    e.beatBuffer.assign(EcgHesFile::kRefBeatValues, 0);
    e.beatLeads = std::make_unique<vexacore::CLeadStorage>(0, 0);
    EcgHesFile hes;
    hes.SetLanguage(language);
    CAnalysisHooks hooks;
    hooks.nUiLanguage = language;
    // The long record's window was already placed at startMs, so its offset is 0; for SCP-ECG the
    // start is passed on. The hooks capture locals by reference and must not be called after this
    // function ends.
    hooks.makeInput = [&](int start, std::vector<uint8_t>* input) {
        return hes.MakeAnalysisInput(e.group, nullptr, &e.exam, e.record ? 0 : start, &e.scp,
                                     input);
    };
    // A HES record has no reader, so this hook stays unset for it.
    if (e.reader) {
        hooks.clearInterpretation = [&](vexacore::ecg_scp_data* record) {
            ClearScpAnaData(record, 0, e.reader->AnaLeadGroup());
        };
    }
    hooks.setRepresentative = [&](CHesAnalysis& done, vexacore::ecg_scp_data* record) {
        return SetRepresentativeData(done, e.beatBuffer.data(),
                                     static_cast<int>(e.beatBuffer.size()), e.beatLeads->Group(),
                                     record);
    };
    const int made =
        MakeAnalysis(analysis, nullptr, 0, 0, startMs, e.record ? 1 : 0, &e.exam, &e.scp, hooks);
    if (made != 1) {
        error = "analysis result " + std::to_string(analysis.m_nHesAnalysisResult);
        return false;
    }
    // Set only after success, so a failed analysis leaves beats as it was. The start stored next
    // is the clamped one: -5 becomes 0.
    e.beats = e.beatLeads->Group();
    e.exam.nAnalysisStart = startMs;
    return true;
}

}  // namespace cli
