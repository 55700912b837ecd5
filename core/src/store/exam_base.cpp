#include "vexacore/exam_base.h"

#include <system_error>
#include <vector>

#include "store/block_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/conversions.h"
#include "vexacore/messages.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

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

bool CExamDataBase::MakeExamFolders(int patientNumber, int examNumber) {
    const std::filesystem::path folder =
        vexacore::ExamFolderPath(m_szLocation, patientNumber, examNumber);
    std::error_code ec;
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
    std::filesystem::remove(vexacore::ExamFolderPath(m_szLocation, patientNumber, examNumber), ec);
}

int CExamDataBase::AddExam(ExamData* pExam, PatientData* pPatient, ecg_scp_data* pScp,
                           const int16_t* pRing, int firstIndex, int durationMs, int interpretation,
                           int alreadyStored, int fileType, int year, int month, int language,
                           sig_lead_group* pLeads) {
    if (pExam == nullptr) {
        return -1;
    }
    if (interpretation == 0 && alreadyStored == 0) {
        ++m_nLastNumber;
        pExam->nExamID = m_nLastNumber;
        pExam->nDuration = durationMs;
        pExam->nAnalysisStart = -1;
        pExam->nAnalysisState = 0;
        m_ExamList.push_back(*pExam);
    }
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
        if (SetCurrent(number) == 1) {
            ExamData stored;
            GetCurrent(&stored, number);
            stored.nDuration = duration;
            UpdateExamData(&stored);
        }
    }
    return pExam->nExamID;
}

int CExamDataBase::RemoveExam2(ExamData* pExam, int* pNeighbour) {
    if (pNeighbour != nullptr) {
        *pNeighbour = 0;
    }
    if (pExam == nullptr) {
        return 1;
    }
    const int32_t patient = pExam->nPatientID;
    const int32_t number = pExam->nExamID;
    DeleteExamFiles(patient, number);
    for (auto it = m_ExamList.begin(); it != m_ExamList.end();) {
        it = it->nExamID == number ? m_ExamList.erase(it) : std::next(it);
    }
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
    auto it = m_ExamList.end();
    for (int steps = 0; it != m_ExamList.begin() && steps < kDelAllExamsSteps; ++steps) {
        --it;
        if (it->nPatientID != patientNumber) {
            continue;
        }
        DeleteExamFiles(patientNumber, it->nExamID);
        if (it == m_itCursor) {
            m_itCursor = m_ExamList.end();
        }
        it = m_ExamList.erase(it);
    }
    std::error_code ec;
    std::filesystem::remove(vexacore::PatientFolderPath(m_szLocation, patientNumber), ec);
    return 1;
}

int CExamDataBase::CopyExam(ExamData* pExam, int /*unused*/) {
    if (pExam == nullptr) {
        return 0;
    }
    ++m_nLastNumber;
    pExam->nExamID = m_nLastNumber;
    m_ExamList.push_back(*pExam);
    MakeExamFolders(pExam->nPatientID, pExam->nExamID);
    return 1;
}

int CExamDataBase::UpdateExamData(ExamData* pExam) {
    if (pExam == nullptr || m_itCursor == m_ExamList.end()) {
        return 0;
    }
    const int32_t number = pExam->nExamID;
    if (m_itCursor->nExamID == number) {
        *m_itCursor = *pExam;
        return 1;
    }
    bool found = false;
    for (ExamData& record : m_ExamList) {
        if (record.nExamID == number) {
            record = *pExam;
            found = true;
        }
    }
    m_itCursor = m_ExamList.end();
    return found ? 1 : 0;
}

int CExamDataBase::GetCurrent(ExamData* pOut, int number) {
    if (m_ExamList.empty() || pOut == nullptr) {
        return 0;
    }
    if (m_itCursor == m_ExamList.end() && number >= 1) {
        SetCurrent(number);
    }
    if (m_itCursor == m_ExamList.end()) {
        return 0;
    }
    *pOut = *m_itCursor;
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
    m_itCursor = m_ExamList.end();
    return 0;
}

int CExamDataBase::MoveFirst() {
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
    pDescription->Clear();
    std::vector<uint8_t> bytes;
    if (!vexacore::ReadFileBytes(std::filesystem::path(path), bytes, vexacore::kExamBlockSize)) {
        return 0;
    }
    return vexacore::ReadExamDescFile(bytes.data(), bytes.size(), *pDescription);
}

// --- CExamBaseLocal --------------------------------------------------------------------------

CExamBaseLocal::CExamBaseLocal(uint8_t* pRecordBlock) : CExamDataBase(pRecordBlock) {
    m_nStoreKind = kStoreKindFolder;
}

std::filesystem::path CExamBaseLocal::TablePath() const {
    return std::filesystem::path(m_szLocation) / kExamTableFileName;
}

std::filesystem::path CExamBaseLocal::BackupPath() const {
    return std::filesystem::path(m_szLocation) / kExamBackupFileName;
}

int CExamBaseLocal::OpenDB(const std::u16string& location, int backupDue) {
    RemoveAll();
    m_nBackupDue = backupDue;
    m_szLocation = location;
    std::size_t size = 0;
    const std::filesystem::path path = TablePath();
    if (!vexacore::store::ReadIntoBlock(path, m_pRecordBlock, vexacore::kExamBlockSize, &size)) {
        vexacore::Trace("cannot open " + path.string());
        return 0;
    }
    m_nLoaded = 1;
    std::vector<uint8_t> asRead;
    if (m_nBackupDue == 1) {
        asRead.assign(m_pRecordBlock, m_pRecordBlock + size);
    }
    const vexacore::TableReadResult read =
        vexacore::ReadExamTable(m_pRecordBlock, size, false, m_ExamList);
    if (read.bHeaderRead) {
        m_nLastNumber = static_cast<int32_t>(read.nLastNumber);
    }
    if (read.nResult != 1) {
        vexacore::Trace(path.string() + ": " + read.szError);
    }
    m_itCursor = m_ExamList.begin();
    if (m_nBackupDue == 1) {
        vexacore::store::BackupIfSound(path, BackupPath(), asRead, read);
        m_nBackupDue = 0;
    }
    return read.nResult;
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
    const int64_t size = vexacore::BuildExamTable(m_ExamList, static_cast<uint32_t>(m_nLastNumber),
                                                  m_pRecordBlock, vexacore::kExamBlockSize);
    if (size < 0) {
        vexacore::Trace("examination table of " + std::to_string(m_ExamList.size()) +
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

int CExamBaseLocal::CloseDB() {
    return CExamDataBase::CloseDB();
}
