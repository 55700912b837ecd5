// TCP messages over real local sockets: header and body, keep-alives, time-outs, bodies that stop
// half-way, bodies to files, progress, and bodies too large for the caller's buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both ends are closed when the Pair goes out of scope, so threads take it by reference and have
// to be joined before that.
struct Pair {
    int fds[2] = {-1, -1};
    Pair() {
        EXPECT_EQ(vexacore::SocketPair(fds), 1);
        vexacore::SocketSetNonBlocking(fds[1], true);
    }
    ~Pair() {
        vexacore::SocketClose(fds[0]);
        vexacore::SocketClose(fds[1]);
    }
    int Sender() const { return fds[0]; }
    int Receiver() const { return fds[1]; }
};

// Builds the six header bytes by hand, low byte first: two for the code, four for the length.
// Header(10040, 0) gives 38 27 00 00 00 00 in hex, as 10040 is 0x2738. Checks against it do not
// depend on the library's own packing.
std::vector<char> Header(int16_t code, int32_t length) {
    char h[6];
    // The shifts work on unsigned copies, so a negative length keeps its bit pattern: -5 becomes
    // FB FF FF FF.
    const auto c = static_cast<uint16_t>(code);
    const auto l = static_cast<uint32_t>(length);
    h[0] = static_cast<char>(c & 0xFF);
    h[1] = static_cast<char>(c >> 8);
    for (int i = 0; i < 4; ++i) {
        h[2 + i] = static_cast<char>((l >> (8 * i)) & 0xFF);
    }
    return std::vector<char>(h, h + 6);
}

void SendRaw(int socket, const std::vector<char>& bytes) {
    ASSERT_EQ(vexacore::SocketSend(socket, bytes.data(), bytes.size()),
              static_cast<int>(bytes.size()));
}

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

struct Received {
    int32_t result;
    int16_t code = 0;
    // No test expects -7, so a read that never stored a length fails the length checks.
    int32_t length = -7;
    int64_t elapsedMs = 0;
};

Received Read(int socket, char* buffer, int32_t size, int32_t timeoutMs,
              const std::filesystem::path* file = nullptr) {
    Received r{};
    const auto start = Clock::now();
    r.result = vexacore::ReadPacketData3(socket, buffer, size, &r.code, &r.length, file, timeoutMs);
    r.elapsedMs = MsSince(start);
    return r;
}

TEST(TcpMessages, HeaderLayoutAndRoundTrip) {
    Pair p;
    char header[6];
    const char body[] = "hello";
    ASSERT_EQ(vexacore::SendDataPacket(p.Sender(), 10128, header, body, 5), 1);
    EXPECT_EQ(std::vector<char>(header, header + 6), Header(10128, 5));
    // The cast to uint8_t matters where char is signed: 10128 is 0x2790, and its low byte 0x90
    // would compare as -112 instead of 144.
    EXPECT_EQ(static_cast<uint8_t>(header[0]), 10128 & 0xFF);
    char buffer[64];
    const Received r = Read(p.Receiver(), buffer, sizeof buffer, 2000);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.code, 10128);
    EXPECT_EQ(r.length, 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
}

TEST(TcpMessages, ZeroLengthReturnsAtOnce) {
    Pair p;
    ASSERT_EQ(vexacore::SendDataPacket(p.Sender(), 10999, nullptr, nullptr, 0), 1);
    char buffer[16];
    const Received r = Read(p.Receiver(), buffer, sizeof buffer, 5000);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.code, 10999);
    EXPECT_EQ(r.length, 0);
    // The limit is far below the 5000 ms time-out, so a reader that waited for body bytes would
    // fail here.
    EXPECT_LT(r.elapsedMs, 1000);
}

TEST(TcpMessages, HeaderArrivingInPiecesIsAssembled) {
    Pair p;
    std::thread sender([&]() {
        std::vector<char> bytes = Header(2001, 3);
        bytes.insert(bytes.end(), {'a', 'b', 'c'});
        // Nine single-byte sends, 15 ms apart, spread the message over about 135 ms, so both the
        // header and the body arrive split.
        for (char b : bytes) {
            vexacore::SocketSend(p.Sender(), &b, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    char buffer[16];
    const Received r = Read(p.Receiver(), buffer, sizeof buffer, 2000);
    sender.join();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.code, 2001);
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(TcpMessages, KeepAlives) {
    char buffer[64];
    {
        // Only keep-alives: the 20th is the message.
        Pair p;
        for (int i = 0; i < 25; ++i) {
            SendRaw(p.Sender(), Header(10040, 0));
        }
        const Received r = Read(p.Receiver(), buffer, sizeof buffer, 3000);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.code, 10040);
        EXPECT_EQ(r.length, 0);
        // Five keep-alives are still waiting behind it.
        const Received rest = Read(p.Receiver(), buffer, sizeof buffer, 300);
        // Five are too few to reach the count of 20, so this read ends on its 300 ms time-out and
        // reports the keep-alive as the message.
        EXPECT_EQ(rest.result, 1);
        EXPECT_EQ(rest.code, 10040);
    }
    {
        // A keep-alive, then silence: busy server.
        Pair p;
        SendRaw(p.Sender(), Header(10040, 0));
        const Received r = Read(p.Receiver(), buffer, sizeof buffer, 400);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.code, 10040);
        EXPECT_GE(r.elapsedMs, 400);
    }
    {
        // Silence from the start.
        Pair p;
        const Received r = Read(p.Receiver(), buffer, sizeof buffer, 400);
        // Not one header arrived, so the result is an error, unlike the case above, where a single
        // keep-alive turns the same silence into result 1.
        EXPECT_EQ(r.result, vexacore::kTcpNoHeader);
        EXPECT_GE(r.elapsedMs, 400);
        EXPECT_LT(r.elapsedMs, 1500);
    }
    {
        // Keep-alives before the real message are skipped, each restarting the wait.
        Pair p;
        std::thread sender([&]() {
            // Messages leave at about 0, 250, 500 and 750 ms. The real one comes later than 400 ms
            // after the start, but no gap is as long as 400 ms, so a time-out counted from the
            // start would miss it.
            for (int i = 0; i < 3; ++i) {
                SendRaw(p.Sender(), Header(10040, 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            vexacore::SendDataPacket(p.Sender(), 2002, nullptr, "xy", 2);
        });
        const Received r = Read(p.Receiver(), buffer, sizeof buffer, 400);
        sender.join();
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.code, 2002);
        EXPECT_EQ(r.length, 2);
    }
}

TEST(TcpMessages, NegativeLengthIsRejected) {
    Pair p;
    SendRaw(p.Sender(), Header(2003, -5));
    char buffer[16];
    EXPECT_EQ(Read(p.Receiver(), buffer, sizeof buffer, 500).result, vexacore::kTcpNegativeLength);
}

TEST(TcpMessages, HalfSentBodyGivesLengthZeroAfterTheTimeOut) {
    Pair p;
    std::vector<char> bytes = Header(2004, 100);
    bytes.insert(bytes.end(), 50, 'z');
    SendRaw(p.Sender(), bytes);
    char buffer[256];
    // The result stays 1 and the code is delivered although half of the body is missing; length 0
    // is what tells the caller that there is no complete body.
    const Received r = Read(p.Receiver(), buffer, sizeof buffer, 500);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.code, 2004);
    EXPECT_EQ(r.length, 0);
    EXPECT_GE(r.elapsedMs, 500);
}

TEST(TcpMessages, BodyLargerThanTheBufferIsDiscardedNotOverrun) {
    Pair p;
    std::vector<char> body(3000, 'q');
    std::thread sender(
        [&]() { vexacore::SendDataPacket(p.Sender(), 2005, nullptr, body.data(), 3000); });
    std::vector<char> area(1000 + 64, '#');  // 1,000 bytes for the reader, a guard behind
    // The reader is told 1000, not the real size of the area, so a write into the guard is an
    // overrun.
    const Received r = Read(p.Receiver(), area.data(), 1000, 2000);
    sender.join();
    EXPECT_EQ(r.result, vexacore::kTcpBodyTooLarge);
    EXPECT_EQ(r.code, 2005);
    EXPECT_EQ(r.length, 0);
    for (size_t i = 1000; i < area.size(); ++i) {
        ASSERT_EQ(area[i], '#') << "written past the buffer at " << i;
    }
    // The stream stays in step: the next message reads normally.
    ASSERT_EQ(vexacore::SendDataPacket(p.Sender(), 2006, nullptr, "ok", 2), 1);
    // Had any of the 3000 body bytes been left in the stream, the reader would take q characters
    // for this header.
    const Received next = Read(p.Receiver(), area.data(), 1000, 2000);
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.code, 2006);
    EXPECT_EQ(next.length, 2);
}

TEST(TcpMessages, FileBodyAndProgress) {
    const auto dir = std::filesystem::temp_directory_path() / "quorvi_tcp_messages_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "body.bin";
    std::atomic<int32_t> cell1{0};
    std::atomic<int32_t> cell2{0};
    // The cells are locals, so the pointers have to be taken back with nullptr before the test
    // returns.
    vexacore::SetTCPProgressCells(&cell1, &cell2);

    Pair p;
    std::vector<char> body(20000);
    for (size_t i = 0; i < body.size(); ++i) {
        // Steps of 7 wrap round at 256 and make neighbouring bytes differ, so a lost or repeated
        // byte shows up in the comparison.
        body[i] = static_cast<char>(i * 7);
    }
    std::thread sender([&]() {
        vexacore::SendDataPacket(p.Sender(), vexacore::kTcpFileBodyProgress, nullptr, body.data(),
                                 20000);
    });
    std::vector<char> buffer(4096);
    // The buffer holds 4096 of the 20000 bytes. With a file given, that is no kTcpBodyTooLarge:
    // the whole body lands in the file and the length is the full one.
    const Received r = Read(p.Receiver(), buffer.data(), 4096, 2000, &file);
    sender.join();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.length, 20000);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, body);
    EXPECT_EQ(cell1.load(), 100);
    EXPECT_EQ(cell2.load(), 100);

    // A file that cannot be created.
    const auto bad = dir / "missing-folder" / "body.bin";
    // Only the header is sent and its four body bytes never follow; the expected result is the
    // file error, as the parent folder does not exist.
    SendRaw(p.Sender(), Header(vexacore::kTcpFileBodyExam, 4));
    EXPECT_EQ(Read(p.Receiver(), buffer.data(), 4096, 300, &bad).result, vexacore::kTcpFileFailed);
    vexacore::SetTCPProgressCells(nullptr, nullptr);
    std::filesystem::remove_all(dir);
}

TEST(TcpMessages, ProgressIsReportedWhileTheBodyArrives) {
    std::atomic<int32_t> cell{0};
    vexacore::SetTCPProgressCells(&cell, nullptr);
    Pair p;
    std::vector<int32_t> seen;
    std::thread sender([&]() {
        SendRaw(p.Sender(), Header(vexacore::kTcpProgressBody, 400));
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            SendRaw(p.Sender(), std::vector<char>(100, 'p'));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            seen.push_back(cell.load());
        }
    });
    char buffer[1024];
    const Received r = Read(p.Receiver(), buffer, sizeof buffer, 2000);
    sender.join();
    vexacore::SetTCPProgressCells(nullptr, nullptr);
    EXPECT_EQ(r.length, 400);
    // Fractions are cut off: 100 bytes give 29.5, seen as 29, 200 give 53, 300 give 76.5, seen as
    // 76, and 400 give 100.
    EXPECT_EQ(seen, (std::vector<int32_t>{29, 53, 76, 100}));  // 6 + 94 x received / 400
}

TEST(TcpMessages, SendToAClosedPeerFails) {
    Pair p;
    vexacore::SocketClose(p.fds[1]);
    // The destructor must not close the same number twice, as the system may have given it to
    // another descriptor by then.
    p.fds[1] = -1;
    EXPECT_EQ(vexacore::SendDataPacket(p.Sender(), 1, nullptr, "abc", 3), 0);
}

TEST(TcpMessages, ApplicationMessageWithNobodyListening) {
    // Find a loopback port nobody listens on.
    int stage = 0;
    // Port 0 lets the system choose. The number is read while the socket is open, and closing it
    // leaves a port that refuses connections.
    const int probe = vexacore::SocketListenLoopback(0, 1, &stage);
    ASSERT_NE(probe, vexacore::kInvalidSocket);
    const uint16_t port = vexacore::SocketLocalPort(probe);
    vexacore::SocketClose(probe);
    EXPECT_EQ(vexacore::SendApplicationMessageTo(vexacore::kAppMessageOpenFile, port), 0);

    // The real port, when no copy of the program holds it on this machine.
    const int real = vexacore::SocketListenLoopback(vexacore::kAppMessagePort, 1, &stage);
    // The trial bind also keeps the test from sending a message to a copy of the program that is
    // running on this machine.
    if (real == vexacore::kInvalidSocket) {
        GTEST_SKIP() << "port 3990 is in use here";
    }
    vexacore::SocketClose(real);
    EXPECT_EQ(vexacore::SendApplicationMessage(vexacore::kAppMessageOpenFile, 3970), 0);
}

}  // namespace
