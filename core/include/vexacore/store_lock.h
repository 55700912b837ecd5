// Writers of one folder store exclude each other: two workstations on a shared folder, two users
// of one machine, the program and the command-line tool, or two threads of one program. A writer
// holds the store's lock across reading, changing and replacing a table; readers take no lock
// (every table is replaced atomically, so a reader always sees a whole table).
//
// The lock is an advisory lock (flock) on the file dblock.dat in the store folder, taken by the
// first holder in a process and counted for further holds of the same thread, so that the
// patient and examination databases of one store can hold it together. The lock file also keeps
// one change counter per table, raised by every write made under the lock: a writer whose
// table was read before the counter last moved reads the table again before changing it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vexacore {

inline constexpr char kStoreLockFileName[] = "dblock.dat";

// How long a writer waits for another writer of the same store before it gives up.
constexpr std::chrono::milliseconds kStoreLockWait{15000};

// The two tables whose change counters the lock file keeps.
enum class StoreTable { Patients = 0, Exams = 1 };

class CStoreLock {
  public:
    // Takes the lock of the store in folder, waiting at most `wait`. Held() tells whether it
    // was taken; Error() says why not.
    explicit CStoreLock(const std::filesystem::path& folder,
                        std::chrono::milliseconds wait = kStoreLockWait);
    ~CStoreLock();
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

    bool Held() const { return m_bHeld; }
    const std::string& Error() const { return m_szError; }

    // The change counter of a table (0 when none was ever raised).
    uint64_t Generation(StoreTable table) const;
    // Raises the counter after a write of the table; returns the new value.
    uint64_t NextGeneration(StoreTable table);

    struct Entry;

  private:
    std::shared_ptr<Entry> m_pEntry;
    bool m_bHeld = false;
    std::string m_szError;
};

// The change counter of a table as the lock file holds it now, read without the lock (0 when
// there is no lock file). A reader takes it before it reads the table.
uint64_t ReadStoreGeneration(const std::filesystem::path& folder, StoreTable table);

// What a table file looked like when it was last read or written: a writer compares it with the
// file before changing anything and reads the table again when they differ.
struct TableStamp {
    bool bExists = false;
    uint64_t nDevice = 0;
    uint64_t nInode = 0;
    int64_t nSize = 0;
    int64_t nModifiedNs = 0;
    int64_t nChangedNs = 0;
    uint64_t nGeneration = 0;  // the table's change counter in the lock file

    bool operator==(const TableStamp&) const = default;
};

// The stamp of the file at path now, with the given change counter.
TableStamp StampOfFile(const std::filesystem::path& path, uint64_t generation);

}  // namespace vexacore
