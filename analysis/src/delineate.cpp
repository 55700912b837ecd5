// Stage 4: global delineation on the representative beats, the intervals and the axes.
//
// Every wave limit is found lead by lead on the twelve representative beats and the global one
// is the earliest onset / latest offset among the leads that agree (the convention of the CSE
// study and IEC 60601-2-25 for global measurements); a lead's limit farther than a set distance
// from the leads' median on the outer side is that lead's stray and is passed over.
//
// QRS: a first look on the spatial velocity of the eight independent leads (the first and last
// points where it stays for 16 ms within a small fraction of its range above the least velocity
// of the PR and ST segments) gives the search range; within it each lead's limits are slope
// thresholds after Martinez et al. (2004), relative to the lead's first / last significant slope
// and to its slope noise in the PR and ST segments. T offset and the P limits: per lead with the
// area indicator of Zhang et al. (the point where the area between the signal and its value
// there, over a trailing or leading window, is largest), in the leads where the wave is clearly
// present (the P wave: whose peak lies inside the search window and agrees with the others').
#include <algorithm>
#include <cmath>
#include <functional>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

// Fractions of the peak spatial velocity that end the QRS complex on the first look (the
// range the per-lead limits are searched around).
constexpr float kQrsOnFraction = 0.03f;
constexpr float kQrsOffFraction = 0.01f;
constexpr int kQuiet = 8;  // samples (16 ms) that must stay below the threshold
// Per-lead QRS limits: a lead takes part when its steepest slope is above twice its noise
// threshold; a slope counts as significant at kSignificant of the lead's steepest; the onset and
// offset are the first points of a run of kQuietRun samples where the slope stays below kQrsOnSlope
// / kQrsOffSlope of the first / last significant slope and below kNoiseFactor times the lead's
// slope noise. They are searched up to kLeadSearch beyond the first look's limits. The slope is the
// central difference of the lead after a moving mean of kSlopeSmoothing samples: a filter that
// reaches kSlopeLead samples ahead and kSlopeLag behind, by which the limits found are moved back
// inward.
constexpr float kSignificant = 0.05f;
constexpr float kQrsOnSlope = 0.01f;
constexpr float kQrsOffSlope = 0.01f;
constexpr float kNoiseFactor = 2.5f;
constexpr int kQuietRun = 2;
constexpr int kLeadSearch = 30;     // 60 ms
constexpr int kSlopeSmoothing = 4;  // 8 ms
constexpr int kSlopeLead = 2, kSlopeLag = 3;
// The global QRS onset is the second earliest of the leads' onsets that lie within kQrsAgreement
// of their median (the offset likewise the second latest): one lead alone does not widen it.
constexpr int kQrsAgreement = 15;  // 30 ms
constexpr int kQrsRank = 1;
constexpr int kTWindow = 76;        // 152 ms area window for the T offset
constexpr int kTEndAgreement = 40;  // 80 ms
constexpr int kPWindow = 40;        // 80 ms area window for the P limits
constexpr int kPEdge = 5;           // 10 ms: a P peak closer to the search window's edge is none
constexpr int kPAgreement = 15;     // 30 ms
constexpr float kTMinMicrovolts = 40.0f;
constexpr float kPMinMicrovolts = 20.0f;
constexpr float kWaveShare = 0.2f;  // a lead takes part at 20 % of the largest amplitude

std::vector<float> Smooth(const std::vector<float>& x, int width) {
    const int n = static_cast<int>(x.size());
    std::vector<float> y(x.size());
    const int h = width / 2;
    for (int k = 0; k < n; ++k) {
        const int a = std::max(0, k - h), b = std::min(n - 1, k - h + width - 1);
        double s = 0;
        for (int j = a; j <= b; ++j) {
            s += x[j];
        }
        y[k] = static_cast<float>(s / (b - a + 1));
    }
    return y;
}

float MeanOf(const std::vector<float>& x, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, static_cast<int>(x.size()) - 1);
    if (b < a) {
        return 0.0f;
    }
    double s = 0;
    for (int k = a; k <= b; ++k) {
        s += x[k];
    }
    return static_cast<float>(s / (b - a + 1));
}

// Area indicator of a wave's end: the k in [from, to] that maximises
// polarity * sum_{j=k-w+1..k} (s_j - s_k).
int TrailingAreaEnd(const std::vector<float>& s, int from, int to, int w, float polarity) {
    int best = kNoPoint;
    double bestValue = -1e300;
    for (int k = from; k <= to; ++k) {
        if (k - w + 1 < 0 || k >= static_cast<int>(s.size())) {
            continue;
        }
        double a = 0;
        for (int j = k - w + 1; j <= k; ++j) {
            a += s[j] - s[k];
        }
        a *= polarity;
        if (a > bestValue) {
            bestValue = a;
            best = k;
        }
    }
    return best;
}

// The mirror image for a wave's start: polarity * sum_{j=k..k+w-1} (s_j - s_k).
int LeadingAreaStart(const std::vector<float>& s, int from, int to, int w, float polarity) {
    int best = kNoPoint;
    double bestValue = -1e300;
    for (int k = from; k <= to; ++k) {
        if (k < 0 || k + w - 1 >= static_cast<int>(s.size())) {
            continue;
        }
        double a = 0;
        for (int j = k; j <= k + w - 1; ++j) {
            a += s[j] - s[k];
        }
        a *= polarity;
        if (a > bestValue) {
            bestValue = a;
            best = k;
        }
    }
    return best;
}

// Per-lead QRS limits on one representative beat, after the wavelet delineator of Martinez et
// al. (2004) with the smoothed central difference d in place of the wavelet transform: the
// onset is the first point before the lead's first significant slope (the first local maximum
// of |d| of at least kSignificant of the lead's largest within [from, to]) where |d| stays below
// kQrsOnSlope of that slope for kQuietRun samples (so that the zero crossing between a small
// initial wave and the next does not end the search); the offset mirrors it after the last
// significant slope with kQrsOffSlope. Neither threshold goes below kNoiseFactor times the
// lead's slope noise. A lead whose largest slope is not clear of its noise, or whose limits run
// out of the search range, gives none.
struct CLeadQrs {
    int m_nOn = kNoPoint, m_nOff = kNoPoint;
};
CLeadQrs LeadQrsLimits(const std::vector<float>& d, int from, int to, float noise) {
    CLeadQrs r;
    float dmax = 0;
    for (int k = from; k <= to; ++k) {
        dmax = std::max(dmax, std::fabs(d[k]));
    }
    if (!(dmax > kNoiseFactor * noise * 2.0f)) {
        return r;
    }
    int first = from;
    while (first < to && std::fabs(d[first]) < kSignificant * dmax) {
        ++first;
    }
    while (first < to && std::fabs(d[first + 1]) >= std::fabs(d[first])) {
        ++first;
    }
    int last = to;
    while (last > from && std::fabs(d[last]) < kSignificant * dmax) {
        --last;
    }
    while (last > from && std::fabs(d[last - 1]) >= std::fabs(d[last])) {
        --last;
    }
    const float thrOn = std::max(kQrsOnSlope * std::fabs(d[first]), kNoiseFactor * noise);
    const float thrOff = std::max(kQrsOffSlope * std::fabs(d[last]), kNoiseFactor * noise);
    const int lo = std::max(1, from - kLeadSearch),
              hi = std::min<int>(d.size() - 2, to + kLeadSearch);
    // The limit is the first point of a run of kQuietRun samples below the threshold.
    auto quietBefore = [&](int k) {
        for (int j = 0; j < kQuietRun; ++j) {
            if (k - j < 0 || std::fabs(d[k - j]) >= thrOn) {
                return false;
            }
        }
        return true;
    };
    auto quietAfter = [&](int k) {
        for (int j = 0; j < kQuietRun; ++j) {
            if (k + j >= static_cast<int>(d.size()) || std::fabs(d[k + j]) >= thrOff) {
                return false;
            }
        }
        return true;
    };
    int on = first;
    while (on > lo && !quietBefore(on)) {
        --on;
    }
    int off = last;
    while (off < hi && !quietAfter(off)) {
        ++off;
    }
    if (on > lo && off < hi) {
        r.m_nOn = on + kSlopeLead;
        r.m_nOff = off - kSlopeLag;
    }
    return r;
}

// The global combination of per-lead limits: among the leads whose onset is at most `agreement`
// before the leads' median onset (an earlier one is a single lead's stray), the earliest onset
// (rank 0) or the next ones (rank 1, 2, ...); the offsets likewise from the latest.
int EarliestAgreeing(const std::vector<int>& ons, float median, int agreement, int rank = 0) {
    std::vector<int> a;
    for (int x : ons) {
        if (x >= median - agreement) {
            a.push_back(x);
        }
    }
    if (a.empty()) {
        return kNoPoint;
    }
    std::sort(a.begin(), a.end());
    return a[std::min<size_t>(rank, a.size() - 1)];
}
int LatestAgreeing(const std::vector<int>& offs, float median, int agreement, int rank = 0) {
    std::vector<int> a;
    for (int x : offs) {
        if (x <= median + agreement) {
            a.push_back(x);
        }
    }
    if (a.empty()) {
        return kNoPoint;
    }
    std::sort(a.rbegin(), a.rend());
    return a[std::min<size_t>(rank, a.size() - 1)];
}

}  // namespace

int AverageRR(const CBeatTyping& typing) {
    std::vector<int> fiducials;
    for (const CBeat& b : typing.m_beats) {
        fiducials.push_back(b.m_nFiducial);
    }
    return AverageRR(fiducials);
}

int AverageRR(const std::vector<int>& fiducials) {
    if (fiducials.size() < 2) {
        return 0;
    }
    const double span = fiducials.back() - fiducials.front();
    return static_cast<int>(std::lround(span * kSampleMs / (fiducials.size() - 1)));
}

CFiducials Delineate(const CLeadSet& rep, int rrMs) {
    CFiducials p;
    const int n = rep.Samples();
    if (n != kRepLength) {
        return p;
    }
    const int rr = std::clamp(rrMs > 0 ? rrMs / kSampleMs : 500, 100, 1500);  // samples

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
        return p;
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
    // Onset: the nearest point before the peak where the mean velocity over the 16 ms up to
    // it is below the threshold; offset likewise after the peak over the 16 ms from it.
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
        if (mean(k) < thrOff) {
            p.m_nQrsOff = k;
            break;
        }
    }
    if (p.m_nQrsOn == kNoPoint || p.m_nQrsOff == kNoPoint) {
        p.m_nQrsOn = p.m_nQrsOff = kNoPoint;
        return p;
    }
    std::array<int, kRepLeads> firstOn;
    firstOn.fill(kNoPoint);
    {
        // Per-lead limits around the spatial velocity's, combined: the earliest onset and the
        // latest offset among the leads that agree.
        std::vector<int> ons, offs;
        const int seedOn = p.m_nQrsOn, seedOff = p.m_nQrsOff;
        for (int l = 0; l < kRepLeads; ++l) {
            const std::vector<float> sm = Smooth(rep.m_lead[l], kSlopeSmoothing);
            std::vector<float> d(sm.size(), 0.0f);
            for (int k = 1; k + 1 < n; ++k) {
                d[k] = (sm[k + 1] - sm[k - 1]) * 0.5f;
            }
            auto noiseOf = [&](int a, int b) {
                std::vector<float> m;
                for (int k = std::max(1, a); k <= std::min(n - 2, b); ++k) {
                    m.push_back(std::fabs(d[k]));
                }
                return m.empty() ? 0.0f : Median(m);
            };
            const float noise =
                std::min(noiseOf(seedOn - 40, seedOn - 10), noiseOf(seedOff + 10, seedOff + 40));
            const CLeadQrs q = LeadQrsLimits(d, seedOn, seedOff, noise);
            if (q.m_nOn != kNoPoint) {
                ons.push_back(q.m_nOn);
                firstOn[l] = q.m_nOn;
                offs.push_back(q.m_nOff);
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
    const int on = p.m_nQrsOn, off = p.m_nQrsOff;
    // Each lead's own QRS onset (the global one where the lead gave none, or a later one): the P
    // wave stands on the lead's own PR level and ends before its own complex.
    std::array<int, kRepLeads> leadOn;
    for (int l = 0; l < kRepLeads; ++l) {
        leadOn[l] = firstOn[l] != kNoPoint ? std::min(firstOn[l], on) : on;
    }

    // T offset, lead by lead.
    std::array<std::vector<float>, kRepLeads> s;
    std::array<float, kRepLeads> base{};
    for (int l = 0; l < kRepLeads; ++l) {
        s[l] = Smooth(rep.m_lead[l], 10);
        base[l] = MeanOf(rep.m_lead[l], on - 4, on - 1);
    }
    // The T wave shortens with the RR interval as the QT does (Bazett): the area window too,
    // below an RR of 1 s, so that at fast rates it does not reach into the next P wave.
    const int tWindow =
        static_cast<int>(std::lround(kTWindow * std::sqrt(std::min(1.0, rr * kSampleMs / 1000.0))));
    const int tPeakFrom = off + 20;
    const int tPeakTo = std::min(n - 1, on + std::min(rr * 55 / 100, 250));
    std::array<int, kRepLeads> tEnd{};
    std::array<float, kRepLeads> tAmp{};
    float tMax = 0;
    if (tPeakTo > tPeakFrom) {
        for (int l = 0; l < kRepLeads; ++l) {
            int pk = tPeakFrom;
            for (int k = tPeakFrom; k <= tPeakTo; ++k) {
                if (std::fabs(s[l][k] - base[l]) > std::fabs(s[l][pk] - base[l])) {
                    pk = k;
                }
            }
            const float polarity = s[l][pk] >= base[l] ? 1.0f : -1.0f;
            tAmp[l] = std::fabs(s[l][pk] - base[l]);
            const int to = std::min({n - 1, pk + 100, on + rr - 40});
            tEnd[l] = TrailingAreaEnd(s[l], pk + 5, to, tWindow, polarity);
            tMax = std::max(tMax, tAmp[l]);
        }
        std::vector<int> ends;
        for (int l = 0; l < kRepLeads; ++l) {
            if (tEnd[l] != kNoPoint && tAmp[l] >= std::max(kTMinMicrovolts, kWaveShare * tMax)) {
                ends.push_back(tEnd[l]);
            }
        }
        if (!ends.empty()) {
            // The latest end among the leads that agree: an end more than 80 ms after the
            // leads' median end is one lead's stray (a U wave, the next P wave, noise).
            std::vector<float> sorted(ends.begin(), ends.end());
            p.m_nTOff = LatestAgreeing(ends, Median(sorted), kTEndAgreement);
        }
    }

    // P wave, lead by lead, between 40 ms after the previous T wave and the QRS onset.
    int pFrom = std::max(on - 150, 5);
    bool afterT = false;
    if (p.m_nTOff != kNoPoint && p.m_nTOff - rr + 20 > pFrom) {
        pFrom = p.m_nTOff - rr + 20;
        afterT = true;
    }
    const int pTo = on - 20;
    if (pTo - pFrom >= 20) {
        std::array<int, kRepLeads> pOn{}, pOff{}, pPeak{};
        std::array<float, kRepLeads> pAmp{};
        float pMax = 0;
        for (int l = 0; l < kRepLeads; ++l) {
            const std::vector<float> sp = Smooth(rep.m_lead[l], 6);
            const float b = MeanOf(rep.m_lead[l], leadOn[l] - 4, leadOn[l] - 1);
            int pk = pFrom;
            for (int k = pFrom; k <= pTo; ++k) {
                if (std::fabs(sp[k] - b) > std::fabs(sp[pk] - b)) {
                    pk = k;
                }
            }
            pPeak[l] = pk;
            pOn[l] = pOff[l] = kNoPoint;
            pAmp[l] = 0;
            // A largest deviation near the window's edge that grows on beyond it is the
            // previous T wave's tail or the QRS complex's start, not a P wave. Where the window
            // starts at the previous T wave's end, a fast rate can bring the P wave up to it:
            // that edge is left open.
            auto growsBeyond = [&](int edge, int step) {
                for (int j = 1; j <= kPEdge; ++j) {
                    const int k = edge + step * j;
                    if (k >= 0 && k < n && std::fabs(sp[k] - b) > std::fabs(sp[pk] - b)) {
                        return true;
                    }
                }
                return false;
            };
            if ((!afterT && pk - pFrom < kPEdge && growsBeyond(pFrom, -1)) ||
                (pTo - pk < kPEdge && growsBeyond(pTo, 1))) {
                continue;
            }
            const float polarity = sp[pk] >= b ? 1.0f : -1.0f;
            pAmp[l] = std::fabs(sp[pk] - b);
            pOn[l] =
                LeadingAreaStart(sp, std::max(pk - 60, pFrom - 20), pk - 4, kPWindow, polarity);
            pOff[l] =
                TrailingAreaEnd(sp, pk + 4, std::min(pk + 60, leadOn[l] - 2), kPWindow, polarity);
        }
        // The scale is the second largest amplitude: a lead whose QRS complex starts inside the
        // P search window (against a baseline already within it) does not set it alone.
        {
            std::array<float, kRepLeads> sorted = pAmp;
            std::sort(sorted.begin(), sorted.end(), std::greater<float>());
            pMax = sorted[1];
        }
        if (pMax >= kPMinMicrovolts) {
            std::vector<int> leads;
            std::vector<float> peaks;
            for (int l = 0; l < kRepLeads; ++l) {
                if (pAmp[l] >= std::max(kPMinMicrovolts, kWaveShare * pMax) && pOn[l] != kNoPoint &&
                    pOff[l] != kNoPoint) {
                    leads.push_back(l);
                    peaks.push_back(static_cast<float>(pPeak[l]));
                }
            }
            // The leads that see the same wave: a peak within kPAgreement of the leads' median
            // peak; among them the earliest onset and the latest offset that agree with the
            // median onset and offset.
            const float medPeak = peaks.empty() ? 0.0f : Median(peaks);
            std::vector<int> ons, offs;
            for (int l : leads) {
                if (std::fabs(pPeak[l] - medPeak) <= kPAgreement) {
                    ons.push_back(pOn[l]);
                    offs.push_back(pOff[l]);
                }
            }
            int first = n, last = -1;
            if (!ons.empty()) {
                std::vector<float> f(ons.begin(), ons.end());
                first = EarliestAgreeing(ons, Median(f), kPAgreement);
                f.assign(offs.begin(), offs.end());
                last = LatestAgreeing(offs, Median(f), kPAgreement);
            }
            // A P wave of 30 to 250 ms that ends before the QRS complex.
            if (last > first && (last - first) * kSampleMs >= 30 &&
                (last - first) * kSampleMs <= 250 && last < on) {
                p.m_nPOn = first;
                p.m_nPOff = last;
            }
        }
    }
    return p;
}

int FrontalAxis(double areaI, double areaaVF) {
    // Lead I sees the frontal vector's x component, aVF sqrt(3)/2 of its y component.
    const double x = areaI, y = 2.0 * areaaVF / std::sqrt(3.0);
    if (std::hypot(x, y) < 1.0) {
        return kNotAvailable;
    }
    int deg = static_cast<int>(std::lround(std::atan2(y, x) * 180.0 / 3.14159265358979323846));
    deg = ((deg % 360) + 360) % 360;
    return deg;
}

CGlobalMeasures GlobalMeasures(const CLeadSet& rep, const CFiducials& points, int rrMs) {
    CGlobalMeasures g;
    g.m_points = points;
    g.m_nRR = rrMs;
    auto area = [&](int lead, int a, int b, bool lineBase) {
        const std::vector<float>& x = rep.m_lead[lead];
        const float va = MeanOf(x, a - 1, a), vb = MeanOf(x, b, b + 1);
        double s = 0;
        for (int k = a; k <= b; ++k) {
            const float ref = lineBase && b > a ? va + (vb - va) * (k - a) / (b - a) : va;
            s += x[k] - ref;
        }
        return s * kSampleMs;  // uV * ms
    };
    const CFiducials& p = points;
    if (p.m_nQrsOn != kNoPoint) {
        g.m_nQrsDuration = (p.m_nQrsOff - p.m_nQrsOn) * kSampleMs;
        g.m_nQrsAxis = FrontalAxis(area(kLeadI, p.m_nQrsOn, p.m_nQrsOff, false),
                                   area(kLeadaVF, p.m_nQrsOn, p.m_nQrsOff, false));
        if (p.m_nPOn != kNoPoint) {
            g.m_nPDuration = (p.m_nPOff - p.m_nPOn) * kSampleMs;
            g.m_nPR = (p.m_nQrsOn - p.m_nPOn) * kSampleMs;
            g.m_nPAxis = FrontalAxis(area(kLeadI, p.m_nPOn, p.m_nPOff, true),
                                     area(kLeadaVF, p.m_nPOn, p.m_nPOff, true));
        }
        if (p.m_nTOff != kNoPoint) {
            g.m_nQT = (p.m_nTOff - p.m_nQrsOn) * kSampleMs;
            // T axis over the ST-T segment against the level at QRS onset.
            auto stt = [&](int lead) {
                const std::vector<float>& x = rep.m_lead[lead];
                const float ref = MeanOf(x, p.m_nQrsOn - 4, p.m_nQrsOn - 1);
                double s = 0;
                for (int k = p.m_nQrsOff; k <= p.m_nTOff; ++k) {
                    s += x[k] - ref;
                }
                return s * kSampleMs;
            };
            g.m_nTAxis = FrontalAxis(stt(kLeadI), stt(kLeadaVF));
            if (rrMs > 0) {
                const double rrS = rrMs / 1000.0;
                g.m_nQTc = static_cast<int>(std::lround(g.m_nQT / std::sqrt(rrS)));
                // QT ratio: QT against the normal QT of 390 ms * sqrt(RR / 1 s).
                g.m_nQTr =
                    static_cast<int>(std::lround(100.0 * g.m_nQT / (390.0 * std::sqrt(rrS))));
            }
        }
    }
    return g;
}

}  // namespace quorvi_analysis
