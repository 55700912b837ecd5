// quorvi-cli scp as a user runs it: write a file from CSV, read it back as CSV and as JSON,
// and the errors of bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "process_runner.h"

namespace {

// Runs the built command line tool as a separate process on files in a temporary folder and checks
// the exit status, output and errors of scp write, samples and info. CSV text goes through scp
// write into a record on disk, and samples and info then read that record back, so a wrong value
// can come from either side. The fixture makes the folder before a test and deletes it with its
// contents afterwards, so no test relies on files of another. Status 1 marks input that was
// refused, status 2 a wrong command line.
class ScpCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps two test programs that run at the same time out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi_scp_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    void WriteText(const std::string& name, const std::string& text) const {
        // The temporary stream is flushed and closed when this statement ends, so a tool started
        // next reads the whole text. A file of the same name is replaced, which lets a loop reuse
        // one name.
        std::ofstream(m_dir / name) << text;
    }
    std::filesystem::path m_dir;
};

// Each column climbs by its own step, k + 1 per row, before it wraps, so swapped leads or shifted
// rows change the values. They stay within -150 to 149. In row 7, V1 (k = 2) is 7 * 3 - 150 =
// -129.
std::string EightLeadCsv(int n) {
    std::ostringstream csv;
    csv << "I,II,V1,V2,V3,V4,V5,V6\n";
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 8; ++k) {
            csv << (k ? "," : "") << (i * (k + 1)) % 300 - 150;
        }
        csv << "\n";
    }
    return csv.str();
}

TEST_F(ScpCli, WriteThenSamplesGivesTheTwelveLeadsInDisplayOrder) {
    WriteText("in.csv", EightLeadCsv(5000));
    const auto written =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp",          "write",  Path("out.scp"),
                                 "--from-csv",    Path("in.csv"), "--id",   "P-1",
                                 "--first",       "Anna",         "--last", "Nowak",
                                 "--birth",       "1970-01-02",   "--sex",  "F",
                                 "--date",        "2022-03-04",   "--time", "05:06:07"});
    ASSERT_EQ(written.status, 0) << written.errors;
    EXPECT_NE(written.output.find("\"samples\":5000"), std::string::npos) << written.output;

    const auto samples =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "samples", Path("out.scp")});
    ASSERT_EQ(samples.status, 0) << samples.errors;
    std::istringstream lines(samples.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6");
    int rows = 0;
    while (std::getline(lines, line)) {
        // The header is already consumed, so rows counts data lines from 0 and equals i in
        // EightLeadCsv. Halves are cut toward zero: -279 / 2 is -139 and gives aVR 139, where
        // rounding down would give 140.
        if (rows == 7) {
            // I = 7 % 300 - 150 = -143, II = 14 - 150 = -136, III = II - I = 7,
            // aVR = -((I + II) / 2) = 139, aVL = I - II / 2 = -75, aVF = II - I / 2 = -65.
            EXPECT_EQ(line, "-143,-136,7,139,-75,-65,-129,-122,-115,-108,-101,-94");
        }
        ++rows;
    }
    EXPECT_EQ(rows, 5000);

    const auto info = quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", Path("out.scp")});
    ASSERT_EQ(info.status, 0) << info.errors;
    // The fragments are sought one by one, so their order in the output is free. The length 80038
    // is 5000 samples * 8 leads * 2 bytes = 80000, plus 38 bytes: twelve leads are listed but only
    // eight take up space in the section.
    for (const char* expected :
         {"{\"ok\":true,", "\"last_name\":\"Nowak\"", "\"first_name\":\"Anna\"", "\"id\":\"P-1\"",
          "\"birth_date\":\"1970-01-02\"", "\"sex\":\"F\"", "\"acquisition_date\":\"2022-03-04\"",
          "\"acquisition_time\":\"05:06:07\"", "\"multiplier_nv\":500", "\"interval_us\":2000",
          "\"samples\":5000",
          "\"leads\":[\"I\",\"II\",\"III\",\"aVR\",\"aVL\",\"aVF\",\"V1\",\"V2\",\"V3\",\"V4\","
          "\"V5\",\"V6\"]",
          "{\"entry\":6,\"id\":6,\"length\":80038,"}) {
        EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\n" << info.output;
    }
}

TEST_F(ScpCli, InfoReportsABadCrcAndARefusal) {
    WriteText("in.csv", EightLeadCsv(10));
    ASSERT_EQ(quorvi_test::RunProcess(
                  {QUORVI_CLI_PATH, "scp", "write", Path("a.scp"), "--from-csv", Path("in.csv")})
                  .status,
              0);
    {
        // The inner block closes the stream, so the changed byte is on disk before the tool reads
        // the file. Opening with both in and out keeps the rest of the record; out alone would
        // empty it.
        std::fstream f(Path("a.scp"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-3, std::ios::end);
        f.put('\x55');
    }
    const auto info = quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", Path("a.scp")});
    // A wrong check value is a finding that info reports, not a refusal, so the status stays 0.
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("\"crc\":{\"stored\":"), std::string::npos);
    EXPECT_NE(info.output.find("\"ok\":false"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"crc_ok\":false"), std::string::npos) << info.output;

    WriteText("junk.scp", std::string(300, 'x'));
    const auto junk = quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", Path("junk.scp")});
    // A refused file: the error object with the reason and what was found of the file, and
    // no record of zeros.
    EXPECT_EQ(junk.status, 1);
    EXPECT_TRUE(junk.output.empty()) << junk.output;
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(junk.errors.rfind("{\"ok\":false,\"command\":\"scp info\",\"error\":", 0), 0u)
        << junk.errors;
    EXPECT_NE(junk.errors.find("file length"), std::string::npos) << junk.errors;
    EXPECT_NE(junk.errors.find("\"sections\":"), std::string::npos) << junk.errors;
    EXPECT_EQ(junk.errors.find("\"patient\":"), std::string::npos) << junk.errors;
    const auto missing =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "info", Path("none.scp")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.output.empty()) << missing.output;
    // A file that cannot be read is told apart from one with bad content: it has a read result and
    // no crc field, as there were no bytes to check.
    EXPECT_NE(missing.errors.find("\"read_result\":-2"), std::string::npos) << missing.errors;
    EXPECT_EQ(missing.errors.find("\"crc\":"), std::string::npos) << missing.errors;
    const auto samples =
        quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "samples", Path("junk.scp")});
    EXPECT_EQ(samples.status, 1);
    EXPECT_NE(samples.errors.find("file length"), std::string::npos);
}

TEST_F(ScpCli, WriteRefusesBadInput) {
    struct Case {
        const char* name;
        std::string csv;
        const char* error;
    };
    const Case cases[] = {
        {"seven columns", "I,II,V1,V2,V3,V4,V5\n1,2,3,4,5,6,7\n", "line 2"},
        {"a value beyond 16 bits", "1,2,3,4,5,6,7,40000\n", "line 1"},
        {"text in a value", "1,2,3,4,5,6,7,8\n1,2,x,4,5,6,7,8\n", "line 2"},
    };
    for (const auto& c : cases) {
        WriteText("bad.csv", c.csv);
        const auto r = quorvi_test::RunProcess(
            {QUORVI_CLI_PATH, "scp", "write", Path("bad.scp"), "--from-csv", Path("bad.csv")});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find(c.error), std::string::npos) << c.name << ": " << r.errors;
        // A refused input must leave no output file. The cases share one output name, so a file
        // left by one would also fail the later ones.
        EXPECT_FALSE(std::filesystem::exists(Path("bad.scp"))) << c.name;
    }
    EXPECT_EQ(quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "write", Path("x.scp")}).status, 2);
    EXPECT_EQ(quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "frobnicate"}).status, 2);
    WriteText("ok.csv", EightLeadCsv(3));
    // The CSV is valid here, so only the unreadable birth date can cause status 2.
    EXPECT_EQ(quorvi_test::RunProcess({QUORVI_CLI_PATH, "scp", "write", Path("x.scp"), "--from-csv",
                                       Path("ok.csv"), "--birth", "soon"})
                  .status,
              2);
}

}  // namespace
