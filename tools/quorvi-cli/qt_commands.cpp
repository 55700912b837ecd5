// render and report as the cli's own commands: their code, which draws with Qt Gui, is loaded
// from quorvi-cli-qt.so (qt_module.h) only when one of them runs or shows its help.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli_common.h"
#include "qt_module.h"

namespace cli {

namespace {

// The module's handle, loaded once; null with the reason in `problem` when it cannot be.
void* QtModule(std::string* problem) {
    // Both statics last as long as the process. A successful load is reused, and a failed one is
    // remembered through the non-empty text, so it is not tried again. Nothing here closes the
    // handle, so function pointers and help texts taken from the module stay valid.
    static void* handle = nullptr;
    static std::string failure;
    if (handle == nullptr && failure.empty()) {
        std::error_code ec;
        // The link names the running executable, so the module is looked up from the program's
        // folder and not from the current directory. The error_code form keeps a failed lookup
        // from throwing.
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path module = exe.parent_path() / QUORVI_CLI_QT_MODULE;
        // RTLD_NOW resolves the module's functions at once, so a missing one shows up here as a
        // failed load and not in the middle of a command.
        handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            failure = "the Qt commands' module cannot be loaded: " +
                      std::string(reason != nullptr ? reason : module.string());
        }
    }
    *problem = failure;
    return handle;
}

int RunQtCommand(const char* command, const std::vector<std::string>& args) {
    std::string problem;
    void* module = QtModule(&problem);
    auto* run = module != nullptr ? reinterpret_cast<QtRunFunction>(::dlsym(module, kQtRunSymbol))
                                  : nullptr;
    // An empty problem means the module was loaded but lacks the symbol; otherwise the load itself
    // failed.
    if (run == nullptr) {
        return Fail(command, problem.empty()
                                 ? std::string("the Qt commands' module has no ") + kQtRunSymbol
                                 : problem);
    }
    // These pointers borrow the strings in args, which outlive the call.
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    return run(command, static_cast<int>(argv.size()), argv.data());
}

const char* QtCommandHelp(const char* command) {
    // Static because the caller receives a pointer into it; the next help text that cannot be had
    // overwrites it.
    static std::string missing;
    std::string problem;
    void* module = QtModule(&problem);
    auto* help = module != nullptr
                     ? reinterpret_cast<QtHelpFunction>(::dlsym(module, kQtHelpSymbol))
                     : nullptr;
    const char* text = help != nullptr ? help(command) : nullptr;
    // Covers a failed load, a missing symbol and a module that returns null for this command.
    if (text == nullptr) {
        missing = std::string("quorvi-cli ") + command + ": not available (" +
                  (problem.empty() ? "the Qt commands' module does not hold it" : problem) + ")\n";
        return missing.c_str();
    }
    return text;
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    return RunQtCommand("render", args);
}
const char* RenderHelp() {
    return QtCommandHelp("render");
}
int RunReport(const std::vector<std::string>& args) {
    return RunQtCommand("report", args);
}
const char* ReportHelp() {
    return QtCommandHelp("report");
}

}  // namespace cli
