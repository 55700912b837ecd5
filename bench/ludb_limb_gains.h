// The relative gains of the six limb leads of an LUDB record whose copy scales every lead on its
// own (each lead spans exactly 1.0 mV), recovered from the bonds between them. The six limb
// leads are made of three electrodes, so Einthoven's and Goldberger's relations hold sample by
// sample on the true signals:
//   III = II - I,  aVR = -(I + II) / 2,  aVL = I - II / 2,  aVF = II - I / 2.
// With the stored leads x and their unknown gains s (true = s x), each relation is linear in s.
// Lead II keeps its stored gain (s = 1): the relations fix the gains only up to one common
// factor, which the limb leads' amplitudes then carry, so limb-lead voltages stay unjudgeable
// while the frontal axes (ratios between limb leads) become judgeable. The other five gains are
// the least-squares solution of the four relations over all samples, each lead less its mean.
// The chest leads are bound by no such relation: their gains stay as stored.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace ludb_gains {

// Order of the limb leads in the arrays below.
enum LimbLead : int { kI = 0, kII, kIII, kaVR, kaVL, kaVF, kLimbLeads };

struct CLimbGains {
    double m_dScale[kLimbLeads] = {1, 1, 1, 1, 1, 1};  // true = scale x stored; lead II 1
    // RMS of the four relations' residuals over the RMS of lead II (after the fit): about the
    // quantisation's share when the relations hold, large when they do not.
    double m_dResidual = 0;
    bool m_bOk = false;
};

// limb[k][n]: the stored samples of the six limb leads (any unit, the same for all).
inline CLimbGains RecoverLimbGains(const std::vector<std::vector<double>>& limb) {
    CLimbGains g;
    if (limb.size() != kLimbLeads || limb[kI].empty()) {
        return g;
    }
    const size_t n = limb[kI].size();
    for (const auto& l : limb) {
        if (l.size() != n) {
            return g;
        }
    }
    std::vector<std::vector<double>> x(kLimbLeads, std::vector<double>(n));
    for (int l = 0; l < kLimbLeads; ++l) {
        double mean = 0;
        for (double v : limb[l]) {
            mean += v;
        }
        mean /= static_cast<double>(n);
        for (size_t k = 0; k < n; ++k) {
            x[l][k] = limb[l][k] - mean;
        }
    }
    // Unknowns u = (s_I, s_III, s_aVR, s_aVL, s_aVF); per sample four equations a . u = b:
    //   s_I I       + s_III III = II
    //   s_I I / 2   + s_aVR aVR = -II / 2
    //  -s_I I       + s_aVL aVL = -II / 2
    //   s_I I / 2   + s_aVF aVF = II
    constexpr int kU = 5;
    double ata[kU][kU] = {}, atb[kU] = {};
    auto add = [&](const double(&a)[kU], double b) {
        for (int i = 0; i < kU; ++i) {
            atb[i] += a[i] * b;
            for (int j = 0; j < kU; ++j) {
                ata[i][j] += a[i] * a[j];
            }
        }
    };
    double ii2 = 0;
    for (size_t k = 0; k < n; ++k) {
        const double I = x[kI][k], II = x[kII][k];
        ii2 += II * II;
        add({I, x[kIII][k], 0, 0, 0}, II);
        add({I / 2, 0, x[kaVR][k], 0, 0}, -II / 2);
        add({-I, 0, 0, x[kaVL][k], 0}, -II / 2);
        add({I / 2, 0, 0, 0, x[kaVF][k]}, II);
    }
    // Gaussian elimination with partial pivoting.
    double u[kU];
    for (int c = 0; c < kU; ++c) {
        int p = c;
        for (int r = c + 1; r < kU; ++r) {
            if (std::fabs(ata[r][c]) > std::fabs(ata[p][c])) {
                p = r;
            }
        }
        if (!(std::fabs(ata[p][c]) > 1e-12)) {
            return g;
        }
        if (p != c) {
            for (int j = 0; j < kU; ++j) {
                std::swap(ata[p][j], ata[c][j]);
            }
            std::swap(atb[p], atb[c]);
        }
        for (int r = c + 1; r < kU; ++r) {
            const double f = ata[r][c] / ata[c][c];
            for (int j = c; j < kU; ++j) {
                ata[r][j] -= f * ata[c][j];
            }
            atb[r] -= f * atb[c];
        }
    }
    for (int c = kU - 1; c >= 0; --c) {
        double s = atb[c];
        for (int j = c + 1; j < kU; ++j) {
            s -= ata[c][j] * u[j];
        }
        u[c] = s / ata[c][c];
    }
    g.m_dScale[kI] = u[0];
    g.m_dScale[kII] = 1.0;
    g.m_dScale[kIII] = u[1];
    g.m_dScale[kaVR] = u[2];
    g.m_dScale[kaVL] = u[3];
    g.m_dScale[kaVF] = u[4];
    double r2 = 0;
    for (size_t k = 0; k < n; ++k) {
        const double I = u[0] * x[kI][k], II = x[kII][k];
        const double e1 = u[1] * x[kIII][k] - (II - I);
        const double e2 = u[2] * x[kaVR][k] + (I + II) / 2;
        const double e3 = u[3] * x[kaVL][k] - (I - II / 2);
        const double e4 = u[4] * x[kaVF][k] - (II - I / 2);
        r2 += e1 * e1 + e2 * e2 + e3 * e3 + e4 * e4;
    }
    g.m_dResidual = ii2 > 0 ? std::sqrt(r2 / 4.0 / ii2) : 0.0;
    bool positive = true;
    for (double s : g.m_dScale) {
        positive = positive && s > 0 && std::isfinite(s);
    }
    g.m_bOk = positive;
    return g;
}

}  // namespace ludb_gains
