/*
 * Drives a serial port through a non-blocking descriptor and uses poll to limit how long reads and
 * writes wait. Open comes first; when it fails the descriptor is -1, which the other methods
 * check. An error text stays until a later failure replaces it, even across a successful Open.
 */
#include "link/termios_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

CTermiosStream::~CTermiosStream() {
    Close();
}

int CTermiosStream::Open(const std::string& path) {
    Close();
    // O_NOCTTY keeps the port from becoming the program's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier.
    m_nFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_nFd < 0) {
        m_szError = path + ": " + std::strerror(errno);
        return 0;
    }
    termios settings{};
    if (::tcgetattr(m_nFd, &settings) != 0) {
        m_szError = path + ": not a serial port";
        Close();
        return 0;
    }
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(m_nFd, TCSANOW, &settings);
    return 1;
}

int CTermiosStream::BytesToRead() {
    int waiting = 0;
    if (m_nFd < 0 || ::ioctl(m_nFd, FIONREAD, &waiting) != 0) {
        return -1;
    }
    return waiting;
}

int CTermiosStream::Read(uint8_t* data, int count, int timeoutMs) {
    if (m_nFd < 0) {
        return -1;
    }
    pollfd entry{m_nFd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs > 0 ? timeoutMs : 0);
    if (ready == 0) {
        return 0;
    }
    // A failed poll also arrives here, and the result of the read then decides.
    const ssize_t n = ::read(m_nFd, data, static_cast<size_t>(count));
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            return 0;
        }
        m_szError = std::strerror(errno);
        return -1;
    }
    return static_cast<int>(n);
}

int CTermiosStream::Write(const uint8_t* data, int count) {
    if (m_nFd < 0) {
        return -1;
    }
    int done = 0;
    // The time limit applies to each wait, not to the whole block: a port that keeps taking a few
    // bytes may need longer than kWriteTimeoutMs in total.
    while (done < count) {
        const ssize_t n = ::write(m_nFd, data + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_szError = std::strerror(errno);
            return -1;
        }
        pollfd entry{m_nFd, POLLOUT, 0};
        if (::poll(&entry, 1, kWriteTimeoutMs) <= 0) {
            m_szError = "write time-out";
            return -1;
        }
    }
    return count;
}

void CTermiosStream::DiscardBuffers() {
    if (m_nFd >= 0) {
        ::tcflush(m_nFd, TCIOFLUSH);
    }
}

void CTermiosStream::Close() {
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}
