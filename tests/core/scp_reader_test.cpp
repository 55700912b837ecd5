// The SCP-ECG reader over files we write and files built byte by byte: the acceptance rules,
// the lead set, Huffman data, the interpretation sections, CRC reports and damaged input.
#include "vexacore/scp_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scp_test_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/conversions.h"
#include "vexacore/scp_writer.h"

namespace {

using quorvi_test::BuildScpFile;
using quorvi_test::ScpBytes;

// Gives each test its own lead buffers, reader and result structures. Reads within one test share
// them, so a later read starts from what the earlier one left in m_exam, m_scp and the leads,
// which several tests rely on.
class ScpReader : public ::testing::Test {
  protected:
    ScpReader()
        : m_leads(150000),
          m_anaLeads(vexacore::kAnaLeadCapacity, 0),
          m_reader(m_leads.Group(), m_anaLeads.Group()) {}

    // Returns 1 when the file is accepted and 0 when it is refused; the reason for a refusal is
    // then in m_reader.LastReport().error.
    int Read(const std::vector<uint8_t>& bytes) {
        return m_reader.ReadScpBytes(bytes.data(), bytes.size(), &m_exam, &m_scp);
    }
    // Indexed by channel, not by the lead's position in the file; the two differ in the
    // twelve-lead test.
    const vexacore::sig_single_lead& Lead(int channel) { return *m_leads.Group()->leads[channel]; }

    // Both storages must stay declared ahead of m_reader: members are built in declaration order,
    // and the reader's constructor is given pointers to their groups.
    vexacore::CLeadStorage m_leads;
    vexacore::CLeadStorage m_anaLeads;  // the interpretation lead group handed to the reader
    vexacore::CEcgScpData m_reader;
    vexacore::ExamData m_exam;
    vexacore::ecg_scp_data m_scp;
};

// Eight leads of n samples: lead k sample i = (k + 1) * 10 + i % 50 - 25.
std::vector<std::vector<int16_t>> EightLeads(int n) {
    std::vector<std::vector<int16_t>> leads(8, std::vector<int16_t>(static_cast<std::size_t>(n)));
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < n; ++i) {
            // The step of 10 per lead sets the leads apart, so samples stored under the wrong lead
            // show up. Lead 0 sample 3 is 10 + 3 - 25 = -12, lead 7 sample 3 is 80 + 3 - 25 = 58.
            leads[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                static_cast<int16_t>((k + 1) * 10 + i % 50 - 25);
        }
    }
    return leads;
}

std::vector<uint8_t> PlainFile(int n = 100) {
    // Sections 3 and 6 are enough for the reader to accept a file: the lead definition and the
    // rhythm data. Tests that need a valid file to damage or extend start from this one.
    return BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, n)},
                         {6, quorvi_test::Section6(EightLeads(n))}});
}

// A full file the way the program writes an interpreted examination.
std::vector<uint8_t> WriteInterpreted(int language) {
    vexacore::PatientData p;
    vexacore::SetField(p.szLastName, u"\u017b\u00f3\u0142\u0107");  // Żółć
    vexacore::SetField(p.szFirstName, u"Anna");
    vexacore::SetField(p.szIdNumber, u"ID 42");
    p.birthDate = {1961, 7, 30, {0, 0}};
    p.nHeight = 165;
    p.nWeight = 58;
    p.nSex = 2;
    vexacore::ExamData e;
    e.examDate = {2021, 5, 6, {0, 0}};
    e.examTime = {13, 14, 15};
    e.filters = {5, 300, 60};
    vexacore::CLeadStorage leads(5000, 8);
    const auto values = EightLeads(5000);
    for (int k = 0; k < 8; ++k) {
        std::copy(values[static_cast<std::size_t>(k)].begin(),
                  values[static_cast<std::size_t>(k)].end(), leads.Group()->leads[k]->samples);
    }
    vexacore::CLeadStorage beats(500, 8);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 500; ++i) {
            // Values fall with i and shift by 7 per lead, so both a wrong lead and a wrong sample
            // index would be seen when the beats are read back.
            beats.Group()->leads[k]->samples[i] = static_cast<int16_t>(k * 7 - i);
        }
    }
    vexacore::ecg_scp_data scp;
    scp.refBeatMultiplier = 500;
    scp.refBeatInterval = 2000;
    // Only onsets, offsets and axes are set here. The PR and QT intervals checked after reading
    // are not given, so they have to come from these times.
    vexacore::qrsMeasurement q;
    q.pOnset = 40;
    q.pOffset = 140;
    q.qrsOnset = 200;
    q.qrsOffset = 290;
    q.tOffset = 640;
    q.pAxis = 10;
    q.qrsAxis = -41;
    q.tAxis = 118;
    scp.globalMeasurements.qrs.push_back(q);
    // averagePP is left unset on purpose of the check after reading, which expects the value 29999
    // for it.
    scp.globalMeasurements.averageRR = 869;
    scp.globalMeasurements.ventricularRate = 69;
    scp.globalMeasurements.atrialRate = 69;
    scp.globalMeasurements.QTc = 455;
    vexacore::spikeMeasurement spike;
    spike.time = 1234;
    spike.amplitude = 1000;
    scp.globalMeasurements.spikes.push_back(spike);
    scp.statements = {};
    scp.statements.year = 2021;
    scp.statements.month = 5;
    scp.statements.day = 6;
    scp.statements.hour = 13;
    scp.statements.statements.push_back({1, "Sinus"});
    scp.statements.statements.push_back({2, "Left axis deviation"});
    // These codes come back as lead ids: -2 as 61 (III) and -11 as 8. The first value, 100 - code,
    // ties each block to its lead, for example 100 + 11 = 111 for the last.
    for (int code : {0, -2, -11}) {
        vexacore::measurement_field f(code);
        // 106 bytes are 53 two-byte values, so values[52] is the last one inside the block, and
        // reading it back shows that the block was not cut short.
        f.byteLength = 106;
        f.values[0] = static_cast<int16_t>(100 - code);
        f.values[52] = -5;
        scp.leadMeasurements.fields.push_back(f);
    }
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    w.AddSection1(&p, &e, 0, language, 2022, 1);
    w.AddSection3(8, 4, 5000, nullptr);
    w.AddSection5(500, 2000, 0, 1000, beats.Group());
    w.AddSection6(500, 2000, 0, 10000, leads.Group());
    w.AddSection7(&scp);
    w.AddSection8(&scp);
    w.AddSection10(&scp);
    // An ASSERT macro returns without a value and can't be used in a function that returns a
    // vector, so a failed Finish is recorded and the function goes on.
    EXPECT_EQ(w.Finish(), 1);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.FileLength());
}

// Takes one interpreted file through the writer and back, checks each group of fields, makes sure
// that a second reader leaves the first one's results alone, and finally writes the interpretation
// again to compare bytes.
TEST_F(ScpReader, WrittenFileReadsBackWhole) {
    const std::vector<uint8_t> file = WriteInterpreted(1);
    ASSERT_EQ(Read(file), 1) << m_reader.LastReport().error;
    const vexacore::ScpReadReport& r = m_reader.LastReport();
    EXPECT_TRUE(r.bFileCrcOk);
    for (const auto& s : r.sections) {
        EXPECT_TRUE(s.bPresent) << s.entry;
        EXPECT_TRUE(s.bCrcOk) << s.entry;
        EXPECT_EQ(s.id, s.entry);
    }
    EXPECT_EQ(m_scp.fileLength, static_cast<int32_t>(file.size()));
    // Names, converted back.
    EXPECT_EQ(std::u16string(vexacore::ConvertToWChar(m_scp.lastName, 1)),
              u"\u017b\u00f3\u0142\u0107");
    EXPECT_STREQ(m_scp.firstName, "Anna");
    EXPECT_STREQ(m_scp.idNumber, "ID 42");
    EXPECT_EQ(m_scp.BirthYear(), 1961);
    EXPECT_EQ(m_scp.birthDate[2], 7);
    EXPECT_EQ(m_scp.birthDate[3], 30);
    EXPECT_EQ(m_scp.height, 165);
    EXPECT_EQ(m_scp.heightUnit, 1);
    EXPECT_EQ(m_scp.weight, 58);
    EXPECT_EQ(m_scp.sex, 2);
    // The acquisition facts.
    EXPECT_EQ(m_exam.examDate.year, 2021);
    EXPECT_EQ(m_exam.examDate.month, 5);
    EXPECT_EQ(m_exam.examDate.day, 6);
    EXPECT_EQ(m_exam.examTime.hour, 13);
    EXPECT_EQ(m_exam.examTime.second, 15);
    EXPECT_EQ(m_exam.filters.highPass, 5);
    EXPECT_EQ(m_exam.filters.lowPass, 300) << "tag 28 with the value 300";
    EXPECT_EQ(m_exam.filters.mains, 60);
    EXPECT_EQ(m_exam.nAmplitudeMultiplier, 500);
    EXPECT_EQ(m_exam.nSampleInterval, 2000);
    // The rate follows from the sample interval in microseconds: 1000000 / 2000 = 500 samples per
    // second.
    EXPECT_EQ(m_exam.nSamplingRate, 500);
    EXPECT_EQ(m_exam.nSamplesPerLead, 5000);
    // Samples: the eight recorded leads as written, the four derived.
    const auto values = EightLeads(5000);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 5000; ++i) {
            // ASSERT ends the test at the first mismatch; with 8 * 5000 samples an EXPECT could
            // print tens of thousands of failures.
            ASSERT_EQ(Lead(k).samples[i],
                      values[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]);
        }
    }
    for (int i = 0; i < 5000; ++i) {
        const vexacore::DerivedLeads d = vexacore::DeriveLeads(
            Lead(vexacore::kChannelI).samples[i], Lead(vexacore::kChannelII).samples[i]);
        ASSERT_EQ(Lead(vexacore::kChannelIII).samples[i], d.III);
        ASSERT_EQ(Lead(vexacore::kChannelaVF).samples[i], d.aVF);
    }
    EXPECT_STREQ(Lead(vexacore::kChannelV6).name, "V6");
    EXPECT_STREQ(Lead(vexacore::kChannelaVL).name, "aVL");
    EXPECT_EQ(Lead(vexacore::kChannelV6).leadCode, 8);
    // Reference beats.
    EXPECT_EQ(m_scp.refBeatMultiplier, 500);
    EXPECT_EQ(m_scp.refBeatRate, 500);
    EXPECT_EQ(m_scp.refBeatLength, 500);
    const vexacore::sig_lead_group& beats = *m_anaLeads.Group();
    EXPECT_EQ(beats.leads[vexacore::kChannelV1]->samples[3], 2 * 7 - 3);
    // The reference beats get their derived leads too: III is II - I, here (7 - 3) - (0 - 3) = 7.
    EXPECT_EQ(beats.leads[vexacore::kChannelIII]->samples[3], (1 * 7 - 3) - (0 - 3));
    // A second reader with a group of its own reads another file without touching this one.
    vexacore::CLeadStorage otherLeads(150000);
    // No second group is passed, so this reader has to use an interpretation group of its own;
    // sharing one would overwrite the beats checked above.
    vexacore::CEcgScpData other(otherLeads.Group());
    vexacore::ExamData otherExam;
    vexacore::ecg_scp_data otherScp;
    const std::vector<uint8_t> plain = PlainFile();
    ASSERT_EQ(other.ReadScpBytes(plain.data(), plain.size(), &otherExam, &otherScp), 1);
    EXPECT_EQ(other.AnaLeadGroup()->leadCount, 8);
    EXPECT_EQ(beats.leads[vexacore::kChannelV1]->samples[3], 2 * 7 - 3);
    EXPECT_EQ(Lead(vexacore::kChannelV6).samples[7], values[7][7]);
    // Measurements and statements.
    const vexacore::section7& g = m_scp.globalMeasurements;
    ASSERT_EQ(g.qrs.size(), 1u);
    EXPECT_EQ(g.qrsCount, 1);
    EXPECT_EQ(g.qrs[0].qrsOnset, 200);
    // Worked out from the times written: PR is 200 - 40 = 160 from P onset to QRS onset, and QT is
    // 640 - 200 = 440 from QRS onset to T offset.
    EXPECT_EQ(g.qrs[0].prInterval, 160);
    EXPECT_EQ(g.qrs[0].qtInterval, 440);
    EXPECT_EQ(g.qrs[0].qrsAxis, -41);
    EXPECT_EQ(g.averageRR, 869);
    // 29999 marks a value that was not computed; the writer was given no average PP.
    EXPECT_EQ(g.averagePP, 29999);
    EXPECT_EQ(g.QTc, 455);
    EXPECT_EQ(g.ventricularRate, 69);
    ASSERT_EQ(g.spikes.size(), 1u);
    EXPECT_EQ(g.spikes[0].time, 1234);
    ASSERT_EQ(m_scp.statements.statements.size(), 2u);
    EXPECT_EQ(m_scp.statements.count, 2);
    EXPECT_EQ(m_scp.statements.statements[0].text, "Sinus");
    // The length is checked apart from the text, because a terminating zero kept inside the string
    // would make it 6.
    EXPECT_EQ(m_scp.statements.statements[0].text.size(), 5u);
    EXPECT_EQ(m_scp.statements.statements[1].sequence, 2);
    EXPECT_EQ(m_scp.statements.year, 2021);
    ASSERT_EQ(m_scp.leadMeasurements.fields.size(), 3u);
    EXPECT_EQ(m_scp.leadMeasurements.fields[1].leadId, 61);
    EXPECT_STREQ(m_scp.leadMeasurements.fields[1].leadName, "III");
    EXPECT_EQ(m_scp.leadMeasurements.fields[2].leadId, 8);
    EXPECT_EQ(m_scp.leadMeasurements.fields[2].values[0], 111);
    EXPECT_EQ(m_scp.leadMeasurements.fields[2].values[52], -5);
    // m_scp points at the section list inside the reader instead of holding a copy, so the list
    // can be used only while the reader exists.
    EXPECT_EQ(m_scp.sections, &m_reader.Sections());

    // Written again from what was read, the interpretation comes out byte for byte the same.
    vexacore::ScpFileData again(vexacore::kScpWriterCapacity);
    again.AddSection0();
    again.AddSection7(&m_scp);
    again.AddSection8(&m_scp);
    again.AddSection10(&m_scp);
    ASSERT_EQ(again.Finish(), 1);
    const std::vector<uint8_t> second(again.Data(), again.Data() + again.FileLength());
    for (int id : {7, 8, 10}) {
        // The pointer table starts at byte 22, after the 6-byte file header and the 16-byte
        // section header. Each entry takes 10 bytes: the id, the length at +2 and the position at
        // +6, counted from 1, hence the - 1. For section 7 the length is at byte 94 and the
        // position at byte 98.
        const uint32_t a = quorvi_test::GetLe32(file, 22 + 10 * id + 6) - 1;
        const uint32_t b = quorvi_test::GetLe32(second, 22 + 10 * id + 6) - 1;
        const uint32_t n = quorvi_test::GetLe32(file, 22 + 10 * id + 2);
        ASSERT_EQ(n, quorvi_test::GetLe32(second, 22 + 10 * id + 2)) << id;
        // The sections lie at different places in the two files, since the second has no sections
        // 1 to 6, so each is compared from its own start. The lengths were found equal first,
        // which keeps the second range inside its section.
        EXPECT_TRUE(std::equal(file.begin() + a, file.begin() + a + n, second.begin() + b)) << id;
    }
}

// Up to 255 extra bytes after the stored length are tolerated and 256 are not; a stored length
// even one byte greater than the data is refused.
TEST_F(ScpReader, AcceptanceOfTheFileLength) {
    struct Case {
        const char* name;
        int appended;
        int lengthDelta;
        int result;
    };
    const Case cases[] = {
        {"exact", 0, 0, 1},
        {"100 bytes appended", 100, 0, 1},
        {"255 bytes appended", 255, 0, 1},
        {"256 bytes appended", 256, 0, 0},
        {"stored length beyond the size", 0, 1, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = PlainFile();
        // The stored length is a 32-bit value at byte 2. It is set before the resize, so the
        // appended bytes are not counted in it.
        quorvi_test::PutLe32(file, 2,
                             static_cast<uint32_t>(static_cast<int>(file.size()) + c.lengthDelta));
        file.resize(file.size() + static_cast<std::size_t>(c.appended), 0x55);
        EXPECT_EQ(Read(file), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_NE(m_reader.LastReport().error.find("file length"), std::string::npos) << c.name;
        }
    }
    // Neither input is long enough to hold the 6 bytes that end with the stored length.
    EXPECT_EQ(Read({}), 0);
    EXPECT_EQ(Read({1, 2, 3}), 0);
    // A file that can't be opened returns -2, which callers can tell from the 0 of a file that was
    // read and refused.
    EXPECT_EQ(m_reader.ReadScpFile(std::filesystem::path("/no/such/file.scp"), &m_exam, &m_scp),
              -2);
}

TEST_F(ScpReader, TwelveLeadFileIsReadByPositionAndNothingIsDerived) {
    // The order of the leads in the file, which must match the list given to Section3 below. It
    // differs from the channel order, so a reader that ignored the codes would put samples in the
    // wrong channels.
    const int codes[12] = {64, 1, 63, 2, 62, 3, 61, 4, 5, 6, 7, 8};
    std::vector<std::vector<int16_t>> leads(12, std::vector<int16_t>(20));
    for (int p = 0; p < 12; ++p) {
        for (int i = 0; i < 20; ++i) {
            leads[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] =
                static_cast<int16_t>(codes[p] * 100 + i);
        }
    }
    const auto file =
        BuildScpFile({{3, quorvi_test::Section3({64, 1, 63, 2, 62, 3, 61, 4, 5, 6, 7, 8}, 20)},
                      {6, quorvi_test::Section6(leads)}});
    ASSERT_EQ(Read(file), 1) << m_reader.LastReport().error;
    for (int ch = 0; ch < 12; ++ch) {
        const int code = vexacore::kChannelLeadCode[ch];
        EXPECT_EQ(Lead(ch).samples[5], code * 100 + 5) << ch;
        EXPECT_EQ(Lead(ch).leadCode, code);
    }
    EXPECT_EQ(m_leads.Group()->leadCount, 12);
}

TEST_F(ScpReader, RefusalsNameTheField) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    // Section 6 begins with the multiplier, the sample interval, the difference mode and the
    // bimodal flag, followed by one byte count per lead and then the data. All is valid here
    // except the mode, 3.
    ScpBytes badMode;
    badMode.U16(500).U16(2000).U8(3).U8(0);
    for (int k = 0; k < 8; ++k) {
        badMode.U16(2);
    }
    for (int k = 0; k < 8; ++k) {
        badMode.U16(0);
    }
    ScpBytes huffman;
    // The 19999 mark selects the default table, so section 6 is taken as Huffman coded and its
    // mode reaches the check.
    huffman.U16(19999);
    const std::vector<uint8_t> s3 = quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 1);
    std::vector<uint8_t> s6past = quorvi_test::Section6(EightLeads(4));
    // Skips the 6 fixed bytes and the counts of seven leads to reach byte 20. The lead really has
    // 4 samples, 8 bytes, so a count of 400 runs past the section.
    quorvi_test::PutLe16(s6past, 6 + 2 * 7, 400);  // the last lead's byte count
    const Case cases[] = {
        {"lead code 9 (V7)",
         BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 9}, 4)},
                       {6, quorvi_test::Section6(EightLeads(4))}}),
         "lead code 9"},
        {"no section 3", BuildScpFile({{6, quorvi_test::Section6(EightLeads(4))}}),
         "section 6: no lead definition"},
        {"no section 6", BuildScpFile({{3, s3}}), "section 6: missing"},
        {"seven leads",
         BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7}, 4)},
                       {6, quorvi_test::Section6(EightLeads(4))}}),
         "7 leads"},
        {"difference mode 3 in coded data",
         BuildScpFile({{2, huffman.Get()}, {3, s3}, {6, badMode.Get()}}), "difference mode 3"},
        {"a lead's data past the section",
         BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)}, {6, s6past}}),
         "lead 8: byte count 400"},
        {"reference beats subtracted, no section 5",
         BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4, 5)},
                       {6, quorvi_test::Section6(EightLeads(4))}}),
         "reference beats were subtracted"},
        {"bimodal, no section 4",
         BuildScpFile({{3, s3}, {6, quorvi_test::Section6(EightLeads(1), 500, 8000, 0, 1)}}),
         "section 4"},
        {"sample range past the lead buffer",
         BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 200000)},
                       {6, quorvi_test::Section6(EightLeads(4))}}),
         "at most 150000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.file), 0) << c.name;
        // One reader goes through all the cases, so the report must describe the latest read; the
        // text has to name the field at fault, not merely be non-empty.
        EXPECT_NE(m_reader.LastReport().error.find(c.reason), std::string::npos)
            << c.name << ": " << m_reader.LastReport().error;
    }
}

TEST_F(ScpReader, DefaultHuffmanTableWithFirstDifferences) {
    // Bits 0, 100, 100 and one fill bit for every lead: samples 0, 1, 2, 2.
    const std::vector<uint8_t> bits = quorvi_test::Bits("0 100 100 0");
    ScpBytes s6;
    // The multiplier of 1000 differs from the 500 used elsewhere, so the check at the end shows
    // that it is taken from section 6. The mode is 1, first differences.
    s6.U16(1000).U16(2000).U8(1).U8(0);
    for (int k = 0; k < 8; ++k) {
        // All eight byte counts come before the first lead's data; the reader needs them to find
        // where each lead begins.
        s6.U16(static_cast<int>(bits.size()));
    }
    for (int k = 0; k < 8; ++k) {
        s6.Bytes(bits);
    }
    ScpBytes s2;
    s2.U16(19999);
    const auto file = BuildScpFile(
        {{2, s2.Get()}, {3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)}, {6, s6.Get()}});
    ASSERT_EQ(Read(file), 1) << m_reader.LastReport().error;
    EXPECT_EQ(m_reader.HuffmanTable(), 1);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Lead(k).samples[0], 0);
        EXPECT_EQ(Lead(k).samples[1], 1);
        EXPECT_EQ(Lead(k).samples[2], 2);
        EXPECT_EQ(Lead(k).samples[3], 2);
    }
    EXPECT_EQ(m_exam.nAmplitudeMultiplier, 1000);
}

TEST_F(ScpReader, TablesOfTheFileDecodeTheRhythm) {
    // One table: "0" -> 5, "10" -> -5, "11" + 8-bit value.
    ScpBytes s2;
    s2.U16(1).U16(3);
    s2.U8(1).U8(1).U8(1).U16(5).U32(0);
    // The first bit of a code is stored in bit 0, so "10" is written as 0b01.
    s2.U8(2).U8(2).U8(1).U16(-5).U32(0b01);
    // A 2-bit prefix in a total of 10 leaves 8 bits for a signed value: 01111111 is 127 and
    // 10000000 is -128.
    s2.U8(2).U8(10).U8(1).U16(0).U32(0b11);
    const std::vector<uint8_t> bits = quorvi_test::Bits("0 10 11 01111111 11 10000000 0000");
    ScpBytes s6;
    s6.U16(500).U16(2000).U8(0).U8(0);
    for (int k = 0; k < 8; ++k) {
        s6.U16(static_cast<int>(bits.size()));
    }
    for (int k = 0; k < 8; ++k) {
        s6.Bytes(bits);
    }
    // Section 3 announces 4 samples per lead. The zero bits at the end of the data are valid codes
    // for 5, so it is this count that ends the decoding.
    const auto file = BuildScpFile(
        {{2, s2.Get()}, {3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)}, {6, s6.Get()}});
    ASSERT_EQ(Read(file), 1) << m_reader.LastReport().error;
    EXPECT_EQ(Lead(vexacore::kChannelV3).samples[0], 5);
    EXPECT_EQ(Lead(vexacore::kChannelV3).samples[1], -5);
    EXPECT_EQ(Lead(vexacore::kChannelV3).samples[2], 127);
    EXPECT_EQ(Lead(vexacore::kChannelV3).samples[3], -128);
    EXPECT_EQ(m_reader.LastReport().huffmanTables, 1);
}

TEST_F(ScpReader, UncompressedDifferencesAreUndone) {
    // In mode 1 each value after the first is added to the sample before it: 10, 10 + 1 = 11, 11 +
    // 1 = 12, 12 - 2 = 10. There is no section 2, so the values are plain 16-bit numbers.
    std::vector<std::vector<int16_t>> leads(8, std::vector<int16_t>{10, 1, 1, -2});
    const auto file = BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)},
                                    {6, quorvi_test::Section6(leads, 500, 2000, 1)}});
    ASSERT_EQ(Read(file), 1) << m_reader.LastReport().error;
    EXPECT_EQ(Lead(vexacore::kChannelI).samples[3], 10);
    EXPECT_EQ(Lead(vexacore::kChannelI).samples[2], 12);
}

TEST_F(ScpReader, SectionSevenWithAComplexListLeavesTheRatesNotComputed) {
    ScpBytes s7;
    // The 3 after the two averages is the length of the complex list. With a list present, the 70,
    // 71 and 400 that follow are not taken as rates and QTc, while the averages ahead of it still
    // are.
    s7.U8(0).U8(0).U16(800).U16(810).U16(3).U16(70).U16(71).U16(400);
    const auto file = BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)},
                                    {6, quorvi_test::Section6(EightLeads(4))},
                                    {7, s7.Get()}});
    ASSERT_EQ(Read(file), 1);
    EXPECT_EQ(m_scp.globalMeasurements.averageRR, 800);
    EXPECT_EQ(m_scp.globalMeasurements.ventricularRate, 29999);
    EXPECT_EQ(m_scp.globalMeasurements.QTc, 29999);
    ScpBytes s7b;
    // Here the list length is 0, so the rates are read. The 200 in the first byte is the number of
    // measurement blocks.
    s7b.U8(200).U8(0).U16(800).U16(810).U16(0).U16(70).U16(71).U16(400);
    const auto file2 = BuildScpFile({{3, quorvi_test::Section3({1, 2, 3, 4, 5, 6, 7, 8}, 4)},
                                     {6, quorvi_test::Section6(EightLeads(4))},
                                     {7, s7b.Get()}});
    ASSERT_EQ(Read(file2), 1);
    EXPECT_EQ(m_scp.globalMeasurements.qrsCount, 0) << "more than 127 blocks are taken as 0";
    EXPECT_EQ(m_scp.globalMeasurements.ventricularRate, 70);
}

TEST_F(ScpReader, BadCrcsAreReportedAndTheFileIsStillRead) {
    std::vector<uint8_t> file = PlainFile();
    // Entry 6 of the pointer table starts at 22 + 60, and its position field, counted from 1, is
    // at +6.
    const uint32_t s6 = quorvi_test::GetLe32(file, 22 + 60 + 6) - 1;
    file[s6 + 16 + 22] ^= 0x01;  // a sample bit: section 6 and the file CRC now fail
    ASSERT_EQ(Read(file), 1);
    const vexacore::ScpReadReport& r = m_reader.LastReport();
    EXPECT_FALSE(r.bFileCrcOk);
    for (const auto& s : r.sections) {
        // A CRC failure is noted for the damaged section alone; the other entries must still
        // report a good one.
        EXPECT_EQ(s.bCrcOk, s.entry != 6) << s.entry;
    }
    EXPECT_FALSE(r.warnings.empty());
    // The flipped bit stays in place; only the file's CRC is brought into line with it, so that
    // check passes again.
    quorvi_test::FixFileCrc(file);
    ASSERT_EQ(Read(file), 1);
    EXPECT_TRUE(m_reader.LastReport().bFileCrcOk);
}

TEST_F(ScpReader, PointerEntriesThatDoNotFitAreAbsent) {
    std::vector<uint8_t> file = PlainFile();
    // Section 6's entry points past the end: treated as absent, so section 6 is missing.
    quorvi_test::PutLe32(file, 22 + 60 + 6, static_cast<uint32_t>(file.size()));
    // Positions count from 1, so the section would begin on the very last byte and its length runs
    // beyond the file. The file CRC is wrong too, but that alone does not stop a read.
    ASSERT_EQ(Read(file), 0);
    EXPECT_NE(m_reader.LastReport().error.find("section 6: missing"), std::string::npos);
    bool noted = false;
    for (const auto& s : m_reader.LastReport().sections) {
        noted = noted || (s.entry == 6 && !s.bPresent && s.note == "reaches past the bytes read");
    }
    EXPECT_TRUE(noted);
    // An entry of length 16 or less is skipped.
    std::vector<uint8_t> tiny = PlainFile();
    // Byte 22 + 30 + 2 is the length of section 3. 16 bytes are no more than a section header, so
    // the lead definition is lost and the file is refused.
    quorvi_test::PutLe32(tiny, 22 + 30 + 2, 16);
    EXPECT_EQ(Read(tiny), 0);
}

TEST_F(ScpReader, StoredExaminationKeepsItsDateAndTime) {
    const std::vector<uint8_t> file = WriteInterpreted(0);
    // With ids and a plausible date already in the structure, the read must not replace the date
    // and time with the 2021 values in section 1.
    m_exam.nExamID = 5;
    m_exam.nPatientID = 2;
    m_exam.examDate = {2019, 1, 2, {0, 0}};
    m_exam.examTime = {1, 2, 3};
    ASSERT_EQ(Read(file), 1);
    EXPECT_EQ(m_exam.examDate.year, 2019);
    EXPECT_EQ(m_exam.examTime.hour, 1);
    // Only the year is changed, which is enough to have the date taken from the file.
    m_exam.examDate.year = 1800;  // implausible: replaced from the file
    ASSERT_EQ(Read(file), 1);
    EXPECT_EQ(m_exam.examDate.year, 2021);
}

TEST_F(ScpReader, SaveToFileWritesTheBytesRead) {
    const std::vector<uint8_t> file = WriteInterpreted(0);
    ASSERT_EQ(Read(file), 1);
    const auto path = std::filesystem::temp_directory_path() /
                      ("quorvi_scp_save_to_file_" + std::to_string(::getpid()) + ".scp");
    ASSERT_EQ(m_reader.SaveToFile(path), 1);
    std::vector<uint8_t> back;
    ASSERT_TRUE(vexacore::ReadFileBytes(path, back));
    EXPECT_EQ(back, file);
    std::filesystem::remove(path);
    // After ForgetFile the reader has no bytes to save, and SaveToFile says so by returning 0.
    m_reader.ForgetFile();
    EXPECT_EQ(m_reader.SaveToFile(path), 0) << "nothing read any more";
}

TEST_F(ScpReader, DamagedFilesNeverReadOutsideTheBytes) {
    const std::vector<uint8_t> good = WriteInterpreted(0);
    // Every cut of the file, with the stored length made to agree, and single-byte damage at
    // every header and section-start position.
    for (std::size_t n = 0; n < good.size(); n += (n < 600 ? 1 : 97)) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        // The stored length takes bytes 2 to 5, so a shorter cut has no room for it. Without this
        // change nearly every cut would fail at the length check and never reach the code that
        // reads the sections.
        if (n >= 6) {
            quorvi_test::PutLe32(cut, 2, static_cast<uint32_t>(n));
        }
        Read(cut);
    }
    for (std::size_t at = 0; at < 600 && at < good.size(); at += (at < 300 ? 1 : 7)) {
        for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
            // Each round damages a fresh copy, so one wrong byte is tried at a time. The CRCs are
            // not rebuilt, since a mismatch is only reported and the reader still goes on to the
            // sections.
            std::vector<uint8_t> bad = good;
            bad[at] = v;
            Read(bad);
        }
    }
    // The results above are dropped because both acceptance and refusal are fine. What can fail
    // this test is a crash, or a report from a memory checker when one is in use.
    SUCCEED();
}

}  // namespace

// Past the samples of the file read, every lead holds zeros up to its capacity: whatever the
// group held before the first read, and what a longer file left when the reader was told that
// its fresh leads start at zero.
TEST_F(ScpReader, LeadsHoldZerosPastTheSamplesRead) {
    // Looks through the eight recorded channels from the given sample to the capacity, and names
    // the first sample that is not zero instead of just failing.
    auto zerosFrom = [this](int first) {
        for (int ch = 0; ch < 8; ++ch) {
            const vexacore::sig_single_lead& lead = Lead(ch);
            for (int i = first; i < lead.capacity; ++i) {
                if (lead.samples[i] != 0) {
                    return ::testing::AssertionFailure()
                           << "channel " << ch << " sample " << i << " holds " << lead.samples[i];
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    // Left over in single samples, at block edges and at the very end.
    for (int ch = 0; ch < 12; ++ch) {
        // Fills all twelve leads by way of the group itself, since Lead() gives const access. ch +
        // 1 is never 0, so each mark can be found if it is left behind.
        vexacore::sig_single_lead& lead = *m_leads.Group()->leads[ch];
        for (int at : {100, 511, 512, 1023, 70000, lead.capacity - 1}) {
            lead.samples[at] = static_cast<int16_t>(ch + 1);
        }
    }
    ASSERT_EQ(Read(PlainFile(100)), 1) << m_reader.LastReport().error;
    EXPECT_EQ(Lead(1).samples[99], 20 + 99 % 50 - 25);
    EXPECT_TRUE(zerosFrom(100));

    vexacore::CLeadStorage fresh(150000);
    vexacore::CEcgScpData reader(fresh.Group());
    // The caller's word that the group holds zeros already. From here on the reader has to keep
    // track of what it wrote itself: the first file fills samples 0 to 2999, and the second must
    // clear 100 to 2999.
    reader.LeadsAreZero();
    const auto longer = PlainFile(3000);
    const auto shorter = PlainFile(100);
    ASSERT_EQ(reader.ReadScpBytes(longer.data(), longer.size(), &m_exam, &m_scp), 1);
    EXPECT_EQ(fresh.Group()->leads[0]->samples[2999], 10 + 2999 % 50 - 25);
    ASSERT_EQ(reader.ReadScpBytes(shorter.data(), shorter.size(), &m_exam, &m_scp), 1);
    for (int ch = 0; ch < 8; ++ch) {
        const vexacore::sig_single_lead& lead = *fresh.Group()->leads[ch];
        EXPECT_EQ(lead.samples[99], (ch + 1) * 10 + 99 % 50 - 25) << ch;
        // Counting the zeros covers the whole rest of the lead: with a capacity of 150000 there
        // must be 149900 of them, so a single sample left from the longer file fails the check.
        EXPECT_EQ(std::count(lead.samples + 100, lead.samples + lead.capacity, 0),
                  lead.capacity - 100)
            << ch;
    }
}
