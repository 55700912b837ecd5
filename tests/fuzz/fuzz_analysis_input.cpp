// The analysis core on arbitrary input: the bytes become the 5000 x 8 samples, the pacemaker
// block and the header's age field (missing bytes are zero). Any input must end in a result
// code with all outputs written, without a crash or a long run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quorvi_analysis/analysis.h"

namespace qa = quorvi_analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<int16_t> samples(static_cast<size_t>(qa::kInputSamples) * qa::kInputLeads);
    static std::vector<int16_t> pace(qa::kPaceValues);
    static std::vector<uint8_t> header(qa::kHeaderBytes);
    static std::vector<int32_t> control(qa::kControlValues);
    static std::vector<int16_t> table(qa::kTextTableValues);
    static std::vector<uint8_t> text(qa::kTextResultBytes);
    static std::vector<int16_t> meas(qa::kMeasurementValues);
    static std::vector<uint8_t> rep(qa::kRepresentativeBytes);

    // The pacemaker block and the age come first, so short inputs reach them.
    size_t at = 0;
    auto next16 = [&]() -> int16_t {
        if (at + 2 > size) {
            at = size;
            return 0;
        }
        const int16_t v = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    };
    for (int16_t& v : pace) {
        v = next16();
    }
    std::memset(header.data(), 0, header.size());
    for (int k = 102; k < 105; ++k) {
        header[k] = at < size ? data[at++] : ' ';
    }
    header[104] = header[104] == ' ' ? '7' : header[104];
    // Short inputs repeat to fill the samples, so that they carry some rhythm.
    const size_t rest = size - at;
    for (size_t k = 0; k < samples.size(); ++k) {
        if (rest < 2) {
            samples[k] = 0;
            continue;
        }
        const size_t i = at + (2 * k) % (rest - rest % 2);
        samples[k] = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
    }
    for (size_t k = 0; k < table.size(); ++k) {
        table[k] = k < pace.size() ? pace[k] : 0;  // a damaged text table too
    }
    control[2] = 1;
    qa::CAnalysisInput in;
    in.pHeader = header.data();
    in.pSamples = samples.data();
    in.pPace = pace.data();
    in.pControl = control.data();
    in.pTextTable = table.data();
    qa::CAnalysisOutput out;
    out.pText = text.data();
    out.pMeasurements = meas.data();
    out.pRepresentative = rep.data();
    const int result = qa::AnalyseEcg(in, out);
    if (result < 0 || qa::SectionStart(meas.data(), 20) < 0) {
        __builtin_trap();
    }
    return 0;
}
