// P onset and offset on the representative beats: per lead with the area indicator of Zhang et
// al. (IEEE Trans. Biomed. Eng. 53, 2006) against the lead's own PR level, its window scaled to
// the lead's P wave (its width at half amplitude), in the leads whose P peak lies inside the
// search window, stands clear of the lead's noise and agrees with the others'; the global limits
// are the earliest onset and latest offset of the agreeing leads.
#include <algorithm>
#include <cmath>
#include <functional>

#include "delineation/delineate_internal.h"

namespace quorvi_analysis::delineation {

namespace {

// The area window is kPWindowScale times the P wave's width at half amplitude: a window much
// shorter than the wave finds a bend inside it (a notch, the turn of a flat top), a much longer
// one a bend beyond it, and a fixed 80 ms made wide P waves short and narrow ones long. The
// onset's window, which reaches forward from the onset, stops at kPOnWindowMax so that it does
// not cross a short PR segment into the QRS complex; the offset's, which reaches back into the
// wave, at kPOffWindowMax.
constexpr double kPWindowScale = 1.375;
constexpr int kPWindowMin = 25;     // 50 ms
constexpr int kPOnWindowMax = 50;   // 100 ms
constexpr int kPOffWindowMax = 75;  // 150 ms
// A lead takes part in the global limits only where its P wave stands kPSignalToNoise times its
// noise above its PR level (the noise: the RMS of the lead less its moving mean over the search
// window), so that noise in a lead with a small P wave does not widen the wave of all.
constexpr float kPSignalToNoise = 4.0f;
constexpr int kPEdge = 5;        // 10 ms: a P peak closer to the search window's edge is none
constexpr int kPAgreement = 15;  // 30 ms
constexpr float kPMinMicrovolts = 20.0f;

}  // namespace

void DelineateP(const CLeadSet& rep, int rr, const CLeadOnsets& leadOn, CFiducials& p) {
    const int n = rep.Samples();
    const int on = p.m_nQrsOn;
    // Lead by lead, between 40 ms after the previous T wave and the QRS onset.
    int pFrom = std::max(on - 150, 5);
    bool afterT = false;
    if (p.m_nTOff != kNoPoint && p.m_nTOff - rr + 20 > pFrom) {
        pFrom = p.m_nTOff - rr + 20;
        afterT = true;
    }
    const int pTo = on - 20;
    if (pTo - pFrom >= 20) {
        std::array<int, kRepLeads> pOn{}, pOff{}, pPeak{};
        std::array<float, kRepLeads> pAmp{}, pNoise{};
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
            double residual = 0;
            for (int k = pFrom; k <= pTo; ++k) {
                residual += (rep.m_lead[l][k] - sp[k]) * (rep.m_lead[l][k] - sp[k]);
            }
            pNoise[l] = static_cast<float>(std::sqrt(residual / (pTo - pFrom + 1)));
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
            const int onFrom = std::max(pk - 60, pFrom - 20);
            const int offTo = std::min(pk + 60, leadOn[l] - 2);
            // The wave's width at half its amplitude, within the ranges the limits are searched
            // in; of a biphasic P wave the larger phase's.
            int half0 = pk, half1 = pk;
            while (half0 > std::max(onFrom, 0) && std::fabs(sp[half0 - 1] - b) >= 0.5f * pAmp[l]) {
                --half0;
            }
            while (half1 < offTo && std::fabs(sp[half1 + 1] - b) >= 0.5f * pAmp[l]) {
                ++half1;
            }
            const int window = std::max(
                kPWindowMin, static_cast<int>(std::lround(kPWindowScale * (half1 - half0 + 2))));
            pOn[l] =
                LeadingAreaStart(sp, onFrom, pk - 4, std::min(window, kPOnWindowMax), polarity);
            pOff[l] =
                TrailingAreaEnd(sp, pk + 4, offTo, std::min(window, kPOffWindowMax), polarity);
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
                if (pAmp[l] >= std::max(kPMinMicrovolts, kWaveShare * pMax) &&
                    pAmp[l] >= kPSignalToNoise * pNoise[l] && pOn[l] != kNoPoint &&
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
            std::vector<float> leadPR;
            for (int l : leads) {
                if (std::fabs(pPeak[l] - medPeak) <= kPAgreement) {
                    ons.push_back(pOn[l]);
                    offs.push_back(pOff[l]);
                    leadPR.push_back(static_cast<float>(leadOn[l] - pOn[l]));
                    p.m_leadPRs[l] = leadOn[l] - pOn[l];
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
                p.m_nLeadPR = static_cast<int>(std::lround(Median(leadPR)));
            }
        }
    }
}

}  // namespace quorvi_analysis::delineation
