// Stage 5: the measurements of one lead's representative beat.
//
// Amplitudes are taken against the level at QRS onset (the PR segment), P amplitudes against
// the level at P onset. Inside the QRS complex the signal is cut at its crossings of that level
// (interpolated between samples); a part counts as a wave when it reaches 20 uV and lasts 6 ms,
// and smaller parts join their neighbours. The waves are named in order: a first negative wave
// is Q, then R, S, R', S'. The first wave begins where the lead leaves the PR level.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

struct CWave {
    double m_dStart = 0, m_dEnd = 0;  // samples (fractional)
    float m_fPeak = 0;                // signed amplitude
};

// Within this distance of the PR level a lead is still isoelectric at the start of the complex.
constexpr float kIsoelectricMicrovolts = 5.0f;

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

std::vector<CWave> QrsWaves(const std::vector<float>& x, int on, int off, float ref) {
    // A part runs while the signal keeps one side of the level; samples exactly on the level
    // belong to the part they interrupt.
    std::vector<CWave> parts;
    CWave cur;
    cur.m_dStart = on;
    cur.m_fPeak = x[on] - ref;
    int sign = cur.m_fPeak > 0 ? 1 : (cur.m_fPeak < 0 ? -1 : 0);
    for (int k = on + 1; k <= off; ++k) {
        const float d1 = x[k] - ref;
        const int s1 = d1 > 0 ? 1 : (d1 < 0 ? -1 : 0);
        if (s1 != 0 && sign != 0 && s1 != sign) {
            const float d0 = x[k - 1] - ref;
            const double cross = d0 == 0 ? (k - 1) : (k - 1) + d0 / (d0 - d1);
            cur.m_dEnd = cross;
            parts.push_back(cur);
            cur = CWave{};
            cur.m_dStart = cross;
            cur.m_fPeak = d1;
        } else if (std::fabs(d1) > std::fabs(cur.m_fPeak)) {
            cur.m_fPeak = d1;
        }
        if (s1 != 0) {
            sign = s1;
        }
    }
    cur.m_dEnd = off;
    parts.push_back(cur);
    auto counts = [](const CWave& w) {
        return std::fabs(w.m_fPeak) >= kMinWaveMicrovolts &&
               (w.m_dEnd - w.m_dStart) * kSampleMs >= kMinWaveMs;
    };
    // Small parts join the wave before them (or the next, at the start); then neighbours of
    // one sign become one wave.
    std::vector<CWave> waves;
    for (const CWave& w : parts) {
        if (counts(w)) {
            waves.push_back(w);
        } else if (!waves.empty()) {
            waves.back().m_dEnd = w.m_dEnd;
        }
    }
    if (waves.empty()) {
        return waves;
    }
    // The first wave starts where the lead leaves its PR level: an isoelectric start of the
    // lead within the global complex (the other leads' complex has begun, this one's not yet)
    // is no part of its first wave, whose duration (a Q wave's above all) it would lengthen.
    int start = on;
    while (start < off && std::fabs(x[start] - ref) < kIsoelectricMicrovolts) {
        ++start;
    }
    waves.front().m_dStart = std::min(static_cast<double>(start), waves.front().m_dEnd);
    waves.back().m_dEnd = off;
    std::vector<CWave> merged;
    for (const CWave& w : waves) {
        if (!merged.empty() && (merged.back().m_fPeak > 0) == (w.m_fPeak > 0)) {
            merged.back().m_dEnd = w.m_dEnd;
            if (std::fabs(w.m_fPeak) > std::fabs(merged.back().m_fPeak)) {
                merged.back().m_fPeak = w.m_fPeak;
            }
        } else {
            merged.push_back(w);
        }
    }
    return merged;
}

}  // namespace

CLeadMeasures MeasureLead(const std::vector<float>& x, const CFiducials& p) {
    CLeadMeasures m;
    const int n = static_cast<int>(x.size());
    if (p.m_nQrsOn == kNoPoint || p.m_nQrsOff == kNoPoint || p.m_nQrsOff >= n || p.m_nQrsOn < 0) {
        return m;
    }
    const int on = p.m_nQrsOn, off = p.m_nQrsOff;
    const float ref = MeanOf(x, on - 4, on - 1);

    const std::vector<CWave> waves = QrsWaves(x, on, off, ref);
    // Wave names in order of appearance.
    int next = waves.empty() || waves.front().m_fPeak < 0 ? 0 : 1;  // 0 Q, 1 R, 2 S, 3 R', 4 S'
    for (const CWave& w : waves) {
        const int dur = Round((w.m_dEnd - w.m_dStart) * kSampleMs);
        const int amp = Round(w.m_fPeak);
        if (next == 1 && w.m_fPeak < 0) {
            next = 2;
        }
        switch (next) {
            case 0:
                m.m_nQDur = dur;
                m.m_nQAmp = amp;
                break;
            case 1:
                m.m_nRDur = dur;
                m.m_nRAmp = amp;
                break;
            case 2:
                m.m_nSDur = dur;
                m.m_nSAmp = amp;
                break;
            case 3:
                m.m_nRpDur = dur;
                m.m_nRpAmp = amp;
                break;
            case 4:
                m.m_nSpDur = dur;
                m.m_nSpAmp = amp;
                break;
            default:
                break;
        }
        ++next;
        if (next > 4) {
            break;
        }
    }
    double qrsArea = 0;
    for (int k = on; k <= off; ++k) {
        qrsArea += x[k] - ref;
    }
    m.m_nQrsIntegral = Round(qrsArea * kSampleMs / 100.0);
    m.m_nJAmp = Round(x[off] - ref);
    const int j80 = off + kStPointMs / kSampleMs, j60 = off + 60 / kSampleMs;
    m.m_nStJ80 = j80 < n ? Round(MeanOf(x, j80 - 1, j80 + 1) - ref) : kNotMeasuredLead;
    m.m_nStJ60 = j60 < n ? Round(MeanOf(x, j60 - 1, j60 + 1) - ref) : kNotMeasuredLead;

    if (p.m_nTOff != kNoPoint && p.m_nTOff > off && p.m_nTOff < n) {
        m.m_bHasT = true;
        // The T wave proper lies in the last two thirds of the ST-T segment. Its main peak
        // gives one amplitude; the other polarity counts only from that peak to the T offset
        // (a terminal part of the other sign), so that an ST shift before an upright or
        // inverted T is not taken for a second phase of the T wave.
        const int tFrom = off + (p.m_nTOff - off) / 3;
        int pk = tFrom;
        for (int k = tFrom; k <= p.m_nTOff; ++k) {
            if (std::fabs(x[k] - ref) > std::fabs(x[pk] - ref)) {
                pk = k;
            }
        }
        float hi = std::max(0.0f, x[pk] - ref), lo = std::min(0.0f, x[pk] - ref);
        for (int k = pk; k <= p.m_nTOff; ++k) {
            hi = std::max(hi, x[k] - ref);
            lo = std::min(lo, x[k] - ref);
        }
        m.m_nTPlus = Round(hi);
        m.m_nTMinus = Round(lo);
        double a = 0;
        for (int k = off; k <= p.m_nTOff; ++k) {
            a += x[k] - ref;
        }
        m.m_nStTIntegral = Round(a * kSampleMs / 100.0);
    }
    if (p.m_nPOn != kNoPoint && p.m_nPOff > p.m_nPOn && p.m_nPOff < n && p.m_nPOn > 0) {
        m.m_bHasP = true;
        const float pref = MeanOf(x, p.m_nPOn - 1, p.m_nPOn);
        float hi = 0, lo = 0;
        double a = 0;
        for (int k = p.m_nPOn; k <= p.m_nPOff; ++k) {
            hi = std::max(hi, x[k] - pref);
            lo = std::min(lo, x[k] - pref);
            a += x[k] - pref;
        }
        m.m_nPPlus = Round(hi);
        m.m_nPMinus = Round(lo);
        m.m_nPIntegral = Round(a * kSampleMs / 100.0);
    }
    return m;
}

}  // namespace quorvi_analysis
