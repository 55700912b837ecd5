// Huffman decoding of SCP-ECG data (sections 5 and 6), with the standard's default table or the
// tables a file brings in its section 2.
//
// A table is a list of code structures. Codes are read from the data most significant bit of
// each byte first. A structure whose total bit count exceeds its prefix bit count is an escape:
// the (total - prefix) bits after the prefix are the value, as a two's-complement number of that
// width. A structure with table mode 0 switches the decoder to the table numbered by its base
// value (1 = the first table) and yields no sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexacore {

// One code structure of a section 2 table.
struct stHoffman {
    uint32_t baseCode = 0;   // the code's bits as the file stores them: first bit in bit 0
    int32_t prefixBits = 0;  // bits of the code itself, 1..32
    int32_t tableMode = 1;   // 1 the code stands for a value; 0 it switches to table baseValue
    int32_t baseValue = 0;   // the value of the code (for an escape, unused)
    int32_t totalBits = 0;   // prefix bits plus the bits of an escaped value
};

// One table: up to 100 code structures.
struct section2HuffmanTable {
    static constexpr int kMaxCodes = 100;
    int32_t count = 0;
    stHoffman codes[kMaxCodes];
};

// The table count of a section 2 that asks for the default table.
constexpr uint16_t kDefaultHuffmanTableMark = 19999;

// The standard's default table: "0" for 0, +-1 ... +-8, and the two 10-bit escapes followed by
// an 8-bit or a 16-bit value.
const section2HuffmanTable& DefaultHuffmanTable();

// Reads the tables of a section 2 body (the bytes after the 16-byte header). A count of 19999
// gives the default table. Returns 1 on success, 0 with a reason naming the field otherwise
// (a table of more than 100 codes, a code longer than 32 bits, a body too short for its counts).
int ParseHuffmanTables(const uint8_t* body, std::size_t length,
                       std::vector<section2HuffmanTable>* tables, std::string* error);

// Results of a decode beyond the sample count.
struct HuffmanDecodeStatus {
    bool bInvalidCode = false;    // a bit string that no code of the table matches
    bool bInvalidSwitch = false;  // a switch to a table the file does not have
    bool bOutputFull = false;     // the output held fewer samples than the data
};

// Decodes byteCount bytes with the default table into at most outputCapacity samples, undoing
// the difference coding: mode 0 plain values, 1 first differences, 2 second differences. Returns
// the number of samples produced; 0 at once for a mode outside 0-2. A code cut off by the end of
// the data yields no sample.
int decodeHoffman(const uint8_t* data, int byteCount, int16_t* output, int differenceMode,
                  int outputCapacity);

// The same with the given tables (decoding starts in the first one).
int decodeHoffmanTables(const uint8_t* data, int byteCount, int16_t* output, int differenceMode,
                        int outputCapacity, const std::vector<section2HuffmanTable>& tables,
                        HuffmanDecodeStatus* status = nullptr);

}  // namespace vexacore
