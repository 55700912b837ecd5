// The acquisition loop's decode path: sample frames decoded and stored per second (frame walk,
// unescaping, CRC-7, slot with derived leads and status word, heart-rate detector), beside a
// plain copy of the same bytes. The unit sends 500 frames per second; the ratio to that is the
// margin the loop has.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "recorder_sim/recorder_sim.h"
#include "records/online_com.h"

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
    online_sig_filters filters{25, 35, 50};
    COnlineCom link(buffer.data(), &filters);
    link.SetTransport(0);  // no socket: acknowledgements go nowhere
    for (auto _ : state) {
        link.BeginStream();
        benchmark::DoNotOptimize(link.WalkReceived(bytes.data(), static_cast<int32_t>(bytes.size())));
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

}  // namespace

BENCHMARK_MAIN();
