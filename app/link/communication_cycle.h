// The communication thread's body: opens the link when a connection is asked for, polls the unit
// while the online view is closed, sets the unit's parameters when the view opens, runs the
// acquisition loop, closes the link and waits for the next request, until the link ends
// (g_nAppExit). GUI-free; the acquisition service runs it on a thread of its own.
#pragma once

#include <functional>
#include <memory>

#include "link/byte_stream.h"
#include "link/online_com.h"

// Waits of the cycle; the defaults are the program's.
struct CCycleTiming {
    int nViewPollMs = 300;     // while the online view is closed, between presence queries
    int nRequestPollMs = 100;  // while waiting for the next connection request
    int nMaxMissedQueries = 5;
};

class CCommunicationCycle {
  public:
    // Opens the transport for one connection: a stream, or nullptr when it cannot be opened
    // (state -101). Called on the communication thread.
    using COpenStream = std::function<std::unique_ptr<CByteStream>()>;

    CCommunicationCycle(COnlineCom& link, COpenStream open, CCycleTiming timing = {});

    // StartOnlineTransmision: returns once g_nAppExit is set; g_nCOMBusy is 0 then.
    void StartOnlineTransmision();

  private:
    void Sleep(int ms) const;
    void OnlineCycle(int32_t transport);
    void CloseLink(int32_t transport);

    COnlineCom& m_link;
    CLinkFlags& m_flags;
    COpenStream m_open;
    CCycleTiming m_timing;
    std::unique_ptr<CByteStream> m_pStream;
};
