/*
 * Accepts connections on a loopback port or a local socket and reads one message from each, which
 * can raise a flag for the application. StartWifiTCPServer blocks in the accept loop, puts each
 * client into a ring slot and starts a detached NewClientService thread, then waits on m_nHandOff
 * until that thread has copied what it needs. The lock m_slotLock guards the slots and the
 * hand-over receiver; counters and flags are atomics. Stop ends the loop, and the destructor also
 * waits for the handlers. SendApplicationMessageLocal is the sending side for a local socket.
 */
#include "vexacore/message_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

namespace vexacore {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The accept loop looks at the stop request this often while no client connects.
constexpr int kAcceptSliceMs = 200;
// How long a connection beyond the bound waits for the oldest handler to end.
constexpr int kEvictionWaitMs = 1000;

enum class ReadResult { kDone, kDeadline, kClosed };

// Reads exactly length bytes before the deadline.
ReadResult ReadBefore(int socket, uint8_t* data, std::size_t length, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < length) {
        // The time left is worked out anew on each turn, so a peer that trickles single bytes can
        // not stretch the deadline. A length of 0 never enters the loop and counts as done.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return ReadResult::kDeadline;
        }
        const int ready =
            vexacore::SocketWaitReadable(socket, static_cast<int>(left < 200 ? left : 200));
        if (ready < 0) {
            return ReadResult::kClosed;
        }
        if (ready == 0) {
            continue;
        }
        const int n = vexacore::SocketRecv(socket, data + got, length - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n != vexacore::kSocketWouldBlock) {
            // A receive that would block just goes round again; any other result without data ends
            // the read, so kClosed covers errors as well as a closed peer.
            return ReadResult::kClosed;
        }
    }
    return ReadResult::kDone;
}

// Writes straight to stderr; the trace callback of messages.cpp is not involved.
void Trace(const char* text) {
    std::fprintf(stderr, "message server: %s\n", text);
}

}  // namespace

WifiSocketData::WifiSocketData(uint16_t listenPort) : m_nListenPort(listenPort) {
    for (int& socket : m_aSockets) {
        socket = vexacore::kInvalidSocket;
    }
}

// Detached threads still use this object, so it may not go away before both counts are 0. The
// shutdown wakes handlers waiting for data, which then end early. Destroying the server from
// within the hand-over receiver would wait forever, because that handler is itself still counted.
WifiSocketData::~WifiSocketData() {
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        for (int socket : m_aSockets) {
            vexacore::SocketShutdown(socket);
        }
    }
    while (m_nServing.load() != 0 || m_nActiveHandlers.load() != 0) {
        SleepMs(10);
    }
    // The exchange lets only one side get the descriptor: if the accept loop has already taken it
    // to close it, -1 is found here.
    const int socket = m_nListenSocket.exchange(-1);
    vexacore::SocketClose(socket);
}

// Call this before StartWifiTCPServer, which reads the path without a lock. A path that is not
// empty selects the local socket instead of the port.
void WifiSocketData::ListenOnLocalSocket(const std::filesystem::path& path) {
    m_localPath = path;
}

// May be called while serving: a handler copies the receiver under the same lock, and one that
// already has its copy still calls the old receiver.
void WifiSocketData::SetHandOverReceiver(
    std::function<void(const std::vector<uint8_t>&)> receiver) {
    std::lock_guard<std::mutex> lock(m_slotLock);
    m_receiver = std::move(receiver);
}

// The flag is set before the shutdown, so that the accept loop, once woken, finds it and ends
// without reporting an error. The call does not wait for the loop. StartWifiTCPServer does not
// clear the flag, so a later start on the same object ends at once.
void WifiSocketData::Stop() {
    m_bStop.store(true);
    vexacore::SocketShutdown(m_nListenSocket.load());
}

// Picks the occupied slot with the lowest order number; with orders 7, 0 and 5 that is the third,
// as 0 means not to be chosen. The socket is only shut down, not closed, because its handler still
// reads from it and closes it itself. Returns false if there was no candidate.
bool WifiSocketData::EndOldestHandler() {
    std::lock_guard<std::mutex> lock(m_slotLock);
    int oldest = -1;
    for (int slot = 0; slot < kRingSize; ++slot) {
        if (m_aSockets[slot] != vexacore::kInvalidSocket && m_aOrder[slot] != 0 &&
            (oldest < 0 || m_aOrder[slot] < m_aOrder[oldest])) {
            oldest = slot;
        }
    }
    if (oldest < 0) {
        return false;
    }
    m_aOrder[oldest] = 0;  // ended already; never chosen again
    vexacore::SocketShutdown(m_aSockets[oldest]);
    return true;
}

// Blocks until Stop is called or accepting fails, and returns 0 in either case as well as when
// listening fails. The port argument is ignored in favour of the one given to the constructor.
// Either flag may be null, and its message then has no effect; a flag that is passed must outlive
// the handlers.
int32_t WifiSocketData::StartWifiTCPServer(int32_t /*port*/, std::atomic<int32_t>* fileOpenFlag,
                                           std::atomic<int32_t>* showWindowFlag,
                                           std::atomic<int32_t>* progressCell1,
                                           std::atomic<int32_t>* progressCell2) {
    // Counted before any other work, so that the destructor waits for this call; each way out has
    // to take the count back.
    m_nServing.fetch_add(1);
    m_pFileOpenFlag.store(fileOpenFlag);
    m_pShowWindowFlag.store(showWindowFlag);
    SetTCPProgressCells(progressCell1, progressCell2);
    m_nRingIndex.store(0);

    const bool local = !m_localPath.empty();
    int stage = 0;
    const int listening = local ? vexacore::SocketListenLocal(m_localPath.c_str(), kBacklog, &stage)
                                : vexacore::SocketListenLoopback(m_nListenPort, kBacklog, &stage);
    if (listening == vexacore::kInvalidSocket) {
        // Indexed by the stage at which listening failed: stage 2, for example, prints the bind
        // text.
        static const char* const kTexts[] = {"", "can not create socket", "error bind failed",
                                             "error listen failed"};
        std::fprintf(stderr, "%s\n", kTexts[stage]);
        m_nServing.fetch_sub(1);
        return 0;
    }
    m_nListenSocket.store(listening);
    m_nBoundPort.store(local ? 0 : vexacore::SocketLocalPort(listening));
    m_nListening.store(1);
    const uint32_t ownUser = static_cast<uint32_t>(::geteuid());

    while (!m_bStop.load()) {
        bool failed = false;
        const int client = vexacore::SocketAccept(listening, kAcceptSliceMs, &failed);
        if (failed) {
            if (!m_bStop.load()) {
                std::fprintf(stderr, "error accept failed\n");
            }
            break;
        }
        if (client == vexacore::kInvalidSocket) {
            continue;  // time slice over; look at the stop request
        }
        uint32_t peer = 0;
        // Done before the client gets a slot or a thread, so a connection of another user can not
        // push out a running handler.
        if (local && (vexacore::SocketPeerUid(client, &peer) != 1 || peer != ownUser)) {
            std::fprintf(stderr, "message server: connection of user %u refused\n", peer);
            vexacore::SocketClose(client);
            m_nDropped.fetch_add(1);
            continue;
        }
        if (m_nActiveHandlers.load() >= kMaxHandlers) {
            // The newest connection is the likeliest to carry a request; the oldest has had the
            // longest to send one.
            if (EndOldestHandler()) {
                m_nDropped.fetch_add(1);
            }
            // No other client is accepted during this wait. If the evicted handler has not ended
            // by then, the new connection is closed too, so one overload can add two to
            // m_nDropped.
            for (int waited = 0;
                 waited < kEvictionWaitMs && m_nActiveHandlers.load() >= kMaxHandlers;
                 waited += 5) {
                SleepMs(5);
            }
            if (m_nActiveHandlers.load() >= kMaxHandlers) {
                vexacore::SocketClose(client);
                m_nDropped.fetch_add(1);
                continue;
            }
        }
        // The handler keeps its deadline by waiting in slices; a receive that blocked could
        // outlast it.
        vexacore::SocketSetNonBlocking(client, true);
        const int index = m_nRingIndex.load();
        {
            std::lock_guard<std::mutex> lock(m_slotLock);
            // A handler still running 200 connections later keeps its own copy of the socket.
            m_aSockets[index] = client;
            m_aOrder[index] = m_nNextOrder++;
        }
        // Raised before the thread exists. Set afterwards, it could overwrite the clearing by a
        // quick handler, and the wait below would run its full length.
        m_nHandOff.store(1);
        // Counted here and not in the thread, so that the bound and the destructor see the handler
        // before it first runs.
        const int32_t active = m_nActiveHandlers.fetch_add(1) + 1;
        int32_t most = m_nMostHandlers.load();
        // A failed exchange reloads most, so the loop ends once this value or a higher one is
        // stored.
        while (active > most && !m_nMostHandlers.compare_exchange_weak(most, active)) {
        }
        m_nAccepted.fetch_add(1);
        try {
            std::thread(&WifiSocketData::NewClientService, this, index).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the connection is closed unread.
            std::lock_guard<std::mutex> lock(m_slotLock);
            // No handler will clean up after this client, so its slot, hand-off and count are all
            // undone here; with the hand-off at 0 the wait below ends at once.
            vexacore::SocketClose(client);
            m_aSockets[index] = vexacore::kInvalidSocket;
            m_nHandOff.store(0);
            m_nActiveHandlers.fetch_sub(1);
            m_nDropped.fetch_add(1);
        }
        // At most 5 s, looked at every millisecond so that a burst of connections is taken
        // quickly.
        for (int wait = 0; wait < 5000 && m_nHandOff.load() != 0; ++wait) {
            SleepMs(1);
        }
        m_nRingIndex.store((index + 1) % kRingSize);
    }
    m_nListening.store(0);
    const int socket = m_nListenSocket.exchange(-1);
    vexacore::SocketClose(socket);
    if (local) {
        std::error_code ignored;
        // Takes the socket's file away once the listener is closed; a failure, such as the file
        // being gone already, is ignored.
        std::filesystem::remove(m_localPath, ignored);
    }
    // Has to stay the last access to the object, since the destructor may go on as soon as the
    // count reaches 0.
    m_nServing.fetch_sub(1);
    return 0;
}

void WifiSocketData::NewClientService(WifiSocketData* server, int slot) {
    int socket;
    {
        std::lock_guard<std::mutex> lock(server->m_slotLock);
        socket = server->m_aSockets[slot];
    }
    std::atomic<int32_t>* fileOpenFlag = server->m_pFileOpenFlag.load();
    std::atomic<int32_t>* showWindowFlag = server->m_pShowWindowFlag.load();
    const int32_t timeoutMs = server->m_nClientTimeoutMs.load();
    // Lets the accept loop go on, so everything taken from the slot and the shared pointers must
    // be copied before this.
    server->m_nHandOff.store(0);

    int16_t code = 0;
    std::vector<uint8_t> body;
    const int32_t result = ReadApplicationMessage(socket, timeoutMs, &code, &body);
    // A connection that closed early is not counted here; if it was evicted, the accept loop has
    // counted it already.
    if (result == kAppMessageTooLong) {
        Trace("a body longer than any message is not read; dropped");
        server->m_nDropped.fetch_add(1);
    } else if (result == kAppMessageDeadline) {
        std::fprintf(stderr, "message server: no whole message within %d ms; dropped\n", timeoutMs);
        server->m_nDropped.fetch_add(1);
    }
    if (result == kAppMessageRead) {
        if (code == kAppMessageOpenFile) {
            if (fileOpenFlag == nullptr) {
                Trace("hand-over ignored: this listener takes no files");
            } else if (body.size() < 2 || (body[0] | body[1]) == 0) {
                // A body under two bytes, or one whose first two bytes are both zero, reaches
                // neither the receiver nor the flag.
                Trace("hand-over without a file name ignored");
            } else {
                std::function<void(const std::vector<uint8_t>&)> receiver;
                {
                    std::lock_guard<std::mutex> lock(server->m_slotLock);
                    // Called outside the lock, as a slow receiver would otherwise hold up the
                    // accept loop and the other handlers.
                    receiver = server->m_receiver;
                }
                if (receiver) {
                    receiver(body);
                }
                // Set after the receiver has returned, so whoever sees the flag finds the body
                // already handed over.
                fileOpenFlag->store(1);
            }
        } else if (code == kAppMessageShowWindow && showWindowFlag != nullptr) {
            showWindowFlag->store(1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(server->m_slotLock);
        // Closed under the lock: EndOldestHandler and the destructor shut sockets down by number,
        // and the system may give a closed number to a new connection at once.
        vexacore::SocketClose(socket);
        // After the ring has wrapped, the slot may belong to a later connection and must then be
        // left alone.
        if (server->m_aSockets[slot] == socket) {
            server->m_aSockets[slot] = vexacore::kInvalidSocket;
            server->m_aOrder[slot] = 0;
        }
    }
    server->m_nActiveHandlers.fetch_sub(1);  // last use of the server object
}

// Reads one message, header and then body. The body is empty for any result but kAppMessageRead,
// and the code is not set if the header did not arrive whole.
int32_t ReadApplicationMessage(int socket, int32_t deadlineMs, int16_t* code,
                               std::vector<uint8_t>* body) {
    // One deadline for the whole message, however the peer spaces its bytes.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    uint8_t header[kTcpHeaderSize];
    body->clear();
    ReadResult result = ReadBefore(socket, header, sizeof header, deadline);
    if (result == ReadResult::kDone) {
        *code = static_cast<int16_t>(static_cast<uint16_t>(header[0] | (header[1] << 8)));
        // Lowest byte first: 2C 01 00 00 is 0x012C, a body of 300 bytes.
        const int32_t length = static_cast<int32_t>(
            static_cast<uint32_t>(header[2]) | (static_cast<uint32_t>(header[3]) << 8) |
            (static_cast<uint32_t>(header[4]) << 16) | (static_cast<uint32_t>(header[5]) << 24));
        // Checked before the resize, because the peer chooses this number; FF FF FF FF becomes -1
        // and is refused as well.
        if (length < 0 || length > WifiSocketData::kMaxBodyBytes) {
            return kAppMessageTooLong;
        }
        body->resize(static_cast<std::size_t>(length));
        result = ReadBefore(socket, body->data(), body->size(), deadline);
    }
    if (result == ReadResult::kDeadline) {
        body->clear();
        return kAppMessageDeadline;
    }
    if (result == ReadResult::kClosed) {
        body->clear();
        return kAppMessageClosed;
    }
    return kAppMessageRead;
}

// Returns 1 once the whole message is handed to the socket, which does not tell whether the server
// acted on it. A body above the bound that the reader enforces is not sent at all.
int32_t SendApplicationMessageLocal(const std::filesystem::path& path, int16_t code,
                                    const std::vector<uint8_t>& body) {
    if (body.size() > static_cast<std::size_t>(WifiSocketData::kMaxBodyBytes)) {
        return 0;
    }
    const int socket = vexacore::SocketConnectLocal(path.c_str());
    if (socket == vexacore::kInvalidSocket) {
        return 0;
    }
    // Only a server of this very user is told anything.
    uint32_t listener = 0;
    if (vexacore::SocketPeerUid(socket, &listener) != 1 ||
        listener != static_cast<uint32_t>(::geteuid())) {
        vexacore::SocketClose(socket);
        return 0;
    }
    // With an empty body the data pointer may be null; SendDataPacket returns after the header in
    // that case and does not look at it.
    const int32_t result =
        SendDataPacket(socket, code, nullptr, reinterpret_cast<const char*>(body.data()),
                       static_cast<int32_t>(body.size()));
    vexacore::SocketClose(socket);
    return result == 1 ? 1 : 0;
}

}  // namespace vexacore
