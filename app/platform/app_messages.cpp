#include "platform/app_messages.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#if __has_include("vexacore/message_server.h")
#define QUORVI_LIBRARY_MESSAGE_SERVER 1
#include "vexacore/message_server.h"
#include "vexacore/tcp_messages.h"
#endif

#ifndef QUORVI_LIBRARY_MESSAGE_SERVER
// The stand-in server and sender, until the library's are there.
namespace {

constexpr int kPollStepMs = 100;

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
    }
}

int16_t GetLe16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

sockaddr_in LoopbackAddress(int nPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads one message header from the connection (at most the client time-out) and raises the
// flag of its code.
void ServeClient(int fd, const std::shared_ptr<CAppMessageServer::CShared>& pShared);

}  // namespace
#endif

int ApplicationMessagePort() {
    const char* text = std::getenv("QUORVI_APP_MESSAGE_PORT");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        if (end != nullptr && *end == '\0' && port >= 0 && port < 65536) {
            return static_cast<int>(port);
        }
    }
    return kApplicationMessagePort;
}

int SendAppMessage(int16_t nCode) {
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    const int port = ApplicationMessagePort();
    if (port == kApplicationMessagePort) {
        return SendApplicationMessage(nCode, kServerPortNumber);
    }
    return SendApplicationMessageTo(nCode, static_cast<uint16_t>(port));
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fputs("cannot create socket\n", stderr);
        return 0;
    }
    const sockaddr_in address = LoopbackAddress(ApplicationMessagePort());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return 0;
    }
    std::array<uint8_t, 6> header{};
    PutLe16(header.data(), static_cast<uint16_t>(nCode));
    PutLe32(header.data() + 2, 0);
    std::size_t sent = 0;
    int attempts = 0;
    while (sent < header.size() && attempts < 20) {
        const ssize_t n = ::send(fd, header.data() + sent, header.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else {
            ++attempts;
            ::usleep(100 * 1000);
        }
    }
    ::close(fd);
    return sent == header.size() ? 1 : 0;
#endif
}

struct CAppMessageServer::CShared {
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nClientTimeoutMs{14000};
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    std::mutex m_serverMutex;  // guards m_pServer
    std::unique_ptr<WifiSocketData> m_pServer;
#endif
    std::atomic<int32_t>* m_pFileOpenFlag = nullptr;
    std::atomic<int32_t>* m_pShowWindowFlag = nullptr;
    std::mutex m_mutex;  // guards m_handlers
    struct CHandler {
        std::thread m_thread;
        std::shared_ptr<std::atomic<bool>> m_pDone;
    };
    std::vector<CHandler> m_handlers;
};

CAppMessageServer::CAppMessageServer() : m_pShared(std::make_shared<CShared>()) {}

CAppMessageServer::~CAppMessageServer() {
    Stop();
}

void CAppMessageServer::Start(int nPort, std::atomic<int32_t>* pFileOpenFlag,
                              std::atomic<int32_t>* pShowWindowFlag, int nStartDelayMs) {
    if (m_serverThread.joinable()) {
        return;
    }
    m_pShared->m_pFileOpenFlag = pFileOpenFlag;
    m_pShared->m_pShowWindowFlag = pShowWindowFlag;
    m_serverThread = std::thread([this, nPort, nStartDelayMs] { Serve(nPort, nStartDelayMs); });
}

void CAppMessageServer::SetClientTimeoutMs(int nMs) {
    m_pShared->m_nClientTimeoutMs = nMs;
}

int CAppMessageServer::State() const {
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    if (m_nState.load() == -1) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
    return m_pShared->m_pServer && m_pShared->m_pServer->IsListening() == 1 ? 1 : 0;
#else
    return m_nState.load();
#endif
}

void CAppMessageServer::Stop() {
    m_pShared->m_bStop = true;
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        if (m_pShared->m_pServer) {
            m_pShared->m_pServer->Stop();
        }
    }
#endif
    if (m_serverThread.joinable()) {
        m_serverThread.join();
    }
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    // Waits for the handlers still reading a message.
    std::unique_ptr<WifiSocketData> pServer;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        pServer = std::move(m_pShared->m_pServer);
    }
    pServer.reset();
#endif
    std::vector<CShared::CHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_mutex);
        handlers.swap(m_pShared->m_handlers);
    }
    for (CShared::CHandler& handler : handlers) {
        handler.m_thread.join();
    }
}

void CAppMessageServer::Serve(int nPort, int nStartDelayMs) {
    // The wait before serving, cut short when the program ends first.
    for (int waited = 0; waited < nStartDelayMs && !m_pShared->m_bStop; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pShared->m_bStop) {
        m_nState = -1;
        return;
    }
#ifdef QUORVI_LIBRARY_MESSAGE_SERVER
    WifiSocketData* pServer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        m_pShared->m_pServer = std::make_unique<WifiSocketData>(static_cast<uint16_t>(nPort));
        m_pShared->m_pServer->SetClientTimeoutMs(m_pShared->m_nClientTimeoutMs);
        pServer = m_pShared->m_pServer.get();
        // A Stop that came meanwhile reaches the new server too.
        if (m_pShared->m_bStop) {
            pServer->Stop();
        }
    }
    pServer->StartWifiTCPServer(kServerPortNumber, m_pShared->m_pFileOpenFlag,
                                m_pShared->m_pShowWindowFlag, nullptr, nullptr);
    m_nState = -1;
#else
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fputs("can not create socket\n", stderr);
        m_nState = -1;
        return;
    }
    const sockaddr_in address = LoopbackAddress(nPort);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        std::fputs("error bind failed\n", stderr);
        ::close(listener);
        m_nState = -1;
        return;
    }
    if (::listen(listener, 10) != 0) {
        std::fputs("error listen failed\n", stderr);
        ::close(listener);
        m_nState = -1;
        return;
    }
    m_nState = 1;
    std::fprintf(stderr, "quorvi: message server on port %d\n", nPort);
    std::fflush(stderr);
    while (!m_pShared->m_bStop) {
        pollfd wait{listener, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kPollStepMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            continue;
        }
        const int client =
            ready > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
        if (client < 0) {
            if (ready > 0 && (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)) {
                continue;
            }
            std::fputs("error accept failed\n", stderr);
            break;
        }
        std::lock_guard<std::mutex> lock(m_pShared->m_mutex);
        // Handlers that have finished are joined here, so a long run keeps no dead threads.
        auto& handlers = m_pShared->m_handlers;
        for (auto it = handlers.begin(); it != handlers.end();) {
            if (it->m_pDone->load()) {
                it->m_thread.join();
                it = handlers.erase(it);
            } else {
                ++it;
            }
        }
        auto pDone = std::make_shared<std::atomic<bool>>(false);
        handlers.push_back({std::thread([client, pShared = m_pShared, pDone] {
                                ServeClient(client, pShared);
                                pDone->store(true);
                            }),
                            pDone});
    }
    ::close(listener);
    m_nState = -1;
#endif
}

#ifndef QUORVI_LIBRARY_MESSAGE_SERVER
namespace {

void ServeClient(int fd, const std::shared_ptr<CAppMessageServer::CShared>& pShared) {
    std::array<uint8_t, 6> header{};
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    while (got < header.size() && !pShared->m_bStop) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (waited > pShared->m_nClientTimeoutMs) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kPollStepMs) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, header.data() + got, header.size() - got, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            break;
        }
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    if (got == header.size()) {
        const int16_t code = GetLe16(header.data());
        if (code == kMessageOpenExternFile && pShared->m_pFileOpenFlag != nullptr) {
            pShared->m_pFileOpenFlag->store(1);
        } else if (code == kMessageShowMainWindow && pShared->m_pShowWindowFlag != nullptr) {
            pShared->m_pShowWindowFlag->store(1);
        }
    }
    ::close(fd);
}

}  // namespace
#endif
