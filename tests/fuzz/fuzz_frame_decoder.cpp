// Fuzz target: the recorder frame decoder over arbitrary received bytes, walked the way the
// acquisition loop walks its receive buffer (decode, and on a bad frame step on to the next
// delimiter), then through the loop's own walk that stores the samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "records/online_com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords, 0);
    static online_sig_filters filters{25, 35, 50};
    static COnlineCom link(buffer.data(), &filters);
    if (size > 200000) {
        return 0;
    }
    const auto total = static_cast<int32_t>(size);
    int32_t pos = 0;
    while (pos < total) {
        const int32_t start = pos;
        int32_t type = -1;
        int32_t bodySize = -1;
        int32_t number = -1;
        const int32_t result = link.GetDataPacket(data, total, &pos, &type, &bodySize, &number);
        if (pos < start || pos > total || bodySize < 0 || bodySize > COnlineCom::kMaxBody) {
            std::abort();
        }
        if (result > 0 && (result != type || number < 0 || number > 2047 || bodySize < 3)) {
            std::abort();
        }
        if (result == 0) {
            ++pos;
            while (pos < total && data[pos] != 0x80) {
                ++pos;
            }
        }
    }
    // The loop's own walk: samples stored, gaps filled, the position kept inside the buffer.
    link.BeginStream();
    const int32_t start = link.WalkReceived(data, total);
    const int32_t position = link.RoundBufferPosition();
    if (start < 0 || start > total || position < 0 || position >= COnlineCom::kRoundBufferWords ||
        position % COnlineCom::kSlotWords != 0) {
        std::abort();
    }
    return 0;
}
