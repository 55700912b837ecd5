/*
 * Guards changes to one table file that several writers may replace. A stamp taken before each
 * read records which state of the file the list in memory came from. BeginChange takes the store
 * lock and has the list read again if the stamp no longer fits, EndChange keeps or drops the lock,
 * and Write replaces the file, renews the stamp and lets the lock go.
 */
#include "vexacore/table_binding.h"

#include <system_error>
#include <utility>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/messages.h"

namespace vexacore {

CTableBinding::CTableBinding(const std::u16string& location, const char* tableName,
                             const char* backupName, StoreTable table, std::size_t blockSize,
                             const char* what)
    : m_location(location),
      m_tableName(tableName),
      m_backupName(backupName),
      m_table(table),
      m_nBlockSize(blockSize),
      m_what(what) {}

// Gives up a change without writing it. The stamp stays, as it still describes the last read.
void CTableBinding::Release() {
    m_pHold.reset();
    m_bChangePending = false;
}

void CTableBinding::Close() {
    Release();
    m_stamp = {};
}

uint64_t CTableBinding::Generation() const {
    return m_pHold ? m_pHold->Generation(m_table) : ReadStoreGeneration(Folder(), m_table);
}

// Must run before the file's bytes are read: a replacement in between then leaves an old stamp,
// which BeginChange notices. Stamped afterwards, the old list would pass as current.
void CTableBinding::StampBeforeRead(const std::filesystem::path& path) {
    m_stamp = StampOfFile(path, Generation());
}

// Returns true when the list may be changed, with the lock held. The reload callback returns true
// when it fails.
bool CTableBinding::BeginChange(bool refused, const std::string& refusal,
                                const std::function<bool()>& reload) {
    if (refused) {
        Trace(std::string("the ") + m_what + " table is not changed: " + refusal);
        return false;
    }
    if (m_location.empty()) {
        Trace(std::string("no store is open: the ") + m_what + " table is not changed");
        return false;
    }
    if (m_pHold) {
        return true;  // a change is under way: the lock is held and the list is current
    }
    auto hold = std::make_unique<CStoreLock>(Folder());
    if (!hold->Held()) {
        Trace(std::string("the ") + m_what + " table is not changed: " + hold->Error());
        return false;
    }
    // Compared only once the lock is held, since another writer could still replace the table
    // before that.
    const TableStamp now = StampOfFile(TablePath(), hold->Generation(m_table));
    // Set before reload runs, so that a stamp taken during it gets its generation from this lock.
    m_pHold = std::move(hold);
    if (now != m_stamp) {
        // Another writer replaced the table since it was read: the change is made on its list.
        Trace(TablePath().string() + " changed on disk; read again");
        if (reload()) {
            m_pHold.reset();
            return false;
        }
    }
    return true;
}

// A change that came to nothing drops the lock only if no earlier one awaits writing: after
// EndChange(true), a further BeginChange and EndChange(false) leave it held.
void CTableBinding::EndChange(bool changed) {
    if (changed) {
        m_bChangePending = true;
    } else if (!m_bChangePending) {
        m_pHold.reset();
    }
}

bool CTableBinding::BackupSound(const std::function<bool(std::vector<uint8_t>)>& sound) const {
    std::vector<uint8_t> bytes;
    return ReadFileBytes(BackupPath(), bytes, m_nBlockSize) && sound(std::move(bytes));
}

bool CTableBinding::RestoreBackup(const std::function<bool(std::vector<uint8_t>)>& sound) {
    if (m_location.empty()) {
        return false;
    }
    CStoreLock hold{Folder()};
    std::vector<uint8_t> backup;
    // The check reads a copy: the bytes put in place are those of the file.
    if (!hold.Held() || !ReadFileBytes(BackupPath(), backup, m_nBlockSize) || !sound(backup)) {
        Trace("the backup " + BackupPath().string() + " is not put in place");
        return false;
    }
    std::error_code ec;
    // The present table is kept aside first; if that fails, nothing is overwritten.
    if (std::filesystem::exists(TablePath(), ec) && store::KeepAside(TablePath()).empty()) {
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(TablePath(), backup, &error)) {
        Trace(error);
        return false;
    }
    // The new generation makes stamps taken earlier differ, so their holders read the table again.
    // The stamp here is not renewed either, so the next BeginChange reloads.
    hold.NextGeneration(m_table);
    Release();
    return true;
}

bool CTableBinding::Write(std::span<const uint8_t> image) {
    // The lock goes once the table is written (or the write failed).
    const std::unique_ptr<CStoreLock> hold = std::move(m_pHold);
    m_bChangePending = false;
    std::string error;
    if (!WriteFileAtomically(TablePath(), image, &error)) {
        Trace(error);
        return false;
    }
    uint64_t generation = hold ? hold->NextGeneration(m_table) : 0;
    // With no new generation to be had, the stamp uses the present one.
    if (generation == 0) {
        generation = hold ? hold->Generation(m_table) : ReadStoreGeneration(Folder(), m_table);
    }
    // Renewed while any lock is still held, so that the next BeginChange does not take this write
    // for another writer's.
    m_stamp = StampOfFile(TablePath(), generation);
    return true;
}

}  // namespace vexacore
