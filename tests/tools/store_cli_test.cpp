// quorvi-cli store as a script uses it: a real process on a real folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"

namespace {

// Drives the store commands of the command line tool through real processes and checks their exit
// status, their JSON and what they leave on disk. Each test works on a folder of its own, which
// the fixture clears but does not create, because init has to make it. Commands share no state
// except that folder, so what one call adds or removes is seen by the next only through the files.
// The tests cover a store's normal life, refused commands, two writers at once and damaged tables.
class StoreCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name joins the process id, so tests run side by side, in one process or in
        // several, do not meet in one folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi-store-cli-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left, and leaves no folder behind: FailuresAndUsage
        // needs it missing for its first dump.
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The list is taken by value, so putting the program and "store" in front leaves the caller's
    // own list as it was.
    quorvi_test::ProcessResult Store(std::vector<std::string> args) {
        args.insert(args.begin(), {QUORVI_CLI_PATH, "store"});
        return quorvi_test::RunProcess(args);
    }

    std::filesystem::path m_dir;
};

TEST_F(StoreCliTest, InitAddDumpRemove) {
    const std::string dir = m_dir.string();
    ASSERT_EQ(Store({"init", dir}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(m_dir / "dbfile2.dat"), 1240u);

    // The two escaped bytes are the UTF-8 form of Ł. The escape ends there only because the next
    // letter, u, is no hex digit; a letter from a to f would be read as part of it.
    auto anna =
        Store({"add-patient", dir, "--id", "A-1", "--first", "Anna", "--last", "\xc5\x81uczak",
               "--birth", "1956-03-07", "--sex", "F", "--height", "165", "--weight", "60"});
    ASSERT_EQ(anna.status, 0) << anna.errors;
    EXPECT_EQ(anna.output, "{\"ok\":true,\"patient\":1}\n");
    ASSERT_EQ(Store({"add-patient", dir, "--id", "B", "--first", "Jan", "--last", "Adams"}).output,
              "{\"ok\":true,\"patient\":2}\n");
    auto exam = Store({"add-exam", dir, "--patient", "1", "--date", "2026-12-20", "--time",
                       "10:11:12", "--duration", "10000"});
    ASSERT_EQ(exam.status, 0) << exam.errors;
    EXPECT_EQ(exam.output, "{\"ok\":true,\"exam\":1}\n");
    // The folder names carry the numbers that the two add commands returned.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "pat1" / "ex1"));

    auto dump = Store({"dump", dir});
    ASSERT_EQ(dump.status, 0) << dump.errors;
    EXPECT_EQ(dump.output.rfind("{\"ok\":true,\"store\":", 0), 0u);
    EXPECT_NE(dump.output.find("\"last_patient\":2,\"last_exam\":1"), std::string::npos);
    // Patients in list order: Adams before Łuczak.
    EXPECT_LT(dump.output.find("\"last_name\":\"Adams\""),
              dump.output.find("\"last_name\":\"\xc5\x81uczak\""));
    EXPECT_NE(dump.output.find("\"birth_date\":{\"year\":1956,\"month\":3,\"day\":7}"),
              std::string::npos);
    // Sex is given as the letter F but comes back as the number 2.
    EXPECT_NE(dump.output.find("\"height\":165,\"weight\":60,\"sex\":2"), std::string::npos);
    EXPECT_NE(dump.output.find("\"time\":{\"hour\":10,\"minute\":11,\"second\":12}"),
              std::string::npos);
    // add-exam was given only a date, a time and a duration, so the other values here are what a
    // new exam starts with.
    EXPECT_NE(dump.output.find("\"duration\":10000,\"analysis_start\":-1,\"analysis_state\":0,"
                               "\"kind\":1"),
              std::string::npos);

    auto removed = Store({"remove-patient", dir, "1"});
    ASSERT_EQ(removed.status, 0) << removed.errors;
    EXPECT_NE(removed.output.find("\"exams_removed\":1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "pat1"));
    // Removing a patient takes its exams along, so a second removal finds nothing and ends with
    // status 1.
    EXPECT_EQ(Store({"remove-exam", dir, "1"}).status, 1) << "already gone with its patient";
    auto after = Store({"dump", dir});
    // The counters do not fall on removal: last_exam stays 1 although the list of exams is empty.
    // The next patient therefore gets 3, and the freed number 1 is not given out again.
    EXPECT_NE(after.output.find("\"last_patient\":2,\"last_exam\":1,"), std::string::npos);
    EXPECT_NE(after.output.find("\"exams\":[]"), std::string::npos);
    EXPECT_EQ(Store({"add-patient", dir, "--id", "C", "--first", "C", "--last", "C"}).output,
              "{\"ok\":true,\"patient\":3}\n");
}

TEST_F(StoreCliTest, FailuresAndUsage) {
    const std::string dir = m_dir.string();
    // init has not run yet, so the folder does not exist.
    auto missing = Store({"dump", dir});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("is not a folder"), std::string::npos) << missing.errors;

    ASSERT_EQ(Store({"init", dir}).status, 0);
    EXPECT_EQ(Store({"init", dir}).status, 1) << "an existing store is never replaced";

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 means the command itself is malformed, status 1 that a well-formed command cannot
    // be carried out on this store. The store holds no patient, so the exam at 25:00:00 also names
    // a missing one; its status 2 shows that the time is judged before the patient is looked up.
    const std::vector<Case> cases = {
        {{"add-patient", dir, "--id", "X", "--first", "Y"}, 2},  // no --last
        {{"add-patient", dir, "--id", "X", "--first", "Y", "--last", "Z", "--sex", "Q"}, 2},
        {{"add-patient", dir, "--id", "X", "--first", "Y", "--last", "Z", "--birth", "1956-13-01"},
         2},
        {{"add-patient", dir, "--id", "X", "--first", std::string(51, 'f'), "--last", "Z"}, 2},
        {{"add-patient", dir, "--id", "X", "--first", "Y", "--last", "Z", "--colour", "red"}, 2},
        {{"add-exam", dir, "--patient", "9", "--date", "2026-01-01", "--time", "10:00:00",
          "--duration", "1000"},
         1},  // no such patient
        {{"add-exam", dir, "--patient", "1", "--date", "2026-01-01", "--time", "25:00:00",
          "--duration", "1000"},
         2},
        {{"remove-patient", dir, "abc"}, 2},
        {{"remove-patient", dir, "4"}, 1},
        {{"frobnicate", dir}, 2},
    };
    for (const Case& c : cases) {
        const auto result = Store(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << " " << result.errors;
        EXPECT_FALSE(result.errors.empty());
    }

    // A damaged table: a clear error, status 1, and the file is left as it was.
    std::fstream table(m_dir / "dbfile2.dat", std::ios::in | std::ios::out | std::ios::binary);
    // A fresh table is 1240 bytes long, as the first test checks, and no add has succeeded here.
    // Offset 700 thus changes a byte inside the file and does not lengthen it.
    table.seekp(700);
    table.put('\x55');
    // Without the close, the byte could still sit in the stream's buffer when the tool reads the
    // table.
    table.close();
    auto damaged = Store({"add-patient", dir, "--id", "X", "--first", "Y", "--last", "Z"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.errors.find("does not open"), std::string::npos) << damaged.errors;
    EXPECT_NE(damaged.errors.find("check value"), std::string::npos) << damaged.errors;
}

TEST_F(StoreCliTest, TwoToolsAddingAtOnceLoseNoPatientAndGiveNoNumberTwice) {
    // Neither this folder nor its parent exists yet, so init has to create both.
    const std::string dir = (m_dir / "shared").string();
    ASSERT_EQ(Store({"init", dir}).status, 0);
    // One list per thread, made before the threads start. Each thread appends only to its own
    // list, so no lock is needed.
    std::vector<std::vector<int>> numbers(2);
    std::vector<std::thread> loops;
    for (int loop = 0; loop < 2; ++loop) {
        loops.emplace_back([this, &dir, &numbers, loop] {
            for (int i = 0; i < 100; ++i) {
                const std::string id = std::to_string(loop) + "-" + std::to_string(i);
                const auto result =
                    Store({"add-patient", dir, "--id", id, "--first", "F", "--last", "L" + id});
                // A failed add is not reported here; it shows later as a list shorter than 100.
                // The assertion inside the lambda ends only that thread's work.
                if (result.status == 0) {
                    // {"ok":true,"patient":N}
                    const std::size_t at = result.output.find("\"patient\":");
                    ASSERT_NE(at, std::string::npos) << result.output;
                    // The key with its quotes and colon is 10 characters long, so the text from
                    // there starts with the number, and stoi stops at the closing brace: "12}"
                    // gives 12.
                    numbers[static_cast<std::size_t>(loop)].push_back(
                        std::stoi(result.output.substr(at + 10)));
                }
            }
        });
    }
    // The lists may be read only after both threads have ended, and a thread object destroyed
    // without a join would end the program.
    for (std::thread& loop : loops) {
        loop.join();
    }
    std::set<int> given;
    for (const auto& list : numbers) {
        EXPECT_EQ(list.size(), 100u) << "every add succeeds";
        for (int n : list) {
            EXPECT_TRUE(given.insert(n).second) << "number " << n << " given twice";
        }
    }
    const auto dump = Store({"dump", dir});
    ASSERT_EQ(dump.status, 0);
    for (int n : given) {
        // The comma after the number keeps patient 1 from being found in 10 or 100.
        EXPECT_NE(dump.output.find("\"number\":" + std::to_string(n) + ","), std::string::npos)
            << "patient " << n << " was lost";
    }
}

TEST_F(StoreCliTest, DamagedTableIsRefusedAndLeftAsItIs) {
    const std::string dir = (m_dir / "damaged").string();
    ASSERT_EQ(Store({"init", dir}).status, 0);
    ASSERT_EQ(Store({"add-patient", dir, "--id", "1", "--first", "A", "--last", "B"}).status, 0);
    const auto table = m_dir / "damaged" / "dbfile2.dat";
    const auto size = std::filesystem::file_size(table);
    // The table keeps its length and loses its content, so the size alone cannot give the damage
    // away.
    std::ofstream(table, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    const auto added = Store({"add-patient", dir, "--id", "2", "--first", "N", "--last", "P"});
    EXPECT_NE(added.status, 0);
    EXPECT_NE(added.errors.find("dbfile2.dat"), std::string::npos) << added.errors;
    EXPECT_EQ(std::filesystem::file_size(table), size);
    std::ifstream in(table, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function, not a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the bytes as well as the size shows that the failed add did not put a fresh table
    // in place of the damaged one.
    EXPECT_EQ(bytes, std::string(size, '\0'));
}

}  // namespace
