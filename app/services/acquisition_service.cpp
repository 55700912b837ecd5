/*
 * Runs a recorder link's communication thread through m_core and turns the state that thread
 * leaves behind into Qt signals. Requests go straight to the core; news comes back only through
 * Poll, which a timer calls to compare each value with the one seen last. A value that changes and
 * changes back between two ticks therefore goes unreported. Start runs the timer along with the
 * thread, and Stop ends both.
 */
#include "services/acquisition_service.h"

namespace {

constexpr int kPollMs = 48;  // the online view's draw pace

}  // namespace

CAcquisitionService::CAcquisitionService(COpenStream open, QObject* parent)
    : QObject(parent), m_core(std::move(open)) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CAcquisitionService::Poll);
}

CAcquisitionService::~CAcquisitionService() {
    Stop();
}

void CAcquisitionService::SetTiming(const CLinkTiming& link, const CCycleTiming& cycle) {
    m_core.SetTiming(link, cycle);
}

void CAcquisitionService::Start() {
    if (m_core.IsRunning()) {
        return;
    }
    m_core.Start();
    m_poll.start();
}

void CAcquisitionService::Stop() {
    if (!m_core.IsRunning()) {
        return;
    }
    m_core.Stop();
    m_poll.stop();
    // The timer is off by now, so this last comparison reports what changed since the final tick,
    // such as the link closing.
    Poll();
}

void CAcquisitionService::RequestExit() {
    Flags().g_nAppExit.store(1);
}

void CAcquisitionService::RequestConnection() {
    m_core.RequestConnection();
}

void CAcquisitionService::CloseOnlineView() {
    m_core.CloseOnlineView();
}

void CAcquisitionService::RequestReset() {
    m_core.RequestReset();
}

void CAcquisitionService::RequestConnectionTest() {
    m_bTestPending = true;
    m_core.RequestConnectionTest();
}

void CAcquisitionService::RequestFilterChange(const vexacore::online_sig_filters& filters) {
    m_core.RequestFilterChange(filters);
}

void CAcquisitionService::ResetFlags() {
    m_core.ResetFlags();
    // Matches the cleared flags, so the next Poll reports no change for them; a pending test is
    // dropped without connectionTestFinished.
    m_nLastState = m_nLastOpen = m_nLastHR = m_nLastInop = m_nLastBreak = m_nLastFilters = 0;
    m_nLastStatus = -1;
    m_bTestPending = false;
}

void CAcquisitionService::Poll() {
    CLinkFlags& flags = Flags();
    const int state = flags.g_nGetExamState.load();
    if (state != m_nLastState) {
        // Stored before the signal, here and below, so that a slot that calls Stop, and through it
        // Poll, does not get the same change twice.
        m_nLastState = state;
        Q_EMIT connectionStateChanged(state);
    }
    const int open = flags.g_nOpenComPort.load();
    if (open != m_nLastOpen) {
        m_nLastOpen = open;
        Q_EMIT linkOpenChanged(open == 1);
    }
    const int hr = m_core.HeartRate();
    if (hr != m_nLastHR) {
        m_nLastHR = hr;
        Q_EMIT heartRateChanged(hr);
    }
    const int inop = flags.g_bShowInop.load();
    if (inop != m_nLastInop) {
        m_nLastInop = inop;
        Q_EMIT electrodesOffChanged(inop != 0);
    }
    if (inop == 1) {
        // The slot before the write position is complete; the buffer holds whole slots.
        constexpr int kWords = COnlineCom::kRoundBufferWords;
        constexpr int kSlot = COnlineCom::kSlotWords;
        // Adding kWords keeps the remainder from going negative: at position 0 the slot is kWords
        // - kSlot, the last one in the buffer.
        const int slot = (m_core.RoundBufferPosition() - kSlot + kWords) % kWords;
        // The unsigned cast gives 0 to 65535, so the -1 in m_nLastStatus matches no real word and
        // the first status after it is reported.
        const int status = static_cast<uint16_t>(m_core.SignalBuffer()[slot + 12]);
        if (status != m_nLastStatus) {
            m_nLastStatus = status;
            Q_EMIT electrodeStatusChanged(status);
        }
    } else {
        m_nLastStatus = -1;
    }
    const int breakSave = flags.g_nBreakSave.load();
    if (breakSave != m_nLastBreak) {
        // The return to 0 is remembered as well, so that the next 1 raises the signal again.
        m_nLastBreak = breakSave;
        if (breakSave == 1) {
            Q_EMIT breakSaveRaised();
        }
    }
    const int filters = flags.g_nChangeFilters.load();
    if (filters != m_nLastFilters) {
        m_nLastFilters = filters;
        if (filters == 3) {
            Q_EMIT filtersConfirmed();
        }
    }
    if (m_bTestPending && flags.g_nTestConnResult.load() != 0 && flags.g_nTestConn.load() == 0) {
        m_bTestPending = false;
        Q_EMIT connectionTestFinished(flags.g_nTestConnResult.load());
    }
}
