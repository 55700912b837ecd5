// The simulated unit's default normal ECG read by quorvi-cli analyse: a QT of a healthy adult
// (about 385 ms at 75 per minute), shortening with the rate by the Framingham relation, and a
// linearly corrected QTc that reads normal at every rate: neither short nor prolonged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "process_runner.h"
#include "recorder_sim/recorder_sim.h"

namespace fs = std::filesystem;

namespace {

class SimDefaultQt : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvi-simqt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // 10 s of the simulated unit at a rate, as a CSV in microvolts, analysed.
    std::string Analyse(double rate) {
        recsim::SignalOptions options;
        options.dHeartRate = rate;
        options.dMuscleMv = 0.01;
        recsim::CSyntheticEcg ecg(options);
        const fs::path path = m_dir / ("sim" + std::to_string(static_cast<int>(rate)) + ".csv");
        {
            std::ofstream out(path);
            for (int n = 0; n < 5000; ++n) {
                const recsim::Sample s = ecg.Next();
                for (int l = 0; l < recsim::kLeads; ++l) {
                    const double uv = s.anLeads[l] * 1000.0 / recsim::kUnitsPerMillivolt;
                    out << (l ? "," : "") << std::lround(uv);
                }
                out << "\n";
            }
        }
        const auto r = quorvi_test::RunProcess(
            {QUORVI_CLI_PATH, "analyse", "--csv", path.string(), "--age", "40", "--sex", "M"});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        return r.output;
    }

    static long Number(const std::string& json, const std::string& key) {
        const std::string k = "\"" + key + "\":";
        const size_t at = json.find(k);
        return at == std::string::npos ? -99999
                                       : std::strtol(json.c_str() + at + k.size(), nullptr, 10);
    }

    fs::path m_dir;
};

TEST_F(SimDefaultQt, QtOfAHealthyAdultAtEveryRate) {
    // The QT follows the Framingham relation from a QTc of 415 ms: 384 ms at 75 per minute.
    const double rates[] = {50, 60, 75, 100, 120, 130};
    long previousQt = 100000;
    for (double rate : rates) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        const std::string json = Analyse(rate);
        const double rr = 60.0 / rate;
        const double expected = 415.0 - 154.0 * (1.0 - rr);
        const long qt = Number(json, "qt_ms");
        EXPECT_NEAR(qt, expected, 20) << json;
        // The linear correction the interpretation judges by (limits 390 and 450 ms).
        const double linear = static_cast<double>(qt) + 154.0 * (1.0 - rr);
        EXPECT_GT(linear, 395) << json;
        EXPECT_LT(linear, 440) << json;
        EXPECT_LT(qt, previousQt) << "the QT shortens as the rate rises";
        previousQt = qt;
        EXPECT_EQ(json.find("Prolonged QT"), std::string::npos) << json;
        EXPECT_EQ(json.find("Short QT"), std::string::npos) << json;
    }
}

TEST_F(SimDefaultQt, DefaultEcgAt75ReadsNormal) {
    const std::string json = Analyse(75);
    EXPECT_NEAR(Number(json, "qt_ms"), 385, 15) << json;
    EXPECT_NE(json.find("\"Sinus rhythm\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Normal ECG\""), std::string::npos) << json;
    EXPECT_EQ(json.find("Prolonged QT"), std::string::npos) << json;
}

}  // namespace
