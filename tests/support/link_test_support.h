// Helpers for tests of the recorder link: a link object over one end of a socket pair, the flags
// put back to the state of an open online view, and unit frames built by the simulator's encoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "recorder_sim/recorder_sim.h"
#include "records/online_com.h"
#include "records/shared_flags.h"
#include "vexacore/qrs_detection.h"
#include "vexacore/socket_io.h"

namespace linktest {

inline void ResetFlags() {
    g_nAppExit.store(0);
    g_nShowOnline.store(1);
    g_nResetConn.store(0);
    g_nChangeFilters.store(0);
    g_nBreakSave.store(0);
    g_nGetExamState.store(0);
    g_bShowInop.store(0);
    QRSDetectionResetState();
}

// A sample frame as the unit sends it.
inline std::vector<uint8_t> SampleFrame(int number, const recsim::Sample& sample,
                                        bool badChecksum = false) {
    return recsim::EncodeUnitFrame(4, static_cast<uint8_t>(number & 0xFF),
                                   recsim::SampleFrameData(sample, number), badChecksum);
}

inline recsim::Sample MakeSample(int16_t lead1, int16_t lead2, uint8_t off = 0, bool rOff = false) {
    recsim::Sample s;
    s.anLeads[0] = lead1;
    s.anLeads[1] = lead2;
    for (int i = 2; i < 8; ++i) {
        s.anLeads[i] = static_cast<int16_t>(lead1 + i);
    }
    s.nElectrodesOff = off;
    s.bRightOff = rOff;
    return s;
}

// The link over a socket pair: the test holds the unit's end.
struct SocketLink {
    std::vector<int16_t> buffer = std::vector<int16_t>(COnlineCom::kRoundBufferWords, -1);
    online_sig_filters filters{25, 35, 50};
    std::unique_ptr<COnlineCom> link = std::make_unique<COnlineCom>(buffer.data(), &filters);
    int fds[2] = {-1, -1};

    SocketLink() {
        vexacore::SocketPair(fds);
        link->AttachSocket(fds[0]);
        link->SetTransport(0);
    }
    ~SocketLink() {
        vexacore::SocketClose(fds[0]);
        vexacore::SocketClose(fds[1]);
    }
    int UnitFd() const { return fds[1]; }

    void SendFromUnit(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const int n = vexacore::SocketSend(fds[1], bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // Everything the PC has sent so far (waits briefly for it).
    std::vector<uint8_t> ReceivedByUnit(int waitMs = 50) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        std::vector<uint8_t> out;
        uint8_t chunk[4096];
        for (;;) {
            const int n = vexacore::SocketRecv(fds[1], chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }
};

// Waits until pred() holds or timeoutMs passed; returns pred().
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

}  // namespace linktest
