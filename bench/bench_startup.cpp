// Start-up time of quorvi-pc: from the process start to its main window shown (the line "main
// window shown" on its error output), beside a minimal Qt Widgets program that shows one window,
// measured alternately in the same run under the offscreen platform. quorvi-pc runs on a fresh
// temporary profile each time, with its message server on a free port.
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
#include <string>
#include <vector>

extern char** environ;

namespace {

// Milliseconds from the spawn to the line, or -1 when it did not come within 30 s.
double TimeToShown(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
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
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    std::string output;
    double ms = -1;
    while (ms < 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(30)) {
            break;
        }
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
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pipeFds[0]);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QUORVI_APP_MESSAGE_PORT", "0", 1);
    ::setenv("QUORVI_SHARE_DIR", QUORVI_SHARE_DIR, 0);
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("quorvi-bench-startup-" + std::to_string(::getpid()));

    std::vector<double> program;
    std::vector<double> minimal;
    for (int i = 0; i < runs; ++i) {
        const std::string profile = (base / std::to_string(i)).string();
        const double a = TimeToShown({QUORVI_APP_PATH, "--profile", profile});
        const double b = TimeToShown({QUORVI_MINIMAL_QT_PATH});
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "run %d: a window did not show\n", i);
            return 1;
        }
        program.push_back(a);
        minimal.push_back(b);
    }
    std::filesystem::remove_all(base);
    const double p = Median(program);
    const double m = Median(minimal);
    std::printf("start-up to the first shown window, median of %d runs (offscreen)\n", runs);
    std::printf("  quorvi-pc (fresh profile)     %8.1f ms  (min %.1f, max %.1f)\n", p,
                *std::min_element(program.begin(), program.end()),
                *std::max_element(program.begin(), program.end()));
    std::printf("  minimal Qt Widgets program    %8.1f ms  (min %.1f, max %.1f)\n", m,
                *std::min_element(minimal.begin(), minimal.end()),
                *std::max_element(minimal.begin(), minimal.end()));
    std::printf("  ratio quorvi-pc / minimal     %8.2f\n", m > 0 ? p / m : 0.0);
    return 0;
}
