// Choosing a store folder and naming a store; the list of stores itself and the helpers that
// change it are in services/store/store_slots.h.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "services/store/store_slots.h"
#include "vexacore/records.h"

class QFileDialog;
class QWidget;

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
QString StoreOpenFailureText(const vexacore::StoreDescription& store);
