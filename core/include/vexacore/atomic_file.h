// Files that hold user data are replaced atomically: the new bytes go to a temporary file in
// the same folder, which is flushed, synced and renamed over the old one, and the folder is
// synced. A crash or a full disk at any moment leaves either the old file or the new one whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vexacore {

// true when the file now holds exactly these bytes; on false the old file is untouched and
// error (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);

// Reads at most maxBytes of the file; false when it cannot be opened or read.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                   std::size_t maxBytes = SIZE_MAX, std::string* error = nullptr);

}  // namespace vexacore
