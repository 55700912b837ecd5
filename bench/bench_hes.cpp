// Long records and the filter bank, measured.
//
// 1. A 24-hour HES file (43,200,000 samples, about 690 MB) is written to a temporary folder,
//    opened, and screens of 10 s are asked for at 300 random positions: each needs a new
//    300-second window. The median time per window is shown beside reading the same 2.4 MB
//    with a plain pread (each window followed by one plain read at another random position,
//    both with the file in the page cache), then the means of a pass of 300 windows and of a
//    pass of the plain reads of the same windows, and a first pass of plain reads for reference.
// 2. The peak resident memory of a process that opens and browses the file, for a 20-minute
//    and for the 24-hour file: the viewer holds one window, so the two must be about equal.
// 3. The filter bank's frames per second with the default filters, beside the bank with every
//    stage off (the cost of the frame loop alone) and the 500 frames per second of real time.
//
// Usage: bench_hes [--hours H] [--keep DIR]. The files are deleted at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "vexacore/filters.h"
#include "vexacore/hes_file.h"
#include "vexacore/long_record.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool WriteRecord(const std::filesystem::path& path, int64_t samples) {
    uint8_t header[vexacore::kHesHeaderSize] = {};
    vexacore::ExamData exam;
    exam.nAmplitudeMultiplier = 500;
    vexacore::ecg_scp_data scp;
    vexacore::DateTimeParts today;
    today.year = 2026;
    today.month = 1;
    vexacore::BuildHesHeader(nullptr, header, 0, &exam, &scp, today, 0);
    vexacore::CHesFileWriter writer;
    if (writer.Create(path, header) != 1) {
        return false;
    }
    const int block = 32768;  // 512 KB per write: the writer holds no more than this
    std::vector<int16_t> frames(static_cast<std::size_t>(block) * 8);
    for (int64_t start = 0; start < samples; start += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, samples - start));
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(start + i) / 500.0;
            const auto v = static_cast<int16_t>(1000 * std::sin(2 * M_PI * 1.2 * t));
            for (int lead = 0; lead < 8; ++lead) {
                frames[static_cast<std::size_t>(i) * 8 + lead] = static_cast<int16_t>(v + lead);
            }
        }
        if (writer.AppendFrames(frames.data(), n) != 1) {
            return false;
        }
    }
    return writer.Finish() == 1;
}

struct Spread {
    double median = 0, low = 0, high = 0;  // low and high: the 10th and 90th percentiles
};

Spread SpreadOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return {times[n / 2], times[n / 10], times[n - 1 - n / 10]};
}

// The child: browse the file at random positions, print figures on one line. Each window is
// timed on its own, and after each a plain pread of a window at another random position (so
// that neither finds the other's bytes in the processor's caches): the figures are medians.
int Browse(const char* file, bool timings) {
    vexacore::CLongMData data;
    vexacore::ExamData exam;
    exam.nExamID = 1;
    vexacore::ecg_scp_data scp;
    if (data.OpenHesFile(file, &exam, &scp, nullptr, 0, nullptr) != 1) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    const int64_t total = data.TotalLength();
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int64_t> pick(0, std::max<int64_t>(total - 10000, 0));
    constexpr int kPositions = 300;
    std::vector<int64_t> positions(kPositions), others(kPositions);
    for (int i = 0; i < kPositions; ++i) {
        positions[i] = pick(random);
        others[i] = pick(random);
    }
    // The plain read of the same bytes: the window a position needs, by pread.
    std::vector<uint8_t> buffer(vexacore::CLongMData::kWindowBufferBytes);
    const int fd = ::open(file, O_RDONLY);
    auto plainRead = [&](int64_t p) {
        int64_t start = std::max<int64_t>(p + 5000 - 100000, 0);
        if (start + vexacore::CLongMData::kWindowLength - 1 >= total) {
            start = std::max<int64_t>(total - vexacore::CLongMData::kWindowLength, 0);
        }
        const int64_t bytes = std::min<int64_t>((total - start) * 8, 2400000);
        const auto t0 = Clock::now();
        if (::pread(fd, buffer.data(), static_cast<std::size_t>(bytes), 1024 + (start / 2) * 16) <
            0) {
            std::perror("pread");
        }
        return Seconds(t0, Clock::now());
    };
    double plainCold = 0;
    for (int i = 0; i < 100; ++i) {
        plainCold += plainRead(others[i]) / 100;
    }
    int64_t checksum = 0;
    std::vector<double> windowTimes, plainTimes;
    for (int i = 0; i < kPositions; ++i) {
        const auto t0 = Clock::now();
        if (data.SetScreenData(static_cast<int>(positions[i]), 10000, &exam, nullptr) != 1) {
            std::fprintf(stderr, "window at %lld failed\n", static_cast<long long>(positions[i]));
            return 1;
        }
        windowTimes.push_back(Seconds(t0, Clock::now()));
        checksum += data.Group()->leads[vexacore::kChannelaVF]->samples[100];
        plainTimes.push_back(plainRead(others[i]));
    }
    // The same figures measured pass by pass, as a user's run through the record would: all
    // windows one after another, then the plain reads of the same windows one after another.
    const auto t0 = Clock::now();
    for (int i = 0; i < kPositions; ++i) {
        if (data.SetScreenData(static_cast<int>(others[i]), 10000, &exam, nullptr) != 1) {
            std::fprintf(stderr, "window at %lld failed\n", static_cast<long long>(others[i]));
            return 1;
        }
        checksum += data.Group()->leads[vexacore::kChannelaVF]->samples[100];
    }
    const double windowPass = Seconds(t0, Clock::now()) / kPositions;
    double plainPass = 0;
    for (int i = 0; i < kPositions; ++i) {
        plainPass += plainRead(others[i]) / kPositions;
    }
    ::close(fd);
    const Spread window = SpreadOf(windowTimes);
    const Spread plain = SpreadOf(plainTimes);
    if (timings) {
        std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %ld %lld\n", window.median,
                    window.low, window.high, plain.median, plain.low, plain.high, plainCold,
                    windowPass, plainPass, PeakRssKb(), static_cast<long long>(checksum));
    } else {
        std::printf("0 0 0 0 0 0 0 0 0 %ld %lld\n", PeakRssKb(), static_cast<long long>(checksum));
    }
    return 0;
}

struct BrowseResult {
    Spread window, plain;
    double plainCold = 0;
    double windowPass = 0, plainPass = 0;  // means of a pass of each
    long peakKb = 0;
    bool ok = false;
};

BrowseResult RunChild(const std::filesystem::path& file) {
    BrowseResult result;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --browse '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    long long checksum = 0;
    result.ok =
        std::fscanf(pipe, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %ld %lld", &result.window.median,
                    &result.window.low, &result.window.high, &result.plain.median,
                    &result.plain.low, &result.plain.high, &result.plainCold, &result.windowPass,
                    &result.plainPass, &result.peakKb, &checksum) == 11;
    result.ok = ::pclose(pipe) == 0 && result.ok;
    return result;
}

void FilterBench() {
    std::vector<int16_t> signal(5000 * 12);
    for (int t = 0; t < 5000; ++t) {
        for (int c = 0; c < 12; ++c) {
            signal[t * 12 + c] =
                static_cast<int16_t>(2000 * std::sin(2 * M_PI * 1.2 * t / 500.0 + c) +
                                     300 * std::sin(2 * M_PI * 50.0 * t / 500.0));
        }
    }
    auto run = [&](const vexacore::online_sig_filters* settings, int frames) {
        vexacore::CEegFilters bank(settings);
        int64_t sum = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            sum += bank.FilterSignal(&signal[(i % 5000) * 12])[3];
        }
        const double s = Seconds(t0, Clock::now());
        if (sum == 42) {
            std::printf(" ");
        }
        return frames / s;
    };
    const vexacore::online_sig_filters defaults = vexacore::DefaultFilterSettings();
    const vexacore::online_sig_filters off{};
    const int frames = 2000000;
    const double full = run(&defaults, frames);
    const double none = run(&off, frames);
    std::printf(
        "filter bank (isoline 0.25 Hz, low-pass 35 Hz, mains 50 Hz), %d frames of 12 "
        "channels:\n",
        frames);
    std::printf("  %12.0f frames/s   (%.0f x real time at 500 frames/s)\n", full, full / 500);
    std::printf("  %12.0f frames/s with every stage off (the frame loop alone), ratio %.2f\n", none,
                none / full);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--browse") == 0) {
        return Browse(argv[2], true);
    }
    double hours = 24;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--hours") == 0) {
            hours = std::atof(argv[i + 1]);
        }
    }
    FilterBench();

    char pattern[] = "/tmp/bench-hes-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const auto small = dir / "twenty-minutes.hes";
    const auto large = dir / "long.hes";
    const auto samples = static_cast<int64_t>(hours * 3600 * 500);
    auto t0 = Clock::now();
    const bool written = WriteRecord(small, 600000) && WriteRecord(large, samples);
    const double writeSeconds = Seconds(t0, Clock::now());
    if (!written) {
        std::fprintf(stderr, "cannot write the records in %s\n", dir.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    const double mb = static_cast<double>(std::filesystem::file_size(large)) / 1e6;
    std::printf(
        "\nlong record: %.1f h, %lld samples, %.1f MB, written with the small one in "
        "%.1f s (%.0f MB/s)\n",
        hours, static_cast<long long>(samples), mb, writeSeconds, (mb + 9.6) / writeSeconds);

    const BrowseResult shortRun = RunChild(small);
    const BrowseResult longRun = RunChild(large);
    std::filesystem::remove_all(dir);
    if (!shortRun.ok || !longRun.ok) {
        std::fprintf(stderr, "browsing failed\n");
        return 1;
    }
    std::printf(
        "300 random 10-second screens, each a new 300-second window of 2.4 MB (median per "
        "window, 10th-90th percentile in brackets):\n");
    std::printf(
        "  CLongMData::SetScreenData  %8.3f ms (%.3f-%.3f) per window (read, split, derive)\n",
        longRun.window.median * 1e3, longRun.window.low * 1e3, longRun.window.high * 1e3);
    std::printf(
        "  plain pread, same bytes    %8.3f ms (%.3f-%.3f) per window (page cache), ratio %.2f\n",
        longRun.plain.median * 1e3, longRun.plain.low * 1e3, longRun.plain.high * 1e3,
        longRun.window.median / longRun.plain.median);
    std::printf(
        "  in passes: %.3f ms per window, plain pread %.3f ms, ratio %.2f (a pass of all\n"
        "             windows, then one of the plain reads; the mean per window)\n",
        longRun.windowPass * 1e3, longRun.plainPass * 1e3, longRun.windowPass / longRun.plainPass);
    std::printf("  plain pread, first pass    %8.3f ms per window (mean of 100)\n",
                longRun.plainCold * 1e3);
    std::printf("  20-minute file             %8.3f ms per window\n", shortRun.window.median * 1e3);
    std::printf("peak resident memory of the browsing process:\n");
    std::printf("  20-minute file (9.6 MB)  %8ld KB\n", shortRun.peakKb);
    std::printf("  %.0f-hour file (%.0f MB)  %8ld KB   ratio %.3f (1.0 = independent of length)\n",
                hours, mb, longRun.peakKb,
                static_cast<double>(longRun.peakKb) / static_cast<double>(shortRun.peakKb));
    return 0;
}
