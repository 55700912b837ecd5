// The platform stand-ins: the settings store over QSettings, the program's folders and asset
// lookup under a profile, the single-instance lock, the command line and the application
// messages between two copies, over real files and real loopback sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/app_messages.h"
#include "platform/app_paths.h"
#include "platform/command_line.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "vexacore/tcp_messages.h"

namespace {

// Polls the condition every 10 ms until it holds or nMs have passed. The steady clock keeps the
// deadline unaffected when the system time is changed.
bool WaitFor(const std::function<bool()>& condition, int nMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and an nMs of 0 still checks once.
    return condition();
}

// A loopback port that was free a moment ago.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to pick an unused port. The getsockname call below reads back which
    // one it chose, and closing the socket frees that port for the server under test.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The kernel fills in the port in network byte order; callers put it into a variable and into
    // Start as an ordinary number.
    return ntohs(address.sin_port);
}

// Opens a bare TCP connection, without sending anything, so a test can play a client that
// misbehaves. The caller owns the returned descriptor and must close it; on -1 the socket has
// already been closed here.
int ConnectTo(int nPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(PlatformSettings, ValuesAreStoredAsTextInOneGroupPerSubkey) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    CQtSettingsStore store(ini);
    // Nothing has been written yet: a missing value is an empty optional, ReadInt turns that into
    // the fallback, and asking must not create the subkey.
    EXPECT_FALSE(store.ReadValue(u"Settings", u"language").has_value());
    EXPECT_EQ(store.ReadInt(u"Settings", u"language", 0), 0);
    EXPECT_FALSE(store.HasSubkey(u"Settings"));

    ASSERT_TRUE(store.WriteInt(u"Settings", u"language", 2));
    // The comma matters: in the INI format of QSettings an unquoted comma separates the items of a
    // list, so the path must be quoted on disk to come back as one string. The Polish letters
    // check the encoding in the same round trip.
    ASSERT_TRUE(store.WriteValue(u"DBPaths", u"path1", u"/data/Zażółć, store"));
    EXPECT_TRUE(store.HasSubkey(u"Settings"));
    EXPECT_EQ(store.ReadInt(u"Settings", u"language", 0), 2);
    EXPECT_EQ(*store.ReadValue(u"DBPaths", u"path1"), u"/data/Zażółć, store");
    // Same name in another subkey is another value.
    EXPECT_FALSE(store.ReadValue(u"DBPaths", u"language").has_value());

    // The raw file is read while the store is still open, so each write must already have reached
    // the disk by the time it returned.
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Settings]")) << text.constData();
    EXPECT_TRUE(text.contains("language=2")) << text.constData();
    EXPECT_TRUE(text.contains("[DBPaths]")) << text.constData();

    // A second store on the same file sees the values (the program and the library share it).
    CQtSettingsStore other(ini);
    EXPECT_EQ(other.ReadInt(u"Settings", u"language", 0), 2);
    ASSERT_TRUE(other.RemoveValue(u"Settings", u"language"));
    // The first store has already read this value as 2. It must notice the removal made through
    // the other store instead of answering from what it remembers.
    EXPECT_FALSE(store.ReadValue(u"Settings", u"language").has_value());
}

TEST(PlatformSettings, TextThatIsNotANumberReadsAsTheFallback) {
    QTemporaryDir dir;
    CQtSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    // "7x" shows that the whole text must be a number, not just its leading digits, and
    // 99999999999 is beyond the 32-bit maximum of 2147483647. The fallback is -1, so -3 proves
    // that negative numbers are read as such.
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"12", 12}, {u"-3", -3}, {u"abc", -1}, {u"", -1}, {u"7x", -1}, {u"99999999999", -1},
    };
    for (const auto& c : cases) {
        store.WriteValue(u"Settings", u"v", c.text);
        EXPECT_EQ(store.ReadInt(u"Settings", u"v", -1), c.expected)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(PlatformSettings, UnwritableFileReportsFailure) {
    QTemporaryDir dir;
    // A folder where the file should be: nothing can be written there.
    const QString ini = dir.filePath(QStringLiteral("blocked.ini"));
    // A folder blocks the write even for root, whom permission bits on a file would not stop.
    ASSERT_TRUE(QDir().mkpath(ini));
    CQtSettingsStore store(ini);
    EXPECT_FALSE(store.WriteValue(u"Settings", u"language", u"1"));
}

TEST(PlatformPaths, ProfilePutsSettingsProgramFolderAndLockUnderIt) {
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("p"));
    // The paths are kept for the whole process: the functions below take no profile, so
    // InitAppPaths has to run before them, and a later call replaces what this one set.
    ASSERT_EQ(InitAppPaths(profile, false), 1);
    EXPECT_EQ(ProfileDir(), profile);
    EXPECT_EQ(ProgramFolder(), profile + QStringLiteral("/data"));
    // The profile folder did not exist before this test, so the data folder must have been created
    // along the way, not just named.
    EXPECT_TRUE(QDir(ProgramFolder()).exists());
    EXPECT_EQ(SettingsFilePath(), profile + QStringLiteral("/QuorviPCBase.ini"));
    EXPECT_EQ(LockFilePath(), profile + QStringLiteral("/QUORVIPCBASE"));

    // The program's store follows the profile.
    AppSettingsStore().WriteInt(u"Settings", u"background", 1);
    // The store wrote to the very file that SettingsFilePath names, which ties the two functions
    // together.
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
}

TEST(PlatformPaths, DemoHasItsOwnProfileInTheDataFolder) {
    QTemporaryDir dir;
    // XDG_DATA_HOME moves the default program folder into the temporary one, so the user's real
    // data stays untouched. QUORVI_PROFILE is removed so that a value from the outer environment
    // takes no part.
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    qunsetenv("QUORVI_PROFILE");
    ASSERT_EQ(InitAppPaths(QString(), true), 1);
    EXPECT_TRUE(IsDemoMode());
    EXPECT_EQ(DefaultProgramFolder(), dir.path() + QStringLiteral("/Kestrovia/QuorviPCBase"));
    EXPECT_EQ(ProfileDir(), DefaultProgramFolder() + QStringLiteral("/demo"));
    EXPECT_TRUE(ProgramFolder().startsWith(ProfileDir()));
    EXPECT_TRUE(SettingsFilePath().startsWith(ProfileDir()));

    // The environment variable gives a profile as the option does.
    const QString profile = dir.filePath(QStringLiteral("env-profile"));
    qputenv("QUORVI_PROFILE", profile.toLocal8Bit());
    // An empty profile stands for an option that was not given, and false leaves the demo mode set
    // above.
    ASSERT_EQ(InitAppPaths(QString(), false), 1);
    EXPECT_EQ(ProfileDir(), profile);
    // Environment variables belong to the whole process, so they are removed here to keep them
    // from the tests that run later.
    qunsetenv("QUORVI_PROFILE");
    qunsetenv("XDG_DATA_HOME");
}

TEST(PlatformPaths, AssetsAreFoundInTheShareFolderAndNamesCannotLeaveIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bmp")));
    QFile file(dir.filePath(QStringLiteral("bmp/test_picture.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Read before it is overwritten, to be put back at the end; the variable is shared with the
    // other tests in this process.
    const QByteArray before = qgetenv("QUORVI_SHARE_DIR");
    qputenv("QUORVI_SHARE_DIR", dir.path().toLocal8Bit());
    // QList::value gives an empty string when the list is empty, so a missing folder shows as a
    // failed comparison instead of a crash.
    EXPECT_EQ(AssetFolders().value(0), dir.path());
    EXPECT_EQ(AssetPath(QStringLiteral("bmp/test_picture.png")),
              dir.filePath(QStringLiteral("bmp/test_picture.png")));
    EXPECT_TRUE(AssetPath(QStringLiteral("bmp/missing.png")).isEmpty());
    EXPECT_TRUE(AssetPath(QStringLiteral("../etc/passwd")).isEmpty());
    // This file exists on ordinary Unix systems, so the empty result comes from refusing an
    // absolute name and not from a failed lookup.
    EXPECT_TRUE(AssetPath(QStringLiteral("/etc/passwd")).isEmpty());
    qputenv("QUORVI_SHARE_DIR", before);
}

TEST(PlatformLock, OnlyOneHolderAndADeadHoldersLockIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QUORVIPCBASE"));
    {
        // Two lock objects in one process stand for two copies of the program: 1 means the lock is
        // held now, 0 that somebody else holds it.
        CSingleInstanceLock first(path);
        CSingleInstanceLock second(path);
        EXPECT_EQ(first.TryAcquire(), 1);
        EXPECT_EQ(second.TryAcquire(), 0);
        first.Release();
        EXPECT_EQ(second.TryAcquire(), 1);
    }
    // The second lock was still held when its scope ended, so its destructor must have released it
    // and removed the file.
    EXPECT_FALSE(QFile::exists(path));

    // A copy that crashed left its lock file behind; its process is gone.
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and the unwritten output
    // buffers it inherited from the test program.
    if (child == 0) {
        ::_exit(0);
    }
    // The waitpid below also reaps the child. Left as a zombie, its process number would still
    // count as existing and the lock would look held.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The file names the dead child as holder, with its process number on the first line.
    // TryAcquire has to find that no such process runs and take the lock over.
    stale.write(QByteArray::number(child) + "\nquorvi-pc\n\n");
    stale.close();
    CSingleInstanceLock next(path);
    EXPECT_EQ(next.TryAcquire(), 1);

    // A folder that cannot be made: the lock cannot be created at all.
    CSingleInstanceLock impossible(QStringLiteral("/proc/self/no/such/QUORVIPCBASE"));
    // -1 keeps "cannot be created" apart from 0, "held by another copy". Folders cannot be made
    // under /proc, even by root.
    EXPECT_EQ(impossible.TryAcquire(), -1);
}

TEST(PlatformCommandLine, OptionsAndTheApplicationArgument) {
    // A number that cannot be read, as in "--exit-after soon", leaves -1 and sets an error text.
    // After "--" even "--demo" is a plain argument, so the demo flag stays false and the word
    // lands in the rest.
    const struct {
        QStringList args;
        QString profile;
        bool bDemo;
        int exitAfter;
        QStringList rest;
        bool bError;
    } cases[] = {
        {{}, {}, false, -1, {}, false},
        {{"/x/a.scp"}, {}, false, -1, {"/x/a.scp"}, false},
        {{"--profile", "/p", "a.scp", "b.scp"}, "/p", false, -1, {"a.scp", "b.scp"}, false},
        {{"--profile=/q", "--demo"}, "/q", true, -1, {}, false},
        {{"--exit-after", "250"}, {}, false, 250, {}, false},
        {{"--exit-after", "soon"}, {}, false, -1, {}, true},
        {{"--profile"}, {}, false, -1, {}, true},
        {{"--", "--demo"}, {}, false, -1, {"--demo"}, false},
        {{"--", "--help"}, {}, false, -1, {"--help"}, false},
    };
    for (const auto& c : cases) {
        // The program name goes first, as in argv; the parser must drop it, since the case without
        // arguments expects an empty rest.
        const CCommandLine line = ParseCommandLine(QStringList{"quorvi-pc"} + c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(line.m_szProfile, c.profile) << name;
        EXPECT_EQ(line.m_bDemo, c.bDemo) << name;
        EXPECT_EQ(line.m_nExitAfterMs, c.exitAfter) << name;
        EXPECT_EQ(line.m_arguments, c.rest) << name;
        EXPECT_EQ(!line.m_szError.isEmpty(), c.bError) << name;
        EXPECT_FALSE(line.m_bHelp || line.m_bVersion) << name;
    }
    // --help and --version end the program before anything starts; a file named like them
    // after "--" is a file.
    EXPECT_TRUE(ParseCommandLine({"quorvi-pc", "--help"}).m_bHelp);
    // Options are still recognised after a file name.
    EXPECT_TRUE(ParseCommandLine({"quorvi-pc", "a.scp", "-h"}).m_bHelp);
    EXPECT_TRUE(ParseCommandLine({"quorvi-pc", "--version"}).m_bVersion);
}

// Gives each test a port and a profile of its own, which the sending functions and the server find
// through the environment and the application paths. The flags are members, so they outlive a
// server declared in a test body, which keeps pointers to them.
class PlatformMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        m_nPort = FreePort();
        qputenv("QUORVI_APP_MESSAGE_PORT", QByteArray::number(m_nPort));
        // A profile of its own: the local socket lives beside its lock.
        ASSERT_EQ(InitAppPaths(m_dir.filePath(QStringLiteral("p")), false), 1);
    }
    void TearDown() override { qunsetenv("QUORVI_APP_MESSAGE_PORT"); }

    QTemporaryDir m_dir;
    int m_nPort = 0;
    // The flags are atomic because the server raises them while the test's own thread is polling
    // in WaitFor.
    std::atomic<int32_t> m_nFileOpen{0};
    std::atomic<int32_t> m_nShowWindow{0};
};

TEST_F(PlatformMessages, TheTestPortOverridesTheFixedPortOnlyWhenValid) {
    EXPECT_EQ(ApplicationMessagePort(), m_nPort);
    // 70000 is above 65535, the highest TCP port, and "12ab" is not a number as a whole; either
    // one brings back the fixed port.
    qputenv("QUORVI_APP_MESSAGE_PORT", "70000");
    EXPECT_EQ(ApplicationMessagePort(), kApplicationMessagePort);
    qputenv("QUORVI_APP_MESSAGE_PORT", "12ab");
    // The literal pins the number itself, which a comparison with the constant would not do.
    EXPECT_EQ(ApplicationMessagePort(), 3990);
}

TEST_F(PlatformMessages, EachCodeRaisesItsFlagAndOthersNothing) {
    CAppMessageServer server;
    server.Start(m_nPort, &m_nFileOpen, &m_nShowWindow, 0);
    // Start returns before the server listens, so a message sent without this wait could fail to
    // be delivered.
    ASSERT_TRUE(WaitFor([&] { return server.State() == 1 && server.TcpState() == 1; }, 2000));

    // An unknown code, and a hand-over without a file name, change nothing.
    ASSERT_EQ(SendAppMessage(1234), 1);
    // The return value 1 reports delivery only: the server receives the message and then ignores
    // it.
    ASSERT_EQ(SendAppMessage(kMessageOpenExternFile), 1);
    // A flag that must stay 0 cannot be waited for, so a fixed pause gives the server time to
    // raise it wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_nFileOpen, 0);
    EXPECT_EQ(m_nShowWindow, 0);

    // Two requests in quick succession are both served; the path travels with the message.
    const QString path = QStringLiteral("/home/dr/Badania/Żółć 1.scp");
    ASSERT_EQ(SendHandOver(path), 1);
    ASSERT_EQ(SendAppMessage(kMessageShowMainWindow), 1);
    EXPECT_TRUE(WaitFor([&] { return m_nFileOpen == 1 && m_nShowWindow == 1; }, 3000));
    EXPECT_EQ(TakeHandedOverFile(), path);
    // The path is handed out once; taking it empties the place where it was kept.
    EXPECT_TRUE(TakeHandedOverFile().isEmpty());

    // The TCP port brings the window to the front but takes no file: anyone can reach it.
    m_nFileOpen = 0;
    // The server only raises the flags; whoever reads them sets them back to 0.
    m_nShowWindow = 0;
    ASSERT_EQ(
        vexacore::SendApplicationMessageTo(kMessageOpenExternFile, static_cast<uint16_t>(m_nPort)),
        1);
    ASSERT_EQ(
        vexacore::SendApplicationMessageTo(kMessageShowMainWindow, static_cast<uint16_t>(m_nPort)),
        1);
    EXPECT_TRUE(WaitFor([&] { return m_nShowWindow == 1; }, 3000));
    // The refused file message was sent first, so by now it has probably been handled; the extra
    // pause catches a flag raised late.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_nFileOpen, 0);
}

TEST(PlatformPaths, TheMessageSocketLivesBesideTheLockOrUnderAShortName) {
    QTemporaryDir dir;
    ASSERT_EQ(InitAppPaths(dir.filePath(QStringLiteral("p")), false), 1);
    EXPECT_EQ(AppMessageSocketPath(), LockFilePath() + QStringLiteral(".socket"));
    // A profile too deep for a socket address: a name made from it in the runtime folder.
    ASSERT_EQ(InitAppPaths(dir.filePath(QString(120, QLatin1Char('p'))), false), 1);
    const QString deep = AppMessageSocketPath();
    // A Unix socket address on Linux has 108 bytes for the path, one of them for the closing null.
    // The limit counts bytes, hence encodeName, and the 120-letter folder alone exceeds it.
    EXPECT_LE(QFile::encodeName(deep).size(), 107);
    EXPECT_TRUE(deep.endsWith(QStringLiteral(".socket"))) << deep.toStdString();
    ASSERT_EQ(InitAppPaths(dir.filePath(QString(120, QLatin1Char('q'))), false), 1);
    // Two deep profiles of equal length must get different names, or two copies of the program
    // would meet on one socket.
    EXPECT_NE(AppMessageSocketPath(), deep);
}

TEST_F(PlatformMessages, ASilentClientDoesNotStopTheServerAccepting) {
    CAppMessageServer server;
    // Set before Start, so that it holds from the first client on.
    server.SetClientTimeoutMs(500);
    server.Start(m_nPort, &m_nFileOpen, &m_nShowWindow, 0);
    ASSERT_TRUE(WaitFor([&] { return server.State() == 1; }, 2000));
    const int silent = ConnectTo(m_nPort);
    ASSERT_GE(silent, 0);
    // Half a header, then nothing.
    const uint8_t half[3] = {0xF7, 0x2A, 0};
    ASSERT_EQ(::send(silent, half, sizeof(half), 0), 3);
    ASSERT_EQ(SendHandOver(QStringLiteral("/tmp/a.scp")), 1);
    // The 3 s allowed here exceed the 500 ms client timeout, so they suffice whether the server
    // handles clients side by side or drops the silent one first.
    EXPECT_TRUE(WaitFor([&] { return m_nFileOpen == 1; }, 3000));
    EXPECT_EQ(TakeHandedOverFile(), QStringLiteral("/tmp/a.scp"));
    ::close(silent);
    EXPECT_EQ(m_nShowWindow, 0);
    // Stopping does not wait for the silent client's 14 s.
    const auto start = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(PlatformMessages, ASecondServerOnTheSamePortEndsAtOnce) {
    CAppMessageServer first;
    first.Start(m_nPort, &m_nFileOpen, &m_nShowWindow, 0);
    ASSERT_TRUE(WaitFor([&] { return first.State() == 1; }, 2000));
    // Separate flags show which of the two servers received the message.
    std::atomic<int32_t> otherFile{0};
    std::atomic<int32_t> otherShow{0};
    CAppMessageServer second;
    second.Start(m_nPort, &otherFile, &otherShow, 0);
    // The port is taken, so the second server gives up with state -1 instead of waiting for it to
    // become free.
    EXPECT_TRUE(WaitFor([&] { return second.State() == -1; }, 2000));
    ASSERT_EQ(SendAppMessage(kMessageShowMainWindow), 1);
    EXPECT_TRUE(WaitFor([&] { return m_nShowWindow == 1; }, 3000));
    EXPECT_EQ(otherShow, 0);
}

TEST_F(PlatformMessages, NobodyListeningIsAFailure) {
    EXPECT_EQ(SendAppMessage(kMessageShowMainWindow), 0);
    // The server waits before it binds; until then a message is not delivered either.
    CAppMessageServer server;
    server.Start(m_nPort, &m_nFileOpen, &m_nShowWindow, 1000);
    EXPECT_EQ(SendHandOver(QStringLiteral("/tmp/a.scp")), 0);
    // Stop arrives while the server is still in its starting wait, so the refused hand-over must
    // leave no trace in the flag.
    server.Stop();
    EXPECT_EQ(m_nFileOpen, 0);
}
