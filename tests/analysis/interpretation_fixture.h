// Constructed inputs for the interpretation tests: a normal adult 12-lead ECG and beat series.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis::testing {

// The values of a norm file in assets/analysis (2004 bytes: 1002 little-endian values), empty
// when the file is missing or of another size.
inline std::vector<int> NormFileValues(const std::string& name) {
    std::ifstream f(std::string(QUORVI_SOURCE_DIR) + "/assets/analysis/" + name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
    std::vector<int> values;
    if (bytes.size() != 2004u) {
        return values;
    }
    for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
        values.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[k]) |
                                              (static_cast<uint8_t>(bytes[k + 1]) << 8)));
    }
    return values;
}

// A norm file holds the percentiles low/high and exactly the table `norms`, every value past
// the groups unset.
inline void ExpectNormFileHolds(const std::vector<int>& value, int low, int high,
                                const std::vector<CPaediatricNorm>& norms) {
    ASSERT_EQ(value.size(), 1002u);
    EXPECT_EQ(value[0], 0x4E50);
    EXPECT_EQ(value[2], low);
    EXPECT_EQ(value[3], high);
    ASSERT_EQ(value[4], static_cast<int>(norms.size()));
    ASSERT_EQ(value[5], 13);
    for (size_t g = 0; g < norms.size(); ++g) {
        const CPaediatricNorm& n = norms[g];
        const int expected[13] = {n.m_nFromDays, n.m_nToDays,   n.m_nRateLow, n.m_nRateHigh,
                                  n.m_nAxisLow,  n.m_nAxisHigh, n.m_nPRLow,   n.m_nPRHigh,
                                  n.m_nQrsHigh,  n.m_nRV1High,  n.m_nSV1High, n.m_nRV6High,
                                  n.m_nSV6High};
        for (size_t v = 0; v < 13; ++v) {
            EXPECT_EQ(value[10 + g * 13 + v], expected[v]) << "group " << g << " value " << v;
        }
    }
    for (size_t k = 10 + norms.size() * 13; k < value.size(); ++k) {
        ASSERT_EQ(value[k], kNormNotSet) << k;
    }
}

inline CInterpLead Lead(int qDur, int qAmp, int rAmp, int sAmp, int tPlus, int tMinus = 0) {
    CInterpLead l;
    l.m_bMeasured = true;
    l.m_nQDur = qDur;
    l.m_nQAmp = qAmp;
    l.m_nRAmp = rAmp;
    l.m_nRDur = rAmp > 0 ? 40 : 0;
    l.m_nSAmp = sAmp;
    l.m_nSDur = sAmp < 0 ? 30 : 0;
    l.m_nTPlus = tPlus;
    l.m_nTMinus = tMinus;
    l.m_nPPlus = 100;
    return l;
}

// Regular beats at a rate over 10 s, each with a P wave and a PR of prMs.
inline std::vector<CInterpBeat> SinusBeats(int rate, int prMs = 160) {
    std::vector<CInterpBeat> beats;
    const double rr = 60000.0 / rate;
    for (double t = 300; t < 9900; t += rr) {
        CInterpBeat b;
        b.m_nRMs = static_cast<int>(std::lround(t));
        b.m_bP = true;
        b.m_nPRMs = prMs;
        beats.push_back(b);
    }
    return beats;
}

// Atrial fibrillation: RR intervals drawn uniformly from [lo, hi] ms, no P waves.
inline std::vector<CInterpBeat> AfBeats(unsigned seed, int lo = 450, int hi = 1050) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> rr(lo, hi);
    std::vector<CInterpBeat> beats;
    for (int t = 250; t < 9900; t += rr(gen)) {
        CInterpBeat b;
        b.m_nRMs = t;
        beats.push_back(b);
    }
    return beats;
}

// A normal adult ECG: sinus rhythm at 75 per minute, PR 160, QRS 90, QTc 410, axis +60.
inline CInterpretationInput NormalAdult() {
    CInterpretationInput in;
    in.m_beats = SinusBeats(75);
    in.m_nPDur = 100;
    in.m_nPR = 160;
    in.m_nQrsDur = 90;
    in.m_nQT = 400;
    in.m_nQTc = 410;
    in.m_nRR = 800;
    in.m_nHeartRate = 75;
    in.m_nPAxis = 50;
    in.m_nQrsAxis = 60;
    in.m_nTAxis = 45;
    in.m_nAgeYears = 50;
    in.m_eSex = ESex::kMale;
    in.m_leads[kIpI] = Lead(10, -60, 800, -100, 300);
    in.m_leads[kIpII] = Lead(0, 0, 1200, -100, 350);
    in.m_leads[kIpIII] = Lead(0, 0, 500, -200, 100);
    in.m_leads[kIpaVR] = Lead(0, 0, 100, -900, 0, -300);
    in.m_leads[kIpaVL] = Lead(0, 0, 300, -300, 100);
    in.m_leads[kIpaVF] = Lead(0, 0, 800, -100, 250);
    in.m_leads[kIpV1] = Lead(0, 0, 200, -900, 100, -50);
    in.m_leads[kIpV2] = Lead(0, 0, 400, -1400, 500);
    in.m_leads[kIpV3] = Lead(0, 0, 700, -800, 500);
    in.m_leads[kIpV4] = Lead(0, 0, 1300, -400, 450);
    in.m_leads[kIpV5] = Lead(10, -80, 1400, -200, 400);
    in.m_leads[kIpV6] = Lead(10, -60, 1100, -100, 300);
    return in;
}

}  // namespace quorvi_analysis::testing
