// The store operations through the store service, without a window: real folder stores with
// real table and signal files, and the service's signals recorded.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <string>
#include <vector>

#include "core_app.h"
#include "records/shared_flags.h"
#include "services/store_service.h"
#include "store_test_support.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/leads.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"
#include "vexacore/store_paths.h"

namespace {

using quorvi_test::MakePatient;
using quorvi_test::TempFolder;

// Both examinations of the test store get this many samples, the long record too, although its
// duration is given as 120000.
constexpr int kSamples = 5000;

// Writes a store of one patient with a standard examination (with its signal file) and a long
// record; returns the patient's number.
int WriteStore(const std::filesystem::path& folder) {
    // The tables are written through the bases directly, not through the service, so a test finds
    // a finished store on disk when it opens the folder.
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.m_szLocation = folder.u16string();
    exams.m_szLocation = folder.u16string();
    vexacore::PatientData patient = MakePatient(u"Lis", u"Ewa", u"7");
    // The patient is passed by pointer because the number it gets is read back from nPatientID
    // below, for the examinations, the file paths and the return value.
    EXPECT_EQ(patients.AddPatient(&patient), 1);
    EXPECT_EQ(patients.UpdateDBFile(), 1);
    vexacore::CLeadStorage leads(kSamples);
    for (int nLead = 0; nLead < 12; ++nLead) {
        for (int i = 0; i < kSamples; ++i) {
            // The remainder is taken before the cast: 4999 * 12 = 59988 would not fit 16 bits,
            // while the result stays below 300. The factor gives the leads different slopes.
            leads.Group()->leads[nLead]->samples[i] = static_cast<int16_t>((i * (nLead + 1)) % 300);
        }
    }
    vexacore::SetLeadNames(leads.Group());
    // The order fixes the numbers the tests rely on: the standard examination (10000) becomes
    // number 1 and the long record (120000) number 2.
    for (const int nDuration : {10000, 120000}) {
        vexacore::ExamData exam = quorvi_test::MakeExam(patient.nPatientID, nDuration);
        // The number returned by AddExam is put back into the record, since the path of the signal
        // file is built from it.
        exam.nExamID = exams.AddExam(&exam, nullptr, nullptr, nullptr, 0, nDuration, 0, 0,
                                     exam.nExamType, 2026, 12, 0, nullptr);
        exam.nSamplesPerLead = kSamples;
        exam.nAmplitudeMultiplier = 500;
        exam.nSampleInterval = 2000;
        vexacore::ecg_scp_data scp;
        EXPECT_EQ(vexacore::WriteExamScpFile(
                      vexacore::DBFilePath(patient.nPatientID, exam.nExamID, folder.u16string(),
                                           vexacore::kFileTypeScp, 0),
                      &exam, &patient, leads.Group(), 0, &scp, nullptr, 0, 2026, 12),
                  1);
    }
    // One write covers both examinations, after their signal files are in place.
    EXPECT_EQ(exams.UpdateDBFile(), 1);
    return patient.nPatientID;
}

// Builds the path with the same file type and last argument as WriteStore, so a test looks exactly
// where the file was written.
std::filesystem::path ScpPath(const std::filesystem::path& folder, int nPatient, int nExam) {
    return vexacore::DBFilePath(nPatient, nExam, folder.u16string(), vexacore::kFileTypeScp, 0);
}

// Reads the name from the file itself with a reader of its own, so it shows what is on disk and
// not what the service holds in memory. A failed read gives "<unread>", which no patient here is
// called, so a comparison with a real name fails visibly.
std::string LastNameInFile(const std::filesystem::path& path) {
    vexacore::CLeadStorage leads(30000);
    vexacore::CEcgScpData reader(leads.Group());
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    return reader.ReadScpFile(path, &exam, &scp) == 1 ? std::string(scp.lastName) : "<unread>";
}

// Gives each test its own folder and service. A test usually writes a store, opens it as a slot,
// selects a patient and examination, runs one operation, then checks the returned change, the
// recorded signals and the files on disk.
class StoreServiceTest : public ::testing::Test {
  protected:
    StoreServiceTest() : m_refused(&m_service, &CStoreService::SelectionRefused) {
        TestCoreApp();
        // The login state and the current examination number are globals shared by the tests of
        // the process, so they are set back here; otherwise a login made in one test would change
        // the rights in the next.
        g_nLogins = 0;
        g_nUserType = 0;
        g_nCurrExamID = 0;
    }
    ~StoreServiceTest() override {
        g_nLogins = 0;
        g_nCurrExamID = 0;
    }

    // Opens the folder as the next slot and makes it current.
    int Open(const std::filesystem::path& folder) {
        // The old store count is the new slot's number, so the first folder opened is slot 0 and
        // the second slot 1. The description and the count are set before the slot is opened.
        const int nSlot = m_service.StoreCount();
        vexacore::StoreDescription& store = m_service.Stores()[static_cast<std::size_t>(nSlot)];
        store.location = folder.u16string();
        store.nKind = vexacore::kStoreKindFolder;
        m_service.SetStoreCount(nSlot + 1);
        const int nOpened = m_service.OpenSlot(nSlot, 0);
        // The slot becomes current whatever OpenSlot returned, which lets the damaged store be
        // tested as the current one. The caller judges the returned value.
        m_service.SetCurrentSlot(nSlot);
        return nOpened;
    }
    // Selects the patient and their first examination.
    void Select(int nPatient) {
        m_service.SetCurrentPatientID(nPatient);
        // The first record of the patient in table order wins, which is examination 1 in a store
        // from WriteStore. With no match the current examination stays as it was.
        for (const vexacore::ExamData& exam :
             m_service.ExamBase(m_service.CurrentSlot())->Records()) {
            if (exam.nPatientID == nPatient) {
                m_service.SetCurrentExamID(exam.nExamID);
                return;
            }
        }
    }

    TempFolder m_folder{"store-service"};
    CStoreService m_service;
    // Declared after the service because its initializer connects to it: members are built in the
    // order of declaration and destroyed in reverse.
    QSignalSpy m_refused;
};

TEST_F(StoreServiceTest, NothingSelectedIsRefusedWithItsMessage) {
    WriteStore(m_folder.Path());
    ASSERT_EQ(Open(m_folder.Path()), 1);
    struct Case {
        int nPatient;
        int nExam;
        bool bPatient;  // RequirePatient, else RequireExam
        int nMessage;   // 0: accepted
    };
    // Patient 0 (none) and 99 (not in the store) are refused alike with message 90, and
    // examinations 0 and 77 with 109. The accepted examination must stay last, as the check after
    // the loop reads what it left in the service.
    for (const Case& c : {Case{0, 0, true, 90}, Case{99, 0, true, 90}, Case{1, 0, true, 0},
                          Case{1, 0, false, 109}, Case{1, 77, false, 109}, Case{1, 1, false, 0}}) {
        // Cleared before the numbers are set, so a refusal raised by setting them would be counted
        // too.
        m_refused.clear();
        m_service.SetCurrentPatientID(c.nPatient);
        m_service.SetCurrentExamID(c.nExam);
        // The quiet read says the same and refuses nothing itself.
        const bool bRead =
            c.bPatient ? m_service.ReadSelectedPatient() : m_service.ReadSelectedExam();
        EXPECT_EQ(bRead, c.nMessage == 0) << c.nPatient << "/" << c.nExam;
        EXPECT_EQ(m_refused.count(), 0);
        const bool bAccepted = c.bPatient ? m_service.RequirePatient() : m_service.RequireExam();
        EXPECT_EQ(bAccepted, c.nMessage == 0) << c.nPatient << "/" << c.nExam;
        if (c.nMessage != 0) {
            ASSERT_EQ(m_refused.count(), 1);
            // The signal's first argument is the message number.
            EXPECT_EQ(m_refused.at(0).at(0).toInt(), c.nMessage);
        } else {
            EXPECT_EQ(m_refused.count(), 0);
        }
    }
    EXPECT_EQ(m_service.CurrentExam().nExamID, 1);
}

TEST_F(StoreServiceTest, AddAndEditAPatientRewritesOnlyTheStandardExaminationFiles) {
    const int nPatient = WriteStore(m_folder.Path());
    ASSERT_EQ(Open(m_folder.Path()), 1);
    QSignalSpy changed(&m_service, &CStoreService::PatientsChanged);
    QSignalSpy failed(&m_service, &CStoreService::WriteFailed);

    // Adding also makes the new patient the current one, so the edit further down has to select
    // the first patient again.
    const CStoreChange added = m_service.AddPatient(MakePatient(u"Nowak", u"Jan"));
    ASSERT_TRUE(added.Done());
    EXPECT_EQ(m_service.CurrentPatientID(), added.nNumber);
    EXPECT_EQ(changed.count(), 1);
    {
        // A second base reads the table from disk, which proves the addition was written and not
        // just kept in memory.
        vexacore::CPatientBaseLocal again(nullptr, false);
        ASSERT_EQ(again.OpenDB(m_folder.Location(), 0), 1);
        EXPECT_EQ(again.GetSize(), 2);
    }

    const std::string longBefore = LastNameInFile(ScpPath(m_folder.Path(), nPatient, 2));
    ASSERT_EQ(LastNameInFile(ScpPath(m_folder.Path(), nPatient, 1)), "Lis");
    Select(nPatient);
    ASSERT_TRUE(m_service.RequirePatient());
    // The edit starts from a copy of the stored record, so the last name is the one field that
    // differs.
    vexacore::PatientData edited = m_service.CurrentPatient();
    vexacore::SetField(edited.szLastName, u"Lisowska");
    ASSERT_TRUE(m_service.EditPatient(edited).Done());
    EXPECT_EQ(LastNameInFile(ScpPath(m_folder.Path(), nPatient, 1)), "Lisowska");
    EXPECT_EQ(LastNameInFile(ScpPath(m_folder.Path(), nPatient, 2)), longBefore);
    EXPECT_EQ(failed.count(), 0);

    // Only the height changes: the files are left as they are.
    const auto stamp = std::filesystem::last_write_time(ScpPath(m_folder.Path(), nPatient, 1));
    edited.nHeight = 180;
    ASSERT_TRUE(m_service.EditPatient(edited).Done());
    EXPECT_EQ(std::filesystem::last_write_time(ScpPath(m_folder.Path(), nPatient, 1)), stamp);
}

TEST_F(StoreServiceTest, DeletingAPatientRemovesTablesFirstAndFilesAfter) {
    const int nPatient = WriteStore(m_folder.Path());
    ASSERT_EQ(Open(m_folder.Path()), 1);
    // Two levels up from the signal file of examination 1 lies the folder that has to vanish with
    // the patient.
    const std::filesystem::path patientFolder =
        ScpPath(m_folder.Path(), nPatient, 1).parent_path().parent_path();
    ASSERT_TRUE(std::filesystem::exists(patientFolder));
    Select(nPatient);
    const CStoreChange change = m_service.DeletePatient();
    ASSERT_TRUE(change.Done());
    // The standard examination and the long record are both counted.
    EXPECT_EQ(change.nExamsRemoved, 2);
    EXPECT_EQ(m_service.CurrentPatientID(), 0);
    EXPECT_EQ(m_service.CurrentExamID(), 0);
    EXPECT_FALSE(std::filesystem::exists(patientFolder));
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    ASSERT_EQ(patients.OpenDB(m_folder.Location(), 0), 1);
    exams.OpenDB(m_folder.Location(), 0);
    EXPECT_EQ(patients.GetSize(), 0);
    EXPECT_EQ(exams.GetSize(), 0);
}

TEST_F(StoreServiceTest, AFailedExaminationTableWriteKeepsThePatientAndEveryFile) {
    const int nPatient = WriteStore(m_folder.Path());
    ASSERT_EQ(Open(m_folder.Path()), 1);
    // The examination table cannot be replaced any more: a folder holding a file stands in
    // its place.
    const std::filesystem::path table = m_folder.Path() / vexacore::kExamTableFileName;
    // The store is already open, so its records are in memory and the missing table affects the
    // later write, not the reading.
    std::filesystem::remove(table);
    std::filesystem::create_directories(table / "in-the-way");
    QSignalSpy failed(&m_service, &CStoreService::WriteFailed);
    Select(nPatient);
    const CStoreChange change = m_service.DeletePatient();
    EXPECT_FALSE(change.Done());
    // The failing step is not the patient table's: the deletion stops at the examinations, before
    // the patient is taken out of the table on disk. The signal files checked below survive
    // because they are removed after the tables.
    EXPECT_NE(change.eFailed, EStoreStep::kWritePatients);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(std::filesystem::exists(ScpPath(m_folder.Path(), nPatient, 1)));
    EXPECT_TRUE(std::filesystem::exists(ScpPath(m_folder.Path(), nPatient, 2)));
    vexacore::CPatientBaseLocal patients(nullptr, false);
    ASSERT_EQ(patients.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_EQ(patients.SetCurrent(nPatient), 1);
}

TEST_F(StoreServiceTest, RemovingAnExaminationMovesToItsNeighbourAndObeysTheRights) {
    const int nPatient = WriteStore(m_folder.Path());
    ASSERT_EQ(Open(m_folder.Path()), 1);
    // The right depends on two globals: with no login removal is allowed, with a login of user
    // type 0 it is not, and with type 1 it is again.
    EXPECT_TRUE(m_service.MayRemoveExams(0));
    g_nLogins = 1;  // a user without administrator rights is logged in
    EXPECT_FALSE(m_service.MayRemoveExams(0));
    g_nUserType = 1;
    EXPECT_TRUE(m_service.MayRemoveExams(0));

    QSignalSpy exams(&m_service, &CStoreService::ExamsChanged);
    Select(nPatient);
    const CStoreChange change = m_service.RemoveExam();
    ASSERT_TRUE(change.Done());
    // Examination 1 was selected, so its neighbour is 2, which becomes current with its record
    // loaded. The removal and the move together raise a single ExamsChanged.
    EXPECT_EQ(change.nNeighbour, 2);
    EXPECT_EQ(m_service.CurrentExamID(), 2);
    EXPECT_EQ(m_service.CurrentExam().nExamID, 2);
    EXPECT_EQ(exams.count(), 1);
    EXPECT_FALSE(std::filesystem::exists(ScpPath(m_folder.Path(), nPatient, 1)));
    EXPECT_TRUE(std::filesystem::exists(ScpPath(m_folder.Path(), nPatient, 2)));
}

TEST_F(StoreServiceTest, ADamagedStoreRefusesEveryChangeAndIsLeftAsItIs) {
    const int nPatient = WriteStore(m_folder.Path());
    const std::filesystem::path table = m_folder.Path() / vexacore::kPatientTableFileName;
    // Cutting three bytes makes the table end too early. The size is taken after the cut, so the
    // comparison at the end shows whether anything was written to the table since.
    std::filesystem::resize_file(table, std::filesystem::file_size(table) - 3);
    const auto size = std::filesystem::file_size(table);
    // The result is left unchecked, since the damage check on the next line is what decides here.
    Open(m_folder.Path());
    ASSERT_TRUE(m_service.IsDamagedStore(0));
    EXPECT_TRUE(m_service.IsReadOnlyStore(0));
    // Nobody is logged in, which allows removal in a sound store; damage overrides that.
    EXPECT_FALSE(m_service.MayRemoveExams(0));
    EXPECT_FALSE(m_service.MayDeletePatients(0));
    QSignalSpy refused(&m_service, &CStoreService::StoreRefused);
    EXPECT_FALSE(m_service.RequireChangeableStore(0));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused.at(0).at(0).toString().contains(
        QString::fromLatin1(vexacore::kPatientTableFileName)));
    // The bases refuse the change even when asked directly.
    Select(nPatient);
    EXPECT_FALSE(m_service.AddPatient(MakePatient(u"Nowak", u"Jan")).Done());
    EXPECT_FALSE(m_service.RemoveExam().Done());
    EXPECT_EQ(std::filesystem::file_size(table), size);
    EXPECT_TRUE(std::filesystem::exists(ScpPath(m_folder.Path(), nPatient, 1)));
}

TEST_F(StoreServiceTest, CopyingAnExaminationFindsOrAddsThePatientAndCopiesItsFile) {
    const int nPatient = WriteStore(m_folder.Path());
    TempFolder second("store-service-dest");
    {
        // Writing two bases without records gives the destination valid empty tables. The block
        // ends before the service opens the folder, so these bases are gone by then.
        vexacore::CPatientBaseLocal patients(nullptr, false);
        vexacore::CExamBaseLocal exams(nullptr);
        patients.m_szLocation = second.Location();
        exams.m_szLocation = second.Location();
        ASSERT_EQ(patients.UpdateDBFile(), 1);
        ASSERT_EQ(exams.UpdateDBFile(), 1);
    }
    // The order sets the slots: the destination is 0, and the source, opened last, is 1 and
    // current.
    ASSERT_EQ(Open(second.Path()), 1);
    ASSERT_EQ(Open(m_folder.Path()), 1);
    ASSERT_EQ(m_service.CurrentSlot(), 1);
    QSignalSpy changed(&m_service, &CStoreService::PatientsChanged);
    for (int nRound = 0; nRound < 2; ++nRound) {
        // Selecting again each round makes both copies start from the same source examination 1.
        Select(nPatient);
        ASSERT_TRUE(m_service.RequirePatient());
        ASSERT_TRUE(m_service.RequireExam());
        const CStoreChange change = m_service.CopyExam(m_service.CurrentExam(), 0);
        ASSERT_TRUE(change.Done()) << nRound;
        // The second copy finds the patient the first one added.
        EXPECT_EQ(change.nNeighbour, 1);
        EXPECT_EQ(change.nNumber, nRound + 1);
        EXPECT_EQ(LastNameInFile(ScpPath(second.Path(), 1, change.nNumber)), "Lis");
        ASSERT_EQ(changed.count(), nRound + 1);
        // The signal names the destination slot 0, not the current slot 1, and it comes in the
        // second round too, when no patient is added.
        EXPECT_EQ(changed.at(nRound).at(0).toInt(), 0);
    }
    EXPECT_EQ(m_service.PatientBase(0)->GetSize(), 1);
    // Into itself: refused.
    EXPECT_FALSE(m_service.CopyExam(m_service.CurrentExam(), 1).Done());
}

}  // namespace
