// Second- and third-degree AV block: the P waves of the whole record and how the QRS
// complexes follow them.
//
// The classes follow the AHA/ACCF/HRS recommendations for the standardization and
// interpretation of the electrocardiogram, part II (Mason et al., 2007) and the usual
// definitions: a second-degree block drops single P waves from a regular atrial rhythm
// (Mobitz I / Wenckebach: the PR lengthens from beat to beat before the dropped P wave and
// is shortest after it; Mobitz II: the PR stays the same before and after it; 2:1: every
// other P wave is dropped, so the type cannot be told); a third-degree block leaves regular
// P waves and a regular, slower ventricular rhythm independent of each other, so that the PR
// wanders over the whole atrial cycle.
#include <algorithm>
#include <cmath>

#include "interpretation/interp_internal.h"
#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kSampleMsA = 2;
// P waves closer than this are one (the better match is kept), ms.
constexpr int kMinPPMs = 240;
// Before each QRS complex no P wave is searched this long (it would be hidden), ms.
constexpr int kQrsBeforeMs = 40;
// A beat is conducted from the last P wave before it when the PR lies in this range, ms.
constexpr int kMinPRMs = 80, kMaxPRMs = 480;
// The atrial rhythm is regular when every P-P interval lies within this share of the median.
constexpr double kPPTolerance = 0.12;
// Regular ventricular rhythm (third-degree block): every RR within this share of the median.
constexpr double kRRTolerance = 0.12;
// Mobitz II and 2:1: the PR of the conducted beats varies by at most this, ms.
constexpr int kFixedPRSpreadMs = 30;
// Mobitz I: the PR before a dropped P wave is at least this longer than after it, ms.
constexpr int kWenckebachGainMs = 30;
// Third-degree block: the PR spreads over at least this share of the atrial cycle, and the
// atrial rate is at least this times the ventricular rate.
constexpr double kDissociatedPRShare = 0.4;
constexpr double kThirdRateRatio = 1.15;
constexpr int kMinPWaves = 5;
constexpr int kMinSingleIntervals = 3;
constexpr int kMaxPWaves = 120;  // more events than 10 s of P waves at 200/min hold: noise
// Dissociated P waves: bumps this many times the median bump energy of the residual.
constexpr double kDissociatedPeakFactor = 12;
constexpr int kMaxAtrialRate = 200;  // faster: flutter or tachycardia, not sinus P waves

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size();
    return m == 0 ? 0 : (m % 2 ? v[m / 2] : (v[m / 2 - 1] + v[m / 2]) / 2);
}

bool AllWithin(const std::vector<double>& v, double centre, double share) {
    return std::all_of(v.begin(), v.end(),
                       [&](double x) { return std::fabs(x - centre) <= share * centre; });
}

// The regular train among P wave events (ms, ascending): for every interval between two
// neighbours taken as the cycle and every event as the anchor, the grid is walked forwards and
// backwards, one cycle at a time, taking the nearest event within kPPTolerance of a cycle
// (and moving on from it, so that the rhythm may drift) or, after up to three cycles without
// one, giving up (P waves hidden in QRS complexes leave such gaps). The walk that takes most
// events wins. Events off the train are taken as false: at most a quarter of them may be, and
// the train needs kMinPWaves events with kMinSingleIntervals single intervals. Returns the
// train (empty when there is none) and its cycle, the median single interval.
std::vector<int> RegularTrain(const std::vector<int>& events, double* pCycle) {
    const int n = static_cast<int>(events.size());
    std::vector<int> best;
    for (int i = 1; i < n; ++i) {
        const double cycle = events[static_cast<size_t>(i)] - events[static_cast<size_t>(i - 1)];
        if (cycle < kMinPPMs) {
            continue;
        }
        for (int anchor = 0; anchor < n; ++anchor) {
            std::vector<int> train{events[static_cast<size_t>(anchor)]};
            for (int dir : {1, -1}) {
                double from = events[static_cast<size_t>(anchor)];
                int missed = 0;
                while (missed < 3) {
                    const double expected = from + dir * cycle * (missed + 1);
                    // The nearest event (the events are sorted).
                    int hit = -1;
                    const auto it = std::lower_bound(events.begin(), events.end(), expected);
                    double dist = kPPTolerance * cycle;
                    for (auto c = it == events.begin() ? it : it - 1; c != events.end() && c <= it;
                         ++c) {
                        const double d = std::fabs(*c - expected);
                        if (d <= dist) {
                            dist = d;
                            hit = static_cast<int>(c - events.begin());
                        }
                    }
                    if (hit < 0) {
                        ++missed;
                        if (expected < events.front() - cycle || expected > events.back() + cycle) {
                            break;
                        }
                        continue;
                    }
                    train.push_back(events[static_cast<size_t>(hit)]);
                    from = events[static_cast<size_t>(hit)];
                    missed = 0;
                }
            }
            if (train.size() > best.size()) {
                best = train;
            }
        }
    }
    std::sort(best.begin(), best.end());
    best.erase(std::unique(best.begin(), best.end()), best.end());
    if (static_cast<int>(best.size()) < kMinPWaves || 4 * (n - static_cast<int>(best.size())) > n) {
        return {};
    }
    std::vector<double> pp;
    for (size_t k = 1; k < best.size(); ++k) {
        pp.push_back(best[k] - best[k - 1]);
    }
    const double shortest = *std::min_element(pp.begin(), pp.end());
    std::vector<double> singles;
    for (double x : pp) {
        if (x < 1.5 * shortest) {
            singles.push_back(x);
        }
    }
    if (static_cast<int>(singles.size()) < kMinSingleIntervals) {
        return {};
    }
    *pCycle = MedianOf(singles);
    // Every interval a whole number of cycles (1 to 3) within the tolerance of one.
    for (double x : pp) {
        const double cycles = std::round(x / *pCycle);
        if (cycles < 1 || cycles > 3 || std::fabs(x - cycles * *pCycle) > kPPTolerance * *pCycle) {
            return {};
        }
    }
    return best;
}

}  // namespace

std::vector<int> FindAtrialWaves(const CBeatPInput& in, int blankAfterMs) {
    std::vector<int> found;
    const size_t leads = std::min(in.m_leads.size(), in.m_rep.size());
    if (leads == 0 || in.m_nSamples <= 0 || in.m_nPOn == kNoValue || in.m_nPOff == kNoValue ||
        in.m_nTemplatePRMs == kNoValue) {
        return found;
    }
    // The template: the representative beat's P wave, as FindBeatP matches it.
    interp::CPTemplate pt;
    if (!interp::BuildPTemplate(in, &pt)) {
        return found;
    }
    const int padBefore = pt.m_nPadBefore, length = pt.m_nLength;
    const std::vector<std::vector<double>>& tpl = pt.m_leads;
    const double tplEnergy = pt.m_dEnergy;
    // The P onset lies padBefore samples into a match; the template's PR runs from there to
    // the QRS onset, so the conducted beat's PR counts from PR before its QRS onset. The times
    // returned are P onset + (fiducial - QRS onset), which makes R time - P time the PR.
    const int onsetToFiducialMs =
        in.m_nRepFiducial * kSampleMsA - (in.m_nPOn * kSampleMsA + in.m_nTemplatePRMs);
    std::vector<bool> blocked(static_cast<size_t>(in.m_nSamples), false);
    for (int f : in.m_fiducials) {
        const int a = std::max(0, f - kQrsBeforeMs / kSampleMsA);
        const int b = std::min(in.m_nSamples - 1, f + std::max(blankAfterMs, 0) / kSampleMsA);
        for (int k = a; k <= b; ++k) {
            blocked[static_cast<size_t>(k)] = true;
        }
    }
    // Correlation at every start; then the local best matches above the limit. The template's
    // mean is zero, so the window's mean drops out of the cross term; the window's energy
    // about its mean comes from running sums.
    std::vector<std::vector<double>> sum(leads), sum2(leads);
    for (size_t l = 0; l < leads; ++l) {
        sum[l].assign(static_cast<size_t>(in.m_nSamples) + 1, 0);
        sum2[l].assign(static_cast<size_t>(in.m_nSamples) + 1, 0);
        for (int k = 0; k < in.m_nSamples; ++k) {
            const double v = in.m_leads[l][k];
            sum[l][static_cast<size_t>(k) + 1] = sum[l][static_cast<size_t>(k)] + v;
            sum2[l][static_cast<size_t>(k) + 1] = sum2[l][static_cast<size_t>(k)] + v * v;
        }
    }
    std::vector<std::vector<float>> tplF(leads);
    for (size_t l = 0; l < leads; ++l) {
        tplF[l].assign(tpl[l].begin(), tpl[l].end());
    }
    std::vector<double> corr(static_cast<size_t>(in.m_nSamples), -2);
    // Every second start (4 ms): the matches are local maxima 240 ms apart.
    for (int start = 0; start + length <= in.m_nSamples; start += 2) {
        if (blocked[static_cast<size_t>(start + padBefore)] ||
            blocked[static_cast<size_t>(start + length - 1)]) {
            continue;
        }
        double cross = 0, energy = 0;
        const size_t a = static_cast<size_t>(start), b = static_cast<size_t>(start + length);
        for (size_t l = 0; l < leads; ++l) {
            const float* x = in.m_leads[l] + start;
            const float* t = tplF[l].data();
            float c[4] = {0, 0, 0, 0};
            int k = 0;
            for (; k + 4 <= length; k += 4) {
                c[0] += x[k] * t[k];
                c[1] += x[k + 1] * t[k + 1];
                c[2] += x[k + 2] * t[k + 2];
                c[3] += x[k + 3] * t[k + 3];
            }
            for (; k < length; ++k) {
                c[0] += x[k] * t[k];
            }
            cross += (c[0] + c[1]) + (c[2] + c[3]);
            const double s1 = sum[l][b] - sum[l][a];
            energy += (sum2[l][b] - sum2[l][a]) - s1 * s1 / length;
        }
        if (energy <= 0) {
            continue;
        }
        const double ratio = std::sqrt(energy / tplEnergy);
        if (ratio < kPMinAmplitudeRatio || ratio > kPMaxAmplitudeRatio) {
            continue;
        }
        corr[static_cast<size_t>(start)] = cross / std::sqrt(energy * tplEnergy);
    }
    const int separation = kMinPPMs / kSampleMsA;
    for (int start = 0; start < in.m_nSamples; ++start) {
        const double c = corr[static_cast<size_t>(start)];
        if (c < kAtrialWaveMinCorrelation) {
            continue;
        }
        bool best = true;
        for (int k = std::max(0, start - separation);
             k <= std::min(in.m_nSamples - 1, start + separation) && best; ++k) {
            const double o = corr[static_cast<size_t>(k)];
            best = o < c || (o == c && k >= start);
        }
        if (best) {
            found.push_back((start + padBefore) * kSampleMsA + onsetToFiducialMs);
        }
    }
    return found;
}

std::vector<int> FindDissociatedPWaves(const CBeatPInput& in, int blankAfterMs) {
    std::vector<int> found;
    const size_t leads = std::min(in.m_leads.size(), in.m_rep.size());
    const int n = in.m_nSamples;
    if (leads == 0 || n <= 0 || in.m_nRepLength <= 0 || in.m_nRepFiducial < 0 ||
        in.m_nRepFiducial >= in.m_nRepLength) {
        return found;
    }
    for (size_t l = 0; l < leads; ++l) {
        if (in.m_leads[l] == nullptr || in.m_rep[l] == nullptr) {
            return found;
        }
    }
    // The residual: each lead less the representative beat at every beat.
    std::vector<std::vector<double>> res(leads, std::vector<double>(static_cast<size_t>(n)));
    for (size_t l = 0; l < leads; ++l) {
        for (int k = 0; k < n; ++k) {
            res[l][static_cast<size_t>(k)] = in.m_leads[l][k];
        }
        for (int f : in.m_fiducials) {
            for (int k = 0; k < in.m_nRepLength; ++k) {
                const int t = f - in.m_nRepFiducial + k;
                if (t >= 0 && t < n) {
                    res[l][static_cast<size_t>(t)] -= in.m_rep[l][k];
                }
            }
        }
    }
    std::vector<bool> blocked(static_cast<size_t>(n), false);
    for (int f : in.m_fiducials) {
        const int a = std::max(0, f - kQrsBeforeMs / kSampleMsA);
        const int b = std::min(n - 1, f + std::max(blankAfterMs, 0) / kSampleMsA);
        for (int k = a; k <= b; ++k) {
            blocked[static_cast<size_t>(k)] = true;
        }
    }
    // A bump of a P wave's width: the mean over +-kBumpHalf less the mean of the two stretches
    // kSurroundFrom ... kSurroundTo on either side; the squares of all leads added.
    constexpr int kBumpHalf = 25 / kSampleMsA, kSurroundFrom = 60 / kSampleMsA,
                  kSurroundTo = 90 / kSampleMsA;
    std::vector<double> cum(static_cast<size_t>(n) + 1);
    std::vector<double> energy(static_cast<size_t>(n), 0);
    std::vector<bool> valid(static_cast<size_t>(n), false);
    for (size_t l = 0; l < leads; ++l) {
        cum[0] = 0;
        for (int k = 0; k < n; ++k) {
            cum[static_cast<size_t>(k) + 1] =
                cum[static_cast<size_t>(k)] + res[l][static_cast<size_t>(k)];
        }
        auto mean = [&](int a, int b) {  // [a, b]
            return (cum[static_cast<size_t>(b) + 1] - cum[static_cast<size_t>(a)]) / (b - a + 1);
        };
        for (int t = kSurroundTo; t + kSurroundTo < n; ++t) {
            if (blocked[static_cast<size_t>(t - kSurroundTo)] ||
                blocked[static_cast<size_t>(t + kSurroundTo)] || blocked[static_cast<size_t>(t)]) {
                continue;
            }
            const double centre = mean(t - kBumpHalf, t + kBumpHalf);
            const double surround = (mean(t - kSurroundTo, t - kSurroundFrom) +
                                     mean(t + kSurroundFrom, t + kSurroundTo)) /
                                    2;
            energy[static_cast<size_t>(t)] += (centre - surround) * (centre - surround);
            valid[static_cast<size_t>(t)] = true;
        }
    }
    std::vector<double> values;
    for (int t = 0; t < n; ++t) {
        if (valid[static_cast<size_t>(t)]) {
            values.push_back(energy[static_cast<size_t>(t)]);
        }
    }
    if (values.size() < 500) {
        return found;
    }
    // Peaks well above the level of the rest (kDissociatedPeakFactor times the median), at
    // least kMinPPMs apart, and of a P wave's size: at least kPMinTemplateMicrovolts / 2.
    const double level = MedianOf(values);
    const double floorUv = kPMinTemplateMicrovolts / 2.0;
    const double limit = std::max(kDissociatedPeakFactor * level, floorUv * floorUv);
    const int separation = kMinPPMs / kSampleMsA;
    for (int t = 0; t < n; ++t) {
        const double e = energy[static_cast<size_t>(t)];
        if (!valid[static_cast<size_t>(t)] || e < limit) {
            continue;
        }
        bool best = true;
        for (int k = std::max(0, t - separation); k <= std::min(n - 1, t + separation) && best;
             ++k) {
            const double o = energy[static_cast<size_t>(k)];
            best = o < e || (o == e && k >= t);
        }
        if (best) {
            // The P onset lies about half a P wave before the bump's middle.
            found.push_back((t - kBumpHalf * 2) * kSampleMsA);
        }
    }
    return found;
}

CAvBlockResult AnalyseAvBlock(const std::vector<CInterpBeat>& beats,
                              const std::vector<int>& pWavesMs) {
    CAvBlockResult r;
    std::vector<int> p = pWavesMs;
    std::sort(p.begin(), p.end());
    const int nb = static_cast<int>(beats.size());
    if (static_cast<int>(p.size()) < kMinPWaves || static_cast<int>(p.size()) > kMaxPWaves ||
        nb < 4) {
        return r;
    }
    // The atrial rhythm: the regular train of P waves among the events found.
    double ppMedian = 0;
    p = RegularTrain(p, &ppMedian);
    if (p.empty()) {
        return r;
    }
    r.m_nAtrialRate = static_cast<int>(std::lround(60000.0 / ppMedian));
    if (r.m_nAtrialRate > kMaxAtrialRate) {
        return r;
    }
    // Each beat's PR: from the last P wave at least kMinPRMs before it.
    std::vector<int> pr(static_cast<size_t>(nb), kNoValue);
    std::vector<int> fromP(static_cast<size_t>(nb), -1);
    for (int b = 0; b < nb; ++b) {
        for (int k = static_cast<int>(p.size()) - 1; k >= 0; --k) {
            const int d = beats[static_cast<size_t>(b)].m_nRMs - p[static_cast<size_t>(k)];
            if (d >= kMinPRMs) {
                pr[static_cast<size_t>(b)] = d;
                fromP[static_cast<size_t>(b)] = k;
                break;
            }
        }
    }
    // Dropped P waves: inside the beats' span, followed by another P wave before the next
    // beat's conducting P wave, i.e. no beat takes it as its own.
    std::vector<bool> conducts(p.size(), false);
    for (int b = 0; b < nb; ++b) {
        if (fromP[static_cast<size_t>(b)] >= 0 && pr[static_cast<size_t>(b)] <= kMaxPRMs) {
            conducts[static_cast<size_t>(fromP[static_cast<size_t>(b)])] = true;
        }
    }
    const int first = beats.front().m_nRMs, last = beats.back().m_nRMs;
    // For each interval between two beats: how many P waves lie in it without conducting.
    std::vector<int> dropsIn(static_cast<size_t>(nb), 0);  // dropsIn[b]: between beat b-1 and b
    for (size_t k = 0; k < p.size(); ++k) {
        if (conducts[k] || p[k] <= first - kMaxPRMs || p[k] >= last - kMinPRMs) {
            continue;
        }
        for (int b = 1; b < nb; ++b) {
            if (p[k] < beats[static_cast<size_t>(b)].m_nRMs - kMinPRMs &&
                p[k] >= beats[static_cast<size_t>(b - 1)].m_nRMs - kMinPRMs) {
                ++dropsIn[static_cast<size_t>(b)];
                ++r.m_nDropped;
                break;
            }
        }
    }
    std::vector<double> rr;
    for (int b = 1; b < nb; ++b) {
        rr.push_back(beats[static_cast<size_t>(b)].m_nRMs -
                     beats[static_cast<size_t>(b - 1)].m_nRMs);
    }
    const double rrMedian = MedianOf(rr);
    const bool rrRegular = rrMedian > 0 && AllWithin(rr, rrMedian, kRRTolerance);
    std::vector<int> prs;
    for (int b = 0; b < nb; ++b) {
        if (pr[static_cast<size_t>(b)] != kNoValue) {
            prs.push_back(pr[static_cast<size_t>(b)]);
        }
    }
    // Beats before the train's first P wave have none to be judged by; the others all do.
    if (prs.size() < 4) {
        return r;
    }
    const auto [prLo, prHi] = std::minmax_element(prs.begin(), prs.end());
    const int prSpread = *prHi - *prLo;

    // Third degree: regular, slower ventricles, and a PR that wanders over the atrial cycle.
    if (rrRegular && 60000.0 / rrMedian * kThirdRateRatio <= r.m_nAtrialRate &&
        prSpread >= kDissociatedPRShare * ppMedian && r.m_nDropped >= 1) {
        r.m_eBlock = EAvBlock::kThird;
        return r;
    }
    if (r.m_nDropped == 0 || *prHi > kMaxPRMs) {
        return r;
    }
    // 2:1: one dropped P wave in every interval, a fixed PR, RR twice the P-P interval.
    const int intervals = nb - 1;
    int single = 0;
    for (int b = 1; b < nb; ++b) {
        single += dropsIn[static_cast<size_t>(b)] == 1 ? 1 : 0;
    }
    if (single == intervals && prSpread <= kFixedPRSpreadMs && rrRegular &&
        std::fabs(rrMedian / ppMedian - 2.0) <= 0.2) {
        r.m_eBlock = EAvBlock::kTwoToOne;
        return r;
    }
    // Single dropped P waves between runs of conducted beats: every pause holds exactly one.
    for (int b = 1; b < nb; ++b) {
        if (dropsIn[static_cast<size_t>(b)] > 1) {
            return r;
        }
    }
    if (prSpread <= kFixedPRSpreadMs) {
        r.m_eBlock = EAvBlock::kMobitz2;
        return r;
    }
    // Mobitz I: at every dropped P wave the PR before it is the group's longest and at least
    // kWenckebachGainMs longer than the PR after it, and it does not shorten within a group.
    bool wenckebach = true;
    int judged = 0;
    for (int b = 1; b < nb && wenckebach; ++b) {
        const int before = pr[static_cast<size_t>(b - 1)], after = pr[static_cast<size_t>(b)];
        if (dropsIn[static_cast<size_t>(b)] == 1) {
            if (before == kNoValue || after == kNoValue || before - after < kWenckebachGainMs) {
                wenckebach = false;
            }
            ++judged;
        } else if (before != kNoValue && after != kNoValue && after < before - 10) {
            wenckebach = false;
        }
    }
    if (wenckebach && judged >= 1) {
        r.m_eBlock = EAvBlock::kMobitz1;
    }
    return r;
}

}  // namespace quorvi_analysis
