// The commands that draw with Qt Gui (render, report) live in a module of their own,
// quorvi-cli-qt.so, which the cli loads only when one of them is asked for: every other command
// starts without loading Qt. The module is installed as <libdir>/quorvi-pc/quorvi-cli-qt.so,
// found from the program's folder by the relative path QUORVI_CLI_QT_MODULE (the same relative
// place in the build tree), and offers two C functions:
//
//   int quorvi_cli_qt_run(const char* command, int argc, const char* const* argv)
//       runs "render" or "report" with the arguments after the command; the exit status (the
//       error object is printed by the module)
//   const char* quorvi_cli_qt_help(const char* command)
//       the command's usage text, or null for a command the module does not hold
#pragma once

namespace cli {

using QtRunFunction = int (*)(const char* command, int argc, const char* const* argv);
using QtHelpFunction = const char* (*)(const char* command);

inline constexpr const char* kQtRunSymbol = "quorvi_cli_qt_run";
inline constexpr const char* kQtHelpSymbol = "quorvi_cli_qt_help";

}  // namespace cli
