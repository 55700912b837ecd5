/*
 * Runs the connection loop of the recorder link on the calling thread: open a stream, answer a
 * pending test, go online, close, wait for the next request. It is steered through the shared
 * atomic flags, which the waits poll, so a request takes effect at the next poll and not at once.
 * The stream is owned here and lent to the link as a raw pointer between AttachStream and
 * CloseLink.
 */
#include "link/communication_cycle.h"

#include <chrono>
#include <string>
#include <thread>

#include "vexacore/messages.h"

// The link and its flags are held by reference, so the link must outlive this object.
CCommunicationCycle::CCommunicationCycle(COnlineCom& link, COpenStream open, CCycleTiming timing)
    : m_link(link), m_flags(link.Flags()), m_open(std::move(open)), m_timing(timing) {}

void CCommunicationCycle::Sleep(int ms) const {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The order matters: the port is closed while its stream is still attached, and the link lets go
// of the pointer before the stream is destroyed.
void CCommunicationCycle::CloseLink(int32_t transport) {
    m_link.CloseComPort(transport);
    m_link.AttachStream(nullptr);
    m_pStream.reset();
    m_flags.g_nOpenComPort.store(0);
}

// While the program runs, the state is positive and no test is asked: wait for the online view
// (polling the unit with presence queries), set the parameters, stream.
void CCommunicationCycle::OnlineCycle(int32_t transport) {
    int missed = 0;
    while (m_flags.g_nAppExit.load() == 0 && m_flags.g_nGetExamState.load() > 0 &&
           m_flags.g_nTestConn.load() != 1) {
        while (m_flags.g_nShowOnline.load() != 1 && m_flags.g_nAppExit.load() == 0 &&
               m_flags.g_nTestConn.load() != 1) {
            Sleep(m_timing.nViewPollMs);
            // This break leaves the inner loop only; the test after that loop sees the same flag
            // and ends the connection.
            if (m_flags.g_nResetConn.load() == 1) {
                vexacore::Trace("g_nResetConn==1");
                break;
            }
            if (m_flags.g_nShowOnline.load() == 1) {
                break;
            }
            if (m_link.WaitForShow(transport) == 1) {
                m_flags.g_nGetExamState.store(9);
                missed = 0;
            } else {
                ++missed;
                vexacore::Trace(" nCountBreak=" + std::to_string(missed));
                // An answer sets the count back to 0. With the default limit of 5, the sixth miss
                // in a row gives state -112, which ends the connection.
                if (missed > m_timing.nMaxMissedQueries) {
                    m_flags.g_nGetExamState.store(-112);
                    break;
                }
            }
        }
        if (m_flags.g_nResetConn.load() == 1 || m_flags.g_nGetExamState.load() <= 0) {
            break;
        }
        if (m_flags.g_nShowOnline.load() == 1 && m_flags.g_nAppExit.load() == 0 &&
            m_flags.g_nGetExamState.load() > 0) {
            m_link.SetParameters();
        }
        // SetParameters reports nothing back here, so the flags are tested again before streaming
        // starts.
        if (m_flags.g_nShowOnline.load() == 1 && m_flags.g_nAppExit.load() == 0 &&
            m_flags.g_nGetExamState.load() > 0) {
            m_link.MainLoop(transport);
        }
    }
    CloseLink(transport);
}

void CCommunicationCycle::StartOnlineTransmision() {
    m_flags.g_nGetExamState.store(2);
    int32_t testResult = 0;
    for (;;) {
        m_flags.g_nCOMBusy.store(1);
        vexacore::Trace("StartOnlineTransmision      g_nOpenComPort=" +
                        std::to_string(m_flags.g_nOpenComPort.load()));
        if (m_flags.g_nOpenComPort.load() == 0) {
            m_pStream = m_open ? m_open() : nullptr;
            if (m_pStream != nullptr) {
                m_link.AttachStream(m_pStream.get());
                m_flags.g_nOpenComPort.store(1);
            } else {
                m_flags.g_nGetExamState.store(-101);
            }
        }
        // Kept as a value because CloseLink destroys the stream but still needs its type.
        const int32_t transport =
            m_pStream != nullptr ? m_pStream->ConnectType() : CByteStream::kSerialPort;

        if (m_flags.g_nTestConn.load() == 1) {
            // Cleared before the test runs; OnlineCycle would otherwise see the request and leave
            // at once.
            m_flags.g_nTestConn.store(0);
            testResult = -1;
            if (m_flags.g_nOpenComPort.load() == 1) {
                const int32_t answer = m_link.WaitForShow(transport);
                vexacore::Trace("Test communication nRet:" + std::to_string(answer));
                if (answer == 1) {
                    testResult = 1;
                    // Makes the state positive again, for example after -112, so that OnlineCycle
                    // can run on the stream just tested.
                    m_flags.g_nGetExamState.store(2);
                } else {
                    CloseLink(transport);
                }
            }
            m_flags.g_nTestConnResult.store(testResult);
        }

        if (m_flags.g_nOpenComPort.load() == 1) {
            if (testResult >= 0) {
                vexacore::Trace("m_ecgRec->MainR      g_nOpenComPort=1");
                OnlineCycle(transport);
            } else {
                CloseLink(transport);
            }
        }

        m_flags.g_nOpenComPort.store(0);
        Sleep(m_timing.nRequestPollMs);
        // A test request that ended OnlineCycle is still set here, so the wait ends at once and
        // the next pass runs the test on a newly opened stream. A reset likewise closes the link
        // and opens it again.
        while (m_flags.g_nGetExamState.load() != 1 && m_flags.g_nAppExit.load() == 0 &&
               m_flags.g_nTestConn.load() != 1 && m_flags.g_nResetConn.load() != 1) {
            Sleep(m_timing.nRequestPollMs);
        }
        m_flags.g_nResetConn.store(0);
        vexacore::Trace("After wait:");
        if (m_flags.g_nAppExit.load() != 0) {
            if (m_pStream != nullptr) {
                CloseLink(transport);
            }
            m_flags.g_nCOMBusy.store(0);
            return;
        }
    }
}
