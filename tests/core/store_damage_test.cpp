// Damaged tables and failed writes: a table that cannot be read as a valid table is refused,
// never taken as empty and never rewritten, whichever change is asked for, and the weekly backup
// can be put in its place; a removal whose table write fails leaves tables and files as they
// were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "store_test_support.h"
#include "vexacore/checksums.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {

using quorvi_test::MakeExam;
using quorvi_test::MakePatient;
using quorvi_test::ReadAll;
using quorvi_test::TempFolder;
using quorvi_test::WriteAll;

// A store of two patients, the second with two examinations (each with its signal file), whose
// weekly backups were made when it was opened.
void MakeStore(const TempFolder& folder) {
    // The helper returns void because gtest's ASSERT macros leave a function with a plain return.
    // The locations are set by hand instead of through OpenDB, since there is no table to open
    // yet.
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.m_szLocation = folder.Location();
    exams.m_szLocation = folder.Location();
    for (const char16_t* name : {u"Adamska", u"Bielecki"}) {
        vexacore::PatientData p = MakePatient(name, u"Ewa");
        ASSERT_EQ(patients.AddPatient(&p), 1);
    }
    // Both examinations belong to patient 2 and get their numbers from CopyExam, 1 and then 2 in
    // an empty store. The removal test relies on the resulting path pat2/ex1/ecgdata.scp.
    for (int i = 0; i < 2; ++i) {
        vexacore::ExamData e = MakeExam(2, 10000);
        ASSERT_EQ(exams.CopyExam(&e, 0), 1);
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the next step. Each file names its own examination ("scp 1", "scp 2"), so that a
        // swapped file would show in a snapshot.
        std::ofstream(vexacore::DBFilePath(2, e.nExamID, folder.Location(), vexacore::kFileTypeScp,
                                           vexacore::kStoreKindFolder))
            << "scp " << e.nExamID;
    }
    // The tables must be written before the two OpenDB calls, which read them back from disk and,
    // with 1 as second argument, make the backups from them.
    ASSERT_EQ(patients.UpdateDBFile(), 1);
    ASSERT_EQ(exams.UpdateDBFile(), 1);
    ASSERT_EQ(patients.OpenDB(folder.Location(), 1), 1);
    ASSERT_EQ(exams.OpenDB(folder.Location(), 1), 1);
}

// Every file of the store folder (the lock file aside) with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const TempFolder& folder) {
    // The map sorts by relative path, so two snapshots compare equal whatever order the directory
    // iterator delivers the entries in.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        const std::string name = entry.path().lexically_relative(folder.Path()).string();
        if (name != vexacore::kStoreLockFileName) {
            // A folder is entered with no bytes. This way an empty folder that appears or vanishes
            // also makes two snapshots differ, not only a changed file.
            files[name] = entry.is_regular_file() ? ReadAll(entry.path()) : std::vector<uint8_t>{};
        }
    }
    return files;
}

// Recomputes the CRC over all bytes but the last two and stores it there, low byte first: 0x1234
// becomes 0x34, 0x12. An edited table then still matches its check value, so a refusal must rest
// on something else. The table needs at least two bytes, or the unsigned size would wrap.
void FixCheckValue(std::vector<uint8_t>& table) {
    const uint16_t crc =
        vexacore::crypto_crc16_ymodem(table.data(), static_cast<uint32_t>(table.size() - 2));
    table[table.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
    table[table.size() - 1] = static_cast<uint8_t>(crc >> 8);
}

// One way to spoil a table. The function edits the bytes in place and may also change their
// number; the name goes into the failure trace.
struct CDamage {
    const char* szName;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool bOlderVersion = false;  // a genuine table of the older version: opened empty
};

// The list is shared by the patient and the examination test, so each entry must suit both tables.
// The truncations presume a table longer than 1,239 bytes, because resize would pad a shorter one
// with zeros.
const std::vector<CDamage>& Damages() {
    static const std::vector<CDamage> damages = {
        {"zero-filled", [](auto& t) { std::fill(t.begin(), t.end(), 0); }},
        {"0xFF-filled", [](auto& t) { std::fill(t.begin(), t.end(), 0xFF); }},
        {"version and one more byte",
         [](auto& t) {
             // The check value is left as it was here, unlike in the next two cases. The XOR flips
             // one bit, so byte 700 changes whatever it held before.
             t[0] = 3;
             t[700] ^= 0x10;
         }},
        {"version 1 with its check value made to match",
         [](auto& t) {
             // The rest of the table keeps its present layout and the check value fits, so this
             // must be refused although the last entry, which also starts with 1, is accepted.
             t[0] = 1;
             FixCheckValue(t);
         }},
        {"version 3 with its check value made to match",
         [](auto& t) {
             t[0] = 3;
             FixCheckValue(t);
         }},
        {"truncated to 0 bytes", [](auto& t) { t.clear(); }},
        {"truncated to 1,000 bytes", [](auto& t) { t.resize(1000); }},
        {"truncated to 1,239 bytes", [](auto& t) { t.resize(1239); }},
        {"a genuine version-1 table",
         [](auto& t) {
             // Starts with the bytes 1, 0, 0, 0, followed by filler without any computed check
             // value. The tests expect it to open with result 1 and no records.
             std::vector<uint8_t> old(3000, 0x5A);
             old[0] = 1;
             old[1] = old[2] = old[3] = 0;
             t = old;
         },
         true},
    };
    return damages;
}

// Each damage gets a new folder and store, so that no case sees the traces of the one before.
TEST(StoreDamage, DamagedPatientTableIsRefusedKeptAndItsBackupOffered) {
    for (const CDamage& damage : Damages()) {
        SCOPED_TRACE(damage.szName);
        TempFolder folder("damage-patients");
        MakeStore(folder);
        const auto table = folder.Path() / vexacore::kPatientTableFileName;
        const auto good = ReadAll(table);
        auto bytes = good;
        damage.damage(bytes);
        WriteAll(table, bytes);
        // Taken after the damage, so it holds the damaged table together with the backups and
        // signal files. Any later write to one of them breaks the comparisons below.
        const auto before = Snapshot(folder);

        vexacore::CPatientBaseLocal patients(nullptr, false);
        vexacore::CExamBaseLocal exams(nullptr);
        patients.SetExamBasePtr(&exams);
        // Opened with 1, which asks for a backup. The snapshot comparison below therefore also
        // shows that the damaged table did not replace the sound backup.
        const int opened = patients.OpenDB(folder.Location(), 1);
        exams.OpenDB(folder.Location(), 1);
        // The older version counts as readable but empty. The rest of the loop needs a refused
        // table, so this case ends here.
        if (damage.bOlderVersion) {
            EXPECT_EQ(opened, 1);
            EXPECT_FALSE(patients.TableRefused());
            EXPECT_EQ(patients.GetSize(), 0);
            continue;
        }
        EXPECT_EQ(opened, 0);
        ASSERT_TRUE(patients.TableRefused());
        // The reason must name the full path of the table, not just say that something failed.
        EXPECT_NE(patients.RefusalReason().find(table.string()), std::string::npos)
            << patients.RefusalReason();

        // Every change is refused, and the table is never written.
        vexacore::PatientData added = MakePatient(u"Nowy", u"Adam");
        EXPECT_EQ(patients.AddPatient(&added), 0);
        EXPECT_EQ(patients.CopyPatient(&added, 0), 0);
        EXPECT_EQ(patients.UpdatePatient(&added), 0);
        int neighbour = 0;
        EXPECT_EQ(patients.RemovePatient(&added, &neighbour), 0);
        EXPECT_EQ(patients.UpdateDBFile(), 0);
        EXPECT_EQ(Snapshot(folder), before) << "the store is byte for byte as it was";

        // The backup made from the sound table was kept, and can be viewed or put in place.
        ASSERT_TRUE(patients.BackupSound());
        // The view fills the list from the backup without touching the disk: two patients are
        // visible, yet changes are still refused.
        EXPECT_EQ(patients.OpenBackupView(), 1);
        EXPECT_EQ(patients.GetSize(), 2);
        EXPECT_EQ(patients.AddPatient(&added), 0) << "the view is read-only";
        EXPECT_EQ(Snapshot(folder), before);
        // Restoring ends the refusal and makes the table byte for byte the one read before the
        // damage. The damaged file is not lost but moves to a name of its own.
        ASSERT_EQ(patients.RestoreBackup(), 1);
        EXPECT_FALSE(patients.TableRefused());
        EXPECT_EQ(patients.GetSize(), 2);
        EXPECT_EQ(ReadAll(table), good);
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            // Only the start of the name is compared, because the rest is not fixed here. Exactly
            // one such file may exist after one restore.
            if (entry.path().filename().string().starts_with("dbfile2.dat.damaged-")) {
                ++kept;
                EXPECT_EQ(ReadAll(entry.path()), bytes) << "the damaged file is kept";
            }
        }
        EXPECT_EQ(kept, 1);
        // The same record that was refused above is now accepted, which shows that the restored
        // table can be changed again.
        ASSERT_EQ(patients.AddPatient(&added), 1);
        EXPECT_EQ(added.nPatientID, 3) << "numbering goes on from the backup";
        EXPECT_EQ(patients.UpdateDBFile(), 1);
    }
}

TEST(StoreDamage, DamagedExamTableIsRefusedKeptAndItsBackupOffered) {
    for (const CDamage& damage : Damages()) {
        SCOPED_TRACE(damage.szName);
        TempFolder folder("damage-exams");
        MakeStore(folder);
        const auto table = folder.Path() / vexacore::kExamTableFileName;
        const auto good = ReadAll(table);
        auto bytes = good;
        damage.damage(bytes);
        WriteAll(table, bytes);
        const auto before = Snapshot(folder);

        vexacore::CExamBaseLocal exams(nullptr);
        const int opened = exams.OpenDB(folder.Location(), 1);
        if (damage.bOlderVersion) {
            EXPECT_EQ(opened, 1);
            EXPECT_FALSE(exams.TableRefused());
            EXPECT_EQ(exams.GetSize(), 0);
            continue;
        }
        EXPECT_EQ(opened, 0);
        ASSERT_TRUE(exams.TableRefused());
        EXPECT_NE(exams.RefusalReason().find(table.string()), std::string::npos);

        vexacore::ExamData e = MakeExam(2, 10000);
        // AddExam returns the new number on success, so it reports a refusal with -1, while the
        // other calls report it with 0.
        EXPECT_EQ(
            exams.AddExam(&e, nullptr, nullptr, nullptr, 0, 10000, 0, 0, 1, 2026, 12, 0, nullptr),
            -1);
        EXPECT_EQ(exams.CopyExam(&e, 0), 0);
        // Number 1 is set by hand because the refused table delivers no records. It is a real
        // examination on disk, so a removal that went ahead would delete its signal file and show
        // in the snapshot.
        e.nExamID = 1;
        int neighbour = 0;
        EXPECT_EQ(exams.RemoveExam(&e, &neighbour), 0);
        EXPECT_EQ(exams.DelAllExams(2), 0);
        EXPECT_EQ(exams.UpdateDBFile(), 0);
        EXPECT_EQ(Snapshot(folder), before) << "the store is byte for byte as it was";

        ASSERT_TRUE(exams.BackupSound());
        ASSERT_EQ(exams.RestoreBackup(), 1);
        EXPECT_EQ(exams.GetSize(), 2);
        EXPECT_EQ(ReadAll(table), good);
        // The record still carries number 1 from the refused removal. CopyExam must replace it
        // with the next free number, or the copy would share the folder of examination 1.
        ASSERT_EQ(exams.CopyExam(&e, 0), 1);
        EXPECT_EQ(e.nExamID, 3) << "the files of examinations 1 and 2 are not taken over";
    }
}

TEST(StoreDamage, MissingTablesAreNewOnlyInAFolderWithoutExaminations) {
    TempFolder folder("damage-missing");
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    EXPECT_EQ(patients.OpenDB(folder.Location(), 0), 0) << "no table yet";
    EXPECT_EQ(exams.OpenDB(folder.Location(), 0), 0);
    EXPECT_FALSE(patients.TableRefused()) << "a new store";
    EXPECT_FALSE(exams.TableRefused());

    MakeStore(folder);
    std::filesystem::remove(folder.Path() / vexacore::kExamTableFileName);
    // The patient table is still in place here, so the examination folders alone must tell a lost
    // table from a new store.
    EXPECT_EQ(exams.OpenDB(folder.Location(), 0), 0);
    EXPECT_TRUE(exams.TableRefused()) << "examination folders are there";
    std::filesystem::remove(folder.Path() / vexacore::kPatientTableFileName);
    EXPECT_EQ(patients.OpenDB(folder.Location(), 0), 0);
    EXPECT_TRUE(patients.TableRefused());
    vexacore::PatientData p = MakePatient(u"Nowy", u"Adam");
    EXPECT_EQ(patients.AddPatient(&p), 0);
}

// Runs the removal in a child whose files may not grow beyond 1,024 bytes (a full disk): every
// table write fails there.
int RemoveUnderFullDisk(const TempFolder& folder, const std::function<int()>& removal) {
    // A child is used because the file size limit holds for the whole process and a lowered hard
    // limit cannot normally be raised again. SIGXFSZ is ignored there, since its default action
    // would kill the child instead of letting the write fail.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(removal());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    (void)folder;
    // A child ended by a signal yields -1, so a crash cannot pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StoreDamage, RemovalWhoseWriteFailsLeavesTablesAndFilesAsTheyWere) {
    TempFolder folder("damage-removal");
    MakeStore(folder);
    const auto before = Snapshot(folder);
    // Makes sure that there is a signal file to lose; without one the final comparison would prove
    // little.
    ASSERT_TRUE(before.count("pat2/ex1/ecgdata.scp") == 1);

    // Removing one examination, then the patient with both, as the program and the tool do:
    // the examination table first; the patient goes only when it was written.
    const int removedExam = RemoveUnderFullDisk(folder, [&folder] {
        vexacore::CExamBaseLocal exams(nullptr);
        exams.OpenDB(folder.Location(), 0);
        vexacore::ExamData e;
        exams.SetCurrent(1);
        exams.GetCurrent(&e, 1);
        int neighbour = 0;
        exams.RemoveExam(&e, &neighbour);
        // The result is turned round: a failed write (0) gives exit status 0, the outcome wanted
        // here.
        return exams.UpdateDBFile() == 0 ? 0 : 1;
    });
    EXPECT_EQ(removedExam, 0) << "the write must report failure";
    const int removedPatient = RemoveUnderFullDisk(folder, [&folder] {
        vexacore::CPatientBaseLocal patients(nullptr, false);
        vexacore::CExamBaseLocal exams(nullptr);
        patients.OpenDB(folder.Location(), 0);
        exams.OpenDB(folder.Location(), 0);
        exams.DelAllExams(2);
        // Exit status 1 means that the first write succeeded, 2 that the second did, so the
        // failure message tells them apart.
        if (exams.UpdateDBFile() != 0) {
            return 1;
        }
        // The next write of the same objects still fails: the files stay.
        return exams.UpdateDBFile() == 0 ? 0 : 2;
    });
    EXPECT_EQ(removedPatient, 0);
    EXPECT_EQ(Snapshot(folder), before) << "tables and files as they were";

    // The same removal with room on the disk leaves nothing of the patient behind.
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    ASSERT_EQ(patients.OpenDB(folder.Location(), 0), 1);
    ASSERT_EQ(exams.OpenDB(folder.Location(), 0), 1);
    vexacore::PatientData p;
    patients.SetCurrent(2);
    patients.GetCurrent(&p, 2);
    int neighbour = 0;
    // The order matters: the examination table is written without the records before the patient
    // is removed, so a failure in between leaves no examination without its patient.
    ASSERT_EQ(exams.DelAllExams(2), 1);
    ASSERT_EQ(exams.UpdateDBFile(), 1);
    ASSERT_EQ(patients.RemovePatient(&p, &neighbour), 1);
    ASSERT_EQ(patients.UpdateDBFile(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pat2"));
    EXPECT_EQ(exams.GetSize(), 0);
}

}  // namespace
