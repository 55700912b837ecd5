/*
 * Keeps up to eight stores open side by side and runs the changes the windows ask for. One slot
 * number ties together a description in m_stores, a patient base, an examination base and the IDs
 * last shown there. SetSettings has to come before ReadStoreList, and the list has to be filled
 * before OpenSlot can find a folder. A change to a table first passes RequireChangeableStore, then
 * goes to a free function whose CStoreChange says which step failed. The selection is updated
 * before the list signal goes out, because a directly connected window reads it while handling the
 * signal.
 */
#include "services/store_service.h"

#include <QDate>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "records/shared_flags.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/settings.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {

// Check with ValidSlot first: -1 would turn into a huge index, and operator[] on the arrays and on
// m_stores does no range check.
std::size_t Index(int nSlot) {
    return static_cast<std::size_t>(nSlot);
}

// Accepts 0 to 7. It tests against kMaxStores and not the length of m_stores, so code that changes
// the list through Stores() has to leave it eight entries long.
bool ValidSlot(int nSlot) {
    return nSlot >= 0 && nSlot < kMaxStores;
}

}  // namespace

CStoreService::CStoreService(QObject* pParent) : QObject(pParent), m_stores(EmptyStoreList()) {}

// Members are destroyed in reverse order of declaration, so the shared record blocks would go
// before the bases that were given pointers to them. Closing the slots here ends the bases while
// the blocks still exist.
CStoreService::~CStoreService() {
    CloseAllSlots();
}

// Both pointers are borrowed: they are never deleted here and must stay valid for as long as the
// list may be read or saved.
void CStoreService::SetSettings(vexacore::CSettingsStore* pSettings,
                                vexacore::CSecretProtector* pProtector) {
    m_pSettings = pSettings;
    m_pProtector = pProtector;
}

// Without settings the list stays as it is, which after construction means eight empty slots.
void CStoreService::ReadStoreList() {
    if (m_pSettings != nullptr) {
        vexacore::ReadDBPaths(m_stores, *m_pSettings, m_pProtector);
    }
}

void CStoreService::SaveStoreList() {
    if (m_pSettings != nullptr) {
        vexacore::SaveDBPaths(m_stores, *m_pSettings, m_pProtector);
    }
}

// The slot ends up holding both bases even when a table failed to open, so IsDamagedStore and
// DamageText can ask them for the reason. A result of 0 therefore does not mean that PatientBase
// returns null.
int CStoreService::OpenSlot(int nSlot, int bFirstRun) {
    if (!ValidSlot(nSlot)) {
        return 0;
    }
    vexacore::StoreDescription& store = m_stores[Index(nSlot)];
    // IDs belong to the store that was in the slot before; 0 stands for no record.
    m_anRememberedExam[Index(nSlot)] = 0;
    m_anTabPatient[Index(nSlot)] = 0;
    if (store.nKind == vexacore::kStoreKindNetwork) {
        // Network stores are served by the network store client; until it is present such a
        // slot is shown, empty and not connected.
        if (m_nFailedStore < 0) {
            m_nFailedStore = nSlot;
        }
        return 0;
    }
    const std::filesystem::path folder(store.location);
    // Has to run before the table is opened: the kind set here is what later prevents creating a
    // new store on such a medium and keeps a failed opening from being recorded in m_nFailedStore.
    // The new kind stays in m_stores.
    if (IsOnReadOnlyMedium(folder) == 1) {
        store.nKind = vexacore::kStoreKindReadOnly;
    }
    // Allocated once, at the first folder store, and then handed to the bases of every later one.
    // A record that must outlast work on another store has to be copied out, as GetCurrent does
    // into the caller's structure.
    if (!m_patientBlock) {
        m_patientBlock.reset(static_cast<uint8_t*>(std::calloc(vexacore::kPatientBlockSize, 1)));
        m_examBlock.reset(static_cast<uint8_t*>(std::calloc(vexacore::kExamBlockSize, 1)));
    }
    auto pPatientBase = std::make_unique<vexacore::CPatientBaseLocal>(m_patientBlock.get());
    auto pExamBase = std::make_unique<vexacore::CExamBaseLocal>(m_examBlock.get());
    pPatientBase->m_nStoreSlot = nSlot;
    pExamBase->m_nStoreSlot = nSlot;
    pPatientBase->m_szLogin = store.login;
    pPatientBase->m_szPassword = store.password;
    // The patient base gets a plain pointer to its partner. Moving the unique_ptrs into the arrays
    // below does not move the objects, so the pointer stays good.
    pPatientBase->SetExamBasePtr(pExamBase.get());
    const int nBackup = g_nDBCopy.load();
    int nOpened = pPatientBase->OpenDB(store.location, nBackup);
    if (nOpened == 0) {
        std::error_code error;
        const bool bTableExists =
            std::filesystem::exists(folder / vexacore::kPatientTableFileName, error);
        // Three conditions must hold before an empty table is written: a first run, a plain folder
        // store and no table file. With the file present, a failed opening falls through to the
        // branch that records the slot.
        if (bFirstRun && store.nKind == vexacore::kStoreKindFolder && !bTableExists) {
            // A new store: writing the empty table creates it. An existing table that could not
            // be read is never overwritten.
            std::filesystem::create_directories(folder, error);
            pPatientBase->UpdateDBFile();
            nOpened = 1;
        } else if (store.nKind != vexacore::kStoreKindReadOnly && m_nFailedStore < 0) {
            m_nFailedStore = nSlot;
        }
    }
    // The result of this opening is not part of the return value, which speaks for the patient
    // table alone.
    pExamBase->OpenDB(store.location, nBackup);
    m_apPatientBase[Index(nSlot)] = std::move(pPatientBase);
    m_apExamBase[Index(nSlot)] = std::move(pExamBase);
    return nOpened;
}

// Can be called for a slot that was never opened and repeatedly for the same one. The patient base
// is destroyed first because it was given a pointer to the examination base. The description in
// m_stores and the remembered IDs stay.
void CStoreService::CloseSlot(int nSlot) {
    if (!ValidSlot(nSlot)) {
        return;
    }
    if (m_apPatientBase[Index(nSlot)]) {
        m_apPatientBase[Index(nSlot)]->CloseDB();
    }
    if (m_apExamBase[Index(nSlot)]) {
        m_apExamBase[Index(nSlot)]->CloseDB();
    }
    m_apPatientBase[Index(nSlot)].reset();
    m_apExamBase[Index(nSlot)].reset();
}

void CStoreService::CloseAllSlots() {
    for (int i = 0; i < kMaxStores; ++i) {
        CloseSlot(i);
    }
}

// Reuses the existing base objects, so pointers obtained from PatientBase and ExamBase remain
// valid across the call. It passes 0 where OpenSlot passes g_nDBCopy, and returns 0 at once for a
// slot that holds no bases.
int CStoreService::ReopenSlot(int nSlot) {
    vexacore::CPatientDataBase* pPatients = PatientBase(nSlot);
    vexacore::CExamDataBase* pExams = ExamBase(nSlot);
    if (pPatients == nullptr || pExams == nullptr) {
        return 0;
    }
    const vexacore::StoreDescription& store = m_stores[Index(nSlot)];
    pPatients->CloseDB();
    pExams->CloseDB();
    const int nOpened = pPatients->OpenDB(store.location, 0);
    pExams->OpenDB(store.location, 0);
    return nOpened;
}

vexacore::CPatientDataBase* CStoreService::PatientBase(int nSlot) const {
    return ValidSlot(nSlot) ? m_apPatientBase[Index(nSlot)].get() : nullptr;
}

vexacore::CExamDataBase* CStoreService::ExamBase(int nSlot) const {
    return ValidSlot(nSlot) ? m_apExamBase[Index(nSlot)].get() : nullptr;
}

bool CStoreService::IsNetworkStore(int nSlot) const {
    return ValidSlot(nSlot) && m_stores[Index(nSlot)].nKind == vexacore::kStoreKindNetwork;
}

bool CStoreService::IsDamagedStore(int nSlot) const {
    return StoreTablesRefused(PatientBase(nSlot), ExamBase(nSlot));
}

// False for an invalid or unopened slot does not mean that it can be written, which is why
// RequireChangeableStore also asks for a patient base.
bool CStoreService::IsReadOnlyStore(int nSlot) const {
    return ValidSlot(nSlot) &&
           (m_stores[Index(nSlot)].nKind == vexacore::kStoreKindReadOnly || IsDamagedStore(nSlot));
}

bool CStoreService::MayDeletePatients(int nSlot) const {
    if (IsReadOnlyStore(nSlot)) {
        return false;
    }
    const vexacore::CPatientDataBase* pBase = PatientBase(nSlot);
    // The rights bits count for network stores alone; a folder store that got past the read-only
    // test is allowed.
    return !(pBase != nullptr && IsNetworkStore(nSlot) &&
             (pBase->m_nRights & vexacore::kRightChangePatients) == 0);
}

bool CStoreService::MayRemoveExams(int nSlot) const {
    // A logged-in user without administrator rights may not remove examinations.
    if (IsReadOnlyStore(nSlot) || (g_nLogins.load() == 1 && g_nUserType.load() != 1)) {
        return false;
    }
    const vexacore::CPatientDataBase* pBase = PatientBase(nSlot);
    return !(pBase != nullptr && IsNetworkStore(nSlot) &&
             (pBase->m_nRights & vexacore::kRightRemoveExams) == 0);
}

QString CStoreService::DamageText(int nSlot) const {
    QStringList reasons;
    for (const std::string& reason : StoreRefusalReasons(PatientBase(nSlot), ExamBase(nSlot))) {
        reasons << QString::fromStdString(reason);
    }
    return QStringLiteral("This store cannot be changed: a table of it could not be read.\n\n") +
           reasons.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nThe store is open read-only; its files are kept as they are.");
}

int CStoreService::CurrentExamID() const {
    return g_nCurrExamID.load();
}

// One value for the whole program, not one per slot: SetCurrentSlot leaves it alone, so whoever
// switches slots has to set it, for example from RememberedExam.
void CStoreService::SetCurrentExamID(int nExamID) {
    g_nCurrExamID.store(nExamID);
}

int CStoreService::RememberedExam(int nSlot) const {
    return ValidSlot(nSlot) ? m_anRememberedExam[Index(nSlot)] : 0;
}

void CStoreService::SetRememberedExam(int nSlot, int nExamID) {
    if (ValidSlot(nSlot)) {
        m_anRememberedExam[Index(nSlot)] = nExamID;
    }
}

int CStoreService::TabPatient(int nSlot) const {
    return ValidSlot(nSlot) ? m_anTabPatient[Index(nSlot)] : 0;
}

void CStoreService::SetTabPatient(int nSlot, int nPatientID) {
    if (ValidSlot(nSlot)) {
        m_anTabPatient[Index(nSlot)] = nPatientID;
    }
}

// The conditions run from left to right and stop at the first failure, so m_currPatient is not
// touched unless the base exists, the ID is above 0 and SetCurrent found the record.
bool CStoreService::ReadSelectedPatient() {
    vexacore::CPatientDataBase* pBase = PatientBase(m_nCurrentSlot);
    return pBase != nullptr && m_nCurrPatientID > 0 && pBase->SetCurrent(m_nCurrPatientID) == 1 &&
           pBase->GetCurrent(&m_currPatient, m_nCurrPatientID) == 1;
}

bool CStoreService::ReadSelectedExam() {
    vexacore::CExamDataBase* pBase = ExamBase(m_nCurrentSlot);
    const int nExamID = CurrentExamID();
    return pBase != nullptr && nExamID > 0 && pBase->SetCurrent(nExamID) == 1 &&
           pBase->GetCurrent(&m_currExam, nExamID) == 1;
}

bool CStoreService::RequirePatient() {
    if (!ReadSelectedPatient()) {
        Q_EMIT SelectionRefused(90);
        return false;
    }
    return true;
}

bool CStoreService::RequireExam() {
    if (!ReadSelectedExam()) {
        Q_EMIT SelectionRefused(109);
        return false;
    }
    return true;
}

// Damage is tested first because IsReadOnlyStore is true for a damaged store as well and would
// refuse it without the explaining signal. A slot without a patient base is also refused silently.
bool CStoreService::RequireChangeableStore(int nSlot) {
    if (IsDamagedStore(nSlot)) {
        Q_EMIT StoreRefused(DamageText(nSlot));
        return false;
    }
    return PatientBase(nSlot) != nullptr && !IsReadOnlyStore(nSlot);
}

// A result of 1 is success and stays silent; anything else is passed on unchanged.
void CStoreService::ReportWrite(const CStoreChange& change) {
    if (change.nWriteResult != 1) {
        Q_EMIT WriteFailed(change.nWriteResult);
    }
}

CStoreChange CStoreService::AddPatient(const vexacore::PatientData& patient) {
    vexacore::CPatientDataBase* pBase = PatientBase(m_nCurrentSlot);
    if (pBase == nullptr || !RequireChangeableStore(m_nCurrentSlot)) {
        return {};
    }
    // Works on a copy because AddPatientToStore gets a pointer to it, and the patient number is
    // read back from it below to become the selection.
    vexacore::PatientData added = patient;
    const CStoreChange change = AddPatientToStore(*pBase, &added);
    if (change.eFailed == EStoreStep::kChangeList) {
        return change;
    }
    // The patient is in the store's list whether or not the table could be written: it is
    // listed, and the next successful write stores it.
    m_currPatient = added;
    m_nCurrPatientID = added.nPatientID;
    SetTabPatient(m_nCurrentSlot, 0);
    Q_EMIT PatientsChanged(m_nCurrentSlot);
    ReportWrite(change);
    return change;
}

CStoreChange CStoreService::EditPatient(const vexacore::PatientData& edited) {
    vexacore::CPatientDataBase* pBase = PatientBase(m_nCurrentSlot);
    if (pBase == nullptr || !RequireChangeableStore(m_nCurrentSlot) ||
        pBase->SetCurrent(m_nCurrPatientID) != 1) {
        return {};
    }
    // Read before the update, since afterwards the store holds the new names and there would be
    // nothing to compare with.
    vexacore::PatientData before;
    pBase->GetCurrent(&before, m_nCurrPatientID);
    vexacore::PatientData patient = edited;
    // The selection decides which record is overwritten: with patient 12 selected, an edited
    // record carrying 0 or 7 is still written as 12.
    patient.nPatientID = m_nCurrPatientID;
    const CStoreChange change = UpdatePatientInStore(*pBase, &patient);
    if (change.eFailed == EStoreStep::kChangeList || change.eFailed == EStoreStep::kNotFound) {
        return change;
    }
    m_currPatient = patient;
    Q_EMIT PatientsChanged(m_nCurrentSlot);
    ReportWrite(change);
    vexacore::CExamDataBase* pExams = ExamBase(m_nCurrentSlot);
    if (PatientIdentityChanged(before, patient) && pExams != nullptr) {
        RewriteSignalFiles(patient, ExamsCarryingIdentity(*pExams, patient.nPatientID));
    }
    return change;
}

CStoreChange CStoreService::DeletePatient() {
    vexacore::CPatientDataBase* pBase = PatientBase(m_nCurrentSlot);
    vexacore::CExamDataBase* pExams = ExamBase(m_nCurrentSlot);
    if (pBase == nullptr || pExams == nullptr || !RequireChangeableStore(m_nCurrentSlot)) {
        return {};
    }
    const CStoreChange change = DeletePatientWithExams(*pBase, *pExams, m_nCurrPatientID);
    if (change.eFailed == EStoreStep::kNotFound) {
        return change;
    }
    // These two steps leave the patient in the store, so the selection stays where it is. Later
    // failures go on below, where the selection moves.
    if (change.eFailed == EStoreStep::kChangeList || change.eFailed == EStoreStep::kWriteExams) {
        // Nothing of the patient went: the list is shown again as it stands.
        Q_EMIT PatientsChanged(m_nCurrentSlot);
        // A write result of 1 would read as success in a failure signal, so it is sent as 0; other
        // values keep their meaning.
        Q_EMIT WriteFailed(change.nWriteResult == 1 ? 0 : change.nWriteResult);
        return change;
    }
    m_nCurrPatientID = change.nNeighbour > 0 ? change.nNeighbour : 0;
    SetTabPatient(m_nCurrentSlot, 0);
    // The selected examination belonged to the deleted patient, so its ID must not survive.
    SetCurrentExamID(0);
    if (change.nNeighbour > 0 && pBase->SetCurrent(change.nNeighbour) == 1) {
        pBase->GetCurrent(&m_currPatient, change.nNeighbour);
    }
    Q_EMIT PatientsChanged(m_nCurrentSlot);
    if (change.eFailed == EStoreStep::kRemovePatient) {
        Q_EMIT WriteFailed(0);
    } else {
        ReportWrite(change);
    }
    return change;
}

CStoreChange CStoreService::RemoveExam() {
    vexacore::CExamDataBase* pBase = ExamBase(m_nCurrentSlot);
    if (pBase == nullptr || !RequireChangeableStore(m_nCurrentSlot)) {
        return {};
    }
    const CStoreChange change = RemoveExamination(*pBase, CurrentExamID());
    if (change.eFailed == EStoreStep::kNotFound) {
        return change;
    }
    if (change.eFailed == EStoreStep::kChangeList) {
        Q_EMIT WriteFailed(0);
        return change;
    }
    SetCurrentExamID(change.nNeighbour);
    SetRememberedExam(m_nCurrentSlot, change.nNeighbour);
    // Cleared first, so that CurrentExam() gives an empty record and not the removed one when no
    // neighbour is left.
    m_currExam = vexacore::ExamData();
    if (change.nNeighbour > 0 && pBase->SetCurrent(change.nNeighbour) == 1) {
        pBase->GetCurrent(&m_currExam, change.nNeighbour);
    }
    Q_EMIT ExamsChanged(m_nCurrentSlot);
    ReportWrite(change);
    return change;
}

// The caller must have read the examination's patient into m_currPatient, for example with
// RequirePatient, because that record is what goes to the destination. OpenSlot creates no bases
// for a network store, so the null checks turn such a slot away.
CStoreChange CStoreService::CopyExam(const vexacore::ExamData& exam, int nDestination) {
    const int nSource = m_nCurrentSlot;
    vexacore::CPatientDataBase* pDestPatients = PatientBase(nDestination);
    vexacore::CExamDataBase* pDestExams = ExamBase(nDestination);
    if (pDestPatients == nullptr || pDestExams == nullptr || ExamBase(nSource) == nullptr ||
        nDestination == nSource || !RequireChangeableStore(nDestination)) {
        return {};
    }
    const CStoreChange change =
        CopyExamination(m_stores[Index(nSource)], m_stores[Index(nDestination)], *pDestPatients,
                        *pDestExams, m_currPatient, exam);
    if (change.eFailed == EStoreStep::kChangeList) {
        Q_EMIT WriteFailed(0);
        return change;
    }
    // The destination's list shows the copy the next time it is in front.
    SetTabPatient(nDestination, change.nNeighbour);
    SetRememberedExam(nDestination, change.nNumber);
    Q_EMIT PatientsChanged(nDestination);
    if (change.eFailed == EStoreStep::kCopyFiles) {
        Q_EMIT WriteFailed(0);
    } else {
        ReportWrite(change);
    }
    return change;
}

int CStoreService::RewriteSignalFiles(const vexacore::PatientData& patient,
                                      const std::vector<vexacore::ExamData>& exams) {
    if (!ValidSlot(m_nCurrentSlot)) {
        return 0;
    }
    const QDate today = QDate::currentDate();
    // The leading :: is needed: inside the class the plain name finds this method, which hides the
    // free function and does not take these arguments.
    return ::RewriteSignalFiles(m_stores[Index(m_nCurrentSlot)], patient, exams, g_nLanguage.load(),
                                today.year(), today.month());
}
