// Reading a store file into its record block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vexacore::store {

// Reads at most capacity bytes of the file into block; *size is the number read. false when the
// file cannot be opened or read.
bool ReadIntoBlock(const std::filesystem::path& path, uint8_t* block, std::size_t capacity,
                   std::size_t* size);

}  // namespace vexacore::store
