#include "vexacore/patient_base.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <vector>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {

char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// <0, 0, >0 as x sorts before, with or after y; foldCase takes a-z as A-Z.
template <std::size_t N>
int CompareNames(const char16_t (&x)[N], const char16_t (&y)[N], bool foldCase) {
    const std::size_t nx = vexacore::FieldLength(x);
    const std::size_t ny = vexacore::FieldLength(y);
    const std::size_t common = nx < ny ? nx : ny;
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = foldCase ? UpperAscii(x[i]) : x[i];
        const char16_t b = foldCase ? UpperAscii(y[i]) : y[i];
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (nx == ny) {
        return 0;
    }
    return nx < ny ? -1 : 1;
}

template <std::size_t N>
bool SameText(const char16_t (&x)[N], const char16_t (&y)[N]) {
    const std::size_t n = vexacore::FieldLength(x);
    return n == vexacore::FieldLength(y) && std::equal(x, x + n, y);
}

bool SameDate(const ARBaseDate& x, const ARBaseDate& y) {
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

}  // namespace

// --- CPatientDataBase ------------------------------------------------------------------------

CPatientDataBase::CPatientDataBase(uint8_t* pRecordBlock, bool createWorkFolder) {
    if (createWorkFolder) {
        std::error_code ec;
        std::filesystem::create_directory("DataBase", ec);
    }
    if (pRecordBlock != nullptr) {
        m_pRecordBlock = pRecordBlock;
    } else {
        m_pRecordBlock = new uint8_t[vexacore::kPatientBlockSize];
        m_bOwnsBlock = true;
    }
    m_itCursor = m_PatientList.end();
}

CPatientDataBase::~CPatientDataBase() {
    if (m_bOwnsBlock) {
        delete[] m_pRecordBlock;
    }
}

bool CPatientDataBase::PatientBefore(const PatientData& x, const PatientData& y) {
    const int last = CompareNames(x.szLastName, y.szLastName, true);
    if (last != 0) {
        return last < 0;
    }
    const int first = CompareNames(x.szFirstName, y.szFirstName, false);
    if (first != 0) {
        return first < 0;
    }
    return x.nPatientID > y.nPatientID;
}

bool CPatientDataBase::SameIdentity(const PatientData& x, const PatientData& y) {
    return SameDate(x.birthDate, y.birthDate) && SameText(x.szFirstName, y.szFirstName) &&
           SameText(x.szLastName, y.szLastName) && SameText(x.szIdNumber, y.szIdNumber);
}

void CPatientDataBase::SortList() {
    // std::list::sort is a stable merge sort that relinks the nodes: the cursor keeps its record.
    m_PatientList.sort(&CPatientDataBase::PatientBefore);
}

void CPatientDataBase::InsertSorted(const PatientData& patient) {
    m_PatientList.push_back(patient);
    SortList();
}

int CPatientDataBase::GetCurrent(PatientData* pOut, int number) {
    if (m_PatientList.empty() || pOut == nullptr) {
        return 0;
    }
    if (m_itCursor == m_PatientList.end()) {
        vexacore::ShowMessage(u"DB error 7219");
        if (number > 0) {
            SetCurrent(number);
        }
        if (m_itCursor == m_PatientList.end()) {
            m_itCursor = m_PatientList.begin();
        }
    }
    *pOut = *m_itCursor;
    if (number < 1 || pOut->nPatientID == number) {
        return 1;
    }
    vexacore::ShowMessage(u"DB error 7220");
    return 0;
}

int CPatientDataBase::SetCurrent(int number) {
    for (auto it = m_PatientList.begin(); it != m_PatientList.end(); ++it) {
        if (it->nPatientID == number) {
            m_itCursor = it;
            return 1;
        }
    }
    m_itCursor = m_PatientList.end();
    return 0;
}

int CPatientDataBase::MoveFirst() {
    m_itCursor = m_PatientList.begin();
    return 1;
}

int CPatientDataBase::MoveNext() {
    if (m_itCursor == m_PatientList.end()) {
        return 0;
    }
    ++m_itCursor;
    return 1;
}

int CPatientDataBase::IsLast() {
    return m_itCursor == m_PatientList.end() ? 1 : 0;
}

int CPatientDataBase::GetSize() {
    return static_cast<int>(m_PatientList.size());
}

int CPatientDataBase::FindPatient(const PatientData* pKey, int* pNumber) {
    if (pKey != nullptr) {
        for (auto it = m_PatientList.begin(); it != m_PatientList.end(); ++it) {
            if (SameIdentity(*it, *pKey)) {
                if (pNumber != nullptr) {
                    *pNumber = it->nPatientID;
                }
                m_itCursor = it;
                return 1;
            }
        }
    }
    m_itCursor = m_PatientList.end();
    return 0;
}

int CPatientDataBase::QuickFindPatient(const PatientData* pKey, int* pNumber) {
    return FindPatient(pKey, pNumber);
}

int CPatientDataBase::CopyPatient(PatientData* pPatient, int /*unused*/) {
    if (pPatient == nullptr) {
        return 0;
    }
    if (!BeginChange()) {
        return 0;
    }
    int number = 0;
    if (FindPatient(pPatient, &number) == 1) {
        EndChange(false);
        return number;
    }
    ++m_nLastNumber;
    pPatient->nPatientID = m_nLastNumber;
    InsertSorted(*pPatient);
    EndChange(true);
    return m_nLastNumber;
}

void CPatientDataBase::Refuse(const std::string& reason) {
    m_bRefused = true;
    m_szRefusal = reason;
    vexacore::Trace(reason);
}

int CPatientDataBase::RemoveAll() {
    m_PatientList.clear();
    m_itCursor = m_PatientList.end();
    return 1;
}

// --- CPatientBaseLocal -------------------------------------------------------------------------

CPatientBaseLocal::CPatientBaseLocal(uint8_t* pRecordBlock, bool createWorkFolder)
    : CPatientDataBase(pRecordBlock, createWorkFolder) {
    m_nStoreKind = kStoreKindFolder;
    m_nRights = -1;
}

std::filesystem::path CPatientBaseLocal::TablePath() const {
    return std::filesystem::path(m_szLocation) / kPatientTableFileName;
}

std::filesystem::path CPatientBaseLocal::BackupPath() const {
    return std::filesystem::path(m_szLocation) / kPatientBackupFileName;
}

int CPatientBaseLocal::OpenDB(const std::u16string& location, int backupDue) {
    m_pHold.reset();
    m_bChangePending = false;
    m_szLocation = location;
    return LoadTable(TablePath(), backupDue);
}

int CPatientBaseLocal::LoadTable(const std::filesystem::path& path, int backupDue) {
    const int cursorNumber = m_itCursor != m_PatientList.end() ? m_itCursor->nPatientID : 0;
    RemoveAll();
    m_bRefused = false;
    m_szRefusal.clear();
    m_nBackupDue = backupDue;
    const std::filesystem::path folder(m_szLocation);
    // The stamp is taken before the bytes are read: a table replaced in between reads as
    // changed at the next change, never as unchanged.
    m_stamp = vexacore::StampOfFile(
        path, m_pHold ? m_pHold->Generation(vexacore::StoreTable::Patients)
                      : vexacore::ReadStoreGeneration(folder, vexacore::StoreTable::Patients));
    std::size_t size = 0;
    bool missing = false;
    if (!vexacore::store::ReadIntoBlock(path, m_pRecordBlock, vexacore::kPatientBlockSize, &size,
                                        &missing)) {
        vexacore::Trace("cannot open " + path.string());
        std::error_code ec;
        if (!missing) {
            Refuse(path.string() + ": the file cannot be read");
        } else if (std::filesystem::exists(folder / kExamTableFileName, ec) ||
                   vexacore::store::HoldsExamFolders(folder)) {
            // New patients would take the numbers of the patients whose examinations are there.
            Refuse(path.string() +
                   ": the patient table is missing, but the store holds examinations");
        }
        return 0;
    }
    m_nLoaded = 1;
    // The backup is made from the bytes as read, and only once the whole table proved sound.
    std::vector<uint8_t> asRead;
    if (m_nBackupDue == 1) {
        asRead.assign(m_pRecordBlock, m_pRecordBlock + size);
    }
    const vexacore::TableReadResult read =
        vexacore::ReadPatientTable(m_pRecordBlock, size, m_PatientList);
    if (read.bHeaderRead) {
        m_nLastNumber = static_cast<int32_t>(read.nLastNumber);
    }
    if (read.nResult != 1) {
        Refuse(path.string() + ": " + read.szError);
    }
    SortList();
    m_itCursor = m_PatientList.begin();
    if (cursorNumber != 0 && SetCurrent(cursorNumber) != 1) {
        m_itCursor = m_PatientList.begin();
    }
    if (m_nBackupDue == 1) {
        vexacore::store::BackupIfSound(path, BackupPath(), asRead, read);
        m_nBackupDue = 0;
    }
    return read.nResult;
}

bool CPatientBaseLocal::BeginChange() {
    if (m_bRefused) {
        vexacore::Trace("the patient table is not changed: " + m_szRefusal);
        return false;
    }
    if (m_szLocation.empty()) {
        vexacore::Trace("no store is open: the patient table is not changed");
        return false;
    }
    if (m_pHold) {
        return true;  // a change is under way: the lock is held and the list is current
    }
    auto hold = std::make_unique<vexacore::CStoreLock>(std::filesystem::path(m_szLocation));
    if (!hold->Held()) {
        vexacore::Trace("the patient table is not changed: " + hold->Error());
        return false;
    }
    const vexacore::TableStamp now =
        vexacore::StampOfFile(TablePath(), hold->Generation(vexacore::StoreTable::Patients));
    m_pHold = std::move(hold);
    if (now != m_stamp) {
        // Another writer replaced the table since it was read: the change is made on its list.
        vexacore::Trace(TablePath().string() + " changed on disk; read again");
        const int backupDue = m_nBackupDue;
        LoadTable(TablePath(), 0);
        m_nBackupDue = backupDue;
        if (m_bRefused) {
            m_pHold.reset();
            return false;
        }
    }
    return true;
}

void CPatientBaseLocal::EndChange(bool changed) {
    if (changed) {
        m_bChangePending = true;
    } else if (!m_bChangePending) {
        m_pHold.reset();
    }
}

bool CPatientBaseLocal::BackupSound() const {
    std::vector<uint8_t> bytes;
    if (!vexacore::ReadFileBytes(BackupPath(), bytes, vexacore::kPatientBlockSize)) {
        return false;
    }
    std::list<PatientData> records;
    const vexacore::TableReadResult read =
        vexacore::ReadPatientTable(bytes.data(), bytes.size(), records);
    return read.nResult == 1 && !read.bVersionMismatch;
}

int CPatientBaseLocal::OpenBackupView() {
    if (m_szLocation.empty() || !BackupSound()) {
        return 0;
    }
    m_pHold.reset();
    m_bChangePending = false;
    const int result = LoadTable(BackupPath(), 0);
    Refuse(BackupPath().string() + ": the weekly backup, shown read-only");
    return result;
}

int CPatientBaseLocal::RestoreBackup() {
    if (m_szLocation.empty()) {
        return 0;
    }
    vexacore::CStoreLock hold{std::filesystem::path(m_szLocation)};
    std::vector<uint8_t> backup;
    if (!hold.Held() || !BackupSound() ||
        !vexacore::ReadFileBytes(BackupPath(), backup, vexacore::kPatientBlockSize)) {
        vexacore::Trace("the backup " + BackupPath().string() + " is not put in place");
        return 0;
    }
    std::error_code ec;
    if (std::filesystem::exists(TablePath(), ec) &&
        vexacore::store::KeepAside(TablePath()).empty()) {
        return 0;
    }
    std::string error;
    if (!vexacore::WriteFileAtomically(TablePath(), backup, &error)) {
        vexacore::Trace(error);
        return 0;
    }
    hold.NextGeneration(vexacore::StoreTable::Patients);
    m_pHold.reset();
    m_bChangePending = false;
    return LoadTable(TablePath(), 0);
}

int CPatientBaseLocal::AddPatient(PatientData* pPatient) {
    if (pPatient == nullptr || !BeginChange()) {
        return 0;
    }
    ++m_nLastNumber;
    pPatient->nPatientID = m_nLastNumber;
    InsertSorted(*pPatient);
    EndChange(true);
    std::error_code ec;
    const std::filesystem::path folder = vexacore::PatientFolderPath(m_szLocation, m_nLastNumber);
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        vexacore::Trace("cannot create " + folder.string() + ": " + ec.message());
    }
    return 1;
}

int CPatientBaseLocal::RemovePatient(PatientData* pPatient, int* pNeighbour) {
    if (pNeighbour != nullptr) {
        *pNeighbour = 0;
    }
    if (pPatient == nullptr || !BeginChange()) {
        return 0;
    }
    const int32_t number = pPatient->nPatientID;
    auto neighbour = m_PatientList.end();
    if (!m_PatientList.empty()) {
        if (m_itCursor != m_PatientList.begin()) {
            neighbour = std::prev(m_itCursor);
        } else if (std::next(m_itCursor) != m_PatientList.end()) {
            neighbour = std::next(m_itCursor);
        }
    }
    // A neighbour of the same number goes with the others: then there is none.
    if (neighbour != m_PatientList.end() && neighbour->nPatientID == number) {
        neighbour = m_PatientList.end();
    }
    if (neighbour != m_PatientList.end() && pNeighbour != nullptr) {
        *pNeighbour = neighbour->nPatientID;
    }
    for (auto it = m_PatientList.begin(); it != m_PatientList.end();) {
        it = it->nPatientID == number ? m_PatientList.erase(it) : std::next(it);
    }
    m_itCursor = neighbour;
    EndChange(true);
    return 1;
}

int CPatientBaseLocal::UpdatePatient(PatientData* pPatient) {
    if (pPatient == nullptr || !BeginChange()) {
        return 0;
    }
    const int32_t number = pPatient->nPatientID;
    if (m_itCursor != m_PatientList.end() && m_itCursor->nPatientID == number) {
        *m_itCursor = *pPatient;
        EndChange(true);
        return 1;
    }
    bool found = false;
    for (PatientData& record : m_PatientList) {
        if (record.nPatientID == number) {
            record = *pPatient;
            found = true;
        }
    }
    m_itCursor = m_PatientList.end();
    EndChange(found);
    return found ? 1 : 0;
}

int CPatientBaseLocal::CloseDB() {
    m_pHold.reset();
    m_bChangePending = false;
    RemoveAll();
    m_szLocation.clear();
    m_bRefused = false;
    m_szRefusal.clear();
    m_stamp = {};
    return 1;
}

int CPatientBaseLocal::UpdateDBFile() {
    if (m_szLocation.empty()) {
        vexacore::Trace("no store is open: the patient table is not written");
        return 0;
    }
    if (!BeginChange()) {
        return 0;
    }
    // The lock goes once the table is written (or the write failed).
    const std::unique_ptr<vexacore::CStoreLock> hold = std::move(m_pHold);
    m_bChangePending = false;
    const int64_t size =
        vexacore::BuildPatientTable(m_PatientList, static_cast<uint32_t>(m_nLastNumber),
                                    m_pRecordBlock, vexacore::kPatientBlockSize);
    if (size < 0) {
        vexacore::Trace("patient table of " + std::to_string(m_PatientList.size()) +
                        " records does not fit its block; not written");
        return vexacore::kTableTooLarge;
    }
    m_nWritePos = size;
    std::string error;
    if (!vexacore::WriteFileAtomically(
            TablePath(), std::span<const uint8_t>(m_pRecordBlock, static_cast<std::size_t>(size)),
            &error)) {
        vexacore::Trace(error);
        return 0;
    }
    uint64_t generation = hold->NextGeneration(vexacore::StoreTable::Patients);
    if (generation == 0) {
        generation = hold->Generation(vexacore::StoreTable::Patients);
    }
    m_stamp = vexacore::StampOfFile(TablePath(), generation);
    return 1;
}

int CPatientBaseLocal::OpenExamFile(ExamData*, ecg_scp_data*) {
    return 0;
}
int CPatientBaseLocal::CloseExamFile() {
    return 1;
}
int CPatientBaseLocal::SendExamRecord(ExamData*) {
    return 1;
}
int CPatientBaseLocal::SaveNewExam(ExamData*) {
    return 1;
}
int CPatientBaseLocal::SendExamRecord2(ExamData*, int) {
    return 1;
}
int CPatientBaseLocal::AddExamAndPatient(const std::u16string&, int, PatientData*, ExamData*,
                                         const std::u16string&) {
    return 1;
}
int CPatientBaseLocal::CheckState(int) {
    return 1;
}
int CPatientBaseLocal::FinishOpen() {
    return 1;
}
int CPatientBaseLocal::FinishAddPatient(PatientData*) {
    return 1;
}
int CPatientBaseLocal::FinishUpdatePatient(PatientData*) {
    return 1;
}
int CPatientBaseLocal::FinishRemovePatient(int*) {
    return 1;
}
int CPatientBaseLocal::FinishUpdate(int*) {
    return 1;
}
int CPatientBaseLocal::FinishOpenExamFile() {
    return 1;
}
int CPatientBaseLocal::FinishOpenHesFile() {
    return 1;
}
int CPatientBaseLocal::UploadExam(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}
int CPatientBaseLocal::DownloadExam(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}
int CPatientBaseLocal::CopyExamToServer(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}
