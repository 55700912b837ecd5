// Start-up and closing of quorvi-pc beside a minimal Qt Widgets program that shows one window,
// measured alternately in the same run under the offscreen platform.
//
// Start-up: from the process start to its main window shown (the line "main window shown" on
// its error output), on a fresh profile (the first start: the store is created) and on a
// profile whose store holds 10,000 patients (a later start).
// Closing: from the window shown to the end of the process, with --exit-after 0 (the window
// closes as soon as the event loop runs, without the exit question; the steps of the first
// show run before it), no recording and no network store. The minimal program closes its
// window in the same way; its figure is printed for reference, the goal is absolute.
//
// quorvi-pc runs with its message server on a free port.
//
// Each ratio is the median of the run-by-run ratios (each run beside the minimal program's run
// of the same round), printed with its range and with the ratio of the two medians.
//
// Usage: bench_startup [RUNS]   (default 21)
//        bench_startup --make-profile DIR   makes the profile of 10,000 patients in DIR and
//                                           stops (to run or profile the program on it by hand)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "vexacore/atomic_file.h"
#include "vexacore/messages.h"
#include "vexacore/patient_base.h"
#include "vexacore/table_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPatients = 10000;
constexpr double kClosingGoalMs = 300;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct CTimes {
    double shownMs = -1;  // spawn to the line, -1 when it did not come within 30 s
    double closeMs = -1;  // the line to the end of the process, -1 when it did not end
};

// Starts the program and waits for the line; then, when bWaitForEnd, for the process to end on
// its own (at most 30 s), else kills it.
CTimes Run(const std::vector<std::string>& args, bool bWaitForEnd) {
    CTimes times;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return times;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return times;
    }
    std::string output;
    Clock::time_point shown;
    while (times.shownMs < 0 && Clock::now() - start < std::chrono::seconds(30)) {
        pollfd wait{pipeFds[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.find("main window shown") != std::string::npos) {
            shown = Clock::now();
            times.shownMs = Milliseconds(shown - start);
        }
    }
    if (times.shownMs >= 0 && bWaitForEnd) {
        // The process ends when waitpid returns; the error output is drained meanwhile so that
        // the program never blocks on a full pipe.
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        while (Clock::now() - shown < std::chrono::seconds(30)) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                times.closeMs = Milliseconds(Clock::now() - shown);
                pid = 0;
                break;
            }
            pollfd wait{pipeFds[0], POLLIN, 0};
            if (::poll(&wait, 1, 1) > 0) {
                char buffer[4096];
                while (::read(pipeFds[0], buffer, sizeof(buffer)) > 0) {
                }
            }
        }
    }
    if (pid != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(pipeFds[0]);
    return times;
}

// A patient as a clinic enters one.
vexacore::PatientData TypicalPatient(int n) {
    static const char16_t* const aszFirst[] = {u"Anna",  u"Jan",   u"Katarzyna",
                                               u"Piotr", u"Maria", u"Tomasz"};
    static const char16_t* const aszLast[] = {u"Nowak",       u"Kowalski",  u"Wi\u015bniewska",
                                              u"W\u00f3jcik", u"Kowalczyk", u"Kami\u0144ski"};
    vexacore::PatientData p;
    const std::string digits = std::to_string(n);
    vexacore::SetField(p.szLastName,
                       std::u16string(aszLast[n % 6]) + vexacore::FromUtf8(std::to_string(n % 97)));
    vexacore::SetField(p.szFirstName, aszFirst[n % 6]);
    vexacore::SetField(p.szIdNumber, vexacore::FromUtf8("PES" + digits + "0001"));
    vexacore::SetField(p.szCity, u"Wroc\u0142aw");
    vexacore::SetField(p.szStreet, u"ul. D\u0142uga");
    p.birthDate = vexacore::ARBaseDate{
        1940 + n % 70, static_cast<int8_t>(1 + n % 12), static_cast<int8_t>(1 + n % 28), {0, 0}};
    p.nSex = static_cast<int8_t>(1 + n % 2);
    p.nPatientID = n;
    return p;
}

// Replaces the patient table of the store with one of `count` patients, in list order as the
// program writes it.
bool FillStore(const std::filesystem::path& folder, int count) {
    std::list<vexacore::PatientData> patients;
    for (int n = 1; n <= count; ++n) {
        patients.push_back(TypicalPatient(n));
    }
    patients.sort(&vexacore::CPatientDataBase::PatientBefore);
    std::vector<uint8_t> block(vexacore::kPatientBlockSize);
    const int64_t size = vexacore::BuildPatientTable(patients, static_cast<uint32_t>(count),
                                                     block.data(), block.size());
    return size > 0 && vexacore::WriteFileAtomically(
                           folder / vexacore::kPatientTableFileName,
                           std::span<const uint8_t>(block.data(), static_cast<std::size_t>(size)));
}

struct CFigures {
    double median = 0;
    double min = 0;
    double max = 0;
};

CFigures Figures(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return {};
    }
    return {values[values.size() / 2], values.front(), values.back()};
}

void PrintLine(const char* name, const CFigures& f) {
    std::printf("  %-34s %8.1f ms  (min %.1f, max %.1f)\n", name, f.median, f.min, f.max);
}

// The profile of the large store: made by a first start, then its table replaced.
bool MakeLargeProfile(const std::string& profile) {
    if (Run({QUORVI_APP_PATH, "--profile", profile, "--exit-after", "0"}, true).closeMs < 0 ||
        !FillStore(std::filesystem::path(profile) / "data" / "DataBase", kPatients)) {
        std::fprintf(stderr, "bench_startup: cannot make the profile of %d patients\n", kPatients);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QUORVI_APP_MESSAGE_PORT", "0", 1);
    ::setenv("QUORVI_SHARE_DIR", QUORVI_SHARE_DIR, 0);
    if (argc > 2 && std::string(argv[1]) == "--make-profile") {
        return MakeLargeProfile(argv[2]) ? 0 : 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("quorvi-bench-startup-" + std::to_string(::getpid()));
    const std::string large = (base / "large").string();
    if (!MakeLargeProfile(large)) {
        return 1;
    }

    std::vector<double> fresh;
    std::vector<double> full;
    std::vector<double> closing;
    std::vector<double> minimal;
    std::vector<double> minimalClosing;
    // Each run's figure beside the minimal program's of the same round: a shared machine's load
    // changes from round to round, and the median of these ratios follows it.
    std::vector<double> freshRatios;
    std::vector<double> fullRatios;
    for (int i = 0; i < runs; ++i) {
        const std::string profile = (base / std::to_string(i)).string();
        const CTimes a = Run({QUORVI_APP_PATH, "--profile", profile}, false);
        const CTimes b = Run({QUORVI_APP_PATH, "--profile", large, "--exit-after", "0"}, true);
        const CTimes c = Run({QUORVI_MINIMAL_QT_PATH}, true);
        if (a.shownMs < 0 || b.shownMs < 0 || c.shownMs < 0) {
            std::fprintf(stderr, "run %d: a window did not show\n", i);
            return 1;
        }
        if (b.closeMs < 0 || c.closeMs < 0) {
            std::fprintf(stderr, "run %d: a program did not end within 30 s\n", i);
            return 1;
        }
        fresh.push_back(a.shownMs);
        full.push_back(b.shownMs);
        closing.push_back(b.closeMs);
        minimal.push_back(c.shownMs);
        minimalClosing.push_back(c.closeMs);
        freshRatios.push_back(a.shownMs / c.shownMs);
        fullRatios.push_back(b.shownMs / c.shownMs);
    }
    std::filesystem::remove_all(base);

    const CFigures m = Figures(minimal);
    const CFigures f = Figures(fresh);
    const CFigures l = Figures(full);
    const CFigures c = Figures(closing);
    std::printf("start-up to the first shown window, median of %d runs (offscreen)\n", runs);
    PrintLine("quorvi-pc, fresh profile", f);
    PrintLine("quorvi-pc, store of 10,000 patients", l);
    PrintLine("minimal Qt Widgets program", m);
    const CFigures fr = Figures(freshRatios);
    const CFigures lr = Figures(fullRatios);
    std::printf(
        "  fresh profile / minimal:        ratio %.2f  (range %.2f-%.2f; of the medians %.2f)\n",
        fr.median, fr.min, fr.max, m.median > 0 ? f.median / m.median : 0);
    std::printf(
        "  10,000 patients / minimal:      ratio %.2f  (range %.2f-%.2f; of the medians %.2f; "
        "goal 2)\n",
        lr.median, lr.min, lr.max, m.median > 0 ? l.median / m.median : 0);
    std::printf("  fastest to fastest: fresh %.2f, 10,000 patients %.2f\n",
                m.min > 0 ? f.min / m.min : 0, m.min > 0 ? l.min / m.min : 0);
    std::printf("closing: window shown to the end of the process, median of %d runs\n", runs);
    PrintLine("quorvi-pc, store of 10,000 patients", c);
    PrintLine("minimal Qt Widgets program", Figures(minimalClosing));
    std::printf("  closing / %.0f ms goal:          ratio %.2f\n", kClosingGoalMs,
                c.median / kClosingGoalMs);
    return 0;
}
