// Helpers for tests of the recorder link: a link object over one end of a socket pair, its flags
// put back to the state of an open online view, and unit frames built by the simulator's encoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "link/online_com.h"
#include "link/socket_stream.h"
#include "recorder_sim/recorder_sim.h"

namespace linktest {

// The link's flags and detector as new, with the online view open.
inline void ResetFlags(COnlineCom& link) {
    link.ResetFlags();
    link.Flags().g_nShowOnline.store(1);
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
    vexacore::online_sig_filters filters{25, 35, 50};
    std::unique_ptr<COnlineCom> link = std::make_unique<COnlineCom>(buffer.data(), &filters);
    std::unique_ptr<CSocketPairStream> stream = CSocketPairStream::Create();

    SocketLink() { link->AttachStream(stream.get()); }
    int UnitFd() const { return stream->PeerFd(); }
    CLinkFlags& Flags() const { return link->Flags(); }

    void SendFromUnit(const std::vector<uint8_t>& bytes) const {
        stream->SendFromPeer(bytes.data(), bytes.size());
    }
    // Everything the PC has sent so far (waits briefly for it).
    std::vector<uint8_t> ReceivedByUnit(int waitMs = 50) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        const std::string bytes = stream->DrainPeer();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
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

namespace linktest {

// The frames the PC sent, decoded: type and payload (sequence byte and CRC removed).
struct PcFrame {
    uint8_t type;
    std::vector<uint8_t> payload;
};

inline std::vector<PcFrame> SplitPcFrames(const std::vector<uint8_t>& bytes) {
    std::vector<PcFrame> frames;
    std::vector<uint8_t> body;
    auto finish = [&]() {
        if (body.size() >= 3) {
            frames.push_back({body[0], std::vector<uint8_t>(body.begin() + 2, body.end() - 1)});
        }
        body.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x80) {
            finish();
        } else if (bytes[i] == 0x81 && i + 1 < bytes.size() && bytes[i + 1] == 0x81) {
            body.push_back(0x80);
            ++i;
        } else {
            body.push_back(bytes[i]);
        }
    }
    return frames;
}

inline int CountFrames(const std::vector<PcFrame>& frames, uint8_t type, uint8_t first) {
    int n = 0;
    for (const PcFrame& f : frames) {
        if (f.type == type && !f.payload.empty() && f.payload[0] == first) {
            ++n;
        }
    }
    return n;
}

// Runs MainLoop over a socket pair on its own thread; the test plays the unit with raw bytes.
class ScriptedLoop {
  public:
    explicit ScriptedLoop(CLinkTiming timing = {1, 1000, 60}) {
        ResetFlags(*m_link.link);
        m_link.link->SetTiming(timing);
    }
    ~ScriptedLoop() { Finish(); }

    SocketLink& Link() { return m_link; }

    // Starts the loop after queuing the unit's 8-byte answer to the start command.
    void Start() {
        m_link.SendFromUnit(recsim::EncodeUnitFrame(1, 0, {47, 0, 0}));
        m_thread = std::thread([this]() { m_link.link->MainLoop(0); });
    }
    // Waits until the write position reaches words (or 5 s), then closes the view.
    bool WaitForPosition(int32_t words) {
        return WaitFor([&]() { return m_link.link->RoundBufferPosition() >= words; }, 5000);
    }
    void Finish() {
        if (m_thread.joinable()) {
            m_link.Flags().g_nShowOnline.store(0);
            // The unit's answer to the stop command, so that the loop need not wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_link.SendFromUnit(recsim::EncodeUnitFrame(1, 0, {48, 0, 0}));
            m_thread.join();
            m_sent = m_link.ReceivedByUnit(0);
        }
    }
    const std::vector<uint8_t>& SentByPc() const { return m_sent; }
    const int16_t* Slot(int index) const {
        return m_link.buffer.data() + index * COnlineCom::kSlotWords;
    }

  private:
    SocketLink m_link;
    std::thread m_thread;
    std::vector<uint8_t> m_sent;
};

}  // namespace linktest

namespace linktest {

// The simulated unit served on a thread of its own over one file descriptor.
class SimThread {
  public:
    SimThread(const recsim::SimOptions& options, const recsim::FaultOptions& faults,
              const recsim::SignalOptions& signal = {})
        : m_sim(options, faults, std::make_unique<recsim::CSyntheticEcg>(signal)) {}
    ~SimThread() { Stop(); }
    void Start(int fd) {
        m_thread = std::thread([this, fd]() { m_result = m_sim.Serve(fd); });
    }
    void Stop() {
        if (m_thread.joinable()) {
            m_sim.Stop();
            m_thread.join();
        }
    }
    recsim::CRecorderSim& Sim() { return m_sim; }

  private:
    recsim::CRecorderSim m_sim;
    std::thread m_thread;
    int m_result = -1;
};

// Fast-than-real-time loop timing for streams of minutes in seconds.
inline CLinkTiming FastTiming() {
    return CLinkTiming{2, 20000, 400};
}

// Runs MainLoop on a thread until the unit has sent `frames` frames and the write position has
// caught up with them (or timeoutMs), then closes the view as the online view's closing would.
inline void RunLoopUntil(COnlineCom& link, int transport, recsim::CRecorderSim& sim, int64_t frames,
                         int timeoutMs) {
    std::thread loop([&]() { link.MainLoop(transport); });
    const int32_t words =
        static_cast<int32_t>((frames * COnlineCom::kSlotWords) % COnlineCom::kRoundBufferWords);
    WaitFor([&]() { return sim.Stats().nFramesGenerated.load() >= frames; }, timeoutMs);
    WaitFor([&]() { return link.RoundBufferPosition() == words; }, 3000);
    link.Flags().g_nShowOnline.store(0);
    loop.join();
}

}  // namespace linktest
