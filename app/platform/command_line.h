// The program's command line:
//   quorvi-pc [--profile DIR] [--demo] [--exit-after MS] [FILE]
// FILE is the application argument (an SCP-ECG file to open or add, for example from a double
// click in the file manager). --exit-after closes the main window after MS milliseconds without
// the exit question (start and stop measurements, smoke tests). --help (-h) and --version print
// what they say and end the program before anything starts. "--" ends the options.
#pragma once

#include <QString>
#include <QStringList>

struct CCommandLine {
    QString m_szProfile;  // empty: none given
    bool m_bDemo = false;
    bool m_bHelp = false;     // --help or -h: print the usage and end
    bool m_bVersion = false;  // --version: print the version and end
    int m_nExitAfterMs = -1;  // -1: run until closed
    QStringList m_arguments;  // the arguments that are not options, in order
    QString m_szError;        // set when an option lacks its value
};

// arguments: the whole command line, the program's name first (QCoreApplication::arguments()).
CCommandLine ParseCommandLine(const QStringList& arguments);

// The usage text printed by --help.
QString CommandLineUsage();
