// The command-line tool's batch work, measured as a user runs it (processes, files in the page
// cache), beside a plain baseline of the same run:
//
// 1. `quorvi-cli scp samples` of a 10-second (a resting examination) and a 60-second SCP-ECG
//    file and `quorvi-cli hes samples` of a
//    300-second window of a long record, each printing its table to /dev/null, beside `cat` of
//    the same table (saved once) to /dev/null: the ratio is the price of decoding and printing.
// 2. `quorvi-cli hes write` from a CSV of 10 minutes and of one hour: the time beside `cat` of
//    the CSV, and the peak resident memory of the writer for both (1.0 = independent of the
//    CSV's length: the input is streamed).
//
// Usage: bench_cli [--cli PATH] (another quorvi-cli to measure, e.g. an older build).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;  // the median of the runs
    double fastest = 0;
    double slowest = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs argv once with its standard output to `out`: the wall time, or a negative one when it
// could not start or failed; peakKb is raised to the run's peak resident memory.
double SpawnOnce(const std::vector<std::string>& argv, const char* out, long* peakKb) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    *peakKb = std::max(*peakKb, usage.ru_maxrss);
    return s;
}

Run Summarise(std::vector<double> times, long peakKb) {
    Run run;
    if (times.empty()) {
        return run;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    run.seconds = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    run.fastest = times.front();
    run.slowest = times.back();
    run.peakKb = peakKb;
    run.ok = true;
    return run;
}

// Runs argv `repeats` times: the median, fastest and slowest.
Run Spawn(const std::vector<std::string>& argv, const char* out, int repeats) {
    std::vector<double> times;
    long peakKb = 0;
    for (int r = 0; r < repeats; ++r) {
        const double s = SpawnOnce(argv, out, &peakKb);
        if (s < 0) {
            return {};
        }
        times.push_back(s);
    }
    return Summarise(times, peakKb);
}

// Runs `ours` and its baseline in turn, `repeats` times each, so that whatever else the machine
// is doing weighs on both alike.
std::pair<Run, Run> SpawnPair(const std::vector<std::string>& ours,
                              const std::vector<std::string>& baseline, const char* out,
                              int repeats) {
    std::vector<double> oursTimes, baselineTimes;
    long oursKb = 0, baselineKb = 0;
    for (int r = 0; r < repeats; ++r) {
        const double a = SpawnOnce(ours, out, &oursKb);
        const double b = SpawnOnce(baseline, out, &baselineKb);
        if (a < 0 || b < 0) {
            return {};
        }
        oursTimes.push_back(a);
        baselineTimes.push_back(b);
    }
    return {Summarise(oursTimes, oursKb), Summarise(baselineTimes, baselineKb)};
}

// Eight leads of a sine-like signal with a little of everything, `rows` rows.
void WriteCsv(const std::filesystem::path& path, long rows) {
    std::ofstream out(path);
    out << "I,II,V1,V2,V3,V4,V5,V6\n";
    std::string line;
    for (long i = 0; i < rows; ++i) {
        line.clear();
        const double t = static_cast<double>(i) / 500.0;
        for (int lead = 0; lead < 8; ++lead) {
            if (lead > 0) {
                line += ',';
            }
            line += std::to_string(static_cast<int>(900 * std::sin(2 * M_PI * 1.1 * t + lead)) +
                                   static_cast<int>(i % 7) - 3);
        }
        line += '\n';
        out << line;
    }
}

void Report(const char* what, const std::pair<Run, Run>& runs) {
    const Run& ours = runs.first;
    const Run& cat = runs.second;
    if (!ours.ok || !cat.ok) {
        std::printf("  %-34s failed\n", what);
        return;
    }
    std::printf(
        "  %-34s %7.2f ms (%.2f-%.2f)   cat of the same bytes %6.2f ms (%.2f-%.2f)   "
        "ratio %.2f\n",
        what, ours.seconds * 1e3, ours.fastest * 1e3, ours.slowest * 1e3, cat.seconds * 1e3,
        cat.fastest * 1e3, cat.slowest * 1e3, ours.seconds / cat.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string cli = std::filesystem::path(std::filesystem::read_symlink("/proc/self/exe"))
                          .parent_path()
                          .parent_path() /
                      "tools" / "quorvi-cli" / "quorvi-cli";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0) {
            cli = argv[i + 1];
        }
    }
    char pattern[] = "/tmp/bench-cli-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    auto path = [&](const char* name) { return (dir / name).string(); };
    std::printf("quorvi-cli: %s\n", cli.c_str());

    // The inputs, made by the tool itself.
    WriteCsv(path("ten-seconds.csv"), 5000);
    WriteCsv(path("one-minute.csv"), 30000);
    WriteCsv(path("ten-minutes.csv"), 300000);
    WriteCsv(path("one-hour.csv"), 1800000);
    const Run madeScp =
        Spawn({cli, "scp", "write", path("minute.scp"), "--from-csv", path("one-minute.csv")},
              "/dev/null", 1);
    const Run madeHes =
        Spawn({cli, "hes", "write", path("ten.hes"), "--from-csv", path("ten-minutes.csv")},
              "/dev/null", 1);
    const Run madeShortScp =
        Spawn({cli, "scp", "write", path("ten.scp"), "--from-csv", path("ten-seconds.csv")},
              "/dev/null", 1);
    if (!madeScp.ok || !madeHes.ok || !madeShortScp.ok) {
        std::fprintf(stderr, "cannot make the input files in %s\n", dir.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }

    std::printf(
        "sample tables printed to /dev/null (median of 31 runs, fastest-slowest in brackets, "
        "each run beside one of the baseline; process start included):\n");
    const std::vector<std::string> shortScpSamples = {cli, "scp", "samples", path("ten.scp")};
    const std::vector<std::string> scpSamples = {cli, "scp", "samples", path("minute.scp")};
    const std::vector<std::string> hesSamples = {cli,      "hes",    "samples", path("ten.hes"),
                                                 "--from", "100000", "--to",    "400000"};
    Spawn(shortScpSamples, path("short-scp-table.csv").c_str(), 1);
    Spawn(scpSamples, path("scp-table.csv").c_str(), 1);
    Spawn(hesSamples, path("hes-table.csv").c_str(), 1);
    const auto shortScp =
        SpawnPair(shortScpSamples, {"cat", path("short-scp-table.csv")}, "/dev/null", 31);
    const auto scp = SpawnPair(scpSamples, {"cat", path("scp-table.csv")}, "/dev/null", 31);
    const auto hes = SpawnPair(hesSamples, {"cat", path("hes-table.csv")}, "/dev/null", 31);
    Report("scp samples, 10 s (5,000 rows)", shortScp);
    Report("scp samples, 60 s (30,000 rows)", scp);
    Report("hes samples, 300 s (150,000 rows)", hes);

    std::printf("hes write from a CSV (median of 5 runs, each beside one of the baseline):\n");
    const auto shortWrite =
        SpawnPair({cli, "hes", "write", path("w1.hes"), "--from-csv", path("ten-minutes.csv")},
                  {"cat", path("ten-minutes.csv")}, "/dev/null", 5);
    const auto longWrite =
        SpawnPair({cli, "hes", "write", path("w2.hes"), "--from-csv", path("one-hour.csv")},
                  {"cat", path("one-hour.csv")}, "/dev/null", 5);
    Report("hes write, 10 min", shortWrite);
    Report("hes write, 1 h", longWrite);
    if (shortWrite.first.ok && longWrite.first.ok) {
        std::printf(
            "  peak resident memory: 10 min %ld KB, 1 h %ld KB, ratio %.2f "
            "(1.0 = independent of the CSV's length)\n",
            shortWrite.first.peakKb, longWrite.first.peakKb,
            static_cast<double>(longWrite.first.peakKb) /
                static_cast<double>(shortWrite.first.peakKb));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
