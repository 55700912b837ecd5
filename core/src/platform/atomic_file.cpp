/*
 * Replaces a file's content in one step and reads a file back up to a byte limit. New content goes
 * to a temporary file beside the target, which is synced, closed and then renamed over it, so a
 * reader finds either the old content or the whole new one. Failures return false and put the
 * system's error text in the optional string.
 */
#include "vexacore/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace vexacore {

namespace {

// Reads errno, so callers run it before close or unlink, either of which may overwrite the value.
void SetError(std::string* error, const std::string& what, const std::filesystem::path& path) {
    if (error != nullptr) {
        *error = what + " " + path.string() + ": " + std::strerror(errno);
    }
}

// write may take fewer bytes than asked: if 4 of 10 are taken, the next pass offers the remaining
// 6.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error) {
    std::random_device random;
    // The temporary file shares the target's folder because rename cannot cross file systems. With
    // O_EXCL below, a name already taken fails the open instead of overwriting that file.
    const std::filesystem::path temp =
        path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                              std::to_string(random() & 0xFFFFFF));
    // A new file gets the usual mode under the user's umask; a replaced file keeps the mode and
    // group it had, so a store folder shared with a group stays shared after the rewrite.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetError(error, "cannot create", temp);
        return false;
    }
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
        // A uid of -1 leaves the owner unchanged.
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of that group: the file keeps the user's own group.
        }
    }
    // Synced before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        SetError(error, "cannot write", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        SetError(error, "cannot close", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is durable only once the folder itself is synced.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                   std::size_t maxBytes, std::string* error) {
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(error, "cannot open", path);
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    while (bytes.size() < maxBytes) {
        // With maxBytes 100000 the passes ask for 65536 and then 34464 bytes.
        const std::size_t want = std::min(kChunk, maxBytes - bytes.size());
        const std::size_t old = bytes.size();
        bytes.resize(old + want);
        in.read(reinterpret_cast<char*>(bytes.data() + old), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        bytes.resize(old + got);
        if (got < want) {
            break;
        }
    }
    // Reaching the end of the file sets eof and fail but not bad, so a short file is no error.
    if (in.bad()) {
        SetError(error, "cannot read", path);
        return false;
    }
    return true;
}

}  // namespace vexacore
