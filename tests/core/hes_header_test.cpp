// The 1024-byte HES header: what the builder writes at each offset, and what the reader makes
// of headers, its own and foreign ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexacore/hes_file.h"

namespace {

namespace hes = vexacore::hes;

// Cuts the slice by length, not at a zero, so blanks and zero bytes take part in the comparison.
// Nothing checks the range: offset + size must stay within h.
std::string Bytes(const std::vector<uint8_t>& h, int offset, int size) {
    return std::string(reinterpret_cast<const char*>(h.data() + offset),
                       static_cast<std::size_t>(size));
}

// Holds a full set of valid builder inputs. A test changes the members it is about and then calls
// Build, which reads them at that moment, so it can be called again after further changes.
struct HeaderFixture {
    vexacore::PatientData patient;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    vexacore::DateTimeParts today;

    HeaderFixture() {
        // A fixed current date keeps the expected ages from moving with the clock.
        today.year = 2026;
        today.month = 6;
        today.day = 15;
        exam.examDate.year = 2021;
        exam.examDate.month = 3;
        exam.examDate.day = 3;
        exam.examTime.hour = 7;
        exam.examTime.minute = 5;
        exam.examTime.second = 9;
        exam.nAmplitudeMultiplier = 500;
        exam.filters.highPass = 25;
        exam.filters.lowPass = 35;
        exam.filters.mains = 50;
        std::strcpy(scp.idNumber, "ID-77");
        std::strcpy(scp.lastName, "Kowalski");
        std::strcpy(scp.firstName, "Jan");
    }
    std::vector<uint8_t> Build(int full = 0) {
        // The 0xEE fill exposes a byte the builder skips: where a test expects zero, that zero
        // must have been written.
        std::vector<uint8_t> h(vexacore::kHesHeaderSize, 0xEE);
        // EXPECT is needed here, since the ASSERT macros return without a value and do not compile
        // in a function that returns a vector.
        EXPECT_EQ(vexacore::BuildHesHeader(&patient, h.data(), full, &exam, &scp, today, 0), 1);
        return h;
    }
};

TEST(HesHeader, ExamDateAndTimeAreDigits) {
    HeaderFixture f;
    const auto h = f.Build();
    // Bytes 40-47 are the date 03.03.2021 and bytes 48-53 the time 07:05:09, each part padded with
    // zeros to its fixed width.
    EXPECT_EQ(Bytes(h, 40, 14), "03032021070509");
    EXPECT_EQ(h[54], 0);
    EXPECT_EQ(h[55], 0);
}

struct TimeCase {
    int hour, minute, second;
    const char* digits;  // bytes 48-53
};

// Each field is judged by itself: in 23:07:60 only the seconds turn into "00". Hour 24 passes and
// 25 does not; minutes and seconds pass at 59 and fail at 60.
TEST(HesHeader, OutOfRangeTimeFieldsWriteZeros) {
    const TimeCase cases[] = {
        {24, 59, 59, "245959"}, {25, 60, 61, "000000"}, {0, 0, 0, "000000"},
        {23, 7, 60, "230700"},  {-1, 5, 5, "000505"},
    };
    for (const auto& c : cases) {
        HeaderFixture f;
        // The cast keeps -1 negative, so the builder does see a negative hour.
        f.exam.examTime.hour = static_cast<int8_t>(c.hour);
        f.exam.examTime.minute = static_cast<int8_t>(c.minute);
        f.exam.examTime.second = static_cast<int8_t>(c.second);
        EXPECT_EQ(Bytes(f.Build(), 48, 6), c.digits) << c.hour << ":" << c.minute;
    }
}

// The expected age is three characters, padded with blanks on the left; the birth date is day,
// month and year as digits.
struct AgeCase {
    int32_t patientNumber;  // > 0: birth date from the patient, else from the SCP record
    int birthYear, birthMonth, birthDay;
    const char* age;
    const char* birthDigits;  // bytes 56-63
};

// The age is the difference of the years, less one while the birth month is still ahead: July 1956
// gives 2026 - 1956 - 1 = 69, February 1956 gives 70. A result below zero becomes 0, as for
// November 2026. Without a usable birth date the age is 35 and the date becomes 1 January of 2026
// - 35 = 1991.
TEST(HesHeader, AgeAndBirthDate) {
    // Today is 15 June 2026; the examination has no date of its own.
    const AgeCase cases[] = {
        {5, -1, -1, -1, " 35", "01011991"},  // no birth date
        {0, 0, 0, 0, " 35", "01011991"},     // none in the SCP record either
        {5, 1956, 7, 3, " 69", "03071956"},  // birthday still to come this year
        {5, 1956, 6, 3, " 70", "03061956"},  // same month counts as had
        {5, 1956, 2, 28, " 70", "28021956"},
        {0, 1990, 12, 1, " 35", "01121990"},  // from the SCP record
        {5, 1880, 1, 1, " 35", "01011991"},   // 1880 or earlier is not a birth year
        {5, 1881, 1, 1, "145", "01011881"},
        {5, 2027, 1, 1, " 35", "01011991"},  // later than this year
        {5, 2026, 1, 5, "  0", "05012026"},
        {5, 2026, 11, 5, "  0", "05112026"},  // later this year: not a negative age
    };
    for (const auto& c : cases) {
        HeaderFixture f;
        // Clears the fixture's date of 3 March 2021, which would otherwise be the reference:
        // February 1956 would then give 65 instead of 70.
        f.exam.examDate = vexacore::ARBaseDate{};
        f.patient.nPatientID = c.patientNumber;
        if (c.patientNumber > 0) {
            f.patient.birthDate.year = c.birthYear;
            f.patient.birthDate.month = static_cast<int8_t>(c.birthMonth);
            f.patient.birthDate.day = static_cast<int8_t>(c.birthDay);
            // A decoy: 1970 would give the age 56, which no row expects.
            f.scp.SetBirthDate(1970, 1, 1);  // must not be used
        } else {
            f.scp.SetBirthDate(static_cast<int16_t>(c.birthYear),
                               static_cast<uint8_t>(c.birthMonth),
                               static_cast<uint8_t>(c.birthDay));
        }
        const auto h = f.Build();
        EXPECT_EQ(Bytes(h, 102, 3), c.age) << c.birthYear << "-" << c.birthMonth;
        EXPECT_EQ(Bytes(h, 56, 8), c.birthDigits) << c.birthYear << "-" << c.birthMonth;
        // Byte 159 is '1' in each row, also where the age and birth date are substituted ones.
        EXPECT_EQ(h[159], '1');
    }
}

// The age is the one at the examination's acquisition date when the examination has a real
// date; the current date only stands in for a missing or impossible one.
TEST(HesHeader, AgeAtTheExaminationsDate) {
    // The substitute birth year follows the examination too: 2021 - 35 = 1986. The row with day 0
    // would give 64 if its own year and month were used, so its 69 shows the switch to today's
    // date.
    const struct {
        int examYear, examMonth, examDay;
        int birthYear, birthMonth;
        const char* age;
        const char* birthYearDigits;  // bytes 60-63
    } cases[] = {
        {1983, 8, 11, 1921, 3, " 62", "1921"},  // an old recording: not today's 105
        {1983, 2, 11, 1921, 3, " 61", "1921"},  // birthday still to come that year
        {2021, 3, 3, 2022, 1, " 35", "1986"},   // born after the examination: 35 at its date
        {2021, 3, 3, 1880, 1, " 35", "1986"},
        {2026, 6, 15, 1956, 7, " 69", "1956"},  // taken today
        {1899, 5, 5, 1956, 7, " 69", "1956"},   // no real date: today's age
        {2021, 13, 5, 1956, 7, " 69", "1956"},
        {2021, 3, 0, 1956, 7, " 69", "1956"},
        {-1, -1, -1, 1956, 7, " 69", "1956"},
    };
    for (const auto& c : cases) {
        HeaderFixture f;
        f.exam.examDate.year = c.examYear;
        f.exam.examDate.month = static_cast<int8_t>(c.examMonth);
        f.exam.examDate.day = static_cast<int8_t>(c.examDay);
        // A number above zero makes the builder take the birth date from the patient, not from the
        // SCP record.
        f.patient.nPatientID = 3;
        f.patient.birthDate.year = c.birthYear;
        f.patient.birthDate.month = static_cast<int8_t>(c.birthMonth);
        f.patient.birthDate.day = 3;
        const auto h = f.Build();
        EXPECT_EQ(Bytes(h, 102, 3), c.age) << c.examYear << "-" << c.examMonth;
        EXPECT_EQ(Bytes(h, 60, 4), c.birthYearDigits) << c.examYear << "-" << c.examMonth;
    }
}

// How many characters go into a field and how many of them, from the start, the header keeps.
struct TextCase {
    std::size_t length;
    std::size_t written;
};

// The sequence does not depend on n, so Letters(5) is also the first five characters of
// Letters(30) and can serve as the expected cut text.
std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>('A' + i % 26));
    }
    return s;
}

TEST(HesHeader, LongTextsAreCutAsTheFormatCutsThem) {
    // Last name: 30 or more characters keep their first 5.
    for (const TextCase c : {TextCase{29, 29}, TextCase{30, 5}, TextCase{49, 5}, TextCase{0, 0}}) {
        HeaderFixture f;
        // The copy below brings no terminator. Without clearing, the row of length 0 would still
        // hold "Kowalski".
        std::memset(f.scp.lastName, 0, sizeof(f.scp.lastName));
        std::memcpy(f.scp.lastName, Letters(c.length).data(), c.length);
        const auto h = f.Build();
        // Reads from byte 66 up to the first zero, so the terminator is tested as well. 29 letters
        // and their zero fill bytes 66-95, right up to the weight at 96.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 66)), Letters(c.written))
            << "last name of " << c.length;
    }
    // First name: 30 or more characters leave the field empty.
    for (const TextCase c : {TextCase{29, 29}, TextCase{30, 0}, TextCase{45, 0}}) {
        HeaderFixture f;
        std::memset(f.scp.firstName, 0, sizeof(f.scp.firstName));
        std::memcpy(f.scp.firstName, Letters(c.length).data(), c.length);
        const auto h = f.Build();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 106)), Letters(c.written))
            << "first name of " << c.length;
    }
    // Identifier: 40 or more characters keep their first 2.
    for (const TextCase c : {TextCase{39, 39}, TextCase{40, 2}, TextCase{50, 2}}) {
        HeaderFixture f;
        // No clearing is needed, as even 39 letters cover all of "ID-77". In the header 39 letters
        // and a zero fill bytes 0-39, and the examination date starts at 40.
        std::memcpy(f.scp.idNumber, Letters(c.length).data(), c.length);  // 50 bytes: no zero
        const auto h = f.Build();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data())), Letters(c.written))
            << "identifier of " << c.length;
    }
}

TEST(HesHeader, FixedFieldsMarkLeadsAndFilters) {
    HeaderFixture f;
    f.scp.weight = 82;
    f.scp.weightUnit = 1;
    f.scp.height = 181;
    f.scp.heightUnit = 1;
    f.scp.sex = 2;
    // Differs from the fixture's 500, so that bytes 992-995, which follow the multiplier, can be
    // told from bytes 1006-1007, which stay at 500.
    f.exam.nAmplitudeMultiplier = 1000;
    auto h = f.Build();
    EXPECT_EQ(h[96], 82);
    EXPECT_EQ(h[97], 0);
    EXPECT_EQ(h[98], 1);
    EXPECT_EQ(h[99], 181);
    EXPECT_EQ(h[101], 1);
    EXPECT_EQ(h[105], 'F');
    // Bytes 138 and 139 depend on the spike count: 'p' and zero here, 'P' and '?' once the count
    // is 3 further down.
    EXPECT_EQ(h[138], 'p');
    EXPECT_EQ(h[139], 0);
    EXPECT_EQ(Bytes(h, 140, 3), "R00");
    EXPECT_EQ(h[152], '1');
    EXPECT_EQ(h[153], '1');
    EXPECT_EQ(Bytes(h, 894, 6), "zHYeWs");
    EXPECT_EQ(h[900], 8);
    // Bytes 902-909 number the eight leads counted in byte 900, starting from 1.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(h[902 + i], i + 1);
    }
    // Two-byte values are stored low byte first: 1000 is 0xE8, 0x03.
    EXPECT_EQ(h[992] | (h[993] << 8), 1000);
    EXPECT_EQ(h[994] | (h[995] << 8), 1000);
    EXPECT_EQ(h[1002] | (h[1003] << 8), 5000);
    EXPECT_EQ(h[1004], 0);
    EXPECT_EQ(h[1005], 0);
    EXPECT_EQ(h[1006] | (h[1007] << 8), 500);
    EXPECT_EQ(h[1008] | (h[1009] << 8), 25);
    EXPECT_EQ(h[1010] | (h[1011] << 8), 35);
    EXPECT_EQ(h[1012] | (h[1013] << 8), 2);
    // Every byte no field names is zero (the buffer started as 0xEE).
    for (int i = 160; i < 740; ++i) {
        // ASSERT stops at the first wrong byte instead of reporting hundreds. The range ends at
        // 739 because the address starts at 740.
        ASSERT_EQ(h[i], 0) << i;
    }
    for (int i = 1014; i < 1024; ++i) {
        ASSERT_EQ(h[i], 0) << i;
    }

    f.scp.sex = 1;
    f.scp.globalMeasurements.spikeCount = 3;
    f.exam.filters.mains = 60;
    h = f.Build();
    EXPECT_EQ(h[105], 'M');
    EXPECT_EQ(h[138], 'P');
    EXPECT_EQ(h[139], '?');
    EXPECT_EQ(h[1012], 1);
    // Sex 0 is written as 'M' like sex 1; of the three values tried only 2 gives 'F'.
    f.scp.sex = 0;
    f.exam.filters.mains = 0;
    h = f.Build();
    EXPECT_EQ(h[105], 'M');
    EXPECT_EQ(h[1012], 0);
}

TEST(HesHeader, AddressOnlyInTheFullHeaderOfAStoredPatient) {
    HeaderFixture f;
    f.patient.nPatientID = 12;
    vexacore::SetField(f.patient.szStreet, u"Dluga");
    vexacore::SetField(f.patient.szHouseNumber, u"12a/345");  // longer than its 5 bytes
    vexacore::SetField(f.patient.szCity, u"Gda\u0144sk");     // n-acute in the code page
    // 16 characters for a field of 15 bytes: the last digit is lost and no terminator fits, which
    // is why the check below compares by length.
    vexacore::SetField(f.patient.szPhone, u"+48 58 123 45 67");
    const auto full = f.Build(1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data() + 740)), "Dluga");
    EXPECT_EQ(Bytes(full, 760, 5), "12a/3");
    EXPECT_EQ(full[765], 'G');
    EXPECT_EQ(Bytes(full, 809, 15), "+48 58 123 45 6");
    for (int i = 785; i < 809; ++i) {
        EXPECT_EQ(full[i], 0) << "postal code and country are empty";
    }
    // Each of the two conditions is taken away in turn: first the full flag with the patient still
    // stored, then the patient number with the flag set. In both cases the address bytes must be
    // zeroed, not left at 0xEE.
    const auto partial = f.Build(0);
    f.patient.nPatientID = 0;
    const auto unstored = f.Build(1);
    for (int i = 740; i < 844; ++i) {
        ASSERT_EQ(partial[i], 0) << i;
        ASSERT_EQ(unstored[i], 0) << i;
    }
}

TEST(HesHeader, ReaderTurnsFieldsBackAndNonDigitsIntoZero) {
    HeaderFixture f;
    f.patient.nPatientID = 3;
    f.patient.birthDate.year = 1950;
    f.patient.birthDate.month = 4;
    f.patient.birthDate.day = 20;
    f.scp.sex = 2;
    auto h = f.Build();
    vexacore::HesHeaderFields r;
    ASSERT_EQ(vexacore::ReadHesHeader(h.data(), h.size(), &r), 1);
    EXPECT_STREQ(r.idNumber, "ID-77");
    EXPECT_STREQ(r.lastName, "Kowalski");
    EXPECT_STREQ(r.firstName, "Jan");
    EXPECT_EQ(r.examDay, 3);
    EXPECT_EQ(r.examMonth, 3);
    EXPECT_EQ(r.examYear, 2021);
    EXPECT_EQ(r.examHour, 7);
    EXPECT_EQ(r.examMinute, 5);
    EXPECT_EQ(r.examSecond, 9);
    EXPECT_EQ(r.birthYear, 1950);
    EXPECT_TRUE(r.birthDateValid);
    EXPECT_EQ(r.sex, 'F');
    // 2021 - 1950 = 71, less one because April is after March.
    EXPECT_STREQ(r.age, " 70");  // at the examination of 3 March 2021
    EXPECT_TRUE(r.hasMark);
    EXPECT_EQ(r.sampleCount, 5000);
    EXPECT_EQ(r.filters.mains, 50);

    struct DigitCase {
        const char* text;
        int value;
    };
    // Both characters must be digits or the whole field reads as 0: " 7" does not give 7. The
    // colon is the character right after '9', so it tests the upper edge of the digit range.
    for (const DigitCase c : {DigitCase{"07", 7}, DigitCase{"7:", 0}, DigitCase{" 7", 0},
                              DigitCase{"99", 99}, DigitCase{"-1", 0}}) {
        std::memcpy(h.data() + hes::kExamHour, c.text, 2);
        ASSERT_EQ(vexacore::ReadHesHeader(h.data(), h.size(), &r), 1);
        EXPECT_EQ(r.examHour, c.value) << c.text;
    }
    std::memcpy(h.data() + hes::kBirthYear, "19x0", 4);
    vexacore::ReadHesHeader(h.data(), h.size(), &r);
    EXPECT_EQ(r.birthYear, 0);
    EXPECT_FALSE(r.birthDateValid);
    // All digits this time, yet refused: the flag also judges the value of the year.
    std::memcpy(h.data() + hes::kBirthYear, "2201", 4);
    vexacore::ReadHesHeader(h.data(), h.size(), &r);
    EXPECT_FALSE(r.birthDateValid);
    std::memcpy(h.data() + hes::kBirthYear, "1800", 4);
    std::memcpy(h.data() + hes::kBirthMonth, "13", 2);
    vexacore::ReadHesHeader(h.data(), h.size(), &r);
    EXPECT_FALSE(r.birthDateValid);

    // Only the stated length is one byte short; the buffer still holds 1024 bytes.
    EXPECT_EQ(vexacore::ReadHesHeader(h.data(), 1023, &r), vexacore::kHesShortHeader);
}

TEST(HesHeader, MainsCodesBothWays) {
    EXPECT_EQ(vexacore::HesMainsCode(50), 2);
    EXPECT_EQ(vexacore::HesMainsCode(60), 1);
    EXPECT_EQ(vexacore::HesMainsCode(55), 0);
    // Codes are read as bits: bit 1 means 50 Hz and bit 0 means 60 Hz. Code 3 has both and gives
    // 50, code 4 has neither and gives 0.
    EXPECT_EQ(vexacore::HesMainsFromCode(2), 50);
    EXPECT_EQ(vexacore::HesMainsFromCode(3), 50);  // bit 1 wins
    EXPECT_EQ(vexacore::HesMainsFromCode(1), 60);
    EXPECT_EQ(vexacore::HesMainsFromCode(4), 0);
}

}  // namespace
