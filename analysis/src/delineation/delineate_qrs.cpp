// QRS onset and offset on the representative beats.
//
// A first look on the spatial velocity of the eight independent leads (the first and last points
// where it stays for 16 ms within a small fraction of its range above the least velocity of the
// PR and ST segments) gives the search range; within it each lead's limits are slope thresholds
// after Martinez et al. (2004), relative to the lead's first / last significant slope and to its
// slope noise in the PR and ST segments. The global limits are the second earliest onset and the
// second latest offset among the leads that agree.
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
    const int on = p.m_nQrsOn;
    // Each lead's own QRS onset (the global one where the lead gave none, or a later one): the P
    // wave stands on the lead's own PR level and ends before its own complex.
    for (int l = 0; l < kRepLeads; ++l) {
        leadOn[l] = firstOn[l] != kNoPoint ? std::min(firstOn[l], on) : on;
    }
    return true;
}

}  // namespace quorvi_analysis::delineation
