// The application message server: a TCP listener on 127.0.0.1:3990 through which a second copy
// of the program hands its request to the running one. One connection carries one TCP message
// of body length 0; the codes 10999 and 10998 raise the file-open and show-window flags that the
// main window's timer polls and moves on to 2 and 3.
//
// The program creates one object, runs StartWifiTCPServer on a thread of its own (it returns
// only when the listener fails or Stop is called) and destroys the object at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class WifiSocketData {
  public:
    static constexpr int kRingSize = 200;
    static constexpr int kBacklog = 10;
    static constexpr int kClientTimeoutMs = 14000;

    // listenPort: 3990 for the program; tests use a port of their own (0 = any free port).
    explicit WifiSocketData(uint16_t listenPort = 3990);
    // Stops the server, ends the running handlers (their connections are shut down, so none
    // waits out its 14 s), waits for them and closes the listening socket.
    ~WifiSocketData();
    WifiSocketData(const WifiSocketData&) = delete;
    WifiSocketData& operator=(const WifiSocketData&) = delete;

    // Registers the cells (any may be null; the two progress cells go to the TCP message reader)
    // and serves until the listener fails or Stop is called; returns 0 then. Prints "can not
    // create socket", "error bind failed", "error listen failed" or "error accept failed" to the
    // error output on the matching failure. The port argument is not used.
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
    // The bound port (useful with listenPort 0).
    uint16_t ListeningPort() const { return m_nBoundPort.load(); }
    // How long a handler waits for its message (14 s in the program; shorter in tests).
    void SetClientTimeoutMs(int32_t ms) { m_nClientTimeoutMs.store(ms); }
    // Connections handed to a handler so far.
    int32_t AcceptedCount() const { return m_nAccepted.load(); }

  private:
    uint16_t m_nListenPort;
    std::atomic<int> m_nListenSocket{-1};
    std::mutex m_slotLock;  // guards closing a ring socket against shutting it down
    int m_aSockets[kRingSize];
    std::atomic<int32_t> m_nRingIndex{0};
    std::atomic<int32_t> m_nHandOff{0};
    std::atomic<int32_t> m_nListening{0};
    std::atomic<uint16_t> m_nBoundPort{0};
    std::atomic<int32_t> m_nClientTimeoutMs{kClientTimeoutMs};
    std::atomic<int32_t> m_nAccepted{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nServing{0};
    std::atomic<int32_t> m_nActiveHandlers{0};
    std::atomic<std::atomic<int32_t>*> m_pFileOpenFlag{nullptr};
    std::atomic<std::atomic<int32_t>*> m_pShowWindowFlag{nullptr};
};
