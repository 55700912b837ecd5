// The acquisition loop's decode path: sample frames decoded and stored per second (frame walk,
// unescaping, CRC-7, slot with derived leads and status word, heart-rate detector), beside a
// plain copy of the same bytes. The unit sends 500 frames per second; the ratio to that is the
// margin the loop has.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "link/online_com.h"
#include "recorder_sim/recorder_sim.h"

namespace {

constexpr int kFrames = 5000;

const std::vector<uint8_t>& StreamBytes() {
    static const std::vector<uint8_t> bytes = []() {
        recsim::SignalOptions options;
        options.dMuscleMv = 0.02;
        recsim::CSyntheticEcg ecg(options);
        std::vector<uint8_t> out;
        for (int i = 0; i < kFrames; ++i) {
            const int number = i % 2048;
            const auto frame = recsim::EncodeUnitFrame(4, static_cast<uint8_t>(number & 0xFF),
                                                       recsim::SampleFrameData(ecg.Next(), number));
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }();
    return bytes;
}

void BM_LoopDecodePath(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = StreamBytes();
    std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords, 0);
    vexacore::online_sig_filters filters{25, 35, 50};
    COnlineCom link(buffer.data(), &filters);
    for (auto _ : state) {
        link.BeginStream();
        benchmark::DoNotOptimize(
            link.WalkReceived(bytes.data(), static_cast<int32_t>(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 500.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopDecodePath);

void BM_PlainCopy(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = StreamBytes();
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainCopy);

// The same two measurements timed side by side, printed as a ratio.
void PrintRatio() {
    const std::vector<uint8_t>& bytes = StreamBytes();
    std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords, 0);
    vexacore::online_sig_filters filters{25, 35, 50};
    COnlineCom link(buffer.data(), &filters);
    std::vector<uint8_t> target(bytes.size());
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 200;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        link.BeginStream();
        link.WalkReceived(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kRounds * 100; ++i) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    const double decode = std::chrono::duration<double>(t1 - t0).count() / kRounds;
    const double copy = std::chrono::duration<double>(t2 - t1).count() / (kRounds * 100);
    std::printf(
        "decode path: %.0f frames/s (%.0f x the unit's 500/s); plain copy: %.0f frames/s; "
        "decode takes %.0f x the time of the copy\n",
        kFrames / decode, kFrames / decode / 500.0, kFrames / copy, decode / copy);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio();
    return 0;
}
