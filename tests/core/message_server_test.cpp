// The application message server on a loopback port of its own: hand-over messages raise their
// flags, a silent client holds only its own handler, and a second server cannot bind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vexacore/message_server.h"
#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

namespace {

template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

struct Server {
    std::atomic<int32_t> fileOpen{0};
    std::atomic<int32_t> showWindow{0};
    std::atomic<int32_t> progress1{0};
    std::atomic<int32_t> progress2{0};
    WifiSocketData server{0};
    std::thread thread;
    int32_t result = -1;

    explicit Server(int32_t clientTimeoutMs = 14000) {
        server.SetClientTimeoutMs(clientTimeoutMs);
        thread = std::thread([this]() {
            result =
                server.StartWifiTCPServer(3970, &fileOpen, &showWindow, &progress1, &progress2);
        });
        EXPECT_TRUE(WaitFor([this]() { return server.IsListening() == 1; }, 2000));
    }
    ~Server() {
        server.Stop();
        thread.join();
        SetTCPProgressCells(nullptr, nullptr);
    }
    uint16_t Port() const { return server.ListeningPort(); }
};

TEST(MessageServer, TwoHandOversInQuickSuccessionBothRaiseTheirFlag) {
    Server s;
    EXPECT_EQ(SendApplicationMessageTo(kAppMessageOpenFile, s.Port()), 1);
    EXPECT_EQ(SendApplicationMessageTo(kAppMessageShowWindow, s.Port()), 1);
    EXPECT_TRUE(WaitFor([&]() { return s.fileOpen.load() == 1; }, 3000));
    EXPECT_TRUE(WaitFor([&]() { return s.showWindow.load() == 1; }, 3000));
    EXPECT_EQ(s.server.AcceptedCount(), 2);
}

TEST(MessageServer, SameMessageTwiceIsServedTwice) {
    Server s;
    ASSERT_EQ(SendApplicationMessageTo(kAppMessageOpenFile, s.Port()), 1);
    ASSERT_TRUE(WaitFor([&]() { return s.fileOpen.load() == 1; }, 3000));
    s.fileOpen.store(3);  // the timer has handled the first request
    ASSERT_EQ(SendApplicationMessageTo(kAppMessageOpenFile, s.Port()), 1);
    EXPECT_TRUE(WaitFor([&]() { return s.fileOpen.load() == 1; }, 3000));
}

TEST(MessageServer, OtherCodesHaveNoEffect) {
    Server s;
    ASSERT_EQ(SendApplicationMessageTo(2000, s.Port()), 1);
    EXPECT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 1; }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s.fileOpen.load(), 0);
    EXPECT_EQ(s.showWindow.load(), 0);
}

TEST(MessageServer, SilentClientHoldsOnlyItsOwnHandler) {
    Server s(1500);
    bool created = false;
    const int silent = vexacore::SocketConnectLoopback(s.Port(), &created);
    ASSERT_NE(silent, vexacore::kInvalidSocket);
    ASSERT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 1; }, 2000));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SendApplicationMessageTo(kAppMessageShowWindow, s.Port()), 1);
    ASSERT_TRUE(WaitFor([&]() { return s.showWindow.load() == 1; }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    // The silent connection is closed by its handler once its wait is over.
    char byte;
    EXPECT_TRUE(WaitFor(
        [&]() { return vexacore::SocketRecv(silent, &byte, 1) == vexacore::kSocketClosed; }, 4000));
    vexacore::SocketClose(silent);
}

TEST(MessageServer, SecondServerFailsToBind) {
    Server first;
    std::atomic<int32_t> flag{0};
    WifiSocketData second(first.Port());
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.StartWifiTCPServer(3970, &flag, &flag, nullptr, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_NE(err.find("error bind failed"), std::string::npos) << err;
    // The first one still serves.
    EXPECT_EQ(SendApplicationMessageTo(kAppMessageOpenFile, first.Port()), 1);
    EXPECT_TRUE(WaitFor([&]() { return first.fileOpen.load() == 1; }, 3000));
}

TEST(MessageServer, DestroyingTheServerEndsASilentClientsHandlerAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    int silent = vexacore::kInvalidSocket;
    {
        Server s;  // handlers wait 14 s for their message
        silent = vexacore::SocketConnectLoopback(s.Port());
        ASSERT_NE(silent, vexacore::kInvalidSocket);
        ASSERT_TRUE(WaitFor([&]() { return s.server.AcceptedCount() == 1; }, 2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    vexacore::SocketClose(silent);
}

TEST(MessageServer, StopEndsTheServerAndSendingFailsAfterwards) {
    uint16_t port = 0;
    {
        Server s;
        port = s.Port();
    }
    EXPECT_EQ(SendApplicationMessageTo(kAppMessageOpenFile, port), 0);
}

}  // namespace
