// Real copies of quorvi-pc on temporary profiles: the second copy of a profile hands its file
// over (to that profile's copy only) or brings the first to the front, and ends; with nobody
// answering it still ends. A copy restarted right after its server closed a connection listens
// again at once. The TCP listener runs on a test port (QUORVI_APP_MESSAGE_PORT) so that a real
// copy on 3990 is never reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/single_instance.h"
#include "shell/start_up.h"
#include "shell/string_table.h"

namespace {

// The bind to port 0 lets the system pick a free port, and getsockname writes the choice back into
// address, from where it is turned from network to host byte order. The socket is closed again, so
// the port is free for the copies started later.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

// m_first is the long-running copy; RunSecond starts a short-lived one with the same profile, port
// and environment. A test stores the language first, because a copy is started on the settings
// file as it then stands, calls StartFirst, runs the second copy and looks for the effect in the
// first copy's output with FirstSays. The profile folder is kept from test to test, so a test that
// depends on the language has to store it anew.
class SingleInstanceTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QString m_szProfile;
    int m_nPort = 0;
    QProcess m_first;
    // Holds what was read from the first copy since its last start or clear. Searches run over the
    // whole of it, so a text that came in earlier is still found, even one split over two reads.
    QByteArray m_firstOutput;

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVI_APP_MESSAGE_PORT"), QString::number(m_nPort));
        env.insert(QStringLiteral("QUORVI_MESSAGE_TIMEOUT_MS"), QStringLiteral("300"));
        // A value from the tester's own shell must not reach the copies, whose profile is given on
        // the command line.
        env.remove(QStringLiteral("QUORVI_PROFILE"));
        return env;
    }

    void StoreLanguage(int language) {
        QSettings settings(m_szProfile + QStringLiteral("/QuorviPCBase.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Settings/language"), QString::number(language));
        // The program reads this file in another process, so the value has to be on disk before a
        // copy starts.
        settings.sync();
    }

    // Waits until the first copy's output holds the text.
    bool FirstSays(const QByteArray& text, int nMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < nMs) {
            // Waits in slices of 100 ms: new output ends a slice early, and silence lets the loop
            // look at the clock again.
            m_first.waitForReadyRead(100);
            m_firstOutput += m_first.readAll();
            if (m_firstOutput.contains(text)) {
                return true;
            }
        }
        return false;
    }

    // Runs a second copy to its end; its output, or "<did not end>".
    QByteArray RunSecond(const QStringList& arguments, int* pExitCode, qint64* pMs) {
        QProcess second;
        second.setProcessEnvironment(Environment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(QUORVI_APP_PATH),
                     QStringList{QStringLiteral("--profile"), m_szProfile} + arguments);
        // On a time-out neither the exit code nor the time is written, so callers set starting
        // values; an exit code still at -1 then fails a check for 0.
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished();
            return "<did not end>";
        }
        *pExitCode = second.exitCode();
        *pMs = clock.elapsed();
        return second.readAll();
    }

    void StartFirst() {
        // Without this, FirstSays could match a line printed by the previous run.
        m_firstOutput.clear();
        m_first.setProcessEnvironment(Environment());
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        // The 60 s limit ends the copy by itself should the test process die before cleanup stops
        // it.
        m_first.start(QStringLiteral(QUORVI_APP_PATH),
                      {QStringLiteral("--profile"), m_szProfile, QStringLiteral("--exit-after"),
                       QStringLiteral("60000")});
        QVERIFY(m_first.waitForStarted(5000));
        // The helper waits until the server accepts connections; otherwise a second copy could
        // find the lock held but nobody there to take its file.
        QVERIFY2(WaitListening(m_szProfile, &m_first, &m_firstOutput), m_firstOutput.constData());
    }

    // The message server of a copy answers from about 1 s after its start, on the local socket
    // beside the profile's lock.
    static bool WaitListening(const QString& profile, QProcess* pCopy, QByteArray* pOutput) {
        const QByteArray path = QFile::encodeName(profile + QStringLiteral("/QUORVIPCBASE.socket"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            // Each try takes a new socket, since a stream socket whose connect failed is not to be
            // relied on for another try.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // At most all but the last byte of sun_path is copied; the rest stays zero from the
            // initialiser and ends the string.
            std::memcpy(address.sun_path, path.constData(),
                        std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
            const bool bListening =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            ::close(fd);
            if (bListening) {
                return true;
            }
            // Serves as the pause between tries and keeps the start-up output for the failure
            // message.
            pCopy->waitForReadyRead(50);
            *pOutput += pCopy->readAll();
        }
        return false;
    }

    // A TCP connection to the test port: 1 connected, 0 refused.
    int ConnectTcp() const {
        // The result is the open descriptor, which the caller has to close, or -1 when the
        // connection fails.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_nPort));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A file that exists, for the question.
    QString ExamFile(const QString& name) const {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Three bytes are enough, as the tests need a file that exists and can be read. QFile
        // closes it on leaving the function, before a copy is handed the path.
        if (file.open(QIODevice::WriteOnly)) {
            file.write("SCP");
        }
        return path;
    }

    void StopFirst() {
        if (m_first.state() != QProcess::NotRunning) {
            // A request to end comes first, so that the copy can shut down in order; the kill
            // after 5 s keeps a hanging copy from blocking the next start.
            m_first.terminate();
            if (!m_first.waitForFinished(5000)) {
                m_first.kill();
                m_first.waitForFinished();
            }
        }
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_szProfile = m_dir.filePath(QStringLiteral("profile"));
        m_nPort = FreePort();
    }
    // Qt Test calls this after each test and each data row, also after a failed one, so m_first is
    // idle when the next one starts it.
    void cleanup() { StopFirst(); }

    void secondCopyWithAFileHandsItOverAndTheQuestionNamesIt() {
        StoreLanguage(0);
        StartFirst();
        const QString name = ExamFile(QStringLiteral("Nowak Anna 2026.scp"));
        int exitCode = -1;
        qint64 ms = 0;
        const QByteArray output = RunSecond({name}, &exitCode, &ms);
        QVERIFY2(output != "<did not end>", "the second copy did not end");
        QCOMPARE(exitCode, 0);
        // The second copy shows nothing.
        QVERIFY2(!output.contains("quorvi: message:"), output.constData());
        QVERIFY2(output.contains("hand-over to the running copy: sent"), output.constData());

        // The first copy's flag moves 1 -> 2 -> 3, and it asks about the file by its name.
        QVERIFY2(FirstSays("hand-over flag 3", 10000), m_firstOutput.constData());
        // No further wait is needed: flag 2 comes before flag 3, and the output read so far is
        // kept.
        QVERIFY(m_firstOutput.contains("hand-over flag 2"));
        QVERIFY(m_firstOutput.contains("handed-over file: " + name.toUtf8() + "\n"));
        QVERIFY2(m_firstOutput.contains("quorvi: message: " + TextIn(0, 356).toUtf8() + "\n\n" +
                                        name.toUtf8()),
                 m_firstOutput.constData());
    }

    void aMissingOrUnreadableFileGivesTheMessageNotTheQuestion() {
        StoreLanguage(0);
        StartFirst();
        // Cut to 250 characters on arrival, and no such file.
        QString missing = QStringLiteral("/home/dr/badania/") + QString(300, QLatin1Char('z'));
        // The path now has 17 + 300 + 4 = 321 characters. Its first 250 hold the folder part and
        // 233 letters z, so the ending .scp is lost on the way.
        missing += QStringLiteral(".scp");
        // A folder stands for a file that cannot be read (the tests may run as root, for whom
        // no file's mode forbids reading).
        const QString unreadable = m_dir.filePath(QStringLiteral("folder.scp"));
        QVERIFY(QDir().mkpath(unreadable));
        for (const auto& [path, bMissing] :
             {std::pair{missing, true}, std::pair{unreadable, false}}) {
            // One first copy serves both rounds; without the clear, flag 3 of the first round
            // would satisfy the wait in the second.
            m_firstOutput.clear();
            int exitCode = -1;
            qint64 ms = 0;
            const QByteArray output = RunSecond({path}, &exitCode, &ms);
            QCOMPARE(exitCode, 0);
            QVERIFY2(output.contains("hand-over to the running copy: sent"), output.constData());
            QVERIFY2(FirstSays("hand-over flag 3", 10000), m_firstOutput.constData());
            const QString arrived = path.left(250);
            QVERIFY(m_firstOutput.contains("handed-over file: " + arrived.toUtf8() + "\n"));
            QVERIFY2(m_firstOutput.contains("quorvi: message: " +
                                            UnopenableFileText(0, arrived, bMissing).toUtf8()),
                     m_firstOutput.constData());
            // Text 356 is the question that the test above expects for a readable file; here it
            // must not appear.
            QVERIFY2(!m_firstOutput.contains(TextIn(0, 356).toUtf8()), m_firstOutput.constData());
        }
    }

    void secondCopyWithoutAFileShowsAlreadyOpenAndBringsTheFirstToFront_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Polish") << 1;
        QTest::newRow("French") << 2;
        QTest::newRow("Italian") << 3;
        // Covers a stored number beyond the four languages listed above; the copy has to show what
        // AlreadyOpenText gives for 7.
        QTest::newRow("stored 7") << 7;
    }
    void secondCopyWithoutAFileShowsAlreadyOpenAndBringsTheFirstToFront() {
        QFETCH(int, language);
        StoreLanguage(language);
        StartFirst();
        int exitCode = -1;
        qint64 ms = 0;
        const QByteArray output = RunSecond({}, &exitCode, &ms);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains("quorvi: message: " + AlreadyOpenText(language).toUtf8()),
                 output.constData());
        QVERIFY2(FirstSays("brought to front, maximised: 1", 10000), m_firstOutput.constData());
        QVERIFY(!m_firstOutput.contains("handed-over file"));
    }

    void withNobodyAnsweringTheSecondCopyStillEnds() {
        StopFirst();
        // A copy holds the lock but its server does not answer (this test process).
        CSingleInstanceLock lock(m_szProfile + QStringLiteral("/QUORVIPCBASE"));
        // The lock is held until the test returns, so both runs below find the profile taken while
        // no first copy is running.
        QCOMPARE(lock.TryAcquire(), 1);
        StoreLanguage(2);
        // A file changes nothing here: with no one to take it, both runs end with the already-open
        // message and exit code 0.
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("/tmp/a.scp")}, QStringList{}}) {
            int exitCode = -1;
            qint64 ms = 0;
            const QByteArray output = RunSecond(arguments, &exitCode, &ms);
            QVERIFY2(output != "<did not end>", "the second copy did not end");
            QCOMPARE(exitCode, 0);
            QVERIFY2(output.contains("quorvi: message: " + AlreadyOpenText(2).toUtf8()),
                     output.constData());
            QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        }
    }

    void demoAndProfileRunsLeaveTheUsersFilesAlone() {
        StopFirst();
        QTemporaryDir home;
        QProcessEnvironment env = Environment();
        // HOME and the XDG folders point into an empty temporary folder, so what the copies write
        // below these paths can be checked afterwards.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--demo")},
              QStringList{QStringLiteral("--profile"), home.filePath(QStringLiteral("p"))}}) {
            QProcess copy;
            copy.setProcessEnvironment(env);
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(
                QStringLiteral(QUORVI_APP_PATH),
                arguments + QStringList{QStringLiteral("--exit-after"), QStringLiteral("200")});
            QVERIFY(copy.waitForFinished(20000));
            QCOMPARE(copy.exitCode(), 0);
            const QByteArray output = copy.readAll();
            QVERIFY2(output.contains("main window shown"), output.constData());
        }
        // The demo's profile lives in the data folder; nothing went to the user's own settings,
        // the user's own program folder or the runtime folder's lock.
        const QString demo = home.filePath(QStringLiteral("data/Kestrovia/QuorviPCBase/demo"));
        // The files that must exist are checked as well, which shows that the runs really wrote;
        // otherwise the absence checks would pass for a program that did nothing.
        QVERIFY(QFile::exists(demo + QStringLiteral("/QuorviPCBase.ini")));
        QVERIFY(QDir(demo + QStringLiteral("/data/temp_ana")).exists());
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("p/QuorviPCBase.ini"))));
        QVERIFY(!QDir(home.filePath(QStringLiteral("config/Kestrovia"))).exists());
        QVERIFY(
            !QDir(home.filePath(QStringLiteral("data/Kestrovia/QuorviPCBase/DataBase"))).exists());
        QVERIFY(
            !QFile::exists(home.filePath(QStringLiteral("data/Kestrovia/QuorviPCBase/temp_ana"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("run/QUORVIPCBASE"))));
    }

    void desktopEntryHandsTheFileManagersFileToTheRunningCopy() {
        // The desktop entry's command with the file substituted, as a file manager runs it.
        QFile entry(QStringLiteral(QUORVI_SOURCE_DIR "/assets/desktop/quorvi-pc.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QString exec;
        QString mimeTypes;
        for (const QByteArray& line : entry.readAll().split('\n')) {
            if (line.startsWith("Exec=")) {
                // mid(5) drops the five characters of Exec=, and mid(9) below drops the nine of
                // MimeType=.
                exec = QString::fromUtf8(line.mid(5));
            } else if (line.startsWith("MimeType=")) {
                mimeTypes = QString::fromUtf8(line.mid(9));
            }
        }
        QFile types(QStringLiteral(QUORVI_SOURCE_DIR "/assets/desktop/quorvi-pc-scp.xml"));
        QVERIFY(types.open(QIODevice::ReadOnly));
        const QByteArray xml = types.readAll();
        QVERIFY(xml.contains("type=\"application/x-scp-ecg\""));
        QVERIFY(xml.contains("pattern=\"*.scp\""));
        QVERIFY(
            mimeTypes.split(QLatin1Char(';')).contains(QStringLiteral("application/x-scp-ecg")));
        QStringList command = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(command.value(0), QStringLiteral("quorvi-pc"));
        const QString file = m_dir.filePath(QStringLiteral("Kowalski Jan 2026.scp"));
        // RunSecond supplies the path of the built program and the profile, so just the arguments
        // of the entry are kept.
        command.removeFirst();
        // The replacement comes after the split at spaces; the other way round, this file name
        // would fall apart into at least three arguments.
        command.replaceInStrings(QStringLiteral("%f"), file);

        StoreLanguage(0);
        StartFirst();
        int exitCode = -1;
        qint64 ms = 0;
        const QByteArray output = RunSecond(command, &exitCode, &ms);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains("hand-over to the running copy: sent"), output.constData());
        // The file was never created, so the test asks for the hand-over line and not for the
        // question.
        QVERIFY2(FirstSays("handed-over file: " + file.toUtf8() + "\n", 10000),
                 m_firstOutput.constData());
    }

    void aCopyRestartedRightAfterItsServerClosedAConnectionListensAgain() {
        StoreLanguage(0);
        StartFirst();
        // A peer that sends its request and waits: the server closes the connection first, so
        // the server's side of it stays in TIME_WAIT for a minute.
        int fd = -1;
        QElapsedTimer wait;
        wait.start();
        while (fd < 0 && wait.elapsed() < 5000) {  // the TCP listener starts beside the socket
            fd = ConnectTcp();
            QTest::qWait(fd < 0 ? 50 : 0);
        }
        QVERIFY2(fd >= 0, m_firstOutput.constData());
        // The code goes low byte first: 0x2AF6 = 42 * 256 + 246 = 10998.
        const uint8_t show[6] = {0xF6, 0x2A, 0, 0, 0, 0};  // 10998, no body
        QCOMPARE(::send(fd, show, sizeof show, 0), ssize_t{6});
        char byte = 0;
        // Blocks until the server closes, which recv reports as 0. The test closes its own end
        // only after that, as TIME_WAIT stays with the side that closes first.
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t{0});
        ::close(fd);
        QVERIFY2(FirstSays("brought to front, maximised: 1", 10000), m_firstOutput.constData());
        StopFirst();
        // The port is held by TIME_WAIT: a listener without SO_REUSEADDR could not bind now.
        const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_nPort));
        const bool bPlainBound =
            ::bind(plain, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(plain);
        // Checks the set-up itself: if a plain bind worked, the restart below would prove nothing.
        QVERIFY2(!bPlainBound, "no TIME_WAIT: the case is not shown");

        // The restart must come while TIME_WAIT lasts, so nothing slow belongs between the stop
        // and this call.
        StartFirst();
        QElapsedTimer clock;
        clock.start();
        int again = -1;
        while (again < 0 && clock.elapsed() < 5000) {
            again = ConnectTcp();
            QTest::qWait(again < 0 ? 50 : 0);
        }
        QVERIFY2(again >= 0, m_firstOutput.constData());
        ::close(again);
        // StartFirst cleared the output, so this looks at the restarted copy alone.
        QVERIFY2(!m_firstOutput.contains("error bind failed"), m_firstOutput.constData());

        // A second copy's file reaches the new copy.
        const QString name = ExamFile(QStringLiteral("after restart.scp"));
        int exitCode = -1;
        qint64 ms = 0;
        const QByteArray output = RunSecond({name}, &exitCode, &ms);
        QVERIFY2(output.contains("hand-over to the running copy: sent"), output.constData());
        QVERIFY2(FirstSays("handed-over file: " + name.toUtf8() + "\n", 10000),
                 m_firstOutput.constData());
    }

    void aFileHandedOverOnProfileBOpensInBsCopyOnly() {
        StoreLanguage(0);
        // Profile A: a copy of its own, started first, so that it holds the TCP port as well.
        const QString profileA = m_dir.filePath(QStringLiteral("profile-a"));
        // cleanup stops m_first but not this copy, so the test ends it itself at the bottom.
        QProcess copyA;
        QByteArray outputA;
        copyA.setProcessEnvironment(Environment());
        copyA.setProcessChannelMode(QProcess::MergedChannels);
        copyA.start(QStringLiteral(QUORVI_APP_PATH),
                    {QStringLiteral("--profile"), profileA, QStringLiteral("--exit-after"),
                     QStringLiteral("60000")});
        QVERIFY(copyA.waitForStarted(5000));
        // A has to be listening before B starts, or B might get the shared TCP port, and the test
        // would no longer show that holding the port does not decide who receives the file.
        QVERIFY2(WaitListening(profileA, &copyA, &outputA), outputA.constData());
        // Profile B (m_szProfile): the copy that should get the file.
        StartFirst();

        const QString name = ExamFile(QStringLiteral("for B.scp"));
        int exitCode = -1;
        qint64 ms = 0;
        const QByteArray output = RunSecond({name}, &exitCode, &ms);
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains("hand-over to the running copy: sent"), output.constData());
        QVERIFY2(FirstSays("quorvi: message: " + TextIn(0, 356).toUtf8() + "\n\n" + name.toUtf8(),
                           10000),
                 m_firstOutput.constData());
        // A saw nothing of it.
        QTest::qWait(1500);
        // The wait gives a wrongly delivered file time to show up in A's output before it is read.
        outputA += copyA.readAll();
        QVERIFY2(!outputA.contains("handed-over file"), outputA.constData());
        QVERIFY2(!outputA.contains(TextIn(0, 356).toUtf8()), outputA.constData());
        copyA.terminate();
        if (!copyA.waitForFinished(5000)) {
            copyA.kill();
            copyA.waitForFinished();
        }
    }

    void theLockOfACrashedCopyDoesNotKeepTheNextOneOut() {
        StoreLanguage(0);
        StartFirst();
        // kill() sends SIGKILL on Unix, so the copy has no chance to remove its files.
        m_first.kill();
        m_first.waitForFinished();
        // Its lock and its socket file are left behind; the next copy takes both over.
        QVERIFY(QFile::exists(m_szProfile + QStringLiteral("/QUORVIPCBASE.socket")));
        // A left-over socket file without a listener refuses connections, so when StartFirst gets
        // through its wait, the new copy has really taken the path over.
        StartFirst();
        QVERIFY(m_first.state() == QProcess::Running);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
