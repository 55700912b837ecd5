// What every quorvi-cli command shares: the exit statuses, the one shape of a result and of an
// error, --help, and the language option.
//
//   success: exit 0; a JSON record starts with "ok":true (CSV commands print the table only)
//   failure: exit 1; usage error: exit 2. Either way one JSON object on stderr:
//            {"ok":false,"command":"scp info","error":"..."} (a usage error also prints the
//            command's usage text after it), and nothing on stdout
//   a value that was not measured or not computed is null, never its mark (19999, 29999)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The error object on stderr; returns nExit. extra adds fields after "error".
int Fail(std::string_view command, std::string_view message, int nExit = kExitFailed,
         const std::function<void(CJsonWriter&)>& extra = {});
// A usage error: the error object, then the usage text, on stderr; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message, const char* usage);

// --help or -h among the arguments.
bool WantsHelp(const std::vector<std::string>& args);
// The usage text on stdout; returns kExitOk.
int PrintHelp(const char* usage);

// A success record: {"ok":true, ... Finish with EndObject() and PrintRecord().
CJsonWriter BeginRecord();
void PrintRecord(const CJsonWriter& json);

// A value that 0 marks as not given (height, weight): null then.
void GivenField(CJsonWriter& json, std::string_view key, int64_t value);

// The language of texts: --language en|pl|fr|it, or its number 0-3. English by default.
inline constexpr const char* kLanguageOption = "--language en|pl|fr|it";
inline constexpr const char* kLanguageHelp =
    "  --language L   language of the texts: en English (default), pl Polish, fr French,\n"
    "                 it Italian (or 0, 1, 2, 3)\n";
// false for any other text.
bool ParseLanguage(const std::string& text, int* pLanguage);
// The value of --language among the arguments (English when it is not given). false, with the
// problem, for a missing or unknown value and for the retired spelling --lang.
bool LanguageOption(const std::vector<std::string>& args, int* pLanguage, std::string* pProblem);

// The program's read-only assets: QUORVI_SHARE_DIR, else the share folder of the build tree or
// of the installation beside this program that holds the folder `marker` ("analysis", "bmp").
std::filesystem::path ShareFolder(const char* marker);

// The link's connection state in words (acquire and record report it).
const char* ConnectionStateText(int32_t state);

}  // namespace cli
