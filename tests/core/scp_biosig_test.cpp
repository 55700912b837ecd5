// What we write, read by another SCP-ECG reader: biosig's save2gdf finds the same samples in
// every lead, the same patient and the same acquisition date. Skips when biosig is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "scp_peer.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace {

// Looks up the tool and gives each test a scratch folder. Without the tool SetUp skips before the
// folder is named, and the test body does not run.
struct Peer : ::testing::Test {
    void SetUp() override {
        m_tool = quorvi_test::FindTool("save2gdf");
        if (m_tool.empty()) {
            GTEST_SKIP() << "biosig's save2gdf is not installed";
        }
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi_scp_biosig_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        // TearDown also runs after a skip, when m_dir is still empty and there is nothing to
        // remove.
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }
    std::string m_tool;
    std::filesystem::path m_dir;
};

// These values come back as text from the other reader, so a change here needs the same change in
// the expectations; sex 1, for instance, is read as "Male".
vexacore::PatientData Patient() {
    vexacore::PatientData p;
    vexacore::SetField(p.szLastName, u"Kowalski");
    vexacore::SetField(p.szFirstName, u"Jan");
    vexacore::SetField(p.szIdNumber, u"PESEL-77");
    p.birthDate = {1950, 3, 15, {0, 0}};
    p.nSex = 1;
    p.nHeight = 180;
    p.nWeight = 82;
    return p;
}

// An interval of 2000 microseconds gives the 500 Hz expected below, and a multiplier of 500 makes
// one sample step half a unit in the peer's output.
vexacore::ExamData Exam() {
    vexacore::ExamData e;
    e.examDate = {2021, 5, 6, {0, 0}};
    e.examTime = {13, 14, 15};
    e.filters = {5, 150, 50};
    e.nAmplitudeMultiplier = 500;
    e.nSampleInterval = 2000;
    return e;
}

// A ring holding ten seconds of eight distinct leads, values over the whole 16-bit range. No
// pacemaker spikes: biosig 2.5 crashes on any section 7 that lists spikes, ours or not.
std::vector<int16_t> Ring(int startFrame) {
    std::vector<int16_t> ring(vexacore::kScpRingLength, 0);
    for (int i = 0; i < 5000; ++i) {
        const long base = (static_cast<long>(startFrame) + i) * 13;
        for (int k = 0; k < 8; ++k) {
            // Each lead has its own sine frequency and, except for k = 4, its own sawtooth, so
            // swapped leads cannot match. The sum stays below 3400 in size and fits 16 bits before
            // rounding.
            const double v = 3000 * std::sin(i * (k + 1) * 0.01) + (i % 97) * (k - 4);
            int16_t s = static_cast<int16_t>(std::lround(v));
            // Lead k gets one extreme value at frame 100 + k, the maximum for even k and the
            // minimum for odd k. The jump from an ordinary sample to the limit and back must
            // survive the encoding.
            if (i == 100 + k) {
                s = k % 2 == 0 ? int16_t{32767} : int16_t{-32768};
            }
            ring[static_cast<std::size_t>((base + k) % vexacore::kScpRingLength)] = s;
        }
        // Every frame is marked valid, so the recording keeps its full 5000 frames.
        ring[static_cast<std::size_t>((base + 12) % vexacore::kScpRingLength)] = 0x80;
    }
    return ring;
}

// Takes the path from ring to file, then asks the tool twice: once for the header as JSON and once
// for the samples.
TEST_F(Peer, BiosigReadsTheRecordingWeWrite) {
    const std::vector<int16_t> ring = Ring(64000);  // wraps around the ring's end
    vexacore::PatientData p = Patient();
    vexacore::ExamData e = Exam();
    vexacore::ecg_scp_data scp;
    vexacore::ScpRecordingInput in;
    in.exam = &e;
    in.patient = &p;
    in.scp = &scp;
    in.ring = ring.data();
    // The index counts ring values, not frames, hence the factor 13.
    in.firstIndex = 64000 * 13;
    in.durationMs = 10000;
    in.currentYear = 2021;
    in.currentMonth = 5;
    const auto path = m_dir / "ecgdata.scp";
    ASSERT_EQ(vexacore::WriteRecordingScpFile(path, in), 1);

    const auto json = quorvi_test::RunProcess({m_tool, "-n", "-JSON", path.string()});
    ASSERT_EQ(json.status, 0) << json.errors;
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "NumberOfChannels"), "8");
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "NumberOfSamples"), "5000");
    // The first three characters are compared, so a rate printed with decimals passes as well.
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "Samplingrate").substr(0, 3), "500");
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "Lastname"), "Kowalski");
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "Firstname"), "Jan");
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "Id"), "PESEL-77");
    EXPECT_EQ(quorvi_test::PeerJsonField(json.output, "Gender"), "Male");
    // biosig prints the time through a floating-point day count: 13:14:15 may read 13:14:14.99...
    const std::string start = quorvi_test::PeerJsonField(json.output, "StartOfRecording");
    EXPECT_TRUE(start.rfind("2021-05-06 13:14:15", 0) == 0 ||
                start.rfind("2021-05-06 13:14:14.99", 0) == 0)
        << start;

    quorvi_test::PeerCsv peer;
    ASSERT_TRUE(quorvi_test::PeerSamples(m_tool, path, &peer));
    const char* const names[8] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    // Checked before the loop, which indexes the names and columns by lead.
    ASSERT_EQ(peer.names.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(peer.names[static_cast<std::size_t>(k)], names[k]);
        const auto& column = peer.columns[static_cast<std::size_t>(k)];
        ASSERT_EQ(column.size(), 5000u) << names[k];
        // Mismatches are counted, so a broken lead gives one failure with a total instead of up to
        // 5000 messages.
        int differ = 0;
        for (int i = 0; i < 5000; ++i) {
            const long frame = (64000L + i) * 13;
            // Reads the ring with the same wrap that filled it; a sample of 32767 is expected as
            // 16383.5.
            const double expected =
                ring[static_cast<std::size_t>((frame + k) % vexacore::kScpRingLength)] * 0.5;
            differ += std::fabs(column[static_cast<std::size_t>(i)] - expected) > 1e-6 ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << names[k];
    }
}

// Builds the file section by section instead of from a ring, to show that reference beats,
// measurements and statements do not keep the peer from finding the rhythm samples.
TEST_F(Peer, BiosigReadsAnInterpretedFileWeWrite) {
    vexacore::CLeadStorage leads(5000, 8);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 5000; ++i) {
            // Ramps from -1000 up to at most 999 that climb k + 1 per sample and then drop back,
            // so each lead has its own slope.
            leads.Group()->leads[k]->samples[i] = static_cast<int16_t>((i * (k + 1)) % 2000 - 1000);
        }
    }
    // 500 samples at 2 ms match the 1000 ms passed to AddSection5.
    vexacore::CLeadStorage beats(500, 8);
    vexacore::ecg_scp_data scp;
    scp.refBeatMultiplier = 500;
    scp.refBeatInterval = 2000;
    // One QRS entry, one statement and one lead field give sections 7, 8 and 10 something to hold.
    scp.globalMeasurements.qrs.emplace_back();
    scp.globalMeasurements.averageRR = 800;
    scp.statements.statements.push_back({1, "Sinus rhythm"});
    scp.leadMeasurements.fields.emplace_back(0);
    vexacore::PatientData p = Patient();
    vexacore::ExamData e = Exam();
    vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
    w.AddSection0();
    w.AddSection1(&p, &e, 0, 0, 2021, 5);
    w.AddSection3(8, 4, 5000, nullptr);
    w.AddSection5(500, 2000, 0, 1000, beats.Group());
    // The length is in milliseconds: 10000 ms at 2000 microseconds is the 5000 samples per lead
    // also given to AddSection3.
    w.AddSection6(500, 2000, 0, 10000, leads.Group());
    w.AddSection7(&scp);
    w.AddSection8(&scp);
    w.AddSection10(&scp);
    const auto path = m_dir / "interpreted.scp";
    ASSERT_EQ(w.SaveScpFile(path), 1);
    quorvi_test::PeerCsv peer;
    ASSERT_TRUE(quorvi_test::PeerSamples(m_tool, path, &peer));
    ASSERT_EQ(peer.columns.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(peer.columns[static_cast<std::size_t>(k)].size(), 5000u);
        // Every seventh sample is enough here. Seven shares no factor with the ramp's period of
        // 2000, so the check does not keep hitting the same points of the ramp.
        for (int i = 0; i < 5000; i += 7) {
            // Halves of integers are exact in binary, so no wider tolerance is needed.
            ASSERT_DOUBLE_EQ(peer.columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)],
                             leads.Group()->leads[k]->samples[i] * 0.5);
        }
    }
}

}  // namespace
