// Little-endian reads and writes at byte offsets of a buffer whose length the caller checked.
#pragma once

#include <cstdint>

namespace vexacore::hes_bytes {

// Stores and loads 16-bit and 32-bit integers one byte at a time, low byte first, so the result
// depends neither on the processor's byte order nor on the alignment of the pointer.
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutI32(uint8_t* p, int32_t v) {
    // The shifts run on the unsigned copy: -2 becomes 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>((u >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>((u >> 16) & 0xFF);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t GetI16(const uint8_t* p) {
    return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetI32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

}  // namespace vexacore::hes_bytes
