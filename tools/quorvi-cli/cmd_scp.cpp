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

#include "cli_common.h"
#include "json.h"
#include "text_out.h"
#include "vexacore/conversions.h"
#include "vexacore/leads.h"
#include "vexacore/messages.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace cli {
namespace {

// Samples reserved per lead when reading, for info and samples. Writing uses the format's own
// limit, kScpMaxSamplesPerLead, instead.
constexpr int kLeadCapacity = 150000;

// Text in the file is 8-bit and its meaning depends on the code page, so the language decides
// which letters come out. JSON needs UTF-8, hence the second conversion.
std::string Text8(const char* text, int language) {
    return vexacore::ToUtf8(vexacore::ConvertToWChar(text, language));
}

const char* const kUsage =
    "usage: quorvi-cli scp info FILE [--language en|pl|fr|it]\n"
    "       quorvi-cli scp samples FILE\n"
    "       quorvi-cli scp write OUT --from-csv CSV [--id ID --first F --last L\n"
    "                 --birth YYYY-MM-DD --sex M|F --date YYYY-MM-DD --time HH:MM:SS\n"
    "                 --language en|pl|fr|it]\n"
    "  info: what the reader finds (JSON), with every CRC check; samples: the twelve leads\n"
    "  (CSV, display order); write: a new file from eight leads (CSV: I, II, V1 ... V6)\n";

// The command name is a parameter because info, samples, write and the dispatcher share this one
// text but report under their own names.
int Usage(const char* command, const std::string& problem) {
    return UsageError(command, problem, kUsage);
}

// A date as YYYY-MM-DD, or null when it was not given.
void DateField(CJsonWriter& json, const char* key, int year, int month, int day) {
    // A zero or out-of-range part makes the whole date null, so a reader of the JSON does not meet
    // a value such as 1980-00-00.
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31) {
        json.Key(key).Null();
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
    json.Field(key, text);
}

// What the reader found of the file itself: its length, CRC and sections.
void FileReport(CJsonWriter& json, const vexacore::ScpReadReport& r) {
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
        // A section that is absent has no CRC to judge, so the field is left out; writing false
        // would look like damage.
        if (s.bPresent) {
            json.Field("crc_ok", s.bCrcOk);
        }
        if (!s.note.empty()) {
            json.Field("note", s.note);
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("warnings").BeginArray();
    for (const auto& w : r.warnings) {
        json.String(w);
    }
    json.EndArray();
}

// Codes 1 and 2 are the same ones RunWrite stores for M and F. Any code not listed gives an empty
// string.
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

// Reads the file into lead storage and two structures, then writes one JSON record from them and
// from the reader's report. The order of calls on json matters, since each Begin must be closed by
// its End before the next sibling key.
int RunInfo(const std::vector<std::string>& args) {
    constexpr const char* kCommand = "scp info";
    int language = 0;
    std::string problem;
    // The language is picked out of the arguments first; the loop below only has to step over the
    // option and its value.
    if (!LanguageOption(args, &language, &problem)) {
        return Usage(kCommand, problem);
    }
    std::string file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--language") {
            ++i;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return Usage(kCommand, "unknown option '" + args[i] + "'");
        } else if (file.empty()) {
            file = args[i];
        } else {
            return Usage(kCommand, "one FILE only");
        }
    }
    if (file.empty()) {
        return Usage(kCommand, "info needs FILE");
    }
    vexacore::CLeadStorage leads(kLeadCapacity);
    // The reader writes samples into the group owned by leads, so leads must be declared first and
    // outlive it. LeadsAreZero comes before the read so that channels the file does not fill hold
    // zeros.
    vexacore::CEcgScpData reader(leads.Group());
    reader.LeadsAreZero();
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    const int result = reader.ReadScpFile(std::filesystem::path(file), &exam, &scp);
    // A reference into the reader, valid on failure too, where it supplies the error text and the
    // sections found so far.
    const vexacore::ScpReadReport& r = reader.LastReport();
    if (result != 1) {
        // Refused: the reason and what was found of the file, never a record of zeros.
        return Fail(kCommand, file + ": " + (r.error.empty() ? "cannot be read" : r.error),
                    kExitFailed, [&](CJsonWriter& json) {
                        json.Field("file", file).Field("read_result", result);
                        // With no bytes read there is no length, CRC or section to describe, so
                        // only the file name and the read result are given.
                        if (r.bytesRead > 0) {
                            FileReport(json, r);
                        }
                    });
    }
    CJsonWriter json = BeginRecord();
    json.Field("file", file);
    FileReport(json, r);
    json.Key("patient")
        .BeginObject()
        .Field("last_name", Text8(scp.lastName, language))
        .Field("first_name", Text8(scp.firstName, language))
        .Field("id", Text8(scp.idNumber, language))
        .Field("second_last_name", Text8(scp.secondLastName, language));
    DateField(json, "birth_date", scp.BirthYear(), scp.birthDate[2], scp.birthDate[3]);
    GivenField(json, "height", scp.height);
    GivenField(json, "weight", scp.weight);
    json.Field("sex", SexName(scp.sex)).EndObject();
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
    // Leads are stored by channel, and kDisplayToChannel gives the channel for each display
    // position. The same mapping is used for the CSV columns in RunSamples, so both outputs agree.
    for (int pos = 0; pos < 12; ++pos) {
        json.String(leads.Group()->leads[vexacore::kDisplayToChannel[pos]]->name);
    }
    json.EndArray();
    // The measurements object stays open through the qrs, spikes and leads arrays. Its own "leads"
    // key therefore does not clash with the list of lead names above, which sits at the top level.
    const vexacore::section7& g = scp.globalMeasurements;
    json.Key("measurements")
        .BeginObject()
        .MeasuredField("average_rr", g.averageRR)
        .MeasuredField("average_pp", g.averagePP)
        .MeasuredField("ventricular_rate", g.ventricularRate)
        .MeasuredField("atrial_rate", g.atrialRate)
        .MeasuredField("qtc", g.QTc);
    json.Key("qrs").BeginArray();
    for (const auto& q : g.qrs) {
        json.BeginObject()
            .MeasuredField("p_onset", q.pOnset)
            .MeasuredField("p_offset", q.pOffset)
            .MeasuredField("qrs_onset", q.qrsOnset)
            .MeasuredField("qrs_offset", q.qrsOffset)
            .MeasuredField("t_offset", q.tOffset)
            .MeasuredField("p_axis", q.pAxis)
            .MeasuredField("qrs_axis", q.qrsAxis)
            .MeasuredField("t_axis", q.tAxis)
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
        // byteLength counts bytes and the values are 16 bits wide, so a length of 20 gives 10
        // values.
        for (int v = 0; v < f.byteLength / 2; ++v) {
            json.Measured(f.values[v]);
        }
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject();
    // The field has a fixed size and may be filled to its last byte without a terminator; strnlen
    // stops at the field's end where strlen would read on.
    json.Field("analysis_revision",
               std::string(scp.analysisRevision,
                           ::strnlen(scp.analysisRevision, sizeof(scp.analysisRevision))))
        .Field("report_confirmed", scp.statements.reportType == 1)
        .Field("reference_beats", scp.refBeatLength);
    json.Key("statements").BeginArray();
    // Statement text is stored in the file's code page like the names, so it takes the same
    // conversion.
    for (const auto& s : scp.statements.statements) {
        json.String(Text8(s.text.c_str(), language));
    }
    json.EndArray().EndObject();
    PrintRecord(json);
    return kExitOk;
}

// Prints a header row with the lead names, then one row per sample with twelve integers. The
// output is plain CSV on success, with no JSON record, so that it can be piped on.
int RunSamples(const std::vector<std::string>& args) {
    constexpr const char* kCommand = "scp samples";
    if (args.size() != 1) {
        return Usage(kCommand, "samples takes one FILE");
    }
    vexacore::CLeadStorage leads(kLeadCapacity);
    vexacore::CEcgScpData reader(leads.Group());
    // Clears the channels before reading, as in RunInfo, so a lead the file lacks prints as zeros.
    reader.LeadsAreZero();
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    if (reader.ReadScpFile(std::filesystem::path(args[0]), &exam, &scp) != 1) {
        return Fail(kCommand, args[0] + ": " + reader.LastReport().error);
    }
    CNumberWriter out;
    // The twelve sample pointers are looked up once here; they point into leads, so the inner loop
    // needs no channel mapping for each value.
    const int16_t* leadSamples[12];
    for (int pos = 0; pos < 12; ++pos) {
        out.Text(pos == 0 ? "" : ",");
        out.Text(leads.Group()->leads[vexacore::kDisplayToChannel[pos]]->name);
        leadSamples[pos] = leads.Group()->leads[vexacore::kDisplayToChannel[pos]]->samples;
    }
    out.Char('\n');
    int16_t row[12];
    // The samples lie lead by lead in memory while CSV wants them side by side, so each row
    // gathers index i from all twelve leads.
    for (int i = 0; i < exam.nSamplesPerLead; ++i) {
        for (int pos = 0; pos < 12; ++pos) {
            row[pos] = leadSamples[pos][i];
        }
        out.Row(row, 12);
    }
    // Output is buffered by the writer, so a full disk or closed pipe may show up only at this
    // last flush. Without the test the command would report success for a cut-off file.
    if (!out.Flush()) {
        return Fail(kCommand, "the samples could not be written");
    }
    return kExitOk;
}

// True when sscanf fills all three numbers: "2024-05-17" gives three, "2024-05" only two and is
// refused. Leading zeros are not required.
bool ParseDate(const std::string& text, int* y, int* m, int* d) {
    return std::sscanf(text.c_str(), "%d-%d-%d", y, m, d) == 3;
}

// Checks all options, reads the CSV completely into lead storage, then fills the patient and
// examination and writes the file. Nothing is written to OUT before the CSV has been accepted as a
// whole.
int RunWrite(const std::vector<std::string>& args) {
    constexpr const char* kCommand = "scp write";
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        return Usage(kCommand, "write needs OUT");
    }
    const std::string outPath = args[0];
    std::string csvPath, id, first, last, birth, sex, date, time;
    int language = 0;  // the code page of the file's names (1: Polish letters)
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option of write takes a value, so this can be tested before the name is looked at.
        if (i + 1 >= args.size()) {
            return Usage(kCommand, "option " + a + " needs a value");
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
            if (!ParseLanguage(v, &language)) {
                return Usage(kCommand, "--language takes en, pl, fr or it (or 0-3)");
            }
        } else {
            return Usage(kCommand, "unknown option '" + a + "'");
        }
    }
    if (csvPath.empty()) {
        return Usage(kCommand, "write needs --from-csv CSV");
    }
    std::ifstream in(csvPath);
    if (!in) {
        return Fail(kCommand, "cannot open " + csvPath);
    }
    // Eight channels are enough: the CSV holds I, II and V1 to V6, and its columns go to channels
    // 0 to 7 in that order.
    vexacore::CLeadStorage leads(vexacore::kScpMaxSamplesPerLead, 8);
    int n = 0;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in an error message matches what
        // an editor shows.
        ++lineNumber;
        // A file with CRLF line ends leaves a lone carriage return on blank lines, because getline
        // removes only the line feed.
        if (line.empty() || line == "\r") {
            continue;
        }
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        // A line that starts with something other than a digit or sign is skipped only while no
        // sample has been read, which also allows several heading lines. After the first sample it
        // falls through to the parser below and is refused as a bad row.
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
            // Steps over blanks and the carriage return of a CRLF file, which stays attached to
            // the eighth value. What then remains must be the end of the cell, so "12x" is
            // refused.
            while (end != nullptr && (*end == ' ' || *end == '\r' || *end == '\t')) {
                ++end;
            }
            // The end pointer still at the start of the cell means no number was found, as in
            // "1,,3". The got >= 8 test must come before the value is stored, or a ninth column
            // would be written past the end of values.
            if (end == cell.c_str() || (end != nullptr && *end != 0) || v < -32768 || v > 32767 ||
                got >= 8) {
                bad = true;
                break;
            }
            values[got++] = v;
        }
        // Short rows are refused as well as bad ones, so the eight leads always have the same
        // number of samples.
        if (bad || got != 8) {
            return Fail(kCommand, csvPath + " line " + std::to_string(lineNumber) +
                                      ": expected eight 16-bit values (I, II, V1 ... V6)");
        }
        // Tested before the samples are stored, since n is the index written next and the storage
        // ends at this limit.
        if (n >= vexacore::kScpMaxSamplesPerLead) {
            return Fail(kCommand, "more than " + std::to_string(vexacore::kScpMaxSamplesPerLead) +
                                      " samples per lead");
        }
        // The narrowing is exact because each value was checked to lie in -32768 to 32767.
        for (int k = 0; k < 8; ++k) {
            leads.Group()->leads[k]->samples[n] = static_cast<int16_t>(values[k]);
        }
        ++n;
    }
    if (n == 0) {
        return Fail(kCommand, csvPath +
                                  ": no samples (an examination needs at least one row of eight "
                                  "values)");
    }
    vexacore::PatientData patient;
    // Command-line text is taken as UTF-8 and held as UTF-16 here; the language passed to
    // WriteExamScpFile concerns the file's 8-bit names.
    vexacore::SetField(patient.szIdNumber, vexacore::FromUtf8(id));
    vexacore::SetField(patient.szFirstName, vexacore::FromUtf8(first));
    vexacore::SetField(patient.szLastName, vexacore::FromUtf8(last));
    int y = 0, m = 0, d = 0;
    if (!birth.empty()) {
        if (!ParseDate(birth, &y, &m, &d)) {
            return Usage(kCommand, "--birth wants YYYY-MM-DD");
        }
        patient.birthDate.year = y;
        patient.birthDate.month = static_cast<int8_t>(m);
        patient.birthDate.day = static_cast<int8_t>(d);
    } else {
        patient.birthDate = vexacore::ARBaseDate{};
    }
    // Any text other than exactly "M" or "F", including none, is stored as 0.
    patient.nSex = sex == "M" ? 1 : (sex == "F" ? 2 : 0);
    vexacore::ExamData exam;
    // The current local time is the default for the acquisition. --date and --time replace their
    // halves separately, so a date alone keeps the present time of day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 become 2024 and 5.
    exam.examDate.year = local.tm_year + 1900;
    exam.examDate.month = static_cast<int8_t>(local.tm_mon + 1);
    exam.examDate.day = static_cast<int8_t>(local.tm_mday);
    exam.examTime = {static_cast<int8_t>(local.tm_hour), static_cast<int8_t>(local.tm_min),
                     static_cast<int8_t>(local.tm_sec)};
    if (!date.empty()) {
        if (!ParseDate(date, &y, &m, &d)) {
            return Usage(kCommand, "--date wants YYYY-MM-DD");
        }
        exam.examDate.year = y;
        exam.examDate.month = static_cast<int8_t>(m);
        exam.examDate.day = static_cast<int8_t>(d);
    }
    if (!time.empty()) {
        int hh = 0, mm = 0, ss = 0;
        // All three numbers are needed, so "10:30" without seconds is a usage error.
        if (std::sscanf(time.c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3) {
            return Usage(kCommand, "--time wants HH:MM:SS");
        }
        exam.examTime = {static_cast<int8_t>(hh), static_cast<int8_t>(mm), static_cast<int8_t>(ss)};
    }
    exam.nSamplesPerLead = n;
    // The last two arguments are the year and month of the present day, taken from local, even
    // when --date set another acquisition date.
    if (vexacore::WriteExamScpFile(std::filesystem::path(outPath), &exam, &patient, leads.Group(),
                                   0, nullptr, nullptr, language, local.tm_year + 1900,
                                   local.tm_mon + 1) != 1) {
        return Fail(kCommand, "cannot write " + outPath);
    }
    // Reached only after a successful write; file_length is asked of the file system, so it gives
    // the real size of the finished file.
    CJsonWriter json = BeginRecord();
    json.Field("file", outPath)
        .Field("samples", n)
        .Field("file_length", static_cast<int64_t>(std::filesystem::file_size(outPath)))
        .EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace

const char* ScpHelp() {
    return kUsage;
}

int RunScp(const std::vector<std::string>& args) {
    // This test must come before rest is built, because begin() + 1 on an empty vector is
    // undefined.
    if (args.empty()) {
        return Usage("scp", "scp needs info, samples or write");
    }
    // Drops the command word, so each of the three functions sees its own first argument at index
    // 0.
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
    return Usage("scp", "unknown scp command '" + args[0] + "'");
}

}  // namespace cli
