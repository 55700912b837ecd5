// One recorder link with everything it needs to run: the round buffer, the current filter
// settings, the link object and the communication thread that runs the connection cycle over
// it. Standard C++ only: the acquisition service wraps it for the windows, the command-line tool
// uses it as it stands, so both record through the same code.
#pragma once

#include <memory>
#include <thread>

#include "link/communication_cycle.h"
#include "link/online_com.h"
#include "link/round_buffer.h"

class CAcquisitionCore {
  public:
    using COpenStream = CCommunicationCycle::COpenStream;

    // open: makes the transport for each connection, called on the communication thread.
    explicit CAcquisitionCore(COpenStream open);
    // Stops the communication thread and waits for it.
    ~CAcquisitionCore();
    CAcquisitionCore(const CAcquisitionCore&) = delete;
    CAcquisitionCore& operator=(const CAcquisitionCore&) = delete;

    void SetTiming(const CLinkTiming& link, const CCycleTiming& cycle);

    // Starts the communication thread (once); it opens the link at once.
    void Start();
    // Ends the cycle (g_nAppExit) and joins the thread; the link is closed.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The online view opens and asks for a connection.
    void RequestConnection();
    // The online view closes: the loop ends, the unit is polled until the next request.
    void CloseOnlineView();
    // The connection settings changed: drop the link and rebuild it.
    void RequestReset();
    // A connection test: g_nTestConnResult tells the answer once g_nTestConn is 0 again.
    void RequestConnectionTest();
    // New filter settings for the unit (g_nChangeFilters 3 once the unit has taken them).
    void RequestFilterChange(const vexacore::online_sig_filters& filters);
    // Every flag of the link back to 0 and a new heart-rate detector (the thread must not run).
    void ResetFlags();

    COnlineCom& Link() { return m_link; }
    const COnlineCom& Link() const { return m_link; }
    CLinkFlags& Flags() { return m_link.Flags(); }
    const int16_t* SignalBuffer() const { return m_buffer.Data(); }
    int32_t RoundBufferPosition() const { return m_link.RoundBufferPosition(); }
    int32_t HeartRate() const { return m_link.HeartRate(); }
    int32_t ConnectionState() const { return m_link.Flags().g_nGetExamState.load(); }
    // The filter settings last asked for.
    vexacore::online_sig_filters Filters() const { return m_filters; }

  private:
    CRoundBuffer m_buffer;
    vexacore::online_sig_filters m_filters{25, 35, 50};
    COnlineCom m_link;
    COpenStream m_open;
    CCycleTiming m_cycleTiming;
    std::thread m_thread;
};
