// The installed program: `cmake --install` of this build into a temporary prefix gives a
// quorvi-pc that starts (offscreen) with the installed core library, a quorvi-cli and a
// quorvi-recorder-sim that run, and a desktop file the desktop-file checker accepts.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "synthetic_ecg.h"

namespace {
// The environment of an installed program: nothing that points into the build tree.
QProcessEnvironment InstalledEnvironment(const QString& profile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A leftover LD_LIBRARY_PATH could make the loader take a library from the build tree and so
    // hide one that the install left out.
    for (const char* szName : {"LD_LIBRARY_PATH", "QUORVI_SHARE_DIR", "QUORVI_PROFILE"}) {
        env.remove(QString::fromLatin1(szName));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVI_MESSAGE_TIMEOUT_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("QUORVI_APP_MESSAGE_PORT"), QStringLiteral("0"));
    // HOME and both XDG folders move below the given folder, which keeps the runs away from the
    // settings and data of whoever runs the tests.
    env.insert(QStringLiteral("HOME"), profile);
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    return env;
}

// Runs a program to its end: its exit code (-1 when it did not end in time) and output.
int Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
        QByteArray* pOutput, int nTimeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(env);
    // Standard error goes into the same output, so a failing check prints both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *pOutput = process.errorString().toUtf8();
        return -1;
    }
    if (!process.waitForFinished(nTimeoutMs)) {
        process.kill();
        // A second wait lets the killed process end before its last output is read and the
        // QProcess is destroyed.
        process.waitForFinished();
        *pOutput = process.readAll() + "<did not end>";
        return -1;
    }
    *pOutput = process.readAll();
    // After a crash exitCode() means nothing, so a crash counts as -1 like a time-out and cannot
    // pass for exit code 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
}  // namespace

// Qt Test calls initTestCase first and then the other slots in the order they are declared. The
// install is done there once; the slots after it share that prefix and one home folder, both
// deleted with the object. If the install fails, the other slots are not run.
class InstallTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_prefix;
    QTemporaryDir m_home;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_prefix.isValid() && m_home.isValid());
        QByteArray output;
        const int nResult = Run(QStringLiteral(QUORVI_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(QUORVI_BINARY_DIR),
                                 QStringLiteral("--prefix"), m_prefix.path()},
                                QProcessEnvironment::systemEnvironment(), &output, 120000);
        QVERIFY2(nResult == 0, output.constData());
    }

    void installedProgramStarts() {
        const QString program = m_prefix.filePath(QStringLiteral("bin/quorvi-pc"));
        QVERIFY(QFile::exists(program));
        QByteArray output;
        const int nResult = Run(program,
                                {QStringLiteral("--profile"), m_home.filePath(QStringLiteral("p")),
                                 QStringLiteral("--exit-after"), QStringLiteral("1500")},
                                InstalledEnvironment(m_home.path()), &output);
        QVERIFY2(nResult == 0, output.constData());
        // Exit code 0 alone would also fit a program that ended before it showed a window.
        QVERIFY2(output.contains("main window shown"), output.constData());
    }

    void installedToolsRun() {
        QByteArray output;
        const QString cli = m_prefix.filePath(QStringLiteral("bin/quorvi-cli"));
        QCOMPARE(
            Run(cli, {QStringLiteral("version")}, InstalledEnvironment(m_home.path()), &output), 0);
        QVERIFY2(output.contains("\"version\""), output.constData());
        // The installed cli finds the analysis files in the installed share folder.
        const QString csv = m_home.filePath(QStringLiteral("ecg.csv"));
        {
            // The end of this block destroys the stream, which writes out and closes the file
            // before the cli opens it.
            const quorvi_test::CSyntheticEcg ecg;
            const std::vector<int16_t> samples = ecg.Make();
            std::ofstream out(csv.toStdString());
            for (int n = 0; n < ecg.nSamples; ++n) {
                for (int l = 0; l < 8; ++l) {
                    // Samples lie row by row with eight values each: row 2, column 3 is index 2 *
                    // 8 + 3 = 19. Every value but the first of a row has a comma in front.
                    out << (l ? "," : "") << samples[static_cast<std::size_t>(n * 8 + l)];
                }
                out << "\n";
            }
        }
        QCOMPARE(Run(cli, {QStringLiteral("analyse"), QStringLiteral("--csv"), csv},
                     InstalledEnvironment(m_home.path()), &output),
                 0);
        // The output holds standard error too, so even a warning printed before the JSON fails
        // this check.
        QVERIFY2(output.startsWith("{\"ok\":true,"), output.constData());
        const QString sim = m_prefix.filePath(QStringLiteral("bin/quorvi-recorder-sim"));
        QCOMPARE(Run(sim, {QStringLiteral("--help")}, InstalledEnvironment(m_home.path()), &output),
                 0);
        QVERIFY2(output.contains("quorvi-recorder-sim"), output.constData());
    }

    void installedFilesAreWhereTheProgramLooks() {
        QVERIFY(QFile::exists(m_prefix.filePath(QStringLiteral("share/quorvi-pc/bmp"))));
        QVERIFY(QFile::exists(m_prefix.filePath(QStringLiteral("share/quorvi-pc/analysis"))));
        const QString desktop =
            m_prefix.filePath(QStringLiteral("share/applications/quorvi-pc.desktop"));
        QVERIFY(QFile::exists(desktop));
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty()) {
            // The existence checks above have run by now, so a machine without the validator still
            // tests those.
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        }
        QByteArray output;
        QVERIFY2(Run(validator, {desktop}, QProcessEnvironment::systemEnvironment(), &output) == 0,
                 output.constData());
        // A remark of the validator fails the test even when its exit code is 0.
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }
};

QTEST_MAIN(InstallTest)
#include "install_test.moc"
