// quorvi-cli: the command-line front end. Each subcommand family lives in its own file and
// registers itself in the command table (commands.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

void PrintHelp() {
    std::printf(
        "Usage: quorvi-cli COMMAND [ARGUMENTS]\n\n"
        "Command-line front end of Quorvi PC Base, for scripting, batch work and\n"
        "measuring. Commands that print data print JSON.\n\nCommands:\n");
    std::printf("  %-28s %s\n", "version", "the program and library versions (JSON)");
    for (const auto& command : cli::Commands()) {
        std::printf("  %-28s %s\n", command.usage, command.summary);
    }
    std::printf("  %-28s %s\n", "--help", "this text");
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "version" || args[0] == "--version") {
        return cli::RunVersion();
    }
    for (const auto& command : cli::Commands()) {
        if (args[0] == command.name) {
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "quorvi-cli: unknown command '%s' (try --help)\n", args[0].c_str());
    return 2;
}
