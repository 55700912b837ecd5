#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "recorder_sim/recorder_sim.h"

namespace recsim {

CPseudoTerminal::~CPseudoTerminal() {
    if (m_nHeldSlave >= 0) {
        ::close(m_nHeldSlave);
    }
    if (m_nMaster >= 0) {
        ::close(m_nMaster);
    }
}

int CPseudoTerminal::Open() {
    m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0) {
        return 0;
    }
    if (::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0) {
        return 0;
    }
    char name[128] = {};
    if (::ptsname_r(m_nMaster, name, sizeof name) != 0) {
        return 0;
    }
    m_szSlave = name;
    // Raw line discipline: bytes pass unchanged, nothing is echoed.
    termios settings{};
    if (::tcgetattr(m_nMaster, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(m_nMaster, TCSANOW, &settings);
    }
    const int flags = ::fcntl(m_nMaster, F_GETFL, 0);
    ::fcntl(m_nMaster, F_SETFL, flags | O_NONBLOCK);
    return 1;
}

void CPseudoTerminal::HoldSlave() {
    if (m_nHeldSlave < 0 && !m_szSlave.empty()) {
        m_nHeldSlave = ::open(m_szSlave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_nHeldSlave >= 0) {
            termios settings{};
            if (::tcgetattr(m_nHeldSlave, &settings) == 0) {
                ::cfmakeraw(&settings);
                ::tcsetattr(m_nHeldSlave, TCSANOW, &settings);
            }
        }
    }
}

int ListenLocal(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int AcceptLocal(int listening, int timeoutMs) {
    pollfd entry{listening, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) {
        return -1;
    }
    return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLocal(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace recsim
