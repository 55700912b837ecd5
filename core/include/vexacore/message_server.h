// The application message server, through which a second copy of the program hands its request
// to the running one. It listens either on a TCP port of 127.0.0.1 (3990 for the program) or on
// a local stream socket that only its own user can reach (ListenOnLocalSocket). One connection
// carries one TCP message; the codes 10999 and 10998 raise the file-open and show-window flags
// that the main window's timer polls and moves on to 2 and 3.
//
// A hand-over (10999) carries the file's name in its body, as UTF-16 little-endian units; one
// without a name is ignored with a trace. Each connection has one deadline for its whole message
// (14 s): a peer that trickles its bytes is dropped when it runs out, whatever the gaps. At most
// kMaxHandlers connections are served at once; a connection beyond them ends the oldest one, so
// a flood of silent connections holds a fixed number of threads and a fresh request is served.
//
// The program creates one object, runs StartWifiTCPServer on a thread of its own (it returns
// only when the listener fails or Stop is called) and destroys the object at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vexacore {

class WifiSocketData {
  public:
    static constexpr int kRingSize = 200;
    static constexpr int kBacklog = 10;
    static constexpr int kClientTimeoutMs = 14000;
    static constexpr int kMaxHandlers = 16;
    // The longest body read: the 5,000-byte message buffer less the header. A longer one is not
    // read at all.
    static constexpr int32_t kMaxBodyBytes = 5000 - 6;

    // listenPort: 3990 for the program; tests use a port of their own (0 = any free port).
    explicit WifiSocketData(uint16_t listenPort = 3990);
    // Stops the server, ends the running handlers (their connections are shut down, so none
    // waits out its 14 s), waits for them and closes the listening socket.
    ~WifiSocketData();
    WifiSocketData(const WifiSocketData&) = delete;
    WifiSocketData& operator=(const WifiSocketData&) = delete;

    // Listen on a local stream socket at path instead of the TCP port (call before
    // StartWifiTCPServer). The socket file is its owner's only, and a connection from a process
    // of another user is refused; the file is removed when the server ends.
    void ListenOnLocalSocket(const std::filesystem::path& path);

    // Receives the body of each hand-over that names a file (called on a handler thread just
    // before the file-open flag is raised). Set before StartWifiTCPServer.
    void SetHandOverReceiver(std::function<void(const std::vector<uint8_t>&)> receiver);

    // Registers the cells (any may be null; the two progress cells go to the TCP message reader)
    // and serves until the listener fails or Stop is called; returns 0 then. Prints "can not
    // create socket", "error bind failed", "error listen failed" or "error accept failed" to the
    // error output on the matching failure. The port argument is not used. With a null
    // fileOpenFlag, hand-overs are ignored with a trace.
    int32_t StartWifiTCPServer(int32_t port, std::atomic<int32_t>* fileOpenFlag,
                               std::atomic<int32_t>* showWindowFlag,
                               std::atomic<int32_t>* progressCell1,
                               std::atomic<int32_t>* progressCell2);

    // The handler of one accepted connection, run on its own thread: takes the socket from its
    // ring slot, clears the hand-off flag, reads one message and raises the matching flag. The
    // slot is handed over explicitly, so a handler that starts late never takes another's socket.
    static void NewClientService(WifiSocketData* server, int slot);

    // Ends the accept loop from another thread (also done by the destructor).
    void Stop();

    // 1 once the listener is bound (set before the first accept), so a caller can wait for it.
    int32_t IsListening() const { return m_nListening.load(); }
    // The bound port (useful with listenPort 0); 0 on a local socket.
    uint16_t ListeningPort() const { return m_nBoundPort.load(); }
    // The deadline of a whole message (14 s in the program; shorter in tests).
    void SetClientTimeoutMs(int32_t ms) { m_nClientTimeoutMs.store(ms); }
    // Connections handed to a handler so far.
    int32_t AcceptedCount() const { return m_nAccepted.load(); }
    // Handlers running now, and the most that ever ran at once.
    int32_t ActiveHandlers() const { return m_nActiveHandlers.load(); }
    int32_t MostHandlers() const { return m_nMostHandlers.load(); }
    // Connections dropped so far: at the deadline, with a body too long, ended for a newer one,
    // or from another user.
    int32_t DroppedCount() const { return m_nDropped.load(); }

  private:
    // Ends the oldest running handler's connection; false when none holds one.
    bool EndOldestHandler();

    uint16_t m_nListenPort;
    std::filesystem::path m_localPath;  // empty: TCP
    std::atomic<int> m_nListenSocket{-1};
    std::mutex m_slotLock;  // guards the ring (sockets and their order) and the receiver
    int m_aSockets[kRingSize];
    uint64_t m_aOrder[kRingSize] = {};  // accept number of the connection in each slot
    uint64_t m_nNextOrder = 1;
    std::function<void(const std::vector<uint8_t>&)> m_receiver;
    std::atomic<int32_t> m_nRingIndex{0};
    std::atomic<int32_t> m_nHandOff{0};
    std::atomic<int32_t> m_nListening{0};
    std::atomic<uint16_t> m_nBoundPort{0};
    std::atomic<int32_t> m_nClientTimeoutMs{kClientTimeoutMs};
    std::atomic<int32_t> m_nAccepted{0};
    std::atomic<int32_t> m_nDropped{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nServing{0};
    std::atomic<int32_t> m_nActiveHandlers{0};
    std::atomic<int32_t> m_nMostHandlers{0};
    std::atomic<std::atomic<int32_t>*> m_pFileOpenFlag{nullptr};
    std::atomic<std::atomic<int32_t>*> m_pShowWindowFlag{nullptr};
};

// Results of ReadApplicationMessage.
constexpr int32_t kAppMessageRead = 1;      // *code and *body hold the message
constexpr int32_t kAppMessageDeadline = 0;  // no whole message before the deadline
constexpr int32_t kAppMessageClosed = -1;   // the peer closed or the connection broke first
constexpr int32_t kAppMessageTooLong = -2;  // a negative length or a body over kMaxBodyBytes;
                                            // the body is not read
// Reads one message (header and body) from a connected socket, all of it before the deadline
// (milliseconds from the call), whatever the gaps between its bytes.
int32_t ReadApplicationMessage(int socket, int32_t deadlineMs, int16_t* code,
                               std::vector<uint8_t>* body);

// Sends one application message with a body (may be empty) to the server on the local socket at
// path. 1 when it was delivered, 0 when nobody of this user listens there or sending failed.
int32_t SendApplicationMessageLocal(const std::filesystem::path& path, int16_t code,
                                    const std::vector<uint8_t>& body);

}  // namespace vexacore
