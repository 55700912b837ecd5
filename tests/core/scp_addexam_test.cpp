// AddExam with a ring writes the examination's ecgdata.scp through the SCP-ECG writer, and the
// reader reads it back: samples, spikes, patient, and the shortened duration in the table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vexacore/exam_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace {

// The ring is filled by hand, stored through AddExam, and then checked twice: in the file itself
// and in the table read by a second CExamBaseLocal.
TEST(ScpAddExam, RingIsWrittenAsAReadableScpFile) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvi_scp_addexam_" + std::to_string(::getpid()));
    // A process id can be reused, and a folder left by an earlier run could change the examination
    // number expected below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // 3,000 valid frames from ring index 13 * 64500 (wrapping), then four invalid ones; a
    // pacemaker spike at frame 400.
    std::vector<int16_t> ring(vexacore::kScpRingLength, 0);
    const int startFrame = 64500;
    for (int i = 0; i < 5000; ++i) {
        const long base = (static_cast<long>(startFrame) + i) * 13;
        for (int k = 0; k < 8; ++k) {
            // A frame is 13 values: the leads at 0 to 7 and the status at 12. Lead k holds k * 100
            // plus a ramp, so a value tells both its lead and its frame.
            ring[static_cast<std::size_t>((base + k) % vexacore::kScpRingLength)] =
                static_cast<int16_t>(k * 100 + i % 200);
        }
        // Bit 0x80 marks a valid frame. Frames from 3004 on are valid again, so it is the run of
        // four that ends the recording, not a lack of data.
        uint16_t status = (i >= 3000 && i < 3004) ? 0 : 0x80;
        if (i == 400) {
            status |= 0x20;
        }
        ring[static_cast<std::size_t>((base + 12) % vexacore::kScpRingLength)] =
            static_cast<int16_t>(status);
    }
    vexacore::PatientData patient;
    patient.nPatientID = 4;
    vexacore::SetField(patient.szLastName, u"Nowak");
    vexacore::ExamData exam;
    exam.nPatientID = 4;
    exam.examDate = {2026, 12, 20, {0, 0}};
    vexacore::ecg_scp_data scp;
    int number = 0;
    {
        vexacore::CExamBaseLocal base(nullptr);
        base.m_szLocation = dir.u16string();
        number = base.AddExam(&exam, &patient, &scp, ring.data(), startFrame * 13, 10000, 0, 0, 1,
                              2026, 12, 0, nullptr);
        ASSERT_EQ(number, 1);
        ASSERT_EQ(base.Records().size(), 1u);
        // 3004 frames of 2 ms make 6008 ms, although 10000 ms were asked for.
        EXPECT_EQ(base.Records().front().nDuration, 6008);
        // The table must be saved before the second object opens the same folder below.
        ASSERT_EQ(base.UpdateDBFile(), 1);
    }
    const auto file = dir / "pat4" / "ex1" / "ecgdata.scp";
    ASSERT_TRUE(std::filesystem::exists(file));
    vexacore::CLeadStorage leads(150000);
    vexacore::CEcgScpData reader(leads.Group());
    vexacore::ExamData read;
    vexacore::ecg_scp_data readScp;
    ASSERT_EQ(reader.ReadScpFile(file, &read, &readScp), 1) << reader.LastReport().error;
    EXPECT_TRUE(reader.LastReport().bFileCrcOk);
    EXPECT_EQ(read.nSamplesPerLead, 3004);
    EXPECT_EQ(read.nAmplitudeMultiplier, 500);
    EXPECT_EQ(read.nSampleInterval, 2000);
    EXPECT_STREQ(readScp.lastName, "Nowak");
    // V3 is the fifth stored lead, k = 4, hence the 400.
    EXPECT_EQ(leads.Group()->leads[vexacore::kChannelV3]->samples[150], 400 + 150);
    // The four invalid frames repeat frame 2999.
    EXPECT_EQ(leads.Group()->leads[vexacore::kChannelI]->samples[3003], 2999 % 200);
    ASSERT_EQ(readScp.globalMeasurements.spikes.size(), 1u);
    // Frame 400 at 2 ms a frame is 800 ms.
    EXPECT_EQ(readScp.globalMeasurements.spikes[0].time, 800);

    vexacore::CExamBaseLocal reopened(nullptr);
    ASSERT_EQ(reopened.OpenDB(dir.u16string(), 0), 1);
    EXPECT_EQ(reopened.Records().front().nDuration, 6008);
    std::filesystem::remove_all(dir);
}

}  // namespace
