// quorvi-cli record as a process: Auto and Manual recordings into a folder store with the JSON
// it prints, SIGTERM as the Stop of a manual recording, and a manual recording from the
// simulator program's pseudo-terminal killed with SIGKILL at random moments: the HES file keeps
// everything the unit sent but at most the last second, and opening the store afterwards gives
// the record that length.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "record/recording_recovery.h"
#include "recorder_sim/sim_options.h"
#include "vexacore/byte_io.h"
#include "vexacore/exam_base.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process with its standard output and error on pipes.
class Child {
  public:
    explicit Child(const std::string& command) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            ::close(err[0]);
            ::close(err[1]);
            const std::string line = "exec " + command;
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = ::fdopen(out[0], "r");
        m_err = ::fdopen(err[0], "r");
    }
    ~Child() {
        Kill(SIGKILL);
        Wait();
        if (m_out != nullptr) {
            std::fclose(m_out);
        }
        if (m_err != nullptr) {
            std::fclose(m_err);
        }
    }
    // The next line of standard output (or error), without its line end; empty at the end.
    std::string OutLine() { return Line(m_out); }
    std::string ErrLine() { return Line(m_err); }
    // Everything left on standard output.
    std::string RestOfOutput() {
        std::string text;
        char chunk[4096];
        size_t n = 0;
        while (m_out != nullptr && (n = std::fread(chunk, 1, sizeof chunk, m_out)) > 0) {
            text.append(chunk, n);
        }
        return text;
    }
    void Kill(int signal) {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }
    // The exit status, -1 for a signal.
    int Wait() {
        if (m_pid <= 0) {
            return m_nStatus;
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_nStatus;
    }

  private:
    static std::string Line(FILE* file) {
        char line[4096] = {};
        if (file == nullptr || std::fgets(line, sizeof line, file) == nullptr) {
            return {};
        }
        std::string text = line;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    pid_t m_pid = -1;
    int m_nStatus = -1;
    FILE* m_out = nullptr;
    FILE* m_err = nullptr;
};

std::string Json(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\":(\"[^\"]*\"|true|false|-?[0-9]+)");
    return std::regex_search(json, m, re) ? std::string(m[1]) : std::string();
}

class RecordCli : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("quorvi_record_cli_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "store");
        Run("store init " + Store());
        Run("store add-patient " + Store() + " --id 77 --first Jan --last Kowalski");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Store() const { return (m_dir / "store").string(); }
    // Runs the tool to its end; its output.
    std::string Run(const std::string& arguments, int* status = nullptr) {
        Child child(std::string(QUORVI_CLI_PATH) + " " + arguments);
        std::string out = child.RestOfOutput();
        const int s = child.Wait();
        if (status != nullptr) {
            *status = s;
        }
        return out;
    }

    fs::path m_dir;
};

TEST_F(RecordCli, AutoAndManualRecordingsAreStoredAsTheRuleSays) {
    struct Case {
        std::string arguments;
        std::string kind;
        std::string length;
        std::string file;
    };
    const Case cases[] = {
        {"--auto", "\"resting\"", "10000", "ecgdata.scp"},
        {"--manual --seconds 30", "\"resting\"", "30000", "ecgdata.scp"},
        {"--manual --seconds 61", "\"long\"", "61000", "ecgdata.hes"},
    };
    int number = 0;
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = Run(
            "record --sim --speed 20 --store " + Store() + " --patient 1 " + c.arguments, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(Json(out, "saved"), "true");
        EXPECT_EQ(Json(out, "exam"), std::to_string(++number));
        EXPECT_EQ(Json(out, "kind"), c.kind) << c.arguments;
        EXPECT_EQ(Json(out, "length_ms"), c.length) << c.arguments;
        const fs::path file = fs::path(Store()) / "pat1" / ("ex" + std::to_string(number)) / c.file;
        EXPECT_NE(out.find(c.file), std::string::npos) << out;
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    const std::string dump = Run("store dump " + Store());
    EXPECT_NE(dump.find("\"duration\":61000"), std::string::npos) << dump;
}

TEST_F(RecordCli, SigtermStopsAManualRecordingAndSavesIt) {
    Child child(std::string(QUORVI_CLI_PATH) + " record --sim --speed 5 --store " + Store() +
                " --patient 1 --manual --seconds 3600");
    ASSERT_EQ(child.ErrLine(), "recording");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    child.Kill(SIGTERM);
    const std::string out = child.RestOfOutput();
    EXPECT_EQ(child.Wait(), 0) << out;
    EXPECT_EQ(Json(out, "saved"), "true");
    EXPECT_EQ(Json(out, "kind"), "\"resting\"");  // about 12 s at five times the pace
    const long length = std::stol(Json(out, "length_ms"));
    EXPECT_GT(length, 8000);
    EXPECT_LT(length, 40000);
}

TEST_F(RecordCli, UsageErrors) {
    const char* cases[] = {
        "record --store S --patient 1 --auto",
        "record --sim --port /dev/null --store S --patient 1 --auto",
        "record --sim --store S --auto",
        "record --sim --store S --patient 1",
        "record --sim --store S --patient 1 --manual",
        "record --sim --store S --patient 1 --auto --seconds 5",
        "record --sim --store S --patient 0 --auto",
        "record --rate 80 --port /dev/null --store S --patient 1 --auto",
    };
    for (const char* c : cases) {
        int status = -1;
        Run(c, &status);
        EXPECT_EQ(status, 2) << c;
    }
    int status = -1;
    const std::string out = Run("record --sim --store " + Store() + " --patient 9 --auto", &status);
    EXPECT_EQ(status, 1);
}

#ifdef QUORVI_SIM_PATH
// What the simulator program sends for the given options, regenerated in this process.
std::vector<std::array<int16_t, 8>> Expected(const std::string& options, int64_t count) {
    std::vector<std::string> args;
    std::string word;
    for (char c : options + " ") {
        if (c == ' ') {
            if (!word.empty()) {
                args.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    recsim::SimCommandLine parsed;
    std::string error;
    EXPECT_TRUE(recsim::ParseSimOptions(args, &parsed, &error)) << error;
    auto source = recsim::MakeSource(parsed, &error);
    std::vector<std::array<int16_t, 8>> samples(static_cast<std::size_t>(count));
    for (auto& s : samples) {
        const recsim::Sample sample = source->Next();
        std::copy(sample.anLeads, sample.anLeads + 8, s.begin());
    }
    return samples;
}

TEST_F(RecordCli, KilledDuringAManualRecordingTheHesFileKeepsAllButTheLastSecond) {
    const std::string signal = "--rate 66 --muscle 0.01 --seed 5";
    const std::vector<std::array<int16_t, 8>> expected = Expected(signal, 500 * 60);
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> moment(1200, 4500);
    const fs::path link = m_dir / "ecg-unit";
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        Child sim(std::string(QUORVI_SIM_PATH) + " --pty --link " + link.string() + " " + signal +
                  " --max-seconds 40");
        ASSERT_EQ(sim.OutLine().rfind("pty: /dev/", 0), 0u);
        Child cli(std::string(QUORVI_CLI_PATH) + " record --port " + link.string() + " --store " +
                  Store() + " --patient 1 --manual --seconds 3600");
        ASSERT_EQ(cli.ErrLine(), "recording");
        const auto started = Clock::now();
        const int waitMs = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        cli.Kill(SIGKILL);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        EXPECT_EQ(cli.Wait(), -1);

        // The newest examination's HES file: its count covers samples that are on disk and
        // reaches within a second of what the unit sent since the start.
        const fs::path file =
            fs::path(Store()) / "pat1" / ("ex" + std::to_string(round)) / "ecgdata.hes";
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 1024u) << file;
        const int32_t count = vexacore::LoadI32(bytes.data() + 1002);
        const int64_t onDisk = static_cast<int64_t>(bytes.size() - 1024) / 16;
        EXPECT_LE(count, onDisk);
        EXPECT_GE(count, static_cast<int64_t>((seconds - 1.0) * 500)) << waitMs << " ms";
        EXPECT_LE(count, static_cast<int64_t>((seconds + 0.5) * 500));
        // Every counted sample is the unit's, in order, from where the recording began.
        ASSERT_GT(count, 0);
        std::array<int16_t, 8> first{};
        for (std::size_t k = 0; k < 8; ++k) {
            first[k] = vexacore::LoadI16(bytes.data() + 1024 + 2 * k);
        }
        std::size_t from = 0;
        while (from < expected.size() && expected[from] != first) {
            ++from;
        }
        ASSERT_LT(from + static_cast<std::size_t>(count), expected.size());
        int mismatches = 0;
        for (int32_t i = 0; i < count; ++i) {
            std::array<int16_t, 8> s{};
            for (std::size_t k = 0; k < 8; ++k) {
                s[k] = vexacore::LoadI16(bytes.data() + 1024 + static_cast<std::size_t>(i) * 16 +
                                         2 * k);
            }
            mismatches += s == expected[from + static_cast<std::size_t>(i)] ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0);

        // Opened again, the store gives the record the length its file holds.
        vexacore::CExamBaseLocal exams(nullptr);
        ASSERT_EQ(exams.OpenDB(fs::path(Store()).u16string(), 0), 1);
        EXPECT_EQ(RecoverInterruptedRecordings(exams), 1);
        vexacore::CExamBaseLocal again(nullptr);
        ASSERT_EQ(again.OpenDB(fs::path(Store()).u16string(), 0), 1);
        ASSERT_EQ(again.Records().size(), static_cast<std::size_t>(round));
        EXPECT_EQ(again.Records().back().nDuration, count * 2);
        EXPECT_EQ(again.Records().back().nExamType, 11);
    }
}
#endif

}  // namespace
