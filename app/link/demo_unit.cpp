#include "link/demo_unit.h"

CDemoUnit::~CDemoUnit() {
    Stop();
}

int CDemoUnit::Start() {
    if (Running()) {
        return 1;
    }
    if (m_pty.Open() != 1) {
        return 0;
    }
    // The slave stays open on this side, so the master sees no hang-up between connections.
    m_pty.HoldSlave();
    recsim::SimOptions options;
    options.dMaxSeconds = 1e9;  // as long as the program runs
    recsim::SignalOptions signal;
    signal.dHeartRate = 72;
    signal.dMuscleMv = 0.01;
    signal.dWanderMv = 0.05;
    m_pSim = std::make_unique<recsim::CRecorderSim>(
        options, recsim::FaultOptions{}, std::make_unique<recsim::CSyntheticEcg>(signal));
    m_thread = std::thread([this]() { m_pSim->Serve(m_pty.MasterFd()); });
    return 1;
}

void CDemoUnit::Stop() {
    if (m_thread.joinable()) {
        m_pSim->Stop();
        m_thread.join();
    }
}
