/*
 * Turns Huffman coded bit streams into 16-bit samples. A table comes from the built-in default or
 * from the bytes of section 2, is made into a binary tree, and the tree is walked bit by bit to a
 * leaf, which gives a value, an escape followed by raw bits, or a switch to another table.
 * Differences are undone in the same pass, as each sample is written. Parsing checks a table's bit
 * counts, while the number of a table to switch to is checked only during decoding.
 */
#include "vexacore/huffman.h"

#include <array>
#include "vexacore/byte_io.h"

namespace vexacore {

namespace {

section2HuffmanTable MakeDefaultTable() {
    // prefix bits, total bits, value, base code (first bit in bit 0).
    struct Row {
        int prefix, total, value;
        uint32_t code;
    };
    // Code 5 is binary 101 and is read from bit 0 up as 1, 0, 1, which gives -1; code 1 is read as
    // 1, 0, 0 and gives 1. The last two rows are escapes: nine ones and a zero are followed by 18
    // - 10 = 8 raw bits, ten ones by 26 - 10 = 16.
    static constexpr Row kRows[19] = {
        {1, 1, 0, 0},     {3, 3, 1, 1},      {3, 3, -1, 5},    {4, 4, 2, 3},      {4, 4, -2, 11},
        {5, 5, 3, 7},     {5, 5, -3, 23},    {6, 6, 4, 15},    {6, 6, -4, 47},    {7, 7, 5, 31},
        {7, 7, -5, 95},   {8, 8, 6, 63},     {8, 8, -6, 191},  {9, 9, 7, 127},    {9, 9, -7, 383},
        {10, 10, 8, 255}, {10, 10, -8, 767}, {10, 18, 0, 511}, {10, 26, 0, 1023},
    };
    section2HuffmanTable table;
    table.count = 19;
    for (int i = 0; i < 19; ++i) {
        table.codes[i] = {kRows[i].code, kRows[i].prefix, 1, kRows[i].value, kRows[i].total};
    }
    return table;
}

// A binary tree over the codes, read most significant bit first: node 0 is the root, a leaf
// names its code structure.
struct CodeTree {
    struct Node {
        int32_t child[2] = {-1, -1};
        int32_t code = -1;
    };
    std::vector<Node> nodes;

    explicit CodeTree(const section2HuffmanTable& table) {
        nodes.emplace_back();
        for (int c = 0; c < table.count && c < section2HuffmanTable::kMaxCodes; ++c) {
            const stHoffman& s = table.codes[c];
            // A code without bits would put its leaf on the root, and the decoder would find a
            // sample there without reading anything. With the root kept free, every code uses up
            // at least one bit, so decoding ends even when tables switch to each other.
            if (s.prefixBits < 1 || s.prefixBits > 32) {
                continue;
            }
            int32_t node = 0;
            bool blocked = false;
            for (int b = 0; b < s.prefixBits; ++b) {
                if (nodes[static_cast<std::size_t>(node)].code >= 0) {
                    blocked = true;  // a shorter code is a prefix of this one: it wins
                    break;
                }
                const int bit = static_cast<int>((s.baseCode >> b) & 1u);
                int32_t next = nodes[static_cast<std::size_t>(node)].child[bit];
                if (next < 0) {
                    // The link is stored before emplace_back, which may move the nodes; for the
                    // same reason nodes are named by index and not by pointer.
                    next = static_cast<int32_t>(nodes.size());
                    nodes[static_cast<std::size_t>(node)].child[bit] = next;
                    nodes.emplace_back();
                }
                node = next;
            }
            // A duplicate finds this leaf taken, and a code that is the beginning of one stored
            // earlier finds children here; both are left out of the tree.
            Node& leaf = nodes[static_cast<std::size_t>(node)];
            if (!blocked && leaf.code < 0 && leaf.child[0] < 0 && leaf.child[1] < 0) {
                leaf.code = c;
            }
        }
    }
};

class BitReader {
  public:
    BitReader(const uint8_t* data, int byteCount)
        : m_pData(data), m_nBits(static_cast<int64_t>(byteCount) * 8) {}
    bool Next(int* bit) {
        if (m_nPos >= m_nBits) {
            return false;
        }
        // Position 9 is bit 6 of the second byte: 9 >> 3 = 1 and 7 - (9 & 7) = 6.
        const uint8_t byte = m_pData[m_nPos >> 3];
        *bit = (byte >> (7 - (m_nPos & 7))) & 1;
        ++m_nPos;
        return true;
    }
    // Reads n bits (1..32) most significant first; false when the data end first.
    bool Read(int n, uint32_t* value) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            int bit = 0;
            if (!Next(&bit)) {
                return false;
            }
            v = (v << 1) | static_cast<uint32_t>(bit);
        }
        *value = v;
        return true;
    }

  private:
    const uint8_t* m_pData;
    int64_t m_nBits;
    int64_t m_nPos = 0;
};

// Needs at least 1 bit. Flipping the sign bit and subtracting it moves the upper half of the range
// below zero: with 8 bits, 0xF0 is 240, 240 ^ 128 = 112, and 112 - 128 = -16.
int32_t SignExtend(uint32_t value, int bits) {
    if (bits >= 32) {
        return static_cast<int32_t>(value);
    }
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t mask = (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    value &= mask;
    return static_cast<int32_t>((value ^ sign)) - static_cast<int32_t>(sign);
}

}  // namespace

const section2HuffmanTable& DefaultHuffmanTable() {
    static const section2HuffmanTable table = MakeDefaultTable();
    return table;
}

// Returns 1 with at least one table, or 0 with the list emptied, so a caller never sees the tables
// that preceded a bad one.
int ParseHuffmanTables(const uint8_t* body, std::size_t length,
                       std::vector<section2HuffmanTable>* tables, std::string* error) {
    tables->clear();
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        tables->clear();
        return 0;
    };
    if (body == nullptr || length < 2) {
        return fail("section 2: table count missing");
    }
    const uint16_t count = vexacore::LoadU16(body);
    if (count == kDefaultHuffmanTableMark) {
        tables->push_back(DefaultHuffmanTable());
        return 1;
    }
    if (count == 0) {
        return fail("section 2: table count 0");
    }
    std::size_t pos = 2;
    for (uint16_t t = 0; t < count; ++t) {
        if (pos + 2 > length) {
            return fail("section 2: table " + std::to_string(t + 1) + ": code count past the end");
        }
        const uint16_t codes = vexacore::LoadU16(body + pos);
        pos += 2;
        if (codes == 0 || codes > section2HuffmanTable::kMaxCodes) {
            return fail("section 2: table " + std::to_string(t + 1) + ": code count " +
                        std::to_string(codes) + " outside 1-100");
        }
        if (pos + static_cast<std::size_t>(codes) * 9 > length) {
            return fail("section 2: table " + std::to_string(t + 1) + ": " + std::to_string(codes) +
                        " codes need " + std::to_string(codes * 9) + " bytes, " +
                        std::to_string(length - pos) + " found");
        }
        section2HuffmanTable table;
        table.count = codes;
        for (int c = 0; c < codes; ++c) {
            // A code takes nine bytes: prefix bits, total bits, mode, a signed 16-bit value at 3
            // and the 32-bit code at 5.
            const uint8_t* p = body + pos;
            stHoffman& s = table.codes[c];
            s.prefixBits = p[0];
            s.totalBits = p[1];
            s.tableMode = p[2];
            s.baseValue = vexacore::LoadI16(p + 3);
            s.baseCode = vexacore::LoadU32(p + 5);
            // The difference of the two counts is the number of raw bits behind the prefix, which
            // Read and SignExtend handle up to 32.
            if (s.prefixBits < 1 || s.prefixBits > 32 || s.totalBits < s.prefixBits ||
                s.totalBits - s.prefixBits > 32) {
                return fail("section 2: table " + std::to_string(t + 1) + ", code " +
                            std::to_string(c + 1) + ": bit counts " + std::to_string(s.prefixBits) +
                            "/" + std::to_string(s.totalBits) + " invalid");
            }
            pos += 9;
        }
        tables->push_back(table);
    }
    return 1;
}

// Returns the number of samples written. Data that run out, even inside a code, are a normal end
// and set no flag. Refused arguments also give 0 without a flag, so a caller that must tell a bad
// difference mode from empty data has to test the mode itself.
int decodeHoffmanTables(const uint8_t* data, int byteCount, int16_t* output, int differenceMode,
                        int outputCapacity, const std::vector<section2HuffmanTable>& tables,
                        HuffmanDecodeStatus* status) {
    HuffmanDecodeStatus local;
    HuffmanDecodeStatus& st = status != nullptr ? *status : local;
    st = HuffmanDecodeStatus{};
    if (differenceMode < 0 || differenceMode > 2) {
        return 0;
    }
    if (data == nullptr || byteCount <= 0 || output == nullptr || outputCapacity <= 0 ||
        tables.empty()) {
        return 0;
    }
    std::vector<CodeTree> trees;
    trees.reserve(tables.size());
    for (const auto& t : tables) {
        trees.emplace_back(t);
    }
    std::size_t current = 0;
    BitReader bits(data, byteCount);
    int produced = 0;
    int32_t previous = 0;
    int32_t beforePrevious = 0;
    for (;;) {
        const CodeTree& tree = trees[current];
        const section2HuffmanTable& table = tables[current];
        int32_t node = 0;
        int bit = 0;
        bool ended = false;
        // Padding in the last byte is decoded like data: in the default table a single 0 bit means
        // value 0, so three zero bits of padding give three more samples. The caller cuts the
        // result to the length it expects.
        while (tree.nodes[static_cast<std::size_t>(node)].code < 0) {
            if (!bits.Next(&bit)) {
                ended = true;
                break;
            }
            node = tree.nodes[static_cast<std::size_t>(node)].child[bit];
            if (node < 0) {
                st.bInvalidCode = true;
                return produced;
            }
        }
        if (ended) {
            return produced;
        }
        const stHoffman& code = table.codes[tree.nodes[static_cast<std::size_t>(node)].code];
        // For a switch, baseValue is a table number counted from 1. No sample comes out and no raw
        // bits are read, whatever totalBits says.
        if (code.tableMode == 0) {
            if (code.baseValue < 1 || static_cast<std::size_t>(code.baseValue) > tables.size()) {
                st.bInvalidSwitch = true;
                return produced;
            }
            current = static_cast<std::size_t>(code.baseValue - 1);
            continue;
        }
        int32_t v = code.baseValue;
        const int extra = code.totalBits - code.prefixBits;
        if (extra > 0) {
            uint32_t raw = 0;
            if (!bits.Read(extra, &raw)) {
                return produced;  // an escape cut off by the end yields nothing
            }
            v = SignExtend(raw, extra);
        }
        // Tested only when a further sample has been decoded, so data that fill the output exactly
        // do not set the flag.
        if (produced >= outputCapacity) {
            st.bOutputFull = true;
            return produced;
        }
        // Unsigned, so wrapping is defined: an escape of a file's own table may carry a 32-bit
        // value, and only the low 16 bits of the sum are kept anyway.
        uint32_t sample = static_cast<uint32_t>(v);
        // The first sample in mode 1 and the first two in mode 2 are stored as they are. Decoded
        // values 10, 12, 1 give 10, 22, 23 in mode 1, and 10, 12, 1 + 24 - 10 = 15 in mode 2.
        if (differenceMode == 1 && produced >= 1) {
            sample += static_cast<uint32_t>(previous);
        } else if (differenceMode == 2 && produced >= 2) {
            sample += 2u * static_cast<uint32_t>(previous) - static_cast<uint32_t>(beforePrevious);
        }
        const int16_t kept = static_cast<int16_t>(static_cast<uint16_t>(sample & 0xFFFFu));
        output[produced++] = kept;
        beforePrevious = previous;
        previous = kept;
    }
}

int decodeHoffman(const uint8_t* data, int byteCount, int16_t* output, int differenceMode,
                  int outputCapacity) {
    static const std::vector<section2HuffmanTable> kDefault{DefaultHuffmanTable()};
    return decodeHoffmanTables(data, byteCount, output, differenceMode, outputCapacity, kDefault);
}

}  // namespace vexacore
