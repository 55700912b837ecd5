/*
 * Passes short messages between copies of the program. The senders and the server work out the
 * same local socket path from the lock file's path, which is how they meet. The server class runs
 * the local listener on one thread and the optional TCP listener on a second one started by the
 * first. A received file path waits in a locked global until the program takes it, while the flags
 * given to Start signal that a message came. Stop sets the stop flag, stops the listeners, joins
 * the threads and only then destroys the servers.
 */
#include "platform/app_messages.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/app_paths.h"
#include "platform/hand_over_file.h"
#include "vexacore/message_server.h"
#include "vexacore/tcp_messages.h"

namespace {

// The longest path a local socket address holds, less its terminator.
constexpr qsizetype kLongestSocketPath = 107;

std::mutex g_handOverLock;  // guards g_szHandedOver
QString g_szHandedOver;

std::filesystem::path SocketPath() {
    return std::filesystem::path(QFile::encodeName(AppMessageSocketPath()).toStdString());
}

}  // namespace

int ApplicationMessagePort() {
    const char* text = std::getenv("QUORVI_APP_MESSAGE_PORT");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        // The whole text must be a number in range: "4000x" and "70000" both fall back to the
        // default port, while "0" is accepted.
        if (end != nullptr && *end == '\0' && port >= 0 && port < 65536) {
            return static_cast<int>(port);
        }
    }
    return kApplicationMessagePort;
}

QString AppMessageSocketPath() {
    const QString lock = LockFilePath();
    const QString beside = lock + QStringLiteral(".socket");
    // The limit counts encoded bytes, not characters. The suffix takes 7 of the 107, so a lock
    // path of up to 100 bytes keeps its socket beside it.
    if (QFile::encodeName(beside).size() <= kLongestSocketPath) {
        return beside;
    }
    // Qt makes the runtime folder its user's only (mode 0700) when it has to create it.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    // Hashing the lock path gives each profile its own name of fixed length: the part added to the
    // runtime folder is 45 bytes however long the profile's path is.
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(lock), QCryptographicHash::Sha256).toHex();
    return QDir::cleanPath(runtime) + QStringLiteral("/QUORVIPCBASE-") +
           QString::fromLatin1(digest.left(24)) + QStringLiteral(".socket");
}

int SendAppMessage(int16_t nCode) {
    return vexacore::SendApplicationMessageLocal(SocketPath(), nCode, {});
}

int SendHandOver(const QString& path) {
    // The view only borrows the string's UTF-16 units, and its length counts units, so a character
    // outside the basic plane counts as two.
    const std::vector<uint8_t> body = EncodeHandOverText(std::u16string_view(
        reinterpret_cast<const char16_t*>(path.utf16()), static_cast<std::size_t>(path.size())));
    return vexacore::SendApplicationMessageLocal(SocketPath(), kMessageOpenExternFile, body);
}

QString TakeHandedOverFile() {
    std::lock_guard<std::mutex> lock(g_handOverLock);
    QString path;
    // Taking and clearing are one step under the lock, so a path that arrives at the same moment
    // is either returned now or kept for the next call.
    path.swap(g_szHandedOver);
    return path;
}

void PostHandedOverFile(const QString& path) {
    std::lock_guard<std::mutex> lock(g_handOverLock);
    // A new path replaces one that has not been taken yet; there is no queue.
    g_szHandedOver = path.left(static_cast<qsizetype>(kHandOverReadUnits));
}

// The two flag pointers belong to the caller of Start and must stay valid until Stop has returned.
struct CAppMessageServer::CShared {
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nClientTimeoutMs{vexacore::WifiSocketData::kClientTimeoutMs};
    std::mutex m_serverMutex;  // guards the two servers
    std::unique_ptr<vexacore::WifiSocketData> m_pLocal;
    std::unique_ptr<vexacore::WifiSocketData> m_pTcp;
    std::atomic<int32_t>* m_pFileOpenFlag = nullptr;
    std::atomic<int32_t>* m_pShowWindowFlag = nullptr;
};

CAppMessageServer::CAppMessageServer() : m_pShared(std::make_shared<CShared>()) {}

CAppMessageServer::~CAppMessageServer() {
    Stop();
}

void CAppMessageServer::Start(int nPort, std::atomic<int32_t>* pFileOpenFlag,
                              std::atomic<int32_t>* pShowWindowFlag, int nStartDelayMs) {
    // A thread that has already ended is still joinable, so a second Start does nothing even after
    // the server gave up by itself.
    if (m_serverThread.joinable()) {
        return;
    }
    // Set before the thread is created, so the server threads can read the pointers without a
    // lock.
    m_pShared->m_pFileOpenFlag = pFileOpenFlag;
    m_pShared->m_pShowWindowFlag = pShowWindowFlag;
    m_serverThread = std::thread([this, nPort, nStartDelayMs] { Serve(nPort, nStartDelayMs); });
}

void CAppMessageServer::SetClientTimeoutMs(int nMs) {
    m_pShared->m_nClientTimeoutMs = nMs;
}

int CAppMessageServer::State() const {
    if (m_nState.load() == -1) {
        return -1;
    }
    // The lock is needed because Serve creates the servers and Stop moves them away on other
    // threads. Before Serve has created it the pointer is null, which gives 0.
    std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
    return m_pShared->m_pLocal && m_pShared->m_pLocal->IsListening() == 1 ? 1 : 0;
}

int CAppMessageServer::TcpState() const {
    if (m_nTcpState.load() == -1) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
    return m_pShared->m_pTcp && m_pShared->m_pTcp->IsListening() == 1 ? 1 : 0;
}

void CAppMessageServer::Stop() {
    // The flag must be set before the lock is taken. Either the servers exist and are stopped
    // below, or Serve creates them later and finds the flag set. Nothing clears the flag, so a
    // Start after Stop ends at once with both states at -1.
    m_pShared->m_bStop = true;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        for (vexacore::WifiSocketData* pServer :
             {m_pShared->m_pLocal.get(), m_pShared->m_pTcp.get()}) {
            if (pServer != nullptr) {
                pServer->Stop();
            }
        }
    }
    // This thread is joined first because it is the one that assigns m_tcpThread; after the join
    // that member no longer changes.
    if (m_serverThread.joinable()) {
        m_serverThread.join();
    }
    if (m_tcpThread.joinable()) {
        m_tcpThread.join();
    }
    // Waits for the handlers still reading a message.
    std::unique_ptr<vexacore::WifiSocketData> pLocal;
    std::unique_ptr<vexacore::WifiSocketData> pTcp;
    {
        // The servers are only moved out under the lock. They are destroyed when the function
        // returns, with the lock free, so State and TcpState are not held up meanwhile.
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        pLocal = std::move(m_pShared->m_pLocal);
        pTcp = std::move(m_pShared->m_pTcp);
    }
}

void CAppMessageServer::Serve(int nPort, int nStartDelayMs) {
    // The wait before serving, cut short when the program ends first.
    for (int waited = 0; waited < nStartDelayMs && !m_pShared->m_bStop; waited += 10) {
        // Short steps let Stop end the wait within about 10 ms instead of the full delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pShared->m_bStop) {
        m_nState = -1;
        m_nTcpState = -1;
        return;
    }
    // These plain pointers are used after the lock is released. They stay valid because Stop
    // destroys the servers only after joining both threads.
    vexacore::WifiSocketData* pLocal = nullptr;
    vexacore::WifiSocketData* pTcp = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_serverMutex);
        m_pShared->m_pLocal = std::make_unique<vexacore::WifiSocketData>();
        pLocal = m_pShared->m_pLocal.get();
        pLocal->ListenOnLocalSocket(SocketPath());
        pLocal->SetClientTimeoutMs(m_pShared->m_nClientTimeoutMs);
        // Only the local server gets a receiver for handed-over files.
        pLocal->SetHandOverReceiver([](const std::vector<uint8_t>& body) {
            const std::u16string name = DecodeHandOverText(std::span<const uint8_t>(body));
            PostHandedOverFile(
                QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
        });
        if (nPort >= 0) {
            m_pShared->m_pTcp =
                std::make_unique<vexacore::WifiSocketData>(static_cast<uint16_t>(nPort));
            pTcp = m_pShared->m_pTcp.get();
            pTcp->SetClientTimeoutMs(m_pShared->m_nClientTimeoutMs);
        }
        // A Stop that came meanwhile reaches the new servers too.
        if (m_pShared->m_bStop) {
            pLocal->Stop();
            if (pTcp != nullptr) {
                pTcp->Stop();
            }
        }
    }
    if (pTcp != nullptr) {
        // Outside peers only bring the window to the front: no file-open flag here.
        m_tcpThread = std::thread([this, pTcp] {
            pTcp->StartWifiTCPServer(kServerPortNumber, nullptr, m_pShared->m_pShowWindowFlag,
                                     nullptr, nullptr);
            m_nTcpState = -1;
        });
    } else {
        // Without a TCP port the state is the same -1 as for a listener that has ended.
        m_nTcpState = -1;
    }
    std::fprintf(stderr, "quorvi: message server on %s\n", SocketPath().c_str());
    std::fflush(stderr);
    // Serves on this thread until the server ends, whether through Stop or a failure; State
    // reports -1 from then on.
    pLocal->StartWifiTCPServer(kServerPortNumber, m_pShared->m_pFileOpenFlag,
                               m_pShared->m_pShowWindowFlag, nullptr, nullptr);
    m_nState = -1;
}
