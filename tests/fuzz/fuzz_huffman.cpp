// Huffman decoding of any bytes: the first bytes choose the mode and, when asked, a section 2
// table image; the rest is the coded data. The output is never passed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vexacore/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int mode = data[0] % 4;  // 3 is outside 0-2 and must give nothing
    const std::size_t tableBytes = data[1] & 0x80 ? (data[2] % 200u) : 0u;
    data += 3;
    size -= 3;
    std::vector<vexacore::section2HuffmanTable> tables{vexacore::DefaultHuffmanTable()};
    if (tableBytes > 0 && tableBytes <= size) {
        std::string error;
        std::vector<vexacore::section2HuffmanTable> own;
        if (vexacore::ParseHuffmanTables(data, tableBytes, &own, &error) == 1) {
            tables = own;
        }
        data += tableBytes;
        size -= tableBytes;
    }
    const int capacity = 1 + static_cast<int>(size % 4096);
    std::vector<int16_t> out(static_cast<std::size_t>(capacity) + 1, 0x5A5A);
    vexacore::HuffmanDecodeStatus status;
    const int n = vexacore::decodeHoffmanTables(data, static_cast<int>(size), out.data(), mode,
                                                capacity, tables, &status);
    if (n < 0 || n > capacity || out[static_cast<std::size_t>(capacity)] != 0x5A5A) {
        __builtin_trap();
    }
    if (mode == 3 && n != 0) {
        __builtin_trap();
    }
    vexacore::decodeHoffman(data, static_cast<int>(size), out.data(), mode, capacity);
    return 0;
}
