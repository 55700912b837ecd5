// Speed of the analysis of one 10-second ECG (milliseconds per ECG), beside the time of the
// driver's own work on the same input: reading the input file's bytes into the interface
// buffer. Input: LUDB record 1 when the shared data are there, else a synthetic ECG.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "quorvi_analysis/analysis.h"

namespace qa = quorvi_analysis;

namespace {

// Returns 5000 frames of eight leads, interleaved by frame, or an empty vector when the file is
// missing or short; main takes empty as the cue for the synthetic signal. A file that fails to
// open reads as zero bytes, so the one size test covers both cases.
std::vector<int16_t> LoadLudb1() {
    const std::filesystem::path dat =
        std::filesystem::path(QUORVI_SHARED_DATA_DIR) / "ludb/data/1.dat";
    std::ifstream in(dat, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 5000u * 24) {
        return {};
    }
    // Gains of record 1 (its header): I, II, V1 ... V6.
    const double gain[8] = {1716, 1206, 1372, 1572, 2259, 2317, 2074, 1457};
    // Source channels 2 to 5 are skipped. Entries pair by index with the gains above, so both
    // arrays must change together.
    const int chan[8] = {0, 1, 6, 7, 8, 9, 10, 11};
    std::vector<int16_t> s(5000 * 8);
    for (int n = 0; n < 5000; ++n) {
        for (int c = 0; c < 8; ++c) {
            // A frame holds 12 two-byte samples, low byte first. For n = 1 and c = 2 the offset is
            // (12 + 6) * 2 = 36.
            const size_t at = (static_cast<size_t>(n) * 12 + chan[c]) * 2;
            const int16_t raw = static_cast<int16_t>(b[at] | (b[at + 1] << 8));
            // Scales to thousandths of the gain's unit, rounding to nearest: a raw 858 on the
            // first lead becomes 500.
            s[n * 8 + c] = static_cast<int16_t>(std::lround(raw * 1000.0 / gain[c]));
        }
    }
    return s;
}

std::vector<int16_t> Synthetic() {
    std::vector<int16_t> s(5000 * 8, 0);
    for (int n = 0; n < 5000; ++n) {
        const double t = std::fmod(n * 2.0, 800.0);  // 75 per minute
        // A triangle from 400 to 490 ms with its peak of 1200 at 445. Samples fall on even
        // milliseconds, so the highest value taken is about 1173, at 444 and 446.
        const double qrs = t > 400 && t < 490 ? 1200.0 * (1 - std::fabs(t - 445) / 45) : 0;
        // Half a sine wave from 580 to 800 ms, reaching 300 at 690.
        const double tw = t > 580 && t < 800 ? 300.0 * std::sin((t - 580) / 220 * M_PI) : 0;
        for (int l = 0; l < 8; ++l) {
            // The factor grows from 0.5 on the first lead to 1.2 on the eighth, so the leads
            // differ only in size.
            s[n * 8 + l] = static_cast<int16_t>((qrs + tw) * (0.5 + 0.1 * l));
        }
    }
    return s;
}

}  // namespace

int main() {
    std::vector<int16_t> samples = LoadLudb1();
    const char* source = "LUDB record 1";
    if (samples.empty()) {
        samples = Synthetic();
        source = "synthetic ECG";
    }
    std::vector<uint8_t> header(qa::kHeaderBytes, 0);
    // Copies three characters without a terminating zero into bytes 102 to 104, so the header must
    // have at least 105 bytes.
    std::memcpy(header.data() + 102, " 51", 3);
    std::vector<int16_t> pace(qa::kPaceValues, 0), meas(qa::kMeasurementValues);
    pace[0] = 1;
    std::vector<int32_t> control(qa::kControlValues, 0);
    control[2] = 1;
    std::vector<uint8_t> text(qa::kTextResultBytes), rep(qa::kRepresentativeBytes);
    // Input and output carry raw pointers into the vectors above, which must not be resized or
    // destroyed before the last run.
    qa::CAnalysisInput in;
    in.pHeader = header.data();
    in.pSamples = samples.data();
    in.pPace = pace.data();
    in.pControl = control.data();
    qa::CAnalysisOutput out;
    out.pText = text.data();
    out.pMeasurements = meas.data();
    out.pRepresentative = rep.data();

    using Clock = std::chrono::steady_clock;
    const int runs = 30;
    int result = 0;
    std::vector<double> ms;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        // Each run reuses the same buffers, and the result printed is that of the last run. The
        // first run is timed too, so warm-up can show in the maximum.
        result = qa::AnalyseEcg(in, out);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Sorting puts the minimum first and the maximum last; with 30 runs the median printed is
    // element 15, the upper of the two middle values.
    std::sort(ms.begin(), ms.end());
    // Baseline: decoding the 80,000 input bytes little-endian into the interface buffer.
    std::vector<uint8_t> bytes(80000);
    // Both sources yield 5000 * 8 = 40000 samples of two bytes, exactly the 80000 copied here.
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    std::vector<int16_t> decoded(40000);
    const auto b0 = Clock::now();
    const int copies = 1000;
    for (int k = 0; k < copies; ++k) {
        for (size_t i = 0; i < decoded.size(); ++i) {
            decoded[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        // Feeds a decoded value back into the input, so each pass depends on the one before and
        // the optimiser cannot fold the repeated passes into one.
        bytes[k % bytes.size()] ^= static_cast<uint8_t>(decoded[k % decoded.size()]);
    }
    // One decoding pass is too short to time well, so the total is divided by the 1000 passes.
    const double copyMs =
        std::chrono::duration<double, std::milli>(Clock::now() - b0).count() / copies;
    std::printf(
        "analysis of one 10-s ECG (%s, result %d): median %.2f ms, min %.2f ms, max %.2f "
        "ms over %d runs\n",
        source, result, ms[ms.size() / 2], ms.front(), ms.back(), runs);
    std::printf("baseline, decoding the input bytes: %.4f ms; analysis / baseline = %.0f\n", copyMs,
                ms[ms.size() / 2] / copyMs);
    return 0;
}
