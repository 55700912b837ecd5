// The application message server on a loopback port or a local socket of its own: hand-overs
// with a file name raise their flag, one without is ignored, a trickling peer is dropped at the
// whole-message deadline, a flood holds a fixed number of handlers, a restarted server binds at
// once, a second one never does, and a process of another user is refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexacore/message_server.h"
#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// The body of a hand-over: the name as UTF-16 little-endian units.
std::vector<uint8_t> NameBody(const std::string& ascii) {
    std::vector<uint8_t> body;
    for (const char c : ascii) {
        body.push_back(static_cast<uint8_t>(c));
        body.push_back(0);
    }
    return body;
}

// A temporary folder for local sockets, short enough for a socket address.
struct SocketFolder {
    fs::path dir;
    SocketFolder() {
        char name[] = "/tmp/qmsgXXXXXX";
        dir = ::mkdtemp(name);
    }
    ~SocketFolder() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path Socket(const char* name = "s") const { return dir / name; }
};

struct Server {
    std::atomic<int32_t> fileOpen{0};
    std::atomic<int32_t> showWindow{0};
    std::mutex lock;
    std::vector<std::vector<uint8_t>> received;
    vexacore::WifiSocketData server;
    std::thread thread;
    fs::path local;

    // An empty path: TCP on a free loopback port (or on port).
    explicit Server(int32_t deadlineMs = 14000, const fs::path& path = {}, uint16_t port = 0)
        : server(port), local(path) {
        server.SetClientTimeoutMs(deadlineMs);
        if (!local.empty()) {
            server.ListenOnLocalSocket(local);
        }
        server.SetHandOverReceiver([this](const std::vector<uint8_t>& body) {
            std::lock_guard<std::mutex> guard(lock);
            received.push_back(body);
        });
        thread = std::thread([this]() {
            server.StartWifiTCPServer(3970, &fileOpen, &showWindow, nullptr, nullptr);
        });
        EXPECT_TRUE(WaitFor([this]() { return server.IsListening() == 1; }, 2000));
    }
    ~Server() {
        server.Stop();
        thread.join();
        vexacore::SetTCPProgressCells(nullptr, nullptr);
    }
    uint16_t Port() const { return server.ListeningPort(); }
    int Connect() const {
        return local.empty() ? vexacore::SocketConnectLoopback(Port())
                             : vexacore::SocketConnectLocal(local.c_str());
    }
    // Sends one message on a connection of its own; 1 when it went out whole.
    int Send(int16_t code, const std::vector<uint8_t>& body = {}) const {
        if (!local.empty()) {
            return vexacore::SendApplicationMessageLocal(local, code, body);
        }
        const int socket = Connect();
        const int result = vexacore::SendDataPacket(socket, code, nullptr,
                                                    reinterpret_cast<const char*>(body.data()),
                                                    static_cast<int32_t>(body.size()));
        vexacore::SocketClose(socket);
        return result;
    }
    std::vector<std::vector<uint8_t>> Received() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }
    // A hand-over of name arrives: its flag is raised and its body received.
    bool HandOverArrives(const std::string& name, int timeoutMs = 3000) {
        fileOpen.store(0);
        if (Send(vexacore::kAppMessageOpenFile, NameBody(name)) != 1) {
            return false;
        }
        return WaitFor(
            [&]() {
                const auto got = Received();
                return fileOpen.load() == 1 && !got.empty() && got.back() == NameBody(name);
            },
            timeoutMs);
    }
};

bool PeerClosed(int socket) {
    char byte;
    return vexacore::SocketRecv(socket, &byte, 1) == vexacore::kSocketClosed ||
           vexacore::SocketRecv(socket, &byte, 1) == vexacore::kSocketError;
}

int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

TEST(MessageServer, HandOversAndShowWindowRaiseTheirFlagsOnBothListeners) {
    SocketFolder folder;
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local socket" : "tcp");
        Server s(14000, local ? folder.Socket() : fs::path());
        EXPECT_TRUE(s.HandOverArrives("/home/dr/a.scp"));
        ASSERT_EQ(s.Send(vexacore::kAppMessageShowWindow), 1);
        EXPECT_TRUE(WaitFor([&]() { return s.showWindow.load() == 1; }, 3000));
        // The same request again after the timer has handled the first one.
        s.fileOpen.store(3);
        EXPECT_TRUE(s.HandOverArrives("/home/dr/a.scp"));
        EXPECT_EQ(s.server.AcceptedCount(), 3);
    }
    EXPECT_FALSE(fs::exists(folder.Socket()));  // removed when the server ended
}

TEST(MessageServer, HandOversWithoutAFileNameAndOtherCodesHaveNoEffect) {
    Server s;
    testing::internal::CaptureStderr();
    const std::vector<std::vector<uint8_t>> noName = {{}, {0, 0}, {0, 0, 'a', 0}, {'a'}};
    for (const auto& body : noName) {
        ASSERT_EQ(s.Send(vexacore::kAppMessageOpenFile, body), 1);
    }
    ASSERT_EQ(s.Send(2000), 1);
    EXPECT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 5; }, 2000));
    EXPECT_TRUE(WaitFor([&]() { return s.server.ActiveHandlers() == 0; }, 2000));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.fileOpen.load(), 0);
    EXPECT_EQ(s.showWindow.load(), 0);
    EXPECT_TRUE(s.Received().empty());
    EXPECT_NE(err.find("hand-over without a file name ignored"), std::string::npos) << err;
}

TEST(MessageServer, AListenerWithoutAFileFlagIgnoresHandOvers) {
    std::atomic<int32_t> show{0};
    vexacore::WifiSocketData server(0);
    std::thread thread(
        [&]() { server.StartWifiTCPServer(3970, nullptr, &show, nullptr, nullptr); });
    ASSERT_TRUE(WaitFor([&]() { return server.IsListening() == 1; }, 2000));
    ASSERT_EQ(
        vexacore::SendApplicationMessageTo(vexacore::kAppMessageShowWindow, server.ListeningPort()),
        1);
    EXPECT_TRUE(WaitFor([&]() { return show.load() == 1; }, 3000));
    server.Stop();
    thread.join();
}

// Peers that keep a connection alive with a byte now and then, each gap far below the deadline.
TEST(MessageServer, TricklingPeersAreDroppedAtTheWholeMessageDeadline) {
    constexpr int kDeadlineMs = 1500;
    struct Case {
        const char* name;
        std::vector<uint8_t> start;  // sent at once
        bool bOversize;              // dropped as soon as the header is in
    };
    const std::vector<uint8_t> twoGiB = {0xF7, 0x2A, 0xFF, 0xFF, 0xFF, 0x7F};  // 10999, 2^31 - 1
    const std::vector<uint8_t> small = {0xF7, 0x2A, 100, 0, 0, 0};             // 10999, 100 bytes
    const Case cases[] = {
        {"2 GiB body, a byte every 250 ms", twoGiB, true},
        {"100-byte body, a byte every 250 ms", small, false},
        {"header a byte every 250 ms", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s(kDeadlineMs);
        const int slow = s.Connect();
        ASSERT_NE(slow, vexacore::kInvalidSocket);
        ASSERT_TRUE(c.start.empty() || vexacore::SocketSend(slow, c.start.data(), c.start.size()) ==
                                           static_cast<int>(c.start.size()));
        const auto start = Clock::now();
        std::atomic<bool> closed{false};
        std::thread trickle([&]() {
            const uint8_t header[] = {0xF7, 0x2A, 4, 0, 0, 0};
            for (int i = 0; i < 40 && !closed.load(); ++i) {
                const uint8_t byte = c.start.empty() ? header[i % 6] : uint8_t{'x'};
                if (vexacore::SocketSend(slow, &byte, 1) != 1) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
        // A valid hand-over still arrives meanwhile.
        EXPECT_TRUE(s.HandOverArrives("/tmp/during.scp"));
        EXPECT_TRUE(WaitFor([&]() { return PeerClosed(slow); }, kDeadlineMs + 2000));
        closed.store(true);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        trickle.join();
        EXPECT_LT(took, kDeadlineMs + 1000);
        if (!c.bOversize) {
            EXPECT_GE(took, kDeadlineMs - 100);
        }
        EXPECT_GE(s.server.DroppedCount(), 1);
        vexacore::SocketClose(slow);
    }
}

TEST(MessageServer, AFloodOfSilentConnectionsHoldsAFixedNumberOfHandlers) {
    SocketFolder folder;
    Server s(14000, folder.Socket());
    const int threadsBefore = ProcessThreads();
    std::vector<int> flood;
    int mostThreads = 0;
    for (int i = 0; i < 300; ++i) {
        const int socket = s.Connect();
        ASSERT_NE(socket, vexacore::kInvalidSocket) << i;
        flood.push_back(socket);
        mostThreads = std::max(mostThreads, ProcessThreads());
        if (i == 150) {
            // Midway, a request still arrives.
            EXPECT_TRUE(s.HandOverArrives("/tmp/flood.scp", 5000));
        }
    }
    // 300 silent connections and one hand-over.
    EXPECT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 301; }, 20000));
    EXPECT_LE(s.server.MostHandlers(), vexacore::WifiSocketData::kMaxHandlers);
    // A handler that has just finished may still be leaving as the next one starts.
    EXPECT_LE(mostThreads, threadsBefore + vexacore::WifiSocketData::kMaxHandlers + 3);
    // With every handler slot taken by the flood, the next request is served all the same.
    EXPECT_TRUE(WaitFor(
        [&]() { return s.server.ActiveHandlers() == vexacore::WifiSocketData::kMaxHandlers; },
        2000));
    EXPECT_TRUE(s.HandOverArrives("/tmp/after.scp", 5000));
    for (const int socket : flood) {
        vexacore::SocketClose(socket);
    }
}

TEST(MessageServer, ARestartBindsAtOnceAfterTheServerClosedAConnection) {
    uint16_t port = 0;
    {
        Server s(300);
        port = s.Port();
        // A silent client: the server closes the connection itself at the deadline, so the
        // server's side of it waits in TIME_WAIT.
        const int silent = s.Connect();
        ASSERT_TRUE(WaitFor([&]() { return PeerClosed(silent); }, 3000));
        vexacore::SocketClose(silent);
    }
    // The port is held by TIME_WAIT: a listener without SO_REUSEADDR could not bind now.
    const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool plainBound =
        ::bind(plain, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(plain);
    EXPECT_FALSE(plainBound) << "no TIME_WAIT on port " << port;

    Server again(14000, {}, port);
    ASSERT_EQ(again.server.IsListening(), 1);
    EXPECT_TRUE(again.HandOverArrives("/tmp/after-restart.scp"));
}

TEST(MessageServer, ASecondServerNeverBindsBesideARunningOne) {
    SocketFolder folder;
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local socket" : "tcp");
        Server first(14000, local ? folder.Socket() : fs::path());
        std::atomic<int32_t> flag{0};
        vexacore::WifiSocketData second(first.Port());
        if (local) {
            second.ListenOnLocalSocket(folder.Socket());
        }
        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        EXPECT_EQ(second.StartWifiTCPServer(3970, &flag, &flag, nullptr, nullptr), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_NE(err.find("error bind failed"), std::string::npos) << err;
        // The first one still serves.
        EXPECT_TRUE(first.HandOverArrives("/tmp/first.scp"));
        EXPECT_EQ(flag.load(), 0);
    }
}

TEST(MessageServer, ASocketFileLeftByAnEndedProcessIsTakenOver) {
    SocketFolder folder;
    int stage = 0;
    const int left = vexacore::SocketListenLocal(folder.Socket().c_str(), 1, &stage);
    ASSERT_NE(left, vexacore::kInvalidSocket);
    vexacore::SocketClose(left);  // as a crash leaves it: the file stays
    ASSERT_TRUE(fs::exists(folder.Socket()));
    Server s(14000, folder.Socket());
    EXPECT_EQ(s.server.IsListening(), 1);
    EXPECT_EQ(fs::status(folder.Socket()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(s.HandOverArrives("/tmp/taken-over.scp"));
}

TEST(MessageServer, ASenderGivesUpOnAListenerThatNeverAccepts) {
    SocketFolder folder;
    int stage = 0;
    const int frozen = vexacore::SocketListenLocal(folder.Socket().c_str(), 1, &stage);
    ASSERT_NE(frozen, vexacore::kInvalidSocket);
    // The first requests wait in the listener's queue; once it is full a sender gives up.
    int delivered = 0;
    auto start = Clock::now();
    while (delivered < 10 && vexacore::SendApplicationMessageLocal(
                                 folder.Socket(), vexacore::kAppMessageShowWindow, {}) == 1) {
        ++delivered;
        start = Clock::now();
    }
    const auto took = Clock::now() - start;
    EXPECT_LT(delivered, 10);
    EXPECT_GE(took, std::chrono::milliseconds(4500));
    EXPECT_LT(took, std::chrono::milliseconds(7000));
    vexacore::SocketClose(frozen);
}

TEST(MessageServer, AProcessOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    SocketFolder folder;
    ::chmod(folder.dir.c_str(), 0755);
    Server s(14000, folder.Socket());
    // Even with the socket file opened to everyone, the server looks at who connects.
    ASSERT_EQ(::chmod(folder.Socket().c_str(), 0666), 0);
    const std::vector<uint8_t> body = NameBody("/tmp/other-user.scp");
    testing::internal::CaptureStderr();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int socket = vexacore::SocketConnectLocal(folder.Socket().c_str());
        if (socket == vexacore::kInvalidSocket) {
            ::_exit(3);
        }
        const int sent = vexacore::SendDataPacket(socket, vexacore::kAppMessageOpenFile, nullptr,
                                                  reinterpret_cast<const char*>(body.data()),
                                                  static_cast<int32_t>(body.size()));
        ::_exit(sent == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become user 65534";
    EXPECT_TRUE(WaitFor([&]() { return s.server.DroppedCount() == 1; }, 2000));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("connection of user 65534 refused"), std::string::npos) << err;
    EXPECT_EQ(s.fileOpen.load(), 0);
    EXPECT_TRUE(s.Received().empty());
    EXPECT_TRUE(s.HandOverArrives("/tmp/own-user.scp"));
}

TEST(MessageServer, DestroyingTheServerEndsASilentClientsHandlerAtOnce) {
    const auto start = Clock::now();
    int silent = vexacore::kInvalidSocket;
    {
        Server s;  // handlers wait 14 s for their message
        silent = s.Connect();
        ASSERT_NE(silent, vexacore::kInvalidSocket);
        ASSERT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 1; }, 2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    vexacore::SocketClose(silent);
}

TEST(MessageServer, StopEndsTheServerAndSendingFailsAfterwards) {
    SocketFolder folder;
    uint16_t port = 0;
    {
        Server s;
        port = s.Port();
        Server l(14000, folder.Socket());
    }
    EXPECT_EQ(vexacore::SendApplicationMessageTo(vexacore::kAppMessageOpenFile, port), 0);
    EXPECT_EQ(vexacore::SendApplicationMessageLocal(folder.Socket(), vexacore::kAppMessageOpenFile,
                                                    NameBody("a")),
              0);
}

}  // namespace
