// One record of the PTB-XL development set in ../shared/data/ptbxl500, read as the unit records
// it: leads I, II, V1 ... V6 (WFDB format 16, 12 leads at 500 per second, 1000 units per
// millivolt, so one unit is a microvolt), the first 10 s, interleaved by sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "quorvi_analysis/analysis.h"

namespace quorvi_test {

// Empty when the record cannot be read (the data is absent): the caller skips.
inline std::vector<int16_t> ReadPtbXl(int id) {
    constexpr size_t kSamples = static_cast<size_t>(quorvi_analysis::kInputSamples);
    char name[64];
    std::snprintf(name, sizeof name, "ptbxl500/records500/00000/%05d_hr.dat", id);
    std::ifstream dat(std::filesystem::path(QUORVI_SHARED_DATA_DIR) / name, std::ios::binary);
    std::vector<char> bytes(kSamples * 12 * 2);
    if (!dat.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return {};
    }
    const int chan[8] = {0, 1, 6, 7, 8, 9, 10, 11};
    std::vector<int16_t> out(kSamples * 8);
    for (size_t n = 0; n < kSamples; ++n) {
        for (size_t c = 0; c < 8; ++c) {
            const size_t k = n * 12 + static_cast<size_t>(chan[c]);
            out[n * 8 + c] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                                  (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
        }
    }
    return out;
}

}  // namespace quorvi_test
