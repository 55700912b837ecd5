// quorvi-cli hes and filter as a user runs them: real processes over real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

    // A CSV that fails past the first block of rows leaves an existing record as it was.
    const auto existing = dir.Path() / "kept.hes";
    {
        std::ofstream good(bad);
        for (int i = 0; i < 20; ++i) {
            good << "1,2,3,4,5,6,7,8\n";
        }
    }
    ASSERT_EQ(
        RunProcess({QUORVI_CLI_PATH, "hes", "write", existing.string(), "--from-csv", bad.string()})
            .status,
        0);
    const auto before = std::filesystem::file_size(existing);
    {
        std::ofstream late(bad);
        for (int i = 0; i < 120000; ++i) {
            late << "1,2,3,4,5,6,7,8\n";
        }
        late << "1,2,3\n";
    }
    r = RunProcess(
        {QUORVI_CLI_PATH, "hes", "write", existing.string(), "--from-csv", bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("line 120001: 3 columns"), std::string::npos) << r.errors;
    EXPECT_EQ(std::filesystem::file_size(existing), before);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "kept.hes.writing"));

    r = RunProcess({QUORVI_CLI_PATH, "hes", "write", "x.hes"});
    EXPECT_EQ(r.status, 2);
    r = RunProcess({QUORVI_CLI_PATH, "hes", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", tiny.string(), "--from", "-4"});
    EXPECT_EQ(r.status, 2);
}

// A record whose leads I and II carry the sample number (I = k mod 20000, II = k / 20000).
void WriteSampleNumberRecord(const std::filesystem::path& path, int samples) {
    const auto header = quorvi_test::HesTestHeader(0);
    vexacore::CHesFileWriter writer;
    ASSERT_EQ(writer.Create(path, header.data()), 1);
    std::vector<int16_t> frames(8 * 10000);
    for (int start = 0; start < samples; start += 10000) {
        for (int k = start; k < start + 10000; ++k) {
            int16_t* f = &frames[static_cast<std::size_t>(k - start) * 8];
            f[0] = static_cast<int16_t>(k % 20000);
            f[1] = static_cast<int16_t>(k / 20000);
            for (int lead = 2; lead < 8; ++lead) {
                f[lead] = static_cast<int16_t>((k * lead) % 30011 - 15000);
            }
        }
        ASSERT_EQ(writer.AppendFrames(frames.data(), 10000), 1);
    }
    ASSERT_EQ(writer.Finish(), 1);
}

TEST(HesCli, SamplesOfAWholeRecordGiveSampleKInRowK) {
    HesTempFolder dir;
    for (const int samples : {160000, 600000}) {  // 320 s and 20 minutes
        const auto hes = dir.Path() / "numbers.hes";
        WriteSampleNumberRecord(hes, samples);
        const auto r = RunProcess({QUORVI_CLI_PATH, "hes", "samples", hes.string()});
        ASSERT_EQ(r.status, 0) << r.errors;
        const char* at = r.output.c_str();
        const char* const end = at + r.output.size();
        at = static_cast<const char*>(std::memchr(at, '\n', r.output.size())) + 1;  // names
        int k = 0;
        for (; at < end; ++k) {
            long cells[12];
            for (long& cell : cells) {
                char* next = nullptr;
                cell = std::strtol(at, &next, 10);
                at = next + 1;  // the comma or the newline
            }
            const long number = cells[1] * 20000 + cells[0];
            if (number != k || cells[11] != (k * 7) % 30011 - 15000) {
                FAIL() << samples << " samples: row " << k << " holds sample " << number;
            }
        }
        EXPECT_EQ(k, samples);
        // From the middle on (an odd --from), the rows start at the sample of --from.
        const int from = samples + 1;  // ms: sample samples / 2
        const auto part = RunProcess({QUORVI_CLI_PATH, "hes", "samples", hes.string(), "--from",
                                      std::to_string(from), "--to", std::to_string(from + 9)});
        ASSERT_EQ(part.status, 0) << part.errors;
        std::string header;
        const auto rows = ParseCsv(part.output, &header);
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][1] * 20000 + rows[i][0], samples / 2 + static_cast<int>(i));
        }
    }
}

// Input without samples gives an error and no file, for both writers.
TEST(CliWriters, InputWithoutSamplesIsRefused) {
    HesTempFolder dir;
    struct Case {
        const char* name;
        std::string csv;
        const char* hesError;  // what each writer names
        const char* scpError;
    };
    const Case cases[] = {
        {"an empty file", "", "no samples", "no samples"},
        {"only a header row", "I,II,V1,V2,V3,V4,V5,V6\n", "no samples", "no samples"},
        {"one 10 MB cell of text", std::string(10'000'000, 'x') + "\n", "longer than",
         "no samples"},
        {"one 10 MB number", std::string(10'000'000, '7'), "longer than", "line 1"},
    };
    for (const auto& c : cases) {
        const auto csv = dir.Path() / "in.csv";
        std::ofstream(csv, std::ios::binary) << c.csv;
        for (const char* command : {"hes", "scp"}) {
            const auto out = dir.Path() / (std::string("out.") + command);
            const auto r = RunProcess(
                {QUORVI_CLI_PATH, command, "write", out.string(), "--from-csv", csv.string()});
            EXPECT_EQ(r.status, 1) << command << ", " << c.name;
            const char* error = std::string(command) == "hes" ? c.hesError : c.scpError;
            EXPECT_NE(r.errors.find(error), std::string::npos)
                << command << ", " << c.name << ": " << r.errors;
            EXPECT_FALSE(std::filesystem::exists(out)) << command << ", " << c.name;
        }
    }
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
