// Constructed inputs for the interpretation tests: a normal adult 12-lead ECG and beat series.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis::testing {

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
