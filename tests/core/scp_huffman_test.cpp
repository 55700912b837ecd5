// Huffman decoding: the default table, difference modes, escapes, cut-off codes, and tables a
// file brings in its section 2.
#include "vexacore/huffman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scp_test_file.h"

namespace {

using quorvi_test::Bits;

// Runs the default-table decoder on a string of bits and returns just the samples it produced. The
// capacity both sizes the buffer and is passed as the decoder's limit, so the two can't disagree.
std::vector<int16_t> Decode(const std::string& bits, int mode, int capacity = 100) {
    const std::vector<uint8_t> data = Bits(bits);
    std::vector<int16_t> out(static_cast<std::size_t>(capacity));
    const int n = vexacore::decodeHoffman(data.data(), static_cast<int>(data.size()), out.data(),
                                          mode, capacity);
    // A negative count would turn into a huge size_t in resize, so it is raised to 0; callers
    // therefore see an empty vector for both "no samples" and an error return.
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

TEST(ScpHuffman, DefaultTableCases) {
    struct Case {
        const char* name;
        const char* bits;
        int mode;
        std::vector<int16_t> samples;
    };
    // Data are whole bytes: the zero bits that fill the last byte decode as the 1-bit code 0.
    const Case cases[] = {
        {"first differences 0, 100, 100 (+ a fill bit)", "0 100 100 0", 1, {0, 1, 2, 2}},
        {"8-bit escape of eight ones", "1111111110 11111111 000000", 0, {-1, 0, 0, 0, 0, 0, 0}},
        {"16-bit escape", "1111111111 1000000000000000 000000", 0, {-32768, 0, 0, 0, 0, 0, 0}},
        {"16-bit escape, positive",
         "1111111111 0000000100000000 000000",
         0,
         {256, 0, 0, 0, 0, 0, 0}},
        {"short codes",
         "0 100 101 1100 1101 11100 11101 111100 111101 000",
         0,
         {0, 1, -1, 2, -2, 3, -3, 4, -4, 0, 0, 0}},
        {"long codes",
         "1111100 1111101 11111100 11111101 111111100 111111101 1111111100 "
         "1111111101 0000",
         0,
         {5, -5, 6, -6, 7, -7, 8, -8, 0, 0, 0, 0}},
        {"second differences", "1100 100 0", 2, {2, 1, 0}},
        {"second differences go on",
         "1100 100 0 0 0000 000",
         2,
         {2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8}},
        {"a code cut off by the end yields nothing", "0000000 1", 0, {0, 0, 0, 0, 0, 0, 0}},
        {"an escape cut off by the end yields nothing", "0 1111111110 11111", 0, {0}},
    };
    // Modes 1 and 2 undo differences after each code is decoded. In mode 2 the first two values
    // stand as they are and each later sample is value + 2 * previous - the one before: the codes
    // 2, 1, 0 give 2, 1, 0 + 2 * 1 - 2 = 0, and further zero codes carry the slope on as -1, -2,
    // -3.
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.bits, c.mode), c.samples) << c.name;
    }
}

// In mode 0 the same bits would give samples, so the empty result comes from the mode alone.
TEST(ScpHuffman, ModeOutsideZeroToTwoGivesNothing) {
    EXPECT_TRUE(Decode("100 100", 3).empty());
    EXPECT_TRUE(Decode("100 100", -1).empty());
}

TEST(ScpHuffman, ResultsKeepSixteenBits) {
    // 32767 then +1 in first differences wraps to -32768.
    EXPECT_EQ(Decode("1111111111 0111111111111111 100 000", 1),
              (std::vector<int16_t>{32767, -32768, -32768, -32768, -32768}));
}

TEST(ScpHuffman, OutputCapacityIsNeverPassed) {
    const std::vector<uint8_t> zeros(1000, 0);  // 8000 one-bit codes
    // The buffer is twice the capacity of 5 passed below and filled with 7, so a sixth write would
    // change out[5] without leaving the buffer.
    std::vector<int16_t> out(10, 7);
    vexacore::HuffmanDecodeStatus status;
    const int n = vexacore::decodeHoffmanTables(zeros.data(), 1000, out.data(), 0, 5,
                                                {vexacore::DefaultHuffmanTable()}, &status);
    EXPECT_EQ(n, 5);
    // Most of the input is still unread at this point; the flag tells a stop at the capacity from
    // a normal end of the data.
    EXPECT_TRUE(status.bOutputFull);
    EXPECT_EQ(out[5], 7);
}

// A table of the file's own: 2-bit codes "00" -> 10, "01" -> -10, "1" -> switch to table 2;
// table 2: "0" -> 100, "1" + 4-bit value.
std::vector<uint8_t> OwnTables() {
    // After the table count, each table gives its code count and then 9 bytes per code: prefix
    // bits, total bits, a flag (1 for a value, 0 for a table switch), a 16-bit value and the
    // 32-bit code.
    quorvi_test::ScpBytes b;
    b.U16(2);
    b.U16(3);
    b.U8(2).U8(2).U8(1).U16(10).U32(0b00);   // "00"
    b.U8(2).U8(2).U8(1).U16(-10).U32(0b10);  // "01": first bit in bit 0
    // With the flag at 0 the value field holds the number of the table to go to, counted from 1.
    b.U8(1).U8(1).U8(0).U16(2).U32(0b1);     // "1": switch to table 2
    b.U16(2);
    b.U8(1).U8(1).U8(1).U16(100).U32(0);  // "0"
    // Total 5 less prefix 1 leaves 4 bits after the code, and these are read as a signed value, so
    // the 16-bit value field plays no part.
    b.U8(1).U8(5).U8(1).U16(0).U32(1);    // "1" + 4 bits
    return b.Get();
}

TEST(ScpHuffman, TablesOfTheFileAreUsed) {
    std::vector<vexacore::section2HuffmanTable> tables;
    std::string error;
    const std::vector<uint8_t> body = OwnTables();
    ASSERT_EQ(vexacore::ParseHuffmanTables(body.data(), body.size(), &tables, &error), 1) << error;
    ASSERT_EQ(tables.size(), 2u);
    // Table 1 gives 10 and -10, then "1" switches without producing a sample. Table 2 gives 100
    // for "0" and, still in force, reads "1" + 1110 as -2. The capacity of 4 keeps the bits that
    // fill the last byte from becoming further samples.
    const std::vector<uint8_t> data = Bits("00 01 1 0 1 1110");
    std::vector<int16_t> out(10);
    vexacore::HuffmanDecodeStatus status;
    const int n = vexacore::decodeHoffmanTables(data.data(), static_cast<int>(data.size()),
                                                out.data(), 0, 4, tables, &status);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], -10);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[3], -2);
}

TEST(ScpHuffman, BadTablesAreRefusedNamingTheField) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        const char* expect;
    };
    quorvi_test::ScpBytes tooMany;
    tooMany.U16(1).U16(101);
    // The count says 2 codes, 2 * 9 = 18 bytes, but only one code of 9 bytes follows.
    quorvi_test::ScpBytes shortCodes;
    shortCodes.U16(1).U16(2).U8(1).U8(1).U8(1).U16(0).U32(0);
    quorvi_test::ScpBytes badBits;
    badBits.U16(1).U16(1).U8(33).U8(33).U8(1).U16(0).U32(0);
    quorvi_test::ScpBytes escapeShorter;
    escapeShorter.U16(1).U16(1).U8(4).U8(2).U8(1).U16(0).U32(0);
    const Case cases[] = {
        {"101 codes", tooMany.Get(), "code count 101"},
        {"codes past the end", shortCodes.Get(), "2 codes need 18 bytes, 9 found"},
        {"33-bit code", badBits.Get(), "bit counts 33/33"},
        {"total below prefix", escapeShorter.Get(), "bit counts 4/2"},
    };
    for (const auto& c : cases) {
        std::vector<vexacore::section2HuffmanTable> tables;
        std::string error;
        EXPECT_EQ(vexacore::ParseHuffmanTables(c.body.data(), c.body.size(), &tables, &error), 0)
            << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(tables.empty());
    }
    std::vector<vexacore::section2HuffmanTable> tables;
    const uint8_t mark[2] = {0x1F, 0x4E};  // 19999
    // A table count of 19999 stands for the default table, which comes back as one table of 19
    // codes: 17 with fixed values and the two escapes. A null error pointer is accepted.
    EXPECT_EQ(vexacore::ParseHuffmanTables(mark, 2, &tables, nullptr), 1);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].count, 19);
}

TEST(ScpHuffman, SwitchToAMissingTableStops) {
    quorvi_test::ScpBytes b;
    b.U16(1).U16(2);
    b.U8(1).U8(1).U8(1).U16(5).U32(0);  // "0" -> 5
    b.U8(1).U8(1).U8(0).U16(3).U32(1);  // "1" -> table 3, which does not exist
    std::vector<vexacore::section2HuffmanTable> tables;
    // Parsing accepts the reference to table 3; the missing table is noticed when the decoder
    // meets the switch, after the two samples already written.
    ASSERT_EQ(vexacore::ParseHuffmanTables(b.Get().data(), b.Get().size(), &tables, nullptr), 1);
    const std::vector<uint8_t> data = Bits("0 0 1 0");
    std::vector<int16_t> out(10);
    vexacore::HuffmanDecodeStatus status;
    EXPECT_EQ(vexacore::decodeHoffmanTables(data.data(), 1, out.data(), 0, 10, tables, &status), 2);
    EXPECT_TRUE(status.bInvalidSwitch);
}

TEST(ScpHuffman, ABitStringNoCodeMatchesStops) {
    quorvi_test::ScpBytes b;
    b.U16(1).U16(1);
    b.U8(2).U8(2).U8(1).U16(1).U32(0);  // only "00"
    std::vector<vexacore::section2HuffmanTable> tables;
    ASSERT_EQ(vexacore::ParseHuffmanTables(b.Get().data(), b.Get().size(), &tables, nullptr), 1);
    // "00" twice gives two samples; the next bits start with 1, which the only code can't match.
    const std::vector<uint8_t> data = Bits("00 00 1");
    std::vector<int16_t> out(10);
    vexacore::HuffmanDecodeStatus status;
    EXPECT_EQ(vexacore::decodeHoffmanTables(data.data(), 1, out.data(), 0, 10, tables, &status), 2);
    EXPECT_TRUE(status.bInvalidCode);
}

// A 47-byte input of the fuzz target's form (mode 2, a table of the file's own whose one code is
// "0" + a 32-bit value): its second differences go past 32 bits. The sum is taken modulo 2^32,
// so only its low 16 bits count, as for any other sample.
TEST(ScpHuffman, ThirtyTwoBitEscapesInSecondDifferencesWrap) {
    const std::vector<uint8_t> input = {0x02, 0x80, 0x0d, 0x01, 0x00, 0x01, 0x00, 0x01, 0x21, 0x01,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f, 0xff,
                                        0x80, 0x00, 0x3f, 0xff, 0xd0, 0x00, 0x00, 0x00, 0x08, 0x00,
                                        0x00, 0x00, 0x03, 0xff, 0xff, 0xff, 0xfa, 0x00, 0x00, 0x00,
                                        0x00, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x00};
    ASSERT_EQ(input.size(), 47u);
    std::vector<vexacore::section2HuffmanTable> tables;
    std::string error;
    // The table block starts at byte 3 and its length is in byte 2: 13 bytes, that is 2 + 2 + 9
    // for one table with one code. The remaining 47 - 16 = 31 bytes are the coded data, 248 bits,
    // or seven codes of 33 bits and 17 bits over.
    ASSERT_EQ(vexacore::ParseHuffmanTables(input.data() + 3, input[2], &tables, &error), 1)
        << error;
    const uint8_t* data = input.data() + 3 + input[2];
    const int bytes = static_cast<int>(input.size()) - 3 - input[2];
    std::vector<int16_t> out(16);
    // Values 0xFFFF, 0xFFFF, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX; the last
    // 17 bits are a code cut off by the end.
    const int n = vexacore::decodeHoffmanTables(data, bytes, out.data(), 2, 16, tables, nullptr);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    // In low 16 bits the values are -1, -1, 0, 0, -1, 0, -1. The fifth sample is -1 + 2 * -1 - -1
    // = -2, the sixth 0 + 2 * -2 - -1 = -3 and the seventh -1 + 2 * -3 - -2 = -5.
    EXPECT_EQ(out, (std::vector<int16_t>{-1, -1, -1, -1, -2, -3, -5}));
}

}  // namespace
