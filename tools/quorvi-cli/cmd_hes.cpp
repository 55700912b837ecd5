// quorvi-cli hes: the header and samples of a HES long record, and a long record written from
// a CSV of the eight recorded leads.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_common.h"
#include "hes_csv.h"
#include "json.h"
#include "text_out.h"
#include "vexacore/atomic_file.h"
#include "vexacore/conversions.h"
#include "vexacore/filters.h"
#include "vexacore/hes_file.h"
#include "vexacore/long_record.h"
#include "vexacore/messages.h"

namespace cli {

namespace {

// Inspects, exports and builds HES long records. RunHes picks one of three handlers by the first
// argument and leaves that word in args, so each handler finds its file at args[1]. The info path
// reads the header fields directly and also opens the file through CLongMData; the samples path
// walks the same reader window by window. The write path goes the other way: options fill the
// patient and examination data, these become a header, and CSV rows follow it in blocks into a
// temporary file that is renamed at the end.
const char* const kUsage =
    "usage: quorvi-cli hes info FILE [--language en|pl|fr|it]\n"
    "       quorvi-cli hes samples FILE [--from MS] [--to MS]\n"
    "       quorvi-cli hes write OUT --from-csv CSV [--id ID] [--first F] [--last L]\n"
    "                 [--birth YYYY-MM-DD] [--sex M|F] [--date YYYY-MM-DD] [--time HH:MM:SS]\n"
    "                 [--isoline N] [--lowpass N] [--mains N] [--language en|pl|fr|it]\n"
    "  info: the header (JSON); samples: the twelve leads (CSV); write: a record from eight\n"
    "  leads (CSV: I, II, V1 ... V6)\n";

int Usage(const std::string& problem) {
    return UsageError("hes", problem, kUsage);
}

int Failed(const std::string& problem) {
    return Fail("hes", problem);
}

// An 8-bit text of the file in the language's code page, as UTF-8.
std::string TextOf(const char* text, std::size_t size, int language) {
    // A field that fills its whole array has no terminator, so strnlen bounds the read, and the
    // copy supplies the terminator that the conversion gets through c_str.
    const std::string bytes(text, strnlen(text, size));
    const char16_t* wide = vexacore::ConvertToWChar(bytes.c_str(), language);
    return wide != nullptr ? vexacore::ToUtf8(wide) : std::string();
}

// Pads with zeros but never cuts: 7 at width 2 gives "07", while 123 at width 2 stays "123".
std::string Digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*d", width, value);
    return text;
}

int RunInfo(const std::vector<std::string>& args) {
    int language = 0;
    std::string problem;
    if (!LanguageOption(args, &language, &problem)) {
        return Usage(problem);
    }
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        return Usage("info needs FILE");
    }
    const std::filesystem::path path = args[1];
    std::vector<uint8_t> header;
    std::string error;
    if (!vexacore::ReadFileBytes(path, header, vexacore::kHesHeaderSize, &error)) {
        return Failed(error);
    }
    vexacore::HesHeaderFields f;
    if (vexacore::ReadHesHeader(header.data(), header.size(), &f) != 1) {
        return Failed(path.string() + ": header: " + std::to_string(header.size()) +
                      " bytes, a HES header has 1024");
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Counts frames from the file size rather than from the header, so it can be compared with
    // sample_count. The division drops an incomplete last frame, and a size that cannot be read
    // gives 0.
    const int64_t inFile =
        ec ? 0 : (static_cast<int64_t>(size) - vexacore::kHesHeaderSize) / vexacore::kHesFrameBytes;

    // The reader's own view: a file from outside the stores describes itself.
    vexacore::CLongMData data;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    // A failed open does not end the command: the header fields are still printed, and
    // first_window_loaded tells the outcome.
    const int loaded = data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr);

    CJsonWriter json = BeginRecord();
    json.Field("file", path.string())
        .Field("header_mark", f.hasMark)
        .Field("patient_id", TextOf(f.idNumber, sizeof(f.idNumber), language))
        .Field("last_name", TextOf(f.lastName, sizeof(f.lastName), language))
        .Field("first_name", TextOf(f.firstName, sizeof(f.firstName), language))
        .Field("exam_date",
               Digits(f.examYear, 4) + "-" + Digits(f.examMonth, 2) + "-" + Digits(f.examDay, 2))
        .Field("exam_time", Digits(f.examHour, 2) + ":" + Digits(f.examMinute, 2) + ":" +
                                Digits(f.examSecond, 2))
        .Field("birth_date_valid", f.birthDateValid)
        .Field("age", std::string(f.age, strnlen(f.age, sizeof(f.age))))
        .Field("sex", f.sex == 'F' ? "F" : "M")
        .Field("weight_unit", f.weightUnit)
        .Field("height_unit", f.heightUnit)
        .Field("pacemaker", f.pacemaker)
        .Field("leads", f.leadCount)
        .Field("multiplier_nv", f.multiplier)
        .Field("sampling_rate", f.samplingRate)
        .Field("sample_count", f.sampleCount)
        .Field("samples_in_file", inFile)
        .Field("duration_ms", data.TotalLength())
        .Field("first_window_loaded", loaded == 1)
        .Key("filters")
        .BeginObject()
        .Field("isoline", f.filters.highPass)
        .Field("low_pass", f.filters.lowPass)
        .Field("mains", f.filters.mains)
        .EndObject();
    // A birth date that is not a date is null, as a value not given.
    json.Key("birth_date");
    if (f.birthDateValid) {
        json.String(Digits(f.birthYear, 4) + "-" + Digits(f.birthMonth, 2) + "-" +
                    Digits(f.birthDay, 2));
    } else {
        json.Null();
    }
    GivenField(json, "weight", f.weight);
    GivenField(json, "height", f.height);
    json.EndObject();
    PrintRecord(json);
    return kExitOk;
}

// Prints the leads for a half-open time range, in milliseconds. With --from 1001 --to 1010 the
// start is lowered to 1000, want is 10 and five rows come out, for 1000 to 1008 ms.
int RunSamples(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return Usage("samples needs FILE");
    }
    std::string fromText, toText;
    // The -1 stands for no --to. It cannot come from the command line, because ParseInt is given 0
    // as its lower bound.
    long from = 0, to = -1;
    if (!hescsv::Option(args, "--from", &fromText) || !hescsv::Option(args, "--to", &toText) ||
        (!fromText.empty() && !hescsv::ParseInt(fromText, 0, INT32_MAX, &from)) ||
        (!toText.empty() && !hescsv::ParseInt(toText, 0, INT32_MAX, &to))) {
        return Usage("--from and --to take milliseconds 0-2147483647");
    }
    vexacore::CLongMData data;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    if (data.OpenHesFile(args[1], &exam, &scp, nullptr, 0, nullptr) != 1) {
        return Failed(args[1] + ": cannot open or read its first window");
    }
    const int64_t total = data.TotalLength();
    // An end past the record is cut to its length, and a start at or past the end prints the
    // heading alone.
    const int64_t end = to < 0 ? total : std::min<int64_t>(to, total);
    static const char* const kNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                           "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    CNumberWriter out;
    for (int d = 0; d < 12; ++d) {
        out.Text(d == 0 ? "" : ",");
        out.Text(kNames[d]);
    }
    out.Char('\n');
    // Chunks the window holds whole: at most 300 s from an even position, so every answer
    // starts at the chunk's first sample.
    int64_t position = from - from % 2;
    int16_t row[12];
    while (position < end) {
        const int64_t want = std::min<int64_t>(end - position, vexacore::CLongMData::kWindowLength);
        // The window is moved before Group is asked for its leads, and both steps are repeated for
        // each chunk, so no sample pointer is kept across a move.
        if (data.SetScreenData(static_cast<int>(position), static_cast<int>(want), &exam,
                               nullptr) != 1) {
            // Sends out the rows gathered from earlier chunks before the error is reported.
            out.Flush();
            return Failed(args[1] + ": window at " + std::to_string(position) +
                          " ms cannot be read");
        }
        // One row covers 2 ms, and rounding up keeps the sample at the start of an odd remainder:
        // 5 ms gives rows at 0, 2 and 4. The window's own sample count is the other limit, so the
        // copy below stays within what was loaded.
        const int64_t rows = std::min<int64_t>(exam.nSamplesPerLead, (want + 1) / 2);
        // Without this exit a window with no samples would leave position unchanged and the loop
        // would not end.
        if (rows <= 0) {
            break;
        }
        const vexacore::sig_lead_group* g = data.Group();
        const int16_t* leads[12];
        for (int d = 0; d < 12; ++d) {
            // Takes the leads in the order of kNames through the index table, since the channels
            // are stored in another order. Changing one of the two orders alone would put samples
            // under the wrong heading.
            leads[d] = g->leads[vexacore::kDisplayToChannel[d]]->samples;
        }
        for (int64_t i = 0; i < rows; ++i) {
            for (int d = 0; d < 12; ++d) {
                row[d] = leads[d][i];
            }
            out.Row(row, 12);
        }
        // A failed output ends the reading early; the Flush after the loop decides the exit code.
        if (!out.Ok()) {
            break;
        }
        // Advances by the rows really printed, not by want, so a short window is followed by one
        // that starts right after its last sample. The step is even, which keeps the position
        // even.
        position += rows * 2;
    }
    if (!out.Flush()) {
        return Failed("the samples could not be written");
    }
    return kExitOk;
}

// Checks the shape only: three numbers and ten characters in all, so "2024-3-5" is refused but
// "2024-13-05" passes. Ranges are left to the callers, which treat them differently.
bool ParseDate(const std::string& text, int* year, int* month, int* day) {
    return std::sscanf(text.c_str(), "%4d-%2d-%2d", year, month, day) == 3 && text.size() == 10;
}

// Works in an order that puts off touching the disk: the options are checked first, then the first
// block of the CSV is read, and only then is the temporary file created. A wrong option or a bad
// row in the first block therefore ends the command with nothing written.
int RunWrite(const std::vector<std::string>& args) {
    int language = 0;
    std::string problem;
    if (!LanguageOption(args, &language, &problem)) {
        return Usage(problem);
    }
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        return Usage("write needs OUT and --from-csv CSV");
    }
    std::string csv, id, first, last, birth, sex, date, time;
    const struct {
        const char* name;
        std::string* value;
    } options[] = {{"--from-csv", &csv}, {"--id", &id},   {"--first", &first}, {"--last", &last},
                   {"--birth", &birth},  {"--sex", &sex}, {"--date", &date},   {"--time", &time}};
    // Options not given leave their strings empty, which the code below takes as "keep the
    // default".
    for (const auto& o : options) {
        if (!hescsv::Option(args, o.name, o.value)) {
            return Usage(std::string(o.name) + " needs a value");
        }
    }
    if (csv.empty()) {
        return Usage("write needs --from-csv CSV");
    }
    vexacore::PatientData patient;
    vexacore::SetField(patient.szIdNumber, vexacore::FromUtf8(id));
    vexacore::SetField(patient.szFirstName, vexacore::FromUtf8(first));
    vexacore::SetField(patient.szLastName, vexacore::FromUtf8(last));
    if (!birth.empty()) {
        int y = 0, m = 0, d = 0;
        if (!ParseDate(birth, &y, &m, &d)) {
            return Usage("--birth takes YYYY-MM-DD");
        }
        patient.birthDate.year = y;
        // A month or day out of range is stored as -1 instead of being refused, so "1980-00-00"
        // keeps the year 1980 with month and day at -1. The examination date further down is
        // stricter and rejects such values.
        patient.birthDate.month = static_cast<int8_t>(m >= 1 && m <= 12 ? m : -1);
        patient.birthDate.day = static_cast<int8_t>(d >= 1 && d <= 31 ? d : -1);
    }
    if (!sex.empty()) {
        if (sex != "M" && sex != "F") {
            return Usage("--sex takes M or F");
        }
        // The stored codes are 1 for M and 2 for F; without --sex the field keeps the value
        // PatientData starts with.
        patient.nSex = sex == "F" ? 2 : 1;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The clock is read once, so the default examination time and the header's current date come
    // from the same moment.
    localtime_r(&now, &local);
    vexacore::ExamData exam;
    // A tm counts years from 1900 and months from 0, hence the two corrections.
    exam.examDate.year = local.tm_year + 1900;
    exam.examDate.month = static_cast<int8_t>(local.tm_mon + 1);
    exam.examDate.day = static_cast<int8_t>(local.tm_mday);
    exam.examTime.hour = static_cast<int8_t>(local.tm_hour);
    exam.examTime.minute = static_cast<int8_t>(local.tm_min);
    exam.examTime.second = static_cast<int8_t>(local.tm_sec);
    // Date and time are replaced separately: --date alone keeps the present time of day, and
    // --time alone keeps today's date.
    if (!date.empty()) {
        int y = 0, m = 0, d = 0;
        if (!ParseDate(date, &y, &m, &d) || m < 1 || m > 12 || d < 1 || d > 31) {
            return Usage("--date takes YYYY-MM-DD");
        }
        exam.examDate.year = y;
        exam.examDate.month = static_cast<int8_t>(m);
        exam.examDate.day = static_cast<int8_t>(d);
    }
    if (!time.empty()) {
        int h = 0, mi = 0, s = 0;
        if (std::sscanf(time.c_str(), "%2d:%2d:%2d", &h, &mi, &s) != 3 || time.size() != 8 ||
            h > 23 || mi > 59 || s > 59) {
            return Usage("--time takes HH:MM:SS");
        }
        exam.examTime.hour = static_cast<int8_t>(h);
        exam.examTime.minute = static_cast<int8_t>(mi);
        exam.examTime.second = static_cast<int8_t>(s);
    }
    // Type 11 is the one the record command reports as "long". The rate of 500 per second must
    // agree with the CSV, and the duration printed at the end, two milliseconds a row, rests on
    // it.
    exam.nExamType = 11;
    exam.nLongRecord = 1;
    exam.nAmplitudeMultiplier = 500;
    exam.nSampleInterval = 2000;
    exam.nSamplingRate = 500;
    exam.filters = vexacore::DefaultFilterSettings();
    struct Setting {
        const char* option;
        uint16_t* field;
    };
    for (const Setting s :
         {Setting{"--isoline", &exam.filters.highPass}, Setting{"--lowpass", &exam.filters.lowPass},
          Setting{"--mains", &exam.filters.mains}}) {
        std::string text;
        long value = 0;
        if (!hescsv::Option(args, s.option, &text) ||
            (!text.empty() && !hescsv::ParseInt(text, 0, 65535, &value))) {
            return Usage(std::string(s.option) + " takes a number 0-65535");
        }
        if (!text.empty()) {
            *s.field = static_cast<uint16_t>(value);
        }
    }

    // The CSV is read as it is written: one block of frames in memory, whatever its length.
    // The record is written beside OUT and put in its place once it is whole, so a CSV that
    // fails half-way leaves no file (and an older OUT as it was).
    hescsv::CRowReader reader;
    std::string error;
    if (!reader.Open(csv, 8, &error)) {
        return Failed(error);
    }
    constexpr std::size_t kBlock = 50000;
    // Room for 50000 rows of eight 16-bit values, 800000 bytes, which is 100 s of recording.
    std::vector<int16_t> block(kBlock * 8);
    std::size_t held = 0;
    int got = 0;
    // The test of held comes first, so a full block stops the loop before the reader is asked for
    // a row that would have no place. Next gives 1 for a row and a negative value for an error;
    // anything else ends the input.
    while (held < kBlock && (got = reader.Next(&block[held * 8], &error)) == 1) {
        ++held;
    }
    if (got < 0) {
        return Failed(error);
    }
    if (held == 0) {
        return Failed(csv + ": no samples (a record needs at least one row of eight values)");
    }
    vexacore::ecg_scp_data scp;
    // The scp data is filled from the patient before the header is built, because BuildHesHeader
    // takes both.
    vexacore::CopyPatientDataToScp(&patient, &scp, language);
    vexacore::DateTimeParts today;
    today.year = local.tm_year + 1900;
    today.month = local.tm_mon + 1;
    today.day = local.tm_mday;
    uint8_t header[vexacore::kHesHeaderSize];
    vexacore::BuildHesHeader(&patient, header, 1, &exam, &scp, today, language);

    const std::filesystem::path out = args[1];
    std::filesystem::path partial = out;
    // Appends to the name without a separator: "a.hes" becomes "a.hes.writing" in the same folder,
    // so the rename below stays within one directory.
    partial += ".writing";
    std::error_code ec;
    // Every failure from here on must go through this helper, or the temporary file would be left
    // behind.
    auto fail = [&](const std::string& why) {
        std::filesystem::remove(partial, ec);
        return Failed(why);
    };
    int64_t rows = 0;
    {
        // The inner scope destroys the writer before the rename, so the file is no longer being
        // written when it takes its final name.
        vexacore::CHesFileWriter writer;
        if (writer.Create(partial, header, &error) != 1) {
            return fail(error);
        }
        // Each pass writes the block already in memory and then refills it, so the first pass uses
        // the rows read before the file existed. A CSV of 120000 rows goes out as 50000, 50000 and
        // 20000, and a refill that yields no row ends the loop.
        while (held > 0) {
            rows += static_cast<int64_t>(held);
            // The total is checked before the block is appended, so rows beyond the limit are not
            // written.
            if (rows > vexacore::kHesMaxSamples) {
                return fail(csv + ": too many rows for one record");
            }
            if (writer.AppendFrames(block.data(), static_cast<int>(held)) != 1) {
                return fail(args[1] + ": write failed");
            }
            held = 0;
            while (held < kBlock && (got = reader.Next(&block[held * 8], &error)) == 1) {
                ++held;
            }
            if (got < 0) {
                return fail(error);
            }
        }
        if (writer.Finish(&error) != 1) {
            return fail(error);
        }
    }
    // An OUT that a recording still holds is not replaced under it.
    const int existing = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock is tried without waiting. If it is gained, the descriptor stays open until after
    // the rename, so the lock is held while OUT is replaced. When open gives no descriptor, as for
    // an OUT that does not exist yet, the test is skipped.
    if (existing >= 0 && ::flock(existing, LOCK_EX | LOCK_NB) != 0) {
        ::close(existing);
        return fail(args[1] + " is in use");
    }
    std::filesystem::rename(partial, out, ec);
    if (existing >= 0) {
        ::close(existing);
    }
    if (ec) {
        // The message is put together before the helper runs, which matters because its remove
        // call overwrites the same ec.
        return fail(args[1] + ": " + ec.message());
    }
    CJsonWriter json = BeginRecord();
    json.Field("file", args[1]).Field("samples", rows).Field("duration_ms", rows * 2).EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace

const char* HesHelp() {
    return kUsage;
}

int RunHes(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage("hes needs info, samples or write");
    }
    if (args[0] == "info") {
        return RunInfo(args);
    }
    if (args[0] == "samples") {
        return RunSamples(args);
    }
    if (args[0] == "write") {
        return RunWrite(args);
    }
    return Usage("unknown hes command '" + args[0] + "'");
}

}  // namespace cli
