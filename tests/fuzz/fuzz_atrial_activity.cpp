// Fuzz target: the atrial activity (QRST cancellation, residual spectrum, mean-cycle fit) on
// arbitrary leads, fiducial points, dominant flags and QRS sides, as a damaged signal or a
// failed delineation could hand them over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_value_reader.h"
#include "quorvi_analysis/interpretation.h"

using namespace quorvi_analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzValueReader r(data, size);
    constexpr int kSamples = 5000;
    const int leads = 1 + r.Byte() % 4;
    // Each lead: a repeated pattern of up to the whole 5,000 values, so that short inputs still
    // give periodic signals (the locked-flutter path) and the seeds whole recordings.
    std::vector<std::vector<float>> signal(static_cast<size_t>(leads));
    for (auto& lead : signal) {
        const int low = r.Byte();
        const int period = 1 + (low | (r.Byte() << 8)) % kSamples;
        std::vector<float> pattern(static_cast<size_t>(period));
        for (float& v : pattern) {
            v = static_cast<float>(r.Int16());
        }
        lead.resize(kSamples);
        for (int k = 0; k < kSamples; ++k) {
            lead[static_cast<size_t>(k)] = pattern[static_cast<size_t>(k % period)];
        }
    }
    CAtrialInput in;
    for (const auto& lead : signal) {
        in.m_leads.push_back(lead.data());
    }
    in.m_nSamples = kSamples;
    // Fiducial points: a start and steps (possibly zero or backwards), a few out of range.
    int at = r.Int16();
    const int beats = r.Byte() % 40;
    for (int b = 0; b < beats; ++b) {
        in.m_fiducials.push_back(at);
        at += r.Int16() % 700;
    }
    if (r.Byte() & 1) {
        for (int b = 0; b < beats; ++b) {
            in.m_dominant.push_back((r.Byte() & 3) != 0);
        }
    }
    if (r.Byte() & 1) {
        in.m_nQrsBeforeMs = r.Int16();
        in.m_nQrsAfterMs = r.Int16();
    }
    const CAtrialActivity a = MeasureAtrialActivity(in);
    if (a.m_nLockedRatio < 0 || a.m_nLockedRatio > 4 || a.m_nRate < 0) {
        __builtin_trap();
    }
    return 0;
}
