/*
 * Turns the argument list into a CCommandLine in one pass from left to right. Each option sets its
 * own field, and what matches no option is kept in order in m_arguments. A missing or bad value
 * fills m_szError and stops the pass, so fields set earlier stay set and later arguments are not
 * read.
 */
#include "platform/command_line.h"

CCommandLine ParseCommandLine(const QStringList& arguments) {
    CCommandLine line;
    bool bOptions = true;
    // Starts at 1 because entry 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (bOptions && arg == QStringLiteral("--")) {
            // Switched off once and for all: in "-- --demo" the second word becomes a file
            // argument, and so does a second "--".
            bOptions = false;
        } else if (bOptions && arg == QStringLiteral("--demo")) {
            line.m_bDemo = true;
        } else if (bOptions && (arg == QStringLiteral("--help") || arg == QStringLiteral("-h"))) {
            line.m_bHelp = true;
        } else if (bOptions && arg == QStringLiteral("--version")) {
            line.m_bVersion = true;
        } else if (bOptions &&
                   (arg == QStringLiteral("--profile") || arg == QStringLiteral("--exit-after"))) {
            if (i + 1 >= arguments.size()) {
                line.m_szError = QStringLiteral("%1 needs a value").arg(arg);
                break;
            }
            // Stepping i here consumes the value, so the loop does not meet it again as an option
            // or a file.
            const QString value = arguments.at(++i);
            if (arg == QStringLiteral("--profile")) {
                line.m_szProfile = value;
            } else {
                bool bOk = false;
                const int ms = value.toInt(&bOk);
                // toInt reports text and numbers too large for int through bOk. Zero is accepted;
                // negative values are refused, which keeps -1 free to mean no time limit.
                if (!bOk || ms < 0) {
                    line.m_szError =
                        QStringLiteral("--exit-after needs milliseconds, not \"%1\"").arg(value);
                    break;
                }
                line.m_nExitAfterMs = ms;
            }
        } else if (bOptions && arg.startsWith(QStringLiteral("--profile="))) {
            // The prefix "--profile=" is 10 characters long, so "--profile=/tmp/a" gives "/tmp/a".
            line.m_szProfile = arg.mid(10);
        } else {
            line.m_arguments << arg;
        }
    }
    return line;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "Usage: quorvi-pc [--profile DIR] [--demo] [--exit-after MS] [--] [FILE]\n"
        "\n"
        "The PC program of the 12-lead resting electrocardiograph.\n"
        "  FILE             an SCP-ECG file to open (or add to the store)\n"
        "  --profile DIR    keep settings and stores in DIR instead of the user's folders\n"
        "  --demo           a profile of its own with a demo store and the simulated ECG unit\n"
        "  --exit-after MS  close the main window after MS milliseconds (start-up checks)\n"
        "  --version        print the version\n"
        "  --help, -h       this text\n"
        "  --               end of the options: what follows is a file\n");
}
