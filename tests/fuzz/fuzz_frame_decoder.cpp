// Fuzz target: the recorder frame codec over arbitrary received bytes, walked the way the
// acquisition loop walks its receive buffer (decode, and on a bad frame step on to the next
// delimiter); the data of every decoded frame sent through the PC's encoder (which must stay in
// its bounds); then the loop's own walk that stores the samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/frame_codec.h"
#include "link/online_com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords, 0);
    static vexacore::online_sig_filters filters{25, 35, 50};
    static COnlineCom link(buffer.data(), &filters);
    if (size > 200000) {
        return 0;
    }
    const auto total = static_cast<int32_t>(size);
    uint8_t body[kMaxFrameBody];
    int32_t pos = 0;
    while (pos < total) {
        const int32_t start = pos;
        int32_t type = -1;
        int32_t bodySize = -1;
        int32_t number = -1;
        const int32_t result = DecodeFrame(data, total, &pos, body, &bodySize, &type, &number);
        if (pos < start || pos > total || bodySize < 0 || bodySize > kMaxFrameBody) {
            std::abort();
        }
        if (result > 0 && (result != type || number < 0 || number > 2047 || bodySize < 3)) {
            std::abort();
        }
        if (result > 0 && bodySize >= 3 && bodySize - 2 <= kMaxFramePayload) {
            uint8_t frame[kMaxFrameSize];
            const int32_t n = EncodeFrame(body[0], body[1], body + 2, bodySize - 3, frame);
            if (n < 5 || n > kMaxFrameSize || frame[0] != kFrameDelimiter ||
                frame[n - 1] != kFrameDelimiter) {
                std::abort();
            }
        }
        if (result == kFrameSkip) {
            ++pos;
            while (pos < total && data[pos] != kFrameDelimiter) {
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
