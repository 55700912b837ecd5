/*
 * Loads a table file into the caller's block, and looks after tables on disk around that read. A
 * store can be probed for examination folders when its table is absent, a table can be kept under
 * a second name, and its bytes can go to a backup if they parsed well. The functions share no
 * state, so the caller decides the order.
 */
#include "store/block_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "vexacore/atomic_file.h"
#include "vexacore/messages.h"

namespace vexacore {

namespace store {

bool ReadIntoBlock(const std::filesystem::path& path, uint8_t* block, std::size_t capacity,
                   std::size_t* size, bool* missing) {
    *size = 0;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // An error from the existence check leaves *missing false, so a path that cannot be examined
    // counts as unreadable, not as absent.
    if (missing != nullptr) {
        *missing = !exists && !ec;
    }
    if (block == nullptr || !exists || std::filesystem::is_directory(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(capacity));
    // A file shorter than capacity ends in eof and fail but not in bad, so it is a success and
    // gcount() gives its real length.
    if (in.bad()) {
        return false;
    }
    *size = static_cast<std::size_t>(in.gcount());
    return true;
}

bool HoldsExamFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // At least one character must follow the prefix: "pat7" is looked into, "pat" is not.
        if (name.size() < 4 || name.compare(0, 3, "pat") != 0 || !it->is_directory(ec)) {
            continue;
        }
        std::error_code inner;
        for (std::filesystem::directory_iterator exam(it->path(), inner), examEnd;
             !inner && exam != examEnd; exam.increment(inner)) {
            const std::string examName = exam->path().filename().string();
            if (examName.size() > 2 && examName.compare(0, 2, "ex") == 0 &&
                exam->is_directory(inner)) {
                return true;
            }
        }
    }
    return false;
}

std::filesystem::path KeepAside(const std::filesystem::path& table) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path aside = table;
        aside += ".damaged-" + std::string(stamp) +
                 (attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        // A second name for the same file: link() never replaces an existing file. Where the
        // file system has no links, a copy that replaces nothing.
        if (::link(table.c_str(), aside.c_str()) == 0) {
            return aside;
        }
        // The name is taken, for instance by a table kept in the same second, so the next attempt
        // adds "-1", then "-2", up to "-99".
        if (errno == EEXIST) {
            continue;
        }
        std::error_code ec;
        if (std::filesystem::copy_file(table, aside, std::filesystem::copy_options::none, ec)) {
            return aside;
        }
        // If the name exists after the failed copy, the loop tries the next suffix; if it does
        // not, the copy failed for another reason and the result is empty.
        if (!std::filesystem::exists(aside)) {
            Trace("cannot keep " + table.string() + " aside: " + ec.message());
            return {};
        }
    }
    return {};
}

void BackupIfSound(const std::filesystem::path& tablePath, const std::filesystem::path& backupPath,
                   const std::vector<uint8_t>& asRead, const TableReadResult& read) {
    if (read.nResult != 1 || read.bVersionMismatch) {
        Trace("no backup made of " + tablePath.string() + ": the table is not sound");
        return;
    }
    std::string error;
    // A failed backup is only traced; the caller gets no sign of it and goes on with the table it
    // read.
    if (!WriteFileAtomically(backupPath, asRead, &error)) {
        Trace(error);
    }
}

}  // namespace store

}  // namespace vexacore
