// quorvi-cli filter: the software filter bank over a 12-column CSV sampled at 500 per second.
#include <cstdio>
#include <string>
#include <vector>

#include "hes_csv.h"
#include "vexacore/filters.h"

namespace cli {

int RunFilter(const std::vector<std::string>& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr,
                     "usage: quorvi-cli filter CSV [--isoline N] [--lowpass N] [--mains N]\n"
                     "  CSV: 12 columns (channel order I, II, V1-V6, III, aVR, aVL, aVF) at 500 "
                     "per second;\n  N as the settings hold them: isoline in 1/100 Hz, low-pass "
                     "and mains in Hz, 0 = off\n");
        return 2;
    }
    online_sig_filters settings = vexacore::DefaultFilterSettings();
    struct Setting {
        const char* option;
        uint16_t* field;
    };
    for (const Setting s :
         {Setting{"--isoline", &settings.highPass}, Setting{"--lowpass", &settings.lowPass},
          Setting{"--mains", &settings.mains}}) {
        std::string text;
        if (!hescsv::Option(args, s.option, &text)) {
            std::fprintf(stderr, "quorvi-cli filter: %s needs a value\n", s.option);
            return 2;
        }
        long value = 0;
        if (!text.empty()) {
            if (!hescsv::ParseInt(text, 0, 65535, &value)) {
                std::fprintf(stderr, "quorvi-cli filter: %s '%s' is not a number 0-65535\n",
                             s.option, text.c_str());
                return 2;
            }
            *s.field = static_cast<uint16_t>(value);
        }
    }
    hescsv::Table table;
    std::string error;
    if (!hescsv::ReadTable(args[0], 12, &table, &error)) {
        std::fprintf(stderr, "quorvi-cli filter: %s\n", error.c_str());
        return 1;
    }
    CEegFilters bank(&settings);
    std::string out;
    if (!table.headerRow.empty()) {
        out += table.headerRow + "\n";
    }
    char cell[16];
    for (std::size_t r = 0; r < table.rows; ++r) {
        const int16_t* y = bank.FilterSignal(&table.values[r * 12]);
        for (int c = 0; c < 12; ++c) {
            std::snprintf(cell, sizeof(cell), c == 0 ? "%d" : ",%d", y[c]);
            out += cell;
        }
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace cli
