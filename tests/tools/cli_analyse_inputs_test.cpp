// quorvi-cli analyse on the files the program keeps its examinations in: an SCP-ECG file and a
// HES long record, each written by the program from the samples of a synthetic ECG, measure as
// the same samples given as CSV; real SCP-ECG files of other origin analyse to a result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "synthetic_ecg.h"
#include "vexacore/leads.h"
#include "vexacore/scp_reader.h"

namespace fs = std::filesystem;

namespace {

// The values of one analysis as printed; marks that are absent are -99999.
struct CPrinted {
    std::string json;
    // The number after "key": (the first occurrence), or -99999 when absent.
    long Number(const std::string& key) const {
        const size_t at = json.find("\"" + key + "\":");
        if (at == std::string::npos) {
            return -99999;
        }
        return std::strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
    }
};

// The values that must agree between two analyses of the same samples, in ms.
const char* const kIntervals[] = {"rr_ms", "p_ms",  "pr_ms",  "qrs_ms",  "qt_ms", "qtc_ms",
                                  "p_on",  "p_off", "qrs_on", "qrs_off", "t_off"};
constexpr long kTwoSamplesMs = 4;

class CliAnalyseInputs : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvi-clianain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A CSV of interleaved I, II, V1 ... V6 values, each multiplied by `scale`: 1 for the
    // microvolts analyse --csv takes, 2 for the 0.5 uV units the file writers store.
    fs::path Csv(const std::vector<int16_t>& samples, int scale) {
        const fs::path path = m_dir / ("ecg" + std::to_string(++m_nFiles) + ".csv");
        std::ofstream out(path);
        out << "I,II,V1,V2,V3,V4,V5,V6\n";
        for (size_t n = 0; n < samples.size(); n += 8) {
            for (size_t l = 0; l < 8; ++l) {
                out << (l ? "," : "") << samples[n + l] * scale;
            }
            out << "\n";
        }
        return path;
    }
    // Writes `samples` with quorvi-cli (`kind` scp or hes) and returns the file.
    fs::path Write(const char* kind, const std::vector<int16_t>& samples,
                   const std::vector<std::string>& patient = {}) {
        const fs::path file = m_dir / ("exam" + std::to_string(++m_nFiles) + "." + kind);
        std::vector<std::string> argv = {QUORVI_CLI_PATH, kind,         "write",
                                         file.string(),   "--from-csv", Csv(samples, 2).string()};
        argv.insert(argv.end(), patient.begin(), patient.end());
        const auto r = quorvi_test::RunProcess(argv);
        EXPECT_EQ(r.status, 0) << kind << " write: " << r.errors;
        return file;
    }
    static CPrinted Analyse(std::vector<std::string> args, int expectStatus = 0) {
        args.insert(args.begin(), {QUORVI_CLI_PATH, "analyse"});
        const auto r = quorvi_test::RunProcess(args);
        EXPECT_EQ(r.status, expectStatus) << r.output << r.errors;
        return {r.output};
    }
    static void ExpectSameIntervals(const CPrinted& a, const CPrinted& b) {
        EXPECT_EQ(a.Number("analysis_result"), 0) << a.json;
        EXPECT_EQ(b.Number("analysis_result"), 0) << b.json;
        for (const char* key : kIntervals) {
            ASSERT_NE(a.Number(key), -99999) << key << " in " << a.json;
            EXPECT_NEAR(a.Number(key), b.Number(key), kTwoSamplesMs) << key;
        }
    }

    fs::path m_dir;
    int m_nFiles = 0;
};

TEST_F(CliAnalyseInputs, ScpFileMeasuresAsItsSamplesDo) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.nSamples = 7500;  // 15 s
    ecg.nRateBpm = 66;
    ecg.dNoiseMicrovolts = 8;
    const std::vector<int16_t> s = ecg.Make();
    const fs::path csv = Csv(s, 1);
    const fs::path scp = Write("scp", s);
    for (const char* start : {"0", "4000"}) {
        SCOPED_TRACE(start);
        const CPrinted fromCsv = Analyse({"--csv", csv.string(), "--start", start});
        const CPrinted fromScp = Analyse({scp.string(), "--start", start});
        ExpectSameIntervals(fromScp, fromCsv);
        // The amplitudes too: the file's units reach the analysis as microvolts.
        EXPECT_NEAR(fromScp.Number("r_uv"), fromCsv.Number("r_uv"), 2);
    }
}

// A CSV is read only up to the end of the ten seconds analysed: what follows (here lines that
// are not samples at all) is never parsed.
TEST_F(CliAnalyseInputs, CsvIsReadOnlyUpToTheSecondsAnalysed) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.nSamples = 7000;  // 14 s
    const std::vector<int16_t> s = ecg.Make();
    const fs::path clean = Csv(s, 1);
    const fs::path tail = m_dir / "with-tail.csv";
    fs::copy_file(clean, tail);
    std::ofstream(tail, std::ios::app) << "not,a,row\n1,2,3\n";
    const CPrinted plain = Analyse({"--csv", clean.string(), "--start", "4000"});
    const CPrinted read = Analyse({"--csv", tail.string(), "--start", "4000"});
    EXPECT_EQ(read.json, plain.json);
    // Asked for seconds beyond the samples, the reader meets the bad line and names it.
    const auto r = quorvi_test::RunProcess(
        {QUORVI_CLI_PATH, "analyse", "--csv", tail.string(), "--start", "6000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("line 7002"), std::string::npos) << r.errors;
}

TEST_F(CliAnalyseInputs, AgeAndSexComeFromTheFileUnlessGiven) {
    quorvi_test::CSyntheticEcg ecg;
    const std::vector<int16_t> s = ecg.Make();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const int year = t.tm_year + 1900;
    const std::vector<std::string> woman = {"--birth", "1950-01-01", "--sex", "F"};
    const struct {
        const char* kind;
        std::vector<std::string> options;
        long age;
        const char* sex;
    } cases[] = {
        {"scp", {}, year - 1950, "\"sex\":\"F\""},
        {"scp", {"--age", "30", "--sex", "M"}, 30, "\"sex\":\"M\""},
        {"hes", {}, year - 1950, "\"sex\":\"F\""},
        {"hes", {"--age", "8"}, 8, "\"sex\":\"F\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.options.empty() ? "" : " " + c.options[0]));
        std::vector<std::string> args = {Write(c.kind, s, woman).string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CPrinted p = Analyse(args);
        EXPECT_EQ(p.Number("age"), c.age) << p.json;
        EXPECT_NE(p.json.find(c.sex), std::string::npos) << p.json;
    }
    // Without a birth date the analysis is given the program's default age.
    const CPrinted unknown = Analyse({Write("scp", s).string()});
    EXPECT_EQ(unknown.Number("age"), 35) << unknown.json;
}

// A long record of 310 s: a slow rhythm for the first 300 s, a fast one for the last 10 s.
// Its last ten seconds lie beyond the record's first window of 300 s.
TEST_F(CliAnalyseInputs, HesRecordIsAnalysedFromTheStartGiven) {
    quorvi_test::CSyntheticEcg slow;
    slow.nRateBpm = 60;
    quorvi_test::CSyntheticEcg fast;
    fast.nRateBpm = 90;
    const std::vector<int16_t> a = slow.Make();
    const std::vector<int16_t> b = fast.Make();
    std::vector<int16_t> record;
    for (int block = 0; block < 30; ++block) {
        record.insert(record.end(), a.begin(), a.end());
    }
    record.insert(record.end(), b.begin(), b.end());
    const fs::path hes = Write("hes", record);
    const struct {
        const char* start;
        const std::vector<int16_t>& window;
        long rr;
    } cases[] = {{"0", a, 1000}, {"300000", b, 667}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const CPrinted fromHes = Analyse({hes.string(), "--start", c.start});
        EXPECT_NEAR(fromHes.Number("rr_ms"), c.rr, 10) << fromHes.json;
        ExpectSameIntervals(fromHes, Analyse({"--csv", Csv(c.window, 1).string()}));
    }
    // Fewer than 10 s from the start: nothing is analysed.
    const auto late =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", hes.string(), "--start", "300002"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.errors.find("9998 ms of signal"), std::string::npos) << late.errors;
}

TEST_F(CliAnalyseInputs, FilesThatCannotBeAnalysed) {
    const fs::path garbage = m_dir / "garbage.scp";
    std::ofstream(garbage) << "not an ECG at all";
    quorvi_test::CSyntheticEcg shortEcg;
    shortEcg.nSamples = 3000;  // 6 s
    const std::vector<int16_t> s = shortEcg.Make();
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {(m_dir / "missing.scp").string(), "cannot open"},
        {(m_dir / "missing.hes").string(), "cannot open"},
        {garbage.string(), "file length"},
        {Write("scp", s).string(), "6000 ms of signal"},
        {Write("hes", s).string(), "6000 ms of signal"},
        {(m_dir / "exam.txt").string(), "not an SCP-ECG (.scp) or HES (.hes) file"},
    };
    for (const auto& c : cases) {
        const auto r = quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_TRUE(r.output.empty()) << r.output;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.file << ": " << r.errors;
    }
}

// PFE105 was recorded on 11 August 1983 from a man born on 3 March 1921: the analysis takes him
// at 62, his age on that day, not at his age today; an age given on the command line is the
// age at the recording too.
TEST(CliAnalyseSamples, AnOldRecordingIsAnalysedAtTheAgeOfItsDate) {
    const fs::path file =
        fs::path(QUORVI_SHARED_DATA_DIR) / "scp-samples" / "pixelmed_PFE105_high.scp";
    if (!fs::is_regular_file(file)) {
        GTEST_SKIP() << "no " << file;
    }
    const struct {
        std::vector<std::string> options;
        const char* age;
    } cases[] = {{{}, "\"age\":62,"}, {{"--age", "40"}, "\"age\":40,"}};
    for (const auto& c : cases) {
        std::vector<std::string> command = {QUORVI_CLI_PATH, "analyse", file.string()};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto r = quorvi_test::RunProcess(command);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.output.find(c.age), std::string::npos) << r.output.substr(0, 120);
    }
}

// Real SCP-ECG files of other origin that the reader accepts analyse to a result code; the
// exit status says whether the analysis succeeded.
TEST(CliAnalyseSamples, RealScpFilesGiveAResult) {
    const fs::path folder = fs::path(QUORVI_SHARED_DATA_DIR) / "scp-samples";
    if (!fs::is_directory(folder)) {
        GTEST_SKIP() << "no SCP-ECG samples in " << folder;
    }
    int analysed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (ext != ".scp") {
            continue;
        }
        {
            vexacore::CLeadStorage leads(150000, 12);
            vexacore::CEcgScpData reader(leads.Group());
            vexacore::ExamData exam;
            vexacore::ecg_scp_data scp;
            if (reader.ReadScpFile(entry.path(), &exam, &scp) != vexacore::kScpReadOk) {
                continue;
            }
        }
        const auto r = quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", entry.path().string()});
        // A result on stdout, or the error object with the analysis' code on stderr.
        const CPrinted p{r.status == 0 ? r.output : r.errors};
        ASSERT_NE(p.Number("analysis_result"), -99999) << entry.path() << ": " << r.errors;
        EXPECT_EQ(r.status == 0, p.Number("analysis_result") == 0)
            << entry.path() << ": " << r.output;
        ++analysed;
    }
    EXPECT_GT(analysed, 0) << "no sample file was readable";
}

}  // namespace
