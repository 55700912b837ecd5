#include "vexacore/checksums.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVI_CRC16_CLMUL 1
#endif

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

namespace {

uint16_t Crc16Sliced(uint16_t crc, const uint8_t* data, std::size_t length) {
    std::size_t i = 0;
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

#ifdef QUORVI_CRC16_CLMUL

// x^n mod the polynomial (x^16 + 0x1021), as the 16 low bits.
constexpr uint64_t PowerMod(unsigned n) {
    uint32_t r = 1;  // x^0
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & 0x10000u) != 0) {
            r ^= 0x11021u;
        }
    }
    return r;
}

static_assert(PowerMod(16) == 0x1021 && PowerMod(17) == 0x2042);

// Folding by carry-less multiplication. The bytes are taken most significant first, sixteen at
// a time, as 128-bit polynomials; four running remainders each step over 64 bytes. A remainder
// R = H x^64 + L moved on by n bits is H (x^(n+64) mod P) + L (x^n mod P), congruent modulo P
// and at most 80 bits wide. The remainder left at the end is folded into the register by the
// byte-wise method (the register of a message is that message times x^16 modulo P), and so is
// the tail shorter than a block.
#define QUORVI_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))

QUORVI_CLMUL_TARGET inline __m128i LoadReversed(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// Moves the remainder r on by the bits whose constants k holds (low: x^n, high: x^(n+64)).
QUORVI_CLMUL_TARGET inline __m128i Fold(__m128i r, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(r, k, 0x00), _mm_clmulepi64_si128(r, k, 0x11));
}

QUORVI_CLMUL_TARGET inline __m128i FoldConstants(unsigned bits) {
    return _mm_set_epi64x(static_cast<long long>(PowerMod(bits + 64)),
                          static_cast<long long>(PowerMod(bits)));
}

// Folding by carry-less multiplication. The bytes are taken most significant first, sixteen at
// a time, as 128-bit polynomials; four running remainders each step over 64 bytes. A remainder
// R = H x^64 + L moved on by n bits is H (x^(n+64) mod P) + L (x^n mod P), congruent modulo P
// and at most 80 bits wide. The remainder left at the end is folded into the register by the
// byte-wise method (the register of a message is that message times x^16 modulo P), and so is
// the tail shorter than a block. Needs at least 64 bytes.
QUORVI_CLMUL_TARGET uint16_t Crc16Folded(const uint8_t* data, std::size_t length) {
    const __m128i by512 = FoldConstants(512);
    const __m128i by384 = FoldConstants(384);
    const __m128i by256 = FoldConstants(256);
    const __m128i by128 = FoldConstants(128);
    // The register's start value 0xFFFF stands for the first 16 bits of the message inverted.
    const __m128i start = _mm_set_epi64x(static_cast<long long>(0xFFFF000000000000ull), 0);
    __m128i r0 = _mm_xor_si128(LoadReversed(data), start);
    __m128i r1 = LoadReversed(data + 16);
    __m128i r2 = LoadReversed(data + 32);
    __m128i r3 = LoadReversed(data + 48);
    std::size_t at = 64;
    for (; at + 64 <= length; at += 64) {
        r0 = _mm_xor_si128(Fold(r0, by512), LoadReversed(data + at));
        r1 = _mm_xor_si128(Fold(r1, by512), LoadReversed(data + at + 16));
        r2 = _mm_xor_si128(Fold(r2, by512), LoadReversed(data + at + 32));
        r3 = _mm_xor_si128(Fold(r3, by512), LoadReversed(data + at + 48));
    }
    __m128i r = _mm_xor_si128(_mm_xor_si128(Fold(r0, by384), Fold(r1, by256)),
                              _mm_xor_si128(Fold(r2, by128), r3));
    for (; at + 16 <= length; at += 16) {
        r = _mm_xor_si128(Fold(r, by128), LoadReversed(data + at));
    }
    alignas(16) uint8_t bytes[16];
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(r, reverse));
    const uint16_t crc = Crc16Sliced(0, bytes, sizeof bytes);
    return Crc16Sliced(crc, data + at, length - at);
}

bool FoldingAvailable() {
    static const bool available =
        __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("ssse3") != 0;
    return available;
}

#endif

}  // namespace

uint16_t crypto_crc16_ymodem(const uint8_t* data, uint32_t length) {
#ifdef QUORVI_CRC16_CLMUL
    if (length >= 64 && FoldingAvailable()) {
        return Crc16Folded(data, length);
    }
#endif
    return Crc16Sliced(0xFFFF, data, length);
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
