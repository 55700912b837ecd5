// The command-line tool as a user runs it: a real process, its exit status and its output.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "process_runner.h"

namespace {

TEST(CliBasics, HelpListsTheCommands) {
    const auto result = quorvi_test::RunProcess({QUORVI_CLI_PATH, "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Usage: quorvi-cli"), std::string::npos);
    EXPECT_NE(result.output.find("version"), std::string::npos);
}

// The cli and the library it runs on say the program's one version, the About box's.
TEST(CliBasics, VersionIsJsonWithTheProgramsOneVersion) {
    const auto result = quorvi_test::RunProcess({QUORVI_CLI_PATH, "version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.output.rfind("{\"ok\":true,\"program\":\"quorvi-cli\",\"version\":\"1.7.0\"", 0), 0u)
        << result.output;
    EXPECT_NE(result.output.find("\"vexacore\":\"1.7.0\""), std::string::npos) << result.output;
}

TEST(CliBasics, UnknownCommandIsAUsageError) {
    const auto result = quorvi_test::RunProcess({QUORVI_CLI_PATH, "no-such-command"});
    EXPECT_EQ(result.status, 2);
    const auto bare = quorvi_test::RunProcess({QUORVI_CLI_PATH});
    EXPECT_EQ(bare.status, 2);
}

}  // namespace
