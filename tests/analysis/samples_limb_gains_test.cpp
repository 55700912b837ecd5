// The limb-lead gain recovery of the LUDB benchmarks: a synthetic 12-lead ECG whose limb leads
// are scaled by known factors (and each stretched to span 1.0 mV, as the LUDB copy is) gets its
// factors back from Einthoven's and Goldberger's relations, up to lead II's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../../bench/ludb_limb_gains.h"
#include "synthetic_ecg.h"

namespace {

using ludb_gains::kLimbLeads;

// The six true limb leads (microvolts) of the synthetic ECG: I and II as made, the others
// derived.
std::vector<std::vector<double>> TrueLimbLeads(const quorvi_test::CSyntheticEcg& ecg) {
    const std::vector<int16_t> s = ecg.Make();
    const size_t n = s.size() / 8;
    std::vector<std::vector<double>> limb(kLimbLeads, std::vector<double>(n));
    for (size_t k = 0; k < n; ++k) {
        const double I = s[k * 8], II = s[k * 8 + 1];
        limb[ludb_gains::kI][k] = I;
        limb[ludb_gains::kII][k] = II;
        limb[ludb_gains::kIII][k] = II - I;
        limb[ludb_gains::kaVR][k] = -(I + II) / 2;
        limb[ludb_gains::kaVL][k] = I - II / 2;
        limb[ludb_gains::kaVF][k] = II - I / 2;
    }
    return limb;
}

// Stored = true / factor, rounded to whole units of `unit` microvolts.
std::vector<std::vector<double>> Store(const std::vector<std::vector<double>>& truth,
                                       const double (&factor)[kLimbLeads], double unit) {
    std::vector<std::vector<double>> out = truth;
    for (int l = 0; l < kLimbLeads; ++l) {
        for (double& v : out[l]) {
            v = std::round(v / factor[l] / unit) * unit;
        }
    }
    return out;
}

TEST(LudbLimbGains, KnownFactorsComeBack) {
    const struct {
        const char* m_pWhat;
        double m_dAxis;  // frontal QRS direction of the synthetic heart
        double m_factor[kLimbLeads];
    } cases[] = {
        {"one lead scaled", 60, {1.0, 1.0, 1.0, 1.0, 1.0, 1.7}},
        {"every lead scaled", 60, {0.55, 1.3, 2.1, 0.8, 3.0, 1.25}},
        {"left axis", -45, {1.9, 0.7, 1.1, 0.6, 1.4, 2.5}},
        {"right axis", 120, {0.4, 1.6, 0.9, 1.2, 0.75, 1.05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pWhat);
        quorvi_test::CSyntheticEcg ecg;
        ecg.beat.qrs.dFrontalDeg = c.m_dAxis;
        ecg.dNoiseMicrovolts = 5;
        const auto stored = Store(TrueLimbLeads(ecg), c.m_factor, 1.0);
        const ludb_gains::CLimbGains g = ludb_gains::RecoverLimbGains(stored);
        ASSERT_TRUE(g.m_bOk);
        EXPECT_LT(g.m_dResidual, 0.02);
        for (int l = 0; l < kLimbLeads; ++l) {
            const double expected = c.m_factor[l] / c.m_factor[ludb_gains::kII];
            EXPECT_NEAR(g.m_dScale[l], expected, 0.01 * expected) << "lead " << l;
        }
    }
}

// As the LUDB copy stores them: every lead stretched to span exactly 1.0 mV, in units of
// 1000 / 32767 uV.
TEST(LudbLimbGains, LeadsStretchedToOneMillivoltAreUndone) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.beat.qrs.dFrontalDeg = 20;
    const auto truth = TrueLimbLeads(ecg);
    double factor[kLimbLeads];
    for (int l = 0; l < kLimbLeads; ++l) {
        const auto [lo, hi] = std::minmax_element(truth[l].begin(), truth[l].end());
        factor[l] = (*hi - *lo) / 1000.0;
    }
    const ludb_gains::CLimbGains g = ludb_gains::RecoverLimbGains(Store(truth, factor, 0.03));
    ASSERT_TRUE(g.m_bOk);
    for (int l = 0; l < kLimbLeads; ++l) {
        const double expected = factor[l] / factor[ludb_gains::kII];
        EXPECT_NEAR(g.m_dScale[l], expected, 0.005 * expected) << "lead " << l;
    }
}

// Leads that are not one heart's limb leads leave a large residual.
TEST(LudbLimbGains, UnrelatedLeadsShowInTheResidual) {
    quorvi_test::CSyntheticEcg ecg;
    auto limb = TrueLimbLeads(ecg);
    quorvi_test::CSyntheticEcg other;
    other.beat.qrs.dFrontalDeg = -80;
    other.nRateBpm = 95;
    limb[ludb_gains::kaVF] = TrueLimbLeads(other)[ludb_gains::kaVF];
    const ludb_gains::CLimbGains g = ludb_gains::RecoverLimbGains(limb);
    EXPECT_GT(g.m_dResidual, 0.1);
}

}  // namespace
