/*
 * Carries out changes to a store's patients and examinations and reports each as a CStoreChange.
 * An operation first changes the lists held by the bases, then calls UpdateDBFile to write the
 * tables, and sets nResult to 1 only after its last step has succeeded. The order of the writes
 * matters where both tables are involved, as in deleting a patient. After a change of identity,
 * PatientIdentityChanged, ExamsCarryingIdentity and RewriteSignalFiles together bring the signal
 * files up to date.
 */
#include "services/store/store_operations.h"

#include <filesystem>
#include <system_error>

#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/leads.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {

// Samples per lead a standard examination may hold (60 s at up to 1,000 samples per second).
constexpr int32_t kRewriteLeadCapacity = 60000;
// The longest examination whose file carries the patient's identification.
constexpr int32_t kStandardExamLimitMs = 60000;

// For failures outside a table write the default of 1 stays in nWriteResult, meaning that no write
// failed, while nResult becomes 0. Any other write result is passed on in both fields.
CStoreChange Failed(EStoreStep eStep, int nWriteResult = 1) {
    CStoreChange change;
    change.nResult = nWriteResult == 1 ? 0 : nWriteResult;
    change.eFailed = eStep;
    change.nWriteResult = nWriteResult;
    return change;
}

// The result of a table write as a failed change, or nothing when it succeeded.
bool WriteFailed(int nWritten, EStoreStep eStep, CStoreChange* pChange) {
    // On success the change is left untouched, so the caller still has to set nResult to 1. On
    // failure kTableTooLarge is kept in nResult so that it can be told from other failures, which
    // all become 0 there; nWriteResult keeps the raw value.
    if (nWritten == 1) {
        return false;
    }
    pChange->nResult = nWritten == vexacore::kTableTooLarge ? nWritten : 0;
    pChange->eFailed = eStep;
    pChange->nWriteResult = nWritten;
    return true;
}

}  // namespace

// A base that is null counts as not refused, so a caller may ask about one table alone.
bool StoreTablesRefused(const vexacore::CPatientDataBase* pPatients,
                        const vexacore::CExamDataBase* pExams) {
    return (pPatients != nullptr && pPatients->TableRefused()) ||
           (pExams != nullptr && pExams->TableRefused());
}

std::vector<std::string> StoreRefusalReasons(const vexacore::CPatientDataBase* pPatients,
                                             const vexacore::CExamDataBase* pExams) {
    std::vector<std::string> reasons;
    if (pPatients != nullptr && pPatients->TableRefused()) {
        reasons.push_back(pPatients->RefusalReason());
    }
    if (pExams != nullptr && pExams->TableRefused()) {
        reasons.push_back(pExams->RefusalReason());
    }
    return reasons;
}

CStoreChange AddPatientToStore(vexacore::CPatientDataBase& patients,
                               vexacore::PatientData* pPatient) {
    if (patients.AddPatient(pPatient) == 0) {
        return Failed(EStoreStep::kChangeList);
    }
    CStoreChange change;
    // Read after AddPatient, which puts the new number into the record. It is reported even if the
    // write below fails, because the patient then stays listed.
    change.nNumber = pPatient->nPatientID;
    if (!WriteFailed(patients.UpdateDBFile(), EStoreStep::kWritePatients, &change)) {
        change.nResult = 1;
    }
    return change;
}

CStoreChange UpdatePatientInStore(vexacore::CPatientDataBase& patients,
                                  vexacore::PatientData* pPatient) {
    // Looks the number up and moves the cursor to the record; an unknown number ends here, before
    // anything is changed.
    if (patients.SetCurrent(pPatient->nPatientID) != 1) {
        return Failed(EStoreStep::kNotFound);
    }
    if (patients.UpdatePatient(pPatient) == 0) {
        return Failed(EStoreStep::kChangeList);
    }
    CStoreChange change;
    change.nNumber = pPatient->nPatientID;
    if (!WriteFailed(patients.UpdateDBFile(), EStoreStep::kWritePatients, &change)) {
        change.nResult = 1;
    }
    return change;
}

CStoreChange DeletePatientWithExams(vexacore::CPatientDataBase& patients,
                                    vexacore::CExamDataBase& exams, int nPatientID) {
    if (nPatientID <= 0 || patients.SetCurrent(nPatientID) != 1) {
        return Failed(EStoreStep::kNotFound);
    }
    vexacore::PatientData patient;
    // RemovePatient below takes the whole record, so it is fetched while the patient is still
    // known to exist.
    patients.GetCurrent(&patient, nPatientID);
    // The number removed is the difference in list size: 40 before and 37 after gives 3.
    const int nExamsBefore = exams.GetSize();
    if (exams.DelAllExams(nPatientID) != 1) {
        return Failed(EStoreStep::kChangeList);
    }
    CStoreChange change;
    // Returning here is what keeps the patient when the examination table could not be written;
    // nExamsRemoved then stays 0.
    if (WriteFailed(exams.UpdateDBFile(), EStoreStep::kWriteExams, &change)) {
        return change;
    }
    change.nExamsRemoved = nExamsBefore - exams.GetSize();
    patients.SetCurrent(nPatientID);
    if (patients.RemovePatient(&patient, &change.nNeighbour) != 1) {
        // The examinations are already gone from the written table at this point. nResult is still
        // 0, and nExamsRemoved tells the caller how many went.
        change.eFailed = EStoreStep::kRemovePatient;
        return change;
    }
    if (!WriteFailed(patients.UpdateDBFile(), EStoreStep::kWritePatients, &change)) {
        change.nResult = 1;
    }
    return change;
}

CStoreChange RemoveExamination(vexacore::CExamDataBase& exams, int nExamID) {
    if (nExamID <= 0 || exams.SetCurrent(nExamID) != 1) {
        return Failed(EStoreStep::kNotFound);
    }
    vexacore::ExamData exam;
    exams.GetCurrent(&exam, nExamID);
    CStoreChange change;
    // The change is created before this call because RemoveExam reports the neighbouring record
    // straight into it, for the caller to select next.
    if (exams.RemoveExam(&exam, &change.nNeighbour) != 1) {
        change.eFailed = EStoreStep::kChangeList;
        return change;
    }
    if (!WriteFailed(exams.UpdateDBFile(), EStoreStep::kWriteExams, &change)) {
        change.nResult = 1;
    }
    return change;
}

// Works on copies of both records, since the destination assigns its own numbers. Source paths use
// the old numbers and destination paths the new ones: patient 7, examination 20 may become patient
// 3, examination 5.
CStoreChange CopyExamination(const vexacore::StoreDescription& from,
                             const vexacore::StoreDescription& to,
                             vexacore::CPatientDataBase& destPatients,
                             vexacore::CExamDataBase& destExams,
                             const vexacore::PatientData& patient, const vexacore::ExamData& exam) {
    vexacore::PatientData copiedPatient = patient;
    const int nPatient = destPatients.CopyPatient(&copiedPatient, 0);
    vexacore::ExamData copy = exam;
    // Must be set before CopyExam, or the copy would be listed under the source store's patient
    // number.
    copy.nPatientID = nPatient;
    if (nPatient <= 0 || destExams.CopyExam(&copy, 0) != 1) {
        // The destination refused the change (another writer holds it, or its table went bad);
        // a patient it did take is written, as the next write would store it anyway.
        destPatients.UpdateDBFile();
        return Failed(EStoreStep::kChangeList);
    }
    CStoreChange change;
    change.nNumber = copy.nExamID;
    // Here nNeighbour carries the patient's number in the destination, not a record next to a
    // removed one.
    change.nNeighbour = nPatient;
    // Both tables are written and the files copied before either result is examined, so a failed
    // patient write doesn't hold back the rest.
    const int nPatientsWritten = destPatients.UpdateDBFile();
    const int nExamsWritten = destExams.UpdateDBFile();
    int anTypes[10] = {};
    int nTypes = 0;
    // Which file types belong to an examination depends on its duration; the array has room for
    // ten.
    vexacore::SetFileTypeArray(anTypes, 10, 0, &nTypes, exam.nDuration);
    bool bFilesCopied = true;
    for (int i = 0; i < nTypes; ++i) {
        const std::filesystem::path sourcePath = vexacore::DBFilePath(
            exam.nPatientID, exam.nExamID, from.location, anTypes[i], from.nKind);
        const std::filesystem::path destPath =
            vexacore::DBFilePath(nPatient, copy.nExamID, to.location, anTypes[i], to.nKind);
        std::error_code error;
        // An examination need not have a file of each type, so a missing one is passed over
        // without counting as a failure.
        if (!std::filesystem::exists(sourcePath, error)) {
            continue;
        }
        std::filesystem::create_directories(destPath.parent_path(), error);
        // This call sets `error` anew, so a folder that could not be created shows up as a failed
        // copy. The loop goes on after a failure and copies the files it can.
        std::filesystem::copy_file(sourcePath, destPath,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            bFilesCopied = false;
        }
    }
    // The patient table is checked first, so if both writes failed only that one is reported. A
    // table failure also takes precedence over a failed file copy.
    if (WriteFailed(nPatientsWritten, EStoreStep::kWritePatients, &change) ||
        WriteFailed(nExamsWritten, EStoreStep::kWriteExams, &change)) {
        return change;
    }
    if (!bFilesCopied) {
        change.eFailed = EStoreStep::kCopyFiles;
        change.nResult = 0;
        return change;
    }
    change.nResult = 1;
    return change;
}

// Names are compared as text through FieldText. A change to other fields of the patient does not
// count and needs no rewriting of files.
bool PatientIdentityChanged(const vexacore::PatientData& before,
                            const vexacore::PatientData& after) {
    return vexacore::FieldText(before.szFirstName) != vexacore::FieldText(after.szFirstName) ||
           vexacore::FieldText(before.szLastName) != vexacore::FieldText(after.szLastName) ||
           before.birthDate.year != after.birthDate.year ||
           before.birthDate.month != after.birthDate.month ||
           before.birthDate.day != after.birthDate.day;
}

std::vector<vexacore::ExamData> ExamsCarryingIdentity(const vexacore::CExamDataBase& exams,
                                                      int nPatientID) {
    std::vector<vexacore::ExamData> result;
    for (const vexacore::ExamData& exam : exams.Records()) {
        // The limit is inclusive: an examination of exactly 60,000 ms is kept, one of 60,001 ms is
        // not.
        if (exam.nPatientID == nPatientID && exam.nDuration <= kStandardExamLimitMs) {
            result.push_back(exam);
        }
    }
    return result;
}

int RewriteSignalFiles(const vexacore::StoreDescription& store,
                       const vexacore::PatientData& patient,
                       const std::vector<vexacore::ExamData>& exams, int nLanguage, int nYear,
                       int nMonth) {
    // One set of lead buffers serves all files. Each file must therefore be written back before
    // the next is read, because the reader fills the same group that the writer takes its samples
    // from.
    vexacore::CLeadStorage leads(kRewriteLeadCapacity);
    vexacore::CEcgScpData reader(leads.Group());
    int nWritten = 0;
    for (const vexacore::ExamData& stored : exams) {
        const std::filesystem::path path =
            vexacore::DBFilePath(patient.nPatientID, stored.nExamID, store.location,
                                 vexacore::kFileTypeScp, store.nKind);
        // The reader gets a copy to fill in, which leaves the caller's list as it was.
        vexacore::ExamData exam = stored;
        // Declared inside the loop so that statements or measurements of one file cannot carry
        // over into the next.
        vexacore::ecg_scp_data scp;
        if (reader.ReadScpFile(path, &exam, &scp) != 1) {
            continue;
        }
        // Both parts are required: a file with statements but no lead measurements is written
        // without its interpretation.
        const int bWithAnalysis =
            !scp.statements.statements.empty() && !scp.leadMeasurements.fields.empty() ? 1 : 0;
        // The file is written to the path it was read from, with the identification taken from
        // `patient` instead of the one that was in the file.
        nWritten +=
            vexacore::WriteExamScpFile(path, &exam, &patient, leads.Group(), bWithAnalysis, &scp,
                                       reader.AnaLeadGroup(), nLanguage, nYear, nMonth);
    }
    return nWritten;
}
