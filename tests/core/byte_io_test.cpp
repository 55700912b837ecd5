// The little-endian byte helpers every format uses: values at places, the reading cursor that
// never reads a value only partly there, the writing cursor that stops at its capacity.
#include "vexacore/byte_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ByteIo, ValuesAreLittleEndianBothWays) {
    uint8_t b[4] = {};
    vexacore::StoreI16(b, -2);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(vexacore::LoadU16(b), 0xFFFE);
    EXPECT_EQ(vexacore::LoadI16(b), -2);
    vexacore::StoreI32(b, -123456789);
    EXPECT_EQ(vexacore::LoadI32(b), -123456789);
    vexacore::StoreU32(b, 0x80402010u);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[3], 0x80);
    EXPECT_EQ(vexacore::LoadU32(b), 0x80402010u);
    std::vector<uint8_t> out;
    vexacore::AppendI16(out, -32768);
    vexacore::AppendU32(out, 0x01020304u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x80, 0x04, 0x03, 0x02, 0x01}));

    uint8_t wide[8] = {};
    vexacore::StoreU64(wide, 0x8877665544332211ull);
    EXPECT_EQ(wide[0], 0x11);
    EXPECT_EQ(wide[7], 0x88);
    EXPECT_EQ(vexacore::LoadU64(wide), 0x8877665544332211ull);
}

// UTF-16 text as little-endian units, whatever the unit (a surrogate half passes unchanged).
TEST(ByteIo, TextUnitsAreLittleEndian) {
    const std::u16string text{u'\u0105', char16_t{0xD83D}, char16_t{0xDE00}, u'A'};
    std::vector<uint8_t> out{0xAA};
    vexacore::AppendUnits(out, text);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x05, 0x01, 0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00}));
    char16_t back[4] = {};
    vexacore::LoadUnits(out.data() + 1, 4, back);
    EXPECT_EQ(std::u16string(back, 4), text);
    uint8_t stored[8] = {};
    vexacore::StoreUnits(stored, text.data(), text.size());
    EXPECT_TRUE(std::equal(stored, stored + 8, out.begin() + 1));
}

TEST(ByteIo, TheReaderTakesOnlyWholeValuesAndSaysSo) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    vexacore::CByteReader r(bytes, sizeof bytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    ASSERT_TRUE(r.GetU8(u8));
    EXPECT_EQ(u8, 0x01);
    ASSERT_TRUE(r.GetU16(u16));
    EXPECT_EQ(u16, 0x0302);
    ASSERT_TRUE(r.GetU32(u32));
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_EQ(r.Left(), 0u);
    EXPECT_FALSE(r.GetU8(u8));
    // A value only partly inside the range is not read and the cursor stays.
    r.Seek(5);
    u32 = 99;
    EXPECT_FALSE(r.GetU32(u32));
    EXPECT_EQ(u32, 99u);
    EXPECT_EQ(r.Position(), 5u);
    EXPECT_EQ(r.Take(3), nullptr);
    EXPECT_FALSE(r.Skip(3));
    EXPECT_NE(r.Take(2), nullptr);
    EXPECT_EQ(r.Position(), 7u);
    r.Seek(100);  // never beyond the end
    EXPECT_EQ(r.Position(), 7u);
    vexacore::CByteReader late(bytes, sizeof bytes, 50);
    EXPECT_EQ(late.Left(), 0u);
}

TEST(ByteIo, TheWriterStopsAtItsCapacityAndStaysOverflowed) {
    uint8_t block[5] = {};
    vexacore::CByteWriter w(block, sizeof block);
    EXPECT_TRUE(w.PutU16(0xBBAA));
    EXPECT_FALSE(w.PutU32(1));  // would reach past the block
    EXPECT_TRUE(w.Overflowed());
    EXPECT_FALSE(w.PutU8(1));  // nothing more once overflowed
    EXPECT_EQ(w.Position(), 2u);
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_EQ(block[2], 0);
    uint8_t units[6] = {};
    vexacore::CByteWriter u(units, sizeof units);
    EXPECT_TRUE(u.PutUnits(u"\u0141a", 2));
    EXPECT_EQ(units[0], 0x41);
    EXPECT_EQ(units[1], 0x01);
    EXPECT_TRUE(u.PutU16(7));
    u.PatchU32(0, 0x04030201u);
    EXPECT_EQ(units[3], 0x04);
    u.PatchU32(4, 1);  // not all written yet: left alone
    EXPECT_EQ(units[4], 7);
}

}  // namespace
