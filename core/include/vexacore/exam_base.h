// The examination database of a store: the examination table held in memory as a list (file
// order, new ones appended) with a cursor, the operations to add, copy, change and remove
// examinations, and each examination's folder and files. CExamDataBase holds the list and the
// operations; CExamBaseLocal binds it to a folder store (dbexam2.dat); the network store class
// derives from CExamDataBase too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexacore/leads.h"
#include "vexacore/records.h"
#include "vexacore/store_lock.h"
#include "vexacore/table_binding.h"

namespace vexacore {

class CExamDataBase {
  public:
    // Takes the given record block (kExamBlockSize bytes, which stays the caller's) or
    // allocates one when it is null.
    explicit CExamDataBase(uint8_t* pRecordBlock);
    CExamDataBase(const CExamDataBase&) = delete;
    CExamDataBase& operator=(const CExamDataBase&) = delete;

    // --- Virtual operations, in slot order -----------------------------------------------------
    virtual ~CExamDataBase();                                               // 0
    virtual int OpenDB(const std::u16string& location, int backupDue) = 0;  // 1
    virtual int RemoveExam(ExamData* pExam, int* pNeighbour) = 0;           // 2
    // Writes the description file at path; 0 when it cannot be written, else 1.
    virtual int SaveExamDesc(ExamDescription* pDescription, const std::u16string& path) = 0;  // 3
    virtual int FinishRemoveExam(int* pNeighbour) = 0;                                        // 4
    virtual int FinishOpen() = 0;                                                             // 5
    // Writes the table file (a network store has nothing to write and answers 1).
    virtual int UpdateDBFile() = 0;  // 6
    // 1; empties the list and the location.
    virtual int CloseDB();  // 7

    // --- Operations ------------------------------------------------------------------------------

    // Adds a recorded examination. When the interpretation flag and the already-stored flag are
    // both 0 the record is new: it gets the next number, the duration D, no analysed window and
    // analysis state 0, and a copy goes into the list. The examination's folders are made (a
    // network store works in the install folder's temp_data). With a null ring nothing more is
    // done: the caller writes the signal file. Otherwise the SCP-ECG file of type fileType is
    // written from the ring (WriteExamSignal); when that fails the caller's record gets number
    // -1 (the list keeps the record); when the writer shortened the recording, the stored
    // record takes the shorter duration. Returns the record's examination number, -1 on failure.
    int AddExam(ExamData* pExam, PatientData* pPatient, ecg_scp_data* pScp, const int16_t* pRing,
                int firstIndex, int durationMs, int interpretation, int alreadyStored, int fileType,
                int year, int month, int language, sig_lead_group* pLeads);
    // 1; deletes the examination's files and folder and removes its records. The neighbour is
    // the first remaining examination of the same patient (cursor on it), else 0 (cursor at
    // the end).
    int RemoveExam2(ExamData* pExam, int* pNeighbour);
    // 1; removes every examination of the patient with its files and folders, then the
    // patient's folder when it is empty.
    int DelAllExams(int patientNumber);
    // 1; gives the record the next number, appends a copy and makes its folders.
    int CopyExam(ExamData* pExam, int unused);
    // 1 when a record with its number was overwritten (only the one at the cursor when it has
    // that number, else every one, the cursor then at the end), 0 when none was or when the
    // cursor stood at the end on entry.
    int UpdateExamData(ExamData* pExam);
    // 0 on an empty list. A cursor at the end seeks number (>= 1); still at the end: 0. Copies
    // the record at the cursor; "DB error 773" when number >= 1 and the copy has another number.
    // 1 otherwise.
    int GetCurrent(ExamData* pOut, int number);
    int SetCurrent(int number);  // 1 cursor on the first record of that number; 0 at the end
    int MoveFirst();
    int MoveNext();  // 1; the cursor one record on (it stays at the end)
    int IsLast();
    int GetSize();
    int RemoveAll();  // 1; empties the list
    // Clears the three texts and reads the description file at path (a missing or invalid file
    // leaves them empty). 1 when a file was read, else 0.
    int OpenExamDesc(ExamDescription* pDescription, const std::u16string& path);

    int32_t GetLastNumber() const { return m_nLastNumber; }
    const std::list<ExamData>& Records() const { return m_ExamList; }

    // true when the store's examination table could not be read as a valid table: the store
    // is read-only, every change is refused and the table file is never rewritten.
    bool TableRefused() const { return m_bRefused; }
    // Names the file and what is wrong with it.
    const std::string& RefusalReason() const { return m_szRefusal; }

    // Members the program reads or sets directly.
    int32_t m_nStoreKind = 0;  // 0 folder store, 8 network store
    int32_t m_nStoreSlot = 0;
    std::u16string m_szLocation;
    uint8_t* m_pRecordBlock = nullptr;  // kExamBlockSize bytes, shared by all folder stores

  protected:
    // Writes the SCP-ECG file of a recorded examination from the acquisition ring to path:
    // sections 0 and 1 from the patient and the record (with language, year and month); when
    // interpretation is 0 the ring is scanned from firstIndex for the end of the recording and
    // pacemaker spikes, which may shorten *pDuration; then the signal sections from the ring
    // with the record's multiplier and interval, the measurement sections as the flags ask, and
    // the file is saved. Returns 1 when the file was saved, else 0.
    virtual int WriteExamSignal(ExamData* pExam, const PatientData* pPatient, ecg_scp_data* pScp,
                                const int16_t* pRing, int firstIndex, int* pDuration,
                                int interpretation, int year, int month, int language,
                                sig_lead_group* pLeads, const std::filesystem::path& path);

    // Called before every change of the list; false when the change must not be made. A folder
    // store takes its lock here and reads the table again when another writer changed it.
    virtual bool BeginChange() { return !m_bRefused; }
    // Called after a change was tried; changed tells whether the list was changed.
    virtual void EndChange(bool /*changed*/) {}
    void Refuse(const std::string& reason);

    // Deletes the files of types 1, 2, 5, 6, 11 and 101 of the examination, then its folder when
    // empty. Failures (missing files, folders that are not empty) are ignored.
    void DeleteExamFiles(int patientNumber, int examNumber);
    // Deletes the files of removed examinations (and the folders of patients whose examinations
    // were all removed) that the list no longer names. A folder store calls it once the table
    // that no longer lists them is written, so that a failed write leaves the files in place.
    void DeleteRemovedFiles();
    // Makes <location>/patN/exM when missing; false when it cannot.
    bool MakeExamFolders(int patientNumber, int examNumber);

    int32_t m_nLoaded = 0;
    int32_t m_nLastNumber = 0;
    std::list<ExamData> m_ExamList;
    std::list<ExamData>::iterator m_itCursor;
    int64_t m_nWritePos = 0;
    int32_t m_nBackupDue = 0;
    bool m_bRefused = false;
    std::string m_szRefusal;
    // Removed examinations (patient, examination) whose files wait for the table to be written.
    std::vector<std::pair<int32_t, int32_t>> m_RemovedExams;
    // Patients whose examinations were all removed: their folders go once they are empty.
    std::vector<int32_t> m_RemovedPatientFolders;

  private:
    bool m_bOwnsBlock = false;
};

// The examination database of a folder store.
class CExamBaseLocal : public CExamDataBase {
  public:
    explicit CExamBaseLocal(uint8_t* pRecordBlock);

    // Reads <location>/dbexam2.dat. 0 when it cannot be opened or is refused (the records read
    // so far stay), else 1. With backupDue 1 a sound table is copied over dbexam2Copy.dat.
    int OpenDB(const std::u16string& location, int backupDue) override;
    int RemoveExam(ExamData* pExam, int* pNeighbour) override;  // RemoveExam2
    int SaveExamDesc(ExamDescription* pDescription, const std::u16string& path) override;
    int FinishRemoveExam(int* pNeighbour) override;
    int FinishOpen() override;
    // Rewrites <location>/dbexam2.dat whole and atomically: 1, 0 when it cannot be written (the
    // old file stays), kTableTooLarge when the image would not fit its block (nothing written).
    int UpdateDBFile() override;
    int CloseDB() override;

    std::filesystem::path TablePath() const;
    std::filesystem::path BackupPath() const;

    // true when the weekly backup of the table exists and reads as a valid table.
    bool BackupSound() const;
    // Lists the weekly backup instead of the table, read-only. 1 when it was read, else 0.
    int OpenBackupView();
    // Puts the weekly backup in place of a refused table (the refused file is kept beside it as
    // dbexam2.dat.damaged-<time>). 1 on success, 0 when nothing was changed.
    int RestoreBackup();

  protected:
    bool BeginChange() override;
    void EndChange(bool changed) override;

  private:
    int LoadTable(const std::filesystem::path& path, int backupDue);

    // The table file: its lock, stamp, backup and write.
    vexacore::CTableBinding m_table;
};

inline constexpr char kExamTableFileName[] = "dbexam2.dat";
inline constexpr char kExamBackupFileName[] = "dbexam2Copy.dat";

}  // namespace vexacore
