// Stage 4: global delineation on the representative beats, the intervals and the axes.
//
// Every wave limit is found lead by lead on the twelve representative beats and the global one
// is the earliest onset / latest offset among the leads that agree (the convention of the CSE
// study and IEC 60601-2-25 for global measurements); a lead's limit farther than a set distance
// from the leads' median on the outer side is that lead's stray and is passed over. The QRS
// complex is delimited first, then the T wave after it and the P wave before it
// (delineation/delineate_*.cpp).
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "delineation/delineate_internal.h"
#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

int AverageRR(const CBeatTyping& typing) {
    std::vector<int> fiducials;
    for (const CBeat& b : typing.m_beats) {
        if (!b.m_bArtefact) {
            fiducials.push_back(b.m_nFiducial);
        }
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
        std::vector<int> own;
        for (int d : p.m_leadQrs) {
            if (d != kNoPoint) {
                own.push_back(d);
            }
        }
        if (own.size() >= 3) {
            std::nth_element(own.begin(), own.begin() + 2, own.end(), std::greater<int>());
            g.m_nLeadQrs = own[2] * kSampleMs;
        }
        g.m_nQrsAxis = FrontalAxis(area(kLeadI, p.m_nQrsOn, p.m_nQrsOff, false),
                                   area(kLeadaVF, p.m_nQrsOn, p.m_nQrsOff, false));
        if (p.m_nPOn != kNoPoint) {
            g.m_nPDuration = (p.m_nPOff - p.m_nPOn) * kSampleMs;
            g.m_nPR = (p.m_nQrsOn - p.m_nPOn) * kSampleMs;
            g.m_nLeadPR = p.m_nLeadPR != kNoPoint ? p.m_nLeadPR * kSampleMs : kNotAvailable;
            const int leadII = p.m_leadPRs[kLeadII];
            g.m_nLeadIIPR = leadII != kNoPoint ? leadII * kSampleMs : kNotAvailable;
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

CFiducials Delineate(const CLeadSet& rep, int rrMs) {
    CFiducials p;
    if (rep.Samples() != kRepLength) {
        return p;
    }
    const int rr = std::clamp(rrMs > 0 ? rrMs / kSampleMs : 500, 100, 1500);  // samples
    delineation::CLeadOnsets leadOn;
    if (!delineation::DelineateQrs(rep, p, leadOn)) {
        return p;
    }
    delineation::DelineateT(rep, rr, p);
    delineation::DelineateP(rep, rr, leadOn, p);
    return p;
}

}  // namespace quorvi_analysis
