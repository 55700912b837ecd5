// What every quorvi-cli command does alike: --help, the error object and exit status, the one
// language option, and null for values that were not measured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

namespace fs = std::filesystem;

// Holds the commands of quorvi-cli to one contract: help on stdout with status 0, failures as a
// JSON object on stderr with status 1 or 2, and null for a value the file does not carry. Tests
// pass their arguments to Cli, which puts the path of the executable in front and returns the
// status, output and errors of that run. Tests that need files write them into the fixture's
// folder before starting the program; the help test needs none and so does without the fixture.
quorvi_test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), QUORVI_CLI_PATH);
    return quorvi_test::RunProcess(args);
}

class CliConventions : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process share the name, which works because TearDown empties it away
        // before the next SetUp.
        m_dir = fs::temp_directory_path() / ("quorvi_cli_conv_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST(CliHelp, EverySubcommandAnswersHelpWithItsUsage) {
    // The last entry names a file that this test never creates: --help has to win over the file
    // argument, with status 0 and nothing on stderr.
    const std::vector<std::vector<std::string>> commands = {{"scp"},
                                                            {"scp", "info"},
                                                            {"scp", "samples"},
                                                            {"scp", "write"},
                                                            {"store"},
                                                            {"store", "add-exam"},
                                                            {"hes", "info"},
                                                            {"hes", "write"},
                                                            {"filter"},
                                                            {"acquire"},
                                                            {"qrs"},
                                                            {"analyse"},
                                                            {"analyse", "x.scp"}};
    std::vector<std::vector<std::string>> all = commands;
    // The commands that are there only in some builds.
    const std::string list = Cli({"--help"}).output;
    for (const char* command : {"record", "render", "report"}) {
        // Two spaces before and one after match the name as an entry of the command list, so
        // "record" inside a longer word or at the start of a sentence does not count as the
        // command.
        if (list.find(std::string("  ") + command + " ") != std::string::npos) {
            all.push_back({command});
        }
    }
    // Taken by value because --help is appended to it below; the label is built before that, from
    // two words at most.
    for (std::vector<std::string> command : all) {
        const std::string name = command.size() > 1 ? command[0] + " " + command[1] : command[0];
        command.push_back("--help");
        const auto r = Cli(command);
        EXPECT_EQ(r.status, 0) << name << ": " << r.errors;
        // rfind with position 0 can match only at the start, so this means "begins with". Only the
        // first word is expected in the usage line: "scp info --help" may answer with the usage of
        // scp as a whole.
        EXPECT_EQ(r.output.rfind("usage: quorvi-cli " + command[0], 0), 0u) << name << r.output;
        EXPECT_TRUE(r.errors.empty()) << name << ": " << r.errors;
    }
    // The commands that show texts list the language option with its values.
    for (const char* command : {"scp", "hes", "analyse"}) {
        EXPECT_NE(Cli({command, "--help"}).output.find("--language en|pl|fr|it"), std::string::npos)
            << command;
    }
}

TEST_F(CliConventions, ErrorsAreOneJsonObjectOnStderrWithAStatus) {
    std::ofstream(Path("short.csv")) << "1\n2\n";
    // Status 1 stands for input that cannot be read or used, 2 for a wrong command line. The x.scp
    // and x.hes files do not exist either, yet their rows expect 2, so the option has to be
    // refused before the file is opened. The command field is not uniform: scp names its
    // subcommand once that is known ("scp info"), hes and store give the first word alone, and an
    // unknown command is reported under the program's own name.
    const struct {
        std::vector<std::string> args;
        const char* command;
        int status;
        const char* message;  // part of the error's text
    } cases[] = {
        {{"scp", "info", Path("none.scp")}, "scp info", 1, "cannot open"},
        {{"scp", "samples", Path("none.scp")}, "scp samples", 1, "cannot open"},
        {{"hes", "info", Path("none.hes")}, "hes", 1, "none.hes"},
        {{"hes", "samples", Path("none.hes")}, "hes", 1, "cannot open"},
        {{"store", "dump", Path("none")}, "store", 1, "is not a folder"},
        {{"analyse", Path("none.scp")}, "analyse", 1, "cannot open"},
        {{"filter", Path("none.csv")}, "filter", 1, "none.csv"},
        {{"qrs", Path("none.csv")}, "qrs", 1, "cannot open"},
        {{"analyse", "--csv", Path("short.csv")}, "analyse", 1, "columns"},
        {{"scp", "info", Path("x.scp"), "--lang", "2"}, "scp info", 2, "--language"},
        {{"analyse", Path("x.scp"), "--language", "de"}, "analyse", 2, "en, pl, fr or it"},
        {{"hes", "info", Path("x.hes"), "--language"}, "hes", 2, "--language"},
        {{"scp", "frobnicate"}, "scp", 2, "frobnicate"},
        {{"frobnicate"}, "quorvi-cli", 2, "unknown command"},
    };
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        const std::string name = c.args[0] + " " + c.message;
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_TRUE(r.output.empty()) << name << ": " << r.output;
        const std::string firstLine = r.errors.substr(0, r.errors.find('\n'));
        // The match runs from the opening brace through the start of the error text, so the order
        // of the three keys and the absence of spaces are part of what scripts may rely on.
        EXPECT_EQ(
            firstLine.rfind(
                std::string("{\"ok\":false,\"command\":\"") + c.command + "\",\"error\":\"", 0),
            0u)
            << name << ": " << r.errors;
        EXPECT_EQ(firstLine.back(), '}') << name << ": " << r.errors;
        EXPECT_NE(firstLine.find(c.message), std::string::npos) << name << ": " << r.errors;
    }
}

// The inner block closes the stream, and so flushes the CSV, before the program is started to read
// it.
TEST_F(CliConventions, NotMeasuredIsNullAndTheLanguageHasOneName) {
    {
        std::ofstream csv(Path("in.csv"));
        for (int i = 0; i < 5000; ++i) {
            for (int k = 0; k < 8; ++k) {
                // Each column is a sawtooth from -150 to 149 that climbs k + 1 per row: row 299
                // gives 149 in the first column, and row 100 gives 300 % 300 - 150 = -150 in the
                // third.
                csv << (k ? "," : "") << (i * (k + 1)) % 300 - 150;
            }
            csv << "\n";
        }
    }
    ASSERT_EQ(Cli({"scp", "write", Path("a.scp"), "--from-csv", Path("in.csv")}).status, 0);
    // A number is accepted beside the letter codes. The error cases refuse "--lang 2", so there it
    // is the option's name that is wrong, not its value. The JSON keys looked for below are the
    // same in each language.
    for (const char* language : {"en", "pl", "2", "it"}) {
        const auto info = Cli({"scp", "info", Path("a.scp"), "--language", language});
        ASSERT_EQ(info.status, 0) << language << ": " << info.errors;
        EXPECT_EQ(info.output.rfind("{\"ok\":true,", 0), 0u) << info.output;
        // A file without measurements: its marks are null, never 29999 or 19999; no birth
        // date, height or weight given: null.
        for (const char* field :
             {"\"ventricular_rate\":null", "\"atrial_rate\":null", "\"qtc\":null",
              "\"birth_date\":null", "\"height\":null", "\"weight\":null"}) {
            EXPECT_NE(info.output.find(field), std::string::npos) << field << info.output;
        }
        EXPECT_EQ(info.output.find("29999"), std::string::npos) << info.output;
        EXPECT_EQ(info.output.find("19999"), std::string::npos) << info.output;
    }
}

}  // namespace
