#include "vexacore/checksums.h"

#include <array>

namespace vexacore {

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

// Entry i is the CRC-7 of the single byte i, computed bit by bit with the register held in the
// low seven bits.
constexpr std::array<uint8_t, 256> MakeCrc7Table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((i >> bit) & 1) != 0;
            const bool top = (crc & 0x40) != 0;
            crc = static_cast<uint8_t>((crc << 1) & 0x7F);
            if (in != top) {
                crc ^= 0x09;
            }
        }
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();

// Slicing tables: entry i of table k is the CRC contribution of byte value i followed by k zero
// bytes, so sixteen bytes are folded in with sixteen independent look-ups. Table files of several
// megabytes are checked on every open and every write; this keeps that cost small.
constexpr int kCrc16SliceCount = 16;

constexpr std::array<std::array<uint16_t, 256>, kCrc16SliceCount> MakeCrc16SliceTables() {
    std::array<std::array<uint16_t, 256>, kCrc16SliceCount> tables{};
    tables[0] = MakeCrc16Table();
    for (int k = 1; k < kCrc16SliceCount; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>((prev << 8) ^ tables[0][prev >> 8]);
        }
    }
    return tables;
}

constexpr auto kCrc16Slices = MakeCrc16SliceTables();
constexpr auto kCrc7Table = MakeCrc7Table();
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[2] == 0x2042 && kCrc16Table[3] == 0x3063);
static_assert(kCrc7Table[1] == 0x09 && kCrc7Table[2] == 0x12 && kCrc7Table[7] == 0x3F);

}  // namespace

const uint8_t crc7_syndrome_table[256] = {
#define Q(i) kCrc7Table[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q64(i) \
    Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24), Q8(i + 32), Q8(i + 40), Q8(i + 48), Q8(i + 56)
    Q64(0), Q64(64), Q64(128), Q64(192)
#undef Q64
#undef Q8
#undef Q
};

uint16_t crypto_crc16_ymodem(const uint8_t* data, uint32_t length) {
    uint16_t crc = 0xFFFF;
    uint32_t i = 0;
    for (; i + kCrc16SliceCount <= length; i += kCrc16SliceCount) {
        const uint8_t* p = data + i;
        crc = static_cast<uint16_t>(
            kCrc16Slices[15][((crc >> 8) ^ p[0]) & 0xFF] ^ kCrc16Slices[14][(crc ^ p[1]) & 0xFF] ^
            kCrc16Slices[13][p[2]] ^ kCrc16Slices[12][p[3]] ^ kCrc16Slices[11][p[4]] ^
            kCrc16Slices[10][p[5]] ^ kCrc16Slices[9][p[6]] ^ kCrc16Slices[8][p[7]] ^
            kCrc16Slices[7][p[8]] ^ kCrc16Slices[6][p[9]] ^ kCrc16Slices[5][p[10]] ^
            kCrc16Slices[4][p[11]] ^ kCrc16Slices[3][p[12]] ^ kCrc16Slices[2][p[13]] ^
            kCrc16Slices[1][p[14]] ^ kCrc16Slices[0][p[15]]);
    }
    for (; i < length; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

uint8_t crc7_byte(uint8_t crc, uint8_t byte) {
    return crc7_syndrome_table[static_cast<uint8_t>((crc << 1) ^ byte)];
}

uint8_t crc7(uint8_t crc, const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        crc = crc7_byte(crc, data[i]);
    }
    return crc;
}

}  // namespace vexacore
