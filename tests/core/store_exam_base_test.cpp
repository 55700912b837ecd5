// The examination database of a folder store: numbering, folders and files, removal and its
// neighbour, the cursor rules, the description files and the signal-writer seam of AddExam.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "store_test_support.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {

using quorvi_test::MakeExam;
using quorvi_test::MessageCatcher;
using quorvi_test::TempFolder;

// A folder store whose signal writer is a stand-in: it writes a small file and may report a
// recording that ended early.
class CRecordingExamBase : public vexacore::CExamBaseLocal {
  public:
    CRecordingExamBase() : vexacore::CExamBaseLocal(nullptr) {}
    // Puts a record straight into the list, without number, folder or signal file.
    void Push(const vexacore::ExamData& e) { m_ExamList.push_back(e); }
    int m_nShortenTo = 0;  // duration the writer reports; 0 keeps it
    // Makes the writer return 0 before it creates a file.
    bool m_bFail = false;
    int m_nCalls = 0;
    // Starts at -1, which no test passes as an index, so a value from a real call can be told from
    // none.
    int m_nFirstIndex = -1;
    // This and the interval are taken from the record as it reaches the writer, after AddExam has
    // replaced implausible values.
    int32_t m_nMultiplierSeen = 0;
    int32_t m_nIntervalSeen = 0;
    std::filesystem::path m_szPathSeen;

  protected:
    // Notes what AddExam hands over and then plays the chosen outcome. The shortened duration goes
    // back through pDuration, apart from the result, which is 1 for a written file and 0 for a
    // failure.
    int WriteExamSignal(vexacore::ExamData* pExam, const vexacore::PatientData*,
                        vexacore::ecg_scp_data*, const int16_t*, int firstIndex, int* pDuration,
                        int, int, int, int, vexacore::sig_lead_group*,
                        const std::filesystem::path& path) override {
        ++m_nCalls;
        m_nFirstIndex = firstIndex;
        m_nMultiplierSeen = pExam->nAmplitudeMultiplier;
        m_nIntervalSeen = pExam->nSampleInterval;
        m_szPathSeen = path;
        if (m_nShortenTo > 0) {
            *pDuration = m_nShortenTo;
        }
        if (m_bFail) {
            return 0;
        }
        // An ofstream creates no folders, so the file appears only if AddExam made the
        // examination's folder before calling the writer.
        std::ofstream(path) << "scp";
        return 1;
    }
};

// Every test gets its own folder and an empty list. The location is set directly, without OpenDB,
// because there is no table yet, and numbering therefore starts at 1.
class ExamBaseTest : public ::testing::Test {
  protected:
    ExamBaseTest() : m_folder("exams") { m_base.m_szLocation = m_folder.Location(); }

    // Passes no ring, so the signal writer is not called. The record is made with duration 0, and
    // the stored duration comes from the argument.
    int AddNew(int patient, int durationMs) {
        vexacore::ExamData e = MakeExam(patient, 0);
        return m_base.AddExam(&e, nullptr, nullptr, nullptr, 0, durationMs, 0, 0, 1, 2026, 12, 0,
                              nullptr);
    }
    // Lists the numbers in the order of the list, unsorted, so the comparisons also check that
    // removals keep the order.
    std::vector<int> Numbers() {
        std::vector<int> numbers;
        for (const vexacore::ExamData& e : m_base.Records()) {
            numbers.push_back(e.nExamID);
        }
        return numbers;
    }
    // Spells out the path by hand (patient 12, examination 1: pat12/ex1) instead of asking the
    // library, so that a change of the folder layout is noticed.
    std::filesystem::path ExamFolder(int patient, int exam) {
        return m_folder.Path() / ("pat" + std::to_string(patient)) / ("ex" + std::to_string(exam));
    }

    // Declared before the database, so the folder exists when the location is set and is destroyed
    // after the database.
    TempFolder m_folder;
    CRecordingExamBase m_base;
};

TEST_F(ExamBaseTest, AddExamWithoutRingNumbersAndMakesFoldersOnly) {
    vexacore::ExamData e = MakeExam(12, 0);
    // These two fields are filled on purpose: AddExam must reset them to -1 and 0, since a new
    // examination has no analysis yet.
    e.nAnalysisStart = 777;
    e.nAnalysisState = 1;
    const int number =
        m_base.AddExam(&e, nullptr, nullptr, nullptr, 0, 10000, 0, 0, 1, 2026, 12, 0, nullptr);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(e.nExamID, 1);
    EXPECT_EQ(e.nDuration, 10000);
    EXPECT_EQ(e.nAnalysisStart, -1);
    EXPECT_EQ(e.nAnalysisState, 0);
    EXPECT_TRUE(std::filesystem::is_directory(ExamFolder(12, 1)));
    EXPECT_TRUE(std::filesystem::is_empty(ExamFolder(12, 1))) << "no file is written";
    EXPECT_EQ(m_base.m_nCalls, 0);
    ASSERT_EQ(m_base.GetSize(), 1);
    // The duration must be in the stored record too, not only in the caller's copy.
    EXPECT_EQ(m_base.Records().front().nDuration, 10000);

    // An examination already stored keeps its number and adds no record.
    const int again =
        m_base.AddExam(&e, nullptr, nullptr, nullptr, 0, 5000, 0, 1, 1, 2026, 12, 0, nullptr);
    // The record now carries number 1 and the eighth argument is 1 instead of 0; the call returns
    // the old number and the list does not grow.
    EXPECT_EQ(again, 1);
    EXPECT_EQ(m_base.GetSize(), 1);
}

TEST_F(ExamBaseTest, NumbersAreNeverReused) {
    for (int i = 0; i < 5; ++i) {
        AddNew(1, 1000);
    }
    vexacore::ExamData third;
    // The cursor is placed first, because GetCurrent delivers the record at the cursor and the
    // number passed to it only serves as a check.
    ASSERT_EQ(m_base.SetCurrent(3), 1);
    m_base.GetCurrent(&third, 3);
    int neighbour = 0;
    m_base.RemoveExam(&third, &neighbour);
    ASSERT_EQ(m_base.UpdateDBFile(), 1);

    // A second object knows only what the table holds, so the numbering has to go on from the
    // file.
    vexacore::CExamBaseLocal reopened(nullptr);
    ASSERT_EQ(reopened.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_EQ(reopened.GetSize(), 4);
    vexacore::ExamData next = MakeExam(1, 0);
    // Four records are left, numbers 1, 2, 4 and 5. The next number is 6, one above the highest;
    // counting records would give 5 a second time.
    EXPECT_EQ(
        reopened.AddExam(&next, nullptr, nullptr, nullptr, 0, 1000, 0, 0, 1, 2026, 12, 0, nullptr),
        6);
    // AddExam and CopyExam draw from one sequence for all patients. CopyExam returns 1 for success
    // and puts the number, here 7, into the record.
    vexacore::ExamData copied = MakeExam(2, 3000);
    EXPECT_EQ(reopened.CopyExam(&copied, 0), 1);
    EXPECT_EQ(copied.nExamID, 7);
    EXPECT_TRUE(std::filesystem::is_directory(ExamFolder(2, 7)));
}

TEST_F(ExamBaseTest, RemoveExamDeletesItsFilesAndReportsTheNeighbour) {
    AddNew(1, 1000);  // 1
    AddNew(2, 1000);  // 2
    AddNew(1, 1000);  // 3
    AddNew(1, 1000);  // 4
    AddNew(3, 1000);  // 5
    // Every file type that goes with the examination, and one that does not.
    const auto folder = ExamFolder(1, 3);
    for (const char* name : {"ecgdata.scp", "examdesc.dat", "ecgdata2.scp", "qrsmeasure.dat",
                             "ecgdata.hes", "eegexam.dat"}) {
        std::ofstream(folder / name) << "x";
    }
    vexacore::ExamData e;
    m_base.SetCurrent(3);
    m_base.GetCurrent(&e, 3);
    int neighbour = -1;
    EXPECT_EQ(m_base.RemoveExam(&e, &neighbour), 1);
    // RemoveExam only takes the record out of the list; the files go when UpdateDBFile has written
    // the table. If that write fails, the old table still finds its files.
    EXPECT_TRUE(std::filesystem::exists(folder / "ecgdata.scp")) << "not before the table";
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "files and folder deleted";
    // Patient 1 had examinations 1, 3 and 4. With 3 gone, the first of the rest is 1, although 4
    // stood next to the removed record.
    EXPECT_EQ(neighbour, 1) << "the first remaining examination of that patient in list order";
    vexacore::ExamData current;
    EXPECT_EQ(m_base.GetCurrent(&current, 1), 1);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 4, 5}));

    // A folder that holds something else stays; the record still goes.
    std::ofstream(ExamFolder(3, 5) / "photo.png") << "x";
    m_base.SetCurrent(5);
    m_base.GetCurrent(&e, 5);
    // The neighbour variable still holds 1 from the first removal, so the 0 expected below must
    // have been written by this call.
    EXPECT_EQ(m_base.RemoveExam(&e, &neighbour), 1);
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    EXPECT_EQ(neighbour, 0) << "the only examination of patient 3";
    EXPECT_EQ(m_base.IsLast(), 1);
    EXPECT_TRUE(std::filesystem::exists(ExamFolder(3, 5) / "photo.png"));
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 4}));
}

TEST_F(ExamBaseTest, DelAllExamsRemovesThePatientsExaminationsAndFolder) {
    AddNew(1, 1000);  // 1
    AddNew(2, 1000);  // 2
    AddNew(7, 1000);  // 3
    AddNew(7, 1000);  // 4: the patient's examinations are the last two records
    std::ofstream(ExamFolder(7, 4) / "ecgdata.scp") << "x";
    // Puts the cursor on a record that is about to go, to check that it ends up behind the list
    // and not on a removed element.
    m_base.SetCurrent(4);
    EXPECT_EQ(m_base.DelAllExams(7), 1);
    EXPECT_TRUE(std::filesystem::exists(ExamFolder(7, 4) / "ecgdata.scp"))
        << "not before the table";
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "pat7"));
    EXPECT_EQ(m_base.IsLast(), 1) << "the cursor stood on a removed record";

    // The patient folder stays when something else is in it.
    AddNew(2, 1000);
    std::ofstream(m_folder.Path() / "pat2" / "note.txt") << "x";
    // The deletion works folder by folder: the examination's own folder goes, while the foreign
    // file keeps the patient's folder in place.
    EXPECT_EQ(m_base.DelAllExams(2), 1);
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    EXPECT_EQ(Numbers(), (std::vector<int>{1}));
    EXPECT_TRUE(std::filesystem::exists(m_folder.Path() / "pat2" / "note.txt"));
    EXPECT_FALSE(std::filesystem::exists(ExamFolder(2, 2)));
}

TEST_F(ExamBaseTest, CursorRulesOfGetCurrentAndUpdate) {
    MessageCatcher messages;
    vexacore::ExamData out;
    // An empty list gives 0 even though a number to seek is passed.
    EXPECT_EQ(m_base.GetCurrent(&out, 1), 0);
    AddNew(1, 1000);
    AddNew(1, 2000);
    AddNew(2, 3000);

    // No record has number 99, so the search runs through and leaves the cursor at the end.
    m_base.SetCurrent(99);
    EXPECT_EQ(m_base.GetCurrent(&out, -1), 0) << "at the end without a number to seek";
    EXPECT_EQ(m_base.GetCurrent(&out, 2), 1) << "at the end: seeks the number";
    EXPECT_EQ(out.nExamID, 2);
    EXPECT_TRUE(messages.Texts().empty());

    m_base.SetCurrent(1);
    // With the cursor on 1 and number 3 asked for, the call delivers record 1, returns 1 and shows
    // a message. A caller must compare the number in the record, since the result does not reveal
    // the mismatch.
    EXPECT_EQ(m_base.GetCurrent(&out, 3), 1) << "another record at the cursor: still 1";
    EXPECT_EQ(out.nExamID, 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::u16string>{u"DB error 773"}));

    vexacore::ExamData changed = MakeExam(2, 4444);
    changed.nExamID = 3;
    m_base.SetCurrent(99);
    EXPECT_EQ(m_base.UpdateExamData(&changed), 0) << "cursor at the end: nothing done";
    // The cursor stands on the record to be changed, so it is updated in place and the cursor
    // stays there.
    m_base.SetCurrent(3);
    EXPECT_EQ(m_base.UpdateExamData(&changed), 1);
    EXPECT_EQ(m_base.IsLast(), 0);
    // Now the cursor is on 3 and the record sought is 1. It is found and changed, but the cursor
    // is left at the end, so a caller must set it anew before going on.
    changed.nExamID = 1;
    EXPECT_EQ(m_base.UpdateExamData(&changed), 1) << "found by walking";
    EXPECT_EQ(m_base.IsLast(), 1);
    EXPECT_EQ(m_base.Records().front().nDuration, 4444);

    m_base.MoveFirst();
    int walked = 0;
    while (m_base.IsLast() == 0) {
        m_base.MoveNext();
        ++walked;
    }
    // IsLast becomes true behind the last record, not on it, so three records take three steps and
    // the loop visits each of them.
    EXPECT_EQ(walked, 3);
    // A further step at the end is harmless: it returns 1 and the cursor stays.
    EXPECT_EQ(m_base.MoveNext(), 1);
    EXPECT_EQ(m_base.IsLast(), 1);
}

TEST_F(ExamBaseTest, RingGoesToTheSignalWriter) {
    const int16_t ring[13] = {};
    vexacore::ExamData e = MakeExam(4, 0);
    e.nAmplitudeMultiplier = 0;   // implausible: 500 nV
    e.nSampleInterval = 2000000;  // implausible: 2,000 us
    const int number =
        m_base.AddExam(&e, nullptr, nullptr, ring, 17, 10000, 0, 0, 1, 2026, 12, 0, nullptr);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(m_base.m_nCalls, 1);
    EXPECT_EQ(m_base.m_nFirstIndex, 17);
    EXPECT_EQ(m_base.m_nMultiplierSeen, 500);
    EXPECT_EQ(m_base.m_nIntervalSeen, 2000);
    EXPECT_EQ(m_base.m_szPathSeen, ExamFolder(4, 1) / "ecgdata.scp");
    EXPECT_TRUE(std::filesystem::exists(ExamFolder(4, 1) / "ecgdata.scp"));

    // A failed save: -1 to the caller, the record stays in the list under its number.
    m_base.m_bFail = true;
    vexacore::ExamData failed = MakeExam(4, 0);
    EXPECT_EQ(
        m_base.AddExam(&failed, nullptr, nullptr, ring, 0, 10000, 0, 0, 1, 2026, 12, 0, nullptr),
        -1);
    // The caller's record gets -1, while the one in the list keeps number 2, as the next check
    // shows. The caller can therefore not use its own record to find the stored one.
    EXPECT_EQ(failed.nExamID, -1);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2}));
}

TEST_F(ExamBaseTest, ShortenedRecordingUpdatesOnlyItsOwnRecord) {
    AddNew(1, 10000);
    AddNew(1, 20000);
    m_base.SetCurrent(1);  // the cursor stands on another record while the new one is added
    MessageCatcher messages;
    m_base.m_nShortenTo = 6008;
    const int16_t ring[13] = {};
    vexacore::ExamData e = MakeExam(1, 0);
    const int number =
        m_base.AddExam(&e, nullptr, nullptr, ring, 0, 10000, 0, 0, 1, 2026, 12, 0, nullptr);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(e.nDuration, 6008);
    // The order of the list shows which record was changed: the new third one went from 10000 to
    // 6008, while the first, where the cursor stood, kept its 10000.
    std::vector<int> durations;
    for (const vexacore::ExamData& r : m_base.Records()) {
        durations.push_back(r.nDuration);
    }
    EXPECT_EQ(durations, (std::vector<int>{10000, 20000, 6008}));
    // A message would mean that the new record was sought through the cursor while that stood on
    // another one.
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    // Read back by a second object, to show that the shortened duration reached the table and not
    // just the list.
    vexacore::CExamBaseLocal reopened(nullptr);
    ASSERT_EQ(reopened.OpenDB(m_folder.Location(), 0), 1);
    EXPECT_EQ(reopened.Records().back().nDuration, 6008);
}

TEST_F(ExamBaseTest, DescriptionFiles) {
    AddNew(1, 1000);
    char16_t path[500];
    ASSERT_EQ(vexacore::SetDBFileName(path, 500, 1, 1, m_folder.Location(),
                                      vexacore::kFileTypeDescription, 0),
              1);
    vexacore::ExamDescription d;
    // A long text of characters outside ASCII shows that the whole length and the full character
    // width survive; the spare field shows that another field comes back as well.
    vexacore::SetField(d.szDescription, std::u16string(9999, u'\u00e9'));
    vexacore::SetField(d.szSpare2, u"spare");
    EXPECT_EQ(m_base.SaveExamDesc(&d, path), 1);
    vexacore::ExamDescription back;
    EXPECT_EQ(m_base.OpenExamDesc(&back, path), 1);
    EXPECT_EQ(vexacore::FieldText(back.szDescription), std::u16string(9999, u'\u00e9'));
    EXPECT_EQ(vexacore::FieldText(back.szSpare2), u"spare");

    // The folder does not exist, and saving must fail instead of creating it.
    const std::u16string missing = (m_folder.Path() / "nowhere" / "examdesc.dat").u16string();
    EXPECT_EQ(m_base.SaveExamDesc(&d, missing), 0);
    EXPECT_EQ(m_base.OpenExamDesc(&back, missing), 0);
    // The record still held the text read before, so length 0 shows that a failed open clears it.
    EXPECT_EQ(vexacore::FieldLength(back.szDescription), 0u);
}

TEST_F(ExamBaseTest, BackupAndFailedOpen) {
    vexacore::CExamBaseLocal base(nullptr);
    // The failed open must not leave a backup either, as there was nothing to copy.
    EXPECT_EQ(base.OpenDB(m_folder.Location(), 1), 0) << "no table";
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "dbexam2Copy.dat"));
    AddNew(1, 1000);
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    ASSERT_EQ(base.OpenDB(m_folder.Location(), 1), 1);
    EXPECT_EQ(quorvi_test::ReadAll(m_folder.Path() / "dbexam2Copy.dat"),
              quorvi_test::ReadAll(m_folder.Path() / "dbexam2.dat"));
    // Closing empties the list and the location, so the object has to be opened again before
    // further use.
    EXPECT_EQ(base.CloseDB(), 1);
    EXPECT_EQ(base.GetSize(), 0);
    EXPECT_TRUE(base.m_szLocation.empty());
}

TEST_F(ExamBaseTest, TooLargeTableIsNotWrittenAndTheOldFileStays) {
    AddNew(1, 1000);
    ASSERT_EQ(m_base.UpdateDBFile(), 1);
    const auto before = quorvi_test::ReadAll(m_folder.Path() / "dbexam2.dat");
    // One record more than the 2,400,000-byte block holds.
    const std::size_t records =
        (vexacore::kExamBlockSize - vexacore::kEmptyTableSize) / vexacore::kExamRecordSize + 1;
    for (std::size_t i = m_base.Records().size(); i < records; ++i) {
        // Push is used because AddExam would make a folder for each of these records.
        m_base.Push(MakeExam(1, 1000));
    }
    // The size has a result of its own, so a caller can tell a full table from a failed write. The
    // sound table from the first write must survive unchanged.
    EXPECT_EQ(m_base.UpdateDBFile(), vexacore::kTableTooLarge);
    EXPECT_EQ(quorvi_test::ReadAll(m_folder.Path() / "dbexam2.dat"), before);
}

}  // namespace
