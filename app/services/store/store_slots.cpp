/*
 * Keeps the list of configured stores in order and examines folders that may hold one. A slot with
 * an empty location is free, and the functions that move stores renumber them so that nSlot
 * matches the index. The default flag belongs to the first slot, not to the store in it. The
 * folder checks work on the file system alone and do not touch the list.
 */
#include "services/store/store_slots.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "vexacore/byte_io.h"

CStoreList EmptyStoreList() {
    CStoreList stores(kMaxStores);
    for (int i = 0; i < kMaxStores; ++i) {
        stores[static_cast<std::size_t>(i)].nSlot = i;
        stores[static_cast<std::size_t>(i)].nDefault = i == 0 ? 1 : 0;
    }
    return stores;
}

int CountStores(const CStoreList& stores) {
    int nCount = 0;
    for (const vexacore::StoreDescription& store : stores) {
        if (!store.location.empty()) {
            ++nCount;
        }
    }
    return nCount;
}

// Stores keep their relative order: those in slots 0, 2 and 3 end up in 0, 1 and 2. A list longer
// than kMaxStores keeps its length, so no store is lost.
void CloseUpSlots(CStoreList& stores) {
    CStoreList used;
    for (const vexacore::StoreDescription& store : stores) {
        if (!store.location.empty()) {
            used.push_back(store);
        }
    }
    CStoreList result = EmptyStoreList();
    result.resize(std::max<std::size_t>(stores.size(), kMaxStores));
    for (std::size_t i = 0; i < used.size() && i < result.size(); ++i) {
        // Saved because the assignment overwrites the whole entry, including the flag that must
        // stay with the slot.
        const int32_t nDefault = result[i].nDefault;
        result[i] = used[i];
        result[i].nSlot = static_cast<int32_t>(i);
        result[i].nDefault = nDefault;
    }
    stores = std::move(result);
}

// Slot 0 cannot be removed. Removing slot 2 moves slot 3 into 2, slot 4 into 3 and so on, and then
// clears the last slot.
int RemoveStoreSlot(CStoreList& stores, int nSlot) {
    if (nSlot <= 0 || nSlot >= static_cast<int>(stores.size())) {
        return 0;
    }
    for (std::size_t i = static_cast<std::size_t>(nSlot); i + 1 < stores.size(); ++i) {
        const int32_t nDefault = stores[i].nDefault;
        stores[i] = stores[i + 1];
        stores[i].nSlot = static_cast<int32_t>(i);
        stores[i].nDefault = nDefault;
    }
    vexacore::StoreDescription& last = stores.back();
    last = vexacore::StoreDescription();
    last.nSlot = static_cast<int32_t>(stores.size() - 1);
    return 1;
}

// A folder that does not exist gives 0, as it fails the F_OK test too.
int IsOnReadOnlyMedium(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0) {
        return 1;
    }
    // Permissions count too; the superuser passes them, so only a read-only mount counts then.
    return ::access(folder.c_str(), W_OK) != 0 && ::access(folder.c_str(), F_OK) == 0 ? 1 : 0;
}

int FolderHoldsStore(const std::filesystem::path& folder) {
    std::ifstream file(folder / "dbfile2.dat", std::ios::binary);
    if (!file) {
        return 0;
    }
    // Only the first number of the file is looked at, and a file shorter than four bytes is no
    // store. A first number of 2 or 99 is accepted, 1 or 100 is not.
    uint8_t bytes[4] = {};
    if (!file.read(reinterpret_cast<char*>(bytes), 4)) {
        return 0;
    }
    const uint32_t nFirst = vexacore::LoadU32(bytes);
    return nFirst >= 2 && nFirst <= 99 ? 1 : 0;
}
