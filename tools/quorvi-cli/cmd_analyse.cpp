// quorvi-cli analyse: runs the program's whole analysis path on 10 seconds of an ECG (the
// input file, the driver, the core and the converters into the SCP-side record) and prints
// the results as JSON.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/analysis_run.h"
#include "vexacore/conversions.h"
#include "vexacore/leads.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace cli {

namespace {

struct CAnalyseArgs {
    std::string file;
    bool bCsv = false;
    int nAge = -1;
    int nSex = 1;
    int nStartMs = 0;
    int nLanguage = 0;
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
// numeric is taken as a heading. Separators: comma, semicolon, tab or blanks.
bool ReadCsv(const fs::path& path, std::vector<int16_t>& samples, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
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
    const char16_t* w = ConvertToWChar(text8.c_str(), language);
    std::string out;
    for (; w != nullptr && *w != 0; ++w) {
        const unsigned c = *w;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

fs::path ShareFolder() {
    if (const char* share = std::getenv("QUORVI_SHARE_DIR"); share != nullptr && *share) {
        return share;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& p : {exe / "../../share/quorvi-pc", exe / "../share/quorvi-pc"}) {
        if (fs::exists(p / "analysis", ec)) {
            return fs::weakly_canonical(p, ec);
        }
    }
    return exe / "../share/quorvi-pc";
}

// Kept value: marks (19999, 29998, 29999) become null.
void NumberOrNull(JsonWriter& json, const char* key, int v) {
    json.Key(key);
    if (v == 19999 || v == 29998 || v == 29999) {
        json.Null();
    } else {
        json.Number(static_cast<int64_t>(v));
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quorvi-cli analyse (FILE.scp | FILE.hes | --csv FILE [--age Y "
                 "--sex M|F]) [--start MS] [--lang N]\n");
    return 2;
}

}  // namespace

int RunAnalyse(const std::vector<std::string>& args) {
    CAnalyseArgs a;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        const bool hasValue = k + 1 < args.size();
        if (arg == "--csv" && hasValue) {
            a.bCsv = true;
            a.file = args[++k];
        } else if (arg == "--age" && hasValue) {
            if (!ParseInt(args[++k], 0, 150, &a.nAge)) {
                std::fprintf(stderr, "analyse: --age must be 0 ... 150 years\n");
                return 2;
            }
        } else if (arg == "--sex" && hasValue) {
            const std::string s = args[++k];
            if (s != "M" && s != "F") {
                std::fprintf(stderr, "analyse: --sex must be M or F\n");
                return 2;
            }
            a.nSex = s == "F" ? 2 : 1;
        } else if (arg == "--start" && hasValue) {
            if (!ParseInt(args[++k], 0, 86400000, &a.nStartMs)) {
                std::fprintf(stderr, "analyse: --start must be a non-negative number of ms\n");
                return 2;
            }
        } else if (arg == "--lang" && hasValue) {
            if (!ParseInt(args[++k], 0, 99, &a.nLanguage)) {
                std::fprintf(stderr, "analyse: --lang must be a language number\n");
                return 2;
            }
        } else if (!arg.empty() && arg[0] != '-' && a.file.empty()) {
            a.file = arg;
        } else {
            return Usage();
        }
    }
    if (a.file.empty()) {
        return Usage();
    }
    if (!a.bCsv) {
        std::fprintf(stderr,
                     "analyse: %s: SCP-ECG and HES inputs are not yet supported (use --csv)\n",
                     a.file.c_str());
        return 1;
    }
    std::vector<int16_t> samples;
    std::string error;
    if (!ReadCsv(a.file, samples, error)) {
        std::fprintf(stderr, "analyse: %s: %s\n", a.file.c_str(), error.c_str());
        return 1;
    }
    const size_t first = static_cast<size_t>(a.nStartMs / qa::kSampleMs) * qa::kInputLeads;
    const size_t needed = static_cast<size_t>(qa::kInputSamples) * qa::kInputLeads;
    if (samples.size() < first + needed) {
        std::fprintf(stderr,
                     "analyse: %s: %zu samples per lead from %d ms, the analysis needs %d "
                     "(10 s at 500 per second)\n",
                     a.file.c_str(), samples.size() / qa::kInputLeads - first / qa::kInputLeads,
                     a.nStartMs, qa::kInputSamples);
        return 1;
    }

    // The driver works in the current folder (./temp_ana, ./RUNHES.LST): a private one.
    std::error_code ec;
    const fs::path share = ShareFolder();
    char pattern[] = "/tmp/quorvi-analyse-XXXXXX";
    const char* work = mkdtemp(pattern);
    const fs::path oldCwd = fs::current_path(ec);
    if (work == nullptr) {
        std::fprintf(stderr, "analyse: cannot create a working folder\n");
        return 1;
    }
    fs::current_path(work, ec);
    SetAnalysisFileFolder(share / "analysis");
    if (const int failed = AllocAnalysisMem(); failed != 0) {
        std::fprintf(stderr, "analyse: analysis memory %d could not be allocated\n", failed);
        return 1;
    }

    ExamData exam;
    exam.nSamplesPerLead = qa::kInputSamples;
    ecg_scp_data scp;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const int year = t.tm_year + 1900;
    const int age = a.nAge >= 0 ? a.nAge : 35;
    if (a.nAge >= 0) {
        scp.SetBirthDate(static_cast<int16_t>(year - a.nAge), 1, 1);
    }
    scp.sex = static_cast<uint8_t>(a.nSex);
    std::vector<int16_t> refBuffer(24000, 0);
    sig_lead_group anaGroup;

    quorvi::CAnalysisHooks hooks;
    hooks.nUiLanguage = a.nLanguage;
    hooks.writeInput = [&](int startMs) {
        uint8_t header[qa::kHeaderBytes];
        quorvi::MakeAnalysisInputHeader(header, age, a.nSex, false, 1000);
        const size_t from = static_cast<size_t>(startMs / qa::kSampleMs) * qa::kInputLeads;
        return quorvi::WriteAnalysisInputFile("./temp_ana/pstdana.sav", header,
                                              samples.data() + from, qa::kInputSamples);
    };
    hooks.setRepresentative = [&](ecg_scp_data* record) {
        return quorvi::SetRepresentativeData(refBuffer.data(), static_cast<int>(refBuffer.size()),
                                             &anaGroup, record);
    };
    const int made = quorvi::MakeAnalysis(nullptr, 0, 0, a.nStartMs, 0, &exam, &scp, hooks);
    const int result = g_nHesAnalysisResult;

    JsonWriter json;
    json.BeginObject().Field("result", result);
    if (made == 1 && !scp.globalMeasurements.qrs.empty()) {
        const section7& g = scp.globalMeasurements;
        const qrsMeasurement& q = g.qrs.front();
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
        for (const measurement_field& f : scp.leadMeasurements.fields) {
            json.Key(f.leadName).BeginObject();
            const int16_t* v = f.values;
            json.Field("lead_id", f.leadId)
                .Field("q_ms", v[4])
                .Field("r_ms", v[5])
                .Field("s_ms", v[6])
                .Field("q_uv", v[9])
                .Field("r_uv", v[10])
                .Field("s_uv", v[11])
                .Field("p_plus_uv", v[15])
                .Field("p_minus_uv", v[16])
                .Field("t_plus_uv", v[17])
                .Field("t_minus_uv", v[18])
                .Field("st_uv", v[28])
                .Field("qrs_integral", v[50])
                .Field("stt_integral", v[51])
                .Field("p_integral", v[52]);
            json.EndObject();
        }
        json.EndObject();
        json.Key("statements").BeginArray();
        for (int line = 0; line < qa::kTextLines; ++line) {
            const uint8_t* p = g_pAnaTextResult + line * qa::kTextLineBytes;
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
    } else {
        const std::string text = AnalysisErrorText(result);
        json.Field("error", std::string(kAnalysisErrorPrefix) + text);
    }
    json.EndObject();
    std::printf("%s\n", json.Text().c_str());

    DeallocAnalysisMem();
    fs::current_path(oldCwd, ec);
    fs::remove_all(work, ec);
    return made == 1 ? 0 : 1;
}

}  // namespace cli
