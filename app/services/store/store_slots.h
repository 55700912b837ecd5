// The list of stores the program works with: eight slots, those in use contiguous from slot 0,
// and the helpers that change it. No Qt: the store service, its windows and the command-line
// tool share it.
#pragma once

#include <filesystem>
#include <vector>

#include "vexacore/records.h"

constexpr int kMaxStores = 8;
using CStoreList = std::vector<vexacore::StoreDescription>;

// Eight empty slots numbered 0-7, slot 0 the default.
CStoreList EmptyStoreList();
// Number of slots with a location.
int CountStores(const CStoreList& stores);
// Moves the slots in use down over empty ones, with all their fields; renumbers the slots.
void CloseUpSlots(CStoreList& stores);
// Clears the slot, moves every later slot down one place with all its fields and empties the
// last slot. Slot 0 is never removed: 0 then, else 1.
int RemoveStoreSlot(CStoreList& stores, int nSlot);

// 1 when the folder lies on a medium that cannot be written (a read-only mount, or a folder
// the program may not write): such a store is treated like one on an optical drive.
int IsOnReadOnlyMedium(const std::filesystem::path& folder);
// 1 when the folder holds a store: its dbfile2.dat exists and starts with a uint32 of 2-99.
int FolderHoldsStore(const std::filesystem::path& folder);
