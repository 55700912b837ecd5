// HES files for tests: a known sample pattern written through the library's own writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vexacore/byte_io.h"
#include "vexacore/hes_file.h"

namespace quorvi_test {

// The value of lead 0-7 at sample i: distinct per lead, and lead 7 runs through a period of
// 240,000 samples so that a window read from the wrong place shows.
inline int16_t HesPattern(int64_t i, int lead) {
    if (lead == 7) {
        return static_cast<int16_t>((i / 8) % 30000 - 15000);
    }
    return static_cast<int16_t>((i * 3 + lead * 977) % 20000 - 10000);
}

// A header with the mark, the lead numbers, the given sample count and filters.
inline std::vector<uint8_t> HesTestHeader(int32_t samples) {
    std::vector<uint8_t> header(vexacore::kHesHeaderSize, 0);
    vexacore::ExamData exam;
    exam.nAmplitudeMultiplier = 500;
    exam.filters.highPass = 25;
    exam.filters.lowPass = 35;
    exam.filters.mains = 50;
    vexacore::ecg_scp_data scp;
    vexacore::DateTimeParts today;
    today.year = 2026;
    today.month = 6;
    vexacore::BuildHesHeader(nullptr, header.data(), 0, &exam, &scp, today, 0);
    vexacore::StoreU32(header.data() + vexacore::hes::kSampleCount, static_cast<uint32_t>(samples));
    return header;
}

// Writes `samples` frames of the pattern; the header's count is `headerCount` when given,
// else the samples written.
inline bool WriteHesTestFile(const std::filesystem::path& path, int64_t samples,
                             std::optional<int32_t> headerCount = std::nullopt) {
    std::vector<uint8_t> header = HesTestHeader(0);
    vexacore::CHesFileWriter writer;
    if (writer.Create(path, header.data()) != 1) {
        return false;
    }
    std::vector<int16_t> block;
    const int64_t blockSamples = 50000;
    for (int64_t start = 0; start < samples; start += blockSamples) {
        const int64_t count = std::min(blockSamples, samples - start);
        block.resize(static_cast<std::size_t>(count) * 8);
        for (int64_t i = 0; i < count; ++i) {
            for (int lead = 0; lead < 8; ++lead) {
                block[static_cast<std::size_t>(i * 8 + lead)] = HesPattern(start + i, lead);
            }
        }
        if (writer.AppendFrames(block.data(), static_cast<int>(count)) != 1) {
            return false;
        }
    }
    if (writer.Finish() != 1) {
        return false;
    }
    if (headerCount) {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (f == nullptr) {
            return false;
        }
        uint8_t bytes[4];
        vexacore::StoreU32(bytes, static_cast<uint32_t>(*headerCount));
        std::fseek(f, vexacore::hes::kSampleCount, SEEK_SET);
        std::fwrite(bytes, 1, 4, f);
        std::fclose(f);
    }
    return true;
}

// A fresh temporary folder, removed with the object.
class HesTempFolder {
  public:
    HesTempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvi-hes-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            m_path = buffer.data();
        }
    }
    ~HesTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    HesTempFolder(const HesTempFolder&) = delete;
    HesTempFolder& operator=(const HesTempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace quorvi_test
