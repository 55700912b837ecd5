// Paediatric normal limits: 2nd and 98th percentiles by age group of the standards of
// Davignon et al., "Normal ECG standards for infants and children", Pediatric Cardiology 1
// (1979/80) 123-131, as tabulated by age group in the Harriet Lane Handbook (heart rate, QRS
// axis and PR as 2nd-98th percentile ranges; QRS duration and the V1/V6 voltages as 98th
// percentiles). docs/analysis-statements.md describes how they are applied.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kYear = 365;

}  // namespace

const std::vector<CPaediatricNorm>& PaediatricNorms() {
    // from, to (days) | rate | QRS axis | PR | QRS 98th | R V1, S V1, R V6, S V6 98th (uV)
    static const std::vector<CPaediatricNorm> s_norms = {
        {0, 7, 95, 160, 30, 180, 80, 120, 70, 2550, 1880, 1180, 960},
        {7, 30, 105, 180, 30, 180, 80, 120, 70, 2080, 1080, 1640, 980},
        {30, 183, 110, 180, 10, 125, 80, 130, 70, 1900, 1500, 2200, 830},
        {183, kYear, 110, 170, 10, 125, 100, 140, 70, 2030, 1810, 2270, 720},
        {kYear, 4 * kYear, 90, 150, 10, 125, 100, 150, 70, 1800, 2100, 2330, 600},
        {4 * kYear, 6 * kYear, 65, 135, 0, 110, 110, 160, 80, 1600, 2250, 2500, 470},
        {6 * kYear, 9 * kYear, 60, 130, -15, 110, 120, 160, 80, 1300, 2450, 2600, 390},
        {9 * kYear, 12 * kYear, 60, 110, -15, 110, 120, 170, 90, 1210, 2540, 2540, 390},
        {12 * kYear, 16 * kYear, 60, 110, -15, 110, 120, 170, 100, 990, 2120, 2300, 370},
    };
    return s_norms;
}

bool PaediatricNormFor(int ageYears, int ageDays, CPaediatricNorm* pNorm) {
    const auto& norms = PaediatricNorms();
    int days = -1;
    if (ageDays >= 0 && ageDays < 16 * kYear) {
        days = ageDays;
    } else if (ageYears >= 1 && ageYears < 16) {
        days = ageYears * kYear;
    } else if (ageYears == 0) {
        // Only "under one year" is known: the widest limits of the first year's groups.
        CPaediatricNorm wide = norms[0];
        for (const CPaediatricNorm& n : norms) {
            if (n.m_nFromDays >= kYear) {
                break;
            }
            wide.m_nToDays = n.m_nToDays;
            wide.m_nRateLow = std::min(wide.m_nRateLow, n.m_nRateLow);
            wide.m_nRateHigh = std::max(wide.m_nRateHigh, n.m_nRateHigh);
            wide.m_nAxisLow = std::min(wide.m_nAxisLow, n.m_nAxisLow);
            wide.m_nAxisHigh = std::max(wide.m_nAxisHigh, n.m_nAxisHigh);
            wide.m_nPRLow = std::min(wide.m_nPRLow, n.m_nPRLow);
            wide.m_nPRHigh = std::max(wide.m_nPRHigh, n.m_nPRHigh);
            wide.m_nQrsHigh = std::max(wide.m_nQrsHigh, n.m_nQrsHigh);
            wide.m_nRV1High = std::max(wide.m_nRV1High, n.m_nRV1High);
            wide.m_nSV1High = std::max(wide.m_nSV1High, n.m_nSV1High);
            wide.m_nRV6High = std::max(wide.m_nRV6High, n.m_nRV6High);
            wide.m_nSV6High = std::max(wide.m_nSV6High, n.m_nSV6High);
        }
        if (pNorm != nullptr) {
            *pNorm = wide;
        }
        return true;
    }
    if (days < 0) {
        return false;
    }
    for (const CPaediatricNorm& n : norms) {
        if (days >= n.m_nFromDays && days < n.m_nToDays) {
            if (pNorm != nullptr) {
                *pNorm = n;
            }
            return true;
        }
    }
    return false;
}

std::vector<CPaediatricNorm> DerivedPaediatricNorms(int lowPercentile, int highPercentile) {
    // Standard normal quantiles of the 98th, 95th and 75th percentiles.
    constexpr double kZ98 = 2.0537489, kZ95 = 1.6448536, kZ75 = 0.6744898;
    double z = 0;
    if (lowPercentile == 5 && highPercentile == 95) {
        z = kZ95;
    } else if (lowPercentile == 25 && highPercentile == 75) {
        z = kZ75;
    } else {
        return {};
    }
    auto inner = [z](int lo, int hi, int* pLo, int* pHi) {
        const double centre = (lo + hi) / 2.0;
        const double sd = (hi - lo) / (2.0 * kZ98);
        *pLo = static_cast<int>(std::floor(centre - z * sd + 0.5));
        *pHi = static_cast<int>(std::floor(centre + z * sd + 0.5));
    };
    std::vector<CPaediatricNorm> out;
    for (const CPaediatricNorm& n : PaediatricNorms()) {
        CPaediatricNorm d = n;
        inner(n.m_nRateLow, n.m_nRateHigh, &d.m_nRateLow, &d.m_nRateHigh);
        inner(n.m_nAxisLow, n.m_nAxisHigh, &d.m_nAxisLow, &d.m_nAxisHigh);
        inner(n.m_nPRLow, n.m_nPRHigh, &d.m_nPRLow, &d.m_nPRHigh);
        d.m_nQrsHigh = d.m_nRV1High = d.m_nSV1High = d.m_nRV6High = d.m_nSV6High = kNormNotSet;
        out.push_back(d);
    }
    return out;
}

}  // namespace quorvi_analysis
