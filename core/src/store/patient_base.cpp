#include "vexacore/patient_base.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <vector>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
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
    int number = 0;
    if (FindPatient(pPatient, &number) == 1) {
        return number;
    }
    ++m_nLastNumber;
    pPatient->nPatientID = m_nLastNumber;
    InsertSorted(*pPatient);
    return m_nLastNumber;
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
    RemoveAll();
    m_nBackupDue = backupDue;
    m_szLocation = location;
    std::size_t size = 0;
    const std::filesystem::path path = TablePath();
    if (!vexacore::store::ReadIntoBlock(path, m_pRecordBlock, vexacore::kPatientBlockSize, &size)) {
        vexacore::Trace("cannot open " + path.string());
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
        vexacore::Trace(path.string() + ": " + read.szError);
    }
    SortList();
    m_itCursor = m_PatientList.begin();
    if (m_nBackupDue == 1) {
        vexacore::store::BackupIfSound(path, BackupPath(), asRead, read);
        m_nBackupDue = 0;
    }
    return read.nResult;
}

int CPatientBaseLocal::AddPatient(PatientData* pPatient) {
    if (pPatient == nullptr) {
        return 0;
    }
    ++m_nLastNumber;
    pPatient->nPatientID = m_nLastNumber;
    InsertSorted(*pPatient);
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
    if (pPatient == nullptr) {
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
    return 1;
}

int CPatientBaseLocal::UpdatePatient(PatientData* pPatient) {
    if (pPatient == nullptr) {
        return 0;
    }
    const int32_t number = pPatient->nPatientID;
    if (m_itCursor != m_PatientList.end() && m_itCursor->nPatientID == number) {
        *m_itCursor = *pPatient;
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
    return found ? 1 : 0;
}

int CPatientBaseLocal::CloseDB() {
    RemoveAll();
    m_szLocation.clear();
    return 1;
}

int CPatientBaseLocal::UpdateDBFile() {
    if (m_szLocation.empty()) {
        vexacore::Trace("no store is open: the patient table is not written");
        return 0;
    }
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
