// Stage 2: QRS detection on all leads together.
//
// The feature is the spatial velocity of the eight band-passed independent leads (the length
// of their derivative vector), integrated over a centred window of 80 ms. The band reaches
// down to about 3 Hz: a wide ventricular complex (120-200 ms) has most of its energy between
// 2 and 8 Hz, and a band that starts near 8 Hz, tuned to narrow complexes, leaves it at a
// seventh of a normal complex, below every threshold. Peaks that rise above the
// feature's median by 30 % of the median 2-second maximum are complexes, at least 250 ms apart;
// gaps longer than 1.66 times the median RR are searched again at half that share.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

constexpr int kRefractory = 125;  // 250 ms
constexpr int kIntegration = 40;  // 80 ms
constexpr int kHighPass = 75;     // 150 ms
constexpr float kThreshold = 0.30f;
constexpr float kSearchBack = 0.15f;

std::vector<float> MovingAverage(const std::vector<float>& x, int width) {
    const int n = static_cast<int>(x.size());
    std::vector<float> y(x.size(), 0.0f);
    if (n == 0 || width <= 1) {
        return x;
    }
    const int h = width / 2;
    std::vector<double> c(static_cast<size_t>(n) + 1, 0.0);
    for (int k = 0; k < n; ++k) {
        c[k + 1] = c[k] + x[k];
    }
    for (int k = 0; k < n; ++k) {
        const int a = std::max(0, k - h), b = std::min(n, k - h + width);
        y[k] = static_cast<float>((c[b] - c[a]) / std::max(1, b - a));
    }
    return y;
}

}  // namespace

std::vector<float> SpatialVelocity(const CLeadSet& leads, int smoothing, int highPass) {
    const int n = leads.Samples();
    std::vector<double> sum(static_cast<size_t>(std::max(n, 0)), 0.0);
    for (int lead : kIndependentLeads) {
        std::vector<float> s = MovingAverage(leads.m_lead[lead], smoothing);
        if (highPass > 1) {
            const std::vector<float> slow = MovingAverage(s, highPass);
            for (size_t k = 0; k < s.size(); ++k) {
                s[k] -= slow[k];
            }
        }
        for (int k = 1; k + 1 < n; ++k) {
            const double d = (s[k + 1] - s[k - 1]) / 2.0;
            sum[k] += d * d;
        }
    }
    std::vector<float> v(sum.size(), 0.0f);
    for (size_t k = 0; k < sum.size(); ++k) {
        v[k] = static_cast<float>(std::sqrt(sum[k]));
    }
    if (n >= 2) {
        v[0] = v[1];
        v[n - 1] = v[n - 2];
    }
    return v;
}

std::vector<int> DetectQrs(const CLeadSet& leads) {
    const int n = leads.Samples();
    std::vector<int> beats;
    if (n < 2 * kRefractory) {
        return beats;
    }
    // The smoothing of 5 samples (10 ms), less a 150 ms mean, with the central difference
    // makes a band-pass of roughly 3-40 Hz: narrow and wide complexes have their energy there,
    // the T wave (slower still, and flattened by the derivative) little.
    const std::vector<float> velocity = SpatialVelocity(leads, 5, kHighPass);
    const std::vector<float> g = MovingAverage(velocity, kIntegration);

    std::vector<float> maxima;
    for (int a = 0; a < n; a += 2 * kSampleRate) {
        const int b = std::min(n, a + 2 * kSampleRate);
        maxima.push_back(*std::max_element(g.begin() + a, g.begin() + b));
    }
    // The floor is the median of the feature (the complexes fill a small part of the record);
    // thresholds stand on it at a share of the typical complex above it.
    std::vector<float> all(g.begin(), g.end());
    const float floor = Median(all);
    const float level = Median(maxima) - floor;
    // A flat record (below 1 uV per sample of spatial velocity) has no complexes.
    if (!(level > 1.0f)) {
        return beats;
    }
    auto peaksIn = [&](int from, int to, float threshold, std::vector<int>& out) {
        std::vector<int> candidates;
        for (int k = std::max(from, 1); k < std::min(to, n - 1); ++k) {
            if (g[k] > threshold && g[k] >= g[k - 1] && g[k] > g[k + 1]) {
                candidates.push_back(k);
            }
        }
        std::sort(candidates.begin(), candidates.end(), [&](int a, int b) { return g[a] > g[b]; });
        for (int c : candidates) {
            bool free = true;
            for (int taken : out) {
                if (std::abs(taken - c) < kRefractory) {
                    free = false;
                    break;
                }
            }
            if (free) {
                out.push_back(c);
            }
        }
        std::sort(out.begin(), out.end());
    };
    peaksIn(0, n, floor + kThreshold * level, beats);

    if (beats.size() >= 2) {
        std::vector<float> rr;
        for (size_t k = 1; k < beats.size(); ++k) {
            rr.push_back(static_cast<float>(beats[k] - beats[k - 1]));
        }
        const float medianRR = Median(rr);
        std::vector<int> found = beats;
        std::vector<int> edges = beats;
        edges.insert(edges.begin(), -kRefractory);
        edges.push_back(n - 1 + kRefractory);
        for (size_t k = 1; k < edges.size(); ++k) {
            if (edges[k] - edges[k - 1] > 1.66f * medianRR) {
                std::vector<int> extra = found;
                peaksIn(edges[k - 1] + kRefractory, edges[k] - kRefractory + 1,
                        floor + kSearchBack * level, extra);
                found = extra;
            }
        }
        beats = found;
    }
    // The fiducial point is the largest spatial velocity (over 10 ms) near the integrated peak,
    // in the narrower band that starts near 8 Hz: there the steepest part of the complex
    // stands out sharply, and the beats align to a sample.
    const std::vector<float> smooth = MovingAverage(SpatialVelocity(leads, 5, 30), 5);
    for (int& b : beats) {
        const int a = std::max(0, b - 25), e = std::min(n - 1, b + 25);
        int best = b;
        for (int k = a; k <= e; ++k) {
            if (smooth[k] > smooth[best]) {
                best = k;
            }
        }
        b = best;
    }
    std::sort(beats.begin(), beats.end());
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
    return beats;
}

}  // namespace quorvi_analysis
