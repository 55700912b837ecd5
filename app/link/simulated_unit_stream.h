// The simulated ECG unit in-process: a socket pair whose far end the simulator serves on a
// thread of its own. The link sees an ordinary socket stream; the demo and the tests get a unit
// without hardware.
#pragma once

#include <memory>
#include <thread>

#include "link/socket_stream.h"
#include "recorder_sim/recorder_sim.h"

class CSimulatedUnitStream : public CSocketStream {
  public:
    // Starts the simulator on its thread; nullptr when the socket pair cannot be made.
    static std::unique_ptr<CSimulatedUnitStream> Start(const recsim::SimOptions& options,
                                                       const recsim::FaultOptions& faults,
                                                       std::unique_ptr<recsim::CEcgSource> source);
    // Stops the simulator, joins its thread and closes both ends.
    ~CSimulatedUnitStream() override;

    // The simulator (its statistics; the samples it sent once it has stopped).
    const recsim::CRecorderSim& Sim() const { return *m_pSim; }
    // Stops the simulator and waits for its thread (the link end stays open).
    void StopUnit();

  private:
    CSimulatedUnitStream(int own, int peer, std::unique_ptr<recsim::CRecorderSim> sim);

    int m_nPeer;
    std::unique_ptr<recsim::CRecorderSim> m_pSim;
    std::thread m_thread;
};
