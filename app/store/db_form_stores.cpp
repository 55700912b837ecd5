// The store half of the main window: the store tabs, the lists, the patient and examination
// commands and the store menu.
#include "store/db_form.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "platform/sodium_secret_protector.h"
#include "shell/db_view_form.h"
#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/patient_data_form.h"
#include "shell/pictures.h"
#include "shell/store_texts.h"
#include "shell/string_table.h"
#include "store/compare_form.h"
#include "store/store_error_form.h"
#include "store/store_list_form.h"
#include "store/store_tab_page.h"
#include "store/user_address_form.h"
#include "store/wait_form.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {
// Sets three spaces on each side of a caption. It is used for the tab of slot 0, in BuildStoreTabs
// and SetTabCaption; the tabs of later stores show their bare names.
QString Padded(const QString& name) {
    return QStringLiteral("   ") + name + QStringLiteral("   ");
}

// The patient as questions name them: surname, first name, identifier and birth date.
QString PatientDescription(const vexacore::PatientData& patient) {
    QStringList parts;
    // Trimming keeps a patient with just one of the two names free of a stray space, and makes the
    // text empty when both are missing, so that no blank part gets into the joined list.
    const QString names =
        (FieldQString(patient.szLastName) + QLatin1Char(' ') + FieldQString(patient.szFirstName))
            .trimmed();
    if (!names.isEmpty()) {
        parts << names;
    }
    if (!FieldQString(patient.szIdNumber).isEmpty()) {
        parts << FieldQString(patient.szIdNumber);
    }
    const QString born = FormatBornDate(patient.birthDate);
    if (!born.isEmpty()) {
        parts << born;
    }
    return parts.join(QStringLiteral(", "));
}

// Finds another patient of the store with the identifier (the patient nSelf excepted).
CIdentifierCheck IdentifierCheckOf(const vexacore::CPatientDataBase* pBase, int nSelf) {
    // The returned check keeps the plain pointer and the number by value, so it may be called only
    // while the patient base exists; the dialogs that receive it are modal and local to their
    // command. The result is the description of the first patient with the same identifier, or an
    // empty text when nobody else has it. The stored identifier is trimmed before the comparison,
    // the one passed in is compared as it comes.
    return [pBase, nSelf](const QString& identifier) {
        for (const vexacore::PatientData& patient : pBase->Records()) {
            if (patient.nPatientID != nSelf &&
                FieldQString(patient.szIdNumber).trimmed() == identifier) {
                return PatientDescription(patient);
            }
        }
        return QString();
    };
}

}  // namespace

// --- The store half of the window's set-up ------------------------------------------------------

void DBForm::BuildStoreTabs() {
    // The service's settings are preferred and the program's own are the fallback. OpenStores sets
    // the pointer again once it has made sure that the service has a settings store.
    m_pSettings = m_pStore->Settings() != nullptr ? m_pStore->Settings() : &AppSettingsStore();
    m_pStore->Stores() = EmptyStoreList();
    m_pStoreTabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first store's tab exists from the start; the last tab opens the store menu.
    m_apTabs[0] = new CStoreTabPage(0, m_pStoreTabs);
    ConnectTab(m_apTabs[0]);
    m_pStoreTabs->addTab(m_apTabs[0], Padded(Text(224)));
    m_pLastTab = new QWidget(m_pStoreTabs);
    m_pStoreTabs->addTab(m_pLastTab, QStringLiteral("  +  "));
    m_apTabs[0]->SetListFont(ListFont());
    m_pWaitForm = new WaitForm(this);
    m_pStoreErrorForm = new StoreErrorForm(this);
    // Connected after both tabs are in place: adding the first page to an empty tab widget already
    // emits currentChanged, and OnTabChanged would then run before the last tab and the helper
    // forms exist.
    connect(m_pStoreTabs, &QTabWidget::currentChanged, this, &DBForm::OnTabChanged);
    connect(m_pStoreTabs->tabBar(), &QTabBar::customContextMenuRequested, this,
            &DBForm::OnTabContextMenu);
}

void DBForm::ConnectStoreMenus() {
    // The caption number identifies the command, so an action needs no other key to find its
    // handler; numbers without a case stay unconnected here. The lambdas look at m_hooks when the
    // item is triggered, not while connecting, so a hook may be set after this method has run. An
    // empty hook ends in NotAvailable.
    for (const CCaption& caption : m_captions) {
        QAction* pAction = caption.m_pAction;
        switch (caption.m_nEntry) {
            case 114:
                connect(pAction, &QAction::triggered, this, &DBForm::OnNewExam);
                break;
            case 115:
                connect(pAction, &QAction::triggered, this, &DBForm::OnReview);
                break;
            case 0:
                connect(pAction, &QAction::triggered, this,
                        [this] { m_hooks.fnOpenFile ? m_hooks.fnOpenFile() : NotAvailable(); });
                break;
            case 251:
                connect(pAction, &QAction::triggered, this, [this] { OnExport(0); });
                break;
            case 110:
                connect(pAction, &QAction::triggered, this, &DBForm::OnNewPatient);
                break;
            case 8:
                connect(pAction, &QAction::triggered, this, &DBForm::OnEditPatient);
                break;
            case 112:
                connect(pAction, &QAction::triggered, this, &DBForm::OnDeletePatient);
                break;
            case 295:
            case 296: {
                // Entry 295 gives setting 1 and entry 296 gives 2. The number is captured by value
                // because the caption belongs to the loop and the lambda runs much later.
                const int nSetting = caption.m_nEntry == 295 ? 1 : 2;
                connect(pAction, &QAction::triggered, this, [this, nSetting] {
                    m_hooks.fnPrintConfig ? m_hooks.fnPrintConfig(nSetting) : NotAvailable();
                });
                break;
            }
            case 196:
                connect(pAction, &QAction::triggered, this, &DBForm::OnStoreList);
                break;
            case 154:
                connect(pAction, &QAction::triggered, this, &DBForm::OnUserData);
                break;
            default:
                break;
        }
    }
    // Import (SCP, HES) and Export (SCP) items of the Examination menu.
    for (const auto& [pMenu, nEntry] : m_menuCaptions) {
        // The submenu is found by its caption number, but its items by position: the first calls
        // the import hook with 0, the second with 1. Reordering the menu would swap the two
        // imports without any error. The size test keeps both index accesses in range.
        if (nEntry == 234 && pMenu->actions().size() >= 2) {
            connect(pMenu->actions()[0], &QAction::triggered, this,
                    [this] { m_hooks.fnImport ? m_hooks.fnImport(0) : NotAvailable(); });
            connect(pMenu->actions()[1], &QAction::triggered, this,
                    [this] { m_hooks.fnImport ? m_hooks.fnImport(1) : NotAvailable(); });
        }
    }
    // The export submenu is recognised by its object name and its item by position, so both must
    // agree with the place where the menu is built. This item exports with 1 as the analysis flag,
    // whereas entry 251 above uses 0.
    for (QAction* pItem : m_pExamMenu->actions()) {
        if (pItem->menu() != nullptr &&
            pItem->menu()->objectName() == QStringLiteral("exportMenu") &&
            !pItem->menu()->actions().isEmpty()) {
            connect(pItem->menu()->actions()[0], &QAction::triggered, this,
                    [this] { OnExport(1); });
        }
    }
    // The store menu: context menu of the store tabs and the last tab.
    m_pStoreMenu = new QMenu(this);
    // The actions are kept in members because ShowStoreMenu sets their enabled state each time the
    // menu opens. The two add items share OnAddStore and differ just in its argument: 1 for a new
    // store, 0 for an existing one.
    m_pAddNewStoreAction = AddItem(m_pStoreMenu, 190);
    m_pAddExistingStoreAction = AddItem(m_pStoreMenu, 191);
    m_pDisconnectStoreAction = AddItem(m_pStoreMenu, 192);
    m_pChangeNameAction = AddItem(m_pStoreMenu, 194);
    connect(m_pAddNewStoreAction, &QAction::triggered, this, [this] { OnAddStore(1); });
    connect(m_pAddExistingStoreAction, &QAction::triggered, this, [this] { OnAddStore(0); });
    connect(m_pDisconnectStoreAction, &QAction::triggered, this, &DBForm::OnDisconnectStore);
    connect(m_pChangeNameAction, &QAction::triggered, this, &DBForm::OnChangeStoreName);
}

void DBForm::SetStoreTexts() {
    if (m_pStoreTabs == nullptr) {
        return;
    }
    for (CStoreTabPage* pTab : m_apTabs) {
        if (pTab != nullptr) {
            pTab->SetTexts();
        }
    }
    m_pStoreTabs->setTabToolTip(m_pStoreTabs->indexOf(m_pLastTab), Text(190));
    // At least one caption is set, since the page of slot 0 exists even when the store count is 0
    // and its name has to follow the language too.
    for (int i = 0; i < std::max(1, StoreCount()); ++i) {
        SetTabCaption(i);
    }
}

void DBForm::OnActivationChange(QEvent* pEvent) {
    // The examination list is refreshed whenever the window is activated.
    if (pEvent->type() == QEvent::ActivationChange && isActiveWindow() && StoreCount() > 0) {
        UpdateExamList();
    }
}

void DBForm::CloseAllStores() {
    m_pStore->CloseAllSlots();
}

CStoreTabPage* DBForm::Tab(int nSlot) const {
    // The result is null for a slot outside the range and also for a slot inside it that has no
    // page yet, so callers test the pointer rather than the number.
    return nSlot >= 0 && nSlot < kMaxStores ? m_apTabs[static_cast<std::size_t>(nSlot)] : nullptr;
}

QFont DBForm::ListFont() const {
    return DBListFont();
}

void DBForm::DeleteOldPdfFiles() {
    vexacore::DelOldPdfFiles(ToU16(QDir(m_szMainFolder).filePath(QStringLiteral("temp_ana"))));
}

void DBForm::NotAvailable() {
    FormMessage(this, QStringLiteral("This function is not available yet."));
}

void DBForm::ConnectTab(CStoreTabPage* pTab) {
    // A page keeps its slot number for life, so capturing it by value is enough. Stores can move
    // between slots, but then the pages stay and are filled anew. The selection models must
    // already belong to their final item models here, because a view gets a new selection model
    // with each setModel and the connection would be lost.
    const int nSlot = pTab->m_nSlot;
    connect(pTab->m_pPatientList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, nSlot](const QModelIndex& current) {
                // Rows set by code also move the current row. While m_bFillingTabs is set such
                // changes are ignored, and the code that set the row calls ChoosePatientRow or
                // ChooseExamRow itself. An invalid index comes from a cleared list and chooses
                // nothing.
                if (!m_bFillingTabs && current.isValid()) {
                    ChoosePatientRow(nSlot, current.row());
                }
            });
    connect(pTab->m_pExamList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, nSlot](const QModelIndex& current) {
                if (!m_bFillingTabs && current.isValid()) {
                    ChooseExamRow(nSlot, current.row());
                }
            });
    connect(pTab->m_pExamList, &QTableView::doubleClicked, this, [this] { OnReview(); });
    connect(pTab, &CStoreTabPage::QuickFindChanged, this, &DBForm::OnQuickFind);
    connect(pTab->m_pNewPatientButton, &QPushButton::clicked, this, &DBForm::OnNewPatient);
    connect(pTab->m_pEditPatientButton, &QPushButton::clicked, this, &DBForm::OnEditPatient);
    connect(pTab->m_pDeletePatientButton, &QPushButton::clicked, this, &DBForm::OnDeletePatient);
    connect(pTab->m_pNewExamButton, &QPushButton::clicked, this, &DBForm::OnNewExam);
    connect(pTab->m_pReviewButton, &QPushButton::clicked, this, &DBForm::OnReview);
    connect(pTab->m_pRemoveExamButton, &QPushButton::clicked, this, &DBForm::OnRemoveExam);
    connect(pTab->m_pCopyButton, &QPushButton::clicked, this, &DBForm::OnCopyExam);
    connect(pTab->m_pCompareButton, &QPushButton::clicked, this, &DBForm::OnCompare);
    connect(pTab->m_pRefreshButton, &QPushButton::clicked, this, &DBForm::OnRefresh);
    connect(pTab->m_pFindHelpButton, &QPushButton::clicked, this, [this] { ShowSearchHelp(this); });
}

// --- Stores
// ----------------------------------------------------------------------------------------

void DBForm::OfferBackup(int nSlot) {
    // The casts limit this to tables of the local kind; a slot with no base or another kind gives
    // null and the method returns without asking. The user is first offered the restore and, after
    // refusing it, a read-only view of the backup. The method returns nothing: OpenSlot and
    // OnRefresh ask TableRefused afterwards to learn how it ended.
    auto* pPatients = dynamic_cast<vexacore::CPatientBaseLocal*>(PatientBase(nSlot));
    auto* pExams = dynamic_cast<vexacore::CExamBaseLocal*>(ExamBase(nSlot));
    if (pPatients == nullptr || pExams == nullptr || !IsDamagedStore(nSlot)) {
        return;
    }
    // Both flags are read once, before a restore can change the state of the tables, so the
    // soundness test, the list of files in the question and the restore itself speak of the same
    // damaged tables.
    const bool bPatients = pPatients->TableRefused();
    const bool bExams = pExams->TableRefused();
    const QString damage = m_pStore->DamageText(nSlot);
    // Every damaged table needs its sound backup; the other table stays as it is.
    if ((bPatients && !pPatients->BackupSound()) || (bExams && !pExams->BackupSound())) {
        FormMessage(this, damage + QStringLiteral("\n\nThere is no sound weekly backup of it."));
        return;
    }
    QStringList backups;
    for (const auto& [bDamaged, path] :
         {std::pair{bPatients, pPatients->BackupPath()}, std::pair{bExams, pExams->BackupPath()}}) {
        if (bDamaged) {
            const QFileInfo info(QString::fromStdString(path.string()));
            backups << info.filePath() + QStringLiteral(" (") +
                           QLocale().toString(info.lastModified(), QLocale::ShortFormat) +
                           QLatin1Char(')');
        }
    }
    if (FormQuestion(this, damage + QStringLiteral("\n\nPut the weekly backup in its place?\n") +
                               backups.join(QLatin1Char('\n')) +
                               QStringLiteral("\nThe damaged file is kept beside it."))) {
        // A table that is not damaged counts as done, and 1 is the success value of RestoreBackup.
        // With only the examination table damaged, the first bracket is true at once and just the
        // second backup is put in place. When the patient table fails, the examination table is
        // not tried.
        const bool bRestored = (!bPatients || pPatients->RestoreBackup() == 1) &&
                               (!bExams || pExams->RestoreBackup() == 1);
        if (!bRestored) {
            FormMessage(this, QStringLiteral("The weekly backup could not be put in place; the "
                                             "store stays read-only.\n\n") +
                                  m_pStore->DamageText(nSlot));
        } else if (FailedStore() == nSlot) {
            // OpenStores returns 0 while a failed store is noted. Clearing the note when it names
            // this slot lets a start whose damage has been repaired count as successful; a note
            // about another slot is left.
            m_pStore->SetFailedStore(-1);
        }
    } else if (FormQuestion(this, QStringLiteral("Show the weekly backup, read-only?"))) {
        // Only the damaged tables switch to their backup, the other one keeps its own data.
        // Refusing this second question as well changes nothing in the store.
        if (bPatients) {
            pPatients->OpenBackupView();
        }
        if (bExams) {
            pExams->OpenBackupView();
        }
    }
}

int DBForm::OpenStores() {
    // The settings store and the password protector come with the store service from the
    // composition root; a window made over a service without them (tests) makes the program's
    // own. Network store passwords are kept protected under the user's key; a password that
    // cannot be protected is stored empty, never in the clear.
    if (m_pStore->Settings() == nullptr) {
        // The window owns the protector and gives the service a plain pointer, so it has to live
        // as long as the service may use it. This must happen before ReadStoreList, which reads
        // the list through the service.
        m_pProtector = std::make_unique<CSodiumSecretProtector>(CSodiumSecretProtector::KeyFileIn(
            std::filesystem::path(ProgramFolder().toStdString())));
        m_pStore->SetSettings(&AppSettingsStore(), m_pProtector.get());
    }
    m_pSettings = m_pStore->Settings();
    vexacore::CSettingsStore* pSettings = m_pSettings;
    for (CStoreTabPage* pTab : m_apTabs) {
        if (pTab != nullptr) {
            pTab->SetListFont(ListFont());
        }
    }
    m_pStore->ReadStoreList();
    int bFirstRun = 0;
    // With no store listed, one is described in the folder DataBase below the install path:
    // "/opt/app" becomes "/opt/app/" and then "/opt/app/DataBase". The current directory stands in
    // only when the setting is missing; a setting that is present but empty creates no store, and
    // the window then starts without one.
    if (CountStores(m_pStore->Stores()) == 0) {
        const auto install = pSettings->ReadValue(u"Settings", u"install_path");
        QString folder = install ? ToQString(*install) : QDir::currentPath();
        if (!folder.isEmpty()) {
            if (!folder.endsWith(QLatin1Char('/'))) {
                folder += QLatin1Char('/');
            }
            vexacore::StoreDescription& first = m_pStore->Stores()[0];
            first.location = ToU16(QDir::cleanPath(folder + QStringLiteral("DataBase")));
            first.name = ToU16(Text(224));
            first.nKind = vexacore::kStoreKindFolder;
            SaveStoreList();
            bFirstRun = 1;
        }
    }
    // While the flag is set, OnTabChanged ignores tab changes and AddNewStore leaves the list of
    // slot 0 unfilled, which UpdatePatientList makes up for below.
    m_bFillingTabs = true;
    // Counted before the loop, from the list and not from StoreCount, which grows with each
    // AddNewStore. Starting from a store count of 0, three listed stores take the slots 0, 1 and 2
    // in turn.
    const int nSlots = CountStores(m_pStore->Stores());
    for (int i = 0; i < nSlots; ++i) {
        AddNewStore(0, bFirstRun);
    }
    m_bFillingTabs = false;
    if (StoreCount() > 0) {
        m_pStore->SetCurrentSlot(0);
        m_pStoreTabs->setCurrentIndex(0);
        // Patient 0 means none chosen, and UpdatePatientList answers it by choosing the first row
        // of the list.
        m_pStore->SetCurrentPatientID(0);
        UpdatePatientList();
    }
    return FailedStore() < 0 ? 1 : 0;
}

int DBForm::AddNewStore(int bShowTab, int bFirstRun) {
    if (StoreCount() >= kMaxStores) {
        return 0;
    }
    // The next free slot is the present store count, and its description must already stand in
    // Stores() at that index; callers write it there first. The method opens what it finds, so a
    // call without a prepared description would open an unrelated or empty entry. The result is
    // that of OpenSlot, or 0 when the slots are used up.
    const int nSlot = StoreCount();
    vexacore::StoreDescription& store = m_pStore->Stores()[static_cast<std::size_t>(nSlot)];
    store.nSlot = nSlot;
    if (nSlot > 0) {
        CStoreTabPage* pTab = m_apTabs[static_cast<std::size_t>(nSlot)];
        if (pTab == nullptr) {
            pTab = new CStoreTabPage(nSlot, m_pStoreTabs);
            pTab->SetListFont(ListFont());
            m_apTabs[static_cast<std::size_t>(nSlot)] = pTab;
            ConnectTab(pTab);
        }
        // A page may still be in the tab widget from before, as after a disconnection, and is then
        // reused. A new one goes in front of the last tab, which keeps that tab at the end and
        // makes tab index and slot number equal.
        if (m_pStoreTabs->indexOf(pTab) < 0) {
            // The earlier blocking state is put back instead of simply unblocking, so that a
            // caller which has blocked the signals itself keeps them blocked.
            const bool bBlocked = m_pStoreTabs->signalsBlocked();
            m_pStoreTabs->blockSignals(true);
            m_pStoreTabs->insertTab(m_pStoreTabs->indexOf(m_pLastTab), pTab, QString());
            m_pStoreTabs->blockSignals(bBlocked);
        }
    }
    // The count is raised before the store is opened and stays raised when opening fails, so a
    // store that cannot be opened still has its tab, can be selected and can be disconnected.
    m_pStore->SetStoreCount(nSlot + 1);
    const int nOpened = OpenSlot(nSlot, bFirstRun);
    SetTabCaption(nSlot);
    // While the stores of the start are opened, the first store's list is left to the
    // UpdatePatientList that follows, so that it is filled once.
    if (!(m_bFillingTabs && nSlot == 0)) {
        FillPatientRows(nSlot);
    }
    if (bShowTab && nSlot > 0) {
        // The slot number serves as tab index here, which holds because pages are inserted in slot
        // order before the last tab. The change runs OnTabChanged, and that makes the new store
        // the current one.
        m_pStoreTabs->setCurrentIndex(nSlot);
    }
    return nOpened;
}

int DBForm::OpenSlot(int nSlot, int bFirstRun) {
    int nOpened = m_pStore->OpenSlot(nSlot, bFirstRun);
    if (IsNetworkStore(nSlot)) {
        // Network stores are served by the network store client; until it is present such a
        // slot is shown, empty and not connected.
        DisableDBButtons(nSlot, 0);
        CStoreTabPage* pTab = Tab(nSlot);
        pTab->m_pRefreshButton->hide();
        pTab->m_pPatientModel->SetRows({});
        pTab->m_pExamModel->SetRows({});
        return 0;
    }
    if (IsDamagedStore(nSlot)) {
        OfferBackup(nSlot);
        if (!PatientBase(nSlot)->TableRefused() && nOpened == 0) {
            nOpened = 1;  // the backup was put in place
        }
    }
    // The order matters: this call enables the buttons by the read-only state, and the one below
    // then switches them off again if the store did not open. A store of the read-only kind is
    // excepted, since its buttons were already set as needed.
    SetMainButtonEnabled(nSlot);
    if (nOpened == 0 &&
        m_pStore->Stores()[static_cast<std::size_t>(nSlot)].nKind != vexacore::kStoreKindReadOnly) {
        DisableDBButtons(nSlot, 0);
    }
    return nOpened;
}

void DBForm::CloseSlot(int nSlot) {
    m_pStore->CloseSlot(nSlot);
}

void DBForm::SetTabCaption(int nSlot) {
    CStoreTabPage* pTab = Tab(nSlot);
    const int nIndex = pTab != nullptr ? m_pStoreTabs->indexOf(pTab) : -1;
    if (nIndex < 0) {
        return;
    }
    const QString name = ToQString(m_pStore->Stores()[static_cast<std::size_t>(nSlot)].name);
    if (nSlot == 0) {
        // The first store keeps the name "Main store" it got at the first start: that name
        // follows the language.
        bool bDefaultName = name.isEmpty();
        // The saved name is compared with entry 224 in each of the four languages. A name saved
        // under language 2 matches in the third round, and the tab then shows the entry in the
        // present language; the stored name is not touched. A user's own name matches none and is
        // shown as it is.
        for (int nLanguage = 0; nLanguage < 4 && !bDefaultName; ++nLanguage) {
            bDefaultName = name == TextIn(nLanguage, 224);
        }
        m_pStoreTabs->setTabText(nIndex, Padded(bDefaultName ? Text(224) : name));
    } else {
        m_pStoreTabs->setTabText(nIndex, name);
    }
}

void DBForm::SaveStoreList() {
    m_pStore->SaveStoreList();
}

void DBForm::SetMainButtonEnabled(int nSlot) {
    CStoreTabPage* pTab = Tab(nSlot);
    if (pTab == nullptr) {
        return;
    }
    // The refresh button is the counterpart of the editing buttons: visible for a read-only store
    // and hidden for a changeable one. The remove button is only ever switched off here, because
    // enabling it needs a chosen examination and is left to ChooseExamRow.
    const bool bReadOnly = IsReadOnlyStore(nSlot);
    for (QPushButton* pButton : {pTab->m_pNewPatientButton, pTab->m_pEditPatientButton,
                                 pTab->m_pDeletePatientButton, pTab->m_pNewExamButton}) {
        pButton->setEnabled(!bReadOnly);
    }
    pTab->m_pRefreshButton->setVisible(bReadOnly);
    if (bReadOnly) {
        pTab->m_pRemoveExamButton->setEnabled(false);
    }
    if (PatientBase(nSlot) != nullptr && IsNetworkStore(nSlot)) {
        // A network store grants these by its rights.
        pTab->m_pDeletePatientButton->setEnabled(m_pStore->MayDeletePatients(nSlot));
        if (!m_pStore->MayRemoveExams(nSlot)) {
            pTab->m_pRemoveExamButton->setEnabled(false);
        }
    }
}

void DBForm::DisableDBButtons(int nSlot, int bEnable) {
    CStoreTabPage* pTab = Tab(nSlot);
    if (pTab == nullptr) {
        return;
    }
    // Despite the method's name the argument decides the direction: 0 disables this group and any
    // other value enables it. Refresh and search help are not part of the group, so a store that
    // failed to open can still be refreshed.
    for (QPushButton* pButton :
         {pTab->m_pNewPatientButton, pTab->m_pEditPatientButton, pTab->m_pDeletePatientButton,
          pTab->m_pRemoveExamButton, pTab->m_pCopyButton, pTab->m_pCompareButton,
          pTab->m_pReviewButton, pTab->m_pNewExamButton}) {
        pButton->setEnabled(bEnable != 0);
    }
}

void DBForm::ShowWriteError(int nResult) {
    // Only two results lead to a message: 0, and the table size limit with its own text. Any other
    // value passes silently.
    if (nResult == 0) {
        FormMessage(this, Text(366) + QStringLiteral(" 39571"));
    } else if (nResult == vexacore::kTableTooLarge) {
        FormMessage(this, Text(367));
    }
}

// --- Lists
// -----------------------------------------------------------------------------------------

void DBForm::FillPatientRows(int nSlot) {
    CStoreTabPage* pTab = Tab(nSlot);
    vexacore::CPatientDataBase* pBase = PatientBase(nSlot);
    if (pTab == nullptr) {
        return;
    }
    std::vector<CPatientRow> rows;
    // A slot without a base still gets an empty row list, which clears whatever the tab showed
    // before.
    if (pBase != nullptr) {
        const vexacore::CPatientRecords records = pBase->Records();
        rows.reserve(records.size());
        // The rows are read from the list's entries: no record is unpacked whole.
        for (auto it = records.begin(); it != records.end(); ++it) {
            rows.push_back(MakePatientRow(it.Entry()));
        }
    }
    // The former value is restored rather than set to false, because this also runs inside longer
    // fills such as OpenStores and ApplyStoreList, where the flag has to stay on afterwards.
    const bool bFilling = m_bFillingTabs;
    m_bFillingTabs = true;
    pTab->m_pPatientModel->SetRows(std::move(rows));
    m_bFillingTabs = bFilling;
}

void DBForm::UpdatePatientList() {
    CStoreTabPage* pTab = CurrentTab();
    if (pTab == nullptr) {
        return;
    }
    // The wait cursor covers only the filling. It is gone before ChoosePatientRow runs, which may
    // open a message box that needs the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillPatientRows(CurrentSlot());
    QApplication::restoreOverrideCursor();
    int nRow = -1;
    // Patient 0 asks for the first row, any other number for that patient's row. The result is -1
    // when the list is empty or the patient is not in it, and the branch below then clears the
    // fields.
    if (CurrentPatientID() == 0) {
        nRow = pTab->m_pPatientModel->rowCount() > 0 ? 0 : -1;
    } else {
        nRow = pTab->m_pPatientModel->RowOfPatient(CurrentPatientID());
    }
    if (nRow >= 0) {
        // The row is selected with the handler muted and the patient chosen by a direct call. That
        // way the choice happens exactly once, even if the row was already current and the view
        // would send no signal.
        m_bFillingTabs = true;
        pTab->SelectPatientRow(nRow);
        m_bFillingTabs = false;
        ChoosePatientRow(CurrentSlot(), nRow);
    } else {
        pTab->m_pPatientList->clearSelection();
        pTab->ShowPatientFields(nullptr, true);
        if (CurrentPatientID() == 0 || pTab->m_pPatientModel->rowCount() == 0) {
            m_pStore->SetCurrentPatientID(0);
        }
        UpdateExamList();
    }
}

void DBForm::UpdateExamList() {
    CStoreTabPage* pTab = CurrentTab();
    vexacore::CExamDataBase* pBase = ExamBase(CurrentSlot());
    if (pTab == nullptr) {
        return;
    }
    // Review goes off first and comes back only when ChooseExamRow has found the record, so no
    // early return below can leave it enabled for an examination that is gone.
    pTab->m_pReviewButton->setEnabled(false);
    std::vector<CExamRow> rows;
    if (pBase != nullptr && CurrentPatientID() > 0) {
        // The number counts this patient's examinations in the order of the base, starting at 1,
        // and is not stored. With records of patients 5, 7 and 5 and patient 5 current, the rows
        // are numbered 1 and 2. A removed examination therefore shifts the numbers after it.
        int nNumber = 1;
        for (const vexacore::ExamData& exam : pBase->Records()) {
            if (exam.nPatientID != CurrentPatientID()) {
                continue;
            }
            CExamRow row;
            row.nExamID = exam.nExamID;
            row.aszText = {QString::number(nNumber++), FormatExamDateTime(exam),
                           ExamStateText(exam.nAnalysisState), ExamLengthText(exam.nDuration)};
            rows.push_back(std::move(row));
        }
    }
    m_bFillingTabs = true;
    pTab->m_pExamModel->SetRows(std::move(rows));
    m_bFillingTabs = false;
    const int nCount = pTab->m_pExamModel->rowCount();
    if (nCount == 0) {
        m_pStore->SetCurrentExamID(0);
        pTab->SelectExamRow(-1);
        pTab->m_pCopyButton->setEnabled(false);
        pTab->m_pRemoveExamButton->setEnabled(false);
        return;
    }
    // Without a current examination the first row is taken. A current one that is no longer
    // listed, for instance after its removal, falls back to the last row: with 4 rows left that is
    // row 3.
    int nRow = 0;
    if (m_pStore->CurrentExamID() != 0) {
        nRow = pTab->m_pExamModel->RowOfExam(m_pStore->CurrentExamID());
        if (nRow < 0) {
            nRow = nCount - 1;
        }
    }
    m_bFillingTabs = true;
    pTab->SelectExamRow(nRow);
    m_bFillingTabs = false;
    ChooseExamRow(CurrentSlot(), nRow);
}

void DBForm::ChoosePatientRow(int nSlot, int nRow) {
    CStoreTabPage* pTab = Tab(nSlot);
    vexacore::CPatientDataBase* pBase = PatientBase(nSlot);
    // The current patient and examination belong to the slot in front, so a row change reported by
    // another tab's list is dropped here instead of overwriting them.
    if (pTab == nullptr || nSlot != CurrentSlot()) {
        return;
    }
    // Switched off before the row is checked; ChooseExamRow enables them again at the end of the
    // chain, once an examination of the new patient has been found.
    pTab->m_pCopyButton->setEnabled(false);
    pTab->m_pRemoveExamButton->setEnabled(false);
    pTab->m_pReviewButton->setEnabled(false);
    if (nRow < 0 || nRow >= pTab->m_pPatientModel->rowCount()) {
        return;
    }
    const CPatientRow& row = pTab->m_pPatientModel->Rows()[static_cast<std::size_t>(nRow)];
    pTab->m_pFindStatus->hide();  // a patient is chosen again
    pTab->m_pNumberField->setText(row.aszText[kColNumber]);
    pTab->m_pFirstNameField->setText(row.aszText[kColFirstName]);
    pTab->m_pSurnameField->setText(row.aszText[kColSurname]);
    // Read before SetTabPatient overwrites it. If the tab showed another patient, the current
    // examination is dropped, as it cannot belong to the new one; if the patient is the same, it
    // is kept, so refilling the list does not lose the selected examination.
    const int nPrevious = m_pStore->TabPatient(nSlot);
    m_pStore->SetCurrentPatientID(row.nPatientID);
    m_pStore->SetTabPatient(nSlot, row.nPatientID);
    pTab->m_pExamModel->SetCheckedRow(-1);
    if (row.nPatientID != nPrevious) {
        m_pStore->SetCurrentExamID(0);
    }
    // Placed after the patient is set: if this changes the tab, OnTabChanged finds the current
    // slot with a patient chosen and returns, instead of resetting the selection in the middle of
    // this method.
    m_pStoreTabs->setCurrentWidget(pTab);
    if (pBase == nullptr || pBase->SetCurrent(row.nPatientID) != 1) {
        FormMessage(this, QStringLiteral("Data Base error 234"));
    } else {
        // The copy in m_currPatient is what the edit dialog starts from and what the delete and
        // remove questions describe, so it has to follow each choice of a patient.
        pBase->GetCurrent(&m_currPatient, row.nPatientID);
        pTab->ShowPatientFields(&m_currPatient, nSlot == 0);
    }
    UpdateExamList();
}

void DBForm::ChooseExamRow(int nSlot, int nRow) {
    CStoreTabPage* pTab = Tab(nSlot);
    vexacore::CExamDataBase* pBase = ExamBase(nSlot);
    if (pTab == nullptr || nSlot != CurrentSlot() || nRow < 0 ||
        nRow >= pTab->m_pExamModel->rowCount()) {
        return;
    }
    const int nExamID = pTab->m_pExamModel->ExamAt(nRow);
    // The examination is recorded twice: as the current one, and per slot, so that OnTabChanged
    // can bring it back when the user returns to this store.
    m_pStore->SetCurrentExamID(nExamID);
    m_pStore->SetRememberedExam(nSlot, nExamID);
    pTab->m_pExamModel->SetCheckedRow(nRow);
    if (pBase == nullptr || pBase->GetSize() == 0 || nExamID == 0) {
        return;
    }
    if (pBase->SetCurrent(nExamID) != 1) {
        FormMessage(this, QStringLiteral("Data Base error 636"));
        return;
    }
    // The buttons come on only after the base has accepted the examination as current. Removing
    // also depends on the right for this slot, copying and reviewing do not.
    pTab->m_pCopyButton->setEnabled(true);
    pTab->m_pRemoveExamButton->setEnabled(m_pStore->MayRemoveExams(nSlot));
    pTab->m_pReviewButton->setEnabled(true);
    pBase->GetCurrent(&m_currExam, nExamID);
}

void DBForm::OnQuickFind(int nSlot) {
    CStoreTabPage* pTab = Tab(nSlot);
    if (pTab == nullptr || nSlot != CurrentSlot()) {
        return;
    }
    const std::array<QString, 4> search = pTab->SearchTexts();
    // Four empty search fields mean that no search is going on: the status text disappears and the
    // selected patient stays as it is.
    if (std::all_of(search.begin(), search.end(), [](const QString& t) { return t.isEmpty(); })) {
        pTab->m_pFindStatus->hide();
        return;
    }
    const int nRow = QuickFindRow(pTab->m_pPatientModel->Rows(), search);
    if (nRow < 0) {
        // Nothing matches: no patient stays chosen, and the quick find says so.
        pTab->m_pFindStatus->setText(StoreText(EStoreText::kNothingFound));
        pTab->m_pFindStatus->show();
        m_bFillingTabs = true;
        pTab->m_pPatientList->clearSelection();
        pTab->m_pPatientList->setCurrentIndex(QModelIndex());
        m_bFillingTabs = false;
        pTab->ShowPatientFields(nullptr, true);
        // Patient, tab patient and examination are all cleared, so commands find no selection to
        // work on. UpdateExamList then sees patient 0, empties its list and switches the
        // examination buttons off.
        m_pStore->SetCurrentPatientID(0);
        m_pStore->SetTabPatient(nSlot, 0);
        m_pStore->SetCurrentExamID(0);
        UpdateExamList();
        return;
    }
    pTab->m_pFindStatus->hide();
    pTab->SelectPatientRow(nRow);
    // Selecting the row that is already current chooses nothing new; choose it anyway so that the
    // fields follow.
    if (CurrentPatientID() != pTab->m_pPatientModel->PatientAt(nRow)) {
        ChoosePatientRow(nSlot, nRow);
    }
}

// --- Tabs
// ------------------------------------------------------------------------------------------

void DBForm::OnTabChanged(int nIndex) {
    if (m_bFillingTabs) {
        return;
    }
    QWidget* pPage = m_pStoreTabs->widget(nIndex);
    if (pPage == m_pLastTab) {
        // The last tab only opens the store menu; the store in front stays current.
        const QSignalBlocker blocker(m_pStoreTabs);
        m_pStoreTabs->setCurrentWidget(CurrentTab() != nullptr ? static_cast<QWidget*>(CurrentTab())
                                                               : m_apTabs[0]);
        // The menu waits for the next turn of the event loop, so the tab bar has finished with the
        // click before the popup takes the mouse. The position of the last tab is read at that
        // moment too.
        QTimer::singleShot(0, this, [this] {
            const QRect rect = m_pStoreTabs->tabBar()->tabRect(m_pStoreTabs->indexOf(m_pLastTab));
            ShowStoreMenu(m_pStoreTabs->tabBar()->mapToGlobal(rect.bottomLeft()), false);
        });
        return;
    }
    auto* pTab = qobject_cast<CStoreTabPage*>(pPage);
    if (pTab == nullptr || pTab->m_nSlot >= StoreCount()) {
        return;
    }
    const int nSlot = pTab->m_nSlot;
    // A store already in front with a patient chosen needs nothing. Without a patient the method
    // goes on, so that one gets selected.
    if (nSlot == CurrentSlot() && CurrentPatientID() != 0) {
        return;
    }
    m_pStore->SetCurrentSlot(nSlot);
    m_pStore->SetCurrentPatientID(0);
    // The remembered examination is only a proposal: ChoosePatientRow keeps it if the patient is
    // the one the tab showed last, and clears it otherwise.
    m_pStore->SetCurrentExamID(m_pStore->RememberedExam(nSlot));
    // The row is -1 when the list has no current entry. Then, as for each network store, the list
    // is filled again on the tab's last patient; otherwise the existing rows are used and only the
    // patient is chosen.
    const int nSelected = pTab->m_pPatientList->currentIndex().row();
    if (IsNetworkStore(nSlot) || nSelected < 0) {
        m_pStore->SetCurrentPatientID(m_pStore->TabPatient(nSlot));
        UpdatePatientList();
    } else {
        ChoosePatientRow(nSlot, nSelected);
    }
}

void DBForm::OnTabContextMenu(const QPoint& position) {
    const int nIndex = m_pStoreTabs->tabBar()->tabAt(position);
    if (nIndex < 0) {
        return;
    }
    const bool bStoreTab = m_pStoreTabs->widget(nIndex) != m_pLastTab;
    // The clicked tab comes to the front before the menu opens, because both ShowStoreMenu and the
    // commands behind it work on the current slot and not on the place of the click.
    if (bStoreTab) {
        m_pStoreTabs->setCurrentIndex(nIndex);
    }
    ShowStoreMenu(m_pStoreTabs->tabBar()->mapToGlobal(position), bStoreTab);
}

void DBForm::ShowStoreMenu(const QPoint& globalPosition, bool bStoreTab) {
    m_pAddNewStoreAction->setEnabled(true);
    m_pAddExistingStoreAction->setEnabled(true);
    // The first store cannot be disconnected or renamed here (the store list renames it).
    const bool bLaterStore = bStoreTab && CurrentSlot() > 0;
    m_pDisconnectStoreAction->setEnabled(bLaterStore);
    m_pChangeNameAction->setEnabled(bLaterStore);
    m_pStoreMenu->popup(globalPosition);
}

// --- Patient commands
// --------------------------------------------------------------------------------

void DBForm::OnNewPatient() {
    vexacore::CPatientDataBase* pBase = PatientBase(CurrentSlot());
    if (pBase == nullptr || !m_pStore->RequireChangeableStore(CurrentSlot())) {
        return;
    }
    vexacore::PatientData patient;
    PatientDataForm dialog(this);
    dialog.SetComponentPos(kPatientModeNew, pBase->m_nRights);
    dialog.SetTextFields(&patient);
    // 0 excepts nobody, as the new patient has no number yet; the identifier is compared with each
    // patient of the store.
    dialog.SetIdentifierCheck(IdentifierCheckOf(pBase, 0));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Only a failed change of the list is reported here; failed writes come through the
    // WriteFailed signal. The list on screen is not refreshed here either, that is the task of
    // OnPatientsChanged.
    if (m_pStore->AddPatient(patient).eFailed == EStoreStep::kChangeList) {
        FormMessage(this, QStringLiteral("DB error 72717"));
    }
}

void DBForm::OnEditPatient() {
    vexacore::CPatientDataBase* pBase = PatientBase(CurrentSlot());
    if (pBase == nullptr || !m_pStore->RequireChangeableStore(CurrentSlot()) ||
        !m_pStore->RequirePatient()) {
        return;
    }
    // The dialog works on a copy, so cancelling leaves m_currPatient as it was.
    vexacore::PatientData patient = m_currPatient;
    PatientDataForm dialog(this);
    dialog.SetComponentPos(kPatientModeEdit, pBase->m_nRights);
    dialog.SetTextFields(&patient);
    // The patient's own number is excepted, otherwise keeping an unchanged identifier would be
    // reported as a duplicate.
    dialog.SetIdentifierCheck(IdentifierCheckOf(pBase, CurrentPatientID()));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (m_pStore->EditPatient(patient).eFailed == EStoreStep::kChangeList) {
        FormMessage(this, QStringLiteral("DB error 72818"));
    }
}

void DBForm::OnDeletePatient() {
    vexacore::CExamDataBase* pExamBase = ExamBase(CurrentSlot());
    if (pExamBase == nullptr || !m_pStore->RequireChangeableStore(CurrentSlot()) ||
        !m_pStore->RequirePatient()) {
        return;
    }
    if (!FormQuestion(this,
                      Text(91) + QStringLiteral("\n\n") + PatientDescription(m_currPatient))) {
        return;
    }
    // The examinations are counted just to decide on the second question, which appears when there
    // is at least one. Both questions come before DeletePatient, so refusing either leaves the
    // store unchanged.
    const int nPatientID = CurrentPatientID();
    int nExams = 0;
    for (const vexacore::ExamData& exam : pExamBase->Records()) {
        if (exam.nPatientID == nPatientID) {
            ++nExams;
        }
    }
    if (nExams > 0 && !FormQuestion(this, Text(107))) {
        return;
    }
    m_pStore->DeletePatient();
}

// --- Examination commands
// ------------------------------------------------------------------------------

void DBForm::OnRemoveExam() {
    if (ExamBase(CurrentSlot()) == nullptr || !m_pStore->RequireChangeableStore(CurrentSlot()) ||
        !m_pStore->RequireExam()) {
        return;
    }
    if (!FormQuestion(this, Text(108) + QStringLiteral("\n\n") + PatientDescription(m_currPatient) +
                                QLatin1Char('\n') + FormatExamDateTime(m_currExam))) {
        return;
    }
    m_pStore->RemoveExam();
}

void DBForm::OnNewExam() {
    // A slot without a store answers with the missing selection below.
    if (!m_pStore->RequireChangeableStore(CurrentSlot()) && PatientBase(CurrentSlot()) != nullptr) {
        return;
    }
    if (!m_pStore->RequirePatient()) {
        m_pStore->SetCurrentPatientID(0);
        return;
    }
    if (m_hooks.fnNewExamination) {
        m_hooks.fnNewExamination();
    } else {
        NotAvailable();
    }
}

void DBForm::OnReview() {
    // An examination chosen (109); its patient the one the list shows highlighted, and their
    // record read (90); the examination's record read (109). The two reads are the service's.
    CStoreTabPage* pTab = CurrentTab();
    if (pTab == nullptr || ExamBase(CurrentSlot()) == nullptr || m_pStore->CurrentExamID() <= 0) {
        FormMessage(this, Text(109));
        return;
    }
    const int nRow = pTab->m_pPatientList->currentIndex().row();
    if (CurrentPatientID() <= 0 || pTab->m_pPatientModel->PatientAt(nRow) != CurrentPatientID()) {
        FormMessage(this, Text(90));
        return;
    }
    if (!m_pStore->RequirePatient() || !m_pStore->RequireExam()) {
        return;
    }
    // A last check that the record just read belongs to the current patient, so that the review
    // cannot show one patient's examination under another's name.
    if (m_currExam.nPatientID != CurrentPatientID()) {
        return;
    }
    if (m_hooks.fnShowReviewWindow) {
        m_hooks.fnShowReviewWindow();
    } else {
        NotAvailable();
    }
}

void DBForm::OnCompare() {
    vexacore::CExamDataBase* pBase = ExamBase(CurrentSlot());
    if (!m_pStore->RequirePatient() || pBase == nullptr) {
        return;
    }
    std::vector<vexacore::ExamData> exams;
    for (const vexacore::ExamData& exam : pBase->Records()) {
        if (exam.nPatientID == CurrentPatientID()) {
            exams.push_back(exam);
        }
    }
    CompareForm dialog(exams, m_pStore->CurrentExamID(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_pStore->SetCurrentExamID(dialog.m_nMainExamID);
    m_pStore->SetRememberedExam(CurrentSlot(), dialog.m_nMainExamID);
    if (pBase->SetCurrent(dialog.m_nSecondExamID) != 1) {
        FormMessage(this, QStringLiteral("Examination list error. (DB error 7873)"));
        return;
    }
    // The second examination is read first and the main one afterwards, because SetCurrent moves
    // the position of the base: it has to end on the main examination, which is also the current
    // one of the service. UpdateExamList then selects that row.
    pBase->GetCurrent(&m_secondExam, dialog.m_nSecondExamID);
    pBase->SetCurrent(dialog.m_nMainExamID);
    pBase->GetCurrent(&m_currExam, dialog.m_nMainExamID);
    UpdateExamList();
    if (m_hooks.fnCompare) {
        m_hooks.fnCompare();
    } else {
        NotAvailable();
    }
}

void DBForm::OnExport(int bWithAnalysis) {
    // No examination chosen: 109. Either record not readable: the export's own text (not the
    // service's 90 / 109, so the service's quiet reads).
    if (m_pStore->CurrentExamID() <= 0) {
        FormMessage(this, Text(109));
        return;
    }
    if (!m_pStore->ReadSelectedPatient() || !m_pStore->ReadSelectedExam()) {
        FormMessage(this, QStringLiteral("Choose patient and examination please. (DB error 2983)"));
        return;
    }
    if (m_hooks.fnExport) {
        m_hooks.fnExport(bWithAnalysis);
    } else {
        NotAvailable();
    }
}

void DBForm::OnCopyExam() {
    vexacore::CExamDataBase* pBase = ExamBase(CurrentSlot());
    const int nExamID = m_pStore->CurrentExamID();
    if (!m_pStore->RequireExam()) {
        return;
    }
    // With true the dialog serves to pick a store and only the chosen slot is read from it;
    // OnStoreList passes false and takes the edited list back.
    StoreListForm dialog(m_pStore->Stores(), true, CurrentSlot(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.CurrentSlot() < 0) {
        return;
    }
    m_nCopyDestination = dialog.CurrentSlot();
    vexacore::ExamData exam;
    pBase->SetCurrent(nExamID);
    pBase->GetCurrent(&exam, nExamID);
    // The cached patient and the examination just read must both belong to the selected patient
    // before anything is copied, otherwise the copy could pair an examination with the wrong
    // person.
    if (m_currPatient.nPatientID != CurrentPatientID() || exam.nPatientID != CurrentPatientID()) {
        FormMessage(this, QStringLiteral("Error 48710"));
        return;
    }
    if (IsNetworkStore(CurrentSlot()) || IsNetworkStore(m_nCopyDestination)) {
        NotAvailable();
        return;
    }
    FinishExaminationCopy(&exam, m_nCopyDestination);
}

int DBForm::FinishExaminationCopy(vexacore::ExamData* pExam, int nDestination) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CStoreChange change = m_pStore->CopyExam(*pExam, nDestination);
    QApplication::restoreOverrideCursor();
    return change.Done() ? 1 : 0;
}

void DBForm::OnPatientsChanged(int nSlot) {
    const int nSource = CurrentSlot();
    if (nSlot == nSource) {
        UpdatePatientList();
        return;
    }
    // Another store changed (an examination was copied into it): its list is refilled on the
    // patient it shows, then the store in front is shown again.
    const int nSourcePatient = CurrentPatientID();
    const int nSourceExam = m_pStore->CurrentExamID();
    // UpdatePatientList works on the current slot only, so the changed store is made current for a
    // moment. The source values were saved above, as the refill overwrites all three.
    m_pStore->SetCurrentSlot(nSlot);
    m_pStore->SetCurrentPatientID(m_pStore->TabPatient(nSlot));
    m_pStore->SetCurrentExamID(m_pStore->RememberedExam(nSlot));
    // ChoosePatientRow brings the page of its slot to the front. Blocking the signals keeps
    // OnTabChanged from treating this brief switch as one made by the user.
    const QSignalBlocker blocker(m_pStoreTabs);
    UpdatePatientList();
    m_pStore->SetCurrentSlot(nSource);
    m_pStore->SetCurrentPatientID(nSourcePatient);
    m_pStore->SetCurrentExamID(nSourceExam);
    m_pStoreTabs->setCurrentWidget(Tab(nSource));
    // This second pass is more than display: filling the other store also put its patient and
    // examination into m_currPatient and m_currExam, and choosing the source rows again reads the
    // right records back.
    UpdatePatientList();
}

void DBForm::ConnectStoreService() {
    // This is where refusals and results of the service reach the user. SelectionRefused carries
    // the number of a text, StoreRefused a finished text, so commands that call a Require method
    // can simply return when it fails.
    connect(m_pStore, &CStoreService::SelectionRefused, this,
            [this](int nEntry) { FormMessage(this, Text(nEntry)); });
    connect(m_pStore, &CStoreService::StoreRefused, this,
            [this](const QString& text) { FormMessage(this, text); });
    connect(m_pStore, &CStoreService::WriteFailed, this, &DBForm::ShowWriteError);
    connect(m_pStore, &CStoreService::PatientsChanged, this, &DBForm::OnPatientsChanged);
    connect(m_pStore, &CStoreService::ExamsChanged, this, [this](int nSlot) {
        // A change in a store behind needs no action, since OnTabChanged rebuilds its examination
        // list when its tab comes to the front.
        if (nSlot == CurrentSlot()) {
            UpdateExamList();
        }
    });
}

void DBForm::OnRefresh() {
    CStoreTabPage* pTab = CurrentTab();
    if (pTab == nullptr || m_pStoreTabs->currentWidget() != pTab) {
        return;
    }
    const int nSlot = CurrentSlot();
    vexacore::CPatientDataBase* pBase = PatientBase(nSlot);
    vexacore::CExamDataBase* pExamBase = ExamBase(nSlot);
    if (pBase == nullptr || pExamBase == nullptr) {
        return;
    }
    // pBase is used again below, so this relies on reopening to keep the same base object and only
    // reload its table.
    int nOpened = m_pStore->ReopenSlot(nSlot);
    if (IsDamagedStore(nSlot)) {
        OfferBackup(nSlot);
        nOpened = pBase->TableRefused() ? nOpened : 1;
    }
    SetMainButtonEnabled(nSlot);
    // The old selection is dropped because the reopened tables may no longer contain it;
    // UpdatePatientList then starts on the first patient. If opening failed, lists and fields are
    // emptied instead, so no outdated data stays on screen.
    m_pStore->SetCurrentPatientID(0);
    m_pStore->SetCurrentExamID(0);
    if (nOpened == 1) {
        UpdatePatientList();
    } else {
        pTab->m_pPatientModel->SetRows({});
        pTab->m_pExamModel->SetRows({});
        pTab->ShowPatientFields(nullptr, true);
    }
}

// --- Store menu
// ------------------------------------------------------------------------------------------

void DBForm::OnAddStore(int bNewStore) {
    if (StoreCount() >= kMaxStores) {
        FormMessage(this, Text(338));
        return;
    }
    // The dialog receives the first free slot, the present store count, and AddNewStore below
    // opens exactly that slot. Nothing may change the count in between. A result other than 1
    // means that no store was added.
    if (New_Store_Folder(this, bNewStore, m_pStore->Stores(), StoreCount()) != 1) {
        return;
    }
    SaveStoreList();
    AddNewStore(1, bNewStore);
}

void DBForm::OnDisconnectStore() {
    const int nSlot = CurrentSlot();
    if (nSlot <= 0 || nSlot >= StoreCount()) {
        return;
    }
    if (!FormQuestion(this, Text(340))) {
        return;
    }
    // All stores from the disconnected one on are closed, as each later one moves down a slot.
    // With 5 stores and slot 2 disconnected, slots 2, 3 and 4 close, the former 3 and 4 become 2
    // and 3, and the page of slot 4 goes.
    const int nOldCount = StoreCount();
    for (int i = nSlot; i < nOldCount; ++i) {
        CloseSlot(i);
    }
    RemoveStoreSlot(m_pStore->Stores(), nSlot);
    // The last tab goes; the stores after the disconnected one open again from their new slots.
    m_bFillingTabs = true;
    CStoreTabPage* pLast = m_apTabs[static_cast<std::size_t>(nOldCount - 1)];
    m_pStoreTabs->removeTab(m_pStoreTabs->indexOf(pLast));
    // removeTab takes the page out without deleting it. Deletion is left to the event loop, so
    // events still pending for the page do not meet a destroyed object.
    pLast->deleteLater();
    m_apTabs[static_cast<std::size_t>(nOldCount - 1)] = nullptr;
    // AddNewStore opens at the store count, so the count is set back to the first freed slot. In
    // the example above it starts at 2, two calls open slots 2 and 3, and the count ends at 4.
    m_pStore->SetStoreCount(nSlot);
    for (int i = nSlot; i < nOldCount - 1; ++i) {
        AddNewStore(0, 0);
    }
    m_pStore->SetStoreCount(std::max(0, nOldCount - 1));
    m_pStore->SetCurrentSlot(0);
    m_pStore->SetCurrentPatientID(0);
    m_pStore->SetCurrentExamID(m_pStore->RememberedExam(0));
    m_pStoreTabs->setCurrentIndex(0);
    m_bFillingTabs = false;
    SaveStoreList();
    UpdatePatientList();
}

void DBForm::OnChangeStoreName() {
    const int nSlot = CurrentSlot();
    if (nSlot <= 0 || nSlot >= StoreCount()) {
        return;
    }
    vexacore::StoreDescription& store = m_pStore->Stores()[static_cast<std::size_t>(nSlot)];
    bool bOk = false;
    const QString name = AskStoreName(this, ToQString(store.name), &bOk);
    if (!bOk) {
        return;
    }
    store.name = ToU16(name);
    SetTabCaption(nSlot);
    SaveStoreList();
}

void DBForm::OnStoreList() {
    StoreListForm dialog(m_pStore->Stores(), false, CurrentSlot(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (ApplyStoreList(dialog.Stores()) == 0) {
        return;
    }
    // The stores in memory already follow the new list, so the window stays consistent whatever
    // the answer to the exit question.
    FormMessage(this, Text(284));
    close();
}

int DBForm::ApplyStoreList(const CStoreList& updated) {
    CStoreList next = updated;
    // The code below takes the stores to stand in slots 0 to CountStores(next) - 1, so gaps left
    // by removed entries have to be closed before the comparison.
    CloseUpSlots(next);
    const auto placeChanged = [](const vexacore::StoreDescription& a,
                                 const vexacore::StoreDescription& b) {
        return a.location != b.location || a.login != b.login || a.password != b.password ||
               a.nKind != b.nKind;
    };
    bool bOnlyNames = true;
    for (std::size_t i = 0; i < kMaxStores; ++i) {
        // All slots are compared, not just those in use, so an added or removed store counts as a
        // change of place. A changed name alone leads to the short path: new captions, a saved
        // list and result 0, with no store reopened.
        bOnlyNames = bOnlyNames && !placeChanged(m_pStore->Stores()[i], next[i]);
    }
    if (bOnlyNames) {
        for (std::size_t i = 0; i < kMaxStores; ++i) {
            m_pStore->Stores()[i].name = next[i].name;
        }
        for (int i = 0; i < StoreCount(); ++i) {
            SetTabCaption(i);
        }
        SaveStoreList();
        return 0;
    }
    // Remember the current store by its place, with its patient and examination.
    const std::u16string currentLocation =
        m_pStore->Stores()[static_cast<std::size_t>(CurrentSlot())].location;
    const int nCurrentPatient = CurrentPatientID();
    const int nCurrentExam = m_pStore->CurrentExamID();
    const int nOldCount = StoreCount();
    const int nNewCount = CountStores(next);
    m_bFillingTabs = true;
    // Removed stores, from the last slot down: the last tabs go with their databases.
    for (int i = nOldCount - 1; i >= nNewCount; --i) {
        CloseSlot(i);
        CStoreTabPage* pTab = m_apTabs[static_cast<std::size_t>(i)];
        // The page of slot 0 stays even when its store goes, because BuildStoreTabs makes it only
        // once.
        if (i > 0 && pTab != nullptr) {
            m_pStoreTabs->removeTab(m_pStoreTabs->indexOf(pTab));
            pTab->deleteLater();
            m_apTabs[static_cast<std::size_t>(i)] = nullptr;
        }
    }
    // Only slots in both lists are kept for the next loop. From 5 stores to 3 the count becomes 3;
    // from 3 to 5 it stays 3, and AddNewStore later adds slots 3 and 4.
    m_pStore->SetStoreCount(std::min(nOldCount, nNewCount));
    // Folder stores that do not open are named once the list is in place.
    QStringList failures;
    const auto noteFailure = [this, &failures](int nSlot, int nOpened) {
        // OpenSlot returns 0 for a network store as a matter of course, and read-only stores are
        // excepted too, so neither is listed as a failure.
        if (nOpened == 0 && !IsNetworkStore(nSlot) && !IsReadOnlyStore(nSlot)) {
            failures << StoreOpenFailureText(m_pStore->Stores()[static_cast<std::size_t>(nSlot)]);
        }
    };
    // Slots still open: a slot whose place changed is closed and opened from its new place, so
    // that each tab shows and writes only its own store.
    for (int i = 0; i < StoreCount(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (placeChanged(m_pStore->Stores()[n], next[n])) {
            // Closed while the description still names the old place; only then is it replaced and
            // opened again. The rows are refilled here because the final UpdatePatientList covers
            // the current slot only.
            CloseSlot(i);
            m_pStore->Stores()[n] = next[n];
            noteFailure(i, OpenSlot(i, 0));
            FillPatientRows(i);
        } else {
            m_pStore->Stores()[n].name = next[n].name;
        }
        SetTabCaption(i);
    }
    // New slots open with their tabs.
    for (int i = StoreCount(); i < nNewCount; ++i) {
        // The description goes in first, since AddNewStore opens what stands at the store count.
        // The count rises by one with each call and so keeps step with i.
        m_pStore->Stores()[static_cast<std::size_t>(i)] = next[static_cast<std::size_t>(i)];
        noteFailure(i, AddNewStore(0, 0));
    }
    for (int i = nNewCount; i < kMaxStores; ++i) {
        // The unused slots are overwritten as well, otherwise removed stores would remain in the
        // list that SaveStoreList writes.
        m_pStore->Stores()[static_cast<std::size_t>(i)] = next[static_cast<std::size_t>(i)];
    }
    m_pStore->SetStoreCount(nNewCount);
    // The current store stays when it is still in the list, else the first store.
    int nCurrent = 0;
    for (int i = 0; i < nNewCount; ++i) {
        if (m_pStore->Stores()[static_cast<std::size_t>(i)].location == currentLocation) {
            nCurrent = i;
            break;
        }
    }
    // nCurrent is 0 both when the store was found in slot 0 and when it was not found, so the
    // place is compared once more. Patient and examination numbers are carried over only for the
    // same store, as they mean nothing in another.
    const bool bSameStore =
        m_pStore->Stores()[static_cast<std::size_t>(nCurrent)].location == currentLocation;
    m_pStore->SetCurrentSlot(nCurrent);
    m_pStore->SetCurrentPatientID(bSameStore ? nCurrentPatient : 0);
    m_pStore->SetCurrentExamID(bSameStore ? nCurrentExam : 0);
    m_pStoreTabs->setCurrentWidget(Tab(nCurrent));
    m_bFillingTabs = false;
    SaveStoreList();
    UpdatePatientList();
    // The messages wait until the list is saved and the window shows its new state, because a
    // message box runs its own event loop in which the window may be used or repainted.
    for (const QString& failure : failures) {
        FormMessage(this, failure);
    }
    return 1;
}

void DBForm::OnUserData() {
    if (m_pSettings == nullptr) {
        NotAvailable();
        return;
    }
    UserAddressForm dialog(*m_pSettings, this);
    dialog.exec();
}
