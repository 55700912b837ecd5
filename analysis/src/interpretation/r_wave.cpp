// The R wave of one lead's representative beat: its peak time and whether it is notched or
// slurred, for the bundle branch and fascicular block criteria.
//
// R peak time: from the QRS onset to the peak of the last R wave (R' when present), the
// "intrinsicoid deflection" of Surawicz et al., AHA/ACCF/HRS recommendations for the
// standardization and interpretation of the electrocardiogram, part III: intraventricular
// conduction disturbances, Circulation 2009;119:e235-e240. Peaks are the local maxima of the
// signal above the PR level that reach kRPeakFraction of the lead's largest positive value;
// two of them are separate peaks when the signal between them falls by kNotchFraction of that
// value (at least kNotchMinMicrovolts) below the smaller one, otherwise they are one.
//
// Notched: two separate peaks of the positive part. Slurred: on the up- or downstroke of the
// main peak, between kSlurLow and kSlurHigh of its height, the slope falls for at least
// kSlurMinMs below kSlurSlopeFraction of that limb's steepest slope and then rises again (a
// shoulder). Both are judged relative to the lead's own amplitude, so a lead's gain does not
// change them.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kSampleMsR = 2;
constexpr double kRPeakFraction = 0.4;
constexpr double kNotchFraction = 0.08;
constexpr double kNotchMinMicrovolts = 25;
constexpr double kMinRMicrovolts = 50;
constexpr double kSlurLow = 0.2, kSlurHigh = 0.85;
constexpr double kSlurSlopeFraction = 0.3;
constexpr int kSlurMinMs = 6;

// True when the limb from `from` to the peak `to` (stepping by step: +1 the upstroke, -1 the
// downstroke walked backwards) has a shoulder: a stretch inside the height band where the
// slope towards the peak falls below the fraction of the limb's steepest, followed by a
// steeper part again before the peak.
bool Shoulder(const std::vector<double>& x, int from, int to, int step, double peak) {
    double steepest = 0;
    for (int k = from; k != to; k += step) {
        steepest = std::max(steepest, x[k + step] - x[k]);
    }
    if (steepest <= 0) {
        return false;
    }
    int slowRun = 0;
    bool slowSeen = false;
    for (int k = from; k != to; k += step) {
        const double slope = x[k + step] - x[k];  // towards the peak
        const double level = x[k] / peak;
        const bool inBand = level >= kSlurLow && level <= kSlurHigh;
        if (inBand && slope < kSlurSlopeFraction * steepest) {
            ++slowRun;
            if (slowRun * kSampleMsR >= kSlurMinMs) {
                slowSeen = true;
            }
        } else {
            slowRun = 0;
            if (slowSeen && slope >= 2 * kSlurSlopeFraction * steepest && level < 0.95) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

CRWaveShape MeasureRWave(const float* beat, int samples, int qrsOn, int qrsOff) {
    CRWaveShape r;
    if (beat == nullptr || qrsOn < 4 || qrsOff >= samples || qrsOff - qrsOn < 4) {
        return r;
    }
    double ref = 0;
    for (int k = qrsOn - 4; k < qrsOn; ++k) {
        ref += beat[k];
    }
    ref /= 4;
    // The QRS complex against the PR level, lightly smoothed (3 samples) against noise.
    const int n = qrsOff - qrsOn + 1;
    std::vector<double> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const int a = std::max(qrsOn, qrsOn + k - 1), b = std::min(qrsOff, qrsOn + k + 1);
        double s = 0;
        for (int j = a; j <= b; ++j) {
            s += beat[j] - ref;
        }
        x[static_cast<size_t>(k)] = s / (b - a + 1);
    }
    const auto top = std::max_element(x.begin(), x.end());
    const double maxPos = *top;
    if (maxPos < kMinRMicrovolts) {
        return r;
    }
    // Candidate peaks: local maxima (a plateau counts once, at its middle) high enough.
    std::vector<int> peaks;
    for (int k = 1; k + 1 < n; ++k) {
        if (x[k] < kRPeakFraction * maxPos || x[k] < x[k - 1]) {
            continue;
        }
        int e = k;
        while (e + 1 < n && x[e + 1] == x[k]) {
            ++e;
        }
        if (e + 1 < n && x[e + 1] < x[k]) {
            peaks.push_back((k + e) / 2);
        }
        k = e;
    }
    if (peaks.empty()) {
        peaks.push_back(static_cast<int>(top - x.begin()));
    }
    // Merge neighbouring peaks without a clear dip between them (keep the higher).
    const double depth = std::max(kNotchMinMicrovolts, kNotchFraction * maxPos);
    std::vector<int> merged{peaks.front()};
    for (size_t i = 1; i < peaks.size(); ++i) {
        const int a = merged.back(), b = peaks[i];
        const double dip = *std::min_element(x.begin() + a, x.begin() + b + 1);
        if (std::min(x[a], x[b]) - dip >= depth) {
            merged.push_back(b);
        } else if (x[b] > x[a]) {
            merged.back() = b;
        }
    }
    r.m_nPeakMs = merged.back() * kSampleMsR;
    // A notch: two separate peaks that stay within the positive part (no S wave between).
    for (size_t i = 1; i < merged.size(); ++i) {
        const double dip = *std::min_element(x.begin() + merged[i - 1], x.begin() + merged[i] + 1);
        if (dip > 0) {
            r.m_bNotched = true;
        }
    }
    // A slur: a shoulder on either limb of the main peak.
    const int main = static_cast<int>(top - x.begin());
    int start = main, end = main;
    while (start > 0 && x[start - 1] > 0) {
        --start;
    }
    while (end + 1 < n && x[end + 1] > 0) {
        ++end;
    }
    {
        int a = main, b = main;
        while (a > 0 && x[a - 1] >= (1 - kPlateauBand) * maxPos) {
            --a;
        }
        while (b + 1 < n && x[b + 1] >= (1 - kPlateauBand) * maxPos) {
            ++b;
        }
        r.m_nTopMs = (b - a + 1) * kSampleMsR;
    }
    if (!r.m_bNotched && main - start >= 3 && Shoulder(x, start, main, 1, maxPos)) {
        r.m_bSlurred = true;
    }
    if (!r.m_bNotched && !r.m_bSlurred && end - main >= 3) {
        // The downstroke, walked from its end back towards the peak, is an upstroke too.
        if (Shoulder(x, end, main, -1, maxPos)) {
            r.m_bSlurred = true;
        }
    }
    return r;
}

}  // namespace quorvi_analysis
