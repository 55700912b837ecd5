// The patient database of a store: the patient table held in memory as a sorted list with a
// cursor, and the operations on it. CPatientDataBase holds the list and every list operation;
// CPatientBaseLocal binds it to a folder store (the table file dbfile2.dat); the network store
// class derives from CPatientDataBase too. The program works through a CPatientDataBase pointer
// whatever the store's kind: operations that only a network store needs answer with fixed
// results in a folder store.
//
// Sort order of the list, kept after every load and insertion (a stable merge sort): last name
// (a-z taken as A-Z, no other folding; shorter first at an equal common part), then first name
// (exact units; shorter first), then the higher patient number first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexacore/records.h"
#include "vexacore/store_lock.h"
#include "vexacore/table_binding.h"

namespace vexacore {

class CExamDataBase;

// One patient of the list, kept as the table file holds it (a few hundred bytes rather than the
// 2,320 of a PatientData), with its number and the places of its names and birth date at hand
// for sorting and finding; the whole record is read from it on demand. Texts are kept as the
// table keeps them: what the list holds is what the next write stores.
class CPatientEntry {
  public:
    CPatientEntry(const PatientData& patient);  // NOLINT: a list of entries takes records
    // A record exactly as EncodePatientRecord makes it, kept where it stands: the bytes must
    // outlive the entry (the list keeps the block they were read into), until Assign.
    explicit CPatientEntry(std::span<const uint8_t> encoded);
    PatientData Record() const;
    void Assign(const PatientData& patient);
    int32_t Number() const { return m_nNumber; }
    std::span<const uint8_t> Bytes() const { return {m_pData, m_nSize}; }

    // A text of the record: n units (little-endian) from p, the terminator left out.
    struct Text {
        const uint8_t* p = nullptr;
        std::size_t n = 0;
    };
    Text IdNumber() const { return {m_pData + m_nIdAt + 4, m_nIdUnits}; }
    Text FirstName() const { return {m_pData + m_nFirstAt + 4, m_nFirstUnits}; }
    Text LastName() const { return {m_pData + m_nLastAt + 4, m_nLastUnits}; }
    // Year, month and day of the birth date are equal.
    bool SameBirthDate(const CPatientEntry& other) const;
    // The birth date as Record() gives it (all zero when the record has none).
    ARBaseDate BirthDate() const;

  private:
    Text TextAt(uint16_t at) const;
    void Index();

    const uint8_t* m_pData = nullptr;   // the record: m_pOwn, or bytes the list keeps
    std::unique_ptr<uint8_t[]> m_pOwn;  // a record encoded here
    uint16_t m_nSize = 0;
    uint16_t m_nIdAt = 0;  // offsets of the field headers (0: no such field)
    uint16_t m_nFirstAt = 0;
    uint16_t m_nLastAt = 0;
    uint16_t m_nDateAt = 0;
    // Units of those texts, measured once.
    uint16_t m_nIdUnits = 0;
    uint16_t m_nFirstUnits = 0;
    uint16_t m_nLastUnits = 0;
    int32_t m_nNumber = 0;
};

// The records of a patient list in list order, read one at a time from their entries.
class CPatientRecords {
  public:
    using List = std::list<CPatientEntry>;
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PatientData;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PatientData;
        iterator() = default;
        explicit iterator(List::const_iterator it) : m_it(it) {}
        PatientData operator*() const { return m_it->Record(); }
        iterator& operator++() {
            ++m_it;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++m_it;
            return before;
        }
        bool operator==(const iterator& other) const { return m_it == other.m_it; }
        const CPatientEntry& Entry() const { return *m_it; }

      private:
        List::const_iterator m_it;
    };
    explicit CPatientRecords(const List& list) : m_pList(&list) {}
    iterator begin() const { return iterator(m_pList->begin()); }
    iterator end() const { return iterator(m_pList->end()); }
    std::size_t size() const { return m_pList->size(); }
    bool empty() const { return m_pList->empty(); }
    PatientData front() const { return m_pList->front().Record(); }
    PatientData back() const { return m_pList->back().Record(); }

  private:
    const List* m_pList;
};

// Rights bits of a store (a folder store has all of them).
constexpr int32_t kRightChangePatients = 2;
constexpr int32_t kRightRemoveExams = 8;
constexpr int32_t kRightEditDescriptions = 16;

class CPatientDataBase {
  public:
    // Takes the given record block (kPatientBlockSize bytes, which stays the caller's) or
    // allocates one when it is null. Creates the folder DataBase in the current directory when
    // it is missing, unless createWorkFolder is false (tools that open a store by path).
    explicit CPatientDataBase(uint8_t* pRecordBlock, bool createWorkFolder = true);
    CPatientDataBase(const CPatientDataBase&) = delete;
    CPatientDataBase& operator=(const CPatientDataBase&) = delete;

    // --- Virtual operations, in slot order -----------------------------------------------------
    virtual ~CPatientDataBase();                                            // 0
    virtual int OpenDB(const std::u16string& location, int backupDue) = 0;  // 1
    virtual int AddPatient(PatientData* pPatient) = 0;                      // 2
    virtual int RemovePatient(PatientData* pPatient, int* pNeighbour) = 0;  // 3
    virtual int UpdatePatient(PatientData* pPatient) = 0;                   // 4
    virtual int CloseDB() = 0;                                              // 5
    virtual int UpdateDBFile() = 0;                                         // 6
    virtual int OpenExamFile(ExamData* pExam, ecg_scp_data* pScp) = 0;      // 7
    virtual int CloseExamFile() = 0;                                        // 8
    virtual int SendExamRecord(ExamData* pExam) = 0;                        // 9
    virtual int SaveNewExam(ExamData* pExam) = 0;                           // 10
    virtual int SendExamRecord2(ExamData* pExam, int nValue) = 0;           // 11
    virtual int AddExamAndPatient(const std::u16string& fileName, int newPatient,
                                  PatientData* pPatient, ExamData* pExam,
                                  const std::u16string& secondFileName) = 0;  // 12
    virtual int CheckState(int tickCount) = 0;                                // 13
    virtual int FinishOpen() = 0;                                             // 14
    virtual int FinishAddPatient(PatientData* pPatient) = 0;                  // 15
    virtual int FinishUpdatePatient(PatientData* pPatient) = 0;               // 16
    virtual int FinishRemovePatient(int* pNeighbour) = 0;                     // 17
    virtual int FinishUpdate(int* pCount) = 0;                                // 18
    virtual int FinishOpenExamFile() = 0;                                     // 19
    virtual int FinishOpenHesFile() = 0;                                      // 20
    virtual int UploadExam(StoreDescription* pSource, PatientData* pPatient,
                           ExamData* pExam) = 0;  // 21
    virtual int DownloadExam(StoreDescription* pDestination, PatientData* pPatient,
                             ExamData* pExam) = 0;  // 22
    virtual int CopyExamToServer(StoreDescription* pDestination, PatientData* pPatient,
                                 ExamData* pExam) = 0;  // 23

    // --- Operations on the in-memory list, the same for every kind of store ---------------------

    // Copies the record at the cursor. 0 on an empty list. A cursor at the end shows
    // "DB error 7219", then seeks `number` when it is above 0 and falls back to the first record.
    // number < 1: 1. Otherwise 1 when the copied record has that patient number, else
    // "DB error 7220" and 0 (the output still holds the record at the cursor).
    int GetCurrent(PatientData* pOut, int number);
    // 1 with the cursor on the first record of that number, else 0 with the cursor at the end.
    int SetCurrent(int number);
    int MoveFirst();  // 1; the cursor to the first record (the end on an empty list)
    int MoveNext();   // 0 at the end, else 1 and the cursor one record on
    int IsLast();     // 1 when the cursor stands at the end
    int GetSize();
    // Searches from the first record for the key's birth date (year, month, day) and exactly
    // its first name, last name and identifier text. Found: 1, *pNumber set, cursor on it.
    // Not found: 0, cursor at the end.
    int FindPatient(const PatientData* pKey, int* pNumber);
    int QuickFindPatient(const PatientData* pKey, int* pNumber);
    // The number of a stored patient with the same names, identifier and birth date, or a new
    // number given to pPatient and a copy added (sorted in) when there is none.
    int CopyPatient(PatientData* pPatient, int unused);
    int RemoveAll();  // 1; empties the list
    void SetExamBasePtr(CExamDataBase* pExamBase) { m_pExamBase = pExamBase; }

    // The last patient number assigned; the next patient gets one more. Numbers are never
    // reused: the last number travels in the table file.
    int32_t GetLastNumber() const { return m_nLastNumber; }
    // The records in list order (for readers that walk without the cursor), each read from its
    // entry as it is reached.
    CPatientRecords Records() const { return CPatientRecords(m_PatientList); }

    // true when x comes before y in the list.
    static bool PatientBefore(const PatientData& x, const PatientData& y);

    // true when the store's patient table could not be read as a valid table (damaged, of an
    // unknown version, unreadable, or missing while the store holds examinations). Such a store
    // is read-only: every change is refused and the table file is never rewritten.
    bool TableRefused() const { return m_bRefused; }
    // Names the file and what is wrong with it.
    const std::string& RefusalReason() const { return m_szRefusal; }

    // Members the program reads directly.
    std::u16string m_szLocation;        // folder of the store (network: server address and port)
    std::u16string m_szLogin;           // network user name, copied from the store slot
    std::u16string m_szPassword;        // network password, copied from the store slot
    int32_t m_nStoreSlot = 0;           // 0-7
    int32_t m_nRights = 0;              // kRight* bits; a folder store has all (-1)
    int32_t m_nStoreKind = 0;           // 0 folder store, 8 network store
    uint8_t* m_pRecordBlock = nullptr;  // kPatientBlockSize bytes, shared by all folder stores

  protected:
    // Called before every change of the list; false when the change must not be made. A folder
    // store takes its lock here and reads the table again when another writer changed it.
    virtual bool BeginChange() { return !m_bRefused; }
    // Called after a change was tried; changed tells whether the list was changed. A folder
    // store keeps its lock until the table is written, or lets it go when nothing changed.
    virtual void EndChange(bool /*changed*/) {}
    void Refuse(const std::string& reason);

    // Sorts the list unless it is known to be in order; the cursor stays on its record.
    void SortList();
    // true when the last record of the list does not sort before the one ahead of it.
    bool InOrderAtEnd() const;
    // Adds a copy at its place in the sort order (after the records that compare equal, as a
    // stable sort of the list with the copy appended would put it).
    void InsertSorted(const PatientData& patient);
    static bool EntryBefore(const CPatientEntry& x, const CPatientEntry& y);
    static bool SameIdentity(const CPatientEntry& x, const CPatientEntry& y);

    int32_t m_nLoaded = 0;  // 1 once a table file has been read into the block
    std::list<CPatientEntry> m_PatientList;
    std::list<CPatientEntry>::iterator m_itCursor;
    // The records as the last load read them, in one block that the entries point into.
    std::unique_ptr<uint8_t[]> m_pLoadedRecords;
    // false once a record was changed in place: the list may then be out of order.
    bool m_bSorted = true;
    // The list's records in order, for finding an insertion place by halves; made again when
    // the list changed other than by an insertion.
    std::vector<std::list<CPatientEntry>::iterator> m_SortedIndex;
    bool m_bIndexValid = false;
    int32_t m_nBackupDue = 0;
    CExamDataBase* m_pExamBase = nullptr;
    int64_t m_nWritePos = 0;  // size of the last table image built
    int32_t m_nLastNumber = 0;
    bool m_bRefused = false;
    std::string m_szRefusal;

  private:
    bool m_bOwnsBlock = false;
};

// The patient database of a folder store.
class CPatientBaseLocal : public CPatientDataBase {
  public:
    explicit CPatientBaseLocal(uint8_t* pRecordBlock, bool createWorkFolder = true);

    // Reads <location>/dbfile2.dat (sorted, cursor on the first record). 0 when the file cannot
    // be opened or is refused (the records read so far stay), else 1. With backupDue 1 the table,
    // once read whole and sound, is copied over dbfile2Copy.dat.
    int OpenDB(const std::u16string& location, int backupDue) override;
    // Gives the record the next number (also in *pPatient), sorts a copy in, makes <location>/patN.
    int AddPatient(PatientData* pPatient) override;
    // Removes every record of that patient number; the cursor moves to the neighbour (the record
    // before the cursor, or the next one when the cursor stood on the first), whose number goes
    // to *pNeighbour (0 when there is none).
    int RemovePatient(PatientData* pPatient, int* pNeighbour) override;
    // Overwrites the record(s) of that number; the list is not re-sorted.
    int UpdatePatient(PatientData* pPatient) override;
    int CloseDB() override;
    // Rewrites <location>/dbfile2.dat whole and atomically: 1, 0 when it cannot be written (the
    // old file stays), kTableTooLarge when the image would not fit its block (nothing written).
    int UpdateDBFile() override;
    int OpenExamFile(ExamData* pExam, ecg_scp_data* pScp) override;
    int CloseExamFile() override;
    int SendExamRecord(ExamData* pExam) override;
    int SaveNewExam(ExamData* pExam) override;
    int SendExamRecord2(ExamData* pExam, int nValue) override;
    int AddExamAndPatient(const std::u16string& fileName, int newPatient, PatientData* pPatient,
                          ExamData* pExam, const std::u16string& secondFileName) override;
    int CheckState(int tickCount) override;
    int FinishOpen() override;
    int FinishAddPatient(PatientData* pPatient) override;
    int FinishUpdatePatient(PatientData* pPatient) override;
    int FinishRemovePatient(int* pNeighbour) override;
    int FinishUpdate(int* pCount) override;
    int FinishOpenExamFile() override;
    int FinishOpenHesFile() override;
    int UploadExam(StoreDescription* pSource, PatientData* pPatient, ExamData* pExam) override;
    int DownloadExam(StoreDescription* pDestination, PatientData* pPatient,
                     ExamData* pExam) override;
    int CopyExamToServer(StoreDescription* pDestination, PatientData* pPatient,
                         ExamData* pExam) override;

    std::filesystem::path TablePath() const;
    std::filesystem::path BackupPath() const;

    // true when the weekly backup of the table exists and reads as a valid table.
    bool BackupSound() const;
    // Lists the weekly backup instead of the table, read-only (the table stays as it is). 1 when
    // the backup was read, else 0.
    int OpenBackupView();
    // Puts the weekly backup in place of a table that was refused: the refused file is kept
    // beside it (dbfile2.dat.damaged-<time>), the backup is copied over the table and read. 1 on
    // success, 0 when the backup is not sound or cannot be copied (nothing changed then).
    int RestoreBackup();

  protected:
    bool BeginChange() override;
    void EndChange(bool changed) override;

  private:
    // Reads the table file (or the backup) into the list; refuses the store when it is not a
    // valid table. Returns what OpenDB returns.
    int LoadTable(const std::filesystem::path& path, int backupDue);

    // The table file: its lock, stamp, backup and write.
    vexacore::CTableBinding m_table;
};

// File names in a folder store.
inline constexpr char kPatientTableFileName[] = "dbfile2.dat";
inline constexpr char kPatientBackupFileName[] = "dbfile2Copy.dat";

}  // namespace vexacore
