// Real SCP-ECG files from other systems: our reader against the ground truths beside them (the
// raw signal behind both PFE105 files, WFDB's decode of its test file) and against biosig's
// reader on every file both read. Files we refuse print their reason. Skips when the data or
// the tool is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scp_peer.h"
#include "vexacore/atomic_file.h"
#include "vexacore/scp_reader.h"

namespace {

const std::filesystem::path kDir = std::filesystem::path(QUORVI_SHARED_DATA_DIR) / "scp-samples";

struct Loaded {
    vexacore::CLeadStorage leads{150000};
    vexacore::CEcgScpData reader{leads.Group()};
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    int result = 0;
    explicit Loaded(const std::string& name) {
        result = reader.ReadScpFile(kDir / name, &exam, &scp);
    }
    // Sample i of the named lead in microvolts.
    double Microvolts(const std::string& lead, int i) const {
        for (int ch = 0; ch < 12; ++ch) {
            if (lead == leads.Group()->leads[ch]->name) {
                return leads.Group()->leads[ch]->samples[i] * exam.nAmplitudeMultiplier / 1000.0;
            }
        }
        ADD_FAILURE() << "no lead " << lead;
        return 0;
    }
};

bool HaveSamples() {
    return std::filesystem::exists(kDir / "README.txt");
}

std::vector<int16_t> ReadInt16(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    vexacore::ReadFileBytes(path, bytes);
    std::vector<int16_t> v(bytes.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return v;
}

const char* const kRecorded[8] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};

// Largest and mean absolute error of the PFE105 decode against the raw signal, per lead.
void CompareWithRaw(const Loaded& f, double* worstMax, double* worstMean) {
    const std::vector<int16_t> raw = ReadInt16(kDir / "pixelmed_PFE105_raw_8x5000_int16le_1uV.dat");
    ASSERT_EQ(raw.size(), 40000u);
    ASSERT_EQ(f.exam.nSamplesPerLead, 5000);
    *worstMax = 0;
    *worstMean = 0;
    for (int k = 0; k < 8; ++k) {
        double max = 0;
        double sum = 0;
        for (int i = 0; i < 5000; ++i) {
            const double e =
                std::fabs(f.Microvolts(kRecorded[k], i) -
                          raw[static_cast<std::size_t>(i) * 8 + static_cast<std::size_t>(k)]);
            max = std::max(max, e);
            sum += e;
        }
        std::printf("  %-3s max error %6.1f uV, mean %5.2f uV\n", kRecorded[k], max, sum / 5000);
        *worstMax = std::max(*worstMax, max);
        *worstMean = std::max(*worstMean, sum / 5000);
    }
}

TEST(ScpSamples, Pfe105RedredIsWithinTwoMicrovoltsOfTheRawSignal) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    Loaded f("pixelmed_PFE105_redred.scp");
    ASSERT_EQ(f.result, 1) << f.reader.LastReport().error;
    EXPECT_EQ(f.exam.nSamplingRate, 500);
    double max = 0;
    double mean = 0;
    CompareWithRaw(f, &max, &mean);
    EXPECT_LE(max, 2.0);
}

TEST(ScpSamples, Pfe105HighIsAsCloseAsItsCompressionAllows) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    Loaded f("pixelmed_PFE105_high.scp");
    ASSERT_EQ(f.result, 1) << f.reader.LastReport().error;
    const vexacore::ScpReadReport& r = f.reader.LastReport();
    EXPECT_TRUE(r.bReferenceBeatSubtraction);
    EXPECT_TRUE(r.bBimodal);
    // Rebuilt at the reference beat's 500 Hz and 5 uV from 125 Hz residuals of 20 uV.
    EXPECT_EQ(f.exam.nSamplingRate, 500);
    EXPECT_EQ(f.exam.nAmplitudeMultiplier, 5000);
    std::printf("PFE105_high against the raw signal:\n");
    double max = 0;
    double mean = 0;
    CompareWithRaw(f, &max, &mean);
    // The residual's 20 uV steps alone give a mean error near 5 uV; a decoder that showed the
    // residual, or missed the reference beat, would be off by millivolts.
    EXPECT_LT(mean, 10.0);
    EXPECT_LT(max, 1000.0);
}

TEST(ScpSamples, WfdbTestFileEqualsWfdbsDecode) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    Loaded f("wfdb_checkpkg_test.scp");
    ASSERT_EQ(f.result, 1) << f.reader.LastReport().error;
    EXPECT_TRUE(f.reader.LastReport().bReferenceBeatSubtraction);
    // WFDB format 16, 12 signals interleaved, 200 units per mV (5 uV).
    const std::vector<int16_t> ref =
        ReadInt16(kDir / "wfdb_checkpkg_test_parsescp_reference" / "test.dat");
    ASSERT_EQ(ref.size(), 60000u);
    const char* const order[12] = {"I",  "II", "III", "aVR", "aVF", "aVL",
                                   "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    for (int j = 0; j < 12; ++j) {
        const std::string lead = order[j];
        const bool derived = lead == "aVF" || lead == "aVL";
        int differ = 0;
        double max = 0;
        for (int i = 0; i < 5000; ++i) {
            const double e = std::fabs(
                f.Microvolts(lead, i) -
                5.0 * ref[static_cast<std::size_t>(i) * 12 + static_cast<std::size_t>(j)]);
            differ += e > 0 ? 1 : 0;
            max = std::max(max, e);
        }
        if (derived) {
            // Our aVL and aVF halve with truncation toward zero; WFDB rounds: one unit at most.
            EXPECT_LE(max, 5.0) << lead;
        } else {
            EXPECT_EQ(differ, 0) << lead << ": largest difference " << max << " uV";
        }
    }
    // The interpretation of the file, as WFDB's text dump lists it.
    const vexacore::section7& g = f.scp.globalMeasurements;
    EXPECT_EQ(g.averageRR, 869);
    ASSERT_FALSE(g.qrs.empty());
    EXPECT_EQ(g.qrs[0].pOnset, 40);
    EXPECT_EQ(g.qrs[0].pOffset, 188);
    EXPECT_EQ(g.qrs[0].qrsOnset, 210);
    EXPECT_EQ(g.qrs[0].qrsOffset, 314);
    EXPECT_EQ(g.qrs[0].tOffset, 656);
    EXPECT_EQ(g.qrs[0].pAxis, -18);
    EXPECT_EQ(g.qrs[0].qrsAxis, -41);
    EXPECT_EQ(g.qrs[0].tAxis, 118);
    bool ectopic = false;
    for (const auto& s : f.scp.statements.statements) {
        ectopic = ectopic || s.text.find("Ectopic atrial rhythm") != std::string::npos;
    }
    EXPECT_TRUE(ectopic);
    ASSERT_EQ(f.scp.leadMeasurements.fields.size(), 12u);
}

TEST(ScpSamples, ReadersAgreeOnEveryFileBothRead) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    const std::string tool = quorvi_test::FindTool("save2gdf");
    if (tool.empty()) {
        GTEST_SKIP() << "biosig's save2gdf is not installed";
    }
    // The files where biosig is right; for reference-beat subtraction it is known to decode
    // wrongly, and the ground truths above judge those.
    for (const char* name : {"ecgtoolkit_Example.scp", "pixelmed_PFE105_redred.scp",
                             "ecgsoft_viewer_demo.scp", "contec_ecg90a_0000050_converted.scp"}) {
        SCOPED_TRACE(name);
        Loaded f(name);
        ASSERT_EQ(f.result, 1) << f.reader.LastReport().error;
        quorvi_test::PeerCsv peer;
        ASSERT_TRUE(quorvi_test::PeerSamples(tool, kDir / name, &peer));
        const double unit = f.exam.nAmplitudeMultiplier / 1000.0;
        int compared = 0;
        for (std::size_t c = 0; c < peer.names.size(); ++c) {
            // Both read the samples that the file's data hold; biosig's CSV has three decimals.
            const int n =
                std::min<int>(f.exam.nSamplesPerLead, static_cast<int>(peer.columns[c].size()));
            int differ = 0;
            for (int i = 0; i < n; ++i) {
                differ += std::fabs(f.Microvolts(peer.names[c], i) -
                                    peer.columns[c][static_cast<std::size_t>(i)]) > 0.01
                              ? 1
                              : 0;
            }
            EXPECT_EQ(differ, 0) << peer.names[c];
            compared += n;
        }
        EXPECT_GT(compared, 0);
        std::printf("%s: %zu leads, %d samples agree (unit %.3f uV)\n", name, peer.names.size(),
                    compared, unit);
    }
}

TEST(ScpSamples, HuffmanCodedReferenceBeatsAreDecoded) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    Loaded f("ecgtoolkit_Example.scp");
    ASSERT_EQ(f.result, 1) << f.reader.LastReport().error;
    // Section 4 gives a 1198 ms reference beat; at 2000 us that is 599 samples per lead.
    EXPECT_EQ(f.scp.refBeatLength, 599);
    EXPECT_EQ(f.scp.refBeatMultiplier, 2500);
    // A reference beat has a QRS complex: some lead swings by a millivolt or more.
    int swing = 0;
    for (int ch = 0; ch < 8; ++ch) {
        const vexacore::sig_single_lead* lead = f.reader.AnaLeadGroup()->leads[ch];
        const auto [lo, hi] = std::minmax_element(lead->samples, lead->samples + 599);
        swing = std::max(swing, (*hi - *lo) * 2500 / 1000);
    }
    EXPECT_GE(swing, 1000) << "uV";
    EXPECT_EQ(f.scp.globalMeasurements.qrs.size(), f.scp.globalMeasurements.qrsCount);
}

TEST(ScpSamples, NonCompliantFilesAreRefusedWithAReason) {
    if (!HaveSamples()) {
        GTEST_SKIP() << "no SCP samples in " << kDir;
    }
    for (const char* name : {"healforce_prince180d_62.SCP", "healforce_prince180d_63.SCP"}) {
        Loaded f(name);
        EXPECT_EQ(f.result, 0) << name;
        EXPECT_NE(f.reader.LastReport().error.find("file length"), std::string::npos);
        std::printf("refused %s: %s\n", name, f.reader.LastReport().error.c_str());
    }
}

}  // namespace
