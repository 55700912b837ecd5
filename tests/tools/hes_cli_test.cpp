// quorvi-cli hes and filter as a user runs them: real processes over real files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hes_test_files.h"
#include "process_runner.h"

namespace {

using quorvi_test::HesTempFolder;
using quorvi_test::RunProcess;

std::vector<std::vector<int>> ParseCsv(const std::string& text, std::string* header) {
    std::vector<std::vector<int>> rows;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            if (!line.empty() && (line[0] < '0' || line[0] > '9') && line[0] != '-') {
                *header = line;
                continue;
            }
        }
        std::vector<int> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            row.push_back(std::stoi(cell));
        }
        rows.push_back(row);
    }
    return rows;
}

int Lead(int i, int lead) {
    return (i * 7 + lead * 1111) % 6000 - 3000;
}

std::filesystem::path WriteEightColumns(const std::filesystem::path& dir, int rows) {
    const auto path = dir / "leads.csv";
    std::ofstream out(path);
    out << "I,II,V1,V2,V3,V4,V5,V6\n";
    for (int i = 0; i < rows; ++i) {
        for (int lead = 0; lead < 8; ++lead) {
            out << (lead ? "," : "") << Lead(i, lead);
        }
        out << "\n";
    }
    return path;
}

TEST(HesCli, WriteInfoAndSamplesRoundTrip) {
    HesTempFolder dir;
    const auto csv = WriteEightColumns(dir.Path(), 160000);  // 320 s: more than one window
    const auto hes = (dir.Path() / "ecgdata.hes").string();
    auto r = RunProcess({QUORVI_CLI_PATH,
                         "hes",
                         "write",
                         hes,
                         "--from-csv",
                         csv.string(),
                         "--id",
                         "A-17",
                         "--first",
                         "Zo\xc5\xbc"
                         "a",
                         "--last",
                         "Wr\xc3\xb3"
                         "bel",
                         "--birth",
                         "1961-11-02",
                         "--sex",
                         "F",
                         "--date",
                         "2024-02-29",
                         "--time",
                         "23:59:58",
                         "--language",
                         "1",
                         "--mains",
                         "60"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("\"samples\":160000"), std::string::npos) << r.output;

    r = RunProcess({QUORVI_CLI_PATH, "hes", "info", hes, "--language", "1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const char* field :
         {"\"header_mark\":true", "\"patient_id\":\"A-17\"",
          "\"last_name\":\"Wr\xc3\xb3"
          "bel\"",
          "\"first_name\":\"Zo\xc5\xbc"
          "a\"",
          "\"exam_date\":\"2024-02-29\"", "\"exam_time\":\"23:59:58\"",
          "\"birth_date\":\"1961-11-02\"", "\"sex\":\"F\"", "\"sample_count\":160000",
          "\"samples_in_file\":160000", "\"duration_ms\":320000", "\"isoline\":25",
          "\"low_pass\":35", "\"mains\":60", "\"multiplier_nv\":500"}) {
        EXPECT_NE(r.output.find(field), std::string::npos) << field << " in " << r.output;
    }

    // Samples across the end of the first window, in display order with derived leads.
    r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", hes, "--from", "290000", "--to", "310000"});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string header;
    const auto rows = ParseCsv(r.output, &header);
    EXPECT_EQ(header, "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6");
    ASSERT_EQ(rows.size(), 10000u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int i = 145000 + static_cast<int>(k);
        ASSERT_EQ(rows[k].size(), 12u);
        const int a = Lead(i, 0), b = Lead(i, 1);
        ASSERT_EQ(rows[k][0], a) << i;
        ASSERT_EQ(rows[k][1], b);
        ASSERT_EQ(rows[k][2], b - a);
        ASSERT_EQ(rows[k][3], -((a + b) / 2));
        ASSERT_EQ(rows[k][4], a - b / 2);
        ASSERT_EQ(rows[k][5], b - a / 2);
        for (int v = 0; v < 6; ++v) {
            ASSERT_EQ(rows[k][6 + v], Lead(i, 2 + v));
        }
    }
    // The whole record, whatever the windows.
    r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", hes});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto all = ParseCsv(r.output, &header);
    ASSERT_EQ(all.size(), 160000u);
    EXPECT_EQ(all[159999][6], Lead(159999, 2));
    EXPECT_EQ(all[150000][0], Lead(150000, 0));
}

TEST(HesCli, BadInputIsNamed) {
    HesTempFolder dir;
    const auto bad = dir.Path() / "bad.csv";
    std::ofstream(bad) << "1,2,3,4,5,6,7,8\n1,2,3,4,x,6,7,8\n";
    auto r = RunProcess({QUORVI_CLI_PATH, "hes", "write", (dir.Path() / "o.hes").string(),
                         "--from-csv", bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("line 2 column 5"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "o.hes"));

    std::ofstream(bad) << "1,2,3,4,5,6,7,40000\n";
    r = RunProcess({QUORVI_CLI_PATH, "hes", "write", (dir.Path() / "o.hes").string(), "--from-csv",
                    bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("16-bit"), std::string::npos) << r.errors;

    const auto tiny = dir.Path() / "tiny.hes";
    std::ofstream(tiny) << "zHYeWs";
    r = RunProcess({QUORVI_CLI_PATH, "hes", "info", tiny.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("header"), std::string::npos) << r.errors;
    r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", tiny.string()});
    EXPECT_EQ(r.status, 1);

    r = RunProcess({QUORVI_CLI_PATH, "hes", "write", "x.hes"});
    EXPECT_EQ(r.status, 2);
    r = RunProcess({QUORVI_CLI_PATH, "hes", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", tiny.string(), "--from", "-4"});
    EXPECT_EQ(r.status, 2);
}

TEST(FilterCli, BankOverTwelveColumns) {
    HesTempFolder dir;
    const auto csv = dir.Path() / "twelve.csv";
    {
        std::ofstream out(csv);
        out << "I,II,V1,V2,V3,V4,V5,V6,III,aVR,aVL,aVF\n";
        for (int i = 0; i < 3000; ++i) {
            for (int c = 0; c < 12; ++c) {
                out << (c ? "," : "") << 1000;
            }
            out << "\n";
        }
    }
    auto r = RunProcess({QUORVI_CLI_PATH, "filter", csv.string(), "--isoline", "25", "--lowpass",
                         "35", "--mains", "50"});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string header;
    auto rows = ParseCsv(r.output, &header);
    EXPECT_EQ(header, "I,II,V1,V2,V3,V4,V5,V6,III,aVR,aVL,aVF");
    ASSERT_EQ(rows.size(), 3000u);
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(rows[t][0], 1000);
    }
    EXPECT_LT(rows[10][0], 1000);
    EXPECT_LT(rows[2999][11], 300);

    r = RunProcess({QUORVI_CLI_PATH, "filter", csv.string(), "--isoline", "0", "--lowpass", "0",
                    "--mains", "0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    rows = ParseCsv(r.output, &header);
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows[2999][0], 1000) << "all stages off";

    std::ofstream(csv) << "1,2,3\n";
    r = RunProcess({QUORVI_CLI_PATH, "filter", csv.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("3 columns, expected 12"), std::string::npos) << r.errors;
    r = RunProcess({QUORVI_CLI_PATH, "filter", csv.string(), "--mains", "fifty"});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
