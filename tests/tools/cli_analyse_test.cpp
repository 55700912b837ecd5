// quorvi-cli analyse as a user runs it: a real process on a CSV file of a synthetic ECG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "process_runner.h"
#include "quorvi_analysis/analysis.h"
#include "synthetic_ecg.h"
#include "vexacore/leads.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own, writes its ECG there as a file, runs the command line
// program on it as a separate process and checks the exit status and the text on stdout and
// stderr.
class CliAnalyse : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array. If it fails, the fatal assertion in SetUp keeps the test body from running.
        char pattern[] = "/tmp/quorvi-cliana-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Csv(const quorvi_test::CSyntheticEcg& ecg, int columns = 8, bool heading = true) {
        const fs::path path = m_dir / ("ecg" + std::to_string(++m_nFiles) + ".csv");
        std::ofstream out(path);
        if (heading) {
            out << "I,II,V1,V2,V3,V4,V5,V6\n";
        }
        const auto s = ecg.Make();
        for (int n = 0; n < ecg.nSamples; ++n) {
            for (int l = 0; l < columns; ++l) {
                // The samples are interleaved eight to a row whatever is written, so the step
                // stays 8 and a smaller `columns` drops the last leads.
                out << (l ? "," : "") << s[n * 8 + l];
            }
            out << "\n";
        }
        return path;
    }
    // The number after "key": in the output, or -99999 when absent.
    static long Number(const std::string& json, const std::string& key) {
        // The closing quote and the colon belong to the search, so "qrs" does not match "qrs_ms"
        // or "qrs_on".
        const size_t at = json.find("\"" + key + "\":");
        if (at == std::string::npos) {
            return -99999;
        }
        // The 3 skips the two quotes and the colon: for rr_ms the number starts 8 characters after
        // the match. strtol stops at the first character that is not a digit, so the rest of the
        // JSON does no harm.
        return std::strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
    }
    fs::path m_dir;
    int m_nFiles = 0;
};

TEST_F(CliAnalyse, MeasuresACsvEcg) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.nRateBpm = 75;
    const auto r = quorvi_test::RunProcess(
        {QUORVI_CLI_PATH, "analyse", "--csv", Csv(ecg).string(), "--age", "60", "--sex", "F"});
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    const std::string& j = r.output;
    EXPECT_EQ(Number(j, "analysis_result"), 0);
    // A search with rfind from position 0 can match only at the very start, so this checks the
    // prefix of the output.
    EXPECT_EQ(j.rfind("{\"ok\":true,", 0), 0u) << j;
    // The expected values follow from the synthetic beat: 60000 / 75 = 800 ms between beats, a QRS
    // from 0 to 90 ms, a P wave starting 160 ms before it and a T wave ending 400 ms after its
    // onset. The tolerances allow for the measured edges of the rounded P and T waves.
    EXPECT_NEAR(Number(j, "rr_ms"), 800, 10);
    EXPECT_NEAR(Number(j, "qrs_ms"), 90, 10);
    EXPECT_NEAR(Number(j, "pr_ms"), 160, 16);
    EXPECT_NEAR(Number(j, "qt_ms"), 400, 24);
    EXPECT_NE(Number(j, "qtc_ms"), -99999);
    EXPECT_NEAR(Number(j, "qrs"), 60, 5);  // the QRS axis
    for (const char* key :
         {"\"axis\":", "\"fiducials_ms\":", "\"p_on\":", "\"t_off\":", "\"leads\":", "\"aVF\":",
          "\"V6\":", "\"statements\":", "\"kind\":\"R\"", "\"kind\":\"Z\""}) {
        EXPECT_NE(j.find(key), std::string::npos) << key << " in " << j;
    }
    // Fiducials are milliseconds within the representative beat.
    EXPECT_EQ(Number(j, "qrs_off") - Number(j, "qrs_on"), Number(j, "qrs_ms"));
}

TEST_F(CliAnalyse, StartAndLanguage) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.nSamples = 7500;  // 15 s
    // From 5000 ms on, the 15 s recording has exactly the 10000 ms that the analysis needs, so
    // this is the latest start that works.
    const auto r = quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", "--csv", Csv(ecg).string(),
                                            "--start", "5000", "--language", "fr"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The accented letters are given as UTF-8 bytes. The literals are broken after \xa9 where an e
    // or a d follows, because a hex escape takes in all hex digits after it and would swallow
    // those letters.
    for (const char* text :
         {"{\"kind\":\"R\",\"text\":\"Rythme sinusal\"}", "\"kind\":\"F\",\"text\":\"ECG ",
          "Interpr\xc3\xa9tation automatique non confirm\xc3\xa9"
          "e - \xc3\xa0 valider par un m\xc3\xa9"
          "decin"}) {
        EXPECT_NE(r.output.find(text), std::string::npos) << text << " in " << r.output;
    }
    // One sample later, 15000 - 5002 = 9998 ms are left, and the command must refuse.
    const auto late = quorvi_test::RunProcess(
        {QUORVI_CLI_PATH, "analyse", "--csv", Csv(ecg).string(), "--start", "5002"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.errors.find("9998 ms of signal from 5002 ms on, the analysis needs 10000"),
              std::string::npos)
        << late.errors;
}

TEST_F(CliAnalyse, AnalysisFailureIsReportedInJson) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.dMains50 = 500;
    const auto r =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", "--csv", Csv(ecg).string()});
    EXPECT_EQ(r.status, 1);
    // The error object, with the analysis' own code, on stderr; nothing on stdout.
    EXPECT_TRUE(r.output.empty()) << r.output;
    EXPECT_EQ(r.errors.rfind("{\"ok\":false,\"command\":\"analyse\",\"error\":", 0), 0u)
        << r.errors;
    EXPECT_EQ(Number(r.errors, "analysis_result"), 120);
    EXPECT_NE(r.errors.find("Analysis error: 50 Hz noise, too high."), std::string::npos)
        << r.errors;
}

TEST_F(CliAnalyse, BadInputs) {
    quorvi_test::CSyntheticEcg ecg;
    // Status 1 stands for input that cannot be read or analysed, status 2 for a wrong command
    // line. The file exam.txt is never created, yet the message expected is about the missing
    // --csv, not about opening it.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--csv", (m_dir / "missing.csv").string()}, 1, "cannot open"},
        {{"--csv", Csv(ecg, 7).string()}, 1, "line 2: 7 columns, 8 expected"},
        {{(m_dir / "missing.scp").string()}, 1, "cannot open"},
        {{(m_dir / "exam.txt").string()}, 1, "a CSV needs --csv"},
        {{"--csv", Csv(ecg).string(), "--sex", "X"}, 2, "--sex"},
        {{"--csv", Csv(ecg).string(), "--age", "-4"}, 2, "--age"},
        {{}, 2, "usage"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {QUORVI_CLI_PATH, "analyse"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = quorvi_test::RunProcess(argv);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    // A short file names the shortfall.
    quorvi_test::CSyntheticEcg shortEcg;
    // 4000 samples of 2 ms are 8000 ms, less than the 10000 needed.
    shortEcg.nSamples = 4000;
    const auto r =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", "--csv", Csv(shortEcg).string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("8000 ms of signal"), std::string::npos) << r.errors;
}

}  // namespace

// analyse --save stores the analysis into the SCP-ECG file as the results window saves it, and
// scp info then shows it; the samples stay as they were.
TEST_F(CliAnalyse, SaveStoresTheAnalysisIntoTheScpFile) {
    quorvi_test::CSyntheticEcg ecg;
    const auto samples = ecg.Make();
    vexacore::CLeadStorage leads(ecg.nSamples, 12);
    for (int n = 0; n < ecg.nSamples; ++n) {
        for (int l = 0; l < 8; ++l) {
            // Sample n of lead l is at n * 8 + l in the interleaved values: V1, lead 2, of sample
            // 10 is element 82.
            leads.Group()->leads[l]->samples[n] = samples[static_cast<size_t>(n) * 8 + l];
        }
    }
    // The storage has room for 12 leads, but only the first eight were filled, so the count is set
    // to match before writing.
    leads.Group()->leadCount = 8;
    vexacore::ExamData exam;
    exam.nSamplesPerLead = ecg.nSamples;
    exam.nAmplitudeMultiplier = 1000;
    // This is the 2 ms spacing of the synthetic samples in microseconds.
    exam.nSampleInterval = 2000;
    vexacore::PatientData patient;
    patient.birthDate = {1960, 1, 1, {0, 0}};
    const fs::path file = m_dir / "exam.scp";
    ASSERT_EQ(vexacore::WriteExamScpFile(file, &exam, &patient, leads.Group(), 0, nullptr, nullptr,
                                         0, 2026, 12),
              1);

    // The state before saving is checked first, so that the statements and reference beats found
    // later can only come from --save.
    const auto before = quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", file.string()});
    ASSERT_EQ(before.status, 0) << before.output << before.errors;
    EXPECT_NE(before.output.find("\"statements\":[]"), std::string::npos) << before.output;
    EXPECT_EQ(Number(before.output, "reference_beats"), 0);

    const auto saved =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", file.string(), "--save"});
    ASSERT_EQ(saved.status, 0) << saved.output << saved.errors;
    EXPECT_NE(saved.output.find("\"saved\":true"), std::string::npos) << saved.output;

    // A new process reads the file again, so what it prints was really stored.
    const auto info = quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", file.string()});
    ASSERT_EQ(info.status, 0) << info.output << info.errors;
    const std::string& j = info.output;
    // The version is taken from the analysis library, so the check holds when that version
    // changes.
    EXPECT_NE(
        j.find("\"analysis_revision\":\"" + std::string(quorvi_analysis::AnalysisVersion()) + "\""),
        std::string::npos)
        << j;
    EXPECT_NE(j.find("\"report_confirmed\":false"), std::string::npos) << j;
    EXPECT_EQ(Number(j, "reference_beats"), 500);
    EXPECT_NE(j.find("Unconfirmed computer interpretation - to be reviewed by a physician"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("\"lead\":\"V6\""), std::string::npos) << j;
    // The integer division gives 60000 / 72 = 833 ms.
    EXPECT_NEAR(Number(j, "average_rr"), 60000 / ecg.nRateBpm, 10);

    vexacore::CLeadStorage readLeads(ecg.nSamples, 12);
    vexacore::CEcgScpData reader(readLeads.Group());
    vexacore::ExamData readExam;
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(reader.ReadScpFile(file, &readExam, &scp), vexacore::kScpReadOk);
    // The count must agree before the loop, which runs over the original number of samples.
    ASSERT_EQ(readExam.nSamplesPerLead, ecg.nSamples);
    for (int n = 0; n < ecg.nSamples; ++n) {
        for (int l = 0; l < 8; ++l) {
            // The comparison is exact, and the fatal assertion stops at the first difference
            // instead of reporting up to 40000.
            ASSERT_EQ(readLeads.Group()->leads[l]->samples[n],
                      samples[static_cast<size_t>(n) * 8 + l])
                << "lead " << l << " sample " << n;
        }
    }

    // Only an SCP-ECG file can take the analysis.
    const auto csv =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", "--csv", Csv(ecg).string(), "--save"});
    // The refusal counts as a wrong command line, not as a failed analysis, hence status 2.
    EXPECT_EQ(csv.status, 2);
}
