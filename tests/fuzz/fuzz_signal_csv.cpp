// The signal CSV reader of the command-line tool over arbitrary files: rows of eight 16-bit
// values read one at a time, as hes write streams them, and the whole-table reader of the
// filter command over the same bytes. Both must agree on what they accept.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hes_csv.h"

namespace {

std::string TempPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-csv-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        static std::string kept = name;
        std::atexit([] { unlink(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = TempPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const std::size_t columns = size > 0 ? 1 + data[0] % 12 : 8;
    cli::hescsv::CRowReader reader;
    std::string error;
    if (!reader.Open(path, columns, &error)) {
        return 0;
    }
    std::vector<int16_t> row(columns);
    std::vector<int16_t> streamed;
    int got = 0;
    while ((got = reader.Next(row.data(), &error)) == 1) {
        streamed.insert(streamed.end(), row.begin(), row.end());
    }
    if ((got < 0) == error.empty() || reader.Rows() * columns != streamed.size()) {
        std::abort();
    }
    cli::hescsv::Table table;
    std::string tableError;
    const bool whole = cli::hescsv::ReadTable(path, columns, &table, &tableError);
    if (whole != (got == 0) || (whole && table.values != streamed) ||
        (!whole && tableError != error)) {
        std::abort();
    }
    return 0;
}
