// Choosing a store folder and naming a store; the list of stores itself and the helpers that
// change it are in services/store/store_slots.h.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "services/store/store_slots.h"
#include "vexacore/records.h"

class QWidget;

// The folder browser used to choose a store folder: returns the chosen folder or an empty
// string for Cancel. Tests replace it; an empty function restores the browser.
using CFolderChooser =
    std::function<QString(QWidget* parent, const QString& description, bool bNewFolderButton)>;
void SetFolderChooser(CFolderChooser chooser);

// The store name dialog (title "Set store name:"): the text typed (at most 400 characters),
// or *pOk false on Cancel.
QString AskStoreName(QWidget* parent, const QString& proposal, bool* pOk);

// Chooses a folder for a new (bNewStore 1) or existing (0) store and enters it into slot
// nStores with the name the user gives: 1 when entered, 0 when refused or cancelled. The
// template table of the program's folder (demo/dbfile2.dat) is copied into a new store.
int New_Store_Folder(QWidget* parent, int bNewStore, CStoreList& stores, int nStores);
