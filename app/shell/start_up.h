// The start of the program: the single-instance check with the hand-over of a file to the
// running copy, and the orderly end after the main window has closed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The application argument: the path of an SCP-ECG file to open or add, given on the command
// line (for example by a double click on the file) or handed over by a second copy.
extern QString g_strAppArgument;

// The fixed "already open" text of a language (no table entry).
QString AlreadyOpenText(int nLanguage);

// arguments: the command-line arguments that are not options. 1 when this copy shall run (it
// now holds the single-instance lock for the rest of the process), 0 when another copy runs:
// then the argument has been handed over, or the "already open" message shown and the running
// copy asked to come to the front.
int CheckFirstAndArg(const QStringList& arguments);

// Whether a file can be opened: kFileReadable, kFileMissing (also for an empty path) or
// kFileUnreadable (not a plain file, or no permission to read it).
constexpr int kFileReadable = 1;
constexpr int kFileMissing = 0;
constexpr int kFileUnreadable = -1;
int CheckOpenableFile(const QString& path);
// The message for a file that cannot be opened, naming it (fixed texts, no table entry).
QString UnopenableFileText(int nLanguage, const QString& path, bool bMissing);

// Waits until the condition holds, looking again every kWaitStepMs, at most nMaxMs
// milliseconds. 1 when it held (at once when it holds already), 0 when the time ran out.
constexpr int kWaitStepMs = 2;
int WaitUntil(const std::function<bool()>& condition, int nMaxMs);

// Ends the run after the main window has closed: g_nAppExit = 1, waits while linkBusy says a
// communication thread still holds the serial port (at most 11.5 s; none given: the link was
// joined with the window) and until a recording being saved has ended (at most 1 s). Each wait
// ends as soon as what it waits for holds.
// nScale: 1 for the real bounds; tests pass 0 to shorten them.
void FinishShutdown(int nScale = 1, const std::function<bool()>& linkBusy = {});

// Releases the single-instance lock (tests).
void ReleaseSingleInstance();
