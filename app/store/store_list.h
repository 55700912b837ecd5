// The list of stores: eight slots, those in use contiguous from slot 0, and the helpers that
// change it and choose a store folder.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "vexacore/records.h"

class QFileDialog;
class QWidget;

constexpr int kMaxStores = 8;
using CStoreList = std::vector<StoreDescription>;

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

// The folder browser used to choose a store folder: returns the chosen folder or an empty
// string for Cancel. Tests replace it; an empty function restores the browser.
using CFolderChooser =
    std::function<QString(QWidget* parent, const QString& description, bool bNewFolderButton)>;
void SetFolderChooser(CFolderChooser chooser);
// The browser itself, not yet shown: folders only, starting at the root; it offers a new-folder
// button only when bNewFolderButton is set. The caller owns it.
QFileDialog* MakeStoreFolderDialog(QWidget* parent, const QString& description,
                                   bool bNewFolderButton);

// The store name dialog (title "Set store name:"): the text typed (at most 400 characters),
// or *pOk false on Cancel.
QString AskStoreName(QWidget* parent, const QString& proposal, bool* pOk);

// Chooses a folder for a new (bNewStore 1) or existing (0) store and enters it into slot
// nStores with the name the user gives: 1 when entered, 0 when refused or cancelled. The
// template table of the program's folder (demo/dbfile2.dat) is copied into a new store.
// A new store in a folder without one gets its patient table at once (the template, else an
// empty table), so that it opens like any other store at the next start.
int New_Store_Folder(QWidget* parent, int bNewStore, CStoreList& stores, int nStores);

// The message for a store that could not be opened: the server text for a network store, the
// folder text naming the folder for a folder store.
QString StoreOpenFailureText(const StoreDescription& store);
