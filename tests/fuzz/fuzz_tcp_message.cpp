// Fuzz target: one TCP message read by ReadPacketData3 from arbitrary bytes arriving on a socket
// pair (the sender closes after the bytes, so every read ends quickly).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexacore/socket_io.h"
#include "vexacore/tcp_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) {
        return 0;
    }
    int fds[2];
    if (vexacore::SocketPair(fds) != 1) {
        return 0;
    }
    size_t done = 0;
    while (done < size) {
        const int n = vexacore::SocketSend(fds[0], data + done, size - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    vexacore::SocketShutdown(fds[0]);

    // A guard behind the reader's area shows any write past its end.
    constexpr int32_t kArea = 1024;
    static char area[kArea + 64];
    std::memset(area + kArea, 0x5A, 64);
    int16_t code = 0;
    int32_t length = -1;
    for (int message = 0; message < 4; ++message) {
        const int32_t result =
            vexacore::ReadPacketData3(fds[1], area, kArea, &code, &length, nullptr, 20);
        if (result == 1 && (length < 0 || length > kArea)) {
            std::abort();
        }
        if (result != 1) {
            break;
        }
    }
    for (int i = 0; i < 64; ++i) {
        if (area[kArea + i] != 0x5A) {
            std::abort();
        }
    }
    vexacore::SocketClose(fds[0]);
    vexacore::SocketClose(fds[1]);
    return 0;
}
