/*
 * Gives the commands one way to report: results go to stdout as JSON, while errors go to stderr as
 * a JSON object and come back as an exit status. BeginRecord leaves its object open, so a command
 * adds its fields, closes the object and only then hands it to PrintRecord. Fail builds and closes
 * a whole error object itself, and UsageError goes through Fail before adding the usage text. The
 * remaining helpers turn arguments, link states and the program's own location into values, and
 * keep no state between calls.
 */
#include "cli_common.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace cli {

int Fail(std::string_view command, std::string_view message, int nExit,
         const std::function<void(CJsonWriter&)>& extra) {
    CJsonWriter json;
    json.BeginObject().Field("ok", false).Field("command", command).Field("error", message);
    if (extra) {
        extra(json);
    }
    json.EndObject();
    // Anything still buffered for stdout goes out first, so the error follows it when both streams
    // end in the same terminal or log.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", json.Text().c_str());
    return nExit;
}

int UsageError(std::string_view command, std::string_view message, const char* usage) {
    Fail(command, message, kExitUsage);
    std::fprintf(stderr, "%s", usage);
    return kExitUsage;
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

int PrintHelp(const char* usage) {
    std::printf("%s", usage);
    return kExitOk;
}

CJsonWriter BeginRecord() {
    CJsonWriter json;
    json.BeginObject().Field("ok", true);
    return json;
}

void PrintRecord(const CJsonWriter& json) {
    std::printf("%s\n", json.Text().c_str());
}

void GivenField(CJsonWriter& json, std::string_view key, int64_t value) {
    json.Key(key);
    // Negative values become null as well as 0, so -5 and 0 look the same in the record.
    if (value <= 0) {
        json.Null();
    } else {
        json.Number(value);
    }
}

bool ParseLanguage(const std::string& text, int* pLanguage) {
    static constexpr const char* kNames[4][2] = {
        {"en", "0"}, {"pl", "1"}, {"fr", "2"}, {"it", "3"}};
    for (int n = 0; n < 4; ++n) {
        if (text == kNames[n][0] || text == kNames[n][1]) {
            *pLanguage = n;
            return true;
        }
    }
    return false;
}

bool LanguageOption(const std::vector<std::string>& args, int* pLanguage, std::string* pProblem) {
    *pLanguage = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang") {
            *pProblem = "the language option is --language (en, pl, fr or it)";
            return false;
        }
        if (args[i] != "--language") {
            continue;
        }
        // The scan goes on after a match, so the last option wins: "--language pl --language 3"
        // first sets 1, then 3.
        if (i + 1 >= args.size() || !ParseLanguage(args[i + 1], pLanguage)) {
            *pProblem = "--language takes en, pl, fr or it (or 0-3)";
            return false;
        }
    }
    return true;
}

const char* ConnectionStateText(int32_t state) {
    switch (state) {
        case 10:
            return "streaming";
        case 102:
            return "closed";
        case -900:
            return "stream lost";
        case -101:
            return "cannot open the port";
        case -110:
        case -111:
            return "the unit did not answer the set-up";
        case -112:
            return "the unit stopped answering";
        default:
            return "connecting";
    }
}

std::filesystem::path ShareFolder(const char* marker) {
    namespace fs = std::filesystem;
    if (const char* share = std::getenv("QUORVI_SHARE_DIR"); share != nullptr && *share) {
        return share;
    }
    std::error_code ec;
    // If the link cannot be read the path is empty, and the candidates below are then relative to
    // the current folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // For a program in /opt/bin this tries /share/quorvi-pc, then /opt/share/quorvi-pc.
    for (const fs::path& p : {exe / "../../share/quorvi-pc", exe / "../share/quorvi-pc"}) {
        if (fs::exists(p / marker, ec)) {
            return fs::weakly_canonical(p, ec);
        }
    }
    return exe / "../share/quorvi-pc";
}

}  // namespace cli
