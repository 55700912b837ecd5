// The simulated ECG unit: the unit's side of the recorder frame protocol, for the demo, the tests
// and the service tool. It answers the set-up, filter, start, stop and presence frames, streams
// one sample frame per sample at 500 per second (or faster on request), numbers its frames with
// 11 bits and fills the electrode-off and status bytes. Its signal is a synthetic 12-lead ECG
// (a moving cardiac dipole projected onto the eight recorded leads) or the replay of a recording.
// Faults on request: lost frames, bad checksums, bursts of garbage, silence.
//
// Everything is bounded: a run stops by itself after its frame or time limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recsim {

constexpr int kSampleRate = 500;
constexpr int kLeads = 8;                      // I, II, V1 .. V6
constexpr double kUnitsPerMillivolt = 2000.0;  // one unit is 0.5 microvolt

// One sample of the eight recorded leads with the electrode state.
struct Sample {
    int16_t anLeads[kLeads] = {};
    uint8_t nElectrodesOff = 0;  // bit 7 L, 6 F, 5 C1 ... 0 C6; 1 = not connected
    bool bRightOff = false;      // R electrode not connected (status bit 6)
};

class CEcgSource {
  public:
    virtual ~CEcgSource() = default;
    virtual Sample Next() = 0;
};

enum class Rhythm { kSinus, kAtrialFibrillation, kAtrialFlutter };

// An electrode-off period, in samples from the start of the signal.
struct ElectrodeEvent {
    int64_t nStart = 0;
    int64_t nEnd = 0;
    uint8_t nElectrodesOff = 0;
    bool bRightOff = false;
};

struct SignalOptions {
    double dHeartRate = 75.0;  // beats per minute, 30..220
    Rhythm rhythm = Rhythm::kSinus;
    int nPvcEvery = 0;  // every n-th beat is a premature ventricular beat; 0 = none
    // Every n-th beat a premature atrial beat (0 = none): 70 % of the interval early, with a
    // P wave of another shape, and the sinus node reset (no compensatory pause).
    int nPacEvery = 0;
    // The T wave moved by this many milliseconds (negative: earlier), as with a shorter QT.
    double dTShiftMs = 0.0;
    // Atrial flutter: flutter waves at 300 per minute, every n-th conducted (the heart rate is
    // then 300 / n).
    int nFlutterConduction = 2;
    // Variable conduction instead: each interval holds 2, 3 or 4 flutter waves at random (the
    // seed's); the FR interval is 40 ms longer after two waves and 15 ms after three than
    // after four (the AV node conducts more slowly the less time it had to recover).
    bool bFlutterVariable = false;
    double dWanderMv = 0.0;  // baseline wander amplitude (0.3 Hz)
    double dMainsMv = 0.0;   // mains hum amplitude
    double dMainsHz = 50.0;
    double dMuscleMv = 0.0;  // muscle noise, standard deviation
    uint32_t nSeed = 1;
    std::vector<ElectrodeEvent> electrodeEvents;
};

// The synthetic ECG. Deterministic for given options.
class CSyntheticEcg : public CEcgSource {
  public:
    explicit CSyntheticEcg(const SignalOptions& options);
    Sample Next() override;
    // Sample indices (at 500 per second) of the R peaks generated so far.
    const std::vector<int64_t>& RPeaks() const { return m_rPeaks; }

  private:
    struct Beat {
        double dOnset;  // time of the R peak in seconds
        double dRR;     // interval to the previous beat
        bool bVentricular;
        bool bAtrialPremature = false;
    };
    void PlanBeats(double untilSeconds);
    double Noise();

    SignalOptions m_options;
    int64_t m_nIndex = 0;
    std::vector<Beat> m_beats;
    std::vector<int64_t> m_rPeaks;
    size_t m_nNextPeakReport = 0;
    uint64_t m_nRandom;
    double m_dMuscleState[kLeads] = {};
    double m_dAtrialPhase = 0.0;
    int m_nBeatCount = 0;
    double m_dFlutterDelay = 0.0;  // variable conduction: the last beat's FR beyond 160 ms
};

// Replays eight columns (I, II, V1 .. V6) at 500 per second, in the unit's units; loops at the end.
class CReplayEcg : public CEcgSource {
  public:
    explicit CReplayEcg(std::vector<Sample> samples) : m_samples(std::move(samples)) {}
    // Reads a CSV file: one row per sample, eight integer columns; a first row that is not
    // numeric is taken as a header. Returns null and sets *error on a bad file.
    static std::unique_ptr<CReplayEcg> FromCsv(const std::string& path, std::string* error);
    Sample Next() override;
    size_t Size() const { return m_samples.size(); }

  private:
    std::vector<Sample> m_samples;
    size_t m_nPos = 0;
};

struct FaultOptions {
    struct Range {
        int64_t nFirst;  // frame index (0 = first frame of the stream)
        int64_t nCount;
    };
    std::vector<Range> lostFrames;      // frames not sent (their numbers are used up)
    std::vector<int64_t> badChecksums;  // frames sent with a wrong CRC-7
    std::vector<Range> garbage;         // nCount random bytes sent before frame nFirst
    int64_t nSilenceAfter = -1;         // after this many frames nothing more is sent
    bool bIgnoreCommands = false;       // answer nothing (a unit that is switched off)
};

struct SimOptions {
    double dSpeed = 1.0;         // 1 = real time (500 frames per second)
    int64_t nMaxFrames = -1;     // stop streaming after this many frames (-1: no limit)
    double dMaxSeconds = 600.0;  // the run ends after this much wall time
    int nFirstFrameNumber = 0;   // number of the first sample frame (0..2047)
    bool bRecordSent = false;    // keep every generated sample (tests compare with it)
};

// What the simulator saw and did.
struct SimStats {
    std::atomic<int64_t> nFramesGenerated{0};
    std::atomic<int64_t> nFramesSent{0};
    std::atomic<int32_t> nStartCommands{0};
    std::atomic<int32_t> nStopCommands{0};
    std::atomic<int32_t> nPresenceQueries{0};
    std::atomic<int32_t> nSetupFrames{0};
    std::atomic<int32_t> nFilterFrames{0};
    std::atomic<int32_t> nAcks{0};
    std::atomic<int32_t> nBadFrames{0};  // frames from the PC with a wrong CRC
    std::atomic<int32_t> nLastIsoline{-1};
    std::atomic<int32_t> nLastLowPass{-1};
    std::atomic<int32_t> nLastMains{-1};
};

class CRecorderSim {
  public:
    CRecorderSim(const SimOptions& options, const FaultOptions& faults,
                 std::unique_ptr<CEcgSource> source);
    ~CRecorderSim();
    CRecorderSim(const CRecorderSim&) = delete;
    CRecorderSim& operator=(const CRecorderSim&) = delete;

    // Serves the unit's side over fd (a connected socket or a pseudo-terminal master, made
    // non-blocking) until Stop, the time limit, or the peer closing a socket. Returns 1 when it
    // ended normally, 0 on an I/O error. The fd is not closed.
    int Serve(int fd);
    void Stop() { m_bStop.store(true); }

    const SimStats& Stats() const { return m_stats; }
    // Every generated sample, in order, when bRecordSent is set (read after Serve returned).
    const std::vector<Sample>& SentSamples() const { return m_sent; }
    // The frame number of the frame with the given index.
    int FrameNumber(int64_t index) const {
        return static_cast<int>((m_options.nFirstFrameNumber + index) % 2048);
    }

  private:
    void HandleInput(const uint8_t* data, size_t size);
    void HandleFrame(const std::vector<uint8_t>& wire);
    void QueueFrame(uint8_t type, const std::vector<uint8_t>& data, bool badChecksum = false);
    void GenerateDue(double streamSeconds);

    SimOptions m_options;
    FaultOptions m_faults;
    std::unique_ptr<CEcgSource> m_source;
    SimStats m_stats;
    std::atomic<bool> m_bStop{false};
    std::vector<Sample> m_sent;
    std::vector<uint8_t> m_input;   // bytes of an unfinished frame from the PC
    std::vector<uint8_t> m_output;  // bytes waiting to be written
    bool m_bStreaming = false;
    bool m_bStreamRestart = false;
    uint8_t m_nSequence = 0;
    uint64_t m_nGarbageRandom = 0x9E3779B97F4A7C15ull;
};

// A pseudo-terminal whose slave side stands in for the unit's serial port.
class CPseudoTerminal {
  public:
    CPseudoTerminal() = default;
    ~CPseudoTerminal();
    // Opens a master in raw mode; 1 on success. The slave path is then SlavePath().
    int Open();
    int MasterFd() const { return m_nMaster; }
    const std::string& SlavePath() const { return m_szSlave; }
    // Holds the slave open (so the master does not report a hang-up while no one has it open).
    void HoldSlave();

  private:
    int m_nMaster = -1;
    int m_nHeldSlave = -1;
    std::string m_szSlave;
};

// A listening local (Unix-domain) socket; Accept waits up to timeoutMs for one connection.
int ListenLocal(const std::string& path);
int AcceptLocal(int listening, int timeoutMs);
int ConnectLocal(const std::string& path);

// Encodes a frame in the unit's format: 0x80, body with 0x80 and 0x81 escaped as 0x81 followed by
// the byte XOR 0x81, 0x80. The body is type, frame number low byte, data, CRC-7.
std::vector<uint8_t> EncodeUnitFrame(uint8_t type, uint8_t numberLow,
                                     const std::vector<uint8_t>& data, bool badChecksum = false);
// The 21-byte body data of a sample frame (without type, number and CRC): samples, electrode-off
// byte, status byte.
std::vector<uint8_t> SampleFrameData(const Sample& sample, int frameNumber);

}  // namespace recsim
