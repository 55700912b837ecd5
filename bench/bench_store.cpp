// Folder store speed: opening a store, adding a patient and changing a patient (each with the
// atomic rewrite of the whole table) in stores of 100, 10,000 and as many patients as the
// patient block holds. Every time is printed beside a plain write-and-sync of the same number
// of bytes in the same folder, measured in the same run (for adds and updates in turn with
// them); the ratio is the figure that counts.
//
// Opening is also printed beside a plain read of the table, and the peak memory of a fresh
// process that opens the largest store and changes one patient beside that of one that only
// starts (the difference is what the store takes).
//
// Usage: bench_store [FOLDER]   (default: a folder under the system's temporary folder)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "vexacore/atomic_file.h"
#include "vexacore/messages.h"
#include "vexacore/patient_base.h"
#include "vexacore/table_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Times of `runs` calls.
std::vector<double> RunTimes(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    return times;
}

// A patient as a clinic enters one: names, identifier, birth date, town, a short comment.
vexacore::PatientData TypicalPatient(int n) {
    vexacore::PatientData p;
    const std::string digits = std::to_string(n);
    vexacore::SetField(p.szLastName, vexacore::FromUtf8("Kowalczyk-" + digits));
    vexacore::SetField(p.szFirstName, vexacore::FromUtf8("Katarzyna " + digits));
    vexacore::SetField(p.szIdNumber, vexacore::FromUtf8("PES" + digits + "0001"));
    vexacore::SetField(p.szCity, u"Wroc\u0142aw");
    vexacore::SetField(p.szStreet, u"ul. D\u0142uga");
    vexacore::SetField(p.szHouseNumber, u"12a");
    vexacore::SetField(p.szPostalCode, u"50-001");
    vexacore::SetField(p.szPhone, u"+48 71 000 00 00");
    vexacore::SetField(p.szAdditionalInfo, u"hypertension, beta blockers");
    p.birthDate = vexacore::ARBaseDate{
        1940 + n % 70, static_cast<int8_t>(1 + n % 12), static_cast<int8_t>(1 + n % 28), {0, 0}};
    p.nHeight = static_cast<int16_t>(150 + n % 50);
    p.nWeight = static_cast<int16_t>(50 + n % 60);
    p.nSex = static_cast<int8_t>(1 + n % 2);
    p.nPatientID = n;
    return p;
}

// Writes a table of `count` typical patients straight into the folder (no per-patient folders),
// in the order of the program's list (as every table the program writes is) or in the order of
// their numbers (as another writer may leave it). Returns the table's size in bytes.
std::size_t MakeStore(const std::filesystem::path& folder, int count, std::vector<uint8_t>& block,
                      bool listOrder = true) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::list<vexacore::PatientData> patients;
    for (int n = 1; n <= count; ++n) {
        patients.push_back(TypicalPatient(n));
    }
    if (listOrder) {
        patients.sort(&vexacore::CPatientDataBase::PatientBefore);
    }
    const int64_t size = vexacore::BuildPatientTable(patients, static_cast<uint32_t>(count),
                                                     block.data(), block.size());
    if (size < 0 || !vexacore::WriteFileAtomically(
                        folder / vexacore::kPatientTableFileName,
                        std::span<const uint8_t>(block.data(), static_cast<std::size_t>(size)))) {
        std::fprintf(stderr, "bench_store: cannot make a store of %d patients\n", count);
        std::exit(1);
    }
    return static_cast<std::size_t>(size);
}

// How many typical patients the block holds (records grow with the digits of the number, so
// the count is searched for).
int LargestCount(std::vector<uint8_t>& block) {
    auto fits = [&block](int count) {
        std::list<vexacore::PatientData> patients;
        for (int n = 1; n <= count; ++n) {
            patients.push_back(TypicalPatient(n));
        }
        return vexacore::BuildPatientTable(patients, 1, block.data(), block.size()) > 0;
    };
    int low = 1;         // fits
    int high = 1 << 17;  // does not fit
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

// The baseline: the same number of bytes written and synced into a plain file, no rename.
void PlainWriteSync(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

// The median and the range of some figures.
struct CFigures {
    double median = 0;
    double min = 0;
    double max = 0;
};

CFigures Figures(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

CFigures RunFigures(int runs, const std::function<void()>& work) {
    return Figures(RunTimes(runs, work));
}

// `runs` calls of work and of the baseline, taken in turn, so that both meet the same load of a
// shared machine: the times of each, and the ratio of each call to the baseline call beside it
// (their median is steadier than the ratio of the two medians when the load changes).
struct CPairFigures {
    CFigures work;
    CFigures baseline;
    CFigures ratio;
};

CPairFigures MeasurePairs(int runs, const std::function<void()>& work,
                          const std::function<void()>& baseline) {
    std::vector<double> workTimes;
    std::vector<double> baseTimes;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        workTimes.push_back(Milliseconds(Clock::now() - start));
        start = Clock::now();
        baseline();
        baseTimes.push_back(Milliseconds(Clock::now() - start));
        ratios.push_back(baseTimes.back() > 0 ? workTimes.back() / baseTimes.back() : 0);
    }
    return {Figures(workTimes), Figures(baseTimes), Figures(ratios)};
}

// For reference only, not the baseline of the ratios: the same bytes put in place as the store
// must, into a new file that is synced, renamed over the old one, and the folder synced.
void AtomicWriteSync(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    vexacore::WriteFileAtomically(path, data);
}

double PlainReadMs(const std::filesystem::path& path, std::size_t bytes, int runs) {
    std::vector<uint8_t> data(bytes);
    return Figures(RunTimes(runs,
                            [&] {
                                const int fd = ::open(path.c_str(), O_RDONLY);
                                std::size_t done = 0;
                                while (done < bytes) {
                                    const ssize_t n = ::read(fd, data.data() + done, bytes - done);
                                    if (n <= 0) {
                                        break;
                                    }
                                    done += static_cast<std::size_t>(n);
                                }
                                ::close(fd);
                            }))
        .median;
}

// The peak resident memory of this process image (VmHWM: it starts afresh at exec, unlike
// ru_maxrss), in KiB.
long PeakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// The child's side of the memory figure: opens the store (or not) and adds one patient, then
// prints its peak resident memory in KiB.
int MemoryChild(const std::string& folder, bool openStore) {
    if (openStore) {
        vexacore::CPatientBaseLocal base(nullptr, false);
        if (base.OpenDB(std::filesystem::path(folder).u16string(), 0) != 1) {
            return 1;
        }
        // The largest store is full: one patient is changed and the table written.
        vexacore::PatientData p;
        base.MoveFirst();
        base.GetCurrent(&p, -1);
        vexacore::SetField(p.szAdditionalInfo, u"changed");
        base.UpdatePatient(&p);
        if (base.UpdateDBFile() != 1) {
            return 1;
        }
    }
    std::printf("%ld\n", PeakKiB());
    return 0;
}

// Peak memory of a fresh copy of this program run with the given arguments, in KiB; -1 when it
// failed.
long ChildPeakKiB(const std::string& mode, const std::filesystem::path& folder) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        ::execl(self.c_str(), self.c_str(), mode.c_str(), folder.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char text[64] = {};
    const ssize_t n = ::read(pipeFds[0], text, sizeof text - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::atol(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::string(argv[1]) == "--peak-open" || std::string(argv[1]) == "--peak-idle")) {
        return MemoryChild(argv[2], std::string(argv[1]) == "--peak-open");
    }
    const std::filesystem::path root =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() /
                       ("quorvi-bench-store-" + std::to_string(::getpid()));
    vexacore::SetTraceCallback(
        [](const std::string& line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); });
    std::vector<uint8_t> block(vexacore::kPatientBlockSize);
    const int largest = LargestCount(block);

    std::printf(
        "folder store: median and range of the runs in ms; baseline = plain write+fsync of the "
        "same bytes in the same folder,\ntaken in turn with each run; ratio = median (range) of "
        "the run-by-run ratios; fastest to fastest = the ratio of the least times, the "
        "steadiest under other load\n");
    std::printf("%-7s %-7s %10s %4s %8s %-17s %8s %-17s\n", "patients", "op", "bytes", "runs",
                "store", "  range", "baseline", "  range");
    for (const int count : {100, 10000, largest}) {
        const std::filesystem::path folder = root / ("store-" + std::to_string(count));
        const std::size_t bytes = MakeStore(folder, count, block);
        // Every sync waits for whatever else the file system's journal holds: on a shared
        // machine single times scatter widely, hence many runs.
        const int runs = 31;
        const std::u16string location = folder.u16string();

        vexacore::CPatientBaseLocal base(block.data(), false);
        MakeStore(folder, count, block, false);
        const auto [openUnsortedMs, openUnsortedMin, openUnsortedMax] =
            RunFigures(runs, [&] { base.OpenDB(location, 0); });
        MakeStore(folder, count, block);
        const auto [openMs, openMin, openMax] = RunFigures(runs, [&] { base.OpenDB(location, 0); });
        const double readMs = PlainReadMs(folder / vexacore::kPatientTableFileName, bytes, runs);

        // Adds run on a table one record short of the block, so that the largest store stays
        // within it: remove one patient first there.
        if (count == largest) {
            vexacore::PatientData last;
            int neighbour = 0;
            for (int i = 0; i < runs; ++i) {
                base.MoveFirst();
                base.GetCurrent(&last, -1);
                base.RemovePatient(&last, &neighbour);
            }
            base.UpdateDBFile();
        }
        int result = 1;
        const std::vector<uint8_t> plainBytes(bytes, 0xA5);
        const std::filesystem::path plainPath = folder / "plain.bin";
        const auto plain = [&] { PlainWriteSync(plainPath, plainBytes); };
        const CPairFigures add = MeasurePairs(
            runs,
            [&] {
                vexacore::PatientData p = TypicalPatient(count + 1);
                base.AddPatient(&p);
                result = std::min(result, base.UpdateDBFile());
            },
            plain);
        const CPairFigures update = MeasurePairs(
            runs,
            [&] {
                vexacore::PatientData p = TypicalPatient(count / 2);
                vexacore::SetField(p.szAdditionalInfo, u"changed");
                base.SetCurrent(p.nPatientID);
                base.UpdatePatient(&p);
                result = std::min(result, base.UpdateDBFile());
            },
            plain);
        const CPairFigures atomic = MeasurePairs(
            runs, [&] { AtomicWriteSync(folder / "atomic.bin", plainBytes); }, plain);
        std::filesystem::remove(plainPath);
        std::filesystem::remove(folder / "atomic.bin");
        if (result != 1) {
            std::fprintf(stderr, "bench_store: a table write failed (%d)\n", result);
            return 1;
        }
        const double writeMs = (add.baseline.median + update.baseline.median) / 2;
        std::printf(
            "%-7d %-7s %10zu %4d %8.3f %8.3f-%-8.3f %8.3f   (to a plain read %.3f ms: "
            "ratio %.1f, goal 20)\n",
            count, "open", bytes, runs, openMs, openMin, openMax, writeMs, readMs, openMs / readMs);
        std::printf(
            "%-7d %-7s %10zu %4d %8.3f %8.3f-%-8.3f %8.3f   (a table in the order of the "
            "numbers, to a plain read: ratio %.1f)\n",
            count, "open", bytes, runs, openUnsortedMs, openUnsortedMin, openUnsortedMax, writeMs,
            openUnsortedMs / readMs);
        const auto printPair = [&](const char* op, const CPairFigures& f, const char* goal) {
            std::printf(
                "%-7d %-7s %10zu %4d %8.3f %8.3f-%-8.3f %8.3f %8.3f-%-8.3f ratio %.2f "
                "(%.2f-%.2f; fastest to fastest %.2f)%s\n",
                count, op, bytes, runs, f.work.median, f.work.min, f.work.max, f.baseline.median,
                f.baseline.min, f.baseline.max, f.ratio.median, f.ratio.min, f.ratio.max,
                f.baseline.min > 0 ? f.work.min / f.baseline.min : 0, goal);
        };
        printPair("add", add, count >= 10000 ? "  goal 2, aim 1.5" : "");
        printPair("update", update, "");
        printPair("atomic", atomic, "  reference: WriteFileAtomically of the same bytes");
        if (count == largest) {
            const long idle = ChildPeakKiB("--peak-idle", folder);
            const long opened = ChildPeakKiB("--peak-open", folder);
            std::printf(
                "%-10d %-8s peak memory of a fresh process: %.1f MiB with the store open "
                "and one patient changed, %.1f MiB without; the store takes %.1f MiB\n",
                base.GetSize(), "memory", opened / 1024.0, idle / 1024.0, (opened - idle) / 1024.0);
        }
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(root);
    return 0;
}
