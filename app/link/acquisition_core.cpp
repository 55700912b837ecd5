/*
 * Runs the connection cycle on a thread of its own; the other methods steer it by storing values
 * in the link's shared flags, not by calling the cycle.
 */
#include "link/acquisition_core.h"

CAcquisitionCore::CAcquisitionCore(COpenStream open)
    : m_link(m_buffer.Data(), &m_filters), m_open(std::move(open)) {}

CAcquisitionCore::~CAcquisitionCore() {
    Stop();
}

void CAcquisitionCore::SetTiming(const CLinkTiming& link, const CCycleTiming& cycle) {
    m_link.SetTiming(link);
    m_cycleTiming = cycle;
}

void CAcquisitionCore::Start() {
    if (m_thread.joinable()) {
        return;
    }
    // Stop leaves this flag at 1, so it is cleared before the thread exists; otherwise a restarted
    // cycle would find the old exit request.
    Flags().g_nAppExit.store(0);
    m_thread = std::thread([this]() {
        CCommunicationCycle cycle(m_link, m_open, m_cycleTiming);
        cycle.StartOnlineTransmision();
    });
}

void CAcquisitionCore::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    Flags().g_nAppExit.store(1);
    m_thread.join();
}

void CAcquisitionCore::RequestConnection() {
    Flags().g_nShowOnline.store(1);
    Flags().g_nGetExamState.store(1);
}

void CAcquisitionCore::CloseOnlineView() {
    Flags().g_nShowOnline.store(0);
}

void CAcquisitionCore::RequestReset() {
    Flags().g_nResetConn.store(1);
}

void CAcquisitionCore::RequestConnectionTest() {
    // The old result is cleared before the request is raised; in the reverse order this store
    // could wipe out a fresh answer.
    Flags().g_nTestConnResult.store(0);
    Flags().g_nTestConn.store(1);
}

void CAcquisitionCore::RequestFilterChange(const vexacore::online_sig_filters& filters) {
    m_link.SetFilters(filters);
    Flags().g_nChangeFilters.store(1);
}

void CAcquisitionCore::ResetFlags() {
    m_link.ResetFlags();
}
