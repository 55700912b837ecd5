/*
 * Finds heartbeats in a signal of 250 samples per second, one sample at a time, and takes ST level
 * differences from a ring of frames. Each sample runs through a filter chain, a peak picker and a
 * blanking stage, and the surviving peaks are judged against a threshold that follows recent beats
 * and noise. The first eight seconds only teach that threshold and report nothing. Samples must
 * arrive in order, because every stage keeps history in one DetectorState. The plain functions
 * share a single detector without a lock, while each CQrsDetector has its own.
 */
#include "vexacore/qrs_detection.h"

#include <cstring>
#include <memory>

namespace vexacore {

namespace {

// Constants at 250 samples per second.
constexpr int kLowPassLength = 12;
// A constant input comes out of the low-pass sum 6 x 6 = 36 times as large; this division brings
// the gain back to one.
constexpr int kLowPassDivisor = 36;
constexpr int kHighPassLength = 31;
constexpr int kHighPassCentre = 15;
constexpr int kDerivativeSpan = 3;
constexpr int kWindowWidth = 20;
constexpr int kIntegratorCap = 32000;
constexpr int kPeakTimerStart = 2;
constexpr int kPeakAge = 24;
constexpr int kPeakMinimum = 7;
constexpr int kPreBlank = 49;
constexpr int kRawDerivativeLength = 115;
constexpr int kBaselineScan = 55;
constexpr int kBaselineMaxDistance = 38;
constexpr int kOneSecond = 250;
constexpr int kBufferLength = 8;
constexpr double kThresholdFraction = 0.3125;
// 1.5 seconds at 250 samples per second.
constexpr int kInitialSearchBack = 375;
constexpr int kLearntSearchBack = 413;
constexpr int kSearchBackMinimum = 90;

// Holds plain integers only, because ClearState wipes it with memset. Each ring position names the
// slot to be overwritten next, which is also the oldest entry, and each running sum must stay
// equal to the total of its ring.
struct DetectorState {
    // Filter chain.
    int lowPassRing[kLowPassLength];
    int lowPassPos;
    int y1;
    int y2;
    int highPassRing[kHighPassLength];
    int highPassPos;
    int highPassSum;
    int derivativeRing[kDerivativeSpan];
    int derivativePos;
    int integratorRing[kWindowWidth];
    int integratorPos;
    int integratorSum;
    // Raw derivative for the baseline-shift check.
    int rawRing[kDerivativeSpan];
    int rawPos;
    int rawDerivative[kRawDerivativeLength];
    int rawDerivativePos;
    // Peak picker.
    int peakMax;
    int peakTimer;
    int previousF;
    // Pre-blanking.
    int heldPeak;
    // Samples left until heldPeak is given on; 0 means that no peak is held.
    int blankCount;
    // Classifier.
    int qrsBuffer[kBufferLength];
    int noiseBuffer[kBufferLength];
    int rrBuffer[kBufferLength];
    int resetBuffer[kBufferLength];
    int qrsMean;
    int noiseMean;
    int rrMean;
    int threshold;
    // Samples since the last beat plus kWindowWidth, so every interval is count - kWindowWidth.
    int count;
    // Largest peak judged as noise since the last beat, kept in case it was a missed beat.
    int searchBackPeak;
    int searchBackPos;
    int searchBackLimit;
    // Seconds learnt so far; classification starts at kBufferLength.
    int learnt;
    int secondCounter;
    int secondMax;
    // Full seconds gone by without an accepted beat.
    int resetSeconds;
    int lastMaxDerivative;
};

void ClearState(DetectorState& s) {
    std::memset(&s, 0, sizeof s);
    s.searchBackLimit = kInitialSearchBack;
}

int Mean(const int* values) {
    int sum = 0;
    for (int i = 0; i < kBufferLength; ++i) {
        sum += values[i];
    }
    return sum / kBufferLength;
}

// With means of 1000 for beats and 200 for noise, the threshold is 200 + 0.3125 x 800 = 450.
int Threshold(int qrsMean, int noiseMean) {
    return noiseMean + static_cast<int>(kThresholdFraction * (qrsMean - noiseMean));
}

// Newest first: the oldest entry is dropped.
void ShiftIn(int* values, int value) {
    std::memmove(values + 1, values, (kBufferLength - 1) * sizeof(int));
    values[0] = value;
}

int Abs(int v) {
    return v < 0 ? -v : v;
}

// Computes y[n] = 2y[n-1] - y[n-2] + x[n] - 2x[n-6] + x[n-12]. y1 and y2 keep the undivided
// values, so rounding does not build up in the feedback: a steady input of 10 settles at 360
// inside and returns 10.
int LowPass(DetectorState& s, int x) {
    const int oldest = s.lowPassRing[s.lowPassPos];
    const int middle = s.lowPassRing[(s.lowPassPos + kLowPassLength / 2) % kLowPassLength];
    const int y0 = 2 * s.y1 - s.y2 + x - 2 * middle + oldest;
    s.y2 = s.y1;
    s.y1 = y0;
    s.lowPassRing[s.lowPassPos] = x;
    s.lowPassPos = (s.lowPassPos + 1) % kLowPassLength;
    return y0 / kLowPassDivisor;
}

// Subtracts the average of the last 31 values from the middle one, which removes slow drift: a
// constant input gives 0. The centre is the value from 15 calls ago, and adding the length keeps
// its index from going negative, as in 3 - 15 + 31 = 19.
int HighPass(DetectorState& s, int l) {
    const int oldest = s.highPassRing[s.highPassPos];
    s.highPassSum += l - oldest;
    const int centre =
        s.highPassRing[(s.highPassPos - kHighPassCentre + kHighPassLength) % kHighPassLength];
    s.highPassRing[s.highPassPos] = l;
    s.highPassPos = (s.highPassPos + 1) % kHighPassLength;
    return centre - s.highPassSum / kHighPassLength;
}

// Compares with the value three samples back; the absolute value lets rising and falling slopes
// both add to the integrator.
int Derivative(DetectorState& s, int h) {
    const int d = Abs(h - s.derivativeRing[s.derivativePos]);
    s.derivativeRing[s.derivativePos] = h;
    s.derivativePos = (s.derivativePos + 1) % kDerivativeSpan;
    return d;
}

int Integrate(DetectorState& s, int d) {
    s.integratorSum += d - s.integratorRing[s.integratorPos];
    s.integratorRing[s.integratorPos] = d;
    s.integratorPos = (s.integratorPos + 1) % kWindowWidth;
    const int f = s.integratorSum / kWindowWidth;
    return f > kIntegratorCap ? kIntegratorCap : f;
}

// Reports a maximum once the signal drops below half of it or no higher value has come for 24
// samples. For 10, 40, 30, 19 the peak of 40 is reported at 19, the first value under 20.
int PickPeak(DetectorState& s, int f) {
    int peak = 0;
    if (s.peakTimer > 0) {
        ++s.peakTimer;
    }
    // The signal must also be rising, or the falling tail of a peak just reported would start a
    // new one.
    if (f > s.previousF && f > s.peakMax) {
        s.peakMax = f;
        if (s.peakMax > kPeakTimerStart) {
            s.peakTimer = 1;
        }
    } else if (f < (s.peakMax >> 1) || s.peakTimer > kPeakAge) {
        peak = s.peakMax;
        s.peakMax = 0;
        s.peakTimer = 0;
    }
    s.previousF = f;
    return peak < kPeakMinimum ? 0 : peak;
}

// One QRS per 200 ms: a peak is held for 49 samples and given on unless a larger one comes.
int PreBlank(DetectorState& s, int peak) {
    int newPeak = 0;
    if (peak > 0 && s.blankCount == 0) {
        s.heldPeak = peak;
        s.blankCount = kPreBlank;
    } else if (peak == 0 && s.blankCount > 0) {
        if (--s.blankCount == 0) {
            newPeak = s.heldPeak;
        }
    } else if (peak > 0) {
        // A larger peak restarts the wait: 40 at sample 0 and 60 at sample 30 give a single 60 at
        // sample 79. A smaller or equal peak only counts as one more sample of waiting.
        if (peak > s.heldPeak) {
            s.heldPeak = peak;
            s.blankCount = kPreBlank;
        } else if (--s.blankCount == 0) {
            newPeak = s.heldPeak;
        }
    }
    return newPeak;
}

// Keeps the sign, unlike Derivative, because IsBaselineShift compares the rise with the fall.
void StoreRawDerivative(DetectorState& s, int x) {
    const int d = x - s.rawRing[s.rawPos];
    s.rawRing[s.rawPos] = x;
    s.rawPos = (s.rawPos + 1) % kDerivativeSpan;
    s.rawDerivative[s.rawDerivativePos] = d;
    s.rawDerivativePos = (s.rawDerivativePos + 1) % kRawDerivativeLength;
}

// true when the raw derivative around the peak looks like a baseline shift, not a QRS: a QRS
// has a steep rise and a steep fall of comparable size close together.
bool IsBaselineShift(DetectorState& s) {
    int maxValue = 0;
    int minValue = 0;
    int maxIndex = 0;
    int minIndex = 0;
    // Starts at the oldest entry and covers the derivatives from 114 down to 60 samples ago, since
    // filtering and blanking deliver a peak well after its beat.
    int pos = s.rawDerivativePos;
    for (int t = 0; t < kBaselineScan; ++t) {
        const int x = s.rawDerivative[pos];
        if (x > maxValue) {
            maxValue = x;
            maxIndex = t;
        } else if (x < minValue) {
            minValue = x;
            minIndex = t;
        }
        pos = (pos + 1) % kRawDerivativeLength;
    }
    s.lastMaxDerivative = maxValue;
    const int minMagnitude = -minValue;
    // A steepest rise of 80 with a steepest fall of 10 counts as a shift, as 80 >> 3 is 10; a fall
    // of 11 passes this test. A flat stretch, with both at 0, counts as a shift too.
    return maxValue <= (minMagnitude >> 3) || minMagnitude <= (maxValue >> 3) ||
           Abs(maxIndex - minIndex) >= kBaselineMaxDistance;
}

void RestartSecondCounters(DetectorState& s) {
    s.secondCounter = 0;
    s.secondMax = 0;
    s.resetSeconds = 0;
}

void LearnBeat(DetectorState& s, int peak, int interval) {
    ShiftIn(s.qrsBuffer, peak);
    s.qrsMean = Mean(s.qrsBuffer);
    s.threshold = Threshold(s.qrsMean, s.noiseMean);
    ShiftIn(s.rrBuffer, interval);
    s.rrMean = Mean(s.rrBuffer);
    // Allows one and a half mean intervals. The extra kWindowWidth matches the offset in count: a
    // mean of 200 gives 320, reached 300 samples after the beat.
    s.searchBackLimit = s.rrMean + s.rrMean / 2 + kWindowWidth;
}

// peaks must hold kBufferLength values. With the noise mean at 0, the threshold is 0.3125 of their
// mean, so 800 gives 250.
void ResetThresholdFrom(DetectorState& s, const int* peaks) {
    s.qrsMean = Mean(peaks);
    s.noiseMean = 0;
    s.rrMean = kOneSecond;
    s.searchBackLimit = kLearntSearchBack;
    s.threshold = static_cast<int>(s.qrsMean * kThresholdFraction);
}

// Feeds one sample to the state s (QRSDetection's contract).
int Feed(DetectorState& s, int sample, int init) {
    if (init != 0) {
        ClearState(s);
    }

    // The filters run on every sample, during learning as well, so their history has no gaps.
    const int l = LowPass(s, sample);
    const int h = HighPass(s, l);
    const int d = Derivative(s, h);
    const int f = Integrate(s, d);
    const int peak = PickPeak(s, f);
    const int newPeak = PreBlank(s, peak);
    StoreRawDerivative(s, sample);
    ++s.count;

    if (s.learnt < kBufferLength) {
        if (newPeak > 0) {
            // Restarts the interval at each learnt peak, so the first beat after learning is
            // measured from the last of them.
            s.count = kWindowWidth;
        }
        if (++s.secondCounter == kOneSecond) {
            s.qrsBuffer[s.learnt] = s.secondMax;
            s.secondCounter = 0;
            s.secondMax = 0;
            if (++s.learnt == kBufferLength) {
                ResetThresholdFrom(s, s.qrsBuffer);
            }
        }
        // Done after the second is closed, so a peak on the closing sample belongs to the next
        // second.
        if (newPeak > s.secondMax) {
            s.secondMax = newPeak;
        }
        return 0;
    }

    int result = 0;
    // A peak taken for a baseline shift enters neither the beat nor the noise average, though it
    // still counts for secondMax below.
    if (newPeak > 0 && !IsBaselineShift(s)) {
        if (newPeak > s.threshold) {
            LearnBeat(s, newPeak, s.count - kWindowWidth);
            s.count = kWindowWidth;
            s.searchBackPeak = 0;
            RestartSecondCounters(s);
            result = kQrsNormalDelay;
        } else {
            ShiftIn(s.noiseBuffer, newPeak);
            s.noiseMean = Mean(s.noiseBuffer);
            s.threshold = Threshold(s.qrsMean, s.noiseMean);
            // Peaks less than 90 samples, or 360 ms, after a beat are not kept as candidates for a
            // missed one.
            if (newPeak > s.searchBackPeak && s.count - kWindowWidth >= kSearchBackMinimum) {
                s.searchBackPeak = newPeak;
                s.searchBackPos = s.count - kWindowWidth;
            }
        }
    }

    // No beat came in time, so the best candidate is accepted if it exceeds half the threshold.
    if (s.count > s.searchBackLimit && s.searchBackPeak > (s.threshold >> 1)) {
        LearnBeat(s, s.searchBackPeak, s.searchBackPos);
        // Moves the starting point to the recovered beat: a count of 330 with the candidate at 150
        // becomes 180, which is 160 samples since that beat plus the offset of 20.
        s.count -= s.searchBackPos;
        s.searchBackPeak = 0;
        RestartSecondCounters(s);
        result = s.count + kQrsSearchBackFilterDelay;
    }

    if (++s.secondCounter == kOneSecond) {
        s.resetBuffer[s.resetSeconds] = s.secondMax;
        s.secondCounter = 0;
        s.secondMax = 0;
        // After eight seconds without a beat the threshold is learnt anew from each second's
        // largest peak, so a signal that became weaker can be detected again.
        if (++s.resetSeconds == kBufferLength) {
            std::memcpy(s.qrsBuffer, s.resetBuffer, sizeof s.qrsBuffer);
            std::memset(s.noiseBuffer, 0, sizeof s.noiseBuffer);
            ResetThresholdFrom(s, s.resetBuffer);
            RestartSecondCounters(s);
        }
    }
    if (newPeak > s.secondMax) {
        s.secondMax = newPeak;
    }
    return result;
}

// The process-wide detector of the plain functions; made on first use.
CQrsDetector& ProcessDetector() {
    static CQrsDetector detector;
    return detector;
}

}  // namespace

struct CQrsDetector::CState {
    DetectorState s;
};

CQrsDetector::CQrsDetector() : m_pState(std::make_unique<CState>()) {
    ClearState(m_pState->s);
}

// Defined here because CState is complete only in this source file, and destroying it needs the
// full type.
CQrsDetector::~CQrsDetector() = default;

// Returns 0 for no beat, otherwise the delay in samples since the beat found. A nonzero init
// clears the state first, and the sample then counts as the first one.
int CQrsDetector::Detect(int sample, int init) {
    return Feed(m_pState->s, sample, init);
}

void CQrsDetector::Reset() {
    ClearState(m_pState->s);
}

// Stays 0 until the eight learning seconds are over.
int CQrsDetector::Threshold() const {
    return m_pState->s.threshold;
}

void QRSDetectionResetState() {
    ProcessDetector().Reset();
}

int QRSDetectionThreshold() {
    return ProcessDetector().Threshold();
}

int QRSDetection(int sample, int init) {
    return ProcessDetector().Detect(sample, init);
}

// Stores, for each of 12 channels, the value offset frames before position minus the value at
// position. position counts words, not frames, and should be the start of a frame; data must reach
// as far as entry. Bad arguments return 0 and write nothing.
int CountSTLevel(const short* ring, int position, int offset, QRSMeasureData* data, int entry) {
    constexpr int kRingWords = kStRingFrames * kStRingFrameWords;
    if (ring == nullptr || data == nullptr || entry < 0 || position < 0 ||
        position > kRingWords - kStRingFrameWords || offset < 0 || offset >= kStRingFrames) {
        return 0;
    }
    int earlier = position - kStRingFrameWords * offset;
    // The ring wraps: going back 5 frames from frame 2 lands on frame kStRingFrames - 3.
    if (earlier < 0) {
        earlier += kRingWords;
    }
    QRSMeasureData& out = data[entry];
    for (int channel = 0; channel < 12; ++channel) {
        out.anSTLevel[channel] =
            static_cast<int16_t>(ring[earlier + channel] - ring[position + channel]);
    }
    out.nSTTime = static_cast<int16_t>(offset * 2);
    return 1;
}

}  // namespace vexacore
