// The entry points of quorvi-cli-qt.so (qt_module.h): the only symbols the module exports.
#include "qt_module.h"

#include <cstring>
#include <string>
#include <vector>

namespace cli {

int RunRender(const std::vector<std::string>& args);  // cmd_render.cpp
const char* RenderHelp();
int RunReport(const std::vector<std::string>& args);  // cmd_report.cpp
const char* ReportHelp();

}  // namespace cli

extern "C" __attribute__((visibility("default"))) int quorvi_cli_qt_run(const char* command,
                                                                        int argc,
                                                                        const char* const* argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (std::strcmp(command, "render") == 0) {
        return cli::RunRender(args);
    }
    if (std::strcmp(command, "report") == 0) {
        return cli::RunReport(args);
    }
    return -1;
}

extern "C" __attribute__((visibility("default"))) const char* quorvi_cli_qt_help(
    const char* command) {
    if (std::strcmp(command, "render") == 0) {
        return cli::RenderHelp();
    }
    if (std::strcmp(command, "report") == 0) {
        return cli::ReportHelp();
    }
    return nullptr;
}
