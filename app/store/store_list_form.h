// The store list dialog: the stores in use with their names, folders and kinds. In normal mode
// it adds, removes and renames stores on a copy of the list; in copy mode it chooses the
// destination store of an examination copy.
#pragma once

#include <QDialog>

#include "store/store_list.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class StoreListForm : public QDialog {
    Q_OBJECT
  public:
    // bCopyMode: choose a destination other than nSourceSlot and other than read-only stores.
    StoreListForm(const CStoreList& stores, bool bCopyMode, int nSourceSlot,
                  QWidget* parent = nullptr);

    // The edited copy of the list.
    const CStoreList& Stores() const { return m_stores; }
    // The selected slot, -1 when none.
    int CurrentSlot() const { return m_nCurrentSlot; }

    QTreeWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOkButton; }
    QPushButton* AddNewButton() const { return m_pAddNewButton; }
    QPushButton* AddExistingButton() const { return m_pAddExistingButton; }
    QPushButton* RemoveButton() const { return m_pRemoveButton; }
    QPushButton* NameButton() const { return m_pNameButton; }
    QPushButton* AddNetworkButton() const { return m_pAddNetworkButton; }
    QPushButton* EditNetworkButton() const { return m_pEditNetworkButton; }

  public Q_SLOTS:
    void OnAddNew();
    void OnAddExisting();
    void OnRemove();
    void OnName();
    void OnAddNetwork();
    void OnEditNetwork();

  private Q_SLOTS:
    void OnSelectionChanged();

  private:
    void Refill();
    void AddFolder(int bNewStore);

    CStoreList m_stores;
    bool m_bCopyMode;
    int m_nSourceSlot;
    int m_nCurrentSlot = -1;

    QLabel* m_pCaption;
    QTreeWidget* m_pList;
    QPushButton* m_pAddNewButton;
    QPushButton* m_pAddExistingButton;
    QPushButton* m_pRemoveButton;
    QPushButton* m_pNameButton;
    QPushButton* m_pAddNetworkButton;
    QPushButton* m_pEditNetworkButton;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
