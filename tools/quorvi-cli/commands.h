// The command table of quorvi-cli. A subcommand family adds one file that defines its runner
// and one entry in commands.cpp.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Command {
    const char* name;     // first argument that selects it ("store", "scp", "hes", ...)
    const char* usage;    // shown in --help
    const char* summary;  // shown in --help
    int (*run)(const std::vector<std::string>& args);  // exit status: 0 ok, 1 failed, 2 usage
    const char* (*help)();                             // the usage text, printed for --help
};

const std::vector<Command>& Commands();
int RunVersion();

}  // namespace cli
