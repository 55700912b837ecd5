// SCP-ECG speed: writing and reading a 10-second examination, and reading each sample file,
// beside the baselines of the same run: a plain copy of the same bytes, and biosig's reader
// (save2gdf, run as a process) on the same file next to our command-line reader run the same
// way. Prints figures and ratios; never fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vexacore/atomic_file.h"
#include "vexacore/checksums.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"

// Handed to posix_spawn in Run, so that the started programs get this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Median time of `runs` calls of f, in microseconds.
template <typename F>
double Median(int runs, F&& f) {
    // Needs at least one run. With an even count the upper of the two middle times is returned:
    // index 25 of 50. Whatever f writes through its captures stays after the last run, which main
    // relies on for the image and the file.
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        t.push_back(Microseconds(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Runs a program with its output thrown away; false when it could not run or failed.
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        // The pointers borrow the strings of argv, which outlive the call; the cast only suits the
        // signature of posix_spawn.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // The argument list must end with a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child only, so this program's own output is untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program;
    // FindOnPath supplies it for biosig. Failure comes back as the return value.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    // Waiting here makes a time taken around Run cover the whole life of the process, and also
    // reaps it.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Tries the PATH entries in order and returns the first executable match, or an empty string,
// which main takes as "biosig not installed".
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon yield one last empty entry; an empty entry leaves the bare
    // name, which is looked up in the current directory.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) {
            return p.string();
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

int main(int /*argc*/, char** argv) {
    // The process id in the name keeps simultaneous runs out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quorvi_bench_scp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    // A 10-second recording in the acquisition ring.
    std::vector<int16_t> ring(vexacore::kScpRingLength, 0);
    // 5000 frames of 13 values, 10 s at 500 per second. The first 8 values of a frame are sines of
    // rising frequency, the last is 0x80 and the four between stay 0. The highest index is 4999 *
    // 13 + 12 = 64999, so the ring must hold at least 65,000 values.
    for (int i = 0; i < 5000; ++i) {
        for (int k = 0; k < 8; ++k) {
            ring[static_cast<std::size_t>(i) * 13 + static_cast<std::size_t>(k)] =
                static_cast<int16_t>(std::lround(2000 * std::sin(i * 0.01 * (k + 1))));
        }
        ring[static_cast<std::size_t>(i) * 13 + 12] = 0x80;
    }
    vexacore::PatientData patient;
    vexacore::SetField(patient.szLastName, u"Bench");
    vexacore::ExamData exam;
    exam.examDate = {2024, 1, 2, {0, 0}};
    const auto path = dir / "ecgdata.scp";
    vexacore::ecg_scp_data scp;
    std::vector<uint8_t> image;
    // Every run starts from a fresh copy of the exam, since AddSection1 gets a pointer to it that
    // is not const. Finish comes before the bytes are taken, and the image of the last run serves
    // the baselines and the in-memory parse below.
    const double build = Median(50, [&] {
        vexacore::ExamData e = exam;
        vexacore::ScpFileData w(vexacore::kScpWriterCapacity);
        w.AddSection0();
        w.AddSection1(&patient, &e, 0, 0, 2024, 1);
        w.AddSection3(8, 4, 5000, nullptr);
        w.AddSection6(500, 2000, 0, 10000, ring.data(), 0);
        w.Finish();
        image.assign(w.Data(), w.Data() + w.FileLength());
    });
    // Leaves the file at path, which the read timings further down open; this step must stay ahead
    // of them.
    const double save = Median(20, [&] {
        vexacore::ExamData e = exam;
        vexacore::ScpRecordingInput in;
        in.exam = &e;
        in.patient = &patient;
        in.scp = &scp;
        in.ring = ring.data();
        in.durationMs = 10000;
        // scp is shared by all runs, so its spike list is emptied to give each write the same
        // start.
        scp.globalMeasurements.spikes.clear();
        vexacore::WriteRecordingScpFile(path, in);
    });
    const double plainWrite =
        Median(20, [&] { vexacore::WriteFileAtomically(dir / "copy.bin", image); });
    uint16_t crcSink = 0;
    const double crc = Median(50, [&] {
        // The captured variable keeps the CRC result in use, and its low bit goes into the
        // printout, so the work is not optimised away. The bit shows only as an empty string or a
        // space.
        crcSink =
            static_cast<uint16_t>(crcSink ^ vexacore::crypto_crc16_ymodem(
                                                image.data(), static_cast<uint32_t>(image.size())));
    });
    std::vector<uint8_t> copy;
    // From the second run on, copy already has the capacity, so the median shows the copying
    // without an allocation.
    const double plainCopy = Median(50, [&] { copy = image; });

    vexacore::CLeadStorage leads(150000);
    // The reader works on the group of leads, so leads is declared first and destroyed after it.
    vexacore::CEcgScpData reader(leads.Group());
    vexacore::ExamData readExam;
    const double read = Median(50, [&] { reader.ReadScpFile(path, &readExam, &scp); });
    // The same reader on bytes already in memory; the gap to the figure above is the cost of
    // getting the file.
    const double parse =
        Median(50, [&] { reader.ReadScpBytes(image.data(), image.size(), &readExam, &scp); });
    std::vector<uint8_t> raw;
    const double plainRead = Median(50, [&] { vexacore::ReadFileBytes(path, raw); });

    std::printf("10-second examination, %zu bytes\n", image.size());
    std::printf(
        "  build in memory        %9.1f us   (plain copy of the bytes %7.1f us, ratio %.1f)\n",
        build, plainCopy, build / plainCopy);
    std::printf(
        "  write file (AddExam)   %9.1f us   (atomic write of the bytes %7.1f us, ratio %.2f)\n",
        save, plainWrite, save / plainWrite);
    std::printf(
        "  read file              %9.1f us   (plain read of the bytes %7.1f us, ratio %.2f)\n",
        read, plainRead, read / plainRead);
    std::printf("  parse bytes in memory  %9.1f us\n", parse);
    std::printf(
        "  one CRC pass over the file %5.1f us (writing and reading each take two: the\n"
        "  file CRC and section 6's)%s\n",
        crc, (crcSink & 1) != 0 ? "" : " ");

    // The sample files: in-process read time, and both readers as processes.
    const std::filesystem::path samples =
        std::filesystem::path(QUORVI_SHARED_DATA_DIR) / "scp-samples";
    const std::string biosig = FindOnPath("save2gdf");
    // The command-line reader is found relative to this program: from X/bench/bench_scp two levels
    // up is X, giving X/tools/quorvi-cli/quorvi-cli.
    const std::filesystem::path cli =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
        "quorvi-cli" / "quorvi-cli";
    (void)argv;
    // Without the sample folder only this second table is left out.
    if (!std::filesystem::exists(samples)) {
        std::printf("no sample files in %s\n", samples.c_str());
    } else {
        std::printf(
            "\nsample files (median of runs; process times include starting the program)\n");
        std::printf("  %-38s %9s %12s %12s %7s\n", "file", "read us", "ours proc us", "biosig us",
                    "ratio");
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(samples)) {
            const auto ext = e.path().extension().string();
            if (ext == ".scp" || ext == ".SCP") {
                files.push_back(e.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            // Holds the result of the last run; anything but 1 marks the line as refused, though
            // its times are still printed.
            int result = 0;
            const double ours =
                Median(20, [&] { result = reader.ReadScpFile(f, &readExam, &scp); });
            // A program that is not there leaves its time at NAN, which carries into the ratio, so
            // the line prints nan instead of a false figure.
            double oursProc = NAN;
            double theirs = NAN;
            if (std::filesystem::exists(cli)) {
                oursProc = Median(7, [&] { Run({cli.string(), "scp", "samples", f.string()}); });
            }
            if (!biosig.empty()) {
                theirs = Median(7, [&] { Run({biosig, "-CSV", f.string(), "/dev/null"}); });
            }
            // A ratio above 1 means our reader was faster: 12,000 us against 8,000 us gives 1.50.
            std::printf("  %-38s %9.1f %12.0f %12.0f %7.2f%s\n", f.filename().c_str(), ours,
                        oursProc, theirs, theirs / oursProc, result == 1 ? "" : "  (refused)");
        }
        std::printf(
            "  ours proc: quorvi-cli scp samples; biosig: save2gdf -CSV; both decode every\n"
            "  sample and print it as CSV. ratio = biosig's time / ours\n");
    }
    // Removes the recording and the baseline copy together with their folder.
    std::filesystem::remove_all(dir);
    return 0;
}
