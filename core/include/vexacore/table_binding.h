// What the two table files of a folder store share, whichever table it is: the file and its
// weekly backup in the store folder, the store lock held from the first change of the list until
// the table is written, the stamp of the table as last read or written (a table another writer
// replaced meanwhile is read again before it is changed), the check and restoring of the backup,
// and the atomic write. The patient and examination bases each hold one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexacore/store_lock.h"

namespace vexacore {

class CTableBinding {
  public:
    // The store folder (the base's location, read at each use), the table's file and backup
    // names in it, which counter of the store lock it raises, the largest table it reads, and
    // what it is called in traces ("patient").
    CTableBinding(const std::u16string& location, const char* tableName, const char* backupName,
                  StoreTable table, std::size_t blockSize, const char* what);
    CTableBinding(const CTableBinding&) = delete;
    CTableBinding& operator=(const CTableBinding&) = delete;

    std::filesystem::path Folder() const { return std::filesystem::path(m_location); }
    std::filesystem::path TablePath() const { return Folder() / m_tableName; }
    std::filesystem::path BackupPath() const { return Folder() / m_backupName; }

    // Lets the lock go and forgets a pending change.
    void Release();
    // Release, and forgets the stamp: the table is closed.
    void Close();
    // Takes the stamp of the file about to be read. Taken before the bytes are read, so that a
    // table replaced in between reads as changed at the next change, never as unchanged.
    void StampBeforeRead(const std::filesystem::path& path);

    // Before a change of the list: false when it must not be made (the table was refused, no
    // store is open, the lock cannot be had, or the table read again was refused). reload reads
    // the table again when another writer replaced it and returns whether it is now refused.
    bool BeginChange(bool refused, const std::string& refusal, const std::function<bool()>& reload);
    // After a change was tried: the lock stays until the write when the list changed.
    void EndChange(bool changed);

    // true when the weekly backup exists and sound() accepts its bytes.
    bool BackupSound(const std::function<bool(std::vector<uint8_t>)>& sound) const;
    // Puts a sound backup in place of the table under the lock, keeping the table it replaces
    // beside it (<name>.damaged-<time>). true when it is in place; the caller reads it then.
    bool RestoreBackup(const std::function<bool(std::vector<uint8_t>)>& sound);

    // Writes the image over the table atomically, under the lock BeginChange took (the lock goes
    // whatever the outcome), and raises the table's counter. false when it could not be written.
    // The caller has called BeginChange.
    bool Write(std::span<const uint8_t> image);
    // Gives up the lock of a write that was not made (the image did not fit).
    void AbandonWrite() { Release(); }

    // The lock's counter of this table: the held lock's, else the one on disk.
    uint64_t Generation() const;

  private:
    const std::u16string& m_location;
    const char* m_tableName;
    const char* m_backupName;
    StoreTable m_table;
    std::size_t m_nBlockSize;
    const char* m_what;
    std::unique_ptr<CStoreLock> m_pHold;  // held from the first change to the write
    bool m_bChangePending = false;
    TableStamp m_stamp;  // the table as last read or written
};

}  // namespace vexacore
