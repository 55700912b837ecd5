// quorvi-cli filter: the software filter bank over a 12-column CSV sampled at 500 per second.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common.h"
#include "hes_csv.h"
#include "vexacore/filters.h"

namespace cli {

namespace {
// Passes a table of twelve columns through one filter bank and prints the result as CSV. RunFilter
// settles the options first, then reads the whole table, builds the bank from the finished
// settings and hands it the rows in file order. Output gathers in a string that is written out in
// pieces.
const char* const kUsage =
    "usage: quorvi-cli filter CSV [--isoline N] [--lowpass N] [--mains N]\n"
    "  CSV: 12 columns (channel order I, II, V1-V6, III, aVR, aVL, aVF) at 500 per second;\n"
    "  N as the settings hold them: isoline in 1/100 Hz, low-pass and mains in Hz, 0 = off.\n"
    "  Prints the filtered table (CSV).\n";
}  // namespace

const char* FilterHelp() {
    return kUsage;
}

int RunFilter(const std::vector<std::string>& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        return UsageError("filter", "filter needs CSV", kUsage);
    }
    vexacore::online_sig_filters settings = vexacore::DefaultFilterSettings();
    struct Setting {
        const char* option;
        uint16_t* field;
    };
    // An option left out leaves its text empty, so the default already in settings stays; an
    // explicit 0 is stored.
    for (const Setting s :
         {Setting{"--isoline", &settings.highPass}, Setting{"--lowpass", &settings.lowPass},
          Setting{"--mains", &settings.mains}}) {
        std::string text;
        if (!hescsv::Option(args, s.option, &text)) {
            return UsageError("filter", std::string(s.option) + " needs a value", kUsage);
        }
        long value = 0;
        if (!text.empty()) {
            // The bounds are those of uint16_t, so the cast below loses nothing.
            if (!hescsv::ParseInt(text, 0, 65535, &value)) {
                return UsageError("filter",
                                  std::string(s.option) + " '" + text + "' is not a number 0-65535",
                                  kUsage);
            }
            *s.field = static_cast<uint16_t>(value);
        }
    }
    hescsv::Table table;
    std::string error;
    if (!hescsv::ReadTable(args[0], 12, &table, &error)) {
        return Fail("filter", error);
    }
    vexacore::CEegFilters bank(&settings);
    std::string out;
    if (!table.headerRow.empty()) {
        out += table.headerRow + "\n";
    }
    // The longest cell, ",-32768", takes 8 bytes with its terminator.
    char cell[16];
    for (std::size_t r = 0; r < table.rows; ++r) {
        // Rows lie end to end: row 2 starts at index 24.
        const int16_t* y = bank.FilterSignal(&table.values[r * 12]);
        for (int c = 0; c < 12; ++c) {
            std::snprintf(cell, sizeof(cell), c == 0 ? "%d" : ",%d", y[c]);
            out += cell;
        }
        out += '\n';
        // Past 65536 bytes the text goes out; the write after the loop sends the remainder.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace cli
