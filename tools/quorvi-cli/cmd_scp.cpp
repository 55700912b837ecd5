// quorvi-cli scp: SCP-ECG files. `info` prints what the reader finds (JSON), `samples` the
// twelve leads as CSV, `write` makes a file from eight leads given as CSV.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "text_out.h"
#include "vexacore/conversions.h"
#include "vexacore/leads.h"
#include "vexacore/messages.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace cli {
namespace {

constexpr int kLeadCapacity = 150000;

std::string Text8(const char* text, int language) {
    return vexacore::ToUtf8(ConvertToWChar(text, language));
}

void Usage() {
    std::fprintf(stderr,
                 "usage: quorvi-cli scp info FILE [--language N]\n"
                 "       quorvi-cli scp samples FILE\n"
                 "       quorvi-cli scp write OUT --from-csv CSV [--id ID --first F --last L\n"
                 "                 --birth YYYY-MM-DD --sex M|F --date YYYY-MM-DD --time HH:MM:SS\n"
                 "                 --language N]\n");
}

const char* SexName(uint8_t sex) {
    switch (sex) {
        case 1:
            return "M";
        case 2:
            return "F";
        case 9:
            return "unspecified";
        default:
            return "";
    }
}

int RunInfo(const std::vector<std::string>& args) {
    if (args.empty()) {
        Usage();
        return 2;
    }
    int language = 0;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--language") {
            language = std::atoi(args[i + 1].c_str());
        }
    }
    CLeadStorage leads(kLeadCapacity);
    CEcgScpData reader(leads.Group());
    reader.LeadsAreZero();
    ExamData exam;
    ecg_scp_data scp;
    const int result = reader.ReadScpFile(std::filesystem::path(args[0]), &exam, &scp);
    const ScpReadReport& r = reader.LastReport();
    JsonWriter json;
    json.BeginObject().Field("file", args[0]).Field("result", result);
    if (!r.error.empty()) {
        json.Field("error", r.error);
    }
    json.Field("bytes_read", r.bytesRead).Field("file_length", r.storedLength);
    json.Key("crc")
        .BeginObject()
        .Field("stored", r.storedCrc)
        .Field("computed", r.computedCrc)
        .Field("ok", r.bFileCrcOk)
        .EndObject();
    json.Key("sections").BeginArray();
    for (const auto& s : r.sections) {
        json.BeginObject()
            .Field("entry", s.entry)
            .Field("id", s.id)
            .Field("length", s.length)
            .Field("index", s.index)
            .Field("present", s.bPresent);
        if (s.bPresent) {
            json.Field("crc_ok", s.bCrcOk);
        }
        if (!s.note.empty()) {
            json.Field("note", s.note);
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("patient")
        .BeginObject()
        .Field("last_name", Text8(scp.lastName, language))
        .Field("first_name", Text8(scp.firstName, language))
        .Field("id", Text8(scp.idNumber, language))
        .Field("second_last_name", Text8(scp.secondLastName, language));
    char birth[32];
    std::snprintf(birth, sizeof(birth), "%04d-%02d-%02d", scp.BirthYear(), scp.birthDate[2],
                  scp.birthDate[3]);
    json.Field("birth_date", birth)
        .Field("height", scp.height)
        .Field("weight", scp.weight)
        .Field("sex", SexName(scp.sex))
        .EndObject();
    char date[32];
    std::snprintf(date, sizeof(date), "%04d-%02d-%02d", exam.examDate.year, exam.examDate.month,
                  exam.examDate.day);
    char time[32];
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d", exam.examTime.hour, exam.examTime.minute,
                  exam.examTime.second);
    json.Field("acquisition_date", date).Field("acquisition_time", time);
    json.Key("filters")
        .BeginObject()
        .Field("high_pass_centihertz", exam.filters.highPass)
        .Field("low_pass_hertz", exam.filters.lowPass)
        .Field("mains_hertz", exam.filters.mains)
        .EndObject();
    json.Field("multiplier_nv", exam.nAmplitudeMultiplier)
        .Field("interval_us", exam.nSampleInterval)
        .Field("sampling_rate", exam.nSamplingRate)
        .Field("samples", exam.nSamplesPerLead)
        .Field("declared_samples", r.declaredSamples)
        .Field("lead_count", r.leadCount);
    json.Key("compression")
        .BeginObject()
        .Field("huffman", r.huffmanTables == -1  ? std::string("default table")
                          : r.huffmanTables == 0 ? std::string("none")
                                                 : std::to_string(r.huffmanTables) + " tables")
        .Field("difference_mode", r.differenceMode)
        .Field("reference_beat_subtraction", r.bReferenceBeatSubtraction)
        .Field("bimodal", r.bBimodal)
        .EndObject();
    json.Key("leads").BeginArray();
    if (result == 1) {
        for (int pos = 0; pos < 12; ++pos) {
            json.String(leads.Group()->leads[kDisplayToChannel[pos]]->name);
        }
    }
    json.EndArray();
    const section7& g = scp.globalMeasurements;
    json.Key("measurements")
        .BeginObject()
        .Field("average_rr", g.averageRR)
        .Field("average_pp", g.averagePP)
        .Field("ventricular_rate", g.ventricularRate)
        .Field("atrial_rate", g.atrialRate)
        .Field("qtc", g.QTc);
    json.Key("qrs").BeginArray();
    for (const auto& q : g.qrs) {
        json.BeginObject()
            .Field("p_onset", q.pOnset)
            .Field("p_offset", q.pOffset)
            .Field("qrs_onset", q.qrsOnset)
            .Field("qrs_offset", q.qrsOffset)
            .Field("t_offset", q.tOffset)
            .Field("p_axis", q.pAxis)
            .Field("qrs_axis", q.qrsAxis)
            .Field("t_axis", q.tAxis)
            .EndObject();
    }
    json.EndArray();
    json.Key("spikes").BeginArray();
    for (const auto& s : g.spikes) {
        json.BeginObject().Field("time_ms", s.time).Field("amplitude_uv", s.amplitude).EndObject();
    }
    json.EndArray();
    json.Key("leads").BeginArray();
    for (const auto& f : scp.leadMeasurements.fields) {
        json.BeginObject().Field("lead", f.leadName).Key("values").BeginArray();
        for (int v = 0; v < f.byteLength / 2; ++v) {
            json.Number(static_cast<int64_t>(f.values[v]));
        }
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject();
    json.Field("analysis_revision",
               std::string(scp.analysisRevision,
                           ::strnlen(scp.analysisRevision, sizeof(scp.analysisRevision))))
        .Field("report_confirmed", scp.statements.reportType == 1)
        .Field("reference_beats", scp.refBeatLength);
    json.Key("statements").BeginArray();
    for (const auto& s : scp.statements.statements) {
        json.String(Text8(s.text.c_str(), language));
    }
    json.EndArray();
    json.Key("warnings").BeginArray();
    for (const auto& w : r.warnings) {
        json.String(w);
    }
    json.EndArray().EndObject();
    std::printf("%s\n", json.Text().c_str());
    return result == 1 ? 0 : 1;
}

int RunSamples(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        Usage();
        return 2;
    }
    CLeadStorage leads(kLeadCapacity);
    CEcgScpData reader(leads.Group());
    reader.LeadsAreZero();
    ExamData exam;
    ecg_scp_data scp;
    if (reader.ReadScpFile(std::filesystem::path(args[0]), &exam, &scp) != 1) {
        std::fprintf(stderr, "quorvi-cli scp samples: %s: %s\n", args[0].c_str(),
                     reader.LastReport().error.c_str());
        return 1;
    }
    NumberWriter out;
    const int16_t* leadSamples[12];
    for (int pos = 0; pos < 12; ++pos) {
        out.Text(pos == 0 ? "" : ",");
        out.Text(leads.Group()->leads[kDisplayToChannel[pos]]->name);
        leadSamples[pos] = leads.Group()->leads[kDisplayToChannel[pos]]->samples;
    }
    out.Char('\n');
    int16_t row[12];
    for (int i = 0; i < exam.nSamplesPerLead; ++i) {
        for (int pos = 0; pos < 12; ++pos) {
            row[pos] = leadSamples[pos][i];
        }
        out.Row(row, 12);
    }
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvi-cli scp samples: the samples could not be written\n");
        return 1;
    }
    return 0;
}

bool ParseDate(const std::string& text, int* y, int* m, int* d) {
    return std::sscanf(text.c_str(), "%d-%d-%d", y, m, d) == 3;
}

int RunWrite(const std::vector<std::string>& args) {
    if (args.empty()) {
        Usage();
        return 2;
    }
    const std::string outPath = args[0];
    std::string csvPath, id, first, last, birth, sex, date, time;
    int language = 0;  // the code page of the file's names (1: Polish letters)
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) {
            Usage();
            return 2;
        }
        const std::string& v = args[++i];
        if (a == "--from-csv") {
            csvPath = v;
        } else if (a == "--id") {
            id = v;
        } else if (a == "--first") {
            first = v;
        } else if (a == "--last") {
            last = v;
        } else if (a == "--birth") {
            birth = v;
        } else if (a == "--sex") {
            sex = v;
        } else if (a == "--date") {
            date = v;
        } else if (a == "--time") {
            time = v;
        } else if (a == "--language") {
            language = std::atoi(v.c_str());
        } else {
            Usage();
            return 2;
        }
    }
    if (csvPath.empty()) {
        Usage();
        return 2;
    }
    std::ifstream in(csvPath);
    if (!in) {
        std::fprintf(stderr, "quorvi-cli scp write: cannot open %s\n", csvPath.c_str());
        return 1;
    }
    CLeadStorage leads(kScpMaxSamplesPerLead, 8);
    int n = 0;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line == "\r") {
            continue;
        }
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+')) {
            if (n == 0) {
                continue;  // the header row
            }
        }
        long values[8];
        int got = 0;
        std::stringstream cells(line);
        std::string cell;
        bool bad = false;
        while (std::getline(cells, cell, ',')) {
            char* end = nullptr;
            const long v = std::strtol(cell.c_str(), &end, 10);
            while (end != nullptr && (*end == ' ' || *end == '\r' || *end == '\t')) {
                ++end;
            }
            if (end == cell.c_str() || (end != nullptr && *end != 0) || v < -32768 || v > 32767 ||
                got >= 8) {
                bad = true;
                break;
            }
            values[got++] = v;
        }
        if (bad || got != 8) {
            std::fprintf(stderr,
                         "quorvi-cli scp write: %s line %d: expected eight 16-bit values "
                         "(I, II, V1 ... V6)\n",
                         csvPath.c_str(), lineNumber);
            return 1;
        }
        if (n >= kScpMaxSamplesPerLead) {
            std::fprintf(stderr, "quorvi-cli scp write: more than %d samples per lead\n",
                         kScpMaxSamplesPerLead);
            return 1;
        }
        for (int k = 0; k < 8; ++k) {
            leads.Group()->leads[k]->samples[n] = static_cast<int16_t>(values[k]);
        }
        ++n;
    }
    if (n == 0) {
        std::fprintf(stderr,
                     "quorvi-cli scp write: %s: no samples (an examination needs at least one "
                     "row of eight values)\n",
                     csvPath.c_str());
        return 1;
    }
    PatientData patient;
    vexacore::SetField(patient.szIdNumber, vexacore::FromUtf8(id));
    vexacore::SetField(patient.szFirstName, vexacore::FromUtf8(first));
    vexacore::SetField(patient.szLastName, vexacore::FromUtf8(last));
    int y = 0, m = 0, d = 0;
    if (!birth.empty()) {
        if (!ParseDate(birth, &y, &m, &d)) {
            std::fprintf(stderr, "quorvi-cli scp write: --birth wants YYYY-MM-DD\n");
            return 2;
        }
        patient.birthDate.year = y;
        patient.birthDate.month = static_cast<int8_t>(m);
        patient.birthDate.day = static_cast<int8_t>(d);
    } else {
        patient.birthDate = ARBaseDate{};
    }
    patient.nSex = sex == "M" ? 1 : (sex == "F" ? 2 : 0);
    ExamData exam;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    exam.examDate.year = local.tm_year + 1900;
    exam.examDate.month = static_cast<int8_t>(local.tm_mon + 1);
    exam.examDate.day = static_cast<int8_t>(local.tm_mday);
    exam.examTime = {static_cast<int8_t>(local.tm_hour), static_cast<int8_t>(local.tm_min),
                     static_cast<int8_t>(local.tm_sec)};
    if (!date.empty()) {
        if (!ParseDate(date, &y, &m, &d)) {
            std::fprintf(stderr, "quorvi-cli scp write: --date wants YYYY-MM-DD\n");
            return 2;
        }
        exam.examDate.year = y;
        exam.examDate.month = static_cast<int8_t>(m);
        exam.examDate.day = static_cast<int8_t>(d);
    }
    if (!time.empty()) {
        int hh = 0, mm = 0, ss = 0;
        if (std::sscanf(time.c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3) {
            std::fprintf(stderr, "quorvi-cli scp write: --time wants HH:MM:SS\n");
            return 2;
        }
        exam.examTime = {static_cast<int8_t>(hh), static_cast<int8_t>(mm), static_cast<int8_t>(ss)};
    }
    exam.nSamplesPerLead = n;
    if (WriteExamScpFile(std::filesystem::path(outPath), &exam, &patient, leads.Group(), 0, nullptr,
                         nullptr, language, local.tm_year + 1900, local.tm_mon + 1) != 1) {
        std::fprintf(stderr, "quorvi-cli scp write: cannot write %s\n", outPath.c_str());
        return 1;
    }
    JsonWriter json;
    json.BeginObject()
        .Field("file", outPath)
        .Field("samples", n)
        .Field("file_length", static_cast<int64_t>(std::filesystem::file_size(outPath)))
        .EndObject();
    std::printf("%s\n", json.Text().c_str());
    return 0;
}

}  // namespace

int RunScp(const std::vector<std::string>& args) {
    if (args.empty()) {
        Usage();
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "info") {
        return RunInfo(rest);
    }
    if (args[0] == "samples") {
        return RunSamples(rest);
    }
    if (args[0] == "write") {
        return RunWrite(rest);
    }
    Usage();
    return 2;
}

}  // namespace cli
