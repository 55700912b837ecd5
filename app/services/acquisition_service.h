// The acquisition service: owns one recorder link (its round buffer, filters and thread flags)
// and the communication thread that runs the connection cycle over it. Windows ask it to act
// (RequestConnection, CloseOnlineView, ...) and observe its signals; they keep no link state of
// their own. Qt Core only.
//
// Threads: the communication thread runs the cycle; the signals are emitted on the thread that
// owns the service (the user-interface thread), from a timer that compares the flags with what
// it last saw (connection state, link open, heart rate, electrodes, ...). The round buffer is read
// directly (RoundBufferPosition with acquire ordering) by the online view's draw timer.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "link/acquisition_core.h"

class CAcquisitionService : public QObject {
    Q_OBJECT

  public:
    using COpenStream = CAcquisitionCore::COpenStream;

    // open: makes the transport for each connection (the serial port, an RFCOMM socket, the
    // simulated unit ...), called on the communication thread.
    explicit CAcquisitionService(COpenStream open, QObject* parent = nullptr);
    // Stops the communication thread and waits for it.
    ~CAcquisitionService() override;
    CAcquisitionService(const CAcquisitionService&) = delete;
    CAcquisitionService& operator=(const CAcquisitionService&) = delete;

    void SetTiming(const CLinkTiming& link, const CCycleTiming& cycle);

    // Starts the communication thread (once); it opens the link at once.
    void Start();
    // Ends the cycle (g_nAppExit) and joins the thread; the link is closed.
    void Stop();
    bool IsRunning() const { return m_core.IsRunning(); }
    // The program is closing: the cycle is told to end (g_nAppExit) and lets the port go on
    // its own; Stop joins the thread later.
    void RequestExit();
    // The communication thread is in its cycle and holds the port (the link's g_nCOMBusy):
    // what the closing waits for.
    bool LinkBusy() const { return m_core.Link().Flags().g_nCOMBusy.load() != 0; }

    // The online view opens and asks for a connection (StartCommunication).
    void RequestConnection();
    // The online view closes: the loop ends, the unit is polled until the next request.
    void CloseOnlineView();
    // The connection settings changed: drop the link and rebuild it.
    void RequestReset();
    // The settings window's connection test; connectionTestFinished tells the answer.
    void RequestConnectionTest();
    // New filter settings for the unit; filtersConfirmed when the unit has taken them.
    void RequestFilterChange(const vexacore::online_sig_filters& filters);
    // Every flag of the link back to 0 and a new heart-rate detector (the thread must not run).
    void ResetFlags();

    // The link, its buffer and thread, without Qt (the recording code works on it).
    CAcquisitionCore& Core() { return m_core; }
    COnlineCom& Link() { return m_core.Link(); }
    const COnlineCom& Link() const { return m_core.Link(); }
    CLinkFlags& Flags() { return m_core.Flags(); }
    const CLinkFlags& Flags() const { return m_core.Link().Flags(); }
    // The filters of the link (what a recording is made with).
    vexacore::online_sig_filters Filters() const { return m_core.Filters(); }
    // The online view is open and the unit streams (a connection test would disturb it).
    bool Streaming() const { return ConnectionState() == 10 && Flags().g_nShowOnline.load() == 1; }
    const int16_t* SignalBuffer() const { return m_core.SignalBuffer(); }
    int32_t RoundBufferPosition() const { return m_core.RoundBufferPosition(); }
    int32_t HeartRate() const { return m_core.HeartRate(); }
    int32_t ConnectionState() const { return m_core.ConnectionState(); }

  Q_SIGNALS:
    // g_nGetExamState changed (10 streaming, -900 stream lost, 102 closed, -101 cannot open ...).
    void connectionStateChanged(int state);
    void linkOpenChanged(bool open);
    // The heart rate shown (0: none).
    void heartRateChanged(int bpm);
    // Some electrode is (or no longer is) reported not connected.
    void electrodesOffChanged(bool off);
    // While some electrode is off: the electrode status word of the newest sample (word 12 of
    // its slot), each time it changes.
    void electrodeStatusChanged(int status);
    // More than three frames in a row were lost: a running recording stops.
    void breakSaveRaised();
    void filtersConfirmed();
    // 1 the unit answered, -1 failed.
    void connectionTestFinished(int result);

  private:
    void Poll();

    CAcquisitionCore m_core;
    QTimer m_poll;

    // What the last poll saw.
    int m_nLastState = 0;
    int m_nLastOpen = 0;
    int m_nLastHR = 0;
    int m_nLastInop = 0;
    int m_nLastStatus = -1;
    int m_nLastBreak = 0;
    int m_nLastFilters = 0;
    bool m_bTestPending = false;
};
