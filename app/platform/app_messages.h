// The program's side of the application messages between two copies of the program: the
// server thread of the running copy and the sender of a second copy. When the library provides
// the message server (vexacore/message_server.h: WifiSocketData, SendApplicationMessage), these
// run on it; until then a small server of the same protocol stands in.
//
// A message is the 6-byte TCP message header (16-bit code, 32-bit body length, little-endian)
// with an empty body, on the loopback address, port 3990. 10999: open the file named in
// open_temp_file.txt; 10998: bring the main window to the front.
//
// The port is fixed by the protocol. Tests that run beside a real copy set the environment
// variable QUORVI_APP_MESSAGE_PORT to another port (0: any free port, which no second copy can
// reach); nothing else should set it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

constexpr int16_t kMessageOpenExternFile = 10999;
constexpr int16_t kMessageShowMainWindow = 10998;
constexpr int kApplicationMessagePort = 3990;
// The number the main window hands to the server and the sender; neither uses it.
constexpr int kServerPortNumber = 3970;

// 3990, or the test port of QUORVI_APP_MESSAGE_PORT (0-65535).
int ApplicationMessagePort();

// Sends one message to the running copy: 1 when it was delivered, 0 on any failure.
int SendAppMessage(int16_t nCode);

// The message server of the running copy. Start() runs the server on its own thread: after a
// 1,000 ms wait it binds 127.0.0.1 and serves until the program ends; each connection gets a
// short handler thread that reads one message (at most 14 s) and raises the flag of its code.
// In a second copy the bind fails and the thread ends ("error bind failed" on the error output).
class CAppMessageServer {
  public:
    CAppMessageServer();
    ~CAppMessageServer();  // stops accepting and joins every thread
    CAppMessageServer(const CAppMessageServer&) = delete;
    CAppMessageServer& operator=(const CAppMessageServer&) = delete;

    // The cells the handlers raise; nStartDelayMs: the wait before binding.
    void Start(int nPort, std::atomic<int32_t>* pFileOpenFlag,
               std::atomic<int32_t>* pShowWindowFlag, int nStartDelayMs = 1000);
    void Stop();
    // 1 while listening, 0 before, -1 when the server ended (bind, listen or accept failed).
    int State() const;
    // How long a handler waits for its message: 14,000 ms unless a test shortens it. Set it
    // before Start.
    void SetClientTimeoutMs(int nMs);

    struct CShared;  // what the server thread and its handlers share

  private:
    void Serve(int nPort, int nStartDelayMs);

    std::shared_ptr<CShared> m_pShared;
    std::thread m_serverThread;
    std::atomic<int> m_nState{0};
};
