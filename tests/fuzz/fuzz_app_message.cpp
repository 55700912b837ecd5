// The message server's reader over arbitrary bytes from a peer that then closes: it returns a
// message whose code and body are the bytes sent, or nothing, never a body past its limit.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vexacore/message_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Whatever fits a local socket's buffer at once; longer inputs say nothing more.
    if (size > 16384) {
        return 0;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    if (size > 0 && ::send(fds[1], data, size, 0) != static_cast<ssize_t>(size)) {
        __builtin_trap();
    }
    ::close(fds[1]);
    int16_t code = 0;
    std::vector<uint8_t> body{1, 2, 3};
    const int32_t result = vexacore::ReadApplicationMessage(fds[0], 1000, &code, &body);
    ::close(fds[0]);
    if (result == vexacore::kAppMessageRead) {
        const int32_t length = static_cast<int32_t>(
            static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8) |
            (static_cast<uint32_t>(data[4]) << 16) | (static_cast<uint32_t>(data[5]) << 24));
        if (size < 6 || length < 0 || length > vexacore::WifiSocketData::kMaxBodyBytes ||
            body.size() != static_cast<size_t>(length) || size < 6 + body.size() ||
            code != static_cast<int16_t>(data[0] | (data[1] << 8)) ||
            (length > 0 && std::memcmp(body.data(), data + 6, body.size()) != 0)) {
            __builtin_trap();
        }
    } else if (result == vexacore::kAppMessageDeadline || !body.empty()) {
        __builtin_trap();  // everything was there at once: no wait can run out
    }
    return 0;
}
