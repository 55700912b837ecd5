/*
 * Wraps a connected socket as the link's byte stream. The stream owns the descriptor and Close
 * sets it to -1, which the operations check first, so a call after Close cannot reach a descriptor
 * number the system has since given to something else. The socket-pair variant holds a second
 * descriptor, and its peer methods work on that one directly. The RFCOMM opener connects first and
 * only then gives the socket to a stream.
 */
#include "link/socket_stream.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "vexacore/socket_io.h"

CSocketStream::CSocketStream(int socket) : m_nSocket(socket) {
    if (m_nSocket >= 0) {
        vexacore::SocketSetNonBlocking(m_nSocket, true);
    }
}

CSocketStream::~CSocketStream() {
    Close();
}

// A result of 0 does not tell a quiet peer from one that hung up; Read finds that out.
int CSocketStream::BytesToRead() {
    int waiting = 0;
    if (m_nSocket < 0 || ::ioctl(m_nSocket, FIONREAD, &waiting) != 0) {
        return -1;
    }
    return waiting;
}

int CSocketStream::Read(uint8_t* data, int count, int timeoutMs) {
    if (m_nSocket < 0 || data == nullptr || count <= 0) {
        return m_nSocket < 0 ? -1 : 0;
    }
    // Only a wait result of 0 returns early. Any other result goes on to the receive, which then
    // reports a hang-up or an error.
    if (timeoutMs > 0 && vexacore::SocketWaitReadable(m_nSocket, timeoutMs) == 0) {
        return 0;
    }
    const int n = vexacore::SocketRecv(m_nSocket, data, static_cast<size_t>(count));
    if (n >= 0) {
        return n;
    }
    m_szError = n == vexacore::kSocketClosed ? "the peer closed the connection" : "receive failed";
    return -1;
}

int CSocketStream::Write(const uint8_t* data, int count) {
    if (m_nSocket < 0 || data == nullptr || count <= 0) {
        return -1;
    }
    const int sent = vexacore::SocketSend(m_nSocket, data, static_cast<size_t>(count));
    // After a short send the first bytes are already on their way, so sending the same block again
    // would repeat them.
    if (sent != count) {
        m_szError = sent < 0 ? "send failed" : "short send";
        return -1;
    }
    return count;
}

void CSocketStream::DiscardBuffers() {
    uint8_t chunk[512];
    // The non-blocking socket is what ends this loop once nothing is waiting.
    while (m_nSocket >= 0 && vexacore::SocketRecv(m_nSocket, chunk, sizeof chunk) > 0) {
    }
}

void CSocketStream::Close() {
    if (m_nSocket >= 0) {
        vexacore::SocketClose(m_nSocket);
        m_nSocket = -1;
    }
}

std::unique_ptr<CSocketPairStream> CSocketPairStream::Create() {
    int fds[2] = {-1, -1};
    if (vexacore::SocketPair(fds) != 1) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<CSocketPairStream>(new CSocketPairStream(fds[0], fds[1]));
}

CSocketPairStream::~CSocketPairStream() {
    Close();
    vexacore::SocketClose(m_nPeer);
}

void CSocketPairStream::SendFromPeer(const uint8_t* data, size_t size) const {
    size_t done = 0;
    // A block larger than the socket buffer needs another thread reading the stream meanwhile, or
    // the loop never ends. A send error drops the rest silently.
    while (done < size) {
        const int n = vexacore::SocketSend(m_nPeer, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0) {
            return;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

std::string CSocketPairStream::DrainPeer() const {
    std::string out;
    char chunk[4096];
    for (;;) {
        const int n = vexacore::SocketRecv(m_nPeer, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    return out;
}

void CSocketPairStream::ClosePeer() {
    vexacore::SocketClose(m_nPeer);
    m_nPeer = -1;
}

namespace {

// The kernel's Bluetooth socket address for RFCOMM (family, device address least significant
// byte first, channel).
constexpr int kAfBluetooth = 31;
constexpr int kBtProtoRfcomm = 3;
// The kernel reads this struct as raw bytes, so the order and sizes of the fields must stay as
// they are.
struct RfcommAddress {
    sa_family_t family;
    uint8_t address[6];
    uint8_t channel;
};

}  // namespace

std::unique_ptr<CSocketStream> OpenRfcommStream(uint64_t address, std::string* error) {
    const int s = ::socket(kAfBluetooth, SOCK_STREAM | SOCK_CLOEXEC, kBtProtoRfcomm);
    if (s < 0) {
        if (error != nullptr) {
            *error = std::string("cannot create a Bluetooth socket: ") + std::strerror(errno);
        }
        return nullptr;
    }
    RfcommAddress target{};
    target.family = kAfBluetooth;
    for (int i = 0; i < 6; ++i) {
        // 0xAABBCCDDEEFF gives address[0] = 0xFF and address[5] = 0xAA.
        target.address[i] = static_cast<uint8_t>((address >> (8 * i)) & 0xFF);
    }
    target.channel = 1;
    // The socket is still blocking here, so the calling thread waits until the connection is made
    // or fails.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // The text is built before the socket is closed, because close may change errno.
        if (error != nullptr) {
            *error = std::string("Bluetooth connection failed: ") + std::strerror(errno);
        }
        ::close(s);
        return nullptr;
    }
    return std::make_unique<CSocketStream>(s);
}
