// The program's side of the application messages between two copies of the program: the
// message server of the running copy and the sender of a second copy, both on the library's
// message server (vexacore/message_server.h).
//
// A message is the 6-byte TCP message header (16-bit code, 32-bit body length, little-endian)
// and its body. 10999 hands a file over: its body is the file's path as UTF-16 little-endian
// units (hand_over_file.h). 10998 brings the main window to the front (no body).
//
// Two copies talk over a local socket beside the single-instance lock (AppMessageSocketPath()),
// so a request reaches only the copy of the same user and the same profile, never a copy of
// another profile or another user of the machine. The TCP port 127.0.0.1:3990 is still served
// for outside peers that bring the window to the front with 10998; a hand-over that comes that
// way is ignored, as anyone on the machine can reach the port. A second copy of another profile
// finds the port taken and serves its local socket only.
//
// Tests that run beside a real copy set the environment variable QUORVI_APP_MESSAGE_PORT to
// another port for the TCP listener (0: any free port); nothing else should set it.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

constexpr int16_t kMessageOpenExternFile = 10999;
constexpr int16_t kMessageShowMainWindow = 10998;
constexpr int kApplicationMessagePort = 3990;
// The number the main window hands to the server and the sender; neither uses it.
constexpr int kServerPortNumber = 3970;

// 3990, or the test port of QUORVI_APP_MESSAGE_PORT (0-65535).
int ApplicationMessagePort();
// The local socket of this user's copy on this profile: beside the single-instance lock, or,
// when that path is too long for a socket address, in the user's runtime folder under a name
// made from it.
QString AppMessageSocketPath();

// Sends one message without a body to the running copy of this profile: 1 when it was
// delivered, 0 on any failure.
int SendAppMessage(int16_t nCode);
// Hands the file's path (at most 1,000 UTF-16 units) over to the running copy of this profile:
// 1 when it was delivered.
int SendHandOver(const QString& path);

// The path of the last hand-over received, cut to its first 250 units, and forgotten; empty when
// none came since the last call. The server stores it just before it raises the file-open flag.
QString TakeHandedOverFile();
// Stores a received path as the server does (the main window's tests).
void PostHandedOverFile(const QString& path);

// The message server of the running copy. Start() runs the server on its own thread: after a
// 1,000 ms wait it listens on the local socket (and on the TCP port, on a second thread) and
// serves until the program ends; each connection gets a short handler thread that reads one
// message (at most 14 s for the whole of it) and raises the flag of its code.
class CAppMessageServer {
  public:
    CAppMessageServer();
    ~CAppMessageServer();  // stops accepting and joins every thread
    CAppMessageServer(const CAppMessageServer&) = delete;
    CAppMessageServer& operator=(const CAppMessageServer&) = delete;

    // nPort: the TCP port (-1: none); the cells the handlers raise; nStartDelayMs: the wait
    // before listening.
    void Start(int nPort, std::atomic<int32_t>* pFileOpenFlag,
               std::atomic<int32_t>* pShowWindowFlag, int nStartDelayMs = 1000);
    void Stop();
    // The local socket: 1 while listening, 0 before, -1 when the server ended (it could not
    // listen, or accepting failed).
    int State() const;
    // The TCP listener in the same terms.
    int TcpState() const;
    // The deadline of a whole message: 14,000 ms unless a test shortens it. Set it before Start.
    void SetClientTimeoutMs(int nMs);

    struct CShared;  // what the server threads share

  private:
    void Serve(int nPort, int nStartDelayMs);

    std::shared_ptr<CShared> m_pShared;
    std::thread m_serverThread;
    std::thread m_tcpThread;
    std::atomic<int> m_nState{0};
    std::atomic<int> m_nTcpState{0};
};
