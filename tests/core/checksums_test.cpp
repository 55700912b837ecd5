/*
 * Checks the CRC-16 and CRC-7 routines against fixed check values and against slow bit-by-bit
 * versions defined here, which use no table. Generated data then covers many lengths, alignments
 * and bit errors. The CRC-16 call takes no start value, while CRC-7 takes the running value from
 * the caller and can be fed one byte at a time.
 */
#include "vexacore/checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An array of characters rather than a string literal, so sizeof gives 9 and no terminating zero
// enters the checksum.
const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Bit-by-bit CRC-7/MMC, independent of the table, to check every table entry against.
uint8_t Crc7Bitwise(const uint8_t* data, std::size_t length) {
    uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            // Bits enter from the highest down. For the byte 0x01 seven zero bits leave crc at 0,
            // then the last bit differs from the top bit and gives 0x09, which is table entry 1.
            const bool in = ((data[i] >> bit) & 1) != 0;
            // The register is 7 bits wide, so its top bit is 0x40; it must be read before the
            // shift, because the 0x7F mask drops it.
            const bool top = (crc & 0x40) != 0;
            crc = static_cast<uint8_t>((crc << 1) & 0x7F);
            if (in != top) {
                crc ^= 0x09;
            }
        }
    }
    return crc;
}

TEST(Crc16, PublishedCheckValues) {
    EXPECT_EQ(vexacore::crypto_crc16_ymodem(kDigits, sizeof(kDigits)), 0x29B1);
    // With length 0 the pointer must not be read, and the result is the start value 0xFFFF.
    EXPECT_EQ(vexacore::crypto_crc16_ymodem(nullptr, 0), 0xFFFF);
    EXPECT_EQ(vexacore::crypto_crc16_ymodem(kDigits, 0), 0xFFFF);
}

// Bit-by-bit CRC-16/CCITT-FALSE, the reference for the fast routines at every length: the
// carry-less folding over 64- and 16-byte blocks where the processor has it, sixteen-byte
// slices elsewhere, and the bytes left over one by one.
uint16_t Crc16Bitwise(const uint8_t* data, std::size_t length) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

TEST(Crc16, AgreesWithBitwiseAtEveryLengthAndOffset) {
    std::vector<uint8_t> data(1100);
    uint32_t state = 12345;
    for (auto& b : data) {
        // Unsigned arithmetic wraps by definition, and the fixed seed gives the same bytes on
        // every run, so a failure can be repeated. The top byte is used because the low bits of
        // such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    // Eight start offsets vary the alignment, and running each up to the end of the data reaches
    // every remainder of the block sizes.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length + offset <= data.size(); ++length) {
            ASSERT_EQ(
                vexacore::crypto_crc16_ymodem(data.data() + offset, static_cast<uint32_t>(length)),
                Crc16Bitwise(data.data() + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc16, DetectsEverySingleBitFlip) {
    std::vector<uint8_t> data(64);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const uint16_t good =
        vexacore::crypto_crc16_ymodem(data.data(), static_cast<uint32_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            data[i] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_NE(
                vexacore::crypto_crc16_ymodem(data.data(), static_cast<uint32_t>(data.size())),
                good);
            // The same mask applied again restores the byte, so each of the 512 rounds differs
            // from the good data in exactly one bit.
            data[i] ^= static_cast<uint8_t>(1 << bit);
        }
    }
}

TEST(Crc7, PublishedCheckValueAndTable) {
    EXPECT_EQ(vexacore::crc7(0, kDigits, sizeof(kDigits)), 0x75);
    const uint8_t first[] = {0x00, 0x09, 0x12, 0x1B, 0x24, 0x2D, 0x36, 0x3F};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(vexacore::crc7_syndrome_table[i], first[i]) << "entry " << i;
    }
    for (int i = 0; i < 256; ++i) {
        const auto byte = static_cast<uint8_t>(i);
        // From a start value of 0, the CRC of a single byte is the table entry at that index, so
        // this compares the table directly.
        ASSERT_EQ(vexacore::crc7_syndrome_table[i], Crc7Bitwise(&byte, 1)) << "entry " << i;
        ASSERT_LT(vexacore::crc7_syndrome_table[i], 0x80)
            << "a CRC byte must never look like a delimiter";
    }
}

TEST(Crc7, ByteStepAgreesWithBitwiseOverLongInput) {
    std::vector<uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The product alone repeats every 256 bytes; mixing in i >> 3 makes later stretches
        // differ.
        data[i] = static_cast<uint8_t>((i * 131) ^ (i >> 3));
    }
    uint8_t crc = 0;
    for (const uint8_t b : data) {
        crc = vexacore::crc7_byte(crc, b);
    }
    EXPECT_EQ(crc, Crc7Bitwise(data.data(), data.size()));
    EXPECT_EQ(crc, vexacore::crc7(0, data.data(), static_cast<uint32_t>(data.size())));
}

TEST(Crc7, StartCommandFrame) {
    // The start command as the first frame: 80 01 00 2F 00 00 2B 80. The CRC covers the bytes
    // from the type to the last payload byte.
    const uint8_t covered[] = {0x01, 0x00, 0x2F, 0x00, 0x00};
    EXPECT_EQ(vexacore::crc7(0, covered, sizeof(covered)), 0x2B);
}

}  // namespace
