// The body of a hand-over message, through which a second copy of the program hands a file
// name to the running copy: the name as UTF-16 little-endian units, without byte-order mark and
// without terminator. Standard C++ only, so the reader is fuzzed without Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vexacore/byte_io.h"

// The most a second copy writes, and the most the running copy reads, in UTF-16 units.
constexpr std::size_t kHandOverWriteUnits = 1000;
constexpr std::size_t kHandOverReadUnits = 250;

// The body's bytes for a name: its first 1,000 units.
inline std::vector<uint8_t> EncodeHandOverText(std::u16string_view name) {
    const std::size_t units = name.size() < kHandOverWriteUnits ? name.size() : kHandOverWriteUnits;
    std::vector<uint8_t> bytes;
    vexacore::AppendUnits(bytes, name.substr(0, units));
    return bytes;
}

// The name in the body's bytes: at most the first 500 bytes (250 units) count, an odd last byte
// is ignored, and the name ends at the first zero unit.
inline std::u16string DecodeHandOverText(std::span<const uint8_t> bytes) {
    const std::size_t limit =
        bytes.size() < kHandOverReadUnits * 2 ? bytes.size() : kHandOverReadUnits * 2;
    std::u16string name;
    for (std::size_t i = 0; i + 1 < limit; i += 2) {
        const auto unit = static_cast<char16_t>(vexacore::LoadU16(bytes.data() + i));
        if (unit == 0) {
            break;
        }
        name.push_back(unit);
    }
    return name;
}
