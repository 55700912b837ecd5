// The SCP-ECG writer: the exact layout of what it writes, and the preparation of a recording
// from the acquisition ring.
#include "vexacore/scp_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scp_test_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/checksums.h"

namespace {

using quorvi_test::GetLe16;
using quorvi_test::GetLe32;

// Finds sections through the file's own pointer table and not through the writer's state, so a
// wrong table entry shows up as a wrong section. Table entries start at byte 22 and take ten
// bytes: ID (2), length (4) and an index counted from 1 (4), hence the - 1 that makes a vector
// offset.
struct Written {
    std::vector<uint8_t> bytes;
    // Section start offset by ID, from the pointer table.
    uint32_t Start(int id) const { return GetLe32(bytes, 22 + 10 * id + 6) - 1; }
    // Zero for an absent section. Its index is zero too, and Start would then wrap to the largest
    // uint32_t, so test Length before using Start on a section that may be absent.
    uint32_t Length(int id) const { return GetLe32(bytes, 22 + 10 * id + 2); }
    // Tag -> value bytes of section 1, in file order.
    std::vector<std::pair<int, std::vector<uint8_t>>> Tags() const {
        // A field is a tag byte, a 16-bit length and the value, so each step advances 3 + n bytes;
        // a field with an empty value still takes three. The first field follows the 16-byte
        // section header.
        std::vector<std::pair<int, std::vector<uint8_t>>> tags;
        std::size_t p = Start(1) + 16;
        const std::size_t end = Start(1) + Length(1);
        while (p + 3 <= end) {
            const int tag = bytes[p];
            const uint16_t n = GetLe16(bytes, p + 1);
            tags.emplace_back(tag,
                              std::vector<uint8_t>(bytes.begin() + static_cast<long>(p) + 3,
                                                   bytes.begin() + static_cast<long>(p) + 3 + n));
            p += 3 + n;
            // Tag 255 is stored before the loop ends, so tests can see it in the order, and
            // whatever follows it in the section is not parsed as a field.
            if (tag == 255) {
                break;
            }
        }
        return tags;
    }
    // Returns the first field with this tag, or nullptr if there is none. The pointer goes into a
    // static cache shared by all Written objects and refilled on each call, so it is valid only
    // until the next Tag call, even one on another object. Use or copy the value before asking for
    // another tag.
    const std::vector<uint8_t>* Tag(int tag) const {
        static std::vector<std::pair<int, std::vector<uint8_t>>> cache;
        cache = Tags();
        for (const auto& [t, v] : cache) {
            if (t == tag) {
                return &v;
            }
        }
        return nullptr;
    }
};

// Finish has to run before the bytes are taken, since the lengths and checksums are expected to be
// in place. The bytes are copied, so the result outlives the writer.
Written Capture(vexacore::ScpFileData& w) {
    EXPECT_EQ(w.Finish(), 1);
    return {std::vector<uint8_t>(w.Data(), w.Data() + w.FileLength())};
}

// A valid patient whose fields all reach section 1; tests spoil one field at a time to see its
// effect. The March birthday matters for the age, because WriteBasic writes in February unless
// told otherwise.
vexacore::PatientData Patient() {
    vexacore::PatientData p;
    vexacore::SetField(p.szLastName, u"Kowalski");
    vexacore::SetField(p.szFirstName, u"Jan");
    vexacore::SetField(p.szIdNumber, u"P-17");
    p.birthDate = {1950, 3, 15, {0, 0}};
    p.nHeight = 180;
    p.nWeight = 80;
    p.nSex = 1;
    return p;
}

vexacore::ExamData Exam() {
    vexacore::ExamData e;
    e.examDate = {2020, 2, 11, {0, 0}};
    e.examTime = {9, 8, 7};
    e.filters = {50, 150, 50};
    e.nAmplitudeMultiplier = 500;
    e.nSampleInterval = 2000;
    return e;
}

// Writes the smallest file the tests use: sections 0, 1, 3 and 6, with no interpretation. Year and
// month stand for the current date from which the age is computed, so results do not depend on the
// day the test runs.
Written WriteBasic(const vexacore::PatientData& p, const vexacore::ExamData& e, int samples,
                   int year = 2020, int month = 2, int language = 0) {
    vexacore::CLeadStorage leads(std::max(samples, 1), 8);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < samples; ++i) {
            // The value tells both lead and sample, so a swapped lead or a shifted offset shows
            // up. The largest, 7 * 1000 + 4999 = 11999, still fits int16_t.
            leads.Group()->leads[k]->samples[i] = static_cast<int16_t>(k * 1000 + i);
        }
    }
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    EXPECT_EQ(w.AddSection1(&p, &e, 0, language, year, month), 1);
    EXPECT_EQ(w.AddSection3(8, 4, samples, nullptr), 1);
    EXPECT_EQ(w.AddSection6(500, 2000, 0, static_cast<unsigned long>(samples) * 2, leads.Group()),
              1);
    return Capture(w);
}

TEST(ScpWriter, FileWithoutInterpretationHasTheFixedLayout) {
    const int n = 5000;
    const Written f = WriteBasic(Patient(), Exam(), n);
    const auto& b = f.bytes;
    // Header, section 0 and its pointer table.
    EXPECT_EQ(GetLe32(b, 2), b.size());
    // The file checksum covers all bytes after its own two, including the length field at byte 2.
    EXPECT_EQ(GetLe16(b, 0),
              vexacore::crypto_crc16_ymodem(b.data() + 2, static_cast<uint32_t>(b.size() - 2)));
    EXPECT_EQ(GetLe16(b, 8), 0);
    EXPECT_EQ(GetLe32(b, 10), 136u);
    EXPECT_EQ(b[14], 13);
    EXPECT_EQ(b[15], 13);
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 22), "SCPECG");
    // The checksum of section 0 leaves out its own two bytes as well: 136 - 2 = 134 bytes,
    // starting at byte 8. The 136 are a 16-byte header plus twelve table entries of ten bytes.
    EXPECT_EQ(GetLe16(b, 6), vexacore::crypto_crc16_ymodem(b.data() + 8, 134));
    for (int id = 0; id < 12; ++id) {
        EXPECT_EQ(GetLe16(b, 22 + 10 * id), id);
        const bool present = id == 0 || id == 1 || id == 3 || id == 6;
        EXPECT_EQ(f.Length(id) != 0, present) << id;
        if (!present) {
            EXPECT_EQ(GetLe32(b, 22 + 10 * id + 6), 0u) << id;
        }
    }
    EXPECT_EQ(f.Length(0), 136u);
    // Section 0 begins at offset 6, after the file's checksum (2) and length (4), and the table
    // counts from 1, so its entry says 7. Section 1 follows at 6 + 136 = 142.
    EXPECT_EQ(GetLe32(b, 28), 7u);
    EXPECT_EQ(f.Start(1), 142u);
    EXPECT_EQ(f.Start(3), 142u + f.Length(1));
    // 16 header bytes, the lead count and the flags, then 9 bytes for each of 8 leads: 16 + 2 + 72
    // = 90.
    EXPECT_EQ(f.Length(3), 90u);
    EXPECT_EQ(f.Start(6), f.Start(3) + 90);
    // 38 is the header (16), the parameters (6) and eight 2-byte counts (16). The samples add 8
    // leads * 2 bytes = 16 bytes for each sample time.
    EXPECT_EQ(f.Length(6), 38u + 16u * n);
    EXPECT_EQ(b.size(), 142u + f.Length(1) + 90 + 38 + 16u * n);
    // Every section: CRC, ID, length, versions, zero reserved bytes.
    for (int id : {1, 3, 6}) {
        const uint32_t s = f.Start(id);
        EXPECT_EQ(GetLe16(b, s), vexacore::crypto_crc16_ymodem(b.data() + s + 2, f.Length(id) - 2))
            << id;
        EXPECT_EQ(GetLe16(b, s + 2), id);
        EXPECT_EQ(GetLe32(b, s + 4), f.Length(id));
        EXPECT_EQ(b[s + 8], 13);
        EXPECT_EQ(b[s + 9], 13);
        for (int r = 10; r < 16; ++r) {
            EXPECT_EQ(b[s + static_cast<uint32_t>(r)], 0) << id;
        }
    }
    // Section 3: 8 leads, flags 4, samples 1..n, codes 1..8.
    const uint32_t s3 = f.Start(3) + 16;
    EXPECT_EQ(b[s3], 8);
    EXPECT_EQ(b[s3 + 1], 4);
    for (int k = 0; k < 8; ++k) {
        // A lead entry holds the first sample (4 bytes), the last sample (4) and the lead code
        // (1), which gives the stride of 9.
        EXPECT_EQ(GetLe32(b, s3 + 2 + 9 * static_cast<uint32_t>(k)), 1u);
        EXPECT_EQ(GetLe32(b, s3 + 6 + 9 * static_cast<uint32_t>(k)), static_cast<uint32_t>(n));
        EXPECT_EQ(b[s3 + 10 + 9 * static_cast<uint32_t>(k)], k + 1);
    }
    // Section 6: parameters, byte counts, lead after lead.
    const uint32_t s6 = f.Start(6) + 16;
    EXPECT_EQ(GetLe16(b, s6), 500);
    EXPECT_EQ(GetLe16(b, s6 + 2), 2000);
    EXPECT_EQ(b[s6 + 4], 0);
    EXPECT_EQ(b[s6 + 5], 0);
    for (int k = 0; k < 8; ++k) {
        // The count is in bytes and has 16 bits: 5000 samples give 10000. One lead can therefore
        // hold at most 32767 samples in this form.
        EXPECT_EQ(GetLe16(b, s6 + 6 + 2 * static_cast<uint32_t>(k)), 2 * n);
    }
    const uint32_t data = s6 + 22;
    EXPECT_EQ(static_cast<int16_t>(GetLe16(b, data)), 0);
    // Skips three whole leads of 2 * n bytes and seven samples, so it reads lead 3, sample 7: 3 *
    // 1000 + 7.
    EXPECT_EQ(static_cast<int16_t>(GetLe16(b, data + 2 * n * 3 + 2 * 7)), 3007);
}

// Pins the tag order, which is not ascending (26 comes before 25, and 30 before 27), and the bytes
// of the values. Numbers are little endian: 1950 is 0x079E and is stored as 9E 07.
TEST(ScpWriter, SectionOneTagsInOrder) {
    const Written f = WriteBasic(Patient(), Exam(), 10);
    std::vector<int> order;
    for (const auto& [tag, value] : f.Tags()) {
        order.push_back(tag);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 14, 26, 25, 30, 27, 28, 29, 255}));
    EXPECT_EQ(*f.Tag(0), (std::vector<uint8_t>{'K', 'o', 'w', 'a', 'l', 's', 'k', 'i', 0}));
    EXPECT_EQ(*f.Tag(5), (std::vector<uint8_t>{0x9E, 0x07, 3, 15}));
    EXPECT_EQ(*f.Tag(6), (std::vector<uint8_t>{180, 0, 1}));
    EXPECT_EQ(*f.Tag(7), (std::vector<uint8_t>{80, 0, 1}));
    EXPECT_EQ(*f.Tag(8), (std::vector<uint8_t>{1}));
    EXPECT_EQ(*f.Tag(26), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(*f.Tag(25), (std::vector<uint8_t>{0xE4, 0x07, 2, 11}));
    EXPECT_EQ(*f.Tag(30), (std::vector<uint8_t>{0}));
    EXPECT_EQ(*f.Tag(27), (std::vector<uint8_t>{50, 0}));
    EXPECT_EQ(*f.Tag(28), (std::vector<uint8_t>{150, 0}));
    EXPECT_TRUE(f.Tag(255)->empty());
    const std::vector<uint8_t>& device = *f.Tag(14);
    // The device record has fixed offsets up to its texts, so its size is checked before the
    // single bytes are read. The 5 at byte 35 equals the size of the version text after it, four
    // characters and the zero.
    ASSERT_EQ(device.size(), 54u);
    EXPECT_EQ(device[7], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device[8])), "QV PC");
    EXPECT_EQ(device[14], 13);
    EXPECT_EQ(device[15], 0xA0);
    EXPECT_EQ(device[16], 1);
    EXPECT_EQ(device[17], 0xF0);
    EXPECT_EQ(device[35], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device[36])), "1.10");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device[44])), "QUORVIPC");
    EXPECT_EQ(device[53], 0);
}

// In ISO 8859-2 the four letters are single bytes, 163, 243, 100 and 188. In Latin-1 163 and 188
// are other characters, so a reader needs the language byte, which goes from 1 to 3 when the
// language argument is 1.
TEST(ScpWriter, PolishNamesUseIso88592AndTheLanguageByte) {
    vexacore::PatientData p = Patient();
    vexacore::SetField(p.szLastName, u"\u0141\u00f3d\u017a");  // Łódź
    const Written f = WriteBasic(p, Exam(), 10, 2020, 2, 1);
    EXPECT_EQ(*f.Tag(0), (std::vector<uint8_t>{163, 243, 100, 188, 0}));
    EXPECT_EQ((*f.Tag(14))[16], 3);
}

// An empty text is still written as a two-byte value, so the tags stay in the file and their
// length is not zero.
TEST(ScpWriter, EmptyTextsAreASpaceAndAZero) {
    vexacore::PatientData p = Patient();
    vexacore::SetField(p.szLastName, u"");
    vexacore::SetField(p.szFirstName, u"");
    vexacore::SetField(p.szIdNumber, u"");
    const Written f = WriteBasic(p, Exam(), 10);
    for (int tag : {0, 1, 2}) {
        EXPECT_EQ(*f.Tag(tag), (std::vector<uint8_t>{' ', 0})) << tag;
    }
}

// With 50 characters the record field is full, so the writer cannot look for a terminator there:
// it has to stop at the field's size and add the zero itself, which makes 51 bytes.
TEST(ScpWriter, FiftyCharacterNameHasNoTerminatorInTheRecordButOneInTheFile) {
    vexacore::PatientData p = Patient();
    const std::u16string fifty(50, u'x');
    vexacore::SetField(p.szFirstName, fifty);
    const Written f = WriteBasic(p, Exam(), 10);
    ASSERT_EQ(f.Tag(1)->size(), 51u);
    EXPECT_EQ(f.Tag(1)->back(), 0);
}

TEST(ScpWriter, AgeBirthDateAndBodyMeasures) {
    struct Case {
        const char* name;
        vexacore::ARBaseDate birth;
        int year, month;
        int age;
        bool birthTag;
    };
    // The age is the difference of the years, less one while the birth month is still ahead: 2020
    // - 1950 = 70 in March, 69 in February. Birth years outside 1881-2199 give age 0 and no date.
    // A later birth year gives a negative age, stored as its 16-bit pattern: 2020 - 2199 = -179
    // becomes 65357.
    const Case cases[] = {
        {"written in February, birthday in March", {1950, 3, 15, {0, 0}}, 2020, 2, 69, true},
        {"written in March: the day is ignored", {1950, 3, 15, {0, 0}}, 2020, 3, 70, true},
        {"birth year 1880", {1880, 3, 15, {0, 0}}, 2020, 3, 0, false},
        {"birth year 2200", {2200, 3, 15, {0, 0}}, 2020, 3, 0, false},
        {"birth year 1881", {1881, 1, 1, {0, 0}}, 2020, 3, 139, true},
        {"birth year 2199", {2199, 1, 1, {0, 0}}, 2020, 3, static_cast<uint16_t>(-179), true},
        {"unknown month keeps the age, drops the date", {1950, -1, 15, {0, 0}}, 2020, 3, 70, false},
        {"day 0 drops the date", {1950, 3, 0, {0, 0}}, 2020, 3, 70, false},
        {"31.02 is only range-checked", {1950, 2, 31, {0, 0}}, 2020, 3, 70, true},
    };
    for (const auto& c : cases) {
        vexacore::PatientData p = Patient();
        p.birthDate = c.birth;
        const Written f = WriteBasic(p, Exam(), 10, c.year, c.month);
        // This reference points into the cache of Tag, so both checks on it come before the call
        // for tag 5 below.
        const std::vector<uint8_t>& age = *f.Tag(4);
        EXPECT_EQ(GetLe16(age, 0), static_cast<uint16_t>(c.age)) << c.name;
        EXPECT_EQ(age[2], 1) << c.name;
        EXPECT_EQ(f.Tag(5) != nullptr, c.birthTag) << c.name;
    }
    // Height and weight that are not positive leave out their tags, while an unknown sex keeps its
    // tag and is written as 0.
    vexacore::PatientData p = Patient();
    p.nHeight = 0;
    p.nWeight = -3;
    p.nSex = 7;
    const Written f = WriteBasic(p, Exam(), 10);
    EXPECT_EQ(f.Tag(6), nullptr);
    EXPECT_EQ(f.Tag(7), nullptr);
    EXPECT_EQ(*f.Tag(8), (std::vector<uint8_t>{0}));
}

// 50 Hz adds 2 and 60 Hz adds 1 to a value of 8 that is present in all four cases; any other mains
// value tested adds nothing, so 55 gives the same byte as 0.
TEST(ScpWriter, FilterBitMap) {
    const std::pair<int, int> cases[] = {{50, 10}, {60, 9}, {0, 8}, {55, 8}};
    for (const auto& [mains, bitmap] : cases) {
        vexacore::ExamData e = Exam();
        e.filters.mains = static_cast<uint16_t>(mains);
        const Written f = WriteBasic(Patient(), e, 10);
        EXPECT_EQ(*f.Tag(29), (std::vector<uint8_t>{static_cast<uint8_t>(bitmap)})) << mains;
    }
}

// A ring of frames: every frame valid, lead k of frame i = k * 100 + i.
std::vector<int16_t> Ring(int startFrame, int frames) {
    // A frame is 13 values: twelve leads and then a status word, where 0x80 marks the frame as
    // valid. Frames not filled here stay zero and so count as invalid.
    std::vector<int16_t> ring(vexacore::kScpRingLength, 0);
    for (int i = 0; i < frames; ++i) {
        // The position is taken modulo the ring length for each value, so a recording may start
        // near the end and continue at index 0.
        const long base = (static_cast<long>(startFrame) + i) * 13;
        for (int k = 0; k < 13; ++k) {
            ring[static_cast<std::size_t>((base + k) % vexacore::kScpRingLength)] =
                static_cast<int16_t>(k == 12 ? 0x80 : k * 100 + i);
        }
    }
    return ring;
}

// Replaces only the status word. The lead values of the frame stay, so a test can tell whether the
// writer used them or repeated an earlier frame.
void SetStatus(std::vector<int16_t>& ring, int startFrame, int frame, uint16_t status) {
    ring[static_cast<std::size_t>((static_cast<long>(startFrame + frame) * 13 + 12) %
                                  vexacore::kScpRingLength)] = static_cast<int16_t>(status);
}

// Times are in milliseconds at 2 ms a frame, so frame 100 is 200. The gap also counts from the
// start of the recording: frame 49 is too early and frame 50 is reported. Frames 100 and 140 are
// 40 apart, so the second is dropped.
TEST(ScpWriter, SpikesNeedFiftyFramesBetweenThem) {
    struct Case {
        const char* name;
        std::vector<int> flagged;
        std::vector<uint16_t> times;
    };
    const Case cases[] = {
        {"40 frames apart: one spike", {100, 140}, {200}},
        {"60 frames apart: two spikes", {100, 160}, {200, 320}},
        {"within the first 50 frames: none", {30}, {}},
        {"frame 49: none; frame 50: one", {49, 50}, {100}},
        {"a long pulse counts once", {300, 301, 302, 303}, {600}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> ring = Ring(0, 5000);
        for (int i : c.flagged) {
            // 0x80 keeps the frame valid and 0x20 flags the spike; with 0x20 alone the frame would
            // also count as invalid.
            SetStatus(ring, 0, i, 0x80 | 0x20);
        }
        vexacore::ecg_scp_data scp;
        EXPECT_EQ(vexacore::ScanScpRecording(ring.data(), 0, 10000, &scp), 5000) << c.name;
        std::vector<uint16_t> times;
        for (const auto& s : scp.globalMeasurements.spikes) {
            times.push_back(s.time);
            // The ring carries just a flag for a spike, so amplitude, type and width are the same
            // fixed values for each one.
            EXPECT_EQ(s.amplitude, 1000);
            EXPECT_EQ(s.type, 0);
            EXPECT_EQ(s.pulseWidth, 0);
        }
        EXPECT_EQ(times, c.times) << c.name;
        EXPECT_EQ(scp.globalMeasurements.spikeCount, c.times.size()) << c.name;
    }
}

// The four invalid frames are part of the returned length: 3000 valid ones plus 4 give 3004. One
// valid frame restarts the count, which is why the runs 10-12 and 14-16, split by frame 13, do not
// end the recording.
TEST(ScpWriter, FourInvalidFramesEndTheRecording) {
    struct Case {
        const char* name;
        std::vector<int> invalid;
        int frames;
    };
    const Case cases[] = {
        {"four after 3000 frames", {3000, 3001, 3002, 3003}, 3004},
        {"three are repeated, not an end", {3000, 3001, 3002}, 5000},
        {"two runs of three", {10, 11, 12, 14, 15, 16}, 5000},
        {"four at the start", {0, 1, 2, 3}, 4},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> ring = Ring(0, 5000);
        for (int i : c.invalid) {
            SetStatus(ring, 0, i, 0);
        }
        EXPECT_EQ(vexacore::ScanScpRecording(ring.data(), 0, 10000, nullptr), c.frames) << c.name;
    }
}

TEST(ScpWriter, RingSamplesRepeatTheLastValidAndWrapAround) {
    const int start = 64990;  // ten frames before the ring's end
    std::vector<int16_t> ring = Ring(start, 40);
    // With no earlier valid frame to repeat, the sample becomes 0. Lead 0 holds 0 here anyway;
    // leads 1 to 7 prove the point, as the ring holds k * 100 for them.
    SetStatus(ring, start, 0, 0);   // the first frame invalid: 0
    SetStatus(ring, start, 12, 0);  // frame 12 repeats frame 11
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    w.AddSection3(8, 4, 40, nullptr);
    // The last argument is an index into the ring's values, not a frame number, hence the factor
    // 13. The 80 is the bytes per lead, 40 samples of 2.
    ASSERT_EQ(w.AddSection6(500, 2000, 0, 80, ring.data(), start * 13), 1);
    const Written f = Capture(w);
    const uint32_t data = f.Start(6) + 16 + 22;
    auto sample = [&](int lead, int i) {
        return static_cast<int16_t>(GetLe16(
            f.bytes, data + 80 * static_cast<uint32_t>(lead) + 2 * static_cast<uint32_t>(i)));
    };
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(sample(k, 0), 0) << k;
        EXPECT_EQ(sample(k, 1), k * 100 + 1);
        EXPECT_EQ(sample(k, 11), k * 100 + 11);
        EXPECT_EQ(sample(k, 12), k * 100 + 11);
        EXPECT_EQ(sample(k, 13), k * 100 + 13);  // past the ring's end
        EXPECT_EQ(sample(k, 39), k * 100 + 39);
    }
}

// Fills one entry of each kind, so the offsets below can be added up by hand, and leaves some
// values unset to see what is written for them.
TEST(ScpWriter, InterpretationSections) {
    vexacore::ecg_scp_data scp;
    vexacore::qrsMeasurement q;
    q.pOnset = 40;
    q.pOffset = 140;
    q.qrsOnset = 200;
    q.qrsOffset = 300;
    q.tOffset = 640;
    q.pAxis = -18;
    q.qrsAxis = 60;
    q.tAxis = 45;
    scp.globalMeasurements.qrs.push_back(q);
    scp.globalMeasurements.averageRR = 869;
    scp.globalMeasurements.ventricularRate = 69;
    scp.globalMeasurements.atrialRate = 70;
    scp.globalMeasurements.QTc = 420;
    vexacore::spikeMeasurement spike;
    spike.time = 200;
    spike.amplitude = -1000;
    scp.globalMeasurements.spikes.push_back(spike);
    scp.statements.year = 2021;
    scp.statements.month = 4;
    scp.statements.day = 5;
    scp.statements.statements.push_back({1, "Sinus"});
    scp.statements.reportType = 1;  // confirmed by a physician
    vexacore::measurement_field m(0);
    m.byteLength = 6;
    m.values[0] = 100;
    scp.leadMeasurements.fields.push_back(m);
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    ASSERT_EQ(w.AddSection7(&scp), 1);
    ASSERT_EQ(w.AddSection8(&scp), 1);
    ASSERT_EQ(w.AddSection10(&scp), 1);
    const Written f = Capture(w);
    const auto& b = f.bytes;
    const uint32_t s7 = f.Start(7) + 16;
    // Section header 16, fixed part 6, one QRS entry of eight 2-byte values 16, one spike 10 and
    // the closing part 11. More beats or spikes would move all that follows them.
    EXPECT_EQ(f.Length(7), 16u + 6 + 16 + 10 + 11);
    EXPECT_EQ(b[s7], 1);
    EXPECT_EQ(b[s7 + 1], 1);
    EXPECT_EQ(GetLe16(b, s7 + 2), 869);
    // The test never sets the value at this place, and 29999 is what the writer puts there.
    EXPECT_EQ(GetLe16(b, s7 + 4), 29999);
    EXPECT_EQ(GetLe16(b, s7 + 6), 40);
    EXPECT_EQ(static_cast<int16_t>(GetLe16(b, s7 + 16)), -18);
    EXPECT_EQ(GetLe16(b, s7 + 22), 200);
    EXPECT_EQ(static_cast<int16_t>(GetLe16(b, s7 + 24)), -1000);
    EXPECT_EQ(GetLe16(b, s7 + 32), 0);  // no QRS type list
    EXPECT_EQ(GetLe16(b, s7 + 34), 69);
    EXPECT_EQ(GetLe16(b, s7 + 36), 70);
    EXPECT_EQ(GetLe16(b, s7 + 38), 420);
    const uint32_t s8 = f.Start(8) + 16;
    EXPECT_EQ(b[s8], 1);
    EXPECT_EQ(GetLe16(b, s8 + 1), 2021);
    EXPECT_EQ(b[s8 + 8], 1);
    EXPECT_EQ(b[s8 + 9], 1);
    // The length counts the terminating zero, so a reader that takes five bytes would start the
    // next item one byte early.
    EXPECT_EQ(GetLe16(b, s8 + 10), 6);  // five letters and the zero
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[s8 + 12])), "Sinus");
    const uint32_t s10 = f.Start(10) + 16;
    EXPECT_EQ(GetLe16(b, s10), 1);
    EXPECT_EQ(GetLe16(b, s10 + 4), 1);  // display position 0 is lead I
    // Six bytes are three 2-byte values. The first was set to 100; the second was left unset and
    // is written as 19999.
    EXPECT_EQ(GetLe16(b, s10 + 6), 6);
    EXPECT_EQ(GetLe16(b, s10 + 8), 100);
    EXPECT_EQ(GetLe16(b, s10 + 10), 19999);
}

// Sections 0 and 3 take 142 + 90 = 232 of the 1000 bytes, and section 6 would need 38 + 1600 more.
// The refusal is remembered, so the later save fails as well instead of writing a file without its
// samples.
TEST(ScpWriter, ASectionThatDoesNotFitIsRefusedAndNothingIsWritten) {
    vexacore::ScpFileData w(1000);
    w.AddSection0();
    EXPECT_EQ(w.AddSection3(8, 4, 100, nullptr), 1);
    vexacore::CLeadStorage leads(100, 8);
    EXPECT_EQ(w.AddSection6(500, 2000, 0, 200, leads.Group()), 0);
    EXPECT_TRUE(w.Overflowed());
    const auto path = std::filesystem::temp_directory_path() /
                      ("quorvi_scp_overflow_" + std::to_string(::getpid()) + ".scp");
    // Removes a leftover of an earlier run, so the file's absence at the end can be credited to
    // the refused save.
    std::filesystem::remove(path);
    EXPECT_EQ(w.SaveScpFile(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScpWriter, SaveReplacesTheFileWhole) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvi_scp_writer_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "ecgdata.scp";
    {
        // Longer than the new file, so if the save wrote over the start of the old one, the
        // remaining 0xAB bytes would make the comparison fail.
        std::vector<uint8_t> old(200000, 0xAB);
        ASSERT_TRUE(vexacore::WriteFileAtomically(path, old));
    }
    vexacore::PatientData p = Patient();
    vexacore::ExamData e = Exam();
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    w.AddSection1(&p, &e, 0, 0, 2020, 2);
    w.AddSection3(8, 4, 0, nullptr);
    // Finish is not called by the test; the bytes read back match the writer's buffer after the
    // save alone.
    ASSERT_EQ(w.SaveScpFile(path.u16string()), 1);
    std::vector<uint8_t> back;
    ASSERT_TRUE(vexacore::ReadFileBytes(path, back));
    EXPECT_EQ(back, std::vector<uint8_t>(w.Data(), w.Data() + w.FileLength()));
    EXPECT_EQ(w.SaveScpFile(dir / "no-such-folder" / "x.scp"), 0);
    std::filesystem::remove_all(dir);
}

// Runs scan and write together. Frame 200 carries a spike and frames 3000 to 3003 are invalid, so
// the recording ends after 3004 frames.
TEST(ScpWriter, RecordingFileForAddExam) {
    std::vector<int16_t> ring = Ring(1000, 5000);
    SetStatus(ring, 1000, 200, 0x80 | 0x20);
    for (int i = 3000; i < 3004; ++i) {
        SetStatus(ring, 1000, i, 0);
    }
    vexacore::PatientData p = Patient();
    vexacore::ExamData e = Exam();
    // Deliberately wrong: the call has to replace both values with the 500 and 2000 that fit the
    // ring's data.
    e.nAmplitudeMultiplier = 0;
    e.nSampleInterval = 10;
    vexacore::ecg_scp_data scp;
    vexacore::ScpRecordingInput in;
    in.exam = &e;
    in.patient = &p;
    in.scp = &scp;
    // The input holds plain pointers, so the ring and the records must stay alive during the call,
    // and the exam is changed through its pointer.
    in.ring = ring.data();
    in.firstIndex = 1000 * 13;
    in.durationMs = 10000;
    in.currentYear = 2020;
    in.currentMonth = 2;
    const auto path = std::filesystem::temp_directory_path() /
                      ("quorvi_scp_recording_" + std::to_string(::getpid()) + ".scp");
    bool shortened = false;
    ASSERT_EQ(vexacore::WriteRecordingScpFile(path, in, &shortened), 1);
    EXPECT_TRUE(shortened);
    // The shortened duration is written back to the caller: 3004 frames * 2 ms = 6008 ms.
    EXPECT_EQ(in.durationMs, 6008);
    EXPECT_EQ(e.nAmplitudeMultiplier, 500);
    EXPECT_EQ(e.nSampleInterval, 2000);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vexacore::ReadFileBytes(path, bytes));
    Written f{bytes};
    // Last sample number of the first lead: 16 bytes of header, the two bytes of count and flags,
    // and the 4-byte first sample come before it.
    EXPECT_EQ(GetLe32(bytes, f.Start(3) + 16 + 6), 3004u);
    EXPECT_EQ(f.Length(6), 38u + 16u * 3004);
    EXPECT_NE(f.Length(7), 0u) << "a spike was found";
    EXPECT_EQ(f.Length(5), 0u);
    EXPECT_EQ(f.Length(8), 0u);
    std::filesystem::remove(path);
}

}  // namespace
