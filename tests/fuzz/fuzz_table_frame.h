// Shared by the table-file fuzz targets: the input is tried as a whole file, then as the plain
// part of a table (last number, count, records) framed with a zero key and a right check value,
// so that the record reader is reached and not only the check value.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vexacore/checksums.h"
#include "vexacore/table_file.h"

inline std::vector<uint8_t> FrameFuzzTable(const char* magic, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(vexacore::kTableScrambleStart, 0);
    out[0] = 2;
    std::memcpy(out.data() + 4, magic, vexacore::kTableMagicSize);
    out.insert(out.end(), data, data + size);
    while (out.size() < vexacore::kTableRecordsOffset) {
        out.push_back(0);
    }
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
    out.resize(out.size() + vexacore::kTableFillerSize + vexacore::kTableKeyHalf, 0);
    const uint16_t crc =
        vexacore::crypto_crc16_ymodem(out.data(), static_cast<uint32_t>(out.size()));
    out.push_back(static_cast<uint8_t>(crc));
    out.push_back(static_cast<uint8_t>(crc >> 8));
    return out;
}
