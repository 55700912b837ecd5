/*
 * Wraps stream sockets, both TCP on the loopback address and Unix sockets named by a path, and
 * turns errno into a few return codes. Connecting, listening and accepting give the caller a
 * close-on-exec descriptor to close later, or kInvalidSocket once anything opened on the way is
 * closed again. The two listening functions also report the step that failed through stage: 1 for
 * creating the socket, 2 for the address, 3 for listening, 0 for success.
 */
#include "vexacore/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vexacore {

namespace {

// Port and address are stored in network byte order. The loopback address keeps the socket
// reachable from this machine only.
sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// Returns the number of bytes taken, which can be less than length; the caller sends the rest.
int SocketSend(int socket, const void* data, std::size_t length) {
    if (socket < 0) {
        return kSocketError;
    }
    for (;;) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed raises SIGPIPE, which ends the
        // process by default; with it the call fails and returns kSocketError.
        const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<int>(sent);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kSocketWouldBlock;
        }
        return kSocketError;
    }
}

// MSG_DONTWAIT keeps this from blocking even on a blocking socket, so a caller that wants to wait
// uses SocketWaitReadable first.
int SocketRecv(int socket, void* data, std::size_t length) {
    if (socket < 0) {
        return kSocketError;
    }
    // recv also gives 0 for a zero length, which the code below would take for a closed
    // connection.
    if (length == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::recv(socket, data, length, MSG_DONTWAIT);
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return kSocketClosed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kSocketWouldBlock;
        }
        return kSocketError;
    }
}

// Returns 1 when readable, 0 on timeout and -1 on failure. poll reports hang-ups and errors too,
// so 1 can also mean that the next receive finds the connection closed. A negative timeout waits
// without limit.
int SocketWaitReadable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready >= 0) {
            return ready > 0 ? 1 : 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int SocketSetNonBlocking(int socket, bool nonBlocking) {
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return 0;
    }
    // The other status flags are carried over, since F_SETFL replaces the whole set.
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0 ? 1 : 0;
}

void SocketClose(int socket) {
    if (socket >= 0) {
        ::close(socket);
    }
}

// created, if given, tells a failure to make the socket from a refused connection.
int SocketConnectLoopback(uint16_t port, bool* created) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (created != nullptr) {
        *created = socket >= 0;
    }
    if (socket < 0) {
        return kInvalidSocket;
    }
    const sockaddr_in address = LoopbackAddress(port);
    int result;
    do {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(socket);
        return kInvalidSocket;
    }
    return socket;
}

int SocketListenLoopback(uint16_t port, int backlog, int* stage) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *stage = 1;
        return kInvalidSocket;
    }
    // Without SO_REUSEADDR a connection this listener closed itself keeps the port in TIME_WAIT
    // for a minute, and a program started again meanwhile cannot bind. On Linux SO_REUSEADDR
    // does not let a second socket listen on a port that one listens on already.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in address = LoopbackAddress(port);
    // Port 0 lets the kernel choose a free port, which SocketLocalPort then reports.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *stage = 2;
        ::close(socket);
        return kInvalidSocket;
    }
    if (::listen(socket, backlog) != 0) {
        *stage = 3;
        ::close(socket);
        return kInvalidSocket;
    }
    *stage = 0;
    return socket;
}

// Both a timeout and an error return kInvalidSocket; only failed tells them apart.
int SocketAccept(int listening, int timeoutMs, bool* failed) {
    *failed = false;
    const int ready = SocketWaitReadable(listening, timeoutMs);
    if (ready < 0) {
        *failed = true;
        return kInvalidSocket;
    }
    if (ready == 0) {
        return kInvalidSocket;
    }
    for (;;) {
        const int socket = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0) {
            return socket;
        }
        // A client that gave up while queued says nothing about the listener, so the next
        // connection is tried.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        // On a non-blocking listener the waiting connection may be gone by now, which counts as no
        // connection and not as a failure.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kInvalidSocket;
        }
        *failed = true;
        return kInvalidSocket;
    }
}

namespace {

bool LocalAddress(const char* path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const std::size_t length = path == nullptr ? 0 : std::strlen(path);
    // The path must fit together with its terminator, which the copy below includes.
    if (length == 0 || length >= sizeof address->sun_path) {
        return false;
    }
    std::memcpy(address->sun_path, path, length + 1);
    return true;
}

}  // namespace

// SocketListenLocal also uses this to find out whether a path has a live listener. The send
// timeout set here stays on the returned socket, so a later blocking send can end with
// kSocketWouldBlock after five seconds.
int SocketConnectLocal(const char* path) {
    sockaddr_un address;
    if (!LocalAddress(path, &address)) {
        return kInvalidSocket;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return kInvalidSocket;
    }
    // A local connect waits while the listener's queue is full; never longer than this.
    const timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result;
    do {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(socket);
        return kInvalidSocket;
    }
    return socket;
}

int SocketListenLocal(const char* path, int backlog, int* stage) {
    sockaddr_un address;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *stage = 1;
        return kInvalidSocket;
    }
    if (!LocalAddress(path, &address)) {
        *stage = 2;
        ::close(socket);
        return kInvalidSocket;
    }
    // The socket file takes the process's mask when it is made; it is narrowed to its owner at
    // once, and the message server checks every peer's user as well.
    int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EADDRINUSE only says that the path exists. A trial connection shows whether a listener still
    // answers; if none does and the path is a socket, it is removed and bind is tried once more.
    if (bound != 0 && errno == EADDRINUSE) {
        struct stat info {};
        const int probe = SocketConnectLocal(path);
        if (probe != kInvalidSocket) {
            ::close(probe);  // somebody listens there
        } else if (::lstat(path, &info) == 0 && S_ISSOCK(info.st_mode)) {
            ::unlink(path);  // left behind by a process that ended
            bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
    }
    if (bound != 0 || ::chmod(path, S_IRUSR | S_IWUSR) != 0) {
        // Only a file this call bound is removed; otherwise the path may belong to another
        // listener.
        if (bound == 0) {
            ::unlink(path);
        }
        *stage = 2;
        ::close(socket);
        return kInvalidSocket;
    }
    // Clients cannot connect before listen, so the file mode is already narrowed when the first
    // one gets in.
    if (::listen(socket, backlog) != 0) {
        *stage = 3;
        ::unlink(path);
        ::close(socket);
        return kInvalidSocket;
    }
    *stage = 0;
    return socket;
}

// The kernel records these credentials, so the peer does not supply them itself. On failure uid is
// left untouched.
int SocketPeerUid(int socket, uint32_t* uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return 0;
    }
    *uid = credentials.uid;
    return 1;
}

// Ends traffic both ways and wakes a thread blocked on the socket, but the descriptor stays open
// until SocketClose.
void SocketShutdown(int socket) {
    if (socket >= 0) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

int SocketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0 ? 1 : 0;
}

uint16_t SocketLocalPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

}  // namespace vexacore
