// The HES reader over arbitrary files: the header reader, then the long-record reader opening
// the bytes as a file (as one from outside the stores and as one of a store) and loading
// windows at positions taken from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexacore/hes_file.h"
#include "vexacore/long_record.h"

namespace {

std::string TempPath() {
    static std::string path = [] {
        char name[] = "/tmp/fuzz-hes-XXXXXX";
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

int32_t Take32(const uint8_t* data, std::size_t size, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        v |= static_cast<uint32_t>(at + k < size ? data[at + k] : 0) << (8 * k);
    }
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    vexacore::HesHeaderFields fields;
    vexacore::ReadHesHeader(data, size, &fields);

    // Keep the file small enough to stay fast: the window reader copes with any length.
    const std::string path = TempPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    static vexacore::CLongMData data0;
    for (int stored = 0; stored < 2; ++stored) {
        vexacore::ExamData exam;
        if (stored == 1) {
            exam.nExamID = 1;
            exam.nDuration = Take32(data, size, 1016) & 0x3FFFFF;
        }
        vexacore::ecg_scp_data scp;
        if (data0.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr) == 1) {
            for (std::size_t at = 1014; at < 1022; at += 4) {
                const int32_t position = Take32(data, size, at);
                data0.SetScreenData(position, Take32(data, size, at + 2) & 0xFFFFF, &exam, nullptr);
                if (exam.nSamplesPerLead < 0 || exam.nSamplesPerLead > 150000) {
                    std::abort();
                }
            }
        }
        data0.CloseHesFile();
    }
    return 0;
}
