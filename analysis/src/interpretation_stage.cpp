// The interpretation stage in the pipeline: the measured result becomes the interpretation's
// input record (beats with their P waves, intervals, axes, lead measurements, age and sex).
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

int Value(int v) {
    return v == kNotAvailable || v == kNotMeasuredLead || v == 29998 ? kNoValue : v;
}

// Axes of the measuring stage are 0 ... 359 degrees; the interpretation uses -179 ... 180.
int Axis(int v) {
    v = Value(v);
    return v != kNoValue && v > 180 ? v - 360 : v;
}

// A ventricular beat is not preceded by a P wave that conducts it: where a P wave stands
// before a beat of another shape at the PR of the dominant beats (from kConductedEarlyMs
// shorter to kConductedLateMs longer), the atrial impulse had reached the ventricles by the
// time the complex began, and the beat is conducted (aberrant conduction, or the dominant
// beat changed by the respiration, noise or the baseline). A class of another shape is so
// taken as conducted when at least half of its beats follow such a P wave; its beats count as
// dominant, or as premature where they came early (PTB-XL 283, 378, 386: sinus rhythm whose
// beats of another shape, at 0.35-0.84 correlation, each followed their P wave).
constexpr int kConductedEarlyMs = 20;
constexpr int kConductedLateMs = 40;

// qrsLeadMs: how far the representative beat's QRS onset lies before its fiducial point;
// tEndMs: how far its T wave ends after it. A P wave found on the previous beat's T wave (an
// early beat's P search window lies there) is no P wave of this beat.
void ConductedClasses(const std::vector<const CBeat*>& typed, int qrsLeadMs, int tEndMs,
                      std::vector<CInterpBeat>* pBeats) {
    std::vector<CInterpBeat>& beats = *pBeats;
    // The PR of each beat counts to its fiducial point; a wide complex begins further before
    // it than the dominant one does, and its PR to the QRS onset is that much shorter.
    std::vector<int> prs, onsets;
    for (size_t k = 0; k < beats.size() && k < typed.size(); ++k) {
        if (typed[k]->m_nClass == 0) {
            onsets.push_back(typed[k]->m_nOnsetBefore);
            if (beats[k].m_bP && beats[k].m_nPRMs != kNoValue) {
                prs.push_back(beats[k].m_nPRMs);
            }
        }
    }
    if (prs.empty()) {
        return;
    }
    std::nth_element(prs.begin(), prs.begin() + static_cast<long>(prs.size() / 2), prs.end());
    std::nth_element(onsets.begin(), onsets.begin() + static_cast<long>(onsets.size() / 2),
                     onsets.end());
    const int pr = prs[prs.size() / 2];
    const int onset = onsets[onsets.size() / 2];
    std::map<int, std::pair<int, int>> classes;  // class: beats, beats after a conducting P
    for (size_t k = 0; k < beats.size() && k < typed.size(); ++k) {
        if (beats[k].m_eType != EBeatType::kVentricular) {
            continue;
        }
        std::pair<int, int>& c = classes[typed[k]->m_nClass];
        ++c.first;
        const int beatPr = beats[k].m_nPRMs == kNoValue
                               ? kNoValue
                               : beats[k].m_nPRMs - (typed[k]->m_nOnsetBefore - onset) * kSampleMs;
        const bool afterT =
            k > 0 && beats[k].m_nPRMs != kNoValue &&
            beats[k].m_nRMs - beats[k].m_nPRMs - qrsLeadMs >= beats[k - 1].m_nRMs + tEndMs;
        if (beats[k].m_bP && afterT && beatPr != kNoValue && beatPr >= pr - kConductedEarlyMs &&
            beatPr <= pr + kConductedLateMs) {
            ++c.second;
        }
    }
    for (size_t k = 0; k < beats.size() && k < typed.size(); ++k) {
        const auto it = classes.find(typed[k]->m_nClass);
        if (beats[k].m_eType == EBeatType::kVentricular && it != classes.end() &&
            2 * it->second.second >= it->second.first) {
            beats[k].m_eType =
                typed[k]->m_bPremature ? EBeatType::kPremature : EBeatType::kDominant;
        }
    }
}

}  // namespace

CInterpretationInput InterpretationInputFrom(const CPipelineResult& r,
                                             const std::vector<int>& spikeMs, int ageYears,
                                             ESex sex) {
    CInterpretationInput in;
    in.m_spikesMs = spikeMs;
    in.m_nAgeYears = ageYears;
    in.m_eSex = sex;
    // The typing's artefacts (spikes, one lead's noise) are no beats.
    std::vector<const CBeat*> beats;
    for (const CBeat& b : r.m_typing.m_beats) {
        if (!b.m_bArtefact) {
            beats.push_back(&b);
        }
    }
    for (const CBeat* pb : beats) {
        const CBeat& b = *pb;
        CInterpBeat beat;
        beat.m_nRMs = b.m_nFiducial * kSampleMs;
        beat.m_eType = b.m_bVentricular ? EBeatType::kVentricular
                       : b.m_bPremature ? EBeatType::kPremature
                                        : EBeatType::kDominant;
        in.m_beats.push_back(beat);
    }
    const CGlobalMeasures& g = r.m_global;
    // The P wave of each beat: leads II and V1, where the P wave is largest.
    CBeatPInput p;
    for (int lead : {kLeadII, kLeadV1}) {
        if (r.m_conditioned.m_lead[lead].empty() || r.m_rep.m_lead[lead].empty()) {
            break;
        }
        p.m_leads.push_back(r.m_conditioned.m_lead[lead].data());
        p.m_rep.push_back(r.m_rep.m_lead[lead].data());
    }
    if (p.m_leads.size() == 2) {
        p.m_nSamples = r.m_conditioned.Samples();
        for (const CBeat* b : beats) {
            p.m_fiducials.push_back(b->m_nFiducial);
        }
        p.m_nRepLength = r.m_rep.Samples();
        p.m_nRepFiducial = kRepFiducial;
        p.m_nPOn = g.m_points.m_nPOn == kNoPoint ? kNoValue : g.m_points.m_nPOn;
        p.m_nPOff = g.m_points.m_nPOff == kNoPoint ? kNoValue : g.m_points.m_nPOff;
        p.m_nTemplatePRMs = Value(g.m_nPR);
        p.m_nTEndAfter =
            g.m_points.m_nTOff != kNoPoint ? g.m_points.m_nTOff - kRepFiducial : kNoValue;
        FindBeatP(p, &in.m_beats);
        if (g.m_points.m_nQrsOn != kNoPoint) {
            const int tEnd = g.m_points.m_nTOff != kNoPoint
                                 ? (g.m_points.m_nTOff - kRepFiducial) * kSampleMs
                                 : 400;
            ConductedClasses(beats, (kRepFiducial - g.m_points.m_nQrsOn) * kSampleMs, tEnd,
                             &in.m_beats);
        }
        // No P wave is looked for before the end of each beat's T wave (400 ms when the
        // representative beat has none).
        const int blank =
            g.m_points.m_nTOff != kNoPoint ? (g.m_points.m_nTOff - kRepFiducial) * kSampleMs : 400;
        // Without a P wave in the representative beat the P waves are searched in what is
        // left after subtracting it, where the T wave is gone as well: only the QRS complex
        // (and 40 ms after it) is left out.
        const int qrsBlank = g.m_points.m_nQrsOff != kNoPoint
                                 ? (g.m_points.m_nQrsOff - kRepFiducial) * kSampleMs + 40
                                 : 160;
        in.m_atrialWavesMs =
            p.m_nPOn == kNoValue ? FindDissociatedPWaves(p, qrsBlank) : FindAtrialWaves(p, blank);
    }
    // The atrial activity, from the inferior leads and V1 (where flutter and fibrillation
    // waves are largest).
    {
        CAtrialInput a;
        for (int lead : {kLeadII, kLeadIII, kLeadaVF, kLeadV1}) {
            if (!r.m_conditioned.m_lead[lead].empty()) {
                a.m_leads.push_back(r.m_conditioned.m_lead[lead].data());
            }
        }
        a.m_nSamples = r.m_conditioned.Samples();
        for (const CBeat* b : beats) {
            a.m_fiducials.push_back(b->m_nFiducial);
            a.m_dominant.push_back(b->m_nClass == 0);
        }
        if (g.m_points.m_nQrsOn != kNoPoint && g.m_points.m_nQrsOff != kNoPoint) {
            a.m_nQrsBeforeMs = (kRepFiducial - g.m_points.m_nQrsOn) * kSampleMs;
            a.m_nQrsAfterMs = (g.m_points.m_nQrsOff - kRepFiducial) * kSampleMs;
        }
        const CAtrialActivity atrial = MeasureAtrialActivity(a);
        in.m_nAtrialRate = atrial.m_nRate;
        in.m_bAtrialRegular = atrial.m_bRegular;
        in.m_bAtrialFibrillatory = atrial.m_bFibrillatory;
        in.m_nAtrialLockedRatio = atrial.m_nLockedRatio;
        in.m_bAtrialOrganised = atrial.m_bOrganised;
    }
    // Where the atrial activity is fibrillatory, a "P wave" that the search found among waves
    // of nearly its own size is a fibrillatory wave that happened to match the representative
    // beat's (itself the mean of such waves), not a P wave: a P wave stands out of a level TP
    // segment. Such beats count as beats without a P wave.
    if (in.m_bAtrialFibrillatory) {
        for (CInterpBeat& b : in.m_beats) {
            if (b.m_bP && b.m_dPSurround > kPFibrillatorySurround) {
                b.m_bP = false;
                b.m_nPRMs = kNoValue;
            }
        }
    }
    // Premature atrial beats judged against the cycles around each beat, with its P wave.
    JudgeAtrialPrematurity(&in.m_beats, in.m_bAtrialFibrillatory);
    in.m_nPDur = Value(g.m_nPDuration);
    in.m_nPR = Value(g.m_nPR);
    in.m_nQrsDur = Value(g.m_nQrsDuration);
    in.m_nLeadPR = Value(g.m_nLeadPR);
    in.m_nLeadQrs = Value(g.m_nLeadQrs);
    in.m_nLeadIIPR = Value(g.m_nLeadIIPR);
    in.m_nQT = Value(g.m_nQT);
    in.m_nQTc = Value(g.m_nQTc);
    in.m_nRR = g.m_nRR > 0 ? g.m_nRR : kNoValue;
    in.m_nPAxis = Axis(g.m_nPAxis);
    in.m_nQrsAxis = Axis(g.m_nQrsAxis);
    in.m_nTAxis = Axis(g.m_nTAxis);
    // The ST point: J + 80 ms, at rates above 100 per minute J + 60 ms (at short cycles the
    // later point lies in the T wave's upstroke).
    const bool fast = g.m_nRR > 0 && g.m_nRR < 600;
    in.m_nStPointMs = fast ? 60 : kStPointMs;
    for (int l = 0; l < kRepLeads; ++l) {
        const CLeadMeasures& m = r.m_leads[l];
        CInterpLead& o = in.m_leads[l];
        o.m_bMeasured = r.m_nResult == kResultOk && !r.m_bFlat[l];
        in.m_nLeadsWithoutSignal += r.m_bFlat[l] ? 1 : 0;
        o.m_nQDur = m.m_nQDur;
        o.m_nQAmp = m.m_nQAmp;
        o.m_nRDur = m.m_nRDur;
        o.m_nRAmp = m.m_nRAmp;
        o.m_nSDur = m.m_nSDur;
        o.m_nSAmp = m.m_nSAmp;
        o.m_nRpDur = m.m_nRpDur;
        o.m_nRpAmp = m.m_nRpAmp;
        o.m_nSpDur = m.m_nSpDur;
        o.m_nSpAmp = m.m_nSpAmp;
        o.m_nStJ = m.m_nJAmp;
        o.m_nStJx = fast ? m.m_nStJ60 : m.m_nStJ80;
        o.m_nTPlus = m.m_bHasT ? m.m_nTPlus : 0;
        o.m_nTMinus = m.m_bHasT ? m.m_nTMinus : 0;
        o.m_nPPlus = m.m_bHasP ? m.m_nPPlus : 0;
        o.m_nPMinus = m.m_bHasP ? m.m_nPMinus : 0;
        if (o.m_bMeasured && !r.m_rep.m_lead[l].empty() && g.m_points.m_nQrsOn != kNoPoint &&
            g.m_points.m_nQrsOff != kNoPoint) {
            const CRWaveShape shape = MeasureRWave(r.m_rep.m_lead[l].data(), r.m_rep.Samples(),
                                                   g.m_points.m_nQrsOn, g.m_points.m_nQrsOff);
            o.m_nRPeakMs = shape.m_nPeakMs;
            o.m_bRNotched = shape.m_bNotched;
            o.m_bRSlurred = shape.m_bSlurred;
            o.m_nRTopMs = shape.m_nTopMs;
        }
    }
    return in;
}

}  // namespace quorvi_analysis
