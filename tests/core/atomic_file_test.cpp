/*
 * Exercises the whole-file write and the file read on real files. The fixture makes one directory
 * and removes it after the test. Tests write through WriteFileAtomically, then judge the result by
 * reading the bytes back, by counting directory entries to find leftovers, or by looking at the
 * file mode.
 */
#include "vexacore/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests of one process
        // share the name, so the removal in TearDown is what keeps the entry counts right.
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi-atomic-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(AtomicFileTest, ReplacesWholeAndLeavesNoTemporary) {
    const auto path = m_dir / "table.dat";
    // The second content is much shorter: writing over the 5000 bytes in place without truncating
    // would leave 4990 old ones and fail the comparison.
    const std::vector<uint8_t> first(5000, 1);
    const std::vector<uint8_t> second(10, 2);
    ASSERT_TRUE(vexacore::WriteFileAtomically(path, first));
    ASSERT_TRUE(vexacore::WriteFileAtomically(path, second));
    std::vector<uint8_t> read;
    ASSERT_TRUE(vexacore::ReadFileBytes(path, read));
    EXPECT_EQ(read, second);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(AtomicFileTest, FailedWritesReportAndLeaveNothingBehind) {
    std::string error;
    // The parent folder does not exist, so the failure comes before there is anything to rename.
    EXPECT_FALSE(vexacore::WriteFileAtomically(m_dir / "missing" / "table.dat",
                                               std::vector<uint8_t>(3, 9), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    // A rename that cannot replace the target (here a folder of that name) fails and removes
    // its temporary file; what stood there stays.
    const auto blocked = m_dir / "blocked.dat";
    std::filesystem::create_directory(blocked);
    std::ofstream(blocked / "inside") << "kept";
    EXPECT_FALSE(vexacore::WriteFileAtomically(blocked, std::vector<uint8_t>(3, 9), &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(blocked / "inside"));
    int entries = 0;
    // The iterator does not descend, so "inside" is not counted and the one entry is the folder
    // itself.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsMode) {
    const auto path = m_dir / "table.dat";
    ASSERT_TRUE(vexacore::WriteFileAtomically(path, std::vector<uint8_t>(10, 1)));
    // Group write is missing from new files under the common umask 022, so a replacement with
    // default mode would be noticed.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
    ASSERT_TRUE(vexacore::WriteFileAtomically(path, std::vector<uint8_t>(20, 2)));
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

TEST_F(AtomicFileTest, ReadStopsAtTheLimit) {
    const auto path = m_dir / "big.dat";
    ASSERT_TRUE(vexacore::WriteFileAtomically(path, std::vector<uint8_t>(200000, 3)));
    std::vector<uint8_t> read;
    // Reaching the limit is a success with a shortened result, so a caller can't tell a cut file
    // from a whole one by the return value.
    ASSERT_TRUE(vexacore::ReadFileBytes(path, read, 70000));
    EXPECT_EQ(read.size(), 70000u);
    EXPECT_FALSE(vexacore::ReadFileBytes(m_dir / "missing.dat", read));
}

}  // namespace
