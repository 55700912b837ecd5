// Premature atrial complexes among the supraventricular beats: a beat earlier than the sinus
// beat expected at its place, by a stated margin. The expected cycle is taken from the cycles
// on either side of the beat, so that the gradual, phasic change of a sinus arrhythmia (with
// respiration) is not read as ectopy.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

bool Supraventricular(const CInterpBeat& b) {
    return b.m_eType != EBeatType::kVentricular;
}

}  // namespace

void JudgeAtrialPrematurity(std::vector<CInterpBeat>* pBeats, bool fibrillatory) {
    if (pBeats == nullptr) {
        return;
    }
    std::vector<CInterpBeat>& beats = *pBeats;
    const int n = static_cast<int>(beats.size());
    // The dominant PR: the median over the supraventricular beats with a P wave.
    std::vector<int> prs;
    for (const CInterpBeat& b : beats) {
        if (Supraventricular(b) && b.m_bP && b.m_nPRMs != kNoValue) {
            prs.push_back(b.m_nPRMs);
        }
    }
    int pr = kNoValue;
    if (!prs.empty()) {
        std::nth_element(prs.begin(), prs.begin() + static_cast<long>(prs.size() / 2), prs.end());
        pr = prs[prs.size() / 2];
    }
    const auto otherP = [&](int k) {
        const CInterpBeat& b = beats[k];
        return !b.m_bP || b.m_nPRMs == kNoValue || pr == kNoValue ||
               std::abs(b.m_nPRMs - pr) > kPacOtherPrMs;
    };
    const auto cycle = [&](int k) { return beats[k].m_nRMs - beats[k - 1].m_nRMs; };
    int supra = 0, withP = 0;
    for (CInterpBeat& b : beats) {
        if (Supraventricular(b)) {
            b.m_eType = EBeatType::kDominant;
            ++supra;
            withP += b.m_bP ? 1 : 0;
        }
    }
    if (fibrillatory && 2 * withP < supra) {
        // No atrial rhythm for a beat to come early in: fibrillation waves in the
        // QRST-cancelled residual and P waves before fewer than half of the beats; an
        // irregular ventricular response is no ectopy.
        return;
    }
    const auto mark = [&](int from, int to) {
        for (int j = from; j <= to; ++j) {
            beats[j].m_eType = EBeatType::kPremature;
        }
    };
    // The reference: the last sinus cycle (neither of its beats early), which follows a sinus
    // arrhythmia as it goes; 0: none yet in this series.
    int reference = 0;
    int run = -1;  // the first early beat of the current run
    for (int k = 1; k < n; ++k) {
        if (!Supraventricular(beats[k]) || !Supraventricular(beats[k - 1])) {
            // The series breaks: a run without its return cycle counts only with a P wave of
            // other shape or timing.
            if (run >= 0 && otherP(run)) {
                mark(run, k - 1);
            }
            run = -1;
            reference = 0;
            continue;
        }
        const int coupling = cycle(k);
        const int after = k + 1 < n && Supraventricular(beats[k + 1]) ? cycle(k + 1) : 0;
        bool early = false;
        if (reference > 0) {
            early = coupling < kPacPrematurity * reference ||
                    (after > reference && coupling < kPacPrematurity * (reference + after) / 2.0);
        } else {
            // The first cycle of a series: against the cycle after it, and with a P wave of
            // other shape or timing (one cycle alone does not tell a sinus arrhythmia).
            early = after > 0 && coupling < kPacPrematurity * after && otherP(k);
        }
        if (early) {
            if (run < 0) {
                run = k;
            }
            continue;
        }
        if (run >= 0) {
            // The cycle k-1 -> k follows the run: the sinus node reset by an atrial impulse
            // gives a pause; without one the early beats were the sinus rhythm's own.
            if (coupling >= kPacReturn * cycle(k - 1)) {
                mark(run, k - 1);
            } else {
                reference = coupling;
            }
            run = -1;
            continue;
        }
        reference = coupling;
    }
    if (run >= 0 && otherP(run)) {
        mark(run, n - 1);
    }
}

}  // namespace quorvi_analysis
