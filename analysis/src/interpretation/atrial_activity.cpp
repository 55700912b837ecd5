// Atrial rate between the ventricular complexes, by the autocorrelation of the band-passed
// signal outside the QRS complexes.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kMsPerSample = 2;
constexpr int kSmooth = 10;                    // 20 ms mean: the upper edge, about 15 Hz
constexpr int kSlow = 50;                      // less a 100 ms mean: the lower edge, about 5 Hz
constexpr int kQrsBefore = 60 / kMsPerSample;  // left out around each fiducial point
constexpr int kQrsAfter = 100 / kMsPerSample;

std::vector<double> Mean(const std::vector<double>& x, int width) {
    const int n = static_cast<int>(x.size());
    std::vector<double> c(static_cast<size_t>(n) + 1, 0.0), y(x.size(), 0.0);
    for (int k = 0; k < n; ++k) {
        c[k + 1] = c[k] + x[k];
    }
    const int h = width / 2;
    for (int k = 0; k < n; ++k) {
        const int a = std::max(0, k - h), b = std::min(n, k - h + width);
        y[k] = (c[b] - c[a]) / std::max(1, b - a);
    }
    return y;
}

}  // namespace

CAtrialActivity MeasureAtrialActivity(const CAtrialInput& in) {
    CAtrialActivity out;
    const int n = in.m_nSamples;
    const int maxLag = kAtrialCycleMaxMs / kMsPerSample;
    if (in.m_leads.empty() || n < 4 * maxLag) {
        return out;
    }
    // Samples that belong to no QRS complex (nor to the record's ends, where the filter has
    // no support).
    std::vector<char> use(static_cast<size_t>(n), 1);
    for (int k = 0; k < kSlow && k < n; ++k) {
        use[k] = use[n - 1 - k] = 0;
    }
    for (int f : in.m_fiducials) {
        for (int k = std::max(0, f - kQrsBefore); k <= std::min(n - 1, f + kQrsAfter); ++k) {
            use[k] = 0;
        }
    }
    std::vector<std::vector<double>> band;
    double power = 0;
    long used = 0;
    for (const float* lead : in.m_leads) {
        if (lead == nullptr) {
            return out;
        }
        std::vector<double> x(lead, lead + n);
        const std::vector<double> fast = Mean(x, kSmooth);
        const std::vector<double> slow = Mean(fast, kSlow);
        std::vector<double> b(x.size());
        for (int k = 0; k < n; ++k) {
            b[k] = fast[k] - slow[k];
            if (use[k]) {
                power += b[k] * b[k];
                ++used;
            }
        }
        band.push_back(std::move(b));
    }
    if (used == 0) {
        return out;
    }
    out.m_dAmplitude = std::sqrt(power / static_cast<double>(used));
    // Normalised autocorrelation over the pairs of samples that are both outside the QRS
    // complexes, summed over the leads.
    auto correlation = [&](int lag) {
        double xy = 0, xx = 0, yy = 0;
        for (const std::vector<double>& b : band) {
            for (int k = 0; k + lag < n; ++k) {
                if (use[k] && use[k + lag]) {
                    xy += b[k] * b[k + lag];
                    xx += b[k] * b[k];
                    yy += b[k + lag] * b[k + lag];
                }
            }
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    int bestLag = 0;
    double best = -2;
    for (int lag = kAtrialCycleMinMs / kMsPerSample; lag <= maxLag; ++lag) {
        const double c = correlation(lag);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    // A maximum at the edge of the range is the slope of one outside it.
    if (bestLag == kAtrialCycleMinMs / kMsPerSample || bestLag == maxLag) {
        return out;
    }
    out.m_dCorrelation = best;
    const double half = correlation(bestLag / 2);
    const double twice = correlation(2 * bestLag);
    out.m_dHalf = half;
    out.m_dTwice = twice;
    out.m_nRate = static_cast<int>(std::lround(60000.0 / (bestLag * kMsPerSample)));
    out.m_bRegular = best >= kAtrialMinCorrelation && twice >= kAtrialMinCorrelation &&
                     half <= kAtrialMaxHalfCorrelation && out.m_dAmplitude >= kAtrialMinMicrovolts;
    return out;
}

}  // namespace quorvi_analysis
