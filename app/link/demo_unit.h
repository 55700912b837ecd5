// The simulated ECG unit of the demo: served on the master side of a pseudo-terminal on a thread
// of its own, so that the program reaches it through its real serial path. The settings list
// its slave side as a port named "Simulated ECG unit".
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "recorder_sim/recorder_sim.h"

class CDemoUnit {
  public:
    static constexpr char kDescription[] = "Simulated ECG unit";

    CDemoUnit() = default;
    ~CDemoUnit();
    CDemoUnit(const CDemoUnit&) = delete;
    CDemoUnit& operator=(const CDemoUnit&) = delete;

    // Opens the pseudo-terminal and starts the unit (a sinus rhythm at 72 per minute with a
    // little noise). 1, or 0 when no pseudo-terminal can be had.
    int Start();
    void Stop();
    // The serial port to open: the pseudo-terminal's slave side.
    const std::string& PortPath() const { return m_pty.SlavePath(); }
    bool Running() const { return m_thread.joinable(); }
    // What the unit has been asked and has sent so far.
    const recsim::SimStats& Stats() const { return m_pSim->Stats(); }

  private:
    recsim::CPseudoTerminal m_pty;
    std::unique_ptr<recsim::CRecorderSim> m_pSim;
    std::thread m_thread;
};
