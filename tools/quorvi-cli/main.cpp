// quorvi-cli: the command-line front end. Each subcommand family lives in its own file and
// registers itself in the command table (commands.h); what the commands share (results, errors,
// --help, the language option) is in cli_common.h.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

namespace {

// Takes the stream as an argument because the same text goes to stdout when asked for and to
// stderr when no command was given.
void PrintHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: quorvi-cli COMMAND [ARGUMENTS]\n\n"
        "Command-line front end of Quorvi PC Base, for scripting, batch work and\n"
        "measuring. Commands that print data print JSON (a record starting with \"ok\":true);\n"
        "on failure the exit status is 1 (2 for a usage error) and a JSON object\n"
        "{\"ok\":false,\"command\":...,\"error\":...} goes to stderr. Values that were not\n"
        "measured are null. COMMAND --help shows a command's options.\n\nCommands:\n");
    std::fprintf(out, "  %-28s %s\n", "version", "the program and library versions (JSON)");
    for (const auto& command : cli::Commands()) {
        // The width pads short usage texts to 28 characters but does not cut longer ones, so their
        // summaries start further right.
        std::fprintf(out, "  %-28s %s\n", command.usage, command.summary);
    }
    std::fprintf(out, "  %-28s %s\n\nCommands that show texts take:\n%s", "--help", "this text",
                 cli::kLanguageHelp);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Has to come before the tests below, which read args[0].
    if (args.empty()) {
        cli::Fail("quorvi-cli", "no command given", cli::kExitUsage);
        PrintHelp(stderr);
        return cli::kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(stdout);
        return cli::kExitOk;
    }
    // These fixed words are compared before the table, so an entry with one of these names would
    // not be reached.
    if (args[0] == "version" || args[0] == "--version") {
        return cli::RunVersion();
    }
    for (const auto& command : cli::Commands()) {
        if (args[0] == command.name) {
            // The runner gets only what follows its name: "scp info F" passes "info" and "F".
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            // Tested before the runner is called, so asking for help starts none of the command's
            // work.
            if (cli::WantsHelp(rest)) {
                return cli::PrintHelp(command.help());
            }
            return command.run(rest);
        }
    }
    // Reached only when no entry's name matched.
    return cli::Fail("quorvi-cli", "unknown command '" + args[0] + "' (try --help)",
                     cli::kExitUsage);
}
