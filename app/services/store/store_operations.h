// The store operations of the program, written once for the store service of the windows and
// for the command-line tool: each works on a store's patient and examination bases, changes
// the lists in the order that survives a crash and writes the tables. No Qt.
//
// The bases keep their own guards: a folder store takes its lock from the first change to the
// write, re-reads a table another writer changed, and refuses every change to a store whose
// table could not be read; the files of removed examinations go only once the table that no
// longer lists them is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexacore/records.h"

namespace vexacore {
class CExamDataBase;
class CPatientDataBase;
}  // namespace vexacore

// The step of a store change that failed.
enum class EStoreStep {
    kNone = 0,       // nothing failed
    kNotFound,       // no record with that number
    kChangeList,     // the base refused the change (locked by another writer, or damaged)
    kWriteExams,     // the examination table could not be written
    kWritePatients,  // the patient table could not be written
    kRemovePatient,  // the examinations went, but the patient's record could not be removed
    kCopyFiles,      // an examination file could not be copied
};

// What a store change did.
struct CStoreChange {
    // 1 done; 0 failed; vexacore::kTableTooLarge when a table would not fit its file.
    int nResult = 0;
    EStoreStep eFailed = EStoreStep::kNone;
    // The number the new or copied record got.
    int nNumber = 0;
    // The record the cursor moved to after a removal (0 when there is none).
    int nNeighbour = 0;
    int nExamsRemoved = 0;
    // The result of the failed table write (0 or kTableTooLarge), 1 when every write succeeded.
    int nWriteResult = 1;

    bool Done() const { return nResult == 1; }
};

// true when a table of the store could not be read as a valid table: such a store is shown
// read-only and nothing in it is changed.
bool StoreTablesRefused(const vexacore::CPatientDataBase* pPatients,
                        const vexacore::CExamDataBase* pExams);
// The reason of each refused table, one line each.
std::vector<std::string> StoreRefusalReasons(const vexacore::CPatientDataBase* pPatients,
                                             const vexacore::CExamDataBase* pExams);

// Adds the patient (who gets the next number, also in *pPatient) and writes the patient table.
// A patient whose table could not be written stays listed: the next successful write stores it.
CStoreChange AddPatientToStore(vexacore::CPatientDataBase& patients,
                               vexacore::PatientData* pPatient);
// Overwrites the patient's record with *pPatient and writes the patient table.
CStoreChange UpdatePatientInStore(vexacore::CPatientDataBase& patients,
                                  vexacore::PatientData* pPatient);
// Removes the patient with every examination of theirs: the examinations first, and the
// patient only once the examination table is written, so that a failure or a crash in between
// leaves a patient without examinations, never examinations without their patient.
CStoreChange DeletePatientWithExams(vexacore::CPatientDataBase& patients,
                                    vexacore::CExamDataBase& exams, int nPatientID);
// Removes the examination and writes the examination table; its files go after the write.
CStoreChange RemoveExamination(vexacore::CExamDataBase& exams, int nExamID);
// Copies the examination of this patient from one folder store into another: the patient is
// found by identity or added, the examination gets the next number, both tables are written,
// then the examination's files are copied (replacing any that are there).
CStoreChange CopyExamination(const vexacore::StoreDescription& from,
                             const vexacore::StoreDescription& to,
                             vexacore::CPatientDataBase& destPatients,
                             vexacore::CExamDataBase& destExams,
                             const vexacore::PatientData& patient, const vexacore::ExamData& exam);

// true when the names or the birth date differ: the identification inside the examination
// files must then follow.
bool PatientIdentityChanged(const vexacore::PatientData& before,
                            const vexacore::PatientData& after);
// The patient's standard examinations (up to 60 s), whose files carry the identification.
std::vector<vexacore::ExamData> ExamsCarryingIdentity(const vexacore::CExamDataBase& exams,
                                                      int nPatientID);
// Writes the patient's identification into the signal file of each examination of the store:
// the file is read and written again whole, with its interpretation when it holds statements
// and lead measurements. A file that cannot be read is passed over. The number written.
int RewriteSignalFiles(const vexacore::StoreDescription& store,
                       const vexacore::PatientData& patient,
                       const std::vector<vexacore::ExamData>& exams, int nLanguage, int nYear,
                       int nMonth);
