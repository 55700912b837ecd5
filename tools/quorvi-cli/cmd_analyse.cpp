// quorvi-cli analyse: runs the program's whole analysis path on 10 seconds of an ECG, as the
// viewer runs it on an open examination: the examination is loaded into its lead group (an
// SCP-ECG file by the SCP-ECG reader, a HES long record through its window, a CSV as eight
// recorded leads), the HES file object writes the analysis input, the driver and the core run,
// and the converters fill the SCP-side record. The results are printed as JSON.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "json.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/analysis_run.h"
#include "records/analysis_store.h"
#include "records/ecg_hes_file.h"
#include "records/exam_records.h"
#include "vexacore/conversions.h"
#include "vexacore/hes_file.h"
#include "vexacore/leads.h"
#include "vexacore/long_record.h"
#include "vexacore/messages.h"
#include "vexacore/scp_reader.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace cli {

namespace {

struct CAnalyseArgs {
    std::string file;
    bool bCsv = false;
    int nAge = -1;  // -1: the file's
    int nSex = 0;   // 0: the file's, 1 male, 2 female
    int nStartMs = 0;
    int nLanguage = 0;
    bool bSave = false;  // store the analysis into the SCP-ECG file
};

bool ParseInt(const std::string& text, int lo, int hi, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno != 0 || v < lo || v > hi) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// Reads eight columns (I, II, V1 ... V6, microvolts) per line; a first line that is not
// numeric is taken as a heading. Separators: comma, semicolon, tab or blanks. Reading stops
// after maxRows rows: the analysis needs no more.
bool ReadCsv(const fs::path& path, std::vector<int16_t>& samples, std::string& error,
             size_t maxRows) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (samples.size() < maxRows * 8 && std::getline(in, line)) {
        ++lineNo;
        for (char& c : line) {
            if (c == ',' || c == ';' || c == '\t' || c == '\r') {
                c = ' ';
            }
        }
        std::istringstream s(line);
        std::vector<std::string> cells;
        std::string cell;
        while (s >> cell) {
            cells.push_back(cell);
        }
        if (cells.empty()) {
            continue;
        }
        std::vector<int16_t> row;
        bool numeric = true;
        for (const std::string& c : cells) {
            char* end = nullptr;
            const double v = std::strtod(c.c_str(), &end);
            if (*end != 0 || !std::isfinite(v)) {
                numeric = false;
                break;
            }
            if (v < -32768.0 || v > 32767.0) {
                error = "line " + std::to_string(lineNo) + ": value " + c +
                        " is outside -32768 ... 32767 uV";
                return false;
            }
            row.push_back(static_cast<int16_t>(std::lround(v)));
        }
        if (!numeric) {
            if (lineNo == 1) {
                continue;  // heading
            }
            error = "line " + std::to_string(lineNo) + ": not a number";
            return false;
        }
        if (row.size() != 8) {
            error = "line " + std::to_string(lineNo) + ": " + std::to_string(row.size()) +
                    " columns, 8 expected (I, II, V1 ... V6)";
            return false;
        }
        samples.insert(samples.end(), row.begin(), row.end());
    }
    return true;
}

std::string Utf8(const std::string& text8, int language) {
    const char16_t* wide = vexacore::ConvertToWChar(text8.c_str(), language);
    return wide != nullptr ? vexacore::ToUtf8(wide) : std::string();
}

// Kept value: marks (19999, 29998, 29999) become null.
void NumberOrNull(CJsonWriter& json, const char* key, int v) {
    json.MeasuredField(key, v);
}

const char* const kUsage =
    "usage: quorvi-cli analyse (FILE.scp | FILE.hes | --csv FILE) [--age Y] [--sex M|F]\n"
    "                          [--start MS] [--language en|pl|fr|it] [--save]\n"
    "  Analyses 10 s from MS on (default 0): measurements, statements (JSON); a CSV holds\n"
    "  eight leads (I, II, V1 ... V6) in microvolts at 500 per second. --age and --sex\n"
    "  replace the file's patient; the statements are in the --language given. --save\n"
    "  stores the analysis into the SCP-ECG file, unconfirmed.\n";

int Usage(const std::string& problem) {
    return UsageError("analyse", problem, kUsage);
}

int Failed(const std::string& problem) {
    return Fail("analyse", problem);
}

// The examination analysed: its records and the lead group that holds its signal.
struct CAnalysedExam {
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    std::unique_ptr<vexacore::CLeadStorage> leads;  // the eight leads of a CSV
    std::unique_ptr<vexacore::CEcgScpData> reader;  // the reader of an SCP-ECG file
    std::unique_ptr<vexacore::CLongMData> record;   // a HES long record and its window
    vexacore::sig_lead_group* group = nullptr;
    int64_t durationMs = 0;
    int longRecord = 0;  // 1: the group holds the long record's window from the start on
};

constexpr int kScpLeadCapacity = 150000;

// Eight recorded leads in microvolts at 500 per second, as an examination of their own: the
// rows up to the end of the 10 s analysed from startMs on.
bool LoadCsv(const fs::path& path, int startMs, CAnalysedExam& e, std::string& error) {
    std::vector<int16_t> samples;
    if (!ReadCsv(path, samples, error, static_cast<size_t>(startMs / 2 + qa::kInputSamples))) {
        return false;
    }
    const size_t rows = samples.size() / qa::kInputLeads;
    if (rows == 0 || rows > static_cast<size_t>(vexacore::kHesMaxSamples)) {
        error = rows == 0 ? "no samples" : "too many rows for one examination";
        return false;
    }
    e.leads = std::make_unique<vexacore::CLeadStorage>(static_cast<int32_t>(rows), 12);
    e.group = e.leads->Group();
    for (size_t n = 0; n < rows; ++n) {
        for (int l = 0; l < qa::kInputLeads; ++l) {
            e.group->leads[l]->samples[n] = samples[n * qa::kInputLeads + l];
        }
    }
    e.group->leadCount = qa::kInputLeads;
    e.exam.nSamplingRate = 500;
    e.exam.nSampleInterval = 2000;
    e.exam.nAmplitudeMultiplier = 1000;  // 1 uV per unit
    e.exam.nSamplesPerLead = static_cast<int32_t>(rows);
    e.durationMs = static_cast<int64_t>(rows) * 2;
    return true;
}

bool LoadScp(const fs::path& path, CAnalysedExam& e, std::string& error) {
    e.leads = std::make_unique<vexacore::CLeadStorage>(kScpLeadCapacity, 12);
    e.group = e.leads->Group();
    e.reader = std::make_unique<vexacore::CEcgScpData>(e.group);
    if (e.reader->ReadScpFile(path, &e.exam, &e.scp) != vexacore::kScpReadOk) {
        error = e.reader->LastReport().error;
        return false;
    }
    const int rate = e.exam.nSamplingRate > 0
                         ? e.exam.nSamplingRate
                         : 1000000 / vexacore::SaneSampleInterval(e.exam.nSampleInterval);
    e.durationMs = static_cast<int64_t>(e.exam.nSamplesPerLead) * 1000 / rate;
    return true;
}

// The long record's window from startMs on is loaded into the group, as the viewer's review
// position does; the analysis then takes the group from its first sample.
bool LoadHes(const fs::path& path, int startMs, CAnalysedExam& e, std::string& error) {
    e.record = std::make_unique<vexacore::CLongMData>();
    e.exam.nLongRecord = 1;
    if (e.record->OpenHesFile(path, &e.exam, &e.scp, nullptr, 0, nullptr) != 1) {
        error = "cannot open it or read its first window";
        return false;
    }
    e.durationMs = e.record->TotalLength();
    if (startMs < e.durationMs &&
        e.record->SetScreenData(startMs, qa::kInputSamples * qa::kSampleMs, &e.exam, nullptr) !=
            1) {
        error = "the window at " + std::to_string(startMs) + " ms cannot be read";
        return false;
    }
    e.group = e.record->Group();
    e.longRecord = 1;
    return true;
}

bool HasExtension(const std::string& file, const char* ext) {
    std::string e = fs::path(file).extension().string();
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ext;
}

// Age and sex as the analysis input's header gives them to the analysis.
struct CInputPatient {
    int nAge = -1;
    char cSex = 0;
};

CInputPatient ReadInputPatient(const std::vector<uint8_t>& input) {
    CInputPatient p;
    vexacore::HesHeaderFields f;
    if (vexacore::ReadHesHeader(input.data(), input.size(), &f) == 1) {
        p.nAge = std::atoi(f.age);
        p.cSex = f.sex;
    }
    return p;
}

}  // namespace

const char* AnalyseHelp() {
    return kUsage;
}

int RunAnalyse(const std::vector<std::string>& args) {
    CAnalyseArgs a;
    std::string problem;
    if (!LanguageOption(args, &a.nLanguage, &problem)) {
        return Usage(problem);
    }
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        const bool hasValue = k + 1 < args.size();
        if (arg == "--csv" && hasValue) {
            a.bCsv = true;
            a.file = args[++k];
        } else if (arg == "--age" && hasValue) {
            if (!ParseInt(args[++k], 0, 150, &a.nAge)) {
                return Usage("--age must be 0 ... 150 years");
            }
        } else if (arg == "--sex" && hasValue) {
            const std::string s = args[++k];
            if (s != "M" && s != "F") {
                return Usage("--sex must be M or F");
            }
            a.nSex = s == "F" ? 2 : 1;
        } else if (arg == "--start" && hasValue) {
            if (!ParseInt(args[++k], 0, 86400000, &a.nStartMs)) {
                return Usage("--start must be a non-negative number of ms");
            }
        } else if (arg == "--language" && hasValue) {
            ++k;  // taken above
        } else if (arg == "--save") {
            a.bSave = true;
        } else if (!arg.empty() && arg[0] != '-' && a.file.empty()) {
            a.file = arg;
        } else {
            return Usage("unknown or incomplete option '" + arg + "'");
        }
    }
    if (a.file.empty()) {
        return Usage("analyse needs FILE.scp, FILE.hes or --csv FILE");
    }
    if (a.bSave && (a.bCsv || !HasExtension(a.file, ".scp"))) {
        return Usage("--save stores the analysis into an SCP-ECG (.scp) file");
    }

    CAnalysedExam e;
    std::string error;
    bool loaded = false;
    if (a.bCsv) {
        loaded = LoadCsv(a.file, a.nStartMs, e, error);
    } else if (HasExtension(a.file, ".scp")) {
        loaded = LoadScp(a.file, e, error);
    } else if (HasExtension(a.file, ".hes")) {
        loaded = LoadHes(a.file, a.nStartMs, e, error);
    } else {
        error = "not an SCP-ECG (.scp) or HES (.hes) file; a CSV needs --csv";
    }
    if (!loaded) {
        return Failed(a.file + ": " + error);
    }
    // The window starts at the 500-per-second sample of the start (an even millisecond).
    const int64_t left = e.durationMs - a.nStartMs / 2 * 2;
    if (left < kAnalysisWindowMs) {
        return Failed(a.file + ": " + std::to_string(std::max<int64_t>(left, 0)) +
                      " ms of signal from " + std::to_string(a.nStartMs) +
                      " ms on, the analysis needs " + std::to_string(kAnalysisWindowMs) +
                      " (10 s)");
    }
    // What the options say overrides the file's patient. The age is the one at the
    // examination's date (the current date when the file has none), as the analysis counts it.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    if (a.nAge >= 0) {
        vexacore::DateTimeParts today;
        today.year = t.tm_year + 1900;
        today.month = t.tm_mon + 1;
        today.day = t.tm_mday;
        const vexacore::DateTimeParts at = vexacore::AgeReferenceDate(&e.exam, today);
        e.scp.SetBirthDate(static_cast<int16_t>(at.year - a.nAge), 1, 1);
    }
    if (a.nSex != 0) {
        e.scp.sex = static_cast<uint8_t>(a.nSex);
    }

    // The analysis runs in memory: no working folder and no file but the assets it reads.
    const fs::path share = ShareFolder("analysis");
    CHesAnalysis analysis;
    analysis.SetAnalysisFileFolder(share / "analysis");
    if (const int failed = analysis.AllocAnalysisMem(); failed != 0) {
        return Failed("analysis memory " + std::to_string(failed) + " could not be allocated");
    }

    std::vector<int16_t> refBuffer(EcgHesFile::kRefBeatValues, 0);
    vexacore::CLeadStorage anaLeads(0, 0);
    EcgHesFile hes;
    hes.SetLanguage(a.nLanguage);
    CInputPatient given;

    CAnalysisHooks hooks;
    hooks.nUiLanguage = a.nLanguage;
    hooks.makeInput = [&](int startMs, std::vector<uint8_t>* input) {
        const int made = hes.MakeAnalysisInput(e.group, nullptr, &e.exam, startMs, &e.scp, input);
        if (made == 1) {
            given = ReadInputPatient(*input);
        }
        return made;
    };
    if (e.reader) {
        hooks.clearInterpretation = [&](vexacore::ecg_scp_data* record) {
            ClearScpAnaData(record, 0, e.reader->AnaLeadGroup());
        };
    }
    hooks.setRepresentative = [&](CHesAnalysis& done, vexacore::ecg_scp_data* record) {
        return SetRepresentativeData(done, refBuffer.data(), static_cast<int>(refBuffer.size()),
                                     anaLeads.Group(), record);
    };
    const int made =
        MakeAnalysis(analysis, nullptr, 0, 0, a.nStartMs, e.longRecord, &e.exam, &e.scp, hooks);
    const int result = analysis.m_nHesAnalysisResult;
    // Saving stores what the results window's Save stores, the computer's statements as they
    // came (unconfirmed: no physician has read them).
    int saved = -1;
    if (a.bSave && made == 1) {
        StampAnalysisVersion(&e.scp);
        vexacore::PatientData patient;
        PatientFromScp(e.scp, a.nLanguage, &patient);
        saved = SaveAnalysisToScpFile(a.file, &e.exam, &patient, e.group, &e.scp, anaLeads.Group(),
                                      a.nLanguage, false);
    }
    const vexacore::ecg_scp_data& scp = e.scp;

    // The analysis' own result code (0 when it measured) and the patient it was given.
    const auto analysed = [&](CJsonWriter& json) {
        json.Field("analysis_result", result);
        if (saved >= 0) {
            json.Key("saved").Bool(saved == 1);
        }
        if (given.nAge >= 0) {
            json.Field("age", given.nAge).Field("sex", given.cSex == 'F' ? "F" : "M");
        }
    };
    if (made != 1 || scp.globalMeasurements.qrs.empty()) {
        return Fail("analyse", std::string(kAnalysisErrorPrefix) + AnalysisErrorText(result),
                    kExitFailed, analysed);
    }
    if (saved == 0) {
        return Fail("analyse", a.file + ": the analysis could not be saved", kExitFailed, analysed);
    }
    CJsonWriter json = BeginRecord();
    analysed(json);
    {
        const vexacore::section7& g = scp.globalMeasurements;
        const vexacore::qrsMeasurement& q = g.qrs.front();
        NumberOrNull(json, "rr_ms", g.averageRR);
        NumberOrNull(json, "p_ms", q.pDuration);
        NumberOrNull(json, "pr_ms", q.prInterval);
        NumberOrNull(json, "qrs_ms", q.qrsDuration);
        NumberOrNull(json, "qt_ms", q.qtInterval);
        NumberOrNull(json, "qtc_ms", g.QTc);
        NumberOrNull(json, "qtr_percent", g.QTr);
        json.Key("axis").BeginObject();
        NumberOrNull(json, "p", q.pAxis);
        NumberOrNull(json, "qrs", q.qrsAxis);
        NumberOrNull(json, "t", q.tAxis);
        json.EndObject();
        json.Key("fiducials_ms").BeginObject();
        NumberOrNull(json, "p_on", q.pOnset);
        NumberOrNull(json, "p_off", q.pOffset);
        NumberOrNull(json, "qrs_on", q.qrsOnset);
        NumberOrNull(json, "qrs_off", q.qrsOffset);
        NumberOrNull(json, "t_off", q.tOffset);
        json.EndObject();
        json.Key("leads").BeginObject();
        for (const vexacore::measurement_field& f : scp.leadMeasurements.fields) {
            json.Key(f.leadName).BeginObject();
            const int16_t* v = f.values;
            json.Field("lead_id", f.leadId)
                .MeasuredField("q_ms", v[4])
                .MeasuredField("r_ms", v[5])
                .MeasuredField("s_ms", v[6])
                .MeasuredField("q_uv", v[9])
                .MeasuredField("r_uv", v[10])
                .MeasuredField("s_uv", v[11])
                .MeasuredField("p_plus_uv", v[15])
                .MeasuredField("p_minus_uv", v[16])
                .MeasuredField("t_plus_uv", v[17])
                .MeasuredField("t_minus_uv", v[18])
                .MeasuredField("st_uv", v[28])
                .MeasuredField("qrs_integral", v[50])
                .MeasuredField("stt_integral", v[51])
                .MeasuredField("p_integral", v[52]);
            json.EndObject();
        }
        json.EndObject();
        json.Key("statements").BeginArray();
        for (int line = 0; line < qa::kTextLines; ++line) {
            const uint8_t* p = analysis.m_pAnaTextResult + line * qa::kTextLineBytes;
            const char kind = static_cast<char>(p[0]);
            if (kind == 0 || std::strchr("BFHQRSTZ", kind) == nullptr) {
                continue;
            }
            const char* body = reinterpret_cast<const char*>(p + 2);
            const std::string text(body, strnlen(body, qa::kTextLineBytes - 2));
            if (text.empty() || (kind == 'R' && text.rfind("---", 0) == 0)) {
                continue;
            }
            json.BeginObject()
                .Field("kind", std::string(1, kind))
                .Field("text", Utf8(text, a.nLanguage))
                .EndObject();
        }
        json.EndArray();
    }
    json.EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace cli
