#include "commands.h"

#include <cstdio>

#include "json.h"
#include "vexacore/version.h"

namespace cli {

// Each family's runner, defined in its own file.
int RunAnalyse(const std::vector<std::string>& args);

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"analyse", "analyse (F.scp|F.hes|--csv F)",
         "analyse 10 s of an ECG: measurements, statements (JSON)", RunAnalyse},
    };
    return commands;
}

int RunVersion() {
    JsonWriter json;
    json.BeginObject()
        .Field("program", "quorvi-cli")
        .Field("version", QUORVI_VERSION)
        .Field("vexacore", vexacore::LibraryVersion())
        .EndObject();
    std::printf("%s\n", json.Text().c_str());
    return 0;
}

}  // namespace cli
