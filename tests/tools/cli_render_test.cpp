// quorvi-cli render as a script runs it: one screen of an SCP-ECG file and of a HES long record
// as a PNG with a JSON summary, and the errors of bad input. The command exists only when the
// program's GUI is built; without it the cases skip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

// Renders a small generated signal through quorvi-cli and compares the exit status, the JSON
// summary and the picture's real size with what the options ask for. SetUp looks for the command
// in the help text and writes the signal as CSV; the drawing test then has the program convert it
// to an SCP and a HES file, since render is given those and not the CSV. PngSize reads the size
// from the picture itself, so the summary is not the only witness. The refusal test makes its own
// bad file.
class RenderCli : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto help = quorvi_test::RunProcess({QUORVI_CLI_PATH, "--help"});
        if (help.output.find("render") == std::string::npos) {
            GTEST_SKIP() << "quorvi-cli was built without the GUI: no render command";
        }
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi_render_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // 1 mV steps one second apart in every lead, 12 s.
        std::ostringstream csv;
        csv << "I,II,V1,V2,V3,V4,V5,V6\n";
        for (int i = 0; i < 6000; ++i) {
            // The level changes every 500 rows: rows 0 to 499 hold 0, 500 to 999 hold 2000, and so
            // on. At 500 rows a second the 6000 rows are the 12000 ms that the summaries below
            // must report.
            const int v = (i / 500) % 2 ? 2000 : 0;
            for (int k = 0; k < 8; ++k) {
                csv << (k ? "," : "") << v;
            }
            csv << "\n";
        }
        std::ofstream(m_dir / "steps.csv") << csv.str();
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when the folder was never named or made.
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::filesystem::path m_dir;
};

// Width and height from a PNG's IHDR chunk; 0 x 0 when the file is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The first 24 bytes are enough: 8 of signature, 4 of chunk length, 4 of chunk type, then
    // width at offset 16 and height at 20. A missing or shorter file fails the gcount test below.
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (in.gcount() != 24 || !std::equal(signature, signature + 8, head.begin())) {
        return {0, 0};
    }
    auto be32 = [&head](int at) {
        // PNG stores numbers with the highest byte first: 00 00 06 40 gives 6 * 256 + 64 = 1600.
        // The bytes are widened to unsigned before the shift, as a byte of 0x80 or more moved up
        // by 24 would not fit a signed int.
        return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) |
               (uint32_t{head[at + 2]} << 8) | head[at + 3];
    };
    return {be32(16), be32(20)};
}

TEST_F(RenderCli, DrawsAShortAndALongExamination) {
    const auto scp = quorvi_test::RunProcess(
        {QUORVI_CLI_PATH, "scp", "write", Path("steps.scp"), "--from-csv", Path("steps.csv")});
    ASSERT_EQ(scp.status, 0) << scp.errors;
    const auto hes = quorvi_test::RunProcess(
        {QUORVI_CLI_PATH, "hes", "write", Path("steps.hes"), "--from-csv", Path("steps.csv")});
    ASSERT_EQ(hes.status, 0) << hes.errors;

    // The expected text is one unbroken piece of the summary, so the order of neighbouring keys
    // counts too. Options left out fall back one by one: --width 800 alone keeps the height of
    // 900. Both HES rows ask for a start of 4000, and only the one with the narrower picture keeps
    // it.
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::string expect;
        uint32_t width, height;
    } cases[] = {
        {"steps.scp", {}, "\"long_record\":false,\"length_ms\":12000,\"start_ms\":0", 1600, 900},
        {"steps.scp",
         {"--speed", "50", "--gain", "20", "--leads", "3", "--group", "2", "--width", "1040",
          "--height", "600", "--background", "2"},
         "\"screen_ms\":5000,\"rows\":3",
         1040,
         600},
        {"steps.hes",
         {"--start", "4000", "--leads", "1", "--group", "7", "--width", "800"},
         "\"long_record\":true,\"length_ms\":12000,\"start_ms\":4000",
         800,
         900},
        // A long record shorter than the screen moves back by half a screen, to 0.
        {"steps.hes", {"--start", "4000"}, "\"start_ms\":0", 1600, 900},
        {"steps.scp", {"--speed", "2.5"}, "\"rows\":12", 1600, 900},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {QUORVI_CLI_PATH, "render", Path(c.file), "--png",
                                         Path("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = quorvi_test::RunProcess(args);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find(c.expect), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"background_found\":true"), std::string::npos) << run.output;
        EXPECT_EQ(PngSize(Path("out.png")), (std::pair<uint32_t, uint32_t>{c.width, c.height}));
        // All cases draw to the same path; a picture left behind could satisfy the size check of
        // the next case although nothing new was written.
        std::filesystem::remove(Path("out.png"));
    }
}

TEST_F(RenderCli, RefusesBadInput) {
    std::ofstream(m_dir / "junk.scp") << "not an examination";
    // Status 1 is for a file that is missing or no examination, 2 for the command line. The rows
    // expecting 2 use the junk file as well, so the options must be judged before its content. The
    // highest group depends on the number of leads: group 4 is refused with 3 leads, while the
    // drawing test uses group 7 with 1.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"render", Path("junk.scp"), "--png", Path("out.png")}, 1},
        {{"render", Path("missing.scp"), "--png", Path("out.png")}, 1},
        {{"render", Path("junk.scp")}, 2},
        {{"render", Path("junk.scp"), "--png", Path("o.png"), "--leads", "4"}, 2},
        {{"render", Path("junk.scp"), "--png", Path("o.png"), "--leads", "3", "--group", "4"}, 2},
        {{"render", Path("junk.scp"), "--png", Path("o.png"), "--speed", "30"}, 2},
        {{"render", Path("junk.scp"), "--png", Path("o.png"), "--background", "3"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {QUORVI_CLI_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = quorvi_test::RunProcess(args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << run.errors;
        EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
    }
}

}  // namespace
