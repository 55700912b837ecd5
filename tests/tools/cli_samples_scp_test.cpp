// quorvi-cli analyse on real SCP-ECG files of other origin (the measuring data in the shared
// data folder; skipped when absent): one ECG in three encodings reads alike and as the
// recording system's own analysis stored in one of them, and a file of the limb leads only is
// not read as low voltage in the chest leads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace fs = std::filesystem;

namespace {

fs::path Samples() {
    return fs::path(QUORVI_SHARED_DATA_DIR) / "scp-samples";
}

struct CAnalysed {
    std::string json;
    long Number(const std::string& key) const {
        const size_t at = json.find("\"" + key + "\":");
        return at == std::string::npos
                   ? -99999
                   : std::strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
    }
    bool Says(const std::string& text) const {
        return json.find("\"text\":\"" + text + "\"") != std::string::npos;
    }
    // The first statement's text.
    std::string First() const {
        const std::string key = "\"text\":\"";
        const size_t at = json.find(key);
        if (at == std::string::npos) {
            return "";
        }
        const size_t end = json.find('"', at + key.size());
        return json.substr(at + key.size(), end - at - key.size());
    }
};

CAnalysed Analyse(const std::vector<std::string>& args) {
    std::vector<std::string> all = {QUORVI_CLI_PATH, "analyse"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--age", "62", "--sex", "M"});
    const auto r = quorvi_test::RunProcess(all);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    return {r.output};
}

// The raw 8-lead file (int16 little-endian, 1 uV, 500 per second) as the CSV analyse takes.
fs::path RawAsCsv(const fs::path& raw, const fs::path& csv) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(csv);
    out << "I,II,V1,V2,V3,V4,V5,V6\n";
    for (size_t k = 0; k + 1 < b.size(); k += 2) {
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(b[k]) |
                                            (static_cast<uint8_t>(b[k + 1]) << 8));
        out << v << ((k / 2) % 8 == 7 ? "\n" : ",");
    }
    return csv;
}

// One ECG of a bifascicular block with premature ventricular beats, as the raw signal, as an
// SCP-ECG file with redundancy reduction only, and as one with reference-beat subtraction and
// bimodal compression. The wide complexes' fiducial point falls on either steep part; the
// conducted beats must still form one class in every encoding. The third file carries the
// recording system's own analysis: RR 682 ms, QRS 190 ms, QT 450 ms, QRS axis -83.
TEST(CliSamplesScp, OneEcgInThreeEncodingsReadsAlike) {
    const fs::path raw = Samples() / "pixelmed_PFE105_raw_8x5000_int16le_1uV.dat";
    if (!fs::exists(raw)) {
        GTEST_SKIP() << "no SCP-ECG samples in " << Samples();
    }
    const fs::path csv = fs::temp_directory_path() / "quorvi-pfe105-raw.csv";
    const CAnalysed truth = Analyse({"--csv", RawAsCsv(raw, csv).string()});
    fs::remove(csv);
    const struct {
        const char* m_pFile;
    } cases[] = {{"pixelmed_PFE105_redred.scp"}, {"pixelmed_PFE105_high.scp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pFile);
        const CAnalysed a = Analyse({(Samples() / c.m_pFile).string()});
        EXPECT_EQ(a.First(), truth.First()) << a.json;
        EXPECT_EQ(a.First(), "Sinus rhythm") << a.json;
        EXPECT_TRUE(a.Says("Premature ventricular complexes")) << a.json;
        EXPECT_TRUE(a.Says("Complete right bundle branch block")) << a.json;
        for (const char* key : {"rr_ms", "pr_ms", "qrs_ms", "qt_ms"}) {
            EXPECT_NEAR(a.Number(key), truth.Number(key), 10) << key;
        }
        EXPECT_NEAR(a.Number("rr_ms"), 682, 10);
        EXPECT_NEAR(a.Number("qrs_ms"), 190, 25);
        EXPECT_NEAR(a.Number("qt_ms"), 450, 30);
        EXPECT_NEAR(a.Number("qrs"), -83, 15);  // the QRS axis
    }
}

// A recording of the six limb leads whose chest leads hold zeros throughout.
TEST(CliSamplesScp, LimbLeadsOnlyAreNoLowChestVoltage) {
    const fs::path file = Samples() / "contec_ecg90a_0000050_converted.scp";
    if (!fs::exists(file)) {
        GTEST_SKIP() << "no SCP-ECG samples in " << Samples();
    }
    const CAnalysed a = Analyse({file.string()});
    EXPECT_EQ(a.First().rfind("Atrial fibrillation", 0), 0u) << a.json;
    EXPECT_FALSE(a.Says("Low QRS voltage in precordial leads")) << a.json;
    EXPECT_NEAR(a.Number("rr_ms"), 489, 20);
    EXPECT_NE(a.Number("qrs"), -99999);  // the limb leads give the axis
}

}  // namespace
