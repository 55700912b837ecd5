#include "store/store_list.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <cstdint>
#include <fstream>

#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/string_table.h"

namespace {
constexpr std::size_t kMaxLocationLength = 400;

CFolderChooser& FolderChooser() {
    static CFolderChooser s_chooser;
    return s_chooser;
}

std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(text);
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
    if (auto* pEdit = dialog.findChild<QLineEdit*>()) {
        pEdit->setMaxLength(static_cast<int>(kMaxLocationLength));
    }
    const bool bOk = dialog.exec() == QDialog::Accepted;
    if (pOk != nullptr) {
        *pOk = bOk;
    }
    return bOk ? dialog.textValue().left(static_cast<int>(kMaxLocationLength)) : QString();
}

int New_Store_Folder(QWidget* parent, int bNewStore, CStoreList& stores, int nStores) {
    const QString description = Text(188);
    QString folder;
    if (FolderChooser()) {
        folder = FolderChooser()(parent, description, bNewStore == 1);
    } else {
        QFileDialog::Options options = QFileDialog::ShowDirsOnly;
        folder = QFileDialog::getExistingDirectory(parent, description, QDir::rootPath(), options);
    }
    if (folder.isEmpty()) {
        return 0;
    }
    folder = QDir::cleanPath(folder);
    const std::u16string location = ToU16(folder);
    for (const StoreDescription& store : stores) {
        if (!store.location.empty() && store.location == location) {
            FormMessage(parent, Text(339));
            return 0;
        }
    }
    const std::filesystem::path path = ToPath(location);
    const bool bHoldsStore = FolderHoldsStore(path) == 1;
    if (bNewStore == 1) {
        if (!bHoldsStore) {
            // A store without the template gets its table at the first change.
            std::error_code error;
            const std::filesystem::path templ =
                std::filesystem::current_path(error) / "demo" / "dbfile2.dat";
            if (!error && std::filesystem::exists(templ, error)) {
                std::filesystem::copy_file(templ, path / "dbfile2.dat",
                                           std::filesystem::copy_options::skip_existing, error);
            }
        } else if (!FormQuestion(parent, Text(341))) {
            return 0;
        }
    } else if (!bHoldsStore) {
        FormMessage(parent, Text(193));
        return 0;
    }
    bool bOk = false;
    QString name =
        AskStoreName(parent, Text(187) + QStringLiteral(" ") + QString::number(nStores + 1), &bOk);
    if (!bOk) {
        name = Text(187);
    }
    if (nStores >= kMaxStores) {
        FormMessage(parent, QStringLiteral("Adding new store is impossible. DB error 7391"));
        return 0;
    }
    int32_t nKind = kStoreKindFolder;
    if (IsOnReadOnlyMedium(path) == 1) {
        nKind = kStoreKindReadOnly;
    }
    if (nStores == 0 && nKind == kStoreKindReadOnly) {
        FormMessage(parent, QStringLiteral("First store cannot be set to CDROM"));
        return 0;
    }
    if (static_cast<int>(stores.size()) < kMaxStores) {
        stores.resize(kMaxStores);
    }
    StoreDescription& slot = stores[static_cast<std::size_t>(nStores)];
    slot.nSlot = nStores;
    slot.nKind = nKind;
    slot.location = location.substr(0, kMaxLocationLength);
    slot.name = ToU16(name);
    slot.login.clear();
    slot.password.clear();
    return 1;
}
