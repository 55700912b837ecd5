// Beat typing of a broad, slurred R wave whose up- and downstroke are steep alike: the
// fiducial point of one beat falls on the upstroke and that of the next on the downstroke (the
// steeper of the two wins, and a few per cent decide), 20-30 ms apart. The beats are one shape
// all the same and all enter the representative beat.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quorvi_analysis/pipeline.h"

namespace qa = quorvi_analysis;

namespace {

// 10 s, a beat every 750 ms from 300 ms on: an R wave of 1.5 mV peaking 60 ms after the beat's
// start, rising and falling as half-Gaussians of widths sd(1 - skew) and sd(1 + skew), in beats
// of odd number the other way round; an upright T wave. All eight recorded leads carry it,
// each at its own gain.
std::vector<int16_t> AlternatingBroadR(double sdMs, double skew) {
    const int n = qa::kInputSamples;
    const double gains[8] = {0.4, 1.0, -0.6, -0.3, 0.5, 0.8, 1.0, 0.7};
    std::vector<int16_t> s(static_cast<size_t>(n) * 8, 0);
    for (int k = 0; k < n; ++k) {
        const double t = k * 2.0;
        const int beat = static_cast<int>((t - 300) / 750.0 + 1.0) - 1;
        const double u = t - 300 - 750.0 * beat;  // ms from the beat's start
        double v = 0;
        if (beat >= 0) {
            const double up = sdMs * (beat % 2 == 0 ? 1.0 - skew : 1.0 + skew);
            const double down = 2.0 * sdMs - up;
            const double d = u - 60.0;
            const double sd = d < 0 ? up : down;
            v = 1500 * std::exp(-0.5 * d * d / (sd * sd));
            if (u >= 180 && u < 400) {
                v += 300 * 0.5 * (1 - std::cos(2 * M_PI * (u - 180) / 220.0));
            }
        }
        for (int l = 0; l < 8; ++l) {
            s[static_cast<size_t>(k) * 8 + l] = static_cast<int16_t>(std::lround(v * gains[l]));
        }
    }
    return s;
}

TEST(SamplesWideTyping, BroadComplexesAreOneClass) {
    const struct {
        double m_dSdMs, m_dSkew;
    } cases[] = {{10, 0.03}, {13, 0.03}, {16, 0.05}, {20, 0.03}};
    for (const auto& c : cases) {
        SCOPED_TRACE("R width " + std::to_string(static_cast<int>(c.m_dSdMs)) + " ms");
        const std::vector<int16_t> s = AlternatingBroadR(c.m_dSdMs, c.m_dSkew);
        qa::CLeadSet leads = qa::DeriveLeadSet(s.data(), qa::kInputSamples);
        for (auto& lead : leads.m_lead) {
            qa::RemoveBaseline(lead);
        }
        const std::vector<int> fiducials = qa::DetectQrs(leads);
        ASSERT_EQ(fiducials.size(), 13u);
        const qa::CBeatTyping typing = qa::TypeBeats(leads, fiducials);
        int dominant = 0;
        for (const qa::CBeat& b : typing.m_beats) {
            dominant += b.m_nClass == 0 ? 1 : 0;
        }
        EXPECT_EQ(dominant, 13);
        EXPECT_EQ(typing.m_nPremature, 0);
        // Aligned, the fiducial points stand at one place of every complex.
        const double first = typing.m_beats[0].m_nFiducial * 2.0 - 300;
        for (size_t k = 0; k < typing.m_beats.size(); ++k) {
            EXPECT_NEAR(typing.m_beats[k].m_nFiducial * 2.0 - 300 - 750.0 * k, first, 6) << k;
        }
    }
}

}  // namespace
