// The patient database of a folder store: sort order, cursor and neighbour rules, numbering,
// the table file on disk, backups and failed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "store_test_support.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/table_file.h"

namespace {

using quorvi_test::MakePatient;
using quorvi_test::MessageCatcher;
using quorvi_test::TempFolder;

// A folder store whose list a test can fill directly (no folders, no numbering).
class CListedPatientBase : public vexacore::CPatientBaseLocal {
  public:
    CListedPatientBase() : vexacore::CPatientBaseLocal(nullptr, false) {}
    void Push(const vexacore::PatientData& p) { m_PatientList.push_back(p); }
};

class PatientBaseTest : public ::testing::Test {
  protected:
    // With false as the second argument the construction makes no DataBase folder in the current
    // directory.
    PatientBaseTest() : m_folder("patients"), m_base(nullptr, false) {
        // The location is set by hand because a new folder has no table file yet, and OpenDB would
        // answer 0 for it.
        m_base.m_szLocation = m_folder.Location();
    }

    // Adds the patients in order; returns their numbers.
    std::vector<int> Add(std::vector<vexacore::PatientData> patients) {
        std::vector<int> numbers;
        for (vexacore::PatientData& p : patients) {
            // AddPatient writes the given number into the record it is handed, which is why the
            // loop works on changeable copies and reads the number afterwards.
            EXPECT_EQ(m_base.AddPatient(&p), 1);
            numbers.push_back(p.nPatientID);
        }
        return numbers;
    }

    // Numbers in list order, walked as the main window walks the list.
    std::vector<int> Order() {
        std::vector<int> numbers;
        m_base.MoveFirst();
        vexacore::PatientData p;
        while (m_base.IsLast() == 0) {
            // With -1 the record at the cursor is taken without comparing its number. The walk
            // leaves the cursor at the end, so a test that needs a position must call SetCurrent
            // again.
            m_base.GetCurrent(&p, -1);
            numbers.push_back(p.nPatientID);
            m_base.MoveNext();
        }
        return numbers;
    }

    TempFolder m_folder;
    vexacore::CPatientBaseLocal m_base;
};

TEST_F(PatientBaseTest, SortOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::u16string>> lastFirst;  // added in order
        std::vector<int> expected;  // patient numbers (1.. in adding order) in list order
    };
    // Each case expects the second added record first, so a list that merely kept the adding order
    // would fail all of them. In the case with letters beyond Z, the accented capital has the code
    // 201 and e the code 101, and since the accented letter is not folded, emile comes first.
    const std::vector<Case> cases = {
        {"smith and Smith compare equal, first names decide",
         {{u"smith", u"Zoe"}, {u"Smith", u"Adam"}},
         {2, 1}},
        {"equal names: the higher number first", {{u"smith", u"Ann"}, {u"Smith", u"Ann"}}, {2, 1}},
        {"Anna before Annabel", {{u"Lee", u"Annabel"}, {u"Lee", u"Anna"}}, {2, 1}},
        {"first names compare exactly: upper case before lower",
         {{u"Lee", u"anna"}, {u"Lee", u"Anna"}},
         {2, 1}},
        {"shorter last name first", {{u"Kowalska", u"A"}, {u"Kowal", u"B"}}, {2, 1}},
        {"only a-z fold: letters beyond Z sort after",
         {{u"\u00c9mile", u"A"}, {u"emile", u"B"}},
         {2, 1}},
        {"last names before first names", {{u"B", u"A"}, {u"A", u"Z"}}, {2, 1}},
    };
    for (const Case& c : cases) {
        // A new base object starts numbering at 1 because this test writes no table to the shared
        // folder, so the expected numbers hold for every case.
        vexacore::CPatientBaseLocal base(nullptr, false);
        base.m_szLocation = m_folder.Location();
        for (const auto& [last, first] : c.lastFirst) {
            vexacore::PatientData p = MakePatient(last, first);
            base.AddPatient(&p);
        }
        std::vector<int> order;
        for (const vexacore::PatientData& p : base.Records()) {
            order.push_back(p.nPatientID);
        }
        EXPECT_EQ(order, c.expected) << c.what;
    }
}

TEST_F(PatientBaseTest, AddNumbersCreatesFoldersAndNumbersAreNeverReused) {
    const auto numbers =
        Add({MakePatient(u"A", u"a"), MakePatient(u"B", u"b"), MakePatient(u"C", u"c")});
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "pat3"));
    vexacore::PatientData third = m_base.Records().back();
    m_base.SetCurrent(3);
    int neighbour = -5;
    m_base.RemovePatient(&third, &neighbour);
    // The table has to be written here, as the reopened store learns from it that 3 was given out.
    // It keeps the last number apart from the records: two patients remain, yet GetLastNumber
    // answers 3 and the next patient gets 4.
    ASSERT_EQ(m_base.UpdateDBFile(), 1);

    vexacore::CPatientBaseLocal reopened(nullptr, false);
    ASSERT_EQ(reopened.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_EQ(reopened.GetSize(), 2);
    EXPECT_EQ(reopened.GetLastNumber(), 3);
    vexacore::PatientData fourth = MakePatient(u"D", u"d");
    reopened.AddPatient(&fourth);
    EXPECT_EQ(fourth.nPatientID, 4) << "number 3 is not given again";
}

TEST_F(PatientBaseTest, RemoveMovesToTheNeighbour) {
    struct Case {
        const char* what;
        int patients;
        int cursorOn;  // patient number the cursor stands on (0: at the end)
        int removed;
        int neighbour;    // reported
        int cursorAfter;  // 0: at the end
    };
    // When the cursor stands on the removed record, the previous one becomes the neighbour, and
    // just the first record falls back to the next one. With nobody left the neighbour is 0.
    const Case cases[] = {
        {"the only patient", 1, 1, 1, 0, 0},
        {"the first of three", 3, 1, 1, 2, 2},
        {"the third of three", 3, 3, 3, 2, 2},
        {"the middle of three", 3, 2, 2, 1, 1},
        {"cursor at the end: the last record is the neighbour", 3, 0, 1, 3, 3},
    };
    for (const Case& c : cases) {
        vexacore::CPatientBaseLocal base(nullptr, false);
        base.m_szLocation = m_folder.Location();
        for (int i = 0; i < c.patients; ++i) {
            // Last names in adding order, so that list order is number order.
            vexacore::PatientData p = MakePatient(std::u16string(1, char16_t(u'A' + i)), u"x");
            base.AddPatient(&p);
        }
        if (c.cursorOn > 0) {
            ASSERT_EQ(base.SetCurrent(c.cursorOn), 1);
        } else {
            // No patient has the number -99, and a failed search leaves the cursor at the end.
            base.SetCurrent(-99);
        }
        vexacore::PatientData removed;
        removed.nPatientID = c.removed;
        int neighbour = -1;
        EXPECT_EQ(base.RemovePatient(&removed, &neighbour), 1);
        EXPECT_EQ(neighbour, c.neighbour) << c.what;
        EXPECT_EQ(base.GetSize(), c.patients - 1) << c.what;
        if (c.cursorAfter == 0) {
            EXPECT_EQ(base.IsLast(), 1) << c.what;
        } else {
            vexacore::PatientData current;
            EXPECT_EQ(base.GetCurrent(&current, c.cursorAfter), 1) << c.what;
        }
    }
}

TEST_F(PatientBaseTest, UpdateOverwritesWithoutResorting) {
    Add({MakePatient(u"Adams", u"a"), MakePatient(u"Brown", u"b"), MakePatient(u"Clark", u"c")});
    const auto before = Order();
    ASSERT_EQ(m_base.SetCurrent(1), 1);
    vexacore::PatientData renamed = MakePatient(u"Zimmer", u"a");
    renamed.nPatientID = 1;
    EXPECT_EQ(m_base.UpdatePatient(&renamed), 1);
    EXPECT_EQ(m_base.GetSize(), 3);
    EXPECT_EQ(Order(), before) << "a changed name takes its place at the next load";
    EXPECT_EQ(vexacore::FieldText(m_base.Records().front().szLastName), u"Zimmer");

    // Not at the cursor: the whole list is walked and the cursor ends at the end.
    m_base.SetCurrent(3);
    // The record still carries the name Zimmer, so Brown is overwritten with the same names as
    // number 1. That gives the tie which the reopened store has to settle by number.
    renamed.nPatientID = 2;
    EXPECT_EQ(m_base.UpdatePatient(&renamed), 1);
    EXPECT_EQ(m_base.IsLast(), 1);
    renamed.nPatientID = 42;
    EXPECT_EQ(m_base.UpdatePatient(&renamed), 0);

    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    vexacore::CPatientBaseLocal reopened(nullptr, false);
    ASSERT_EQ(reopened.OpenDB(m_folder.Location(), 0), 1);
    std::vector<int> order;
    for (const vexacore::PatientData& p : reopened.Records()) {
        order.push_back(p.nPatientID);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1})) << "Clark, then Zimmer a (2 before 1)";
}

TEST_F(PatientBaseTest, GetCurrentMessages) {
    MessageCatcher messages;
    vexacore::PatientData out;
    EXPECT_EQ(m_base.GetCurrent(&out, 1), 0);
    EXPECT_TRUE(messages.Texts().empty()) << "an empty list shows nothing";

    Add({MakePatient(u"A", u"a"), MakePatient(u"B", u"b")});
    m_base.SetCurrent(99);  // cursor at the end
    // At the end there is no record to compare, so GetCurrent reports 7219 and looks in the list
    // for the number asked for. It finds 2 and still answers 1.
    EXPECT_EQ(m_base.GetCurrent(&out, 2), 1);
    EXPECT_EQ(out.nPatientID, 2);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], u"DB error 7219");

    messages.Clear();
    m_base.SetCurrent(99);
    // The search for 77 also fails, which adds 7220. The caller gets 0 but the output holds the
    // first record, so the result must be checked before the record is used.
    EXPECT_EQ(m_base.GetCurrent(&out, 77), 0) << "falls back to the first record";
    EXPECT_EQ(out.nPatientID, 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::u16string>{u"DB error 7219", u"DB error 7220"}));

    messages.Clear();
    m_base.SetCurrent(1);
    EXPECT_EQ(m_base.GetCurrent(&out, -1), 1);
    // The cursor stands on record 1, and in this state no search takes place: a different number
    // gives 0 and the record at the cursor. A caller who wants record 2 must move the cursor
    // first.
    EXPECT_EQ(m_base.GetCurrent(&out, 2), 0);
    EXPECT_EQ(out.nPatientID, 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::u16string>{u"DB error 7220"}));
    EXPECT_EQ(m_base.MoveNext(), 1);
    EXPECT_EQ(m_base.MoveNext(), 1);
    EXPECT_EQ(m_base.MoveNext(), 0) << "already at the end";
}

TEST_F(PatientBaseTest, FindAndCopyPatientMatchWholeTexts) {
    vexacore::PatientData stored =
        MakePatient(u"Kowalski", std::u16string(30, u'j'), u"ID7", 1950, 3, 7);
    Add({stored});
    int number = 0;
    vexacore::PatientData key =
        MakePatient(u"Kowalski", std::u16string(30, u'j'), u"ID7", 1950, 3, 7);
    key.nHeight = 150;  // not part of the match
    // The key has not been given a number; the match is made on names, identifier and birth date,
    // and the number found is handed back through the second argument.
    EXPECT_EQ(m_base.FindPatient(&key, &number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(m_base.QuickFindPatient(&key, &number), 1);
    EXPECT_EQ(m_base.CopyPatient(&key, 0), 1) << "copied twice, stored once";
    EXPECT_EQ(m_base.GetSize(), 1);

    struct Variant {
        const char* what;
        vexacore::PatientData patient;
    };
    // This differs from the stored name in its thirtieth and last character alone, so a comparison
    // that stops one character early would find a match.
    std::u16string first30 = std::u16string(29, u'j') + u"J";
    const Variant variants[] = {
        {"30th first-name character", MakePatient(u"Kowalski", first30, u"ID7", 1950, 3, 7)},
        {"a longer first name", MakePatient(u"Kowalski", std::u16string(31, u'j'), u"ID7")},
        {"identifier", MakePatient(u"Kowalski", std::u16string(30, u'j'), u"ID8")},
        {"birth day", MakePatient(u"Kowalski", std::u16string(30, u'j'), u"ID7", 1950, 3, 8)},
        {"last name case", MakePatient(u"kowalski", std::u16string(30, u'j'), u"ID7")},
    };
    int expectedNumber = 1;
    for (const Variant& v : variants) {
        vexacore::PatientData p = v.patient;
        EXPECT_EQ(m_base.FindPatient(&p, &number), 0) << v.what;
        EXPECT_EQ(m_base.IsLast(), 1) << v.what;
        // A failed match makes CopyPatient add the record and answer with its new number. The
        // expected number rises in step: the five variants get 2 to 6, so that six patients are
        // stored and the last number is 6.
        EXPECT_EQ(m_base.CopyPatient(&p, 0), ++expectedNumber) << v.what;
        EXPECT_EQ(p.nPatientID, expectedNumber) << v.what;
    }
    EXPECT_EQ(m_base.GetSize(), 1 + static_cast<int>(std::size(variants)));
    EXPECT_EQ(m_base.GetLastNumber(), expectedNumber);
}

TEST_F(PatientBaseTest, OpenFailuresAndVersionOne) {
    vexacore::CPatientBaseLocal base(nullptr, false);
    EXPECT_EQ(base.OpenDB(m_folder.Location(), 0), 0) << "no table file";

    // A version-1 table opens as an empty store; the next write makes it a version-2 table.
    std::vector<uint8_t> old(3000, 0x11);
    old[0] = 1;
    old[1] = old[2] = old[3] = 0;
    quorvi_test::WriteAll(m_folder.Path() / "dbfile2.dat", old);
    ASSERT_EQ(base.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_EQ(base.GetSize(), 0);
    ASSERT_EQ(base.UpdateDBFile(), 1);
    EXPECT_EQ(quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat").size(),
              vexacore::kEmptyTableSize);
}

TEST_F(PatientBaseTest, DamagedVersionFieldIsRefusedNotTakenAsEmpty) {
    Add({MakePatient(u"A", u"a")});
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    auto bytes = quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat");
    // Unlike the old table above, this one is a written version-2 table with a patient in it, and
    // just its first byte differs. Opening it as an empty store would let the next write replace
    // patient A.
    bytes[0] = 1;  // as if a version-1 table
    quorvi_test::WriteAll(m_folder.Path() / "dbfile2.dat", bytes);
    vexacore::CPatientBaseLocal base(nullptr, false);
    EXPECT_EQ(base.OpenDB(m_folder.Location(), 0), 0);
}

TEST_F(PatientBaseTest, BackupIsMadeOnlyFromASoundTable) {
    Add({MakePatient(u"A", u"a"), MakePatient(u"B", u"b")});
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    const auto table = m_folder.Path() / "dbfile2.dat";
    const auto backup = m_folder.Path() / "dbfile2Copy.dat";

    vexacore::CPatientBaseLocal base(nullptr, false);
    ASSERT_EQ(base.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "not due";
    ASSERT_EQ(base.OpenDB(m_folder.Location(), 1), 1);
    EXPECT_EQ(quorvi_test::ReadAll(backup), quorvi_test::ReadAll(table));

    // A damaged table does not open and does not replace the last good backup.
    const auto goodBackup = quorvi_test::ReadAll(backup);
    auto damaged = quorvi_test::ReadAll(table);
    // One flipped bit leaves the file size as it was, so the damage has to be found from the
    // content. The due backup must not happen, or the damaged table would take the place of the
    // good copy.
    damaged[600] ^= 0x40;
    quorvi_test::WriteAll(table, damaged);
    EXPECT_EQ(base.OpenDB(m_folder.Location(), 1), 0);
    EXPECT_EQ(quorvi_test::ReadAll(backup), goodBackup);
}

TEST_F(PatientBaseTest, TooLargeTableIsNotWrittenAndTheOldFileStays) {
    Add({MakePatient(u"Kept", u"k")});
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    const auto before = quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat");
    vexacore::PatientData full = MakePatient(std::u16string(50, u'L'), std::u16string(50, u'F'));
    vexacore::SetField(full.szAdditionalInfo, std::u16string(500, u'i'));
    for (char16_t* field : {full.szIdNumber, full.szSecondLastName, full.szSpare1, full.szSpare2,
                            full.szCity, full.szPostalCode, full.szStreet, full.szHouseNumber,
                            full.szCountry, full.szPhone, full.szInsuranceNumber}) {
        vexacore::SetField(field, 50, std::u16string(50, u'W'));
    }
    CListedPatientBase big;
    // Opening first sets the location and loads the one stored patient; the 4516 full records then
    // come on top.
    ASSERT_EQ(big.OpenDB(m_folder.Location(), 0), 1);
    for (int i = 0; i < 4516; ++i) {
        // 44 letters and a six-digit number from 100000 to 104515 fill the field to 50 characters
        // and make each identifier different.
        vexacore::SetField(full.szIdNumber, std::u16string(44, u'W') +
                                                vexacore::FromUtf8(std::to_string(100000 + i)));
        big.Push(full);
    }
    // The refusal has its own result, apart from the 0 of a failed write, and the old file keeps
    // its bytes.
    EXPECT_EQ(big.UpdateDBFile(), vexacore::kTableTooLarge);
    EXPECT_EQ(quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat"), before);
}

// A write that fails part-way (here: the file size limit, as a full disk would) reports 0 and
// leaves the old table whole. Runs in a child, which takes the limit.
TEST_F(PatientBaseTest, FailedWriteReportsAndKeepsTheOldTable) {
    Add({MakePatient(u"Kept", u"k")});
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    const auto before = quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat");
    // A file size limit holds for the whole process, so setting it here would also hit the tests
    // that follow. The child takes it and reports through its exit code: 0 when the write failed
    // as expected, 10 when the store did not open, 11 when the write did not answer 0.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write beyond 4096 bytes would normally end the process with SIGXFSZ; since that signal
        // is ignored, the write call fails with an error instead, which the store can report.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        vexacore::CPatientBaseLocal base(nullptr, false);
        if (base.OpenDB(m_folder.Location(), 0) != 1) {
            ::_exit(10);
        }
        // In each round the second copy has an identifier from a to t that no earlier round used,
        // so at least twenty new patients are added and the table outgrows the limit.
        for (int i = 0; i < 20; ++i) {
            vexacore::PatientData p =
                MakePatient(std::u16string(40, u'x'), std::u16string(40, u'y'));
            base.CopyPatient(&p, i);
            vexacore::SetField(p.szIdNumber, std::u16string(1, char16_t(u'a' + i)));
            base.CopyPatient(&p, i);
        }
        ::_exit(base.UpdateDBFile() == 0 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report failure";
    EXPECT_EQ(quorvi_test::ReadAll(m_folder.Path() / "dbfile2.dat"), before);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_folder.Path())) {
        // The lock file may remain in the folder and is not counted. Another leftover, such as a
        // half-written temporary table, would raise the count above 2.
        entries += e.path().filename() == vexacore::kStoreLockFileName ? 0 : 1;
    }
    EXPECT_EQ(entries, 2) << "the table and pat1, no temporary file";
}

TEST_F(PatientBaseTest, ListOrderIsThatOfAppendingAndSortingAfterEveryChange) {
    // The list keeps its order as it changes; it must come out as the plain rule says: every
    // addition appends and sorts the whole list stably, a change leaves the record in place,
    // a removal takes it out.
    std::vector<vexacore::PatientData> model;
    // The sequence starts from a fixed value, and the result is taken from the upper 16 bits
    // because the low bits of such a generator repeat after short periods.
    unsigned state = 11;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    const char16_t* names[] = {u"Nowak", u"nowak", u"Lis", u"Zych", u"Kot", u"Kotowski", u"Ko"};
    for (int i = 0; i < 400; ++i) {
        // An empty list can only grow, and next must not be called with 0, since it divides by n.
        // Otherwise 0 to 5 add, 6 and 7 rename, and 8 and 9 remove.
        const unsigned op = model.empty() ? 0 : next(10);
        if (op < 6) {
            vexacore::PatientData p = MakePatient(names[next(7)], names[next(7)]);
            ASSERT_EQ(m_base.AddPatient(&p), 1);
            model.push_back(p);
            // A renamed record stays out of place in the model until the next addition sorts
            // everything. The list under test must show the same, so an insertion that takes the
            // list for sorted could put records in wrong places after a rename.
            std::stable_sort(model.begin(), model.end(),
                             &vexacore::CPatientDataBase::PatientBefore);
        } else if (op < 8) {
            vexacore::PatientData& p = model[next(static_cast<unsigned>(model.size()))];
            vexacore::SetField(p.szLastName, names[next(7)]);
            m_base.SetCurrent(p.nPatientID);
            ASSERT_EQ(m_base.UpdatePatient(&p), 1);
        } else {
            const auto at = model.begin() + next(static_cast<unsigned>(model.size()));
            vexacore::PatientData p = *at;
            model.erase(at);
            int neighbour = 0;
            m_base.SetCurrent(p.nPatientID);
            ASSERT_EQ(m_base.RemovePatient(&p, &neighbour), 1);
        }
        std::vector<int> expected;
        for (const vexacore::PatientData& p : model) {
            expected.push_back(p.nPatientID);
        }
        ASSERT_EQ(Order(), expected) << "after operation " << i;
    }
}

TEST_F(PatientBaseTest, FolderStoreAnswersNetworkOperationsWithFixedResults) {
    vexacore::CPatientDataBase* base = &m_base;
    EXPECT_EQ(base->m_nStoreKind, 0);
    EXPECT_EQ(base->m_nRights, -1);
    vexacore::ExamData exam;
    int count = 0;
    EXPECT_EQ(base->OpenExamFile(&exam, nullptr), 0);
    EXPECT_EQ(base->CloseExamFile(), 1);
    EXPECT_EQ(base->CheckState(0), 1);
    EXPECT_EQ(base->FinishUpdate(&count), 1);
    EXPECT_EQ(base->UploadExam(nullptr, nullptr, &exam), 1);
    Add({MakePatient(u"A", u"a")});
    // Closing empties both the list and the location, and without a location UpdateDBFile has
    // nowhere to write and answers 0.
    EXPECT_EQ(base->CloseDB(), 1);
    EXPECT_EQ(base->GetSize(), 0);
    EXPECT_TRUE(base->m_szLocation.empty());
    EXPECT_EQ(base->UpdateDBFile(), 0) << "a closed store writes no table anywhere";
}

TEST_F(PatientBaseTest, SharedBlockServesTwoStores) {
    // The test owns the block and declares it before the stores, so it is freed after both of them
    // are gone.
    std::unique_ptr<uint8_t[]> block(new uint8_t[vexacore::kPatientBlockSize]);
    TempFolder other("patients-other");
    vexacore::CPatientBaseLocal first(block.get(), false);
    vexacore::CPatientBaseLocal second(block.get(), false);
    first.m_szLocation = m_folder.Location();
    second.m_szLocation = other.Location();
    vexacore::PatientData a = MakePatient(u"First", u"store");
    vexacore::PatientData b = MakePatient(u"Second", u"store");
    first.AddPatient(&a);
    second.AddPatient(&b);
    ASSERT_EQ(first.UpdateDBFile(), 1);
    ASSERT_EQ(second.UpdateDBFile(), 1);
    ASSERT_EQ(first.OpenDB(m_folder.Location(), 0), 1);
    ASSERT_EQ(second.OpenDB(other.Location(), 0), 1);
    // Both stores have loaded by now, and the second load went through the same block. The first
    // still shows its own patient, so its records do not depend on what the block holds later.
    EXPECT_EQ(vexacore::FieldText(first.Records().front().szLastName), u"First");
    EXPECT_EQ(vexacore::FieldText(second.Records().front().szLastName), u"Second");
}

TEST_F(PatientBaseTest, ConstructionMakesTheDataBaseFolderOfTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
    {
        vexacore::CPatientBaseLocal base(nullptr);
        EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "DataBase"));
    }
    // The folder made by the first object has to go, or the next check would find it and prove
    // nothing about the second.
    std::filesystem::remove(m_folder.Path() / "DataBase");
    {
        vexacore::CPatientBaseLocal tool(nullptr, false);
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "DataBase"));
    }
    std::filesystem::current_path(previous);
}

}  // namespace
