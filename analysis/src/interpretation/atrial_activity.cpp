// Atrial activity between and beneath the ventricular complexes: QRST cancellation by average
// beat subtraction (Slocum et al. 1992; the residual analysed as by Stridh and Sornmo 2001),
// the residual's spectrum (Welch; organisation index after Everett et al. 2001) and its
// autocorrelation at the flutter cycle lengths; for flutter waves locked to the beats, which
// cancel with the QRST, a harmonic least-squares fit of the mean cardiac cycle.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kMsPerSample = 2;
constexpr int kSmooth = 10;  // 20 ms mean: the upper edge, about 15 Hz
constexpr int kSlow = 50;    // less a 100 ms mean: the lower edge, about 5 Hz
constexpr int kDefaultQrsBeforeMs = 60, kDefaultQrsAfterMs = 100;
constexpr int kMaxQrsSideMs = 200;    // a delineated QRS side beyond this is not believed
constexpr int kQrsMarginMs = 20;      // added to a delineated QRS complex (filter spread)
constexpr int kCycleQrsMarginMs = 6;  // the same for the QRS left out of the mean cycle
constexpr int kCycleQrsBeforeMs = 50, kCycleQrsAfterMs = 60;  // not delineated
constexpr double kSmoothHz = 4.0, kTopHz = 25.0;              // harmonics of the mean cycle
constexpr int kMaxHarmonics = 40;
// Of the mean cycle: the stretch outside the QRS less one atrial cycle. Where the stretch is
// barely longer than an atrial cycle any wave would fit the N-fold harmonics: not judged.
constexpr double kLockedMinOverlap = 0.15;
// The QRST complex that is cancelled: from before the QRS onset to past the T wave.
constexpr int kQrstBeforeMs = 120, kQrstAfterMs = 520;
constexpr int kMinTemplateBeats = 3;
constexpr int kMinRegularCycles = 4;
constexpr double kMinRegularShare = 0.6;
// The residual's spectrum: decimated to 100 per second, 2.56 s Hann segments, half overlap.
constexpr int kDecimate = 5;
constexpr int kSegment = 256;
constexpr double kSpectrumRate = 500.0 / kDecimate;
constexpr double kLowHz = 2.0, kHighHz = 15.0, kStepHz = 0.25;
constexpr double kBandLowHz = 4.0;  // the band of atrial activity: 4 Hz to kFibrillationMaxHz
constexpr double kPeakLowHz = 3.0, kPeakHighHz = 10.0, kPeakHalfWidthHz = 0.75;
constexpr double kPi = 3.14159265358979323846;

// Running mean of the given width (centred).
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

// About 5 to 15 Hz: a 20 ms mean less its 100 ms mean.
std::vector<double> BandPass(const std::vector<double>& x) {
    const std::vector<double> fast = Mean(x, kSmooth);
    const std::vector<double> slow = Mean(fast, kSlow);
    std::vector<double> b(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        b[k] = fast[k] - slow[k];
    }
    return b;
}

// The band-passed leads prepared for the correlation: each sample times its use (0 or 1),
// its square, and the use itself, so that the sums need no branch.
struct CMasked {
    std::vector<std::vector<double>> m_value, m_square;
    std::vector<double> m_use;
};

CMasked Mask(const std::vector<std::vector<double>>& band, const std::vector<char>& use) {
    CMasked m;
    m.m_use.assign(use.begin(), use.end());
    for (const std::vector<double>& b : band) {
        std::vector<double> v(b.size()), q(b.size());
        for (size_t k = 0; k < b.size(); ++k) {
            v[k] = b[k] * m.m_use[k];
            q[k] = v[k] * v[k];
        }
        m.m_value.push_back(std::move(v));
        m.m_square.push_back(std::move(q));
    }
    return m;
}

// Normalised correlation of the signals with themselves `lag` samples later, over the pairs
// of samples that may both be used, summed over the leads. Every second sample is enough:
// the signals hold nothing above about 15 Hz.
double Correlation(const CMasked& m, int lag) {
    const int n = static_cast<int>(m.m_use.size());
    const double* u = m.m_use.data();
    double xy = 0, xx = 0, yy = 0;
    for (size_t l = 0; l < m.m_value.size(); ++l) {
        const double* v = m.m_value[l].data();
        const double* q = m.m_square[l].data();
        for (int k = 0; k + lag < n; k += 2) {
            xy += v[k] * v[k + lag];
            xx += q[k] * u[k + lag];
            yy += u[k] * q[k + lag];
        }
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

struct CRegularCycles {
    int m_nLength = 0;                      // median RR of the regular cycles, samples
    std::vector<std::pair<int, int>> m_rr;  // the regular cycles: fiducials of their two beats
};

// The cycles between two dominant beats whose RR lies within kCycleTolerance of the median;
// none when they are too few or too small a share of all.
CRegularCycles RegularCycles(const CAtrialInput& in) {
    CRegularCycles out;
    std::vector<int> rr;
    std::vector<std::pair<int, int>> pairs;
    const size_t n = in.m_fiducials.size();
    auto dominant = [&](size_t k) { return in.m_dominant.empty() || in.m_dominant[k]; };
    for (size_t k = 1; k < n; ++k) {
        const int a = in.m_fiducials[k - 1], b = in.m_fiducials[k];
        if (dominant(k - 1) && dominant(k) && b > a) {
            rr.push_back(b - a);
            pairs.emplace_back(a, b);
        }
    }
    if (rr.size() < static_cast<size_t>(kMinRegularCycles)) {
        return out;
    }
    std::vector<int> sorted = rr;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const int median = sorted[sorted.size() / 2];
    for (size_t k = 0; k < rr.size(); ++k) {
        if (std::abs(rr[k] - median) <= kCycleTolerance * median) {
            out.m_rr.push_back(pairs[k]);
        }
    }
    if (out.m_rr.size() < static_cast<size_t>(kMinRegularCycles) ||
        static_cast<double>(out.m_rr.size()) < kMinRegularShare * static_cast<double>(n - 1)) {
        out.m_rr.clear();
        return out;
    }
    out.m_nLength = median;
    return out;
}

// Flutter waves locked to the beats: the mean cycle from one R to the next (its first half
// aligned on the first R, its second half on the second; the cycles whose RR is within
// kCycleTolerance of the median) is fitted outside the QRS complex with the harmonics of the
// cycle. Sets the locked ratio, rate and figures of *pOut when a ratio N = 2 ... 4 holds:
// m_dCorrelation is then the share of the non-smooth part explained by the N-fold harmonics.
void LockedFlutter(const CAtrialInput& in, int qrsBefore, int qrsAfter, CAtrialActivity* pOut) {
    const CRegularCycles cycles = RegularCycles(in);
    const int length = cycles.m_nLength;
    if (length <= qrsBefore + qrsAfter + 4 * kSmooth) {
        return;
    }
    std::vector<std::vector<double>> means;
    for (const float* lead : in.m_leads) {
        std::vector<double> mean(static_cast<size_t>(length), 0.0);
        int count = 0;
        for (const auto& [a, b] : cycles.m_rr) {
            if (a < 0 || b - (length - length / 2) < 0 || a + length / 2 > in.m_nSamples ||
                b > in.m_nSamples) {
                continue;
            }
            ++count;
            for (int t = 0; t < length / 2; ++t) {
                mean[t] += lead[a + t];
            }
            for (int t = length / 2; t < length; ++t) {
                mean[t] += lead[b - (length - t)];
            }
        }
        if (count < kMinRegularCycles) {
            return;
        }
        for (double& v : mean) {
            v /= count;
        }
        means.push_back(std::move(mean));
    }
    // Least squares over the samples outside the QRS complex, with the harmonics of
    // the cycle as the basis: smooth (up to kSmoothHz: the T wave and what is left of the
    // baseline), the harmonics at multiples of N (a wave that recurs N times per cycle), all
    // harmonics up to kTopHz. The share of the non-smooth part of the mean cycle that the
    // N-fold periodic harmonics explain is near 1 for flutter waves with N:1 conduction; a
    // P wave, which comes once per cycle, spreads over all harmonics.
    const double hzPerHarmonic = 1000.0 / (static_cast<double>(length) * kMsPerSample);
    const int top = std::min(kMaxHarmonics, static_cast<int>(kTopHz / hzPerHarmonic));
    std::vector<int> usable;
    for (int t = qrsAfter + 1; t < length - qrsBefore - 1; ++t) {
        usable.push_back(t);
    }
    const int columns = 1 + 2 * top;
    if (top < 4 || static_cast<int>(usable.size()) < 2 * columns) {
        return;
    }
    // Basis columns: 0 the constant, 2k-1 and 2k the cosine and sine of harmonic k.
    std::vector<double> basis(static_cast<size_t>(columns) * usable.size());
    for (size_t u = 0; u < usable.size(); ++u) {
        basis[u] = 1.0;
        // Harmonic k from harmonic k - 1 by one rotation.
        const double w = 2 * kPi * usable[u] / length;
        const double c1 = std::cos(w), s1 = std::sin(w);
        double c = 1, sn = 0;
        for (int k = 1; k <= top; ++k) {
            const double next = c * c1 - sn * s1;
            sn = sn * c1 + c * s1;
            c = next;
            basis[static_cast<size_t>(2 * k - 1) * usable.size() + u] = c;
            basis[static_cast<size_t>(2 * k) * usable.size() + u] = sn;
        }
    }
    auto column = [&](int c) { return &basis[static_cast<size_t>(c) * usable.size()]; };
    std::vector<double> gram(static_cast<size_t>(columns) * columns);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j <= i; ++j) {
            double g = 0;
            const double* a = column(i);
            const double* b = column(j);
            for (size_t u = 0; u < usable.size(); ++u) {
                g += a[u] * b[u];
            }
            gram[static_cast<size_t>(i) * columns + j] =
                gram[static_cast<size_t>(j) * columns + i] = g;
        }
    }
    std::vector<std::vector<double>> rhs;
    std::vector<double> energy;
    for (const std::vector<double>& mean : means) {
        std::vector<double> r(static_cast<size_t>(columns), 0.0);
        double e = 0;
        for (size_t u = 0; u < usable.size(); ++u) {
            const double v = mean[static_cast<size_t>(usable[u])];
            e += v * v;
        }
        for (int c = 0; c < columns; ++c) {
            const double* a = column(c);
            double s = 0;
            for (size_t u = 0; u < usable.size(); ++u) {
                s += a[u] * mean[static_cast<size_t>(usable[u])];
            }
            r[static_cast<size_t>(c)] = s;
        }
        rhs.push_back(std::move(r));
        energy.push_back(e);
    }
    // The energy left, summed over the leads, after a fit with the given columns.
    auto leftOver = [&](const std::vector<int>& set,
                        std::vector<std::vector<double>>* pCoefficients = nullptr) {
        const int m = static_cast<int>(set.size());
        std::vector<double> l(static_cast<size_t>(m) * m, 0.0);
        double trace = 0;
        for (int i = 0; i < m; ++i) {
            trace += gram[static_cast<size_t>(set[i]) * columns + set[i]];
        }
        const double ridge = 1e-6 * trace / m;
        // Cholesky factor of the sub-matrix (with a small ridge: the gap makes the harmonics
        // slightly dependent).
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j <= i; ++j) {
                double v =
                    gram[static_cast<size_t>(set[i]) * columns + set[j]] + (i == j ? ridge : 0);
                for (int k = 0; k < j; ++k) {
                    v -= l[static_cast<size_t>(i) * m + k] * l[static_cast<size_t>(j) * m + k];
                }
                if (i == j) {
                    l[static_cast<size_t>(i) * m + i] = std::sqrt(std::max(v, 1e-12));
                } else {
                    l[static_cast<size_t>(i) * m + j] = v / l[static_cast<size_t>(j) * m + j];
                }
            }
        }
        double left = 0;
        for (size_t lead = 0; lead < rhs.size(); ++lead) {
            // Explained energy b' G^-1 b = |L^-1 b|^2.
            std::vector<double> y(static_cast<size_t>(m));
            double explained = 0;
            for (int i = 0; i < m; ++i) {
                double v = rhs[lead][static_cast<size_t>(set[i])];
                for (int k = 0; k < i; ++k) {
                    v -= l[static_cast<size_t>(i) * m + k] * y[static_cast<size_t>(k)];
                }
                y[static_cast<size_t>(i)] = v / l[static_cast<size_t>(i) * m + i];
                explained += y[static_cast<size_t>(i)] * y[static_cast<size_t>(i)];
            }
            left += std::max(0.0, energy[lead] - explained);
            if (pCoefficients != nullptr) {
                // The coefficients: L' beta = y.
                std::vector<double> beta(static_cast<size_t>(m));
                for (int i = m - 1; i >= 0; --i) {
                    double v = y[static_cast<size_t>(i)];
                    for (int k = i + 1; k < m; ++k) {
                        v -= l[static_cast<size_t>(k) * m + i] * beta[static_cast<size_t>(k)];
                    }
                    beta[static_cast<size_t>(i)] = v / l[static_cast<size_t>(i) * m + i];
                }
                pCoefficients->push_back(std::move(beta));
            }
        }
        return left;
    };
    std::vector<int> smooth{0}, all{0};
    for (int k = 1; k <= top; ++k) {
        all.push_back(2 * k - 1);
        all.push_back(2 * k);
        if (k * hzPerHarmonic <= kSmoothHz) {
            smooth.push_back(2 * k - 1);
            smooth.push_back(2 * k);
        }
    }
    std::vector<std::vector<double>> smoothFit;
    const double leftSmooth = leftOver(smooth, &smoothFit), leftAll = leftOver(all);
    // What the smooth part leaves of the mean cycle, on the cycle's samples (0 in the QRS).
    std::vector<std::vector<double>> rest(means.size(),
                                          std::vector<double>(static_cast<size_t>(length), 0.0));
    std::vector<char> inside(static_cast<size_t>(length), 0);
    for (size_t u = 0; u < usable.size(); ++u) {
        inside[static_cast<size_t>(usable[u])] = 1;
        for (size_t lead = 0; lead < means.size(); ++lead) {
            double v = means[lead][static_cast<size_t>(usable[u])];
            for (size_t c = 0; c < smooth.size(); ++c) {
                v -= smoothFit[lead][c] * column(smooth[c])[u];
            }
            rest[lead][static_cast<size_t>(usable[u])] = v;
        }
    }
    // Its correlation with itself k atrial cycles later, round the cycle (the lowest over k).
    auto cycleCorrelation = [&](int lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int t = 0; t < length; ++t) {
            const int j = (t + lag) % length;
            if (!inside[static_cast<size_t>(t)] || !inside[static_cast<size_t>(j)]) {
                continue;
            }
            for (const std::vector<double>& r : rest) {
                xy += r[static_cast<size_t>(t)] * r[static_cast<size_t>(j)];
                xx += r[static_cast<size_t>(t)] * r[static_cast<size_t>(t)];
                yy += r[static_cast<size_t>(j)] * r[static_cast<size_t>(j)];
            }
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    const double structure = leftSmooth - leftAll;
    const double points = static_cast<double>(usable.size() * rhs.size());
    const double amplitude = std::sqrt(std::max(0.0, structure) / points);
    for (int ratio = 2; ratio <= 4; ++ratio) {
        const double cycleMs = static_cast<double>(length) * kMsPerSample / ratio;
        if (cycleMs < kAtrialCycleMinMs || cycleMs > kAtrialCycleMaxMs) {
            continue;
        }
        std::vector<int> set = smooth;
        for (int k = ratio; k <= top; k += ratio) {
            if (k * hzPerHarmonic > kSmoothHz) {
                set.push_back(2 * k - 1);
                set.push_back(2 * k);
            }
        }
        const double share = structure > 0 ? (leftSmooth - leftOver(set)) / structure : 0;
        double recur = 2;
        for (int k = 1; k < ratio; ++k) {
            recur = std::min(recur, cycleCorrelation(static_cast<int>(
                                        std::lround(static_cast<double>(k) * length / ratio))));
        }
        // A wave that recurs within the stretch outside the QRS: the stretch must be longer
        // than the atrial cycle by a margin, or any wave would pass for a periodic one.
        const double overlap = static_cast<double>(usable.size()) - cycleMs / kMsPerSample;
        // With 2:1 conduction the stretch holds little more than one atrial cycle and the fit
        // is looser: a P wave on the T wave of a sinus tachycardia can come close.
        const double minShare = ratio == 2 ? kLockedMinShare2To1 : kLockedMinShare;
        // And what the smooth part leaves must recur one atrial cycle later: a sum of
        // harmonics can fit a wave that does not recur. At the faster rates the P and T waves
        // of a sinus tachycardia merge into one smooth wave whose energy lies in the lowest
        // harmonics, the atrial fundamental among them, so that the share alone comes near 1.
        const bool recurs = recur >= kLockedMinRecurrence;
        if (overlap >= kLockedMinOverlap * length && share >= minShare && recurs &&
            share > pOut->m_dCorrelation && amplitude >= kLockedMinMicrovolts) {
            pOut->m_nLockedRatio = ratio;
            pOut->m_bRegular = true;
            pOut->m_nRate = static_cast<int>(
                std::lround(60000.0 * ratio / (static_cast<double>(length) * kMsPerSample)));
            pOut->m_dCorrelation = share;
            pOut->m_dAmplitude = amplitude;
        }
    }
}

// Average beat subtraction: the mean QRST complex of the dominant beats subtracted from each
// dominant beat. Each beat owns the stretch from kQrstBeforeMs before its fiducial point to
// kQrstAfterMs after it or to the next beat's stretch. *pUse marks the samples of the residual
// that carry atrial activity only: not in a QRS complex, not in a beat of another form.
std::vector<double> CancelQrst(const CAtrialInput& in, const float* lead,
                               const std::vector<char>& blank, std::vector<char>* pUse) {
    const int n = in.m_nSamples;
    const int before = kQrstBeforeMs / kMsPerSample, after = kQrstAfterMs / kMsPerSample;
    const size_t beats = in.m_fiducials.size();
    auto dominant = [&](size_t k) { return in.m_dominant.empty() || in.m_dominant[k]; };
    // Each beat's stretch [from, to).
    std::vector<std::pair<int, int>> own(beats);
    for (size_t k = 0; k < beats; ++k) {
        const int f = in.m_fiducials[k];
        int to = f + after;
        if (k + 1 < beats) {
            to = std::min(to, in.m_fiducials[k + 1] - before);
        }
        own[k] = {std::max(0, f - before), std::min(n, to)};
    }
    std::vector<double> sum(static_cast<size_t>(before + after), 0.0);
    std::vector<int> count(sum.size(), 0);
    for (size_t k = 0; k < beats; ++k) {
        if (!dominant(k)) {
            continue;
        }
        const int f = in.m_fiducials[k];
        for (int s = own[k].first; s < own[k].second; ++s) {
            sum[static_cast<size_t>(s - f + before)] += lead[s];
            ++count[static_cast<size_t>(s - f + before)];
        }
    }
    std::vector<double> r(lead, lead + n);
    std::vector<char>& use = *pUse;
    for (size_t k = 0; k < beats; ++k) {
        const int f = in.m_fiducials[k];
        for (int s = own[k].first; s < own[k].second; ++s) {
            const size_t t = static_cast<size_t>(s - f + before);
            if (!dominant(k) || count[t] < kMinTemplateBeats) {
                use[s] = 0;
                r[s] = 0;
            } else {
                r[s] -= sum[t] / count[t];
            }
        }
    }
    for (int s = 0; s < n; ++s) {
        if (blank[s]) {
            use[s] = 0;
            r[s] = 0;
        }
    }
    return r;
}

// Power spectrum of the residuals, 2 to 15 Hz in quarter-hertz steps, summed over the leads
// and the segments; the residuals are first averaged over 20 ms and taken every 10 ms.
std::vector<double> ResidualSpectrum(const std::vector<std::vector<double>>& residuals) {
    const int bins = static_cast<int>(std::lround((kHighHz - kLowHz) / kStepHz)) + 1;
    std::vector<double> power(static_cast<size_t>(bins), 0.0);
    // The windowed cosines and sines of every frequency, the same for every call.
    struct CTables {
        std::vector<double> m_cos, m_sin;
    };
    static const CTables s_tables = [bins] {
        CTables t;
        t.m_cos.resize(static_cast<size_t>(bins) * kSegment);
        t.m_sin.resize(t.m_cos.size());
        for (int b = 0; b < bins; ++b) {
            const double w = 2 * kPi * (kLowHz + b * kStepHz) / kSpectrumRate;
            for (int k = 0; k < kSegment; ++k) {
                const double hann = 0.5 - 0.5 * std::cos(2 * kPi * k / (kSegment - 1));
                t.m_cos[static_cast<size_t>(b) * kSegment + k] = std::cos(w * k) * hann;
                t.m_sin[static_cast<size_t>(b) * kSegment + k] = std::sin(w * k) * hann;
            }
        }
        return t;
    }();
    const std::vector<double>& cosTab = s_tables.m_cos;
    const std::vector<double>& sinTab = s_tables.m_sin;
    for (const std::vector<double>& r : residuals) {
        const std::vector<double> smooth = Mean(r, 2 * kDecimate);
        std::vector<double> d;
        for (size_t k = 0; k < smooth.size(); k += kDecimate) {
            d.push_back(smooth[k]);
        }
        for (size_t start = 0; start + kSegment <= d.size(); start += kSegment / 2) {
            double mean = 0;
            for (int k = 0; k < kSegment; ++k) {
                mean += d[start + k];
            }
            mean /= kSegment;
            for (int b = 0; b < bins; ++b) {
                double re = 0, im = 0;
                const double* c = &cosTab[static_cast<size_t>(b) * kSegment];
                const double* s = &sinTab[static_cast<size_t>(b) * kSegment];
                for (int k = 0; k < kSegment; ++k) {
                    const double v = d[start + k] - mean;
                    re += v * c[k];
                    im += v * s[k];
                }
                power[b] += re * re + im * im;
            }
        }
    }
    return power;
}

}  // namespace

CAtrialActivity MeasureAtrialActivity(const CAtrialInput& in) {
    CAtrialActivity out;
    const int n = in.m_nSamples;
    const int maxLag = kAtrialCycleMaxMs / kMsPerSample;
    if (in.m_leads.empty() || n < 4 * maxLag ||
        (!in.m_dominant.empty() && in.m_dominant.size() != in.m_fiducials.size())) {
        return out;
    }
    for (const float* lead : in.m_leads) {
        if (lead == nullptr) {
            return out;
        }
    }
    const bool delineated = in.m_nQrsBeforeMs != kNoValue && in.m_nQrsAfterMs != kNoValue &&
                            in.m_nQrsBeforeMs >= 0 && in.m_nQrsAfterMs >= 0 &&
                            in.m_nQrsBeforeMs <= kMaxQrsSideMs && in.m_nQrsAfterMs <= kMaxQrsSideMs;
    const int qrsBefore =
        (delineated ? in.m_nQrsBeforeMs + kQrsMarginMs : kDefaultQrsBeforeMs) / kMsPerSample;
    const int qrsAfter =
        (delineated ? in.m_nQrsAfterMs + kQrsMarginMs : kDefaultQrsAfterMs) / kMsPerSample;

    // Samples that belong to no QRS complex (nor to the record's ends, where the filter has
    // no support).
    std::vector<char> blank(static_cast<size_t>(n), 0);
    for (int k = 0; k < kSlow && k < n; ++k) {
        blank[k] = blank[n - 1 - k] = 1;
    }
    for (int f : in.m_fiducials) {
        for (int k = std::max(0, f - qrsBefore); k <= std::min(n - 1, f + qrsAfter); ++k) {
            blank[k] = 1;
        }
    }

    // The residual of the QRST cancellation, and its band-passed form.
    std::vector<char> use(static_cast<size_t>(n), 1);
    std::vector<std::vector<double>> residuals, band;
    for (const float* lead : in.m_leads) {
        residuals.push_back(CancelQrst(in, lead, blank, &use));
    }
    double power = 0;
    long used = 0;
    for (const std::vector<double>& r : residuals) {
        band.push_back(BandPass(r));
        for (int k = 0; k < n; ++k) {
            if (use[k]) {
                power += band.back()[k] * band.back()[k];
                ++used;
            }
        }
    }
    if (used == 0) {
        return out;
    }
    out.m_dAmplitude = std::sqrt(power / static_cast<double>(used));
    {
        double p = 0;
        long m = 0;
        for (const std::vector<double>& r : residuals) {
            for (int k = 0; k < n; ++k) {
                if (use[k]) {
                    p += r[k] * r[k];
                    ++m;
                }
            }
        }
        out.m_dResidualRms = m > 0 ? std::sqrt(p / static_cast<double>(m)) : 0;
    }

    // The residual's spectrum: dominant frequency and organisation.
    const std::vector<double> spectrum = ResidualSpectrum(residuals);
    double total = 0, peak = -1, bandPeak = -1;
    int peakBin = -1;
    // The largest peak from 4 Hz up as well: below, what the cancellation leaves of T waves
    // that move with the RR interval can lie above the atrial peak.
    double bandPeakHz = 0;
    for (size_t b = 0; b < spectrum.size(); ++b) {
        total += spectrum[b];
        const double hz = kLowHz + static_cast<double>(b) * kStepHz;
        if (hz >= kPeakLowHz && hz <= kPeakHighHz && spectrum[b] > peak) {
            peak = spectrum[b];
            peakBin = static_cast<int>(b);
        }
        if (hz >= kBandLowHz && hz <= kPeakHighHz && spectrum[b] > bandPeak) {
            bandPeak = spectrum[b];
            bandPeakHz = hz;
        }
    }
    if (peakBin >= 0 && total > 0) {
        out.m_dDominantHz = kLowHz + peakBin * kStepHz;
        double inPeak = 0;
        for (size_t b = 0; b < spectrum.size(); ++b) {
            const double hz = kLowHz + static_cast<double>(b) * kStepHz;
            if (std::fabs(hz - out.m_dDominantHz) <= kPeakHalfWidthHz ||
                std::fabs(hz - 2 * out.m_dDominantHz) <= kPeakHalfWidthHz) {
                inPeak += spectrum[b];
            }
        }
        out.m_dOrganisation = inPeak / total;
        double inBand = 0;
        for (size_t b = 0; b < spectrum.size(); ++b) {
            const double hz = kLowHz + static_cast<double>(b) * kStepHz;
            if (hz >= kBandLowHz && hz <= kFibrillationMaxHz) {
                inBand += spectrum[b];
            }
        }
        out.m_dBandShare = inBand / total;
        out.m_bFibrillatory = out.m_dDominantHz >= kFibrillationMinHz &&
                              out.m_dDominantHz <= kFibrillationMaxHz &&
                              out.m_dOrganisation < kFibrillationMaxOrganisation &&
                              out.m_dBandShare >= kFibrillationMinBandShare &&
                              out.m_dResidualRms >= kFibrillationMinMicrovolts;
    }

    // Flutter waves not locked to the beats: the residual's autocorrelation outside the QRS
    // complexes at the flutter cycle lengths.
    const CMasked masked = Mask(band, use);
    int bestLag = 0;
    double best = -2;
    // Every second lag, then the neighbours of the best.
    const int minLag = kAtrialCycleMinMs / kMsPerSample;
    for (int lag = minLag; lag <= maxLag; lag += 2) {
        const double c = Correlation(masked, lag);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    for (int lag : {bestLag - 1, bestLag + 1}) {
        if (lag >= minLag && lag <= maxLag) {
            const double c = Correlation(masked, lag);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
    }
    // A maximum at the edge of the range is the slope of one outside it.
    if (bestLag != kAtrialCycleMinMs / kMsPerSample && bestLag != maxLag) {
        out.m_dCorrelation = best;
        out.m_dHalf = Correlation(masked, bestLag / 2);
        out.m_dTwice = Correlation(masked, 2 * bestLag);
        out.m_nRate = static_cast<int>(std::lround(60000.0 / (bestLag * kMsPerSample)));
        out.m_bRegular = best >= kAtrialMinCorrelation && out.m_dTwice >= kAtrialMinCorrelation &&
                         out.m_dHalf <= kAtrialMaxHalfCorrelation &&
                         out.m_dAmplitude >= kAtrialMinMicrovolts;
        // Less strict: a wave that repeats at the same cycle in the residual's autocorrelation
        // and in its spectrum, two estimates that noise and a QRST left-over do not bring to
        // one rate. With a variable conduction the flutter waves in the longer cycles are not
        // locked to the beats and survive the cancellation, but the cancelled wave before
        // each QRS and the uneven cycles lower the correlation.
        const double cycleHz = 1000.0 / (bestLag * kMsPerSample);
        out.m_bOrganised = best >= kAtrialOrganisedCorrelation &&
                           out.m_dAmplitude >= kAtrialOrganisedMicrovolts && bandPeakHz > 0 &&
                           std::fabs(bandPeakHz - cycleHz) <= kAtrialOrganisedMaxHzApart;
    }

    // Flutter waves locked to the beats cancel with the QRST: the mean cycle holds them.
    if (!out.m_bRegular) {
        CAtrialActivity locked = out;
        locked.m_nLockedRatio = 0;
        locked.m_dCorrelation = 0;
        const int cycleQrsBefore =
            (delineated ? in.m_nQrsBeforeMs + kCycleQrsMarginMs : kCycleQrsBeforeMs) / kMsPerSample;
        const int cycleQrsAfter =
            (delineated ? in.m_nQrsAfterMs + kCycleQrsMarginMs : kCycleQrsAfterMs) / kMsPerSample;
        LockedFlutter(in, cycleQrsBefore, cycleQrsAfter, &locked);
        if (locked.m_nLockedRatio != 0) {
            out = locked;
            out.m_bFibrillatory = false;
        }
    }
    return out;
}

}  // namespace quorvi_analysis
