// The analysis input made from real SCP-ECG files: read by the SCP-ECG reader into the
// examination's lead group, then written as the 10-second HES input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hes_test_files.h"
#include "records/ecg_hes_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/long_record.h"
#include "vexacore/scp_reader.h"

namespace {

// Converts the readable .scp files of the shared sample folder and compares the result with a
// separate calculation from the same lead group. The reader fills the record's group, the
// examination and the SCP data; EcgHesFile writes the input from them, and the test reads that
// file back. Expected values come from stepping through the source at its rate divided by 500,
// averaging a run of samples, then scaling, truncating and clamping. Frames after the end of the
// signal must be zero.
TEST(AnalysisInputFromScp, SamplesOfRealFilesReachTheInputInMicrovolts) {
    const std::filesystem::path folder =
        std::filesystem::path(QUORVI_SHARED_DATA_DIR) / "scp-samples";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no SCP-ECG samples in " << folder;
    }
    quorvi_test::HesTempFolder dir;
    int converted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        for (auto& c : ext) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (ext != ".scp") {
            continue;
        }
        vexacore::CLongMData record;  // its group is the examination's group of the viewer
        vexacore::CEcgScpData reader(record.Group());
        vexacore::ExamData exam;
        vexacore::ecg_scp_data scp;
        if (reader.ReadScpFile(entry.path(), &exam, &scp) != 1 || exam.nSamplesPerLead <= 0) {
            continue;
        }
        vexacore::CountRestLeads(record.Group(), exam.nSamplesPerLead, 0);
        EcgHesFile hes;
        hes.SetAnalysisFolder(dir.Path());
        vexacore::PatientData patient;
        ASSERT_EQ(hes.ConvertScpFileToHes(record.Group(), &patient, &exam, 0, &scp), 1)
            << entry.path();
        std::vector<uint8_t> file;
        ASSERT_TRUE(vexacore::ReadFileBytes(hes.AnalysisInputPath(), file));
        // The rate gives d, which is a divisor below, so zero has to stop the test here.
        ASSERT_GT(exam.nSamplingRate, 0) << entry.path();
        const double d = exam.nSamplingRate / 500.0;
        // Whole source samples averaged per frame: 2 at 1,000 per second, but still 1 at 250 per
        // second, where d is 0.5.
        const int run = std::max(1, static_cast<int>(d));
        const int64_t available = std::min<int64_t>(exam.nSamplesPerLead, 150000);
        // The last frame must still find a full run of samples. With 8,000 samples at 1,000 per
        // second, (8000 - 2) / 2 + 1 gives 4,000 frames.
        const int64_t expectedFrames =
            std::min<int64_t>(5000, static_cast<int64_t>((available - run) / d) + 1);
        ASSERT_EQ(file.size(), 1024u + 5000u * 16u) << entry.path();
        EXPECT_EQ(std::memcmp(file.data() + 894, "zHYeWs", 6), 0);
        // strncmp stops at the terminator, so a name shorter than 30 characters is compared whole;
        // of a longer one only the first 5 count.
        EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(file.data() + 66), scp.lastName,
                               std::strlen(scp.lastName) < 30 ? 30 : 5),
                  0)
            << entry.path();
        const double a = vexacore::SaneAmplitudeMultiplier(exam.nAmplitudeMultiplier) / 1000.0;
        double p = 0;  // the read position advances by D per output sample
        for (int i = 0; i < expectedFrames; ++i, p += d) {
            for (int lead = 0; lead < 8; ++lead) {
                // The fraction stays in p and only the index is cut: at 250 per second p runs 0,
                // 0.5, 1, so each sample is read twice.
                const auto index = static_cast<int64_t>(p);
                double sum = 0;
                for (int k = 0; k < run; ++k) {
                    sum += record.Group()->leads[lead]->samples[index + k];
                }
                // Clamping comes before the cast to 16 bits, which could not hold a larger value.
                const double v = std::clamp(std::trunc(sum / run * a), -32768.0, 32767.0);
                const std::size_t at = 1024 + static_cast<std::size_t>(i) * 16 + lead * 2;
                ASSERT_EQ(static_cast<int16_t>(file[at] | (file[at + 1] << 8)),
                          static_cast<int16_t>(v))
                    << entry.path() << " frame " << i << " lead " << lead;
            }
        }
        for (int64_t i = expectedFrames; i < 5000; ++i) {
            for (int lead = 0; lead < 8; ++lead) {
                const std::size_t at = 1024 + static_cast<std::size_t>(i) * 16 + lead * 2;
                ASSERT_EQ(file[at] | file[at + 1], 0) << entry.path() << " frame " << i;
            }
        }
        ++converted;
    }
    // Without this, a folder with no readable file would pass with nothing compared.
    EXPECT_GT(converted, 0) << "no sample file was readable";
}

}  // namespace
