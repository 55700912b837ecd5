/*
 * Runs a simulated unit on its own thread at one end of a socket pair, while the inherited socket
 * stream serves the link at the other.
 */
#include "link/simulated_unit_stream.h"

#include "vexacore/socket_io.h"

std::unique_ptr<CSimulatedUnitStream> CSimulatedUnitStream::Start(
    const recsim::SimOptions& options, const recsim::FaultOptions& faults,
    std::unique_ptr<recsim::CEcgSource> source) {
    int fds[2] = {-1, -1};
    if (source == nullptr || vexacore::SocketPair(fds) != 1) {
        return nullptr;
    }
    auto sim = std::make_unique<recsim::CRecorderSim>(options, faults, std::move(source));
    return std::unique_ptr<CSimulatedUnitStream>(
        new CSimulatedUnitStream(fds[0], fds[1], std::move(sim)));
}

CSimulatedUnitStream::CSimulatedUnitStream(int own, int peer,
                                           std::unique_ptr<recsim::CRecorderSim> sim)
    : CSocketStream(own), m_nPeer(peer), m_pSim(std::move(sim)) {
    // Started in the body, once m_nPeer and m_pSim are set, because Serve needs both.
    m_thread = std::thread([this]() { m_pSim->Serve(m_nPeer); });
}

void CSimulatedUnitStream::StopUnit() {
    if (m_thread.joinable()) {
        m_pSim->Stop();
        m_thread.join();
    }
}

CSimulatedUnitStream::~CSimulatedUnitStream() {
    // The thread is joined before the sockets close, so Serve never runs on a closed descriptor.
    StopUnit();
    Close();
    vexacore::SocketClose(m_nPeer);
}
