// An examination opened for review, without a window: short and long records, the length that
// makes a record long, a damaged SCP-ECG file tried as a long record, the screen window of a
// long record seen through the signal view, and saving read back sample for sample.
#include "services/signal/review_exam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hes_test_files.h"
#include "vexacore/leads.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

namespace {

namespace fs = std::filesystem;

// Writes a short SCP record, a long HES record and a damaged SCP file into a folder of its own
// before each test and removes the folder afterwards. A failed assertion in SetUp keeps the test
// body from running on incomplete files.
class ReviewExamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        m_dir = fs::temp_directory_path() / ("quorvi_review_exam_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // Ten seconds of twelve leads, each sample its channel x 1000 plus its index mod 500.
        vexacore::CLeadStorage leads(5000);
        for (int ch = 0; ch < 12; ++ch) {
            for (int i = 0; i < 5000; ++i) {
                // Channel 3, sample 1234 becomes 3 * 1000 + 234 = 3234. The largest value, 11499
                // on channel 11, still fits 16 bits.
                leads.Group()->leads[ch]->samples[i] = static_cast<int16_t>(ch * 1000 + i % 500);
            }
        }
        vexacore::SetLeadNames(leads.Group());
        vexacore::ExamData exam = ShortExam();
        vexacore::PatientData patient;
        vexacore::ecg_scp_data scp;
        ASSERT_EQ(vexacore::WriteExamScpFile(m_dir / "short.scp", &exam, &patient, leads.Group(), 0,
                                             &scp, nullptr, 0, 2026, 1),
                  1);
        ASSERT_TRUE(quorvi_test::WriteHesTestFile(m_dir / "long.hes", 35000));  // 70 s
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test opens the file.
        std::ofstream(m_dir / "damaged.scp") << "no examination in here";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The fields have to agree with each other and with the samples written in SetUp: 5000 samples
    // at 2000 microseconds make 10,000 ms.
    static vexacore::ExamData ShortExam() {
        vexacore::ExamData exam;
        exam.nExamID = 1;
        exam.nPatientID = 1;
        exam.nDuration = 10000;
        exam.nAmplitudeMultiplier = 500;
        exam.nSampleInterval = 2000;
        exam.nSamplingRate = 500;
        exam.nSamplesPerLead = 5000;
        return exam;
    }
    // Only joins the names to the folder. A name that SetUp never wrote, such as none.hes, stands
    // for a missing record.
    CReviewExamination::Files Files(const char* scp, const char* hes) const {
        CReviewExamination::Files files;
        files.scp = m_dir / scp;
        files.hes = m_dir / hes;
        return files;
    }
    fs::path m_dir;
};

TEST_F(ReviewExamTest, OpensShortAndLongRecords) {
    // The duration and the two file names go in; result, bLong and length are what must come out.
    // Both files exist in the two cases around 60,000 ms, so the duration alone decides which is
    // opened.
    struct Case {
        const char* what;
        int32_t duration;
        const char* scp;
        const char* hes;
        int result;
        bool bLong;
        int32_t length;
    } cases[] = {
        {"short", 10000, "short.scp", "none.hes", 1, false, 10000},
        {"long", 70000, "none.scp", "long.hes", 1, true, 70000},
        {"exactly 60,000 ms is long", 60000, "short.scp", "long.hes", 1, true, 60000},
        {"59,999 ms is short", 59999, "short.scp", "long.hes", 1, false, 10000},
        {"damaged, tried as long", 10000, "damaged.scp", "long.hes", 1, true, 10000},
        {"damaged, no long record", 10000, "damaged.scp", "none.hes", 0, false, 0},
    };
    for (const Case& c : cases) {
        CReviewExamination exam;
        vexacore::ExamData record = ShortExam();
        // Only the duration changes from case to case. A long record reports this value as its
        // length, 60,000 even though the file holds 70 s, while the 59,999 case reports the 10,000
        // ms of the short record.
        record.nDuration = c.duration;
        EXPECT_EQ(exam.Open(record, Files(c.scp, c.hes), nullptr), c.result) << c.what;
        EXPECT_EQ(exam.IsOpen(), c.result == 1) << c.what;
        EXPECT_EQ(exam.IsLong(), c.bLong) << c.what;
        EXPECT_EQ(exam.LengthMs(), c.length) << c.what;
        EXPECT_EQ(exam.HasSamples(), c.result == 1) << c.what;
    }
}

TEST_F(ReviewExamTest, ALongRecordsViewBeginsAtTheScreen) {
    CReviewExamination exam;
    ASSERT_EQ(exam.OpenFile(m_dir / "long.hes", nullptr), 1);
    ASSERT_TRUE(exam.IsLong());
    // No exam record is passed to OpenFile, so the length comes from the file: 35,000 samples at 2
    // ms each.
    EXPECT_EQ(exam.LengthMs(), 70000);
    // Start and width are in milliseconds. At 2 ms a sample, 20,000 ms is sample 10,000 of the
    // record and the 10,000 ms width covers 5000 samples, the least the view must hold.
    ASSERT_EQ(exam.SetScreen(20000, 10000, nullptr), 1);
    const CSignalView* view = exam.View(12, 1);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->SampleCount(), 5000);
    // Display position 0 is I (channel 0), 6 is V1 (channel 2); sample 0 is the one at 20 s.
    EXPECT_EQ(view->ContiguousSamples(0, 0, 1)[0], quorvi_test::HesPattern(10000, 0));
    // Positions in the view count from the start of the screen, so 10 here is sample 10,010 of the
    // record.
    EXPECT_EQ(view->ContiguousSamples(6, 10, 1)[0], quorvi_test::HesPattern(10010, 2));
    // III is derived: II - I.
    EXPECT_EQ(view->ContiguousSamples(2, 0, 1)[0],
              static_cast<int16_t>(quorvi_test::HesPattern(10000, 1) -
                                   quorvi_test::HesPattern(10000, 0)));
    const CSignalView* three = exam.View(3, 2);
    ASSERT_EQ(three->LeadCount(), 3);
    // The three-lead view starts at V1, which is position 6 in the twelve-lead view above.
    EXPECT_STREQ(three->LeadName(0), "V1");
}

// Saves an opened record and reads it back through a second object, so the comparison runs against
// the file and not against samples still in memory.
TEST_F(ReviewExamTest, SavedExaminationReadsBackEqual) {
    CReviewExamination exam;
    ASSERT_EQ(exam.Open(ShortExam(), Files("short.scp", "none.hes"), nullptr), 1);
    ASSERT_EQ(exam.SaveScp(m_dir / "saved.scp", nullptr, 0), 1);
    CReviewExamination again;
    ASSERT_EQ(again.OpenFile(m_dir / "saved.scp", nullptr), 1);
    ASSERT_FALSE(again.IsLong());
    // Checked before the loop, which reads 5000 samples from each lead.
    ASSERT_EQ(again.Exam().nSamplesPerLead, 5000);
    for (int ch = 0; ch < 12; ++ch) {
        for (int i = 0; i < 5000; ++i) {
            // Stops at the first difference; a non-fatal check could report up to 60,000 failures.
            ASSERT_EQ(again.Leads()->leads[ch]->samples[i], exam.Leads()->leads[ch]->samples[i])
                << "channel " << ch << " sample " << i;
        }
    }
    // Nothing open: nothing to save.
    CReviewExamination none;
    // With no examination open the save returns 0 and must not leave even an empty file behind.
    EXPECT_EQ(none.SaveScp(m_dir / "none.scp", nullptr, 0), 0);
    EXPECT_FALSE(fs::exists(m_dir / "none.scp"));
}

}  // namespace
