// Reading a store file into its record block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vexacore/table_file.h"

namespace vexacore {

namespace store {

// Reads at most capacity bytes of the file into block; *size is the number read. false when the
// file cannot be opened or read; *missing then tells whether it does not exist.
bool ReadIntoBlock(const std::filesystem::path& path, uint8_t* block, std::size_t capacity,
                   std::size_t* size, bool* missing = nullptr);

// true when the store folder holds a patient folder with an examination folder in it (a store
// whose tables are missing is then not a new store).
bool HoldsExamFolders(const std::filesystem::path& folder);

// Keeps a refused table under a second name, <name>.damaged-<UTC time>, never over another file,
// before anything replaces it. Returns that name, empty when it could not be made.
std::filesystem::path KeepAside(const std::filesystem::path& table);

// The weekly backup of a table: the bytes as read are copied over the backup file, but only when
// the whole table read cleanly as the current version, so a damaged table never replaces the last
// good backup.
void BackupIfSound(const std::filesystem::path& tablePath, const std::filesystem::path& backupPath,
                   const std::vector<uint8_t>& asRead, const TableReadResult& read);

}  // namespace store

}  // namespace vexacore
