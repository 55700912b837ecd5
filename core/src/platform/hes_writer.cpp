// The HES file writer over POSIX files: an exclusive lock while the file grows, and the sample
// count written only after the samples are synced.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vexacore/byte_io.h"
#include "vexacore/hes_file.h"

namespace vexacore {

namespace {

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

CHesFileWriter::~CHesFileWriter() {
    if (m_nFd >= 0) {
        ::close(m_nFd);
    }
}

int CHesFileWriter::Create(const std::filesystem::path& path, const uint8_t* header,
                           std::string* error) {
    if (m_nFd >= 0 || header == nullptr) {
        SetError(error, "writer already open or no header");
        return 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create " + path.string() + ": " + std::strerror(errno));
        return 0;
    }
    // Held exclusively while recording: a second writer fails instead of interleaving.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        SetError(error, path.string() + " is in use: " + std::strerror(errno));
        ::close(fd);
        return 0;
    }
    // The count stays 0 until samples are on disk to back it.
    uint8_t first[kHesHeaderSize];
    std::memcpy(first, header, sizeof(first));
    StoreI32(first + hes::kSampleCount, 0);
    if (!WriteAll(fd, first, kHesHeaderSize)) {
        SetError(error, "cannot write the header: " + std::string(std::strerror(errno)));
        ::close(fd);
        return 0;
    }
    m_nFd = fd;
    m_nSamples = 0;
    return 1;
}

int CHesFileWriter::AppendFrames(const int16_t* frames, int count) {
    if (m_nFd < 0 || frames == nullptr || count < 0) {
        return 0;
    }
    if (count > kHesMaxSamples - m_nSamples) {
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * kHesFrameBytes);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * kHesLeads; ++i) {
        StoreI16(bytes.data() + i * 2, frames[i]);
    }
    if (!WriteAll(m_nFd, bytes.data(), bytes.size())) {
        return 0;
    }
    m_nSamples += count;
    return 1;
}

int CHesFileWriter::UpdateCount() {
    if (m_nFd < 0) {
        return 0;
    }
    uint8_t count[4];
    StoreI32(count, m_nSamples);
    if (::fdatasync(m_nFd) != 0) {
        return 0;
    }
    return ::pwrite(m_nFd, count, sizeof(count), hes::kSampleCount) ==
                   static_cast<ssize_t>(sizeof(count))
               ? 1
               : 0;
}

int CHesFileWriter::Finish(std::string* error) {
    if (m_nFd < 0) {
        SetError(error, "writer not open");
        return 0;
    }
    uint8_t count[4];
    StoreI32(count, m_nSamples);
    // The samples reach the disk before the count that covers them. The four bytes lie inside
    // one 512-byte block, which the disk writes whole: the old count or the new one survives.
    bool ok = ::fdatasync(m_nFd) == 0;
    ok = ok && ::pwrite(m_nFd, count, sizeof(count), hes::kSampleCount) ==
                   static_cast<ssize_t>(sizeof(count));
    ok = ok && ::fdatasync(m_nFd) == 0;
    if (!ok) {
        SetError(error, "cannot complete the file: " + std::string(std::strerror(errno)));
    }
    if (::close(m_nFd) != 0) {
        ok = false;
    }
    m_nFd = -1;
    return ok ? 1 : 0;
}

}  // namespace vexacore
