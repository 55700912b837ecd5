// Reading a store file into its record block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vexacore/table_file.h"

namespace vexacore::store {

// Reads at most capacity bytes of the file into block; *size is the number read. false when the
// file cannot be opened or read.
bool ReadIntoBlock(const std::filesystem::path& path, uint8_t* block, std::size_t capacity,
                   std::size_t* size);

// The weekly backup of a table: the bytes as read are copied over the backup file, but only when
// the whole table read cleanly as the current version, so a damaged table never replaces the last
// good backup.
void BackupIfSound(const std::filesystem::path& tablePath, const std::filesystem::path& backupPath,
                   const std::vector<uint8_t>& asRead, const TableReadResult& read);

}  // namespace vexacore::store
