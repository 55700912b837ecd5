// Fuzz target: the simulated unit reading arbitrary bytes from the PC's side (its frame parser and
// command handling), over a socket pair closed behind the bytes.
#include <cstddef>
#include <cstdint>

#include "recorder_sim/recorder_sim.h"
#include "vexacore/socket_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) {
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
    recsim::SimOptions options;
    options.dSpeed = 50.0;
    options.nMaxFrames = 50;
    options.dMaxSeconds = 0.2;
    recsim::CRecorderSim sim(options, {}, nullptr);
    sim.Serve(fds[1]);
    vexacore::SocketClose(fds[0]);
    vexacore::SocketClose(fds[1]);
    return 0;
}
