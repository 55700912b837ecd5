// Real-time QRS detection on one lead at 250 samples per second, and the ST level difference
// over the acquisition ring.
//
// CQrsDetector is one detector with its whole state: each signal (each acquisition loop, each
// analysed record) feeds a detector of its own, so two signals in one process never meet. The
// plain functions QRSDetection, QRSDetectionResetState and QRSDetectionThreshold feed one
// process-wide detector, fed from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace vexacore {

// Detector delays returned for a confirmed beat, in detector samples (4 ms each).
constexpr int kQrsNormalDelay = 90;
constexpr int kQrsSearchBackFilterDelay = 70;

// One detector. Not shared between threads: each thread that detects owns its detector.
class CQrsDetector {
  public:
    CQrsDetector();
    ~CQrsDetector();
    CQrsDetector(const CQrsDetector&) = delete;
    CQrsDetector& operator=(const CQrsDetector&) = delete;

    // QRSDetection's contract (below) on this detector's state.
    int Detect(int sample, int init);
    // Back to the state of a new detector (everything 0, search-back limit 375).
    void Reset();
    // The current detection threshold.
    int Threshold() const;

  private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};

// The process-wide detector. Feeds one sample. init non-zero clears all state first (the sample is
// then processed like any other). Returns 0 when no beat is confirmed with this sample, otherwise
// the delay in detector samples between the detected R wave and this sample: 90 for a normal
// detection, or the samples since the search-back peak + 70 for a beat found by search-back.
int QRSDetection(int sample, int init);

// Returns the process-wide detector to its state at program start (everything 0, search-back limit
// 375).
void QRSDetectionResetState();

// The process-wide detector's current threshold, for tests and measuring.
int QRSDetectionThreshold();

// One entry of measurements per beat: 18 signed 16-bit values, of which CountSTLevel writes the
// twelve ST values and the time.
#pragma pack(push, 1)
struct QRSMeasureData {
    int16_t anValues[4] = {};    // not written by CountSTLevel
    int16_t anSTLevel[12] = {};  // per channel: earlier frame minus given frame
    int16_t nSTTime = 0;         // offset in milliseconds at 500 samples per second
    int16_t nSpare = 0;          // not written by CountSTLevel
};
#pragma pack(pop)
static_assert(sizeof(QRSMeasureData) == 36);

// The acquisition ring: 65,000 frames of 13 values.
constexpr int kStRingFrames = 65000;
constexpr int kStRingFrameWords = 13;

// For the frame at word index position and the frame offset frames earlier (wrapping around the
// ring), stores into data[entry] the twelve differences earlier - given and the time offset x 2.
// Returns 1; 0 when position or offset lie outside the ring (nothing is read).
int CountSTLevel(const short* ring, int position, int offset, QRSMeasureData* data, int entry);

}  // namespace vexacore
