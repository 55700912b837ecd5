// The table files and examdesc.dat byte by byte: what the writer lays down, what the reader
// accepts and refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "store_test_support.h"
#include "vexacore/checksums.h"
#include "vexacore/table_file.h"

namespace {

using quorvi_test::MakeExam;
using quorvi_test::MakePatient;
using quorvi_test::U16At;
using quorvi_test::U32At;
using quorvi_test::Unscramble;

// Builds the image in a block of the full patient block size and cuts it to the size the builder
// returns, so tests can compare file.size() and address the check value from the end. EXPECT is
// used because a gtest ASSERT cannot return from a function with a result; a failed build
// therefore goes on and yields an empty vector.
std::vector<uint8_t> BuildPatients(const std::list<vexacore::PatientData>& records, uint32_t last) {
    std::vector<uint8_t> block(vexacore::kPatientBlockSize);
    const int64_t size = vexacore::BuildPatientTable(records, last, block.data(), block.size());
    EXPECT_GT(size, 0);
    // A refused build must not reach the cast as a negative number, which would turn into an
    // enormous size_t and ask resize for that much memory.
    block.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    return block;
}

std::vector<uint8_t> BuildExams(const std::list<vexacore::ExamData>& records, uint32_t last) {
    std::vector<uint8_t> block(vexacore::kExamBlockSize);
    const int64_t size = vexacore::BuildExamTable(records, last, block.data(), block.size());
    EXPECT_GT(size, 0);
    block.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    return block;
}

// The image is taken by value, so the reader gets a mutable buffer of its own and the caller's
// bytes stay as they were. Tests can read one image twice, or change single bytes of a good one in
// a loop.
vexacore::TableReadResult ReadPatients(std::vector<uint8_t> image,
                                       std::list<vexacore::PatientData>& out) {
    return vexacore::ReadPatientTable(image.data(), image.size(), out);
}

// With network set, the same bytes are read under the rules of a network store, which change which
// examinations come out; the default reads as a folder store does.
vexacore::TableReadResult ReadExams(std::vector<uint8_t> image, std::list<vexacore::ExamData>& out,
                                    bool network = false) {
    return vexacore::ReadExamTable(image.data(), image.size(), network, out);
}

// A table image made by hand from plain record bytes, framed as the writer frames it.
std::vector<uint8_t> FrameTable(const char* magic, uint32_t last, uint32_t count,
                                const std::vector<uint8_t>& plainRecords) {
    // The fixed seed gives the same key and the same random tail in every run, so a failure on a
    // handmade image can be repeated.
    std::mt19937 random(7);
    uint8_t key[800];
    for (auto& k : key) {
        k = static_cast<uint8_t>(random());
    }
    // The head is 438 bytes: version at 0, 26 bytes of magic at 4, the first 400 key bytes at 30,
    // then the last number at 430 and the record count at 434, both little-endian.
    std::vector<uint8_t> out(438);
    out[0] = 2;
    std::memcpy(out.data() + 4, magic, 26);
    std::memcpy(out.data() + 30, key, 400);
    for (int i = 0; i < 4; ++i) {
        out[430 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(last >> (8 * i));
        out[434 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    }
    out.insert(out.end(), plainRecords.begin(), plainRecords.end());
    // Scrambling adds the key modulo 256 and starts at byte 430, so the two numbers are covered
    // but version, magic and key are not. The key repeats after 800 bytes: byte 1230 uses key[0]
    // again.
    for (std::size_t i = 430; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(out[i] + key[(i - 430) % 800]);
    }
    // The filler goes in after the scrambling loop and so stays a plain zero. It makes the length
    // even before the tail; adding it earlier would scramble it.
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
    // The tail is 400 random bytes followed by the second half of the key. A reader finds that
    // half by counting back from the end, 402 bytes before it, whatever the records' length.
    for (int i = 0; i < 400; ++i) {
        out.push_back(static_cast<uint8_t>(random()));
    }
    out.insert(out.end(), key + 400, key + 800);
    // The check value covers everything before it, in scrambled form, so it has to be computed
    // last. It is stored low byte first.
    const uint16_t crc =
        vexacore::crypto_crc16_ymodem(out.data(), static_cast<uint32_t>(out.size()));
    out.push_back(static_cast<uint8_t>(crc));
    out.push_back(static_cast<uint8_t>(crc >> 8));
    return out;
}

// Plain record bytes: a length, then fields of (tag, data).
struct RawField {
    uint16_t tag;
    std::vector<uint8_t> data;
};
// Joins the fields behind a four-byte length that counts itself too: one field with 4 data bytes
// gives 4 + 4 + 4 = 12. A lengthOverride of 0 or more is written in place of the true length,
// which lets a test make a record that lies about its size; -1 means compute it.
std::vector<uint8_t> RawRecord(const std::vector<RawField>& fields, int lengthOverride = -1) {
    // Reserves the four length bytes, which can only be filled in once all fields are appended.
    std::vector<uint8_t> out(4);
    for (const RawField& f : fields) {
        out.push_back(static_cast<uint8_t>(f.tag));
        out.push_back(static_cast<uint8_t>(f.tag >> 8));
        out.push_back(static_cast<uint8_t>(f.data.size()));
        out.push_back(static_cast<uint8_t>(f.data.size() >> 8));
        out.insert(out.end(), f.data.begin(), f.data.end());
    }
    const uint32_t length = lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride)
                                                : static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    }
    return out;
}
// Lays the units out low byte first and adds no terminator, so records built with it also check
// that the reader ends a text at the field's length.
std::vector<uint8_t> Utf16(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

TEST(StoreTableFile, EmptyPatientTableIs1240BytesWithItsFrame) {
    const auto file = BuildPatients({}, 0);
    // 1,240 is the frame alone: 438 bytes of head, 800 bytes of tail and 2 of check value. The sum
    // is even, so an empty table takes no filler.
    ASSERT_EQ(file.size(), vexacore::kEmptyTableSize);
    EXPECT_EQ(U32At(file, 0), 2u);
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 30), "Kestrovia  PatientDBFile  ");
    // 1,238 is the whole file less the two bytes of the check value itself.
    const uint16_t crc = vexacore::crypto_crc16_ymodem(file.data(), 1238);
    EXPECT_EQ(file[1238], crc & 0xFF);
    EXPECT_EQ(file[1239], crc >> 8);
    const auto plain = Unscramble(file);
    EXPECT_EQ(U32At(plain, 430), 0u);
    EXPECT_EQ(U32At(plain, 434), 0u);

    // The last number is kept apart from the records: a table with no examinations still carries
    // the 9 it was given.
    const auto exams = BuildExams({}, 9);
    ASSERT_EQ(exams.size(), vexacore::kEmptyTableSize);
    EXPECT_EQ(std::string(exams.begin() + 4, exams.begin() + 30), "Kestrovia  Exam   DBFile  ");
    EXPECT_EQ(U32At(Unscramble(exams), 430), 9u);
}

TEST(StoreTableFile, EveryWriteHasAFreshKey) {
    const auto a = BuildPatients({}, 0);
    const auto b = BuildPatients({}, 0);
    // The key lies in two places, 400 bytes from offset 30 and 400 just before the check value.
    // Both halves are compared, so a writer that renewed only one of them would fail.
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 30, a.begin() + 430),
              std::vector<uint8_t>(b.begin() + 30, b.begin() + 430));
    EXPECT_NE(std::vector<uint8_t>(a.end() - 402, a.end() - 2),
              std::vector<uint8_t>(b.end() - 402, b.end() - 2));
}

TEST(StoreTableFile, PatientRecordFieldsInTheirOrderWithTheOddLengthFiller) {
    vexacore::PatientData p = MakePatient(u"Kowalski", u"Jan", u"ID-1");
    p.nPatientID = 5;
    vexacore::SetField(p.szAdditionalInfo, u"note");
    p.nHeight = 180;
    p.nWeight = 80;
    p.nSex = 1;
    const auto file = BuildPatients({p}, 5);
    const auto plain = Unscramble(file);
    EXPECT_EQ(U32At(plain, 430), 5u);
    EXPECT_EQ(U32At(plain, 434), 1u);

    // (tag, data length) in the order they are written; empty texts carry their terminator.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {10, 4}, {11, 10}, {12, 8}, {13, 18}, {14, 2}, {15, 8}, {16, 2}, {17, 2}, {18, 2}, {19, 2},
        {20, 2}, {21, 2},  {22, 2}, {23, 2},  {24, 1}, {25, 2}, {26, 2}, {27, 2}, {28, 2}, {29, 10},
    };
    // The first field starts at 442, after the 438 bytes of head and the record's own four-byte
    // length. Each step then passes a four-byte field header and the data.
    std::size_t at = 438 + 4;
    // A text's length is its units plus the terminator, times two: "Kowalski" is (8 + 1) * 2 = 18,
    // and an empty text is 2. The data here adds up to 85 bytes, so the record is 4 + 20 * 4 + 85
    // = 169.
    for (const auto& [tag, length] : expected) {
        EXPECT_EQ(U16At(plain, at), tag) << "at " << at;
        EXPECT_EQ(U16At(plain, at + 2), length) << "tag " << tag;
        at += 4u + length;
    }
    const uint32_t recordLength = U32At(plain, 438);
    EXPECT_EQ(recordLength, at - 438);
    EXPECT_EQ(U32At(plain, 438 + 8), 5u);  // the patient number
    // Skips the record length and first header (8), the patient number (4) and the next header (4)
    // to land on the first unit of "ID-1".
    EXPECT_EQ(U16At(plain, 438 + 8 + 4 + 4), u'I');
    // One record makes the length odd: one zero byte, not scrambled, before the 800 bytes.
    ASSERT_EQ((438 + recordLength) % 2, 1u);
    // With a 169-byte record this is 438 + 169 = 607, one filler byte, 800 of tail and 2 of check
    // value: 1,410 in all.
    EXPECT_EQ(file.size(), 438 + recordLength + 1 + 800 + 2);
    EXPECT_EQ(file[438 + recordLength], 0);
}

TEST(StoreTableFile, ExamRecordIs67BytesOfFixedFields) {
    vexacore::ExamData e = MakeExam(3, 10000);
    e.nExamID = 4;
    e.nAnalysisStart = 2500;
    e.nAnalysisState = 1;
    const auto file = BuildExams({e}, 4);
    const auto plain = Unscramble(file);
    // Eight headers of 4 bytes, 31 bytes of data and the 4-byte length make 67. No field varies in
    // size, so every examination record the writer makes has this length; the odd number is why a
    // single record needs a filler.
    EXPECT_EQ(U32At(plain, 438), 67u);
    EXPECT_EQ(file.size(), 438 + 67 + 1 + 800 + 2);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {10, 4}, {11, 4}, {15, 3}, {16, 8}, {19, 4}, {21, 4}, {23, 2}, {31, 2}};
    std::size_t at = 442;
    for (const auto& [tag, length] : expected) {
        EXPECT_EQ(U16At(plain, at), tag);
        EXPECT_EQ(U16At(plain, at + 2), length);
        at += 4u + length;
    }
    std::list<vexacore::ExamData> read;
    ASSERT_EQ(ReadExams(file, read).nResult, 1);
    ASSERT_EQ(read.size(), 1u);
    const vexacore::ExamData& r = read.front();
    EXPECT_EQ(r.nExamID, 4);
    EXPECT_EQ(r.nPatientID, 3);
    EXPECT_EQ(r.examTime.hour, 10);
    EXPECT_EQ(r.examTime.second, 12);
    EXPECT_EQ(r.examDate.year, 2026);
    EXPECT_EQ(r.examDate.day, 20);
    EXPECT_EQ(r.nDuration, 10000);
    EXPECT_EQ(r.nAnalysisStart, 2500);
    EXPECT_EQ(r.nAnalysisState, 1);
    EXPECT_EQ(r.nExamType, 1);
    EXPECT_EQ(r.nAmplitudeMultiplier, 0) << "not kept in the table";
}

TEST(StoreTableFile, EveryPatientFieldTravels) {
    vexacore::PatientData p;
    p.nPatientID = 77;
    char16_t unit = u'a';
    // Each field gets its own letter, from 'a' to 'm', so two fields swapped between writer and
    // reader show up. The array has decayed to a pointer here, which is why the capacity of 50 is
    // passed by hand.
    for (char16_t* field : {p.szIdNumber, p.szFirstName, p.szLastName, p.szSecondLastName,
                            p.szSpare1, p.szSpare2, p.szCity, p.szPostalCode, p.szStreet,
                            p.szHouseNumber, p.szCountry, p.szPhone, p.szInsuranceNumber}) {
        vexacore::SetField(field, 50, std::u16string(10, unit++));
    }
    // U+0142 has a high byte that is not zero, so a reader or writer that dropped the upper half
    // of a unit would be caught; plain Latin letters would not show it.
    vexacore::SetField(p.szAdditionalInfo, std::u16string(300, u'\u0142'));
    p.birthDate = vexacore::ARBaseDate{1956, 3, 7, {0, 0}};
    // A negative height checks that the sign survives the way through the file.
    p.nHeight = -3;
    p.nWeight = 120;
    p.nSex = 2;
    p.nSpareNumber = 31000;
    std::list<vexacore::PatientData> read;
    ASSERT_EQ(ReadPatients(BuildPatients({p}, 77), read).nResult, 1);
    ASSERT_EQ(read.size(), 1u);
    // Compares the whole struct, so what stands behind each terminator must match as well, not
    // just the visible text. A field added to PatientData but not to the table fails here once the
    // test gives it a value.
    EXPECT_EQ(std::memcmp(&read.front(), &p, sizeof(p)), 0);
}

TEST(StoreTableFile, TextsAtTheirLimits) {
    struct Case {
        std::size_t firstNameUnits;
        std::size_t commentUnits;
        std::size_t firstNameKept;
        std::size_t commentKept;
    };
    const Case cases[] = {
        {49, 449, 49, 449},  // 50 units stored with the terminator
        {50, 450, 50, 450},  // 50 units stored whole, no terminator
        {50, 500, 50, 450},  // the additional information keeps at most 450 units
        {0, 0, 0, 0},
    };
    // The two limits differ in kind: a first name of 50 units fills its array and is stored in
    // full, while the additional information has room for 500 units in memory but is cut to 450 in
    // the table.
    for (const Case& c : cases) {
        vexacore::PatientData p = MakePatient(u"Last", std::u16string(c.firstNameUnits, u'F'));
        vexacore::SetField(p.szAdditionalInfo, std::u16string(c.commentUnits, u'c'));
        std::list<vexacore::PatientData> read;
        ASSERT_EQ(ReadPatients(BuildPatients({p}, 1), read).nResult, 1);
        EXPECT_EQ(vexacore::FieldText(read.front().szFirstName),
                  std::u16string(c.firstNameKept, u'F'));
        EXPECT_EQ(vexacore::FieldText(read.front().szAdditionalInfo),
                  std::u16string(c.commentKept, u'c'));
    }
}

TEST(StoreTableFile, RecordsTakenWholeReadAsTheyReadFieldByField) {
    // Records as this program writes them are taken whole; a record of another writer (fields
    // out of order, an unknown tag, text after a terminator) is read field by field. Either way
    // the record that comes out is the same.
    std::list<vexacore::PatientData> patients;
    patients.push_back(MakePatient(u"Nowak", u"Anna", u"1"));
    // The record is chosen at the limits: a last name of 50 units without a terminator, a first
    // name of 49 with one, an empty ID and additional information that the encoder cuts to 450
    // units. It must still count as one the program wrote itself.
    vexacore::PatientData full =
        MakePatient(std::u16string(50, u'L'), std::u16string(49, u'F'), u"");
    vexacore::SetField(full.szAdditionalInfo, std::u16string(500, u'c'));
    full.nPatientID = -7;
    full.nHeight = -1;
    full.nSex = 2;
    patients.push_back(full);
    std::vector<uint8_t> records;
    for (const vexacore::PatientData& p : patients) {
        std::vector<uint8_t> one;
        vexacore::EncodePatientRecord(p, one);
        records.insert(records.end(), one.begin(), one.end());
    }
    // Three things keep this record from being taken whole: tag 13 comes before 12, tag 99 is
    // unknown, and "ch" follows a terminator inside the last name. Both ways of reading must give
    // "Zy" with nothing left behind it.
    const auto other = RawRecord({{10, {3, 0, 0, 0}},
                                  {13, Utf16(std::u16string(u"Zy\0ch", 5))},
                                  {12, Utf16(u"Olga")},
                                  {99, {1, 2, 3}}});
    records.insert(records.end(), other.begin(), other.end());
    const auto image = FrameTable(vexacore::kPatientTableMagic, 3, 3, records);

    std::list<vexacore::PatientData> fieldByField;
    ASSERT_EQ(ReadPatients(image, fieldByField).nResult, 1);
    std::vector<vexacore::PatientData> taken;
    int whole = 0;
    auto copy = image;
    // This form of the reader hands each record to one of two callbacks, in file order: the
    // encoded bytes when the record can be taken whole, or the decoded struct when it had to be
    // read field by field. Both push to the same vector, so the order can be compared with the
    // list.
    const auto result = vexacore::ReadPatientTable(
        copy.data(), copy.size(),
        [&](std::span<const uint8_t> encoded) {
            ++whole;
            vexacore::PatientData p;
            // A failed ASSERT leaves only this lambda, not the test. The record is then missing
            // from taken, and the size check below stops the test.
            ASSERT_TRUE(vexacore::DecodePatientRecord(encoded.data(), encoded.size(), p));
            taken.push_back(p);
        },
        [&](const vexacore::PatientData& p) { taken.push_back(p); });
    ASSERT_EQ(result.nResult, 1) << result.szError;
    EXPECT_EQ(whole, 2);
    // Has to hold before the loop, which advances the list's iterator without checking for its
    // end.
    ASSERT_EQ(taken.size(), fieldByField.size());
    auto it = fieldByField.begin();
    for (const vexacore::PatientData& p : taken) {
        EXPECT_EQ(std::memcmp(&p, &*it++, sizeof p), 0) << p.nPatientID;
    }
}

// Covers each part of the file in turn: head, key, record, random tail and check value. A CRC-16
// detects any single changed bit, so not even the random bytes, which carry no data, may differ.
TEST(StoreTableFile, OneChangedByteAnywhereRefusesTheTable) {
    vexacore::PatientData p = MakePatient(u"Nowak", u"Anna", u"X");
    p.nPatientID = 1;
    const auto good = BuildPatients({p}, 1);
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto bad = good;
        // At byte 0 this turns version 2 into 3. That must be refused, unlike version 1, which
        // opens as an empty table.
        bad[i] = static_cast<uint8_t>(bad[i] ^ 0x01);
        std::list<vexacore::PatientData> read;
        const auto result = ReadPatients(bad, read);
        EXPECT_EQ(result.nResult, 0) << "byte " << i;
        EXPECT_TRUE(read.empty()) << "byte " << i;
        EXPECT_FALSE(result.szError.empty());
    }
    // Shortened or lengthened by one byte: refused as well.
    auto shorter = good;
    shorter.pop_back();
    std::list<vexacore::PatientData> read;
    EXPECT_EQ(ReadPatients(shorter, read).nResult, 0);
    auto longer = good;
    longer.push_back(0);
    EXPECT_EQ(ReadPatients(longer, read).nResult, 0);
}

TEST(StoreTableFile, AnotherVersionOpensEmptyAndShortFilesAreRefused) {
    // A table of version 1 (its own layout) opens as an empty table with nothing read.
    std::vector<uint8_t> old(5000, 0x5A);
    old[0] = 1;
    old[1] = old[2] = old[3] = 0;
    std::list<vexacore::PatientData> read;
    auto result = ReadPatients(old, read);
    EXPECT_EQ(result.nResult, 1);
    EXPECT_TRUE(result.bVersionMismatch);
    EXPECT_FALSE(result.bHeaderRead);
    EXPECT_TRUE(read.empty());

    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{1199}}) {
        std::vector<uint8_t> tiny(size, 0);
        // Sizes 0 and 3 cannot even hold the version number. At 1,199 bytes the version is set to
        // 2, so that the refusal comes from the length and not from the version.
        if (size >= 4) {
            tiny[0] = 2;
        }
        EXPECT_EQ(ReadPatients(tiny, read).nResult, 0) << size;
    }
    // The right check value and magic over 1,200 bytes still leaves no room for the count.
    std::vector<uint8_t> framed(1200, 0);
    framed[0] = 2;
    std::memcpy(framed.data() + 4, vexacore::kPatientTableMagic, 26);
    const uint16_t crc = vexacore::crypto_crc16_ymodem(framed.data(), 1198);
    framed[1198] = static_cast<uint8_t>(crc);
    framed[1199] = static_cast<uint8_t>(crc >> 8);
    EXPECT_EQ(ReadPatients(framed, read).nResult, 0);

    // The examination magic in a patient table is refused.
    EXPECT_EQ(ReadPatients(BuildExams({}, 0), read).nResult, 0);
}

// A field over its limit drops the rest of its own record, but the fields already read are kept,
// and the record's length still leads to the next one. An unknown tag is milder: just that field
// is skipped.
TEST(StoreTableFile, TooLongFieldEndsItsRecordAndReadingGoesOn) {
    std::vector<uint8_t> records =
        RawRecord({{10, {1, 0, 0, 0}},
                   {13, Utf16(u"Kept")},
                   {12, std::vector<uint8_t>(101, 'x')},  // over the 100-byte limit
                   {11, Utf16(u"never read")}});
    const auto second = RawRecord({{10, {2, 0, 0, 0}},
                                   {99, {1, 2, 3}},  // unknown tag, passed over
                                   {29, std::vector<uint8_t>(1000, 'y')},
                                   {13, Utf16(u"Second")}});
    records.insert(records.end(), second.begin(), second.end());
    std::list<vexacore::PatientData> read;
    const auto result = ReadPatients(FrameTable(vexacore::kPatientTableMagic, 2, 2, records), read);
    ASSERT_EQ(result.nResult, 1) << result.szError;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.front().nPatientID, 1);
    EXPECT_EQ(vexacore::FieldText(read.front().szLastName), u"Kept");
    EXPECT_EQ(vexacore::FieldText(read.front().szIdNumber), u"");
    EXPECT_EQ(read.back().nPatientID, 2);
    EXPECT_EQ(vexacore::FieldText(read.back().szLastName), u"Second");
    // The reader takes up to 1,000 bytes here, filling all 500 units, although the writer never
    // stores more than 450.
    EXPECT_EQ(vexacore::FieldLength(read.back().szAdditionalInfo), 500u);

    // Examination fields are limited to 50 bytes.
    const auto exam = RawRecord({{10, {7, 0, 0, 0}}, {19, std::vector<uint8_t>(51, 0)}});
    std::list<vexacore::ExamData> exams;
    ASSERT_EQ(ReadExams(FrameTable(vexacore::kExamTableMagic, 7, 1, exam), exams).nResult, 1);
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams.front().nExamID, 7);
    EXPECT_EQ(exams.front().nDuration, 1) << "no duration read: below 1 becomes 1";
}

// Unlike a field that is merely too long, one that leaves the image makes the whole read fail with
// 0. Callers still find the earlier records in the list and the last number from the head, so the
// result code has to be checked before the list is used.
TEST(StoreTableFile, FieldRunningPastTheEndRefusesButKeepsEarlierRecords) {
    std::vector<uint8_t> records = RawRecord({{10, {1, 0, 0, 0}}, {13, Utf16(u"First")}});
    // The second record claims a field of 90 bytes but the image ends first; its length claims
    // more than there is, so the reader runs on into the end of the file.
    std::vector<uint8_t> second = RawRecord({{10, {2, 0, 0, 0}}}, 60000);
    // Tag 13 with a claimed length of 0xFFFF, 65,535 bytes, which is far more than the whole image
    // holds.
    second.push_back(13);
    second.push_back(0);
    second.push_back(0xFF);
    second.push_back(0xFF);
    records.insert(records.end(), second.begin(), second.end());
    std::list<vexacore::PatientData> read;
    const auto result = ReadPatients(FrameTable(vexacore::kPatientTableMagic, 2, 2, records), read);
    EXPECT_EQ(result.nResult, 0);
    // The message counts records from 1, so the second one is named "record 2".
    EXPECT_NE(result.szError.find("record 2"), std::string::npos) << result.szError;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(vexacore::FieldText(read.front().szLastName), u"First");
    EXPECT_EQ(result.nLastNumber, 2u);
}

// A stored kind of -1 is settled by a folder store from the duration: 60,000 still gives kind 1,
// while 90,000 gives 11. Other kinds stay as they are, even 5, and a duration below 1 is loaded as
// 1.
TEST(StoreTableFile, ExamKindsAndDurationsAsTheStoreTakesThem) {
    struct Case {
        int16_t kind;
        int32_t duration;
        int16_t folderKind;  // what a folder store loads
        int32_t duration2;   // duration loaded
        bool keptByNetwork;  // a network store keeps kinds 1 and 11 only
    };
    const Case cases[] = {
        {-1, 90000, 11, 90000, false}, {-1, 60000, 1, 60000, false},   {-1, 0, 1, 1, false},
        {1, 10000, 1, 10000, true},    {11, 500000, 11, 500000, true}, {5, -4, 5, 1, false},
    };
    std::list<vexacore::ExamData> records;
    int number = 0;
    for (const Case& c : cases) {
        vexacore::ExamData e = MakeExam(1, c.duration, c.kind);
        e.nExamID = ++number;
        records.push_back(e);
    }
    const auto file = BuildExams(records, static_cast<uint32_t>(number));
    std::list<vexacore::ExamData> folder;
    ASSERT_EQ(ReadExams(file, folder).nResult, 1);
    ASSERT_EQ(folder.size(), std::size(cases));
    auto it = folder.begin();
    for (const Case& c : cases) {
        EXPECT_EQ(it->nExamType, c.folderKind) << it->nExamID;
        EXPECT_EQ(it->nDuration, c.duration2) << it->nExamID;
        ++it;
    }
    std::list<vexacore::ExamData> network;
    ASSERT_EQ(ReadExams(file, network, true).nResult, 1);
    std::vector<int> kept;
    for (const vexacore::ExamData& e : network) {
        kept.push_back(e.nExamID);
    }
    // Records 1 to 3 would become kind 1 or 11 in a folder store, yet a network store leaves them
    // out: it judges the kind as stored, which is still -1.
    EXPECT_EQ(kept, (std::vector<int>{4, 5}));
}

TEST(StoreTableFile, WritersRefuseImagesThatDoNotFitTheirBlock) {
    // The largest patient records: 13 full texts, 450 units of additional information.
    vexacore::PatientData full;
    for (char16_t* field :
         {full.szIdNumber, full.szFirstName, full.szLastName, full.szSecondLastName, full.szSpare1,
          full.szSpare2, full.szCity, full.szPostalCode, full.szStreet, full.szHouseNumber,
          full.szCountry, full.szPhone, full.szInsuranceNumber}) {
        vexacore::SetField(field, 50, std::u16string(50, u'W'));
    }
    vexacore::SetField(full.szAdditionalInfo, std::u16string(500, u'w'));
    // Takes the empty frame and two more bytes off the block, then rounds down, so the count
    // leaves room for a filler byte. The largest record is 4 + 80 of headers + 19 of fixed data +
    // 13 * 100 + 900 = 2,303 bytes.
    const std::size_t fitting = (vexacore::kPatientBlockSize - 1 - vexacore::kEmptyTableSize - 1) /
                                vexacore::kMaxPatientRecordSize;
    std::list<vexacore::PatientData> patients(fitting, full);
    std::vector<uint8_t> block(vexacore::kPatientBlockSize);
    const int64_t size = vexacore::BuildPatientTable(patients, 1, block.data(), block.size());
    ASSERT_GT(size, 0);
    // The record size is odd and the empty frame even, so a filler byte is present exactly when
    // the number of records is odd.
    EXPECT_EQ(
        static_cast<std::size_t>(size),
        vexacore::kEmptyTableSize + fitting * vexacore::kMaxPatientRecordSize + (fitting % 2));
    patients.push_back(full);
    EXPECT_EQ(vexacore::BuildPatientTable(patients, 1, block.data(), block.size()),
              vexacore::kTableTooLarge);

    const std::size_t examsFitting =
        (vexacore::kExamBlockSize - vexacore::kEmptyTableSize) / vexacore::kExamRecordSize;
    std::list<vexacore::ExamData> exams(examsFitting, MakeExam(1, 1000));
    std::vector<uint8_t> examBlock(vexacore::kExamBlockSize);
    EXPECT_GT(vexacore::BuildExamTable(exams, 1, examBlock.data(), examBlock.size()), 0);
    exams.push_back(MakeExam(1, 1000));
    EXPECT_EQ(vexacore::BuildExamTable(exams, 1, examBlock.data(), examBlock.size()),
              vexacore::kTableTooLarge);
}

TEST(StoreTableFile, ExamDescriptionRoundTrip) {
    vexacore::ExamDescription d;
    vexacore::SetField(d.szSpare1, u"first spare");
    vexacore::SetField(d.szSpare2, u"");
    vexacore::SetField(d.szDescription, std::u16string(9999, u'd'));
    const auto file = vexacore::BuildExamDescFile(d);
    EXPECT_EQ(U32At(file, 0), 1u);
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 29), "Kestrovia  ExamDescFile  ");
    EXPECT_EQ(U32At(file, 29), 3u);
    EXPECT_EQ(U16At(file, 33), 11);
    EXPECT_EQ(U16At(file, 35), (11 + 1) * 2);
    // The head is 33 bytes, then come three field headers of 4. The data is 24 for "first spare",
    // 2 for the empty text's terminator and (9,999 + 1) * 2 = 20,000 for the description, 20,071
    // in total.
    EXPECT_EQ(file.size(), 33u + 3 * 4 + 24 + 2 + 20000);

    vexacore::ExamDescription back;
    // Old contents in the target must not outlive the read; the empty text in the file has to
    // replace them.
    vexacore::SetField(back.szSpare2, u"stale");
    ASSERT_EQ(vexacore::ReadExamDescFile(file.data(), file.size(), back), 1);
    EXPECT_EQ(vexacore::FieldText(back.szSpare1), u"first spare");
    EXPECT_EQ(vexacore::FieldText(back.szSpare2), u"");
    EXPECT_EQ(vexacore::FieldText(back.szDescription), std::u16string(9999, u'd'));

    // A description that fills its whole array is cut by one unit, so that it reads back
    // instead of being passed over as too long.
    vexacore::SetField(d.szDescription, std::u16string(10000, u'e'));
    vexacore::SetField(d.szSpare1, std::u16string(5000, u's'));
    const auto full = vexacore::BuildExamDescFile(d);
    ASSERT_EQ(vexacore::ReadExamDescFile(full.data(), full.size(), back), 1);
    EXPECT_EQ(vexacore::FieldText(back.szDescription), std::u16string(9999, u'e'));
    EXPECT_EQ(vexacore::FieldText(back.szSpare1), std::u16string(4999, u's'));
}

TEST(StoreTableFile, ExamDescriptionReaderPassesOverAndStops) {
    // Sets only the low byte of version and count, which is enough for the small values used here.
    // The magic text is 24 characters, and its terminator makes up the 25 bytes copied.
    auto header = [](uint32_t version, uint32_t count) {
        std::vector<uint8_t> out(33, 0);
        out[0] = static_cast<uint8_t>(version);
        std::memcpy(out.data() + 4, "not the magic, unchecked", 25);
        out[29] = static_cast<uint8_t>(count);
        return out;
    };
    auto field = [](std::vector<uint8_t>& out, uint16_t tag, const std::vector<uint8_t>& data,
                    int lengthOverride = -1) {
        const uint16_t length =
            static_cast<uint16_t>(lengthOverride >= 0 ? lengthOverride : int(data.size()));
        out.push_back(static_cast<uint8_t>(tag));
        out.push_back(static_cast<uint8_t>(tag >> 8));
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.insert(out.end(), data.begin(), data.end());
    };
    auto file = header(1, 4);
    // The slot holds 5,000 units, 10,000 bytes, so 10,002 is one unit too many. Here the reader
    // skips the field and goes on, whereas a patient record ends at such a field.
    field(file, 11, std::vector<uint8_t>(10002, 'a'));  // longer than the slot: passed over
    field(file, 40, Utf16(u"other tag"));
    field(file, 12, Utf16(u"spare two"));
    // The data is 6 bytes but claims 500. Reading stops there and still returns 1, with "spare
    // two" kept, so a cut file gives what could be read rather than an error.
    field(file, 13, Utf16(u"cut"), 500);  // runs past the end: ends the reading
    vexacore::ExamDescription d;
    ASSERT_EQ(vexacore::ReadExamDescFile(file.data(), file.size(), d), 1);
    EXPECT_EQ(vexacore::FieldText(d.szSpare1), u"");
    EXPECT_EQ(vexacore::FieldText(d.szSpare2), u"spare two");
    EXPECT_EQ(vexacore::FieldText(d.szDescription), u"");

    auto wrong = header(2, 1);
    field(wrong, 13, Utf16(u"x"));
    vexacore::SetField(d.szDescription, u"old");
    // The version is checked, though the magic is not. The target is cleared even on refusal, so a
    // caller cannot keep its old description by passing the same struct.
    EXPECT_EQ(vexacore::ReadExamDescFile(wrong.data(), wrong.size(), d), 0);
    EXPECT_EQ(vexacore::FieldText(d.szDescription), u"") << "cleared first";
    const std::vector<uint8_t> eight = {1, 0, 0, 0, 'K', 'e', 's', 't'};
    // Eight bytes are the least the reader accepts: version 1 is enough, even with the magic cut
    // short and no field count. One byte less is refused.
    EXPECT_EQ(vexacore::ReadExamDescFile(eight.data(), eight.size(), d), 1);
    EXPECT_EQ(vexacore::ReadExamDescFile(eight.data(), 7, d), 0);
}

}  // namespace
