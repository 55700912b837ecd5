/*
 * Keeps the patient list in memory as encoded records and moves it between that list and the table
 * file of a store folder. A load reads the file into the record block, copies the records out, and
 * sorts them only if they came out of order; UpdateDBFile builds the table in the same block and
 * hands it to m_table for writing. Edits run between BeginChange and EndChange, and because
 * BeginChange may reload the whole list, iterators and new patient numbers must be taken after it.
 * Lookups, moves and edits share one cursor, m_itCursor, whose end position means that no record
 * is current.
 */
#include "vexacore/patient_base.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace vexacore {

namespace {

// Field tags of the record that the list reads without unpacking it.
constexpr uint16_t kTagId = 11;
constexpr uint16_t kTagFirst = 12;
constexpr uint16_t kTagLast = 13;
constexpr uint16_t kTagBirth = 15;

// Reads a little-endian value byte by byte, so p may be at an odd address, which is common inside
// a packed record.
uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Folds only a-z; accented and non-Latin letters keep their code and so compare by it.
char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// <0, 0, >0 as x sorts before, with or after y; foldCase takes a-z as A-Z. Shorter first at an
// equal common part.
int CompareNames(CPatientEntry::Text x, CPatientEntry::Text y, bool foldCase) {
    // With "Ann" and "Anna" the three common units are equal, so the lengths decide and "Ann"
    // comes first.
    const std::size_t common = x.n < y.n ? x.n : y.n;
    for (std::size_t i = 0; i < common; ++i) {
        char16_t a = static_cast<char16_t>(Load16(x.p + 2 * i));
        char16_t b = static_cast<char16_t>(Load16(y.p + 2 * i));
        if (foldCase) {
            a = UpperAscii(a);
            b = UpperAscii(b);
        }
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (x.n == y.n) {
        return 0;
    }
    return x.n < y.n ? -1 : 1;
}

// Compares exactly, without folding case, so "Smith" and "SMITH" differ here although CompareNames
// can treat them as equal. The test for zero length keeps memcmp from being called for a missing
// field, which has no bytes to point to.
bool SameText(CPatientEntry::Text x, CPatientEntry::Text y) {
    return x.n == y.n && (x.n == 0 || std::memcmp(x.p, y.p, 2 * x.n) == 0);
}

}  // namespace

// --- CPatientEntry -----------------------------------------------------------------------------

CPatientEntry::CPatientEntry(const PatientData& patient) {
    Assign(patient);
}

// Borrows the bytes without copying them: the caller must keep them in place for as long as the
// entry uses them. LoadTable meets this by passing spans of m_pLoadedRecords.
CPatientEntry::CPatientEntry(std::span<const uint8_t> encoded)
    : m_pData(encoded.data()), m_nSize(static_cast<uint16_t>(encoded.size())) {
    Index();
}

// Encodes the record into a buffer owned by this entry, so an entry that borrowed its bytes no
// longer depends on the loaded block. Index must run afterwards, since the field offsets of the
// old bytes do not fit the new ones.
void CPatientEntry::Assign(const PatientData& patient) {
    std::vector<uint8_t> bytes;
    vexacore::EncodePatientRecord(patient, bytes);
    m_pOwn = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
    std::memcpy(m_pOwn.get(), bytes.data(), bytes.size());
    m_pData = m_pOwn.get();
    m_nSize = static_cast<uint16_t>(bytes.size());
    Index();
}

void CPatientEntry::Index() {
    const uint8_t* bytes = m_pData;
    const std::size_t size = m_nSize;
    // The number is the first field: tag, length 4, the value.
    m_nNumber = 0;
    // Twelve bytes are the record length (4), the tag (2), the field length (2) and the number
    // (4), which puts the value at offset 8. A shorter record keeps number 0.
    if (size >= 12) {
        const uint32_t number = static_cast<uint32_t>(Load16(bytes + 8)) |
                                (static_cast<uint32_t>(Load16(bytes + 10)) << 16);
        m_nNumber = static_cast<int32_t>(number);
    }
    // Offset 0 can mark a missing field because the record length stands there and the first field
    // starts at 4.
    m_nIdAt = m_nFirstAt = m_nLastAt = m_nDateAt = 0;
    // The fields follow the record length, each a tag, a length and the data.
    for (std::size_t at = 4; at + 4 <= size;) {
        const uint16_t tag = Load16(bytes + at);
        const uint16_t length = Load16(bytes + at + 2);
        const auto here = static_cast<uint16_t>(at);
        switch (tag) {
            case kTagId:
                m_nIdAt = here;
                break;
            case kTagFirst:
                m_nFirstAt = here;
                break;
            case kTagLast:
                m_nLastAt = here;
                break;
            case kTagBirth:
                m_nDateAt = here;
                break;
            default:
                break;
        }
        // The break inside the switch leaves only the switch, so the loop needs its own exit here.
        // Fields after the birth date are not visited.
        if (tag == kTagBirth) {
            break;  // the names and the date come first
        }
        // Steps over the 4-byte field head and the data: a field at 12 with length 10 is followed
        // by one at 26. Even a zero length advances by 4, so the loop ends.
        at += 4u + length;
    }
    m_nIdUnits = static_cast<uint16_t>(TextAt(m_nIdAt).n);
    m_nFirstUnits = static_cast<uint16_t>(TextAt(m_nFirstAt).n);
    m_nLastUnits = static_cast<uint16_t>(TextAt(m_nLastAt).n);
}

// Decodes the full record on each call; the list itself works from the indexed fields and does not
// need this.
PatientData CPatientEntry::Record() const {
    PatientData patient;
    vexacore::DecodePatientRecord(m_pData, m_nSize, patient);
    return patient;
}

// Returns a view into the record's bytes, valid until the entry is assigned again. A field of
// length 10 holding "ANNA" and a terminator has 5 units, of which 4 are returned. Only one
// trailing zero is removed.
CPatientEntry::Text CPatientEntry::TextAt(uint16_t at) const {
    if (at == 0) {
        return {};
    }
    const uint8_t* field = m_pData + at;
    std::size_t units = Load16(field + 2) / 2;
    // The writer keeps the terminator unless the text fills its whole field.
    if (units > 0 && Load16(field + 4 + 2 * (units - 1)) == 0) {
        --units;
    }
    return {field + 4, units};
}

// Two records without a birth date count as equal, while one with and one without do not. The two
// spare bytes after the day are left out of the comparison.
bool CPatientEntry::SameBirthDate(const CPatientEntry& other) const {
    if (m_nDateAt == 0 || other.m_nDateAt == 0) {
        return m_nDateAt == other.m_nDateAt;
    }
    // Year (4 bytes), month and day.
    return std::memcmp(m_pData + m_nDateAt + 4, other.m_pData + other.m_nDateAt + 4, 6) == 0;
}

ARBaseDate CPatientEntry::BirthDate() const {
    ARBaseDate date{0, 0, 0, {0, 0}};
    if (m_nDateAt == 0) {
        return date;
    }
    // A short field fills the low bytes, as the record reader takes it.
    uint8_t b[8] = {};
    const uint8_t* field = m_pData + m_nDateAt;
    // The copy is limited three ways: by the buffer, by the length the field states and by the
    // bytes left in the record. What is not copied stays zero.
    const std::size_t inRecord = m_nSize - (m_nDateAt + 4u);
    std::memcpy(b, field + 4, std::min({sizeof b, std::size_t{Load16(field + 2)}, inRecord}));
    date.year = static_cast<int32_t>(
        static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    date.month = static_cast<int8_t>(b[4]);
    date.day = static_cast<int8_t>(b[5]);
    date.spare[0] = b[6];
    date.spare[1] = b[7];
    return date;
}

// --- CPatientDataBase ------------------------------------------------------------------------

CPatientDataBase::CPatientDataBase(uint8_t* pRecordBlock, bool createWorkFolder) {
    if (createWorkFolder) {
        std::error_code ec;
        std::filesystem::create_directory("DataBase", ec);
    }
    // A block passed in stays the caller's and must outlive this object; only a block allocated
    // here is deleted by the destructor.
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

// Orders by last name without regard to ASCII case, then by first name with case, then by number,
// highest first. So "Smith", "Ann", 7 comes before "SMITH", "Ann", 3, and the first name "Zoe"
// comes before "ann". The sort, the order checks and the binary search must share this one rule,
// or the search would look in the wrong place.
bool CPatientDataBase::EntryBefore(const CPatientEntry& x, const CPatientEntry& y) {
    const int last = CompareNames(x.LastName(), y.LastName(), true);
    if (last != 0) {
        return last < 0;
    }
    const int first = CompareNames(x.FirstName(), y.FirstName(), false);
    if (first != 0) {
        return first < 0;
    }
    return x.Number() > y.Number();
}

bool CPatientDataBase::PatientBefore(const PatientData& x, const PatientData& y) {
    return EntryBefore(CPatientEntry(x), CPatientEntry(y));
}

// The patient number is left out, so the same person is found even under another number. The cheap
// date test runs before the text comparisons.
bool CPatientDataBase::SameIdentity(const CPatientEntry& x, const CPatientEntry& y) {
    return x.SameBirthDate(y) && SameText(x.FirstName(), y.FirstName()) &&
           SameText(x.LastName(), y.LastName()) && SameText(x.IdNumber(), y.IdNumber());
}

// Compares only the last two entries. Called after each append, it proves the whole list in order,
// because each earlier pair was already checked.
bool CPatientDataBase::InOrderAtEnd() const {
    if (m_PatientList.size() < 2) {
        return true;
    }
    const auto last = std::prev(m_PatientList.end());
    return !EntryBefore(*last, *std::prev(last));
}

void CPatientDataBase::SortList() {
    // A list read from a table this program wrote is already in order: the load tells, or one
    // pass does.
    if (!m_bSorted && !std::is_sorted(m_PatientList.begin(), m_PatientList.end(),
                                      &CPatientDataBase::EntryBefore)) {
        // std::list::sort is a stable merge sort that relinks the nodes: the cursor keeps its
        // record.
        m_PatientList.sort(&CPatientDataBase::EntryBefore);
        // The index lists the iterators in the old order, so it must be rebuilt before the next
        // binary search.
        m_bIndexValid = false;
    }
    m_bSorted = true;
}

// Places the record by binary search over m_SortedIndex, a vector of list iterators, since the
// list itself has no random access. The cursor is not moved to the new record.
void CPatientDataBase::InsertSorted(const PatientData& patient) {
    // UpdatePatient clears the flag even if the edit left the order intact; one pass finds that
    // out and keeps the binary search usable.
    if (!m_bSorted && std::is_sorted(m_PatientList.begin(), m_PatientList.end(),
                                     &CPatientDataBase::EntryBefore)) {
        m_bSorted = true;
    }
    // The binary search needs an ordered list, so here the record is appended and the whole list
    // sorted instead.
    if (!m_bSorted) {
        m_PatientList.emplace_back(patient);
        SortList();
        m_bIndexValid = false;
        return;
    }
    // The size test also catches a list that grew or shrank without the flag being cleared.
    if (!m_bIndexValid || m_SortedIndex.size() != m_PatientList.size()) {
        m_SortedIndex.clear();
        m_SortedIndex.reserve(m_PatientList.size() + 1);
        for (auto it = m_PatientList.begin(); it != m_PatientList.end(); ++it) {
            m_SortedIndex.push_back(it);
        }
        m_bIndexValid = true;
    }
    // The first record that the new one sorts before: after every record that compares equal,
    // where a stable sort of the list with the record appended would put it.
    CPatientEntry entry(patient);
    const auto place = std::upper_bound(
        m_SortedIndex.begin(), m_SortedIndex.end(), entry,
        [](const CPatientEntry& value, const std::list<CPatientEntry>::iterator& it) {
            return EntryBefore(value, *it);
        });
    // With A and C in the list and B to insert, place refers to C, and B goes before C in both the
    // list and the index. At the end of the index there is no iterator to dereference, so the
    // list's end is used.
    const auto before = place == m_SortedIndex.end() ? m_PatientList.end() : *place;
    const auto inserted = m_PatientList.insert(before, std::move(entry));
    // List insertion leaves the other iterators valid, so the index needs only this one new
    // element. The position in place still holds because the vector has not changed since the
    // search.
    m_SortedIndex.insert(place, inserted);
}

// A number above 0 asks for a check that the cursor stands on that patient; 0 or less accepts
// whichever record is current. On a mismatch the result is 0, but pOut has already been filled
// with the current record.
int CPatientDataBase::GetCurrent(PatientData* pOut, int number) {
    if (m_PatientList.empty() || pOut == nullptr) {
        return 0;
    }
    // Without a current record the requested number is looked up first, and the first record is
    // the fallback. The list is not empty here, so begin() can be read afterwards.
    if (m_itCursor == m_PatientList.end()) {
        vexacore::ShowMessage(u"DB error 7219");
        if (number > 0) {
            SetCurrent(number);
        }
        if (m_itCursor == m_PatientList.end()) {
            m_itCursor = m_PatientList.begin();
        }
    }
    *pOut = m_itCursor->Record();
    if (number < 1 || pOut->nPatientID == number) {
        return 1;
    }
    vexacore::ShowMessage(u"DB error 7220");
    return 0;
}

// A failed search does not keep the old position: the cursor goes to the end. LoadTable relies on
// the result to choose the first record instead.
int CPatientDataBase::SetCurrent(int number) {
    for (auto it = m_PatientList.begin(); it != m_PatientList.end(); ++it) {
        if (it->Number() == number) {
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

// Returns 1 once the cursor has passed the last record, not while it stands on it, so a loop reads
// the record before calling MoveNext.
int CPatientDataBase::IsLast() {
    return m_itCursor == m_PatientList.end() ? 1 : 0;
}

int CPatientDataBase::GetSize() {
    return static_cast<int>(m_PatientList.size());
}

// Moves the cursor as a side effect: to the match, or to the end when there is none or pKey is
// null. The key is encoded once, before the loop, so that fields can be compared without unpacking
// each record.
int CPatientDataBase::FindPatient(const PatientData* pKey, int* pNumber) {
    if (pKey != nullptr) {
        const CPatientEntry key(*pKey);
        for (auto it = m_PatientList.begin(); it != m_PatientList.end(); ++it) {
            if (SameIdentity(*it, key)) {
                if (pNumber != nullptr) {
                    *pNumber = it->Number();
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
    // Must come before the search: a reload could bring in the same patient from the file, or a
    // higher last number.
    if (!BeginChange()) {
        return 0;
    }
    int number = 0;
    // A patient already in the list is not added again; its existing number is returned and the
    // change is closed as unchanged.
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
    // The entries go before the block, because loaded ones point into m_pLoadedRecords.
    m_PatientList.clear();
    m_pLoadedRecords.reset();
    m_bIndexValid = false;
    m_itCursor = m_PatientList.end();
    m_bSorted = true;
    return 1;
}

// --- CPatientBaseLocal -------------------------------------------------------------------------

CPatientBaseLocal::CPatientBaseLocal(uint8_t* pRecordBlock, bool createWorkFolder)
    : CPatientDataBase(pRecordBlock, createWorkFolder),
      m_table(m_szLocation, kPatientTableFileName, kPatientBackupFileName,
              vexacore::StoreTable::Patients, vexacore::kPatientBlockSize, "patient") {
    m_nStoreKind = kStoreKindFolder;
    m_nRights = -1;
}

std::filesystem::path CPatientBaseLocal::TablePath() const {
    return m_table.TablePath();
}

std::filesystem::path CPatientBaseLocal::BackupPath() const {
    return m_table.BackupPath();
}

int CPatientBaseLocal::OpenDB(const std::u16string& location, int backupDue) {
    m_table.Release();
    // The location must be set before TablePath() is asked for, since the path depends on it.
    m_szLocation = location;
    return LoadTable(TablePath(), backupDue);
}

int CPatientBaseLocal::LoadTable(const std::filesystem::path& path, int backupDue) {
    // RemoveAll destroys the nodes, so the position is remembered by patient number and looked up
    // again after the load.
    const int cursorNumber = m_itCursor != m_PatientList.end() ? m_itCursor->Number() : 0;
    RemoveAll();
    m_bRefused = false;
    m_szRefusal.clear();
    m_nBackupDue = backupDue;
    const std::filesystem::path folder(m_szLocation);
    // The stamp comes before the read, so that a file replaced in between does not pass for the
    // one that was loaded.
    m_table.StampBeforeRead(path);
    std::size_t size = 0;
    bool missing = false;
    if (!vexacore::store::ReadIntoBlock(path, m_pRecordBlock, vexacore::kPatientBlockSize, &size,
                                        &missing)) {
        vexacore::Trace("cannot open " + path.string());
        std::error_code ec;
        // A missing table in a folder without examinations is not refused: the result is 0 with an
        // empty list, and a new store can start from there.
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
    // Records as this program writes them are kept as they stand, side by side in one block of
    // the list's own; others are read field by field and kept as the writer would store them.
    m_pLoadedRecords = std::make_unique_for_overwrite<uint8_t[]>(size);
    // Counts the bytes already filled, so records of 60 and 80 bytes start at 0 and 60 and leave
    // kept at 140. The copy is needed because UpdateDBFile overwrites m_pRecordBlock while the
    // entries are still in use.
    std::size_t kept = 0;
    // Whether the records come in list order, told record by record while they are at hand.
    bool inOrder = true;
    const vexacore::TableReadResult read = vexacore::ReadPatientTable(
        m_pRecordBlock, size,
        [this, &kept, &inOrder](std::span<const uint8_t> encoded) {
            std::memcpy(m_pLoadedRecords.get() + kept, encoded.data(), encoded.size());
            m_PatientList.emplace_back(
                std::span<const uint8_t>(m_pLoadedRecords.get() + kept, encoded.size()));
            kept += encoded.size();
            // After the first pair out of order, the short circuit skips the remaining comparisons
            // and SortList does the work.
            inOrder = inOrder && InOrderAtEnd();
        },
        [this, &inOrder](const PatientData& patient) {
            m_PatientList.emplace_back(patient);
            inOrder = inOrder && InOrderAtEnd();
        });
    // The last number is taken over even if a later record fails to read, as long as the header
    // was read.
    if (read.bHeaderRead) {
        m_nLastNumber = static_cast<int32_t>(read.nLastNumber);
    }
    // The records read before the failure stay in the list and can be shown, but the refusal is
    // passed to each later BeginChange.
    if (read.nResult != 1) {
        Refuse(path.string() + ": " + read.szError);
    }
    m_bSorted = inOrder;
    SortList();
    m_itCursor = m_PatientList.begin();
    if (cursorNumber != 0 && SetCurrent(cursorNumber) != 1) {
        m_itCursor = m_PatientList.begin();
    }
    if (m_nBackupDue == 1) {
        vexacore::store::BackupIfSound(path, BackupPath(), asRead, read);
        // Cleared whatever BackupIfSound did, so one load makes at most one attempt.
        m_nBackupDue = 0;
    }
    return read.nResult;
}

// The callback reloads the table when m_table calls for it, which replaces the list nodes.
// LoadTable overwrites m_nBackupDue, so the value is saved and put back: a reload in the middle of
// a change makes no backup and does not lose one that is due.
bool CPatientBaseLocal::BeginChange() {
    return m_table.BeginChange(m_bRefused, m_szRefusal, [this] {
        const int backupDue = m_nBackupDue;
        LoadTable(TablePath(), 0);
        m_nBackupDue = backupDue;
        return m_bRefused;
    });
}

void CPatientBaseLocal::EndChange(bool changed) {
    m_table.EndChange(changed);
}

namespace {

// A weekly backup is sound when it reads whole as a patient table of the current version.
bool PatientTableSound(std::vector<uint8_t> bytes) {
    std::list<PatientData> records;
    const vexacore::TableReadResult read =
        vexacore::ReadPatientTable(bytes.data(), bytes.size(), records);
    // Stricter than LoadTable, which accepts a result of 1 without looking at the version flag.
    return read.nResult == 1 && !read.bVersionMismatch;
}

}  // namespace

bool CPatientBaseLocal::BackupSound() const {
    return m_table.BackupSound(PatientTableSound);
}

int CPatientBaseLocal::OpenBackupView() {
    if (m_szLocation.empty() || !BackupSound()) {
        return 0;
    }
    m_table.Release();
    const int result = LoadTable(BackupPath(), 0);
    // Must follow LoadTable, which clears any refusal at its start; set earlier, the view would
    // accept changes.
    Refuse(BackupPath().string() + ": the weekly backup, shown read-only");
    return result;
}

int CPatientBaseLocal::RestoreBackup() {
    return m_table.RestoreBackup(PatientTableSound) ? LoadTable(TablePath(), 0) : 0;
}

// Numbers are counted up from m_nLastNumber and not taken from gaps, so a removed patient's number
// is not given out again. A folder that cannot be created is only traced, and the result is still
// 1 because the record is in the list.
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
    // In an empty list begin() is also the end, and std::next must not be called on it.
    if (!m_PatientList.empty()) {
        // With patients 4, 9 and 2 and the cursor on 9, the neighbour is 4; with the cursor on 4
        // it is 9. A single record has none, and pNeighbour stays 0.
        if (m_itCursor != m_PatientList.begin()) {
            neighbour = std::prev(m_itCursor);
        } else if (std::next(m_itCursor) != m_PatientList.end()) {
            neighbour = std::next(m_itCursor);
        }
    }
    // A neighbour of the same number goes with the others: then there is none.
    if (neighbour != m_PatientList.end() && neighbour->Number() == number) {
        neighbour = m_PatientList.end();
    }
    if (neighbour != m_PatientList.end() && pNeighbour != nullptr) {
        *pNeighbour = neighbour->Number();
    }
    // Removes each record with this number, not just the first. Erasing a list node leaves
    // iterators to the others valid, so neighbour survives the loop, but the index may now hold
    // erased nodes.
    for (auto it = m_PatientList.begin(); it != m_PatientList.end();) {
        it = it->Number() == number ? m_PatientList.erase(it) : std::next(it);
        m_bIndexValid = false;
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
    // A changed record keeps its place: the list is re-sorted at the next insertion or load.
    m_bSorted = false;
    m_bIndexValid = false;
    // If the cursor stands on the patient, that one record is changed and the cursor stays.
    // Otherwise each record with the number is changed and the cursor goes to the end.
    if (m_itCursor != m_PatientList.end() && m_itCursor->Number() == number) {
        m_itCursor->Assign(*pPatient);
        EndChange(true);
        return 1;
    }
    bool found = false;
    for (CPatientEntry& record : m_PatientList) {
        if (record.Number() == number) {
            record.Assign(*pPatient);
            found = true;
        }
    }
    m_itCursor = m_PatientList.end();
    EndChange(found);
    return found ? 1 : 0;
}

int CPatientBaseLocal::CloseDB() {
    m_table.Close();
    RemoveAll();
    m_szLocation.clear();
    m_bRefused = false;
    m_szRefusal.clear();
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
    // Taken after BeginChange, because a reload would leave an earlier iterator dangling.
    auto next = m_PatientList.cbegin();
    // The callback hands over one record per call. The count passed is the list's size, which
    // keeps next from running past the end as long as one call is made per record.
    const int64_t size = vexacore::BuildPatientTableEncoded(
        static_cast<uint32_t>(m_PatientList.size()), static_cast<uint32_t>(m_nLastNumber),
        [&next] { return (next++)->Bytes(); }, m_pRecordBlock, vexacore::kPatientBlockSize);
    // Returns its own code, so a caller can tell a table that is too large from an ordinary failed
    // write, which gives 0.
    if (size < 0) {
        vexacore::Trace("patient table of " + std::to_string(m_PatientList.size()) +
                        " records does not fit its block; not written");
        m_table.AbandonWrite();
        return vexacore::kTableTooLarge;
    }
    m_nWritePos = size;
    return m_table.Write(std::span<const uint8_t>(m_pRecordBlock, static_cast<std::size_t>(size)))
               ? 1
               : 0;
}

// Answers 0 where the calls below answer 1: this class opens no examination file.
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
// The folder store's own calls have done their work when they return, so the Finish calls have
// nothing to complete. Those that take an int pointer leave its target untouched.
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
// This and the next two calls move nothing and ignore their arguments; a 1 does not mean that an
// examination was copied.
int CPatientBaseLocal::UploadExam(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}
int CPatientBaseLocal::DownloadExam(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}
int CPatientBaseLocal::CopyExamToServer(StoreDescription*, PatientData*, ExamData*) {
    return 1;
}

}  // namespace vexacore
