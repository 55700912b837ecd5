// Stage 1: lead derivation, pacemaker spike removal, baseline removal and the mains check.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

const int kIndependentLeads[8] = {kLeadI,  kLeadII, kLeadV1, kLeadV2,
                                  kLeadV3, kLeadV4, kLeadV5, kLeadV6};
const uint8_t kDisplayLeadCodes[kRepLeads] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
const char* const kDisplayLeadNames[kRepLeads] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                                  "V1", "V2", "V3",  "V4",  "V5",  "V6"};

CLeadSet DeriveLeadSet(const int16_t* interleaved, int samples) {
    CLeadSet set;
    for (auto& lead : set.m_lead) {
        lead.assign(static_cast<size_t>(std::max(samples, 0)), 0.0f);
    }
    for (int n = 0; n < samples; ++n) {
        const int16_t* s = interleaved + static_cast<ptrdiff_t>(n) * kInputLeads;
        const float i = s[0], ii = s[1];
        set.m_lead[kLeadI][n] = i;
        set.m_lead[kLeadII][n] = ii;
        set.m_lead[kLeadIII][n] = ii - i;
        set.m_lead[kLeadaVR][n] = -(i + ii) / 2.0f;
        set.m_lead[kLeadaVL][n] = i - ii / 2.0f;
        set.m_lead[kLeadaVF][n] = ii - i / 2.0f;
        for (int v = 0; v < 6; ++v) {
            set.m_lead[kLeadV1 + v][n] = s[2 + v];
        }
    }
    return set;
}

std::array<bool, kRepLeads> FlatLeads(const CLeadSet& leads) {
    std::array<bool, kRepLeads> flat{};
    for (int lead : kIndependentLeads) {
        const std::vector<float>& x = leads.m_lead[lead];
        if (x.empty()) {
            flat[lead] = true;
            continue;
        }
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        flat[lead] = *hi - *lo <= kFlatLeadMicrovolts;
    }
    const bool limbFlat = flat[kLeadI] || flat[kLeadII];
    for (int lead : {kLeadIII, kLeadaVR, kLeadaVL, kLeadaVF}) {
        flat[lead] = limbFlat;
    }
    return flat;
}

void RemoveSpikes(CLeadSet& leads, const std::vector<int>& spikeSamples) {
    // A spike of the recorder spans a few samples; the line runs from 3 samples before to 5
    // after, where the signal is the heart's again.
    const int n = leads.Samples();
    for (int spike : spikeSamples) {
        const int a = spike - 3, b = spike + 5;
        if (b < 0 || a >= n) {
            continue;
        }
        const int lo = std::max(a, 0), hi = std::min(b, n - 1);
        for (auto& lead : leads.m_lead) {
            const float va = lead[lo], vb = lead[hi];
            for (int k = lo + 1; k < hi; ++k) {
                const float t = static_cast<float>(k - lo) / static_cast<float>(hi - lo);
                lead[k] = va + (vb - va) * t;
            }
        }
    }
}

namespace {

// One pass of a second-order section over the signal.
void Biquad(std::vector<double>& x, double b0, double b1, double b2, double a1, double a2) {
    double x1 = x.empty() ? 0 : x[0], x2 = x1;
    // Start in the steady state of a constant input equal to the first sample: a high-pass
    // gives 0 there.
    double y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

}  // namespace

void RemoveBaseline(std::vector<float>& signal) {
    const int n = static_cast<int>(signal.size());
    if (n < 4) {
        return;
    }
    // Odd reflection of 2 s at both ends keeps the ends free of start-up transients.
    const int pad = std::min(2 * kSampleRate, n - 1);
    std::vector<double> x(static_cast<size_t>(n + 2 * pad));
    for (int k = 0; k < pad; ++k) {
        x[k] = 2.0 * signal[0] - signal[pad - k];
        x[n + pad + k] = 2.0 * signal[n - 1] - signal[n - 2 - k];
    }
    for (int k = 0; k < n; ++k) {
        x[pad + k] = signal[k];
    }
    const double kPi = 3.14159265358979323846;
    const double K = std::tan(kPi * kBaselineCornerHz / kSampleRate);
    const double norm = 1.0 / (1.0 + std::sqrt(2.0) * K + K * K);
    const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
    const double a1 = 2.0 * (K * K - 1.0) * norm, a2 = (1.0 - std::sqrt(2.0) * K + K * K) * norm;
    Biquad(x, b0, b1, b2, a1, a2);
    std::reverse(x.begin(), x.end());
    Biquad(x, b0, b1, b2, a1, a2);
    std::reverse(x.begin(), x.end());
    for (int k = 0; k < n; ++k) {
        signal[k] = static_cast<float>(x[pad + k]);
    }
}

CMainsLevel MeasureMains(const std::vector<float>& signal) {
    // Goertzel at 50 and 60 Hz over whole 10 s: both are exact bins of a 5000-sample window.
    CMainsLevel level;
    const int n = static_cast<int>(signal.size());
    if (n == 0) {
        return level;
    }
    double mean = 0;
    for (float v : signal) {
        mean += v;
    }
    mean /= n;
    auto amplitude = [&](double hz) {
        const double w = 2.0 * 3.14159265358979323846 * hz / kSampleRate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (float v : signal) {
            const double s = (v - mean) + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
        return 2.0 * std::sqrt(re * re + im * im) / n;
    };
    level.m_d50 = amplitude(50.0);
    level.m_d60 = amplitude(60.0);
    return level;
}

bool MainsTooHigh(const CLeadSet& leads, double* pLargest) {
    int noisy = 0;
    double largest = 0;
    for (int lead : kIndependentLeads) {
        const CMainsLevel level = MeasureMains(leads.m_lead[lead]);
        const double a = std::max(level.m_d50, level.m_d60);
        largest = std::max(largest, a);
        if (a > kMainsLimitMicrovolts) {
            ++noisy;
        }
    }
    if (pLargest != nullptr) {
        *pLargest = largest;
    }
    return noisy >= kMainsLeadsLimit;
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

float Median(std::vector<float>& values) {
    if (values.empty()) {
        return 0.0f;
    }
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid), values.end());
    float m = values[mid];
    if (values.size() % 2 == 0) {
        const float lower =
            *std::max_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(mid));
        m = (m + lower) / 2.0f;
    }
    return m;
}

}  // namespace quorvi_analysis

namespace quorvi_analysis {

void SubtractSplineBaseline(std::vector<float>& signal, const std::vector<int>& knots) {
    const int n = static_cast<int>(signal.size());
    std::vector<double> kx, ky;
    for (int k : knots) {
        if (k < 5 || k + 5 >= n || (!kx.empty() && k - kx.back() < 50)) {
            continue;  // knots closer than 100 ms add nothing but noise
        }
        double m = 0;
        for (int j = k - 5; j <= k + 5; ++j) {
            m += signal[j];
        }
        kx.push_back(k);
        ky.push_back(m / 11.0);
    }
    if (kx.empty()) {
        return;
    }
    if (kx.size() == 1) {
        for (float& v : signal) {
            v -= static_cast<float>(ky[0]);
        }
        return;
    }
    // Natural cubic spline: second derivatives from the tridiagonal system.
    const size_t m = kx.size();
    std::vector<double> h(m - 1), alpha(m, 0.0), l(m, 1.0), mu(m, 0.0), z(m, 0.0), c(m, 0.0);
    for (size_t i = 0; i + 1 < m; ++i) {
        h[i] = kx[i + 1] - kx[i];
    }
    for (size_t i = 1; i + 1 < m; ++i) {
        alpha[i] = 3.0 / h[i] * (ky[i + 1] - ky[i]) - 3.0 / h[i - 1] * (ky[i] - ky[i - 1]);
    }
    for (size_t i = 1; i + 1 < m; ++i) {
        l[i] = 2.0 * (kx[i + 1] - kx[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    std::vector<double> b(m, 0.0), d(m, 0.0);
    for (size_t j = m - 1; j-- > 0;) {
        c[j] = z[j] - mu[j] * c[j + 1];
        b[j] = (ky[j + 1] - ky[j]) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
        d[j] = (c[j + 1] - c[j]) / (3.0 * h[j]);
    }
    size_t seg = 0;
    for (int k = 0; k < n; ++k) {
        double base;
        if (k <= kx.front()) {
            base = ky.front();  // level beyond the ends
        } else if (k >= kx.back()) {
            base = ky.back();
        } else {
            while (seg + 2 < m && k > kx[seg + 1]) {
                ++seg;
            }
            const double t = k - kx[seg];
            base = ky[seg] + b[seg] * t + c[seg] * t * t + d[seg] * t * t * t;
        }
        signal[k] -= static_cast<float>(base);
    }
}

}  // namespace quorvi_analysis
