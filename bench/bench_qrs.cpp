// The heart-rate detector: samples per second, and accuracy on the MIT-BIH Arrhythmia Database
// (resampled to 500 per second and fed as lead I is fed by the acquisition loop), scored beat by
// beat against the reference annotations with a 150 ms window, beside the published figures of
// the classic adaptive-threshold detectors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "mitdb_reader.h"
#include "vexacore/qrs_detection.h"

namespace {

// Beat times in seconds, as the acquisition loop would find them from a 500-per-second lead in
// units of 0.5 microvolt.
std::vector<double> Detect(const std::vector<int>& units500) {
    // The detector keeps its state between calls, so each record starts from a reset; otherwise
    // the end of one record would influence the first beats of the next.
    vexacore::QRSDetectionResetState();
    std::vector<double> beats;
    int decimation = 0;
    int64_t calls = 0;
    for (int value : units500) {
        // The first call takes sample 2 and, as the counter restarts at 1 and not 0, the following
        // calls take samples 4, 6, 8 and so on. The detector thus sees 250 samples per second, and
        // call c holds sample 2c + 2.
        if (++decimation < 3) {
            continue;
        }
        decimation = 1;
        const int64_t call = calls++;
        // Dividing by 10 turns units of 0.5 microvolt into units of 5, truncated toward zero.
        const int delay = vexacore::QRSDetection(value / 10, 0);
        if (delay != 0) {
            // A nonzero result says how many calls ago the beat was, so the call is mapped back to
            // its 500-per-second sample. For call 300 and delay 50 that is sample 2 * 250 + 2 =
            // 502, or 1.004 s.
            beats.push_back(static_cast<double>(2 * (call - delay) + 2) / 500.0);
        }
    }
    return beats;
}

std::vector<int> ResampleTo500(const mitdb::Record& r) {
    const double step = r.dRate / 500.0;
    // Counting from size - 1 keeps k + 1 inside the signal in the loop below. With 361 samples at
    // 360 per second the step is 0.72 and n is 500; the last x is 359.28, which reads samples 359
    // and 360.
    const auto n = static_cast<size_t>(static_cast<double>(r.signal0.size() - 1) / step);
    std::vector<int> out(n);
    const double scale = 2000.0 / r.nGain;  // units of 0.5 microvolt per ADC unit
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) * step;
        const auto k = static_cast<size_t>(x);
        const double f = x - static_cast<double>(k);
        // Linear interpolation between the two neighbours, then the ADC zero level is taken off.
        // Output 1 at step 0.72 is 0.28 of sample 0 plus 0.72 of sample 1.
        const double v = (1 - f) * r.signal0[k] + f * r.signal0[k + 1] - r.nZero;
        // Clamping before rounding holds the result in the range of a 16-bit sample.
        out[i] = static_cast<int>(std::lround(std::clamp(v * scale, -32768.0, 32767.0)));
    }
    return out;
}

// Matched reference beats, missed reference beats and unmatched detections. Sensitivity is tp /
// (tp + fn), positive predictivity tp / (tp + fp).
struct Score {
    int64_t tp = 0;
    int64_t fn = 0;
    int64_t fp = 0;
};

// Beats after the detector's learning time (10 s) are scored; a detection within 150 ms of a
// reference beat matches it, each at most once.
Score Compare(const std::vector<double>& reference, const std::vector<double>& detected) {
    constexpr double kWindow = 0.150;
    constexpr double kStart = 10.0;
    Score s;
    size_t j = 0;
    std::vector<bool> used(detected.size(), false);
    for (double beat : reference) {
        if (beat < kStart) {
            continue;
        }
        // Both lists must be in ascending time order: a detection too early for this beat is then
        // too early for all later ones, so j never moves back.
        while (j < detected.size() && detected[j] < beat - kWindow) {
            ++j;
        }
        size_t best = detected.size();
        double bestDistance = kWindow + 1;
        for (size_t k = j; k < detected.size() && detected[k] <= beat + kWindow; ++k) {
            const double d = std::fabs(detected[k] - beat);
            // The nearest free detection wins, and the earlier one on a tie. For a beat at 12.00
            // with detections at 11.90 and 12.05, the second is taken and the first stays free.
            if (!used[k] && d <= kWindow && d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        if (best < detected.size()) {
            used[best] = true;
            ++s.tp;
        } else {
            ++s.fn;
        }
    }
    for (size_t k = 0; k < detected.size(); ++k) {
        // An unmatched detection just after 10 s may belong to a reference beat just before it,
        // which was not scored, so false positives count only from 10.15 s.
        if (!used[k] && detected[k] >= kStart + kWindow) {
            ++s.fp;
        }
    }
    return s;
}

void Accuracy() {
    const std::filesystem::path dir = std::filesystem::path(QUORVI_SHARED_DATA_DIR) / "mitdb";
    if (!std::filesystem::exists(dir)) {
        std::printf("MIT-BIH records not found in %s: accuracy skipped\n", dir.c_str());
        return;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".hea") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Directory iteration has no fixed order; sorting keeps the table the same from run to run.
    std::sort(names.begin(), names.end());
    std::printf(
        "Detector accuracy on MIT-BIH (signal 0 resampled 360 -> 500 per second, fed as "
        "lead I; beats from 10 s on; 150 ms window)\n");
    std::printf("%-6s %8s %6s %6s %8s %8s\n", "record", "beats", "FN", "FP", "Se %", "+P %");
    Score total;
    for (const std::string& name : names) {
        mitdb::Record record;
        std::string error;
        std::vector<mitdb::Annotation> annotations;
        if (!mitdb::ReadRecord((dir / name).string(), &record, &error) ||
            !mitdb::ReadAnnotations((dir / (name + ".atr")).string(), &annotations, &error)) {
            // An unreadable record is reported and adds nothing to the totals.
            std::printf("%-6s skipped: %s\n", name.c_str(), error.c_str());
            continue;
        }
        std::vector<double> reference;
        for (const auto& a : annotations) {
            if (mitdb::IsBeat(a.nCode)) {
                // Annotation positions count samples at the record's own rate; seconds make them
                // comparable with the times from Detect.
                reference.push_back(static_cast<double>(a.nSample) / record.dRate);
            }
        }
        const Score s = Compare(reference, Detect(ResampleTo500(record)));
        total.tp += s.tp;
        total.fn += s.fn;
        total.fp += s.fp;
        std::printf("%-6s %8lld %6lld %6lld %8.2f %8.2f\n", name.c_str(),
                    static_cast<long long>(s.tp + s.fn), static_cast<long long>(s.fn),
                    static_cast<long long>(s.fp), 100.0 * s.tp / std::max<int64_t>(1, s.tp + s.fn),
                    100.0 * s.tp / std::max<int64_t>(1, s.tp + s.fp));
    }
    // The totals pool the beats of all scored records, so long records weigh more than in a mean
    // of the percentages. The max with 1 prints 0.00 instead of dividing by zero.
    std::printf("%-6s %8lld %6lld %6lld %8.2f %8.2f\n", "total",
                static_cast<long long>(total.tp + total.fn), static_cast<long long>(total.fn),
                static_cast<long long>(total.fp),
                100.0 * total.tp / std::max<int64_t>(1, total.tp + total.fn),
                100.0 * total.tp / std::max<int64_t>(1, total.tp + total.fp));
    std::printf(
        "Published figures of the classic adaptive-threshold detectors on the same "
        "database (their own scoring rules):\n"
        "  Pan and Tompkins (1985)       Se 99.75 %%  +P 99.54 %%\n"
        "  Hamilton and Tompkins (1986)  Se 99.69 %%  +P 99.77 %%\n\n");
}

void BM_QrsDetection(benchmark::State& state) {
    std::vector<int> signal(250 * 60);
    for (size_t i = 0; i < signal.size(); ++i) {
        // One minute at 250 per second: a triangular pulse of 7 samples peaking at 200, repeated
        // every 200 samples (0.8 s, 75 a minute), over a repeatable ripple from -5 to 5. The
        // length is a whole number of periods, so the rhythm runs on evenly when the signal is
        // replayed.
        signal[i] = (i % 200 < 7)
                        ? static_cast<int>(200 * (3 - std::abs(static_cast<int>(i % 200) - 3)) / 3)
                        : static_cast<int>((i * 7919) % 11) - 5;
    }
    // Reset once, outside the timed loop; the state then carries over from pass to pass.
    vexacore::QRSDetectionResetState();
    for (auto _ : state) {
        int sum = 0;
        for (int v : signal) {
            sum += vexacore::QRSDetection(v, 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal.size()));
    // Seconds of signal processed per second of run time: a pass covers 60 s, so a pass of 1 ms
    // would show 60,000.
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(signal.size()) / 250.0,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QrsDetection);

}  // namespace

int main(int argc, char** argv) {
    // Runs before the benchmark library reads its arguments, so the table is printed whatever
    // benchmarks are selected.
    Accuracy();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
