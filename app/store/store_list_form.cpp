/*
 * Shows the stores in a table and lets the user edit a private copy of the list, or pick a copy
 * destination. Each command changes m_stores and then calls Refill, which rebuilds the rows and
 * drops the selection; OnSelectionChanged sets m_nCurrentSlot and the buttons again. The caller's
 * list is not changed here: after acceptance the caller takes the result from Stores or
 * CurrentSlot.
 */
#include "store/store_list_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/store_texts.h"
#include "shell/string_table.h"
#include "store/network_store_form.h"

namespace {
// Limit for each text of a new network store, the same as that of the edits in NetworkStoreForm.
constexpr int kNetworkTextLength = 50;
}

StoreListForm::StoreListForm(const CStoreList& stores, bool bCopyMode, int nSourceSlot,
                             QWidget* parent)
    : QDialog(parent), m_stores(stores), m_bCopyMode(bCopyMode), m_nSourceSlot(nSourceSlot) {
    // OnAddNetwork writes to the entry at index CountStores without growing the list, so all slots
    // must exist from the start.
    if (m_stores.size() < kMaxStores) {
        m_stores.resize(kMaxStores);
    }
    setWindowTitle(Text(196));
    m_pCaption = new QLabel(bCopyMode ? Text(225) : Text(196), this);
    m_pList = new QTreeWidget(this);
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setHeaderLabels({QStringLiteral("ID"), Text(155), Text(197), Text(287)});
    m_pList->setColumnWidth(1, 80);
    m_pList->setColumnWidth(2, 340);
    m_pList->setColumnWidth(3, 80);
    m_pList->header()->setStretchLastSection(false);
    m_pList->setAlternatingRowColors(true);

    m_pAddNewButton = new QPushButton(Text(190), this);
    m_pAddExistingButton = new QPushButton(Text(191), this);
    m_pRemoveButton = new QPushButton(Text(192), this);
    m_pNameButton = new QPushButton(Text(194), this);
    m_pAddNetworkButton = new QPushButton(Text(361), this);
    m_pEditNetworkButton = new QPushButton(Text(383), this);
    m_pOkButton = new QPushButton(QStringLiteral("OK"), this);
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(Text(89), this);

    auto* pSide = new QVBoxLayout;
    for (QPushButton* pButton : {m_pAddNewButton, m_pAddExistingButton, m_pRemoveButton,
                                 m_pNameButton, m_pAddNetworkButton, m_pEditNetworkButton}) {
        pSide->addWidget(pButton);
    }
    pSide->addStretch();
    auto* pMiddle = new QHBoxLayout;
    pMiddle->addWidget(m_pList, 1);
    pMiddle->addLayout(pSide);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pCaption);
    pLayout->addLayout(pMiddle, 1);
    pLayout->addLayout(pButtons);

    // Copy mode only chooses, so the editing commands are hidden and the window is narrower.
    if (bCopyMode) {
        for (QPushButton* pButton : {m_pAddNewButton, m_pAddExistingButton, m_pRemoveButton,
                                     m_pNameButton, m_pAddNetworkButton, m_pEditNetworkButton}) {
            pButton->hide();
        }
        resize(520, 420);
    } else {
        resize(760, 420);
    }

    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &StoreListForm::OnSelectionChanged);
    connect(m_pAddNewButton, &QPushButton::clicked, this, &StoreListForm::OnAddNew);
    connect(m_pAddExistingButton, &QPushButton::clicked, this, &StoreListForm::OnAddExisting);
    connect(m_pRemoveButton, &QPushButton::clicked, this, &StoreListForm::OnRemove);
    connect(m_pNameButton, &QPushButton::clicked, this, &StoreListForm::OnName);
    connect(m_pAddNetworkButton, &QPushButton::clicked, this, &StoreListForm::OnAddNetwork);
    connect(m_pEditNetworkButton, &QPushButton::clicked, this, &StoreListForm::OnEditNetwork);
    connect(m_pOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it fills the list and sets the state of buttons that must already exist.
    Refill();
}

void StoreListForm::Refill() {
    CloseUpSlots(m_stores);
    // Keeps clear() from calling OnSelectionChanged while the rows are half rebuilt. For the same
    // reason the selection and the buttons are reset by hand at the end.
    const QSignalBlocker blocker(m_pList);
    m_pList->clear();
    for (const vexacore::StoreDescription& store : m_stores) {
        if (store.location.empty()) {
            continue;
        }
        auto* pItem = new QTreeWidgetItem(m_pList);
        // Users see numbers from 1, so slot 0 appears as 1; the real slot travels in the user data
        // set below.
        pItem->setText(0, QString::number(store.nSlot + 1));
        pItem->setText(1, ToQString(store.name));
        pItem->setText(2, ToQString(store.location));
        pItem->setToolTip(1, ToQString(store.name));
        pItem->setToolTip(2, ToQString(store.location));
        QString kind = QStringLiteral(" ");
        // The default mark wins over the read-only mark, so a default store shows "*" whatever its
        // kind. Other stores, network ones included, show a blank.
        if (store.nDefault == 1) {
            kind = QStringLiteral("*");
        } else if (store.nKind == vexacore::kStoreKindReadOnly) {
            kind = QStringLiteral("CDROM");
        }
        pItem->setText(3, kind);
        // OnSelectionChanged uses this number as an index into m_stores, so nSlot must equal the
        // entry's position in the list.
        pItem->setData(0, Qt::UserRole, store.nSlot);
    }
    m_pList->resizeColumnToContents(0);
    m_nCurrentSlot = -1;
    const bool bAny = m_pList->topLevelItemCount() > 0;
    // In normal mode OK needs at least one store. In copy mode it stays off until a suitable
    // destination is selected.
    m_pOkButton->setEnabled(!m_bCopyMode && bAny);
    m_pRemoveButton->setEnabled(false);
    m_pNameButton->setEnabled(false);
    m_pEditNetworkButton->setEnabled(false);
}

void StoreListForm::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty()) {
        m_nCurrentSlot = -1;
        // In normal mode the buttons keep their state; the commands check for slot -1 themselves.
        if (m_bCopyMode) {
            m_pOkButton->setEnabled(false);
        }
        return;
    }
    m_nCurrentSlot = selected.first()->data(0, Qt::UserRole).toInt();
    const vexacore::StoreDescription& store = m_stores[static_cast<std::size_t>(m_nCurrentSlot)];
    if (m_bCopyMode) {
        // A copy cannot go back to its source store or onto a read-only one.
        m_pOkButton->setEnabled(m_nCurrentSlot != m_nSourceSlot &&
                                store.nKind != vexacore::kStoreKindReadOnly);
        return;
    }
    m_pAddNewButton->setEnabled(true);
    m_pAddExistingButton->setEnabled(true);
    m_pRemoveButton->setEnabled(true);
    m_pNameButton->setEnabled(true);
    // Only a network store has an address and account to edit.
    m_pEditNetworkButton->setEnabled(store.nKind == vexacore::kStoreKindNetwork);
}

void StoreListForm::AddFolder(int bNewStore) {
    const int nStores = CountStores(m_stores);
    if (nStores >= kMaxStores) {
        FormMessage(this, Text(338));
        return;
    }
    // The result is not needed: after a refusal or Cancel the list is unchanged, and Refill just
    // shows it again without a selection.
    New_Store_Folder(this, bNewStore, m_stores, nStores);
    Refill();
}

void StoreListForm::OnAddNew() {
    AddFolder(1);
}
void StoreListForm::OnAddExisting() {
    AddFolder(0);
}

void StoreListForm::OnRemove() {
    // The slot is public and can be called without the button, so the selection is checked here as
    // well.
    if (m_nCurrentSlot < 0) {
        FormMessage(this, Text(319));
        return;
    }
    // The first store can be renamed but not removed.
    if (m_nCurrentSlot == 0) {
        FormMessage(this, StoreText(EStoreText::kFirstStoreStays));
        return;
    }
    if (!FormQuestion(this, Text(340))) {
        return;
    }
    RemoveStoreSlot(m_stores, m_nCurrentSlot);
    Refill();
}

void StoreListForm::OnName() {
    if (m_nCurrentSlot < 0) {
        FormMessage(this, Text(319));
        return;
    }
    vexacore::StoreDescription& store = m_stores[static_cast<std::size_t>(m_nCurrentSlot)];
    bool bOk = false;
    const QString name = AskStoreName(this, ToQString(store.name), &bOk);
    // The flag is needed because AskStoreName returns an empty string on Cancel, while an empty
    // name confirmed with OK is taken as typed.
    if (bOk) {
        store.name = ToU16(name);
    }
    Refill();
}

void StoreListForm::OnAddNetwork() {
    // The count is also the index of the new entry, which holds only while the used slots lie
    // together from 0. With two stores the new one goes into index 2.
    const int nStores = CountStores(m_stores);
    if (nStores >= kMaxStores) {
        FormMessage(this, Text(338));
        return;
    }
    NetworkStoreForm dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    bool bOk = false;
    QString name =
        AskStoreName(this, Text(187) + QStringLiteral(" ") + QString::number(nStores + 1), &bOk);
    // As with folder stores, cancelling the name does not cancel the store; it gets the plain text
    // without a number. Only Cancel in the address dialog stops the adding.
    if (!bOk) {
        name = Text(187);
    }
    if (nStores >= kMaxStores) {
        FormMessage(this, QStringLiteral("Adding new store is impossible. DB error 7391"));
        return;
    }
    vexacore::StoreDescription& store = m_stores[static_cast<std::size_t>(nStores)];
    store.nSlot = nStores;
    store.nKind = vexacore::kStoreKindNetwork;
    store.location = dialog.Location().substr(0, kNetworkTextLength);
    // The name dialog takes up to 400 characters, but a network store keeps the first 50. The
    // location is at most 21 characters long and is not shortened.
    store.name = ToU16(name).substr(0, kNetworkTextLength);
    store.login = dialog.Login().substr(0, kNetworkTextLength);
    store.password = dialog.Password().substr(0, kNetworkTextLength);
    Refill();
}

void StoreListForm::OnEditNetwork() {
    if (m_nCurrentSlot < 0) {
        FormMessage(this, Text(319));
        return;
    }
    vexacore::StoreDescription& store = m_stores[static_cast<std::size_t>(m_nCurrentSlot)];
    NetworkStoreForm dialog(this);
    // Fills the boxes before the dialog runs, so that the user starts from the stored address and
    // login. Cancel leaves the entry as it was.
    dialog.SetStore(store);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    store.nKind = vexacore::kStoreKindNetwork;
    // No cut is needed here, as the edits already stop at 50 characters. Name and slot number are
    // not touched.
    store.location = dialog.Location();
    store.login = dialog.Login();
    store.password = dialog.Password();
    Refill();
}
