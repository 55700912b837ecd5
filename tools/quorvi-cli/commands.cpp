/*
 * Holds the table that ties a command's name to its runner and its usage text, and answers the
 * version command. The main function walks the table either to print the help list or to find the
 * entry whose name equals the first argument, and then calls that entry's run or help pointer. The
 * runners are only declared here, so a family needs its two declarations, definitions elsewhere
 * and one table entry. The version command has no entry: main tests for it before the table and
 * calls RunVersion directly.
 */
#include "commands.h"

#include <cstdio>

#include "cli_common.h"
#include "json.h"
#include "vexacore/version.h"

namespace cli {

// Each family's runner and usage text, defined in its own file.
int RunScp(const std::vector<std::string>& args);  // cmd_scp.cpp
const char* ScpHelp();
int RunStore(const std::vector<std::string>& args);  // cmd_store.cpp
const char* StoreHelp();
int RunHes(const std::vector<std::string>& args);  // cmd_hes.cpp
const char* HesHelp();
int RunFilter(const std::vector<std::string>& args);  // cmd_filter.cpp
const char* FilterHelp();
int RunAcquire(const std::vector<std::string>& args);  // cmd_acquire.cpp
const char* AcquireHelp();
int RunQrs(const std::vector<std::string>& args);  // cmd_qrs.cpp
const char* QrsHelp();
int RunAnalyse(const std::vector<std::string>& args);  // cmd_analyse.cpp
const char* AnalyseHelp();
int RunRecord(const std::vector<std::string>& args);  // cmd_record.cpp
const char* RecordHelp();
#ifdef QUORVI_CLI_RENDER
int RunRender(const std::vector<std::string>& args);  // cmd_render.cpp, with the GUI only
const char* RenderHelp();
#endif
#ifdef QUORVI_CLI_REPORT
int RunReport(const std::vector<std::string>& args);  // cmd_report.cpp, built with Qt Gui
const char* ReportHelp();
#endif

// The vector is built on the first call and lives until the program ends, so callers may keep the
// reference. The order of the entries is the order of the help list, and since main stops at the
// first equal name, a second entry with the same name would not be reached. An entry under a macro
// needs its declarations under the same macro; when the macro is not set, the name ends in main's
// "unknown command" error.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"scp", "scp info|samples|write ...",
         "SCP-ECG files: what the reader finds, the samples, a new file", RunScp, ScpHelp},
        {"store", "store SUBCOMMAND DIR ...",
         "folder stores: init, add-patient, add-exam, remove-patient, remove-exam, dump", RunStore,
         StoreHelp},
        {"hes", "hes info|samples|write ...",
         "HES long records: header (JSON), samples (CSV), write from CSV", RunHes, HesHelp},
        {"filter", "filter CSV [--isoline N ...]",
         "the software filter bank over a 12-column CSV at 500/s (CSV)", RunFilter, FilterHelp},
        {"acquire", "acquire (--port P|--socket P|--sim ...) --seconds S --csv OUT",
         "run the recorder link for S seconds, slots as CSV, summary as JSON", RunAcquire,
         AcquireHelp},
        {"record",
         "record (--port P|--sim ...) --store DIR --patient N (--auto|--manual --seconds S)",
         "record one examination into a folder store (JSON)", RunRecord, RecordHelp},
        {"qrs", "qrs CSV", "heart-rate detections over one column at 500/s (JSON)", RunQrs,
         QrsHelp},
        {"analyse", "analyse (F.scp|F.hes|--csv F)",
         "analyse 10 s of an ECG: measurements, statements (JSON); --save stores them", RunAnalyse,
         AnalyseHelp},
#ifdef QUORVI_CLI_RENDER
        {"render", "render EXAM --png OUT [...]",
         "one viewer screen of an SCP-ECG or HES file as a PNG (JSON summary)", RunRender,
         RenderHelp},
#endif
#ifdef QUORVI_CLI_REPORT
        {"report", "report EXAM --pdf OUT [--config 1|2 --speed --gain --leads ...]",
         "the examination's PDF report through the program's page layout", RunReport, ReportHelp},
#endif
    };
    return commands;
}

// BeginRecord hands over a writer whose object is still open, which is why EndObject has no
// matching BeginObject here.
int RunVersion() {
    CJsonWriter json = BeginRecord();
    json.Field("program", "quorvi-cli")
        .Field("version", vexacore::kVersion)
        .Field("vexacore", vexacore::LibraryVersion())
        .EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace cli
