/*
 * Checks conversions between UTF-16 and single-byte text, file names made from personal names,
 * texts for durations, times and dates, and the filling of a file type array. A language number
 * picks the character mapping: 1 handles Polish letters, 2 French ones in file names. Much of the
 * checking concerns limits: where text is cut, whether it stays terminated, and whether a size
 * counts bytes or characters.
 */
#include "vexacore/conversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Bytes(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p != 0; ++p) {
        // Plain char may be signed, which would turn byte 163 into -93; the cast keeps values in 0
        // to 255.
        out.push_back(static_cast<unsigned char>(*p));
    }
    return out;
}

struct ToCharCase {
    std::u16string text;
    int language;
    std::vector<int> bytes;
};

TEST(ConvertToChar, CodePageByLanguage) {
    // Ł is U+0141: language 1 gives its ISO 8859-2 byte 163, while the others keep only the low
    // byte 0x41, which is 65.
    const std::vector<ToCharCase> cases = {
        {u"Łódź", 1, {163, 243, 100, 188}},
        {u"Łódź", 0, {65, 243, 100, 122}},  // low bytes of the units
        {u"Łódź", 2, {65, 243, 100, 122}},
        {u"ĄąĆćĘęŁłŃńÓóŚśŹźŻż",
         1,
         {161, 177, 198, 230, 202, 234, 163, 179, 209, 241, 211, 243, 166, 182, 172, 188, 175,
          191}},
        {u"Hélène", 2, {72, 233, 108, 232, 110, 101}},
        {u"", 1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes(vexacore::ConvertToChar(c.text.c_str(), c.language)), c.bytes)
            << "language " << c.language;
    }
}

TEST(ConvertToChar, LimitsAndDestination) {
    const std::u16string longText(1500, u'a');
    // Without a destination the result ends after 999 characters, and longer text is cut without
    // an error.
    EXPECT_EQ(std::string(vexacore::ConvertToChar(longText.c_str(), 0)).size(), 999u);

    // Filled with 'z' so that a missing terminator would show: five bytes hold four characters and
    // the zero.
    char destination[5] = {'z', 'z', 'z', 'z', 'z'};
    char* result = vexacore::ConvertToChar(u"Kowalski", 1, destination, sizeof(destination));
    EXPECT_EQ(result, destination);
    EXPECT_STREQ(destination, "Kowa");

    // Empty text leaves the destination as it was, without even writing a terminator, so callers
    // must not expect it to be cleared.
    char untouched[4] = {'q', 'q', 'q', 0};
    vexacore::ConvertToChar(u"", 1, untouched, sizeof(untouched));
    EXPECT_STREQ(untouched, "qqq");
}

TEST(ConvertToWChar, PolishRoundTripAndOtherLanguages) {
    const char polish[] = {static_cast<char>(163), static_cast<char>(243), 100,
                           static_cast<char>(188), 0};
    EXPECT_EQ(std::u16string(vexacore::ConvertToWChar(polish, 1)), u"Łódź");
    EXPECT_EQ(std::u16string(vexacore::ConvertToWChar(polish, 0)), u"\u00A3\u00F3d\u00BC");

    // All nine lower-case Polish letters occur in this phrase.
    const std::u16string all = u"Zażółć gęślą jaźń";
    const std::string bytes = vexacore::ConvertToChar(all.c_str(), 1);
    EXPECT_EQ(std::u16string(vexacore::ConvertToWChar(bytes.c_str(), 1)), all);
}

TEST(ConvertTo28592, ReplacesWindowsSAcuteForPolishOnly) {
    char text[] = {'a', static_cast<char>(156), 'b', 0};
    // The change is made in place. Byte 156 is ś in Windows-1250 and 182 is ś in ISO 8859-2, the
    // form ConvertToWChar reads below. The length 3 leaves out the terminator.
    vexacore::ConvertTo28592(text, 3, 0);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 156);
    vexacore::ConvertTo28592(text, 3, 1);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 182);
    EXPECT_EQ(std::u16string(vexacore::ConvertToWChar(text, 1)), u"aśb");
}

TEST(ConvertNameToFileName, PlainAsciiOfTheSameLength) {
    // Each character yields one ASCII character, and letters the language doesn't cover become
    // 'x'. For language 2, â turns into a but ß into x.
    const struct {
        std::u16string name;
        int language;
        std::string expected;
    } cases[] = {
        {u"Żółć", 1, "Zolc"},
        {u"Hélène", 2, "Hxlxne"},  // é and è are not among the French letters
        {u"Müller", 0, "Mxller"},
        {u"Ŝtrâße", 2, "xtraxe"},
        {u"Łódź", 0, "xxdx"},
        {u"Jean-Luc Côté", 2, "Jean-Luc Cotx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexacore::ConvertNameToFileName(c.name.c_str(), c.language), c.expected);
    }
}

TEST(CreateTimeLenStr, DurationTexts) {
    // Part seconds are dropped, not rounded, and hours run on past a day: 86400000 ms is 24 h.
    const struct {
        int ms;
        std::u16string text;
    } cases[] = {
        {0, u"0 s"},
        {59999, u"59 s"},
        {60000, u"1 m  0 s"},
        {3599999, u"59 m  59 s"},
        {3600000, u"1 h  0 m  0 s"},
        {3723000, u"1 h  2 m  3 s"},
        {86400000, u"24 h  0 m  0 s"},
    };
    for (const auto& c : cases) {
        char16_t buffer[40];
        ASSERT_EQ(vexacore::CreateTimeLenStr(c.ms, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(std::u16string(buffer), c.text) << c.ms << " ms";
    }
    // The size here is in bytes: 8 bytes hold four units, "1 h" and the terminator.
    char16_t small[4];
    vexacore::CreateTimeLenStr(3723000, small, sizeof(small));
    EXPECT_EQ(std::u16string(small), u"1 h");  // cut to the buffer, still terminated
}

TEST(ConvertARTimeAndDate, TextsAndBufferSizes) {
    char16_t buffer[16];
    const vexacore::ARBaseTime time{7, 5, 9};
    // Unlike the duration text, the size counts characters: eight plus the terminator need 9, and
    // a smaller buffer is refused instead of cut.
    EXPECT_EQ(vexacore::ConvertARTimeToStr(buffer, 8, &time), 0);
    ASSERT_EQ(vexacore::ConvertARTimeToStr(buffer, 9, &time), 1);
    EXPECT_EQ(std::u16string(buffer), u"07:05:09");

    // The fields run year, month, day, but the text puts the day first. Its ten characters need a
    // size of 11.
    const vexacore::ARBaseDate date{1956, 3, 7, {0, 0}};
    EXPECT_EQ(vexacore::ConvertARDateToStr(buffer, 10, &date), 0);
    ASSERT_EQ(vexacore::ConvertARDateToStr(buffer, 11, &date), 1);
    EXPECT_EQ(std::u16string(buffer), u"07:03:1956");
}

TEST(SetFileTypeArray, StandardAndLongRecords) {
    // The limit is inclusive: 60000 is still standard, while 60001 turns the first type into 11
    // and adds a third file. With a count of 0 even a long duration changes nothing.
    const struct {
        int16_t count;
        int duration;
        std::vector<int> first3;
        int fileCount;
    } cases[] = {
        {10, 60000, {1, 2, 5}, 2},  {10, 60001, {11, 2, 5}, 3}, {10, 0, {1, 2, 5}, 2},
        {1, 600000, {11, 1, 1}, 3}, {0, 600000, {1, 1, 1}, 2},
    };
    for (const auto& c : cases) {
        // Starting from 0 and -1 shows that the call itself fills all ten types and sets the file
        // count.
        int types[10] = {};
        int fileCount = -1;
        ASSERT_EQ(vexacore::SetFileTypeArray(types, c.count, 0, &fileCount, c.duration), 1);
        EXPECT_EQ(std::vector<int>(types, types + 3), c.first3) << c.duration;
        EXPECT_EQ(fileCount, c.fileCount) << c.duration;
        for (int i = 3; i < 10; ++i) {
            EXPECT_EQ(types[i], 1);
        }
    }
}

}  // namespace
