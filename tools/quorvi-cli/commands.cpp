#include "commands.h"

#include <cstdio>

#include "json.h"
#include "vexacore/version.h"

namespace cli {

// Each family's runner, defined in its own file.

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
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
