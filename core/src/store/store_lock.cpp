/*
 * Gives one writer at a time access to a store folder, across the threads of this program and
 * across processes. A CStoreLock first claims the folder's shared entry within the process, then
 * takes flock on the lock file, and its destructor undoes both in reverse. The lock file also
 * holds one generation counter per table, advanced only under the lock, and StampOfFile joins such
 * a counter with file metadata so that two states of a table can be compared.
 */
#include "vexacore/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "vexacore/byte_io.h"

namespace vexacore {

// One entry per store folder and process: the thread that holds the lock, how often it holds
// it, and the lock file while it is held.
struct CStoreLock::Entry {
    // Guards the owner and the count. The file fields are set before the constructor ends and then
    // read by the holder without the mutex.
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int nCount = 0;
    int fd = -1;
    bool bWritable = false;
};

namespace {

constexpr off_t kGenerationOffset = 0;

std::mutex g_registryMutex;
// Weak pointers let an entry go with its last CStoreLock, while locks that overlap in time still
// share one.
std::map<std::string, std::weak_ptr<CStoreLock::Entry>> g_registry;

// Different spellings of a path, such as through a link or "..", must give the same key, or one
// folder would get two entries.
std::string FolderKey(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(folder, ec);
    if (ec) {
        key = std::filesystem::absolute(folder, ec).lexically_normal();
    }
    return key.string();
}

std::shared_ptr<CStoreLock::Entry> EntryOf(const std::filesystem::path& folder) {
    // Lookup and creation happen under one mutex, so two threads cannot each make an entry for the
    // same folder. With separate entries, a nested lock would open the file again and wait for its
    // own flock until the deadline.
    const std::lock_guard<std::mutex> guard(g_registryMutex);
    std::weak_ptr<CStoreLock::Entry>& slot = g_registry[FolderKey(folder)];
    std::shared_ptr<CStoreLock::Entry> entry = slot.lock();
    if (!entry) {
        entry = std::make_shared<CStoreLock::Entry>();
        slot = entry;
    }
    return entry;
}

off_t CounterOffset(StoreTable table) {
    // Each table has 8 bytes: the table with value 2 starts at byte 16.
    return kGenerationOffset + static_cast<off_t>(table) * 8;
}

uint64_t ReadCounter(int fd, StoreTable table) {
    uint8_t bytes[8] = {};
    // A new, empty lock file gives a short read and counts as 0, so the first NextGeneration
    // returns 1.
    if (::pread(fd, bytes, sizeof bytes, CounterOffset(table)) !=
        static_cast<ssize_t>(sizeof bytes)) {
        return 0;
    }
    return LoadU64(bytes);
}

// Opens the lock file, making it when missing. A store folder shared with a group keeps its
// lock file shared too. A lock file that cannot be written (another user's, without group
// rights) still serves for the lock itself.
int OpenLockFile(const std::filesystem::path& folder, bool& writable, std::string& error) {
    const std::filesystem::path path = folder / kStoreLockFileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    writable = fd >= 0;
    // flock needs no write access, so a read-only descriptor can still take the exclusive lock;
    // only the counters cannot be advanced then.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "cannot open the lock file " + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat file {};
    struct stat dir {};
    // Only a file's owner may normally change its mode, hence the user test. The umask may have
    // removed group rights at creation: in a group-writable folder, 0644 becomes 0664.
    if (writable && ::fstat(fd, &file) == 0 && file.st_uid == ::geteuid() &&
        ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP) != 0) {
        (void)::fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
    }
    return fd;
}

}  // namespace

CStoreLock::CStoreLock(const std::filesystem::path& folder, std::chrono::milliseconds wait)
    : m_pEntry(EntryOf(folder)) {
    // One deadline covers both waits, so time spent waiting for another thread is taken from the
    // wait for another process.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Entry& entry = *m_pEntry;
    std::unique_lock<std::mutex> lock(entry.mutex);
    const std::thread::id self = std::this_thread::get_id();
    // A thread that already holds the store only raises the count; waiting for itself would last
    // until the deadline.
    if (entry.nCount > 0 && entry.owner == self) {
        ++entry.nCount;
        m_bHeld = true;
        return;
    }
    if (!entry.released.wait_until(lock, deadline, [&entry] { return entry.nCount == 0; })) {
        m_szError = "another writer of this store holds it in this program";
        return;
    }
    // The thread owns the entry from here; the file lock is taken without the mutex, so that
    // other threads can see the entry taken while this one waits for another process.
    entry.owner = self;
    entry.nCount = 1;
    lock.unlock();
    bool writable = false;
    const int fd = OpenLockFile(folder, writable, m_szError);
    bool locked = false;
    if (fd >= 0) {
        for (;;) {
            // A blocking flock has no time limit, so the lock is tried without blocking every 2
            // ms. The first try comes before the deadline test, so even a wait of 0 gets one
            // attempt.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_szError = std::string("cannot lock the store: ") + std::strerror(errno);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                m_szError = "another program writes to this store";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    lock.lock();
    // The claim on the entry is given back and the waiters are woken, or this process could not
    // lock the folder again while the entry lives.
    if (!locked) {
        if (fd >= 0) {
            ::close(fd);
        }
        entry.nCount = 0;
        entry.owner = std::thread::id();
        lock.unlock();
        entry.released.notify_all();
        return;
    }
    entry.fd = fd;
    entry.bWritable = writable;
    m_bHeld = true;
}

CStoreLock::~CStoreLock() {
    if (!m_bHeld) {
        return;
    }
    Entry& entry = *m_pEntry;
    std::unique_lock<std::mutex> lock(entry.mutex);
    // Only the outermost lock releases the file: with two nested locks, the inner one takes the
    // count from 2 to 1 and the store stays locked.
    if (--entry.nCount > 0) {
        return;
    }
    (void)::flock(entry.fd, LOCK_UN);
    ::close(entry.fd);
    entry.fd = -1;
    entry.owner = std::thread::id();
    lock.unlock();
    entry.released.notify_all();
}

uint64_t CStoreLock::Generation(StoreTable table) const {
    if (!m_bHeld) {
        return 0;
    }
    return ReadCounter(m_pEntry->fd, table);
}

uint64_t CStoreLock::NextGeneration(StoreTable table) {
    if (!m_bHeld || !m_pEntry->bWritable) {
        return 0;
    }
    // Reading, adding and writing are separate steps; the exclusive lock keeps another writer from
    // taking the same number. A result of 0 means that nothing valid was stored.
    const uint64_t next = ReadCounter(m_pEntry->fd, table) + 1;
    uint8_t bytes[8];
    StoreU64(bytes, next);
    if (::pwrite(m_pEntry->fd, bytes, sizeof bytes, CounterOffset(table)) !=
        static_cast<ssize_t>(sizeof bytes)) {
        return 0;
    }
    return next;
}

// Reads without taking the lock, so the value may be out of date on return. It does not create a
// missing file. Closing this descriptor does not end a flock held through another one in the same
// process.
uint64_t ReadStoreGeneration(const std::filesystem::path& folder, StoreTable table) {
    const int fd = ::open((folder / kStoreLockFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const uint64_t value = ReadCounter(fd, table);
    ::close(fd);
    return value;
}

TableStamp StampOfFile(const std::filesystem::path& path, uint64_t generation) {
    TableStamp stamp;
    stamp.nGeneration = generation;
    struct stat file {};
    // A file that cannot be examined gives a stamp with only the generation filled in.
    if (::stat(path.c_str(), &file) != 0) {
        return stamp;
    }
    stamp.bExists = true;
    stamp.nDevice = static_cast<uint64_t>(file.st_dev);
    stamp.nInode = static_cast<uint64_t>(file.st_ino);
    stamp.nSize = static_cast<int64_t>(file.st_size);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    stamp.nModifiedNs =
        static_cast<int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
    // The change time also moves when the modification time is set back by hand, and the inode
    // differs when a new file is renamed into place.
    stamp.nChangedNs =
        static_cast<int64_t>(file.st_ctim.tv_sec) * 1000000000 + file.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace vexacore
