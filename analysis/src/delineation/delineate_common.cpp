// Helpers shared by the delineation's units: smoothing, means, the area indicator of a wave's
// limits and the combination of per-lead limits into global ones.
#include <algorithm>

#include "delineation/delineate_internal.h"

namespace quorvi_analysis::delineation {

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
// (rank 0) or the next ones (rank 1, 2, ...); the offsets likewise from the latest.
int EarliestAgreeing(const std::vector<int>& ons, float median, int agreement, int rank) {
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
int LatestAgreeing(const std::vector<int>& offs, float median, int agreement, int rank) {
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

}  // namespace quorvi_analysis::delineation
