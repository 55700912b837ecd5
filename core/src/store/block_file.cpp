#include "store/block_file.h"

#include <fstream>

#include "vexacore/atomic_file.h"
#include "vexacore/messages.h"

namespace vexacore::store {

bool ReadIntoBlock(const std::filesystem::path& path, uint8_t* block, std::size_t capacity,
                   std::size_t* size) {
    *size = 0;
    std::error_code ec;
    if (block == nullptr || std::filesystem::is_directory(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(capacity));
    if (in.bad()) {
        return false;
    }
    *size = static_cast<std::size_t>(in.gcount());
    return true;
}

void BackupIfSound(const std::filesystem::path& tablePath, const std::filesystem::path& backupPath,
                   const std::vector<uint8_t>& asRead, const TableReadResult& read) {
    if (read.nResult != 1 || read.bVersionMismatch) {
        Trace("no backup made of " + tablePath.string() + ": the table is not sound");
        return;
    }
    std::string error;
    if (!WriteFileAtomically(backupPath, asRead, &error)) {
        Trace(error);
    }
}

}  // namespace vexacore::store
