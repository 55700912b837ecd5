/*
 * Sends and receives messages made of a 6-byte header, holding a 16-bit code and a 32-bit body
 * length, and then the body. SendDataPacket writes one, and ReadPacketData3 reads one into memory
 * or, for certain codes, into a file. Both go on after partial transfers and give up after a
 * bounded number of tries. Progress goes to cells shared by the whole process, so two transfers
 * that report at the same time write to the same ones.
 */
#include "vexacore/tcp_messages.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "vexacore/byte_io.h"
#include "vexacore/socket_io.h"

namespace vexacore {

namespace {

using Clock = std::chrono::steady_clock;

// The cells belong to the caller and must outlive any transfer that may report to them. Null means
// that nothing is reported.
std::atomic<std::atomic<int32_t>*> g_pProgressCell1{nullptr};
std::atomic<std::atomic<int32_t>*> g_pProgressCell2{nullptr};

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Waits up to ms for data; returns early when something arrives (a sleep that the peer can cut
// short, so messages are read without the fixed poll delay).
void WaitForData(int socket, int ms) {
    // A failed wait returns without having waited; the sleep keeps the retry loops from using up
    // their attempts in an instant.
    if (vexacore::SocketWaitReadable(socket, ms) < 0) {
        SleepMs(ms);
    }
}

void PutHeader(char* header, int16_t code, int32_t length) {
    auto* bytes = reinterpret_cast<uint8_t*>(header);
    vexacore::StoreI16(bytes, code);
    vexacore::StoreI32(bytes + 2, length);
}

int16_t HeaderCode(const uint8_t* header) {
    return vexacore::LoadI16(header);
}

int32_t HeaderLength(const uint8_t* header) {
    return vexacore::LoadI32(header + 2);
}

bool IsFileCode(int16_t code) {
    return code == kTcpFileBodyProgress || code == kTcpFileBodyExam || code == kTcpFileBodyHes;
}

// kTcpFileBodyProgress is also a file code: such a body can be written to a file and reported at
// once.
bool IsProgressCode(int16_t code) {
    return code == kTcpProgressBody || code == kTcpFileBodyProgress;
}

void ReportProgress(int32_t received, int32_t length) {
    // Runs from 6 to 100: 500 of 1000 bytes give 6 + 47 = 53. The product is formed in 64 bits, as
    // 94 times a large body would overflow 32. The length must not be 0, which holds because the
    // caller reports only after receiving part of a body.
    int64_t progress = 6 + 94 * static_cast<int64_t>(received) / length;
    if (progress > 100) {
        progress = 100;
    }
    if (auto* cell = g_pProgressCell1.load()) {
        cell->store(static_cast<int32_t>(progress));
    }
    if (auto* cell = g_pProgressCell2.load()) {
        cell->store(static_cast<int32_t>(progress));
    }
}

enum class HeaderResult { kComplete, kTimedOut, kClosed };

// Receives the 6 header bytes, accepting partial receipts, until they are complete, timeoutMs
// passed since the start, 2,000 empty attempts were made, or the peer closed its side.
HeaderResult ReceiveHeader(int socket, uint8_t* header, int32_t timeoutMs) {
    const Clock::time_point start = Clock::now();
    int got = 0;
    int empty = 0;
    while (got < kTcpHeaderSize) {
        const int n = vexacore::SocketRecv(socket, header + got, kTcpHeaderSize - got);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n == vexacore::kSocketClosed) {
            return HeaderResult::kClosed;  // nothing more can ever arrive
        }
        WaitForData(socket, n == vexacore::kSocketError ? 150 : 50);
        // Looked at only after an attempt without data, so header bytes that are already there are
        // taken even with a timeout of 0.
        if (ElapsedMs(start) > timeoutMs || ++empty >= 2000) {
            return HeaderResult::kTimedOut;
        }
    }
    return HeaderResult::kComplete;
}

}  // namespace

void SetTCPProgressCells(std::atomic<int32_t>* cell1, std::atomic<int32_t>* cell2) {
    g_pProgressCell1.store(cell1);
    g_pProgressCell2.store(cell2);
}

// Returns 1 only if header and body went out whole. A caller's header buffer must hold
// kTcpHeaderSize bytes; with null, a local one is used. A length of 0 or less sends the header
// alone.
int32_t SendDataPacket(int socket, int16_t code, char* header, const char* body, int32_t length) {
    char ownHeader[kTcpHeaderSize];
    if (header == nullptr) {
        header = ownHeader;
    }
    PutHeader(header, code, length);

    // Header: retried while nothing goes out, 20 attempts in all.
    int sent = 0;
    int lastResult = 0;
    for (int attempt = 0; attempt < 20 && sent < kTcpHeaderSize; ++attempt) {
        lastResult = vexacore::SocketSend(socket, header + sent, kTcpHeaderSize - sent);
        if (lastResult > 0) {
            sent += lastResult;
            continue;
        }
        SleepMs(100);
    }
    // Only failed attempts pause, so a socket that takes nothing is given up after about 2
    // seconds.
    if (sent < kTcpHeaderSize) {
        return 0;
    }
    if (length <= 0) {
        return 1;
    }
    if (body == nullptr) {
        return 0;
    }

    // Body: a failed send costs two attempts and a pause, a good one costs one.
    int32_t done = 0;
    int attempts = 0;
    lastResult = 0;
    // Fifty failures in a row use up the budget, after 5 seconds of pauses; ten good sends first
    // leave room for 45.
    while (done < length && attempts < 100) {
        lastResult = vexacore::SocketSend(socket, body + done, static_cast<size_t>(length - done));
        if (lastResult > 0) {
            done += lastResult;
            ++attempts;
        } else {
            attempts += 2;
            SleepMs(100);
        }
    }
    if (lastResult == vexacore::kSocketError || done < length) {
        return 0;
    }
    return 1;
}

// The buffer receives a body kept in memory and serves as the transfer area for one that goes to a
// file or does not fit. A body goes to a file only if its code is a file code and a file name was
// given.
int32_t ReadPacketData3(int socket, char* buffer, int32_t bufferSize, int16_t* code,
                        int32_t* length, const std::filesystem::path* fileName, int32_t timeoutMs) {
    if (buffer == nullptr || bufferSize <= 0 || code == nullptr || length == nullptr) {
        return kTcpNoHeader;
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize / 2));
    *length = 0;

    uint8_t header[kTcpHeaderSize] = {};
    int keepAlives = 0;
    for (;;) {
        // Each header has its own timeout, so a peer that sends keep-alives can hold this call for
        // many times timeoutMs.
        const HeaderResult got = ReceiveHeader(socket, header, timeoutMs);
        if (got != HeaderResult::kComplete) {
            if (keepAlives > 0) {
                *code = kTcpKeepAlive;  // the peer is busy, not gone
                return 1;
            }
            return kTcpNoHeader;
        }
        if (HeaderCode(header) != kTcpKeepAlive) {
            break;
        }
        if (++keepAlives >= 20) {
            break;  // the 20th keep-alive in a row is the message
        }
    }

    *code = HeaderCode(header);
    int32_t announced = HeaderLength(header);
    if (announced < 0) {
        return kTcpNegativeLength;
    }

    const bool toFile = IsFileCode(*code) && fileName != nullptr;
    std::ofstream file;
    if (toFile) {
        // Opened only after a header has arrived, so a file from before is kept if no message
        // comes; otherwise it is emptied here.
        file.open(*fileName, std::ios::binary | std::ios::trunc);
        if (!file) {
            return kTcpFileFailed;
        }
    }
    // An in-memory body that cannot fit is still read off the socket (so the stream stays in
    // step), into the start of the buffer, and reported as not fitting.
    const bool tooLarge = !toFile && announced > bufferSize;
    const bool discard = toFile || tooLarge;

    int32_t received = 0;
    int failures = 0;
    Clock::time_point lastGood = Clock::now();
    while (received < announced) {
        // A body that is not kept in memory reuses the buffer from its start: with 4096 bytes, a
        // body of 10000 takes at least three receives.
        char* target = discard ? buffer : buffer + received;
        int32_t want = announced - received;
        if (want > bufferSize) {
            want = bufferSize;
        }
        const int n = vexacore::SocketRecv(socket, target, static_cast<size_t>(want));
        if (n > 0) {
            received += n;
            failures = 0;
            // The timeout runs from the last data and not from the start, so a long body may take
            // any time as long as it keeps coming.
            lastGood = Clock::now();
            if (toFile) {
                file.write(target, n);
            }
            if (IsProgressCode(*code)) {
                ReportProgress(received, announced);
            }
            if (received < announced) {
                SleepMs(5);
            }
            continue;
        }
        if (n == vexacore::kSocketClosed) {
            break;  // the rest can never arrive
        }
        WaitForData(socket, n == vexacore::kSocketError ? 100 : 50);
        if (ElapsedMs(lastGood) > timeoutMs || ++failures >= 100) {
            break;
        }
    }
    if (toFile) {
        file.close();
    }
    // A body cut short still returns 1 if it would have fitted, but with length 0, and a file
    // keeps the part that was written.
    if (received != announced) {
        announced = 0;
    }
    if (tooLarge) {
        *length = 0;
        return kTcpBodyTooLarge;
    }
    *length = announced;
    return 1;
}

// Without a file name, file codes are received into the buffer as well and must fit it.
int32_t ReadPacketData(int socket, char* buffer, int32_t bufferSize, int16_t* code, int32_t* length,
                       int32_t timeoutMs) {
    return ReadPacketData3(socket, buffer, bufferSize, code, length, nullptr, timeoutMs);
}

int32_t SendApplicationMessageTo(int16_t code, uint16_t port) {
    bool created = false;
    const int socket = vexacore::SocketConnectLoopback(port, &created);
    // Only a failure to create the socket is printed; a failed connection, as when no server
    // listens, returns 0 silently.
    if (!created) {
        std::fprintf(stderr, "cannot create socket\n");
        return 0;
    }
    if (socket == vexacore::kInvalidSocket) {
        return 0;
    }
    char header[kTcpHeaderSize];
    const int32_t result = SendDataPacket(socket, code, header, nullptr, 0);
    vexacore::SocketClose(socket);
    return result == 1 ? 1 : 0;
}

// The port argument is ignored; the message goes to kAppMessagePort.
int32_t SendApplicationMessage(int16_t code, int32_t /*port*/) {
    return SendApplicationMessageTo(code, kAppMessagePort);
}

}  // namespace vexacore
