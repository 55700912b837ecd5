// The entry points of quorvi-cli-qt.so (qt_module.h): the only symbols the module exports. The
// cli and the module each have their own C++ runtime (the cli's is linked in statically), so
// nothing but C strings and the exit status crosses between them, and no exception leaves here.
#include "qt_module.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli_common.h"

namespace cli {

int RunRender(const std::vector<std::string>& args);  // cmd_render.cpp
const char* RenderHelp();
int RunReport(const std::vector<std::string>& args);  // cmd_report.cpp
const char* ReportHelp();

}  // namespace cli

extern "C" __attribute__((visibility("default"))) int quorvi_cli_qt_run(const char* command,
                                                                        int argc,
                                                                        const char* const* argv) {
    try {
        const std::vector<std::string> args(argv, argv + argc);
        if (std::strcmp(command, "render") == 0) {
            return cli::RunRender(args);
        }
        if (std::strcmp(command, "report") == 0) {
            return cli::RunReport(args);
        }
        return cli::Fail(command, "the Qt commands' module does not hold this command");
    } catch (const std::exception& e) {
        return cli::Fail(command, e.what());
    } catch (...) {
        return cli::Fail(command, "failed");
    }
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
