// The live view: sweeps the round buffer's new samples across the window like a bedside monitor
// (pen from left to right, a band ahead of it wiped back to the grid), shows the heart rate,
// the unconnected electrodes, the connection window and the recording's progress, and carries
// the Auto / Manual choice and the Start button. It asks the acquisition service
// (services/acquisition_service.h) for the connection and observes its signals (connection
// state, heart rate, electrodes); only the trace is read from its round buffer on the 48 ms draw
// timer (never per data chunk), which also drives the recorder; the viewer window hosts it as
// its online mode.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "record/exam_recorder.h"
#include "viewer/online_sweep.h"

class CAcquisitionService;
namespace vexacore {
class CExamDataBase;
}  // namespace vexacore
class ConnectStateForm;
class InopForm;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class SaveExamProgress;

class COnlineView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTickMs = 48;
    static constexpr int kTopRows = 85;  // m_nYScreenBegin

    COnlineView(CAcquisitionService& acquisition, QWidget* parent = nullptr);
    ~COnlineView() override;

    // StartCommunication: the view opens for the patient of the given exam base, asks for a
    // connection and starts the draw timer. transport: 1 serial port, 0 Bluetooth (texts).
    void StartCommunication(const vexacore::PatientData& patient, vexacore::CExamDataBase* examBase,
                            int transport);
    // CloseOnlineView: the timer stops, a running recording ends as closing does, the windows
    // hide, and the link goes back to polling the unit.
    void CloseOnlineView();

    // Speed (tenths of mm/s), amplitude (mm/mV), channel count and group; ResetDrawValues.
    void SetViewParams(int speed, int amplitude, int channels, int group);
    // The Start button (Start, Stop, Examination Review or Close by the state).
    void PressStart();
    void SetMode(CRecordingMode mode);

    // One tick of the draw timer (the timer calls it; tests and the benchmark may too).
    void Tick();
    // Half-second part of the tick that is due now regardless of the clock (tests).
    void RunHalfSecondTask();

    CExamRecorder& Recorder() { return m_recorder; }
    const COnlineSweep& Sweep() const { return m_sweep; }
    ConnectStateForm* ConnectionWindow() const { return m_pConnect; }
    SaveExamProgress* ProgressWindow() const { return m_pProgress; }
    InopForm* ElectrodeWindow() const { return m_pInop; }
    QPushButton* StartButton() const { return m_pStart; }
    QString HeartRateText() const;
    int DrawnPosition() const { return m_nPrevBuffPos; }
    // The composed picture of grid and trace (what a repaint copies).
    const QImage& TraceLayer() const { return m_trace; }

  Q_SIGNALS:
    // "Examination Review": the saved examination is to be opened.
    void reviewRequested(int patientId, int examId);
    // "Close" in a failed connection state: back to the main window.
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Layout();
    void WipeBand(int x, int width);
    void DrawBatch(int columns, int spikeColumn);
    void MarkBaselines();
    void RecordingTask(int state);
    void UpdateStartButton(int state);

    void ShowHeartRate(int hr);
    // The service's connection state: the connection window, a lost stream's end of the
    // recording, the Start button.
    void OnConnectionState(int state);

    CAcquisitionService& m_acquisition;
    CExamRecorder m_recorder;
    COnlineSweep m_sweep;
    vexacore::CExamDataBase* m_pExamBase = nullptr;
    vexacore::PatientData m_patient;
    int m_nTransport = 1;
    int m_nSpeed = 250;
    int m_nAmplitude = 10;
    int m_nChannels = 12;
    int m_nGroup = 0;
    int m_nPrevBuffPos = 0;
    int m_nCurrHR = 0;
    int m_nPrevHR = -1;
    qint64 m_prevTickTime = 0;
    int m_baselines[COnlineSweep::kRows] = {};
    bool m_bOnline = false;
    int m_nState = 0;  // the connection state the service last reported
    bool m_bElectrodesOff = false;
    uint16_t m_nElectrodeStatus = 0;
    CRecordingMode m_mode = CRecordingMode::kAuto;

    QImage m_background;
    QImage m_trace;
    QTimer* m_pTimer;
    QLabel* m_pHR;
    QComboBox* m_pMode;
    QPushButton* m_pStart;
    ConnectStateForm* m_pConnect;
    SaveExamProgress* m_pProgress;
    InopForm* m_pInop;
};
