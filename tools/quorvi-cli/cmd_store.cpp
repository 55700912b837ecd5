// quorvi-cli store: folder stores for scripting and maintenance. Every change goes through the
// library's patient and examination bases and rewrites the tables as the program does.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "json.h"
#include "services/store/store_operations.h"
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"
#include "vexacore/patient_base.h"
#include "vexacore/table_file.h"

namespace cli {
namespace {

// Runs one store command per call: RunStore picks a handler by the first argument, and the handler
// checks its command line in full before it touches the folder. The handlers that work on an
// existing store then go through OpenStore, which builds the two bases, links them and opens their
// tables. A command that succeeds prints one JSON record; one that does not ends in Usage for a
// bad command line or in Failed for a problem with the store. Trace lines from the library collect
// in one static list, which OpenStore empties on success and WithTraces appends to failure
// messages.
const char* const kStoreUsage =
    "usage: quorvi-cli store init DIR\n"
    "       quorvi-cli store add-patient DIR --id ID --first F --last L [--birth YYYY-MM-DD]\n"
    "                                    [--sex M|F|-] [--height CM] [--weight KG]\n"
    "       quorvi-cli store add-exam DIR --patient N --date YYYY-MM-DD --time HH:MM:SS\n"
    "                                 --duration MS\n"
    "       quorvi-cli store remove-patient DIR N\n"
    "       quorvi-cli store remove-exam DIR M\n"
    "       quorvi-cli store dump DIR\n";

int Usage(const std::string& problem) {
    return UsageError("store", problem, kStoreUsage);
}

// For a well-formed command that the store could not carry out; a bad command line goes to Usage
// instead, which also gets the usage text.
int Failed(const std::string& problem) {
    return Fail("store", problem);
}

// Both bounds are inclusive. The whole text has to be a number: for "12x" from_chars stops at the
// x, so end is not the end of the text and the result is empty. Empty text and values too big for
// long long come back as an error in ec.
std::optional<long long> ParseInteger(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// "a-b-c" or "a:b:c" as three numbers.
std::optional<std::vector<long long>> ParseTriple(const std::string& text, char separator) {
    std::vector<long long> parts;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part takes all that is left, so a surplus separator ends up inside it and
        // fails as a number: "2024-05-06-7" gives "2024", "05" and "06-7".
        const std::size_t end = i < 2 ? text.find(separator, start) : text.size();
        if (end == std::string::npos) {
            return std::nullopt;
        }
        // The lower bound of 0 refuses negative parts, so callers need to test only the limits
        // that are tighter than 0-9999. Leading zeros are optional: "2024-5-6" gives 2024, 5 and
        // 6.
        const auto value = ParseInteger(text.substr(start, end - start), 0, 9999);
        if (!value) {
            return std::nullopt;
        }
        parts.push_back(*value);
        // Steps over the separator. When the text ends with it, start equals the text size, where
        // substr still returns an empty string, and ParseInteger refuses that.
        start = end + 1;
    }
    return parts;
}

std::optional<vexacore::ARBaseDate> ParseDate(const std::string& text) {
    const auto parts = ParseTriple(text, '-');
    // The empty result has to be tested first because the other operands read the parts. The month
    // and day limits also keep the casts to int8_t below free of loss.
    if (!parts || (*parts)[1] < 1 || (*parts)[1] > 12 || (*parts)[2] < 1 || (*parts)[2] > 31) {
        return std::nullopt;
    }
    vexacore::ARBaseDate date;
    date.year = static_cast<int32_t>((*parts)[0]);
    date.month = static_cast<int8_t>((*parts)[1]);
    date.day = static_cast<int8_t>((*parts)[2]);
    return date;
}

std::optional<vexacore::ARBaseTime> ParseTime(const std::string& text) {
    const auto parts = ParseTriple(text, ':');
    // Upper limits are enough here, since ParseTriple lets no negative part through. 23:59:59 is
    // the latest time accepted.
    if (!parts || (*parts)[0] > 23 || (*parts)[1] > 59 || (*parts)[2] > 59) {
        return std::nullopt;
    }
    return vexacore::ARBaseTime{static_cast<int8_t>((*parts)[0]), static_cast<int8_t>((*parts)[1]),
                                static_cast<int8_t>((*parts)[2])};
}

// --name value pairs after the folder. false (with the problem) on an unknown or repeated
// option or a missing value.
bool ParseOptions(const std::vector<std::string>& args, std::size_t from,
                  const std::vector<std::string>& known, std::map<std::string, std::string>& out,
                  std::string& problem) {
    // Names and values alternate, so the index moves by two. A value is taken whatever it looks
    // like, which is what lets "--sex -" through.
    for (std::size_t i = from; i < args.size(); i += 2) {
        const std::string& name = args[i];
        bool isKnown = false;
        for (const std::string& k : known) {
            isKnown = isKnown || k == name;
        }
        if (!isKnown) {
            problem = "unknown option '" + name + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            problem = "option " + name + " needs a value";
            return false;
        }
        // emplace leaves an existing entry alone and returns false in second, so a repeat is
        // noticed without a separate lookup.
        if (!out.emplace(name, args[i + 1]).second) {
            problem = "option " + name + " given twice";
            return false;
        }
    }
    return true;
}

// The library's traces of the current command, shown when it fails.
std::vector<std::string>& Traces() {
    // Built on first use and kept for the life of the process, so the trace callback and
    // WithTraces reach the same list without passing it around.
    static std::vector<std::string> s_lines;
    return s_lines;
}

// Adds each trace on its own indented line and leaves the list as it was.
std::string WithTraces(std::string problem) {
    for (const std::string& line : Traces()) {
        problem += "\n  " + line;
    }
    return problem;
}

// An open folder store.
struct Store {
    // The bases live on the heap, so moving a Store does not move them, and the raw address of the
    // examination base that OpenStore hands to pPatients stays right.
    std::unique_ptr<vexacore::CPatientBaseLocal> pPatients;
    std::unique_ptr<vexacore::CExamBaseLocal> pExams;
    std::filesystem::path folder;
};

// On failure the result is empty and problem holds the full message; on success problem is left
// alone.
std::optional<Store> OpenStore(const std::string& dir, std::string& problem) {
    Store store;
    store.folder = std::filesystem::path(dir);
    std::error_code ec;
    // With the error_code overload a path that cannot be queried counts as not being a folder, and
    // nothing is thrown.
    if (!std::filesystem::is_directory(store.folder, ec)) {
        problem = "'" + dir + "' is not a folder";
        return std::nullopt;
    }
    const std::u16string location = store.folder.u16string();
    store.pPatients = std::make_unique<vexacore::CPatientBaseLocal>(nullptr, false);
    store.pExams = std::make_unique<vexacore::CExamBaseLocal>(nullptr);
    store.pPatients->SetExamBasePtr(store.pExams.get());
    // OpenDB reports success as exactly 1; any other value ends the command here.
    if (store.pPatients->OpenDB(location, 0) != 1) {
        problem = WithTraces("the store in '" + dir + "' does not open (patient table " +
                             vexacore::kPatientTableFileName + ")");
        // The backup is mentioned only if the table itself was refused and the backup is sound. It
        // is named for the user; this function does not copy it back.
        if (store.pPatients->TableRefused() && store.pPatients->BackupSound()) {
            problem += "\n  its weekly backup " + store.pPatients->BackupPath().string() +
                       " is sound; the damaged table is left as it is";
        }
        return std::nullopt;
    }
    // A store whose examination table was never written has no examinations yet; one that
    // holds examination folders without it is refused.
    if (store.pExams->OpenDB(location, 0) != 1 && store.pExams->TableRefused()) {
        problem = WithTraces("the store in '" + dir + "' does not open (examination table " +
                             vexacore::kExamTableFileName + ")");
        if (store.pExams->BackupSound()) {
            problem += "\n  its weekly backup " + store.pExams->BackupPath().string() +
                       " is sound; the damaged table is left as it is";
        }
        return std::nullopt;
    }
    // Opening may leave traces even when it succeeds, for example when the examination table did
    // not open but was not refused. Dropping them means a later failure shows only the lines of
    // the change itself.
    Traces().clear();
    return store;
}

// What went wrong with a table write, with the library's traces.
std::string TableProblem(const std::string& table, int result) {
    // A full table gets its own wording; every other result shares the second message.
    return WithTraces(result == vexacore::kTableTooLarge
                          ? "the " + table + " table is full; nothing was written"
                          : "the " + table + " table could not be written; it is unchanged");
}

// The write result is used only for the two steps that write a table. The default branch takes
// every step without a case of its own and words it as a failure to remove examinations.
std::string DeleteProblem(const CStoreChange& change) {
    switch (change.eFailed) {
        case EStoreStep::kWriteExams:
            return TableProblem("examination", change.nWriteResult);
        case EStoreStep::kWritePatients:
            return TableProblem("patient", change.nWriteResult);
        case EStoreStep::kRemovePatient:
            return WithTraces("the patient could not be removed");
        default:
            return WithTraces("the examinations could not be removed");
    }
}

// True only for a result of 1; problem is set only when the write fails.
bool WritePatients(Store& store, std::string& problem) {
    const int result = store.pPatients->UpdateDBFile();
    if (result != 1) {
        problem = TableProblem("patient", result);
    }
    return result == 1;
}

// Same contract as WritePatients. AddExam needs it because it calls the examination base directly,
// while the other changes go through store operations that report their own write step.
bool WriteExams(Store& store, std::string& problem) {
    const int result = store.pExams->UpdateDBFile();
    if (result != 1) {
        problem = TableProblem("examination", result);
    }
    return result == 1;
}

int Init(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return Usage("init takes one folder");
    }
    const std::filesystem::path folder(args[1]);
    std::error_code ec;
    // The return value is ignored because it is also false when the folder already exists. The
    // is_directory test that follows decides.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        return Failed("cannot make the folder '" + args[1] + "'");
    }
    // Either table alone is enough to refuse, so init does not overwrite half a store.
    if (std::filesystem::exists(folder / vexacore::kPatientTableFileName, ec) ||
        std::filesystem::exists(folder / vexacore::kExamTableFileName, ec)) {
        return Failed("'" + args[1] + "' already holds a store; nothing was changed");
    }
    Store store;
    store.pPatients = std::make_unique<vexacore::CPatientBaseLocal>(nullptr, false);
    store.pExams = std::make_unique<vexacore::CExamBaseLocal>(nullptr);
    // OpenDB is what receives the folder in OpenStore. It is not called here, as there are no
    // tables to open yet, so both locations are set by hand before the first write.
    store.pPatients->m_szLocation = folder.u16string();
    store.pExams->m_szLocation = folder.u16string();
    std::string problem;
    // The second write is tried only if the first succeeded, and problem then describes the one
    // that failed.
    if (!WritePatients(store, problem) || !WriteExams(store, problem)) {
        return Failed(problem);
    }
    CJsonWriter json = BeginRecord();
    json.Field("store", args[1]).Field("patients", 0).Field("exams", 0).EndObject();
    PrintRecord(json);
    return kExitOk;
}

// Length is counted in UTF-16 units after conversion, not in bytes: "é" is two bytes in UTF-8 but
// counts as one, while a character outside the basic plane counts as two. Text that is too long is
// refused rather than cut, and the field is left untouched.
bool SetText(char16_t* field, std::size_t capacity, const std::string& value, const char* option,
             std::string& problem) {
    const std::u16string text = vexacore::FromUtf8(value);
    if (text.size() > capacity) {
        problem =
            std::string(option) + " is longer than " + std::to_string(capacity) + " characters";
        return false;
    }
    vexacore::SetField(field, capacity, text);
    return true;
}

int AddPatient(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return Usage("add-patient needs a folder");
    }
    std::map<std::string, std::string> options;
    std::string problem;
    if (!ParseOptions(args, 2,
                      {"--id", "--first", "--last", "--birth", "--sex", "--height", "--weight"},
                      options, problem)) {
        return Usage(problem);
    }
    // Checked before the values are read with operator[], which would quietly insert an empty
    // string for a missing name.
    for (const char* required : {"--id", "--first", "--last"}) {
        if (options.count(required) == 0) {
            return Usage(std::string("add-patient needs ") + required);
        }
    }
    vexacore::PatientData patient;
    if (!SetText(patient.szIdNumber, 50, options["--id"], "--id", problem) ||
        !SetText(patient.szFirstName, 50, options["--first"], "--first", problem) ||
        !SetText(patient.szLastName, 50, options["--last"], "--last", problem)) {
        return Usage(problem);
    }
    // Without --birth the record keeps this value-initialised date.
    patient.birthDate = vexacore::ARBaseDate{};
    if (options.count("--birth") != 0) {
        const auto date = ParseDate(options["--birth"]);
        if (!date) {
            return Usage("--birth must be YYYY-MM-DD");
        }
        patient.birthDate = *date;
    }
    // Without --sex the field keeps the default of PatientData. dump prints the stored number, not
    // the letter: 1 for M, 2 for F and 0 for "-".
    if (options.count("--sex") != 0) {
        const std::string& sex = options["--sex"];
        if (sex == "M") {
            patient.nSex = 1;
        } else if (sex == "F") {
            patient.nSex = 2;
        } else if (sex == "-") {
            patient.nSex = 0;
        } else {
            return Usage("--sex must be M, F or -");
        }
    }
    // Pairs each option with the address of its field in patient, so one loop serves both. The
    // fields are int16_t, hence the 32767 limit: 40000 is refused instead of wrapping in the cast.
    for (const auto& [option, member] :
         {std::pair<const char*, int16_t*>{"--height", &patient.nHeight},
          std::pair<const char*, int16_t*>{"--weight", &patient.nWeight}}) {
        if (options.count(option) != 0) {
            const auto value = ParseInteger(options[option], 0, 32767);
            if (!value) {
                return Usage(std::string(option) + " must be a whole number 0-32767");
            }
            *member = static_cast<int16_t>(*value);
        }
    }
    auto store = OpenStore(args[1], problem);
    if (!store) {
        return Failed(problem);
    }
    // This operation includes the table write, so WritePatients is not called. The record goes in
    // by address, and the number printed below is read from it afterwards.
    const CStoreChange change = AddPatientToStore(*store->pPatients, &patient);
    if (!change.Done()) {
        return Failed(change.eFailed == EStoreStep::kWritePatients
                          ? TableProblem("patient", change.nWriteResult)
                          : WithTraces("the patient could not be added"));
    }
    CJsonWriter json = BeginRecord();
    json.Field("patient", patient.nPatientID).EndObject();
    PrintRecord(json);
    return kExitOk;
}

int AddExam(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return Usage("add-exam needs a folder");
    }
    std::map<std::string, std::string> options;
    std::string problem;
    if (!ParseOptions(args, 2, {"--patient", "--date", "--time", "--duration"}, options, problem)) {
        return Usage(problem);
    }
    for (const char* required : {"--patient", "--date", "--time", "--duration"}) {
        if (options.count(required) == 0) {
            return Usage(std::string("add-exam needs ") + required);
        }
    }
    // All four values are parsed first and then reported in order, so only the first bad one is
    // named. The INT32_MAX bounds make the later casts to int lossless, and a duration of 0 is
    // refused because the range starts at 1.
    const auto patient = ParseInteger(options["--patient"], 1, INT32_MAX);
    const auto date = ParseDate(options["--date"]);
    const auto time = ParseTime(options["--time"]);
    const auto duration = ParseInteger(options["--duration"], 1, INT32_MAX);
    if (!patient) {
        return Usage("--patient must be a patient number");
    }
    if (!date) {
        return Usage("--date must be YYYY-MM-DD");
    }
    if (!time) {
        return Usage("--time must be HH:MM:SS");
    }
    if (!duration) {
        return Usage("--duration must be a number of milliseconds above 0");
    }
    auto store = OpenStore(args[1], problem);
    if (!store) {
        return Failed(problem);
    }
    // Confirms that the patient exists, so that no examination is filed under a number the store
    // does not have.
    if (store->pPatients->SetCurrent(static_cast<int>(*patient)) != 1) {
        return Failed("the store has no patient " + std::to_string(*patient));
    }
    vexacore::ExamData exam;
    exam.nPatientID = static_cast<int32_t>(*patient);
    exam.examDate = *date;
    exam.examTime = *time;
    // The type follows from the length alone: 60000 ms still gives 1, 60001 ms gives 11. dump
    // shows it as "kind".
    exam.nExamType = *duration > 60000 ? 11 : 1;
    const int number =
        store->pExams->AddExam(&exam, nullptr, nullptr, nullptr, 0, static_cast<int>(*duration), 0,
                               0, exam.nExamType, date->year, date->month, 0, nullptr);
    // The table is written only if the base returned a number of at least 1. Only WriteExams fills
    // problem, which is why the message below tests number again.
    if (number < 1 || !WriteExams(*store, problem)) {
        return Failed(number < 1 ? "the examination could not be added" : problem);
    }
    CJsonWriter json = BeginRecord();
    json.Field("exam", number).EndObject();
    PrintRecord(json);
    return kExitOk;
}

int RemovePatient(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        return Usage("remove-patient takes a folder and a patient number");
    }
    const auto number = ParseInteger(args[2], 1, INT32_MAX);
    if (!number) {
        return Usage("'" + args[2] + "' is not a patient number");
    }
    std::string problem;
    auto store = OpenStore(args[1], problem);
    if (!store) {
        return Failed(problem);
    }
    const int n = static_cast<int>(*number);
    // Asked up front so that an unknown number gets its own message rather than a general removal
    // failure.
    if (store->pPatients->SetCurrent(n) != 1) {
        return Failed("the store has no patient " + std::to_string(n));
    }
    // Covers both the examinations and the patient, including the table writes. On failure the
    // returned change tells which step stopped, and DeleteProblem turns that into text.
    const CStoreChange change = DeletePatientWithExams(*store->pPatients, *store->pExams, n);
    if (!change.Done()) {
        return Failed(DeleteProblem(change));
    }
    CJsonWriter json = BeginRecord();
    json.Field("patient", n)
        .Field("exams_removed", change.nExamsRemoved)
        .Field("neighbour", change.nNeighbour)
        .EndObject();
    PrintRecord(json);
    return kExitOk;
}

int RemoveExam(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        return Usage("remove-exam takes a folder and an examination number");
    }
    const auto number = ParseInteger(args[2], 1, INT32_MAX);
    if (!number) {
        return Usage("'" + args[2] + "' is not an examination number");
    }
    std::string problem;
    auto store = OpenStore(args[1], problem);
    if (!store) {
        return Failed(problem);
    }
    const int m = static_cast<int>(*number);
    if (store->pExams->SetCurrent(m) != 1) {
        return Failed("the store has no examination " + std::to_string(m));
    }
    // Does its own table write, like the patient removal, so WriteExams must not follow it. The
    // write result is read only if the write was the step that failed.
    const CStoreChange change = RemoveExamination(*store->pExams, m);
    if (!change.Done()) {
        return Failed(change.eFailed == EStoreStep::kWriteExams
                          ? TableProblem("examination", change.nWriteResult)
                          : WithTraces("the examination could not be removed"));
    }
    CJsonWriter json = BeginRecord();
    json.Field("exam", m).Field("neighbour", change.nNeighbour).EndObject();
    PrintRecord(json);
    return kExitOk;
}

// Taking the array by reference lets the compiler deduce each field's size, so fields of different
// lengths need no length argument. A plain pointer would not match.
template <std::size_t N>
std::string Text(const char16_t (&field)[N]) {
    return vexacore::ToUtf8(vexacore::FieldText(field));
}

// Writes the key and a complete nested object, leaving the writer inside the caller's object so
// that more fields can follow.
void DateJson(CJsonWriter& json, const char* key, const vexacore::ARBaseDate& date) {
    json.Key(key)
        .BeginObject()
        .Field("year", date.year)
        .Field("month", date.month)
        .Field("day", date.day)
        .EndObject();
}

// Changes nothing in the store: it opens both tables and copies their records into one JSON
// record.
int Dump(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return Usage("dump takes one folder");
    }
    std::string problem;
    auto store = OpenStore(args[1], problem);
    if (!store) {
        return Failed(problem);
    }
    CJsonWriter json = BeginRecord();
    json.Field("store", args[1])
        .Field("last_patient", store->pPatients->GetLastNumber())
        .Field("last_exam", store->pExams->GetLastNumber());
    json.Key("patients").BeginArray();
    // Records come out in the order the base holds them, spare fields included, with text
    // converted to UTF-8.
    for (const vexacore::PatientData& p : store->pPatients->Records()) {
        json.BeginObject()
            .Field("number", p.nPatientID)
            .Field("id", Text(p.szIdNumber))
            .Field("first_name", Text(p.szFirstName))
            .Field("last_name", Text(p.szLastName))
            .Field("second_last_name", Text(p.szSecondLastName))
            .Field("spare1", Text(p.szSpare1));
        DateJson(json, "birth_date", p.birthDate);
        json.Field("spare2", Text(p.szSpare2))
            .Field("city", Text(p.szCity))
            .Field("postal_code", Text(p.szPostalCode))
            .Field("street", Text(p.szStreet))
            .Field("house_number", Text(p.szHouseNumber))
            .Field("country", Text(p.szCountry))
            .Field("phone", Text(p.szPhone))
            .Field("insurance_number", Text(p.szInsuranceNumber))
            .Field("additional_info", Text(p.szAdditionalInfo))
            .Field("height", p.nHeight)
            .Field("weight", p.nWeight)
            .Field("sex", p.nSex)
            .Field("spare_number", p.nSpareNumber)
            .EndObject();
    }
    json.EndArray();
    json.Key("exams").BeginArray();
    for (const vexacore::ExamData& e : store->pExams->Records()) {
        // "patient" holds the number of the owner, which matches "number" in the patients array
        // above.
        json.BeginObject().Field("number", e.nExamID).Field("patient", e.nPatientID);
        json.Key("time")
            .BeginObject()
            .Field("hour", e.examTime.hour)
            .Field("minute", e.examTime.minute)
            .Field("second", e.examTime.second)
            .EndObject();
        DateJson(json, "date", e.examDate);
        json.Field("duration", e.nDuration)
            .Field("analysis_start", e.nAnalysisStart)
            .Field("analysis_state", e.nAnalysisState)
            .Field("kind", e.nExamType)
            .EndObject();
    }
    // Closes the exams array and then the outer object, which BeginRecord has already opened when
    // it returns the writer.
    json.EndArray().EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace

// Hands out the same text that Usage passes on, so help and error output cannot drift apart.
const char* StoreHelp() {
    return kStoreUsage;
}

// Expects the arguments after the word "store": the command at index 0, the folder at index 1 and
// options or a number from index 2.
int RunStore(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage("store needs a command");
    }
    // Set before any handler runs, so traces from opening a store are caught too. The lambda
    // captures nothing and reaches the list through Traces(), so it stays valid after this
    // function returns.
    vexacore::SetTraceCallback([](const std::string& line) { Traces().push_back(line); });
    const std::string& sub = args[0];
    // Handled ahead of the general folder check because Init tests the argument count itself and
    // has its own message.
    if (sub == "init") {
        return Init(args);
    }
    if (args.size() < 2) {
        return Usage(sub + " needs a folder");
    }
    if (sub == "add-patient") {
        return AddPatient(args);
    }
    if (sub == "add-exam") {
        return AddExam(args);
    }
    if (sub == "remove-patient") {
        return RemovePatient(args);
    }
    if (sub == "remove-exam") {
        return RemoveExam(args);
    }
    if (sub == "dump") {
        return Dump(args);
    }
    // Reached only with at least two arguments; an unknown command on its own is told that it
    // needs a folder.
    return Usage("unknown store command '" + sub + "'");
}

}  // namespace cli
