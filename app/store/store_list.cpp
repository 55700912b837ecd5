/*
 * Lets the user pick a store folder and enters it into the store list. New_Store_Folder runs the
 * whole path: folder choice, checks, name, kind, the patient table where one must be made, and
 * last the slot, so a refusal leaves the list untouched. The folder comes from the chooser given
 * to SetFolderChooser, else from the dialog of MakeStoreFolderDialog. StoreListForm uses
 * AskStoreName too, for renaming and for network stores.
 */
#include "store/store_list.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <cstdint>
#include <fstream>
#include <memory>

#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/store_texts.h"
#include "shell/string_table.h"
#include "vexacore/patient_base.h"

namespace {
// Counted in UTF-16 units; it limits the location and also the name typed in AskStoreName.
constexpr std::size_t kMaxLocationLength = 400;

// Holds the one chooser of the program; returning a reference lets SetFolderChooser assign to it.
// It starts empty, which selects the built-in dialog.
CFolderChooser& FolderChooser() {
    static CFolderChooser s_chooser;
    return s_chooser;
}

std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(text);
}

// Gives a folder without a store its patient table: the template of the program's folder when
// there is one, else an empty table. 1 when the folder holds a store afterwards.
int CreateStoreTable(const std::filesystem::path& folder, const std::u16string& location) {
    std::error_code error;
    const std::filesystem::path templ =
        std::filesystem::current_path(error) / "demo" / "dbfile2.dat";
    if (!error && std::filesystem::exists(templ, error)) {
        std::filesystem::copy_file(templ, folder / "dbfile2.dat",
                                   std::filesystem::copy_options::skip_existing, error);
    }
    // Success is judged by what the folder holds now, not by the copy's error code, so a missing
    // template and a failed copy both fall through to the next steps.
    if (FolderHoldsStore(folder) == 1) {
        return 1;
    }
    std::error_code exists;
    if (std::filesystem::exists(folder / "dbfile2.dat", exists)) {
        return 0;  // a table that is there but unreadable is never overwritten
    }
    vexacore::CPatientBaseLocal patients(nullptr, false);
    patients.OpenDB(location, 0);
    return patients.UpdateDBFile() == 1 ? 1 : 0;
}
}  // namespace

void SetFolderChooser(CFolderChooser chooser) {
    FolderChooser() = std::move(chooser);
}

QString AskStoreName(QWidget* parent, const QString& proposal, bool* pOk) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(Text(195));
    dialog.setLabelText(Text(195));
    dialog.setTextValue(proposal);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(Text(89));
    dialog.resize(360, dialog.sizeHint().height());
    // The cut on return keeps the same limit even if no line edit is found here.
    if (auto* pEdit = dialog.findChild<QLineEdit*>()) {
        pEdit->setMaxLength(static_cast<int>(kMaxLocationLength));
    }
    const bool bOk = dialog.exec() == QDialog::Accepted;
    if (pOk != nullptr) {
        *pOk = bOk;
    }
    return bOk ? dialog.textValue().left(static_cast<int>(kMaxLocationLength)) : QString();
}

QFileDialog* MakeStoreFolderDialog(QWidget* parent, const QString& description,
                                   bool bNewFolderButton) {
    auto* pDialog = new QFileDialog(parent, description, QDir::rootPath());
    pDialog->setFileMode(QFileDialog::Directory);
    pDialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The program's own browser, whose new-folder button can be taken away.
    pDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (!bNewFolderButton) {
        pDialog->setOption(QFileDialog::ReadOnly, true);
        // ReadOnly also blocks renaming and deleting inside the browser, which hiding the button
        // alone would not. The button is looked up by Qt's own object name; if it is not found,
        // ReadOnly still applies.
        if (auto* pButton =
                pDialog->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"))) {
            pButton->hide();
        }
    }
    return pDialog;
}

QString StoreOpenFailureText(const vexacore::StoreDescription& store) {
    if (store.nKind == vexacore::kStoreKindNetwork) {
        return Text(289);
    }
    return StoreText(EStoreText::kStoreFolderUnreadable).arg(ToQString(store.location));
}

int New_Store_Folder(QWidget* parent, int bNewStore, CStoreList& stores, int nStores) {
    const QString description = Text(188);
    QString folder;
    if (FolderChooser()) {
        folder = FolderChooser()(parent, description, bNewStore == 1);
    } else {
        // The dialog has a parent, but the unique_ptr deletes it at the end of this branch, so
        // dialogs do not pile up until the parent goes.
        std::unique_ptr<QFileDialog> pDialog(
            MakeStoreFolderDialog(parent, description, bNewStore == 1));
        if (pDialog->exec() == QDialog::Accepted && !pDialog->selectedFiles().isEmpty()) {
            folder = pDialog->selectedFiles().first();
        }
    }
    if (folder.isEmpty()) {
        return 0;
    }
    // Brings the path to one spelling before the comparison below, which is an exact text match:
    // "/data/a/../b/" becomes "/data/b".
    folder = QDir::cleanPath(folder);
    const std::u16string location = ToU16(folder);
    for (const vexacore::StoreDescription& store : stores) {
        if (!store.location.empty() && store.location == location) {
            FormMessage(parent, Text(339));
            return 0;
        }
    }
    const std::filesystem::path path = ToPath(location);
    const bool bHoldsStore = FolderHoldsStore(path) == 1;
    // A new store may go into a folder that already holds one if the user agrees; its table is
    // then kept, as the table is created only when bHoldsStore is false. An existing store must
    // already be there.
    if (bNewStore == 1) {
        if (bHoldsStore && !FormQuestion(parent, Text(341))) {
            return 0;
        }
    } else if (!bHoldsStore) {
        FormMessage(parent, Text(193));
        return 0;
    }
    bool bOk = false;
    QString name =
        AskStoreName(parent, Text(187) + QStringLiteral(" ") + QString::number(nStores + 1), &bOk);
    // Cancel here does not stop the adding: the name falls back to the plain text without a
    // number. With nStores 2 the proposal ends in " 3".
    if (!bOk) {
        name = Text(187);
    }
    if (nStores >= kMaxStores) {
        FormMessage(parent, QStringLiteral("Adding new store is impossible. DB error 7391"));
        return 0;
    }
    int32_t nKind = vexacore::kStoreKindFolder;
    if (IsOnReadOnlyMedium(path) == 1) {
        nKind = vexacore::kStoreKindReadOnly;
    }
    // Slot 0 must not be a read-only store.
    if (nStores == 0 && nKind == vexacore::kStoreKindReadOnly) {
        FormMessage(parent, QStringLiteral("First store cannot be set to CDROM"));
        return 0;
    }
    // The table is written once every refusal is past, so that a refused folder stays as it was.
    if (bNewStore == 1 && !bHoldsStore && CreateStoreTable(path, location) != 1) {
        FormMessage(parent, StoreText(EStoreText::kStoreFolderUnreadable).arg(folder));
        return 0;
    }
    // Grows the list so that index nStores is valid. The reference below is taken afterwards
    // because resizing can move the entries.
    if (static_cast<int>(stores.size()) < kMaxStores) {
        stores.resize(kMaxStores);
    }
    vexacore::StoreDescription& slot = stores[static_cast<std::size_t>(nStores)];
    slot.nSlot = nStores;
    slot.nKind = nKind;
    slot.location = location.substr(0, kMaxLocationLength);
    slot.name = ToU16(name);
    // A folder store has no account, so anything the entry held before is cleared.
    slot.login.clear();
    slot.password.clear();
    return 1;
}
