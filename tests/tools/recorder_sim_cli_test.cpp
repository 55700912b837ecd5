// The service tool's acquire and qrs commands, and the simulator program: over an in-process
// simulated unit, over the simulator program's pseudo-terminal (termios serial path) and local
// socket, and the detector over a CSV column.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "recorder_sim/recorder_sim.h"

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status;
    std::string out;
};

// The standard output (with bErrors also the standard error) of one run.
CliRun RunCli(const std::string& arguments, bool bErrors = false) {
    const std::string command =
        std::string(QUORVI_CLI_PATH) + " " + arguments + (bErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    CliRun r{-1, {}};
    if (pipe == nullptr) {
        return r;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        r.out.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

long long JsonInt(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\":(-?[0-9]+)");
    if (!std::regex_search(json, m, re)) {
        ADD_FAILURE() << "no " << key << " in " << json;
        return -999999;
    }
    return std::stoll(m[1]);
}

// The raw text of a string or literal value ("streaming", true ...).
std::string JsonText(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\":(\"[^\"]*\"|true|false|null)");
    if (!std::regex_search(json, m, re)) {
        ADD_FAILURE() << "no " << key << " in " << json;
        return {};
    }
    return m[1];
}

std::vector<long long> JsonArray(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\":\\[([-0-9,]*)\\]");
    std::vector<long long> values;
    if (!std::regex_search(json, m, re)) {
        ADD_FAILURE() << "no " << key << " in " << json;
        return values;
    }
    const std::string list = m[1];
    size_t start = 0;
    while (start < list.size()) {
        const size_t comma = list.find(',', start);
        values.push_back(std::stoll(list.substr(start, comma - start)));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return values;
}

int CountLines(const fs::path& file) {
    std::ifstream in(file);
    int lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
    }
    return lines;
}

class CliAcquire : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("quorvi_cli_acquire_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(CliAcquire, SimulatedUnitWithLostFrames) {
    const fs::path csv = m_dir / "slots.csv";
    const CliRun r = RunCli(
        "acquire --sim --speed 10 --rate 75 --lose 1000:3 --lose 4000:4 "
        "--seconds 2.5 --csv " +
        csv.string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(JsonInt(r.out, "filled_slots"), 7);
    EXPECT_EQ(JsonText(r.out, "too_many_frames_lost"), "true");
    EXPECT_EQ(JsonText(r.out, "connection_state"), "\"streaming\"");
    EXPECT_EQ(JsonInt(r.out, "g_nBreakSave"), 1);  // the internal names under "debug"
    EXPECT_EQ(JsonInt(r.out, "g_nGetExamState"), 10);
    EXPECT_EQ(JsonInt(r.out, "stop_commands"), 1);
    EXPECT_EQ(JsonText(r.out, "parameters_set"), "true");
    EXPECT_EQ(JsonText(r.out, "unit_answered"), "true");
    const long long slots = JsonInt(r.out, "slots_written");
    EXPECT_GT(slots, 10000);
    EXPECT_EQ(CountLines(csv), slots + 1);  // a header row
    EXPECT_EQ(JsonInt(r.out, "heart_rate"), 75);
}

// The same dropout away from the frame-number wrap and across it (frame numbers 1990..41).
TEST_F(CliAcquire, DropoutAcrossTheFrameNumberWrapIsFilledAndFlagged) {
    for (const char* lose : {"1000:100", "1990:100"}) {
        const fs::path csv = m_dir / "slots.csv";
        const CliRun r = RunCli(std::string("acquire --sim --speed 10 --lose ") + lose +
                                " --seconds 1 --csv " + csv.string());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(JsonInt(r.out, "filled_slots"), 100) << lose;
        EXPECT_EQ(JsonText(r.out, "too_many_frames_lost"), "true") << lose;
    }
}

TEST_F(CliAcquire, SilentUnitEndsWithStreamLost) {
    const fs::path csv = m_dir / "slots.csv";
    const CliRun r = RunCli("acquire --sim --silence-after 600 --seconds 8 --csv " + csv.string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(JsonText(r.out, "connection_state"), "\"stream lost\"");
    EXPECT_EQ(JsonText(r.out, "too_many_frames_lost"), "false");
    EXPECT_EQ(JsonInt(r.out, "slots_written"), 600);
}

TEST_F(CliAcquire, MutedUnitFailsTheSetUp) {
    // The summary comes with the error object on stderr.
    const CliRun r =
        RunCli("acquire --sim --mute --seconds 1 --csv " + (m_dir / "x.csv").string(), true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("{\"ok\":false,\"command\":\"acquire\",", 0), 0u) << r.out;
    EXPECT_EQ(JsonText(r.out, "parameters_set"), "false");
    EXPECT_EQ(JsonText(r.out, "unit_answered"), "false");
    EXPECT_EQ(JsonText(r.out, "connection_state"), "\"the unit did not answer the set-up\"");
    EXPECT_EQ(JsonInt(r.out, "g_nGetExamState"), -110);
}

TEST_F(CliAcquire, UsageErrors) {
    const char* cases[] = {
        "acquire --seconds 1 --csv x.csv",
        "acquire --sim --port /dev/null --seconds 1 --csv x.csv",
        "acquire --sim --seconds 0 --csv x.csv",
        "acquire --sim --seconds 1",
        "acquire --rate 80 --port /dev/null --seconds 1 --csv x.csv",
        "acquire --sim --rate 500 --seconds 1 --csv x.csv",
        "qrs",
    };
    for (const char* c : cases) {
        EXPECT_EQ(RunCli(c).status, 2) << c;
    }
}

#ifdef QUORVI_SIM_PATH
// The simulator program on its own: started with a pipe on its standard output, ended by signal.
class SimProgram {
  public:
    explicit SimProgram(const std::string& arguments) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string command = std::string("exec ") + QUORVI_SIM_PATH + " " + arguments;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = ::fdopen(out[0], "r");
        char line[512] = {};
        if (m_out != nullptr && std::fgets(line, sizeof line, m_out) != nullptr) {
            m_firstLine = line;
            while (!m_firstLine.empty() && m_firstLine.back() == '\n') {
                m_firstLine.pop_back();
            }
        }
    }
    ~SimProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out != nullptr) {
            std::fclose(m_out);
        }
    }
    const std::string& FirstLine() const { return m_firstLine; }

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::string m_firstLine;
};

TEST_F(CliAcquire, SerialPortOfTheSimulatorProgram) {
    const fs::path link = m_dir / "ecg-unit";
    SimProgram sim("--pty --link " + link.string() +
                   " --speed 4 --rate 100 --bad-crc 700 "
                   "--max-seconds 30");
    ASSERT_EQ(sim.FirstLine().rfind("pty: /dev/", 0), 0u) << sim.FirstLine();
    ASSERT_TRUE(fs::is_symlink(link));
    const fs::path csv = m_dir / "slots.csv";
    const CliRun r =
        RunCli("acquire --port " + link.string() + " --seconds 3 --csv " + csv.string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(JsonText(r.out, "unit_answered"), "true");
    EXPECT_EQ(JsonInt(r.out, "filled_slots"), 1);  // the frame with the bad checksum
    EXPECT_GT(JsonInt(r.out, "slots_written"), 1000);
    EXPECT_EQ(CountLines(csv), JsonInt(r.out, "slots_written") + 1);
}

TEST_F(CliAcquire, LocalSocketOfTheSimulatorProgram) {
    const fs::path socket = m_dir / "unit.sock";
    SimProgram sim("--listen " + socket.string() + " --max-seconds 30");
    ASSERT_EQ(sim.FirstLine(), "socket: " + socket.string());
    const CliRun r = RunCli("acquire --socket " + socket.string() + " --seconds 2 --csv " +
                            (m_dir / "slots.csv").string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(JsonInt(r.out, "filled_slots"), 0);
    EXPECT_GT(JsonInt(r.out, "slots_written"), 500);
}
#endif

TEST(CliQrs, DetectionsMatchTheSyntheticBeats) {
    const fs::path csv =
        fs::temp_directory_path() / ("quorvi_cli_qrs_" + std::to_string(::getpid()) + ".csv");
    recsim::SignalOptions options;
    options.dHeartRate = 72;
    options.dWanderMv = 0.2;
    options.dMuscleMv = 0.01;
    recsim::CSyntheticEcg ecg(options);
    {
        std::ofstream out(csv);
        out << "I\n";
        for (int i = 0; i < 500 * 40; ++i) {
            out << ecg.Next().anLeads[0] << '\n';
        }
    }
    const CliRun r = RunCli("qrs " + csv.string());
    fs::remove(csv);
    ASSERT_EQ(r.status, 0);
    const auto detections = JsonArray(r.out, "detections");
    const auto rates = JsonArray(r.out, "heart_rates");
    ASSERT_EQ(detections.size(), rates.size());
    ASSERT_GT(detections.size(), 30u);
    const auto& peaks = ecg.RPeaks();
    for (size_t i = 0; i < detections.size(); ++i) {
        // Confirmed 90 detector samples (180 samples) after the beat, never during learning.
        EXPECT_GE(detections[i] + 180, 500 * 8) << "a beat reported during learning";
        long long best = 1 << 30;
        for (int64_t p : peaks) {
            best = std::min(best, std::llabs(p - detections[i]));
        }
        EXPECT_LE(best, 75) << "detection " << detections[i] << " far from every beat";
        if (i > 0) {
            EXPECT_NEAR(rates[i], 72, 1) << i;
        }
    }
    // Every beat after learning is found once.
    size_t expected = 0;
    for (int64_t p : peaks) {
        if (p + 180 >= 500 * 8 + 10 && p + 180 < 500 * 40 - 10) {
            ++expected;
        }
    }
    EXPECT_NEAR(static_cast<double>(detections.size()), static_cast<double>(expected), 1.0);
}

}  // namespace
