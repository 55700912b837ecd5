// QRS onset and offset on the representative beats.
//
// A first look on the spatial velocity of the eight independent leads (the first and last points
// where it stays for 16 ms within a small fraction of its range above the least velocity of the
// PR and ST segments) gives the search range; within it each lead's limits are slope thresholds
// after the wavelet delineator of Martinez et al. (IEEE Trans. Biomed. Eng. 51, 2004), with a
// smoothed derivative in place of the wavelet transform: going outward from the lead's first /
// last significant slope, the limit is where the slope falls below a threshold relative to that
// slope, with floors at the lead's slope noise and at its white noise. The global limits are the
// second earliest onset and the second latest offset among the leads that agree.
#include <algorithm>
#include <cmath>

#include "delineation/delineate_internal.h"

namespace quorvi_analysis::delineation {

namespace {

// Fractions of the peak spatial velocity that end the QRS complex on the first look (the
// range the per-lead limits are searched around).
constexpr float kQrsOnFraction = 0.03f;
constexpr float kQrsOffFraction = 0.01f;
constexpr int kQuiet = 8;  // samples (16 ms) that must stay below the threshold
// The offset also ends at the first local minimum of that 16 ms mean below this fraction: in
// noise the velocity of a short ST segment may never fall below the threshold before the T wave.
constexpr float kQrsMinimumFraction = 0.02f;
// Per-lead QRS limits. The slope d is the central difference of the lead after a moving mean of
// kSlopeSmoothing samples: a filter that reaches kSlopeLead samples ahead and kSlopeLag behind, by
// which the limits found are moved back inward (so a sharp corner is found at its sample). A lead
// takes part when its steepest slope is above kParticipation times its slope noise (the median
// |d| of the quieter of its PR and ST segments, slow waves included). A slope is significant at
// kSignificant of the lead's steepest and at kSignificantNoise times its slope noise: in noise the
// first look's range can run on past the complex, and a noise peak there is no wave. The onset is
// the first point of a run of kQuietRun samples (so that the zero crossing between a small initial
// wave and the next does not end the search) where |d| stays below kQrsOnSlope of the first
// significant slope, below kNoiseFactor times the slope noise and below kWhiteNoiseFactor times
// the standard deviation that the lead's white noise gives d (the median |d| of a short segment
// underrates white noise, whose peaks then carry the search on sample by sample); the offset
// mirrors it after the last significant slope. Both are searched up to kLeadSearch beyond the
// first look.
constexpr float kParticipation = 5.0f;
constexpr float kSignificant = 0.05f;
constexpr float kSignificantNoise = 5.0f;
constexpr float kQrsOnSlope = 0.01f;
constexpr float kQrsOffSlope = 0.01f;
constexpr float kNoiseFactor = 2.5f;
constexpr float kWhiteNoiseFactor = 3.0f;
constexpr int kQuietRun = 2;
// A smooth ST slope: where the lead's slope over the ST segment (20-80 ms after the first look's
// offset) is one steady trend (its mean at least kSmoothSt of its median magnitude, so neither
// noise nor flutter waves), the offset's threshold is at least kStSlopeFactor times that trend.
// In clean leads the slope noise is near nil and 1 % of the last slope lies below the slope of
// an ordinary upsloping ST segment, so the search ran on along the ST segment by 10-20 ms
// (leads V1-V4 of clean recordings) or to the end of its range.
constexpr float kSmoothSt = 0.9f;
constexpr float kStSlopeFactor = 4.0f;
constexpr int kLeadSearch = 30;     // 60 ms
constexpr int kSlopeSmoothing = 4;  // 8 ms
constexpr int kSlopeLead = 2, kSlopeLag = 3;
// The global QRS onset is the second earliest of the leads' onsets that lie within kQrsAgreement
// of their median (the offset likewise the second latest): one lead alone does not widen it.
constexpr int kQrsAgreement = 15;  // 30 ms
constexpr int kQrsRank = 1;

// The slope of one lead and its noise.
struct CLeadSlope {
    std::vector<float> m_slope;
    float m_fNoise = 0;       // median |d| of the quieter of the PR and ST segments
    float m_fWhiteNoise = 0;  // standard deviation of d that white noise of the lead gives
    float m_fStNoise = 0;     // median |d| of the ST segment
    float m_fStTrend = 0;     // |mean d| of the ST segment (its steady slope)
};

std::vector<float> SmoothedSlope(const std::vector<float>& x, int smoothing) {
    const std::vector<float> sm = Smooth(x, smoothing);
    std::vector<float> d(sm.size(), 0.0f);
    for (size_t k = 1; k + 1 < sm.size(); ++k) {
        d[k] = (sm[k + 1] - sm[k - 1]) * 0.5f;
    }
    return d;
}

// Standard deviation of the slope per unit of white noise in the signal: the root sum
// of squares of the filter's impulse response.
float SlopeNoiseGain() {
    std::vector<float> impulse(4 * kSlopeSmoothing + 1, 0.0f);
    impulse[2 * kSlopeSmoothing] = 1.0f;
    double sum = 0;
    for (float c : SmoothedSlope(impulse, kSlopeSmoothing)) {
        sum += static_cast<double>(c) * c;
    }
    return static_cast<float>(std::sqrt(sum));
}

// The white noise of a lead in [a, b]: the second difference is blind to the slow waves of the
// segment, and for white noise of standard deviation s its own is s * sqrt(6); the median
// absolute value is 0.6745 standard deviations.
float WhiteNoise(const std::vector<float>& x, int a, int b) {
    std::vector<float> m;
    for (int k = std::max(1, a); k <= std::min(static_cast<int>(x.size()) - 2, b); ++k) {
        m.push_back(std::fabs(x[k + 1] - 2.0f * x[k] + x[k - 1]));
    }
    return m.empty() ? 0.0f : Median(m) / (0.6745f * std::sqrt(6.0f));
}

CLeadSlope LeadSlope(const std::vector<float>& x, int seedOn, int seedOff) {
    CLeadSlope s;
    s.m_slope = SmoothedSlope(x, kSlopeSmoothing);
    const int n = static_cast<int>(x.size());
    auto noiseOf = [&](int a, int b) {
        std::vector<float> m;
        for (int k = std::max(1, a); k <= std::min(n - 2, b); ++k) {
            m.push_back(std::fabs(s.m_slope[k]));
        }
        return m.empty() ? 0.0f : Median(m);
    };
    s.m_fStNoise = noiseOf(seedOff + 10, seedOff + 40);
    s.m_fNoise = std::min(noiseOf(seedOn - 40, seedOn - 10), s.m_fStNoise);
    double trend = 0;
    int count = 0;
    for (int k = std::max(1, seedOff + 10); k <= std::min(n - 2, seedOff + 40); ++k, ++count) {
        trend += s.m_slope[k];
    }
    s.m_fStTrend = count > 0 ? static_cast<float>(std::fabs(trend / count)) : 0.0f;
    static const float gain = SlopeNoiseGain();
    s.m_fWhiteNoise = gain * std::min(WhiteNoise(x, seedOn - 40, seedOn - 10),
                                      WhiteNoise(x, seedOff + 10, seedOff + 40));
    return s;
}

// One lead's limits; none where its largest slope is not clear of its noise or its limits run out
// of the search range.
struct CLeadQrs {
    int m_nOn = kNoPoint, m_nOff = kNoPoint;
};
CLeadQrs LeadQrsLimits(const CLeadSlope& s, int from, int to) {
    const std::vector<float>& d = s.m_slope;
    const int n = static_cast<int>(d.size());
    CLeadQrs r;
    float dmax = 0;
    for (int k = from; k <= to; ++k) {
        dmax = std::max(dmax, std::fabs(d[k]));
    }
    if (!(dmax > kParticipation * s.m_fNoise)) {
        return r;
    }
    const float significant = std::max(kSignificant * dmax, kSignificantNoise * s.m_fNoise);
    int first = from;
    while (first < to && std::fabs(d[first]) < significant) {
        ++first;
    }
    while (first < to && std::fabs(d[first + 1]) > std::fabs(d[first])) {
        ++first;
    }
    int last = to;
    while (last > from && std::fabs(d[last]) < significant) {
        --last;
    }
    while (last > from && std::fabs(d[last - 1]) > std::fabs(d[last])) {
        --last;
    }
    const float floor = std::max(kNoiseFactor * s.m_fNoise, kWhiteNoiseFactor * s.m_fWhiteNoise);
    const float thrOn = std::max(kQrsOnSlope * std::fabs(d[first]), floor);
    float thrOff = std::max(kQrsOffSlope * std::fabs(d[last]), floor);
    if (s.m_fStTrend >= kSmoothSt * s.m_fStNoise) {
        thrOff = std::max(thrOff, kStSlopeFactor * s.m_fStTrend);
    }
    const int lo = std::max(1, from - kLeadSearch), hi = std::min(n - 2, to + kLeadSearch);
    // The limit is the first point of a run of kQuietRun samples below the threshold.
    auto endsBefore = [&](int k) {
        for (int j = 0; j < kQuietRun; ++j) {
            if (k - j < 0 || std::fabs(d[k - j]) >= thrOn) {
                return false;
            }
        }
        return true;
    };
    auto endsAfter = [&](int k) {
        for (int j = 0; j < kQuietRun; ++j) {
            if (k + j >= n || std::fabs(d[k + j]) >= thrOff) {
                return false;
            }
        }
        return true;
    };
    int on = first;
    while (on > lo && !endsBefore(on)) {
        --on;
    }
    int off = last;
    while (off < hi && !endsAfter(off)) {
        ++off;
    }
    if (on > lo && off < hi) {
        r.m_nOn = on + kSlopeLead;
        r.m_nOff = off - kSlopeLag;
    }
    return r;
}

}  // namespace

bool DelineateQrs(const CLeadSet& rep, CFiducials& p, CLeadOnsets& leadOn) {
    const int n = rep.Samples();
    // QRS limits on the spatial velocity.
    const std::vector<float> v = SpatialVelocity(rep, 3);
    int peak = kRepFiducial;
    for (int k = kRepFiducial - 30; k <= kRepFiducial + 30; ++k) {
        if (v[k] > v[peak]) {
            peak = k;
        }
    }
    const float vmax = v[peak];
    if (!(vmax > 0.5f)) {
        return false;
    }
    // The PR and ST segments are never quite still: each threshold stands on the least
    // velocity of its segment (a 20 ms mean; the ST segment within 60 ... 240 ms after the
    // peak, the PR segment within 40 ... 200 ms before it).
    float vSt = vmax;
    for (int k = peak + 30; k + 10 <= std::min(n - 1, peak + 120); ++k) {
        double m = 0;
        for (int j = 0; j < 10; ++j) {
            m += v[k + j];
        }
        vSt = std::min(vSt, static_cast<float>(m / 10.0));
    }
    float vPr = vmax;
    for (int k = std::max(0, peak - 100); k + 10 <= peak - 20; ++k) {
        double m = 0;
        for (int j = 0; j < 10; ++j) {
            m += v[k + j];
        }
        vPr = std::min(vPr, static_cast<float>(m / 10.0));
    }
    const float thrOn = vPr + kQrsOnFraction * (vmax - vPr);
    const float thrOff = vSt + kQrsOffFraction * (vmax - vSt);
    const float minOff = vSt + kQrsMinimumFraction * (vmax - vSt);
    // Onset: the nearest point before the peak where the mean velocity over the 16 ms up to
    // it is below the threshold; offset likewise after the peak over the 16 ms from it, or the
    // first local minimum of that mean below minOff.
    auto mean = [&](int a) {
        double m = 0;
        for (int j = 0; j < kQuiet; ++j) {
            m += v[a + j];
        }
        return static_cast<float>(m / kQuiet);
    };
    for (int k = peak; k >= std::max(kQuiet, kRepFiducial - 120); --k) {
        if (mean(k - kQuiet + 1) < thrOn) {
            p.m_nQrsOn = k;
            break;
        }
    }
    for (int k = peak; k <= std::min(n - 1 - kQuiet, kRepFiducial + 150); ++k) {
        const float m = mean(k);
        if (m < thrOff || (m < minOff && m <= mean(k + 1))) {
            p.m_nQrsOff = k;
            break;
        }
    }
    if (p.m_nQrsOn == kNoPoint || p.m_nQrsOff == kNoPoint) {
        p.m_nQrsOn = p.m_nQrsOff = kNoPoint;
        return false;
    }
    std::array<int, kRepLeads> firstOn;
    firstOn.fill(kNoPoint);
    {
        // Per-lead limits around the spatial velocity's, combined: the earliest onset and the
        // latest offset among the leads that agree.
        std::vector<int> ons, offs;
        const int seedOn = p.m_nQrsOn, seedOff = p.m_nQrsOff;
        for (int l = 0; l < kRepLeads; ++l) {
            const CLeadQrs q =
                LeadQrsLimits(LeadSlope(rep.m_lead[l], seedOn, seedOff), seedOn, seedOff);
            if (q.m_nOn != kNoPoint) {
                ons.push_back(q.m_nOn);
                firstOn[l] = q.m_nOn;
                offs.push_back(q.m_nOff);
                p.m_leadQrs[l] = q.m_nOff - q.m_nOn;
            }
        }
        if (!ons.empty()) {
            std::vector<float> f(ons.begin(), ons.end());
            const float medOn = Median(f);
            f.assign(offs.begin(), offs.end());
            const float medOff = Median(f);
            p.m_nQrsOn = EarliestAgreeing(ons, medOn, kQrsAgreement, kQrsRank);
            p.m_nQrsOff = LatestAgreeing(offs, medOff, kQrsAgreement, kQrsRank);
        }
    }
    const int on = p.m_nQrsOn;
    // Each lead's own QRS onset (the global one where the lead gave none, or a later one): the P
    // wave stands on the lead's own PR level and ends before its own complex.
    for (int l = 0; l < kRepLeads; ++l) {
        leadOn[l] = firstOn[l] != kNoPoint ? std::min(firstOn[l], on) : on;
    }
    return true;
}

}  // namespace quorvi_analysis::delineation
