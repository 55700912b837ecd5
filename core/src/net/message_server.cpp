#include "vexacore/message_server.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The accept loop looks at the stop request this often while no client connects.
constexpr int kAcceptSliceMs = 200;

}  // namespace

WifiSocketData::WifiSocketData(uint16_t listenPort) : m_nListenPort(listenPort) {
    for (int& socket : m_aSockets) {
        socket = vexacore::kInvalidSocket;
    }
}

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
    const int socket = m_nListenSocket.exchange(-1);
    vexacore::SocketClose(socket);
}

void WifiSocketData::Stop() {
    m_bStop.store(true);
    vexacore::SocketShutdown(m_nListenSocket.load());
}

int32_t WifiSocketData::StartWifiTCPServer(int32_t /*port*/, std::atomic<int32_t>* fileOpenFlag,
                                           std::atomic<int32_t>* showWindowFlag,
                                           std::atomic<int32_t>* progressCell1,
                                           std::atomic<int32_t>* progressCell2) {
    m_nServing.fetch_add(1);
    m_pFileOpenFlag.store(fileOpenFlag);
    m_pShowWindowFlag.store(showWindowFlag);
    SetTCPProgressCells(progressCell1, progressCell2);
    m_nRingIndex.store(0);

    int stage = 0;
    const int listening = vexacore::SocketListenLoopback(m_nListenPort, kBacklog, &stage);
    if (listening == vexacore::kInvalidSocket) {
        static const char* const kTexts[] = {"", "can not create socket", "error bind failed",
                                             "error listen failed"};
        std::fprintf(stderr, "%s\n", kTexts[stage]);
        m_nServing.fetch_sub(1);
        return 0;
    }
    m_nListenSocket.store(listening);
    m_nBoundPort.store(vexacore::SocketLocalPort(listening));
    m_nListening.store(1);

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
        vexacore::SocketSetNonBlocking(client, true);
        const int index = m_nRingIndex.load();
        {
            std::lock_guard<std::mutex> lock(m_slotLock);
            // A handler still running 200 connections later keeps its own copy of the socket.
            m_aSockets[index] = client;
        }
        m_nHandOff.store(1);
        m_nActiveHandlers.fetch_add(1);
        m_nAccepted.fetch_add(1);
        std::thread(&WifiSocketData::NewClientService, this, index).detach();
        for (int wait = 0; wait < 100 && m_nHandOff.load() != 0; ++wait) {
            SleepMs(50);
        }
        m_nRingIndex.store((index + 1) % kRingSize);
    }
    m_nListening.store(0);
    const int socket = m_nListenSocket.exchange(-1);
    vexacore::SocketClose(socket);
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
    server->m_nHandOff.store(0);

    char buffer[5000];
    int16_t code = 0;
    int32_t length = 0;
    const int32_t result = ReadPacketData(socket, buffer, sizeof buffer, &code, &length, timeoutMs);
    if (result == 1) {
        if (code == kAppMessageOpenFile && fileOpenFlag != nullptr) {
            fileOpenFlag->store(1);
        } else if (code == kAppMessageShowWindow && showWindowFlag != nullptr) {
            showWindowFlag->store(1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(server->m_slotLock);
        vexacore::SocketClose(socket);
        if (server->m_aSockets[slot] == socket) {
            server->m_aSockets[slot] = vexacore::kInvalidSocket;
        }
    }
    server->m_nActiveHandlers.fetch_sub(1);  // last use of the server object
}
