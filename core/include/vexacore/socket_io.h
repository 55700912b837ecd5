// Thin wrappers over the operating system's stream sockets, shared by the TCP message routines,
// the message server and the recorder link's socket transport. Every call is non-throwing and
// reports with a small integer; no call blocks longer than its time-out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacore {

constexpr int kInvalidSocket = -1;

// Results of SocketSend / SocketRecv besides a byte count.
constexpr int kSocketWouldBlock = 0;  // nothing could be moved right now
constexpr int kSocketError = -1;      // the call failed (the connection is broken)
constexpr int kSocketClosed = -2;     // SocketRecv only: the peer closed its side

// Sends up to length bytes without raising SIGPIPE; returns the count sent, kSocketWouldBlock
// or kSocketError.
int SocketSend(int socket, const void* data, std::size_t length);
// Receives up to length bytes without waiting, also on a blocking socket; returns the count,
// kSocketWouldBlock, kSocketClosed or kSocketError.
int SocketRecv(int socket, void* data, std::size_t length);
// Waits up to timeoutMs for the socket to become readable; 1 readable, 0 time-out, -1 error.
int SocketWaitReadable(int socket, int timeoutMs);
int SocketSetNonBlocking(int socket, bool nonBlocking);
void SocketClose(int socket);

// A TCP socket connected to 127.0.0.1:port, blocking; kInvalidSocket when the socket cannot be
// created or the connection is refused. *created tells the two apart when given.
int SocketConnectLoopback(uint16_t port, bool* created = nullptr);
// A TCP socket bound to 127.0.0.1:port and listening. On failure returns kInvalidSocket and sets
// *stage to 1 (socket), 2 (bind) or 3 (listen). SO_REUSEADDR is set, so connections the
// listener closed itself (TIME_WAIT) never keep it from binding again; a second listener on the
// same port is still refused (no SO_REUSEPORT).
int SocketListenLoopback(uint16_t port, int backlog, int* stage);

// A local stream socket (AF_UNIX) at path, listening, readable and writable by its owner only.
// A socket file that nobody listens on any more (left by a process that ended) is replaced; one
// that a process still listens on is not: the bind fails. Stages as for SocketListenLoopback;
// a path longer than the address can hold fails at stage 2.
int SocketListenLocal(const char* path, int backlog, int* stage);
// A local stream socket connected to path, blocking (sends and the connect itself give up
// after 5 s); kInvalidSocket when nobody listens there.
int SocketConnectLocal(const char* path);
// The user id of the process at the other end of a local socket (for a connected socket, the
// process that listens). 1 with *uid set, 0 when it cannot be told (not a local socket).
int SocketPeerUid(int socket, uint32_t* uid);
// Accepts one connection, waiting at most timeoutMs (-1: no limit). Returns the new socket,
// kInvalidSocket on time-out (with *failed = false) or failure (*failed = true).
int SocketAccept(int listening, int timeoutMs, bool* failed);
// Wakes a thread waiting in SocketAccept on this socket (shuts the socket down).
void SocketShutdown(int socket);

// A connected pair of local stream sockets (tests, the in-process recorder simulation).
int SocketPair(int fds[2]);

// The port a listening socket is bound to, 0 on failure.
uint16_t SocketLocalPort(int socket);

}  // namespace vexacore
