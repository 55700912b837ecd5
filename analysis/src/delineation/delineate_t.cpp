// T offset on the representative beats: per lead with the area indicator of Zhang et al. (the
// point where the area between the signal and its value there, over a trailing window, is
// largest; IEEE Trans. Biomed. Eng. 53, 2006), in the leads where the T wave is clearly present,
// or in a low T wave throughout the four leads of the largest T; the global offset is the latest
// among the leads that agree.
#include <algorithm>
#include <cmath>

#include "delineation/delineate_internal.h"

namespace quorvi_analysis::delineation {

namespace {

constexpr int kTWindow = 76;        // 152 ms area window for the T offset
constexpr int kTEndAgreement = 40;  // 80 ms
constexpr float kTMinMicrovolts = 40.0f;
// Fewer leads than this with a T wave of kTMinMicrovolts: the leads of the largest T instead,
// down to kTLowMicrovolts (below it a lead shows no T wave, only noise).
constexpr int kTMinLeads = 4;
constexpr float kTLowMicrovolts = 15.0f;
// ... and at least this many times the lead's noise (its deviation from the moving mean).
constexpr float kTNoiseFactor = 3.0f;

}  // namespace

void DelineateT(const CLeadSet& rep, int rr, CFiducials& p) {
    const int n = rep.Samples();
    const int on = p.m_nQrsOn, off = p.m_nQrsOff;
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
        if (static_cast<int>(ends.size()) < kTMinLeads) {
            // A low T wave throughout (every T below 0.1-0.2 mV): the few leads that reach the
            // floor are limb leads whose T is mostly noise, and one of them decides alone. The
            // leads of the largest T take part instead, as many as a median needs to stand.
            std::array<int, kRepLeads> order{};
            for (int l = 0; l < kRepLeads; ++l) {
                order[l] = l;
            }
            std::sort(order.begin(), order.end(), [&](int a, int b) { return tAmp[a] > tAmp[b]; });
            ends.clear();
            const int noiseTo = std::min(n - 1, on + rr - 40);
            for (int l : order) {
                double sq = 0;
                for (int k = tPeakFrom; k <= noiseTo; ++k) {
                    const double d = rep.m_lead[l][k] - s[l][k];
                    sq += d * d;
                }
                const float noise =
                    static_cast<float>(std::sqrt(sq / std::max(1, noiseTo - tPeakFrom + 1)));
                if (static_cast<int>(ends.size()) < kTMinLeads && tEnd[l] != kNoPoint &&
                    tAmp[l] >= std::max(kTLowMicrovolts, kTNoiseFactor * noise)) {
                    ends.push_back(tEnd[l]);
                }
            }
        }
        if (!ends.empty()) {
            // The latest end among the leads that agree: an end more than 80 ms after the
            // leads' median end is one lead's stray (a U wave, the next P wave, noise).
            std::vector<float> sorted(ends.begin(), ends.end());
            p.m_nTOff = LatestAgreeing(ends, Median(sorted), kTEndAgreement);
        }
    }
}

}  // namespace quorvi_analysis::delineation
