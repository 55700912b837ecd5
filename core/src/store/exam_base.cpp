/*
 * Keeps the examination records in a list with a cursor and the last number given out, and ties
 * that list to a table file and to the examination folders. Changes to the list run between
 * BeginChange, which can refuse them or read the table again, and EndChange, which is told whether
 * anything changed. Removals only queue the files concerned; UpdateDBFile writes the table and,
 * once that has succeeded, deletes what is queued. A table that exists but does not read properly
 * marks the store as refused, and BeginChange is given that state. OpenDB sets the location the
 * paths are built from.
 */
#include "vexacore/exam_base.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/conversions.h"
#include "vexacore/messages.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace vexacore {

namespace {

// DelAllExams walks at most this many records.
constexpr int kDelAllExamsSteps = 100000;

// The files of an examination that go with it, in the order they are deleted.
constexpr int kExamFileTypes[] = {kFileTypeScp,  kFileTypeDescription,
                                  kFileTypeScp2, vexacore::kFileTypeQrsMeasure,
                                  kFileTypeHes,  vexacore::kFileTypeEegExam};

}  // namespace

// --- CExamDataBase ---------------------------------------------------------------------------

CExamDataBase::CExamDataBase(uint8_t* pRecordBlock) {
    // A block passed in stays the caller's and is not freed here. It must hold kExamBlockSize
    // bytes, because the local store reads the table into it and builds the new table in it up to
    // that size.
    if (pRecordBlock != nullptr) {
        m_pRecordBlock = pRecordBlock;
    } else {
        m_pRecordBlock = new uint8_t[vexacore::kExamBlockSize];
        m_bOwnsBlock = true;
    }
    m_itCursor = m_ExamList.end();
}

CExamDataBase::~CExamDataBase() {
    if (m_bOwnsBlock) {
        delete[] m_pRecordBlock;
    }
}

int CExamDataBase::CloseDB() {
    RemoveAll();
    m_szLocation.clear();
    return 1;
}

// Records the refusal that CExamBaseLocal::BeginChange hands to its table. LoadTable and CloseDB
// clear it again.
void CExamDataBase::Refuse(const std::string& reason) {
    m_bRefused = true;
    m_szRefusal = reason;
    vexacore::Trace(reason);
}

// Works through the queues left by RemoveExam2 and DelAllExams. The list is checked at this
// moment, not when the removal was queued, so an examination or patient that is listed again keeps
// its files.
void CExamDataBase::DeleteRemovedFiles() {
    for (const auto& [patient, exam] : m_RemovedExams) {
        const bool listed = std::any_of(m_ExamList.begin(), m_ExamList.end(),
                                        [id = exam](const ExamData& e) { return e.nExamID == id; });
        if (!listed) {
            DeleteExamFiles(patient, exam);
        }
    }
    for (const int32_t patient : m_RemovedPatientFolders) {
        const bool listed =
            std::any_of(m_ExamList.begin(), m_ExamList.end(),
                        [patient](const ExamData& e) { return e.nPatientID == patient; });
        if (!listed) {
            std::error_code ec;
            // remove() takes a directory only when it is empty, so a patient folder that still
            // holds something stays, and the error is ignored.
            std::filesystem::remove(vexacore::PatientFolderPath(m_szLocation, patient), ec);
        }
    }
    m_RemovedExams.clear();
    m_RemovedPatientFolders.clear();
}

bool CExamDataBase::MakeExamFolders(int patientNumber, int examNumber) {
    const std::filesystem::path folder =
        vexacore::ExamFolderPath(m_szLocation, patientNumber, examNumber);
    std::error_code ec;
    // Folders that already exist are no error, so this may be called again for the same
    // examination.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        vexacore::Trace("cannot create " + folder.string() + ": " + ec.message());
        return false;
    }
    return true;
}

void CExamDataBase::DeleteExamFiles(int patientNumber, int examNumber) {
    for (const int type : kExamFileTypes) {
        std::error_code ec;
        std::filesystem::remove(
            vexacore::DBFilePath(patientNumber, examNumber, m_szLocation, type, m_nStoreKind), ec);
    }
    std::error_code ec;
    // The folder comes after its files because remove() fails on a directory with anything left in
    // it.
    std::filesystem::remove(vexacore::ExamFolderPath(m_szLocation, patientNumber, examNumber), ec);
}

int CExamDataBase::AddExam(ExamData* pExam, PatientData* pPatient, ecg_scp_data* pScp,
                           const int16_t* pRing, int firstIndex, int durationMs, int interpretation,
                           int alreadyStored, int fileType, int year, int month, int language,
                           sig_lead_group* pLeads) {
    if (pExam == nullptr || !BeginChange()) {
        return -1;
    }
    // Only when both flags are 0 does the examination get a number and a record. Otherwise pExam
    // keeps the number it came with and the list is left alone.
    const bool newRecord = interpretation == 0 && alreadyStored == 0;
    if (newRecord) {
        // The number is taken after BeginChange, since a table read again there can change
        // m_nLastNumber. With a last number of 7, the new examination becomes 8.
        ++m_nLastNumber;
        pExam->nExamID = m_nLastNumber;
        pExam->nDuration = durationMs;
        pExam->nAnalysisStart = -1;
        pExam->nAnalysisState = 0;
        m_ExamList.push_back(*pExam);
    }
    EndChange(newRecord);
    // Kept separately because a failed signal write sets pExam->nExamID to -1, while the stored
    // record must still be found by its real number further down.
    const int32_t number = pExam->nExamID;

    int pathKind = m_nStoreKind;
    if (m_nStoreKind == kStoreKindNetwork) {
        // A network store's new files are made in the install folder and sent from there.
        m_szLocation = vexacore::InstallFolder().u16string();
        if (interpretation == 0) {
            pathKind = vexacore::kPathKindNewExam;
        }
    } else {
        MakeExamFolders(pExam->nPatientID, number);
    }
    const std::filesystem::path path =
        vexacore::DBFilePath(pExam->nPatientID, number, m_szLocation, fileType, pathKind);
    if (pRing == nullptr) {
        return number;  // the caller writes the signal file itself
    }

    pExam->nAmplitudeMultiplier = SaneAmplitudeMultiplier(pExam->nAmplitudeMultiplier);
    pExam->nSampleInterval = SaneSampleInterval(pExam->nSampleInterval);
    int duration = durationMs;
    const int saved = WriteExamSignal(pExam, pPatient, pScp, pRing, firstIndex, &duration,
                                      interpretation, year, month, language, pLeads, path);
    if (saved != 1) {
        vexacore::Trace("the signal file " + path.string() + " was not written");
        pExam->nExamID = -1;
    }
    if (duration != durationMs) {
        // The recording ended early: the stored record takes the shorter duration. The record
        // is sought by its own number, so that no other record is touched.
        pExam->nDuration = duration;
        // UpdateExamData does nothing unless the cursor stands on a record, so SetCurrent comes
        // first. It also begins and ends a change of its own, after the one above has ended.
        if (SetCurrent(number) == 1) {
            ExamData stored;
            GetCurrent(&stored, number);
            stored.nDuration = duration;
            UpdateExamData(&stored);
        }
    }
    return pExam->nExamID;
}

// Returns 0 only when the change is refused; a null pExam or an unlisted number gives 1.
// *pNeighbour becomes the patient's first remaining examination, or 0 if there is none.
int CExamDataBase::RemoveExam2(ExamData* pExam, int* pNeighbour) {
    if (pNeighbour != nullptr) {
        *pNeighbour = 0;
    }
    if (pExam == nullptr) {
        return 1;
    }
    if (!BeginChange()) {
        return 0;
    }
    const int32_t patient = pExam->nPatientID;
    const int32_t number = pExam->nExamID;
    // The files go once the table that no longer lists the examination is written.
    m_RemovedExams.emplace_back(patient, number);
    for (auto it = m_ExamList.begin(); it != m_ExamList.end();) {
        // erase() returns the following record, so the iterator is not advanced a second time. The
        // cursor may have stood on an erased record, which is why each way out below sets it
        // again.
        it = it->nExamID == number ? m_ExamList.erase(it) : std::next(it);
    }
    EndChange(true);
    // For a patient with examinations 5, 8 and 9, removing 5 puts the cursor on 8 and reports 8.
    for (auto it = m_ExamList.begin(); it != m_ExamList.end(); ++it) {
        if (it->nPatientID == patient) {
            if (pNeighbour != nullptr) {
                *pNeighbour = it->nExamID;
            }
            m_itCursor = it;
            return 1;
        }
    }
    m_itCursor = m_ExamList.end();
    return 1;
}

int CExamDataBase::DelAllExams(int patientNumber) {
    if (!BeginChange()) {
        return 0;
    }
    auto it = m_ExamList.end();
    for (int steps = 0; it != m_ExamList.begin() && steps < kDelAllExamsSteps; ++steps) {
        // The walk goes backwards, so the step comes before the look: it starts at end(), which
        // must not be dereferenced.
        --it;
        if (it->nPatientID != patientNumber) {
            continue;
        }
        m_RemovedExams.emplace_back(patientNumber, it->nExamID);
        // The cursor has to leave the record before it is erased, or it would point to freed
        // memory.
        if (it == m_itCursor) {
            m_itCursor = m_ExamList.end();
        }
        // erase() returns the record behind the erased one, and the next --it steps over the gap.
        // In A, B, C, erasing B gives C and the walk goes on with A.
        it = m_ExamList.erase(it);
    }
    // Queued even if the patient had no examinations; DeleteRemovedFiles then removes the folder
    // if it is empty and no listed record names the patient.
    m_RemovedPatientFolders.push_back(patientNumber);
    EndChange(true);
    return 1;
}

// Adds the record under the next number, which is written back into pExam, and makes its folder.
// No examination files are copied here.
int CExamDataBase::CopyExam(ExamData* pExam, int /*unused*/) {
    if (pExam == nullptr || !BeginChange()) {
        return 0;
    }
    ++m_nLastNumber;
    pExam->nExamID = m_nLastNumber;
    m_ExamList.push_back(*pExam);
    EndChange(true);
    MakeExamFolders(pExam->nPatientID, pExam->nExamID);
    return 1;
}

int CExamDataBase::UpdateExamData(ExamData* pExam) {
    // With the cursor at the end nothing is updated, even if the number is listed, so a call such
    // as SetCurrent must come first.
    if (pExam == nullptr || m_itCursor == m_ExamList.end() || !BeginChange()) {
        return 0;
    }
    if (m_itCursor == m_ExamList.end()) {
        EndChange(false);  // the list was read again and the record is gone
        return 0;
    }
    const int32_t number = pExam->nExamID;
    if (m_itCursor->nExamID == number) {
        *m_itCursor = *pExam;
        EndChange(true);
        return 1;
    }
    bool found = false;
    // The cursor stands on another examination, so the record is sought by number. This way out
    // leaves the cursor at the end, and another update needs it set again.
    for (ExamData& record : m_ExamList) {
        if (record.nExamID == number) {
            record = *pExam;
            found = true;
        }
    }
    m_itCursor = m_ExamList.end();
    EndChange(found);
    return found ? 1 : 0;
}

int CExamDataBase::GetCurrent(ExamData* pOut, int number) {
    if (m_ExamList.empty() || pOut == nullptr) {
        return 0;
    }
    // The number is sought only when the cursor is at the end; a cursor already on a record takes
    // precedence.
    if (m_itCursor == m_ExamList.end() && number >= 1) {
        SetCurrent(number);
    }
    if (m_itCursor == m_ExamList.end()) {
        return 0;
    }
    *pOut = *m_itCursor;
    // With the cursor on examination 5 and number 8, the caller sees the message but still
    // receives examination 5 and the result 1.
    if (number >= 1 && pOut->nExamID != number) {
        vexacore::ShowMessage(u"DB error 773");
    }
    return 1;
}

int CExamDataBase::SetCurrent(int number) {
    for (auto it = m_ExamList.begin(); it != m_ExamList.end(); ++it) {
        if (it->nExamID == number) {
            m_itCursor = it;
            return 1;
        }
    }
    // A failed search gives up the old position too, so the cursor does not stay on a record that
    // was not asked for.
    m_itCursor = m_ExamList.end();
    return 0;
}

int CExamDataBase::MoveFirst() {
    // In an empty list begin() equals end(), so IsLast is true straight away and a loop over the
    // records does not run.
    m_itCursor = m_ExamList.begin();
    return 1;
}

int CExamDataBase::MoveNext() {
    if (m_itCursor != m_ExamList.end()) {
        ++m_itCursor;
    }
    return 1;
}

int CExamDataBase::IsLast() {
    // True once the cursor has moved past the last record, not while it stands on it.
    return m_itCursor == m_ExamList.end() ? 1 : 0;
}

int CExamDataBase::GetSize() {
    return static_cast<int>(m_ExamList.size());
}

int CExamDataBase::RemoveAll() {
    m_ExamList.clear();
    m_itCursor = m_ExamList.end();
    return 1;
}

int CExamDataBase::OpenExamDesc(ExamDescription* pDescription, const std::u16string& path) {
    if (pDescription == nullptr) {
        return 0;
    }
    // Cleared before the read, so a file that cannot be read leaves an empty description and not
    // the previous one.
    pDescription->Clear();
    std::vector<uint8_t> bytes;
    if (!vexacore::ReadFileBytes(std::filesystem::path(path), bytes, vexacore::kExamBlockSize)) {
        return 0;
    }
    return vexacore::ReadExamDescFile(bytes.data(), bytes.size(), *pDescription);
}

// --- CExamBaseLocal --------------------------------------------------------------------------

CExamBaseLocal::CExamBaseLocal(uint8_t* pRecordBlock)
    : CExamDataBase(pRecordBlock),
      m_table(m_szLocation, kExamTableFileName, kExamBackupFileName, vexacore::StoreTable::Exams,
              vexacore::kExamBlockSize, "examination") {
    m_nStoreKind = kStoreKindFolder;
}

std::filesystem::path CExamBaseLocal::TablePath() const {
    return m_table.TablePath();
}

std::filesystem::path CExamBaseLocal::BackupPath() const {
    return m_table.BackupPath();
}

int CExamBaseLocal::OpenDB(const std::u16string& location, int backupDue) {
    m_table.Release();
    // The queues hold only numbers, and their paths are built from m_szLocation. Left over from
    // the former store, they would delete files of the same numbers in the new one.
    m_RemovedExams.clear();
    m_RemovedPatientFolders.clear();
    m_szLocation = location;
    return LoadTable(TablePath(), backupDue);
}

int CExamBaseLocal::LoadTable(const std::filesystem::path& path, int backupDue) {
    // Clearing the list invalidates the cursor, so only its examination number is carried over the
    // read.
    const int cursorNumber = m_itCursor != m_ExamList.end() ? m_itCursor->nExamID : 0;
    RemoveAll();
    m_bRefused = false;
    m_szRefusal.clear();
    // Files of removed examinations wait for a write of the list they were removed from.
    m_RemovedExams.clear();
    m_RemovedPatientFolders.clear();
    m_nBackupDue = backupDue;
    const std::filesystem::path folder(m_szLocation);
    m_table.StampBeforeRead(path);
    std::size_t size = 0;
    bool missing = false;
    if (!vexacore::store::ReadIntoBlock(path, m_pRecordBlock, vexacore::kExamBlockSize, &size,
                                        &missing)) {
        vexacore::Trace("cannot open " + path.string());
        // A missing table in a folder without examinations returns 0 but is not refused, which
        // lets a new store be filled.
        if (!missing) {
            Refuse(path.string() + ": the file cannot be read");
        } else if (vexacore::store::HoldsExamFolders(folder)) {
            // New examinations would take the numbers, and the files, of those there.
            Refuse(path.string() +
                   ": the examination table is missing, but the store holds examination folders");
        }
        return 0;
    }
    m_nLoaded = 1;
    // The backup takes the bytes as they came from disk, so they are copied before ReadExamTable
    // is given the block.
    std::vector<uint8_t> asRead;
    if (m_nBackupDue == 1) {
        asRead.assign(m_pRecordBlock, m_pRecordBlock + size);
    }
    const vexacore::TableReadResult read =
        vexacore::ReadExamTable(m_pRecordBlock, size, false, m_ExamList);
    // The header can be read even when the result is not 1. Its last number is taken then too, so
    // m_nLastNumber does not depend on the records.
    if (read.bHeaderRead) {
        m_nLastNumber = static_cast<int32_t>(read.nLastNumber);
    }
    // The list is not emptied here: whatever ReadExamTable put into it can still be looked at,
    // while the refusal is passed on to BeginChange.
    if (read.nResult != 1) {
        Refuse(path.string() + ": " + read.szError);
    }
    // Without an earlier position the cursor starts on the first record. If it was on examination
    // 8, it returns to 8, or goes to the end when 8 is no longer listed.
    m_itCursor = m_ExamList.begin();
    if (cursorNumber != 0 && SetCurrent(cursorNumber) != 1) {
        m_itCursor = m_ExamList.end();
    }
    if (m_nBackupDue == 1) {
        vexacore::store::BackupIfSound(path, BackupPath(), asRead, read);
        m_nBackupDue = 0;
    }
    return read.nResult;
}

bool CExamBaseLocal::BeginChange() {
    // The callback lets m_table read the table again and learn whether the result is refused. Such
    // a read replaces the whole list, so iterators taken before BeginChange must not be used after
    // it; only m_itCursor is found again. The 0 means that no backup is made.
    return m_table.BeginChange(m_bRefused, m_szRefusal, [this] {
        LoadTable(TablePath(), 0);
        return m_bRefused;
    });
}

void CExamBaseLocal::EndChange(bool changed) {
    m_table.EndChange(changed);
}

namespace {

// A weekly backup is sound when it reads whole as an examination table of the current version.
bool ExamTableSound(std::vector<uint8_t> bytes) {
    // The records go into a local list, so checking a backup leaves m_ExamList and the cursor as
    // they are.
    std::list<ExamData> records;
    const vexacore::TableReadResult read =
        vexacore::ReadExamTable(bytes.data(), bytes.size(), false, records);
    return read.nResult == 1 && !read.bVersionMismatch;
}

}  // namespace

bool CExamBaseLocal::BackupSound() const {
    return m_table.BackupSound(ExamTableSound);
}

int CExamBaseLocal::OpenBackupView() {
    // The backup is checked before anything is replaced, so a failed check leaves the open table
    // in place.
    if (m_szLocation.empty() || !BackupSound()) {
        return 0;
    }
    m_table.Release();
    const int result = LoadTable(BackupPath(), 0);
    // Must follow LoadTable, which clears the refusal; set earlier, the read-only state would be
    // lost.
    Refuse(BackupPath().string() + ": the weekly backup, shown read-only");
    return result;
}

int CExamBaseLocal::RestoreBackup() {
    // After a restore the table is read again so that the list matches it, which also lifts the
    // refusal set by OpenBackupView if the table reads well. A failed restore returns 0 and keeps
    // the list.
    return m_table.RestoreBackup(ExamTableSound) ? LoadTable(TablePath(), 0) : 0;
}

int CExamBaseLocal::RemoveExam(ExamData* pExam, int* pNeighbour) {
    return RemoveExam2(pExam, pNeighbour);
}

int CExamBaseLocal::SaveExamDesc(ExamDescription* pDescription, const std::u16string& path) {
    if (pDescription == nullptr) {
        return 0;
    }
    const std::vector<uint8_t> image = vexacore::BuildExamDescFile(*pDescription);
    std::string error;
    if (!vexacore::WriteFileAtomically(std::filesystem::path(path), image, &error)) {
        vexacore::Trace(error);
        return 0;
    }
    return 1;
}

// RemoveExam has already done its work on the list, so no second step is needed and the argument
// is ignored.
int CExamBaseLocal::FinishRemoveExam(int*) {
    return 1;
}

int CExamBaseLocal::FinishOpen() {
    return 1;
}

int CExamBaseLocal::UpdateDBFile() {
    if (m_szLocation.empty()) {
        vexacore::Trace("no store is open: the examination table is not written");
        return 0;
    }
    if (!BeginChange()) {
        return 0;
    }
    // The table is built in the same block that LoadTable reads into, overwriting its contents. A
    // negative size means that the records do not fit.
    const int64_t size = vexacore::BuildExamTable(m_ExamList, static_cast<uint32_t>(m_nLastNumber),
                                                  m_pRecordBlock, vexacore::kExamBlockSize);
    if (size < 0) {
        vexacore::Trace("examination table of " + std::to_string(m_ExamList.size()) +
                        " records does not fit its block; not written");
        // No write follows the change begun above, so it is given up here. The caller can tell
        // this case from other failures by kTableTooLarge in place of 0.
        m_table.AbandonWrite();
        return vexacore::kTableTooLarge;
    }
    m_nWritePos = size;
    if (!m_table.Write(std::span<const uint8_t>(m_pRecordBlock, static_cast<std::size_t>(size)))) {
        // The files of removed examinations stay until a write that no longer lists them.
        return 0;
    }
    // Deleting before the write could leave a table on disk that lists examinations whose files
    // are gone, should the write fail.
    DeleteRemovedFiles();
    return 1;
}

int CExamBaseLocal::CloseDB() {
    m_table.Close();
    // Removals that no successful UpdateDBFile has followed are forgotten here, and their files
    // stay on disk.
    m_RemovedExams.clear();
    m_RemovedPatientFolders.clear();
    m_bRefused = false;
    m_szRefusal.clear();
    return CExamDataBase::CloseDB();
}

}  // namespace vexacore
