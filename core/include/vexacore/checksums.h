// The two checksums of the system. Both are published algorithms and their tables are frozen:
// table files and SCP-ECG files carry CRC-16 values, recorder frames carry CRC-7 bytes.
#pragma once

#include <cstdint>

namespace vexacore {

// CRC-16/CCITT-FALSE: polynomial 0x1021, register 0xFFFF, most significant bit first, no final
// XOR. A length of 0 gives 0xFFFF; "123456789" gives 0x29B1.
uint16_t crypto_crc16_ymodem(const uint8_t* data, uint32_t length);

// CRC-7/MMC: polynomial 0x09, register 0, most significant bit first, no final XOR; the result
// is 0..0x7F, so it never collides with the frame bytes 0x80 and 0x81. "123456789" gives 0x75.
extern const uint8_t crc7_syndrome_table[256];
uint8_t crc7_byte(uint8_t crc, uint8_t byte);
uint8_t crc7(uint8_t crc, const uint8_t* data, uint32_t length);

}  // namespace vexacore
