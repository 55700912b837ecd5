// The flags through which the communication thread, the windows and the recorder meet, held by
// the link they belong to (each acquisition has its own set, so two acquisitions in one process,
// or a test, never share them). Each is one atomic 32-bit integer with one writer at a time,
// polled by the other side; there are no locks between these threads. The names are the
// system's own.
#pragma once

#include <atomic>
#include <cstdint>

struct CLinkFlags {
    std::atomic<int32_t> g_nAppExit{0};         // non-zero: the link is ending; leave every wait
    std::atomic<int32_t> g_nShowOnline{0};      // 1 while the online view is open
    std::atomic<int32_t> g_nResetConn{0};       // 1: settings changed, rebuild the link
    std::atomic<int32_t> g_nChangeFilters{0};   // filter hand-shake: 1 asked, 2 sent, 3 confirmed
    std::atomic<int32_t> g_nGetExamState{0};    // connection state (10 streaming, -900 lost ...)
    std::atomic<int32_t> g_bShowInop{0};        // 1: the last sample reports an electrode off
    std::atomic<int32_t> g_nBreakSave{0};       // 1: more than three frames in a row were lost
    std::atomic<int32_t> g_nCOMBusy{0};         // 1 while the communication thread is in its cycle
    std::atomic<int32_t> g_nOpenComPort{0};     // 1 while the link is open
    std::atomic<int32_t> g_nTestConn{0};        // 1: a connection test is asked
    std::atomic<int32_t> g_nTestConnResult{0};  // 0 pending, 1 the unit answered, -1 failed

    // Every flag back to 0 (an idle link, no view open, no request).
    void Reset() {
        for (std::atomic<int32_t>* flag :
             {&g_nAppExit, &g_nShowOnline, &g_nResetConn, &g_nChangeFilters, &g_nGetExamState,
              &g_bShowInop, &g_nBreakSave, &g_nCOMBusy, &g_nOpenComPort, &g_nTestConn,
              &g_nTestConnResult}) {
            flag->store(0);
        }
    }
};
