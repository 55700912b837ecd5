// The statement rules: conduction, axis, Q waves, hypertrophy and voltage, ST, T and QT, and
// the overall verdict. Each rule's criteria and source are in docs/analysis-statements.md.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "interpretation/interp_internal.h"

namespace quorvi_analysis {

namespace {

using interp::ERhythm;

constexpr int kAdultYears = 16;
constexpr int kShortQtcMs = 390;  // corrected QT at or below: short QT
// Slope of the linear (Framingham) QT correction, ms of QT per second of RR.
constexpr double kLinearQtSlopeMs = 154.0;

bool Known(int v) {
    return v != kNoValue;
}

// Peak-to-peak QRS amplitude of a lead.
int PeakToPeak(const CInterpLead& l) {
    const int top = std::max({0, l.m_nRAmp, l.m_nRpAmp});
    const int bottom = std::min({0, l.m_nQAmp, l.m_nSAmp, l.m_nSpAmp});
    return top - bottom;
}

// Deepest negative QRS wave (Q or S), microvolts (<= 0).
int Deepest(const CInterpLead& l) {
    return std::min({0, l.m_nQAmp, l.m_nSAmp, l.m_nSpAmp});
}

// A QS complex: no R wave, a negative deflection of at least 200 uV.
bool IsQs(const CInterpLead& l) {
    return l.m_bMeasured && l.m_nRAmp < 30 && l.m_nRpAmp < 30 && Deepest(l) <= -200;
}

// Pathological Q of the limb and lateral leads: at least 30 ms and 100 uV deep, or QS.
bool PathologicalQ(const CInterpLead& l) {
    return l.m_bMeasured && ((l.m_nQDur >= 30 && l.m_nQAmp <= -100) || IsQs(l));
}

// Q of V2-V3: any Q of at least 20 ms, or QS.
bool SeptalQ(const CInterpLead& l) {
    return l.m_bMeasured && ((l.m_nQDur >= 20 && l.m_nQAmp < 0) || IsQs(l));
}

// Regions of contiguous lead pairs (limb leads in the Cabrera order aVL, I, II, aVF, III).
enum ERegion { kInferior = 0, kAnterior = 1, kLateral = 2 };
struct CPair {
    int m_nA, m_nB;
    ERegion m_eRegion;
};
constexpr CPair kPairs[] = {
    {kIpaVL, kIpI, kLateral},  {kIpII, kIpaVF, kInferior}, {kIpaVF, kIpIII, kInferior},
    {kIpV1, kIpV2, kAnterior}, {kIpV2, kIpV3, kAnterior},  {kIpV3, kIpV4, kAnterior},
    {kIpV4, kIpV5, kLateral},  {kIpV5, kIpV6, kLateral},
};

class CRules {
  public:
    CRules(const CInterpretationInput& in, const CPaediatricNorm* ped, const CAvBlockResult& av,
           CInterpretation* out)
        : m_in(in), m_pPed(ped), m_av(av), m_pOut(out) {}
    void Run(const interp::CRhythmResult& rhythm);

  private:
    const CInterpLead& L(int p) const { return m_in.m_leads[p]; }
    void Add(int number) {
        if (!m_pOut->Has(number)) {
            m_pOut->m_statements.push_back(number);
        }
    }
    bool Adult() const { return m_pPed == nullptr; }
    int AgeYears() const { return m_in.m_nAgeYears; }
    void Conduction(const interp::CRhythmResult& rhythm);
    void Axis();
    void Ivcd();
    void QWaves();
    void Hypertrophy();
    void Voltage();
    void StSegment();
    void TWaves();
    void Qt();
    bool Paced() const { return m_eRhythm == ERhythm::kPaced; }

    const CInterpretationInput& m_in;
    const CPaediatricNorm* m_pPed;
    const CAvBlockResult& m_av;
    CInterpretation* m_pOut;
    ERhythm m_eRhythm = ERhythm::kUndetermined;
    bool m_bRbbb = false, m_bLbbb = false, m_bIrbbb = false, m_bIlbbb = false, m_bIvcd = false;
    bool m_bLafb = false, m_bLpfb = false, m_bRvh = false;
};

// The bundle branch block criteria follow Surawicz et al., AHA/ACCF/HRS recommendations for
// the standardization and interpretation of the electrocardiogram, part III:
// intraventricular conduction disturbances, Circulation 2009;119:e235-e240.

// R peak time at most this long is normal in V1-V3 (and in V5-V6 for a right block), ms.
constexpr int kNormalRPeakMs = 50;
// Left bundle branch block: R peak time above this in V5 and V6 (V4-V6 for the incomplete
// block), ms.
constexpr int kLbbbRPeakMs = 60;

bool PeakTimeAbove(const CInterpLead& l, int ms) {
    return l.m_bMeasured && Known(l.m_nRPeakMs) && l.m_nRPeakMs > ms;
}

// Right bundle branch block morphology: rsr', rsR' or rSR' in V1 or V2 (an R' of at least
// 0.1 mV), or a dominant R in V1 whose peak comes late (R peak time above 50 ms) with a
// normal R peak time in V6; and an S wave longer than the R wave or than 40 ms in I
// and V6.
// A terminal wave whose peak is the level at the QRS offset (the J level at least
// kStShareOfTerminal of its amplitude, same sign) does not return towards the baseline: it is
// the shifted ST segment after the complex, not a wave of it. In a left bundle branch block the
// ST elevation of V1-V2 after the deep S wave and the ST depression of I, V5-V6 after the broad R
// wave are read so where the QRS offset falls late, and made an R' and an S wave.
constexpr double kStShareOfTerminal = 0.7;

bool IsStShift(const CInterpLead& l, int amplitude) {
    return amplitude != 0 && static_cast<double>(l.m_nStJ) * amplitude >=
                                 kStShareOfTerminal * static_cast<double>(amplitude) * amplitude;
}

// An R' of at least 0.1 mV that is a wave of the complex.
bool HasRPrime(const CInterpLead& l) {
    return l.m_bMeasured && l.m_nRpAmp >= 100 && !(l.m_nSpAmp == 0 && IsStShift(l, l.m_nRpAmp));
}

bool RbbbShape(const CInterpretationInput& in) {
    auto rPrime = [&](int p) { return HasRPrime(in.m_leads[p]); };
    // The R peak time counts from the global QRS onset, which may precede a lead's own: in
    // V6 it is taken as normal up to the left block's limit.
    const CInterpLead& v1 = in.m_leads[kIpV1];
    const bool dominantR = v1.m_bMeasured && v1.m_nRAmp >= 300 && v1.m_nRAmp > -v1.m_nSAmp &&
                           (!Known(v1.m_nRPeakMs) || v1.m_nRPeakMs > kNormalRPeakMs) &&
                           !PeakTimeAbove(in.m_leads[kIpV6], kLbbbRPeakMs);
    auto wideS = [&](int p) {
        const CInterpLead& l = in.m_leads[p];
        return l.m_bMeasured && l.m_nSAmp < 0 && (l.m_nSDur > 40 || l.m_nSDur > l.m_nRDur) &&
               !(l.m_nRpAmp == 0 && IsStShift(l, l.m_nSAmp));
    };
    return (rPrime(kIpV1) || rPrime(kIpV2) || dominantR) && wideS(kIpI) && wideS(kIpV6);
}

// No q wave in a lead (a q of less than 50 uV or without duration does not count).
bool NoQ(const CInterpLead& l) {
    return l.m_nQDur == 0 || l.m_nQAmp > -50;
}

// Mainly positive.
bool Positive(const CInterpLead& l) {
    return l.m_bMeasured && l.m_nRAmp > -Deepest(l);
}

// R peak time normal in V1-V3 where a small initial r wave can be discerned (QS complexes
// and leads without an r have none to judge).
bool RightChestPeakTimeNormal(const CInterpretationInput& in) {
    for (int p : {kIpV1, kIpV2, kIpV3}) {
        const CInterpLead& l = in.m_leads[p];
        if (l.m_bMeasured && l.m_nQDur == 0 && l.m_nRAmp > 0 && l.m_nRDur > kNormalRPeakMs) {
            return false;
        }
    }
    return true;
}

// The left bundle branch block pattern shared by the complete and the incomplete block: V1
// mainly negative without an R', I and V6 mainly positive, and no q wave in I, V5 and V6.
bool LeftBlockPattern(const CInterpretationInput& in) {
    const CInterpLead& v1 = in.m_leads[kIpV1];
    const CInterpLead& v5 = in.m_leads[kIpV5];
    return v1.m_bMeasured && -Deepest(v1) > v1.m_nRAmp && !HasRPrime(v1) &&
           Positive(in.m_leads[kIpI]) && NoQ(in.m_leads[kIpI]) && Positive(in.m_leads[kIpV6]) &&
           NoQ(in.m_leads[kIpV6]) && (!v5.m_bMeasured || NoQ(v5)) && RightChestPeakTimeNormal(in);
}

// A broad R wave with a flat top: within kPlateauBand of its peak for at least this long (a
// third of a 120-ms complex). The notch between the two peaks of the left ventricle's delayed
// activation may be no more than a plateau (PTB-XL 180: 42-58 ms in I, aVL, V5 and V6, against
// at most 30 ms in every other record of 120 ms or more but one lead of 190 and 282).
constexpr int kBroadTopMs = 40;

// Complete left bundle branch block morphology: the pattern above, the R peak time above
// 60 ms in V5 (unless V5 shows an RS complex, which the criteria allow) and V6, and a broad notched
// or slurred R wave in I, aVL, V5 or V6 (one of the four: the R wave's notch is often seen in some
// of them only), or a flat-topped one in two of them.
bool LbbbShape(const CInterpretationInput& in) {
    bool notched = false;
    int flat = 0;
    for (int p : {kIpI, kIpaVL, kIpV5, kIpV6}) {
        const CInterpLead& l = in.m_leads[p];
        notched = notched || (l.m_bMeasured && l.m_nRAmp > 0 && (l.m_bRNotched || l.m_bRSlurred));
        flat += l.m_bMeasured && l.m_nRAmp > 0 && l.m_nRTopMs >= kBroadTopMs ? 1 : 0;
    }
    notched = notched || flat >= 2;
    // V5 may show an RS complex (the transition zone displaced leftwards), whose R peaks early.
    const CInterpLead& v5 = in.m_leads[kIpV5];
    const bool v5Rs = v5.m_bMeasured && -v5.m_nSAmp > v5.m_nRAmp;
    return LeftBlockPattern(in) && (PeakTimeAbove(v5, kLbbbRPeakMs) || v5Rs) &&
           PeakTimeAbove(in.m_leads[kIpV6], kLbbbRPeakMs) && notched;
}

// Incomplete left bundle branch block morphology: the pattern above with the R peak time
// above 60 ms in V4, V5 and V6.
bool IncompleteLbbbShape(const CInterpretationInput& in) {
    return LeftBlockPattern(in) && PeakTimeAbove(in.m_leads[kIpV4], kLbbbRPeakMs) &&
           PeakTimeAbove(in.m_leads[kIpV5], kLbbbRPeakMs) &&
           PeakTimeAbove(in.m_leads[kIpV6], kLbbbRPeakMs);
}

void CRules::Conduction(const interp::CRhythmResult& rhythm) {
    // First-degree AV block: an atrial rhythm conducted with a PR above the limit.
    const bool atrial =
        rhythm.m_eRhythm == ERhythm::kSinus || rhythm.m_eRhythm == ERhythm::kEctopicAtrial;
    const int prLimit = Adult() ? 200 : m_pPed->m_nPRHigh;
    // A second- or third-degree block is named instead; the first-degree block stays beside
    // a Mobitz II or 2:1 block, whose conducted beats keep a fixed PR.
    switch (m_av.m_eBlock) {
        case EAvBlock::kMobitz1:
            Add(st::kAvBlockMobitz1);
            break;
        case EAvBlock::kMobitz2:
            Add(st::kAvBlockMobitz2);
            break;
        case EAvBlock::kTwoToOne:
            Add(st::kAvBlock2To1);
            break;
        case EAvBlock::kThird:
            Add(st::kAvBlockThird);
            break;
        case EAvBlock::kNone:
            break;
    }
    const bool graded = m_av.m_eBlock == EAvBlock::kMobitz1 || m_av.m_eBlock == EAvBlock::kThird;
    // The limit holds for the PR as read in a lead that carries the P wave: the PR of the beats
    // and, where known, the leads' own PR (their median) and lead II's own PR all above it.
    const bool leadPRLong = (!Known(m_in.m_nLeadPR) || m_in.m_nLeadPR > prLimit) &&
                            (!Known(m_in.m_nLeadIIPR) || m_in.m_nLeadIIPR > prLimit);
    if (atrial && !graded && Known(rhythm.m_nPR) && rhythm.m_nPR > prLimit && leadPRLong) {
        Add(st::kFirstDegreeAvBlock);
    }
    if (Paced() || !Known(m_in.m_nQrsDur)) {
        return;
    }
    const int qrs = m_in.m_nQrsDur;
    // Complete block from 120 ms in adults, 100 ms from 4 to 16 years, 90 ms below 4 years;
    // incomplete blocks from 110 ms (adults), 90 ms (4-16), 86 ms (below 4).
    int complete = 120, incomplete = 110;
    if (!Adult()) {
        const bool young = m_pPed->m_nToDays <= 4 * 365;
        complete = young ? 90 : 100;
        incomplete = young ? 86 : 90;
    }
    if (qrs >= complete && RbbbShape(m_in)) {
        m_bRbbb = true;
        Add(st::kRbbb);
    } else if (qrs >= complete && LbbbShape(m_in)) {
        m_bLbbb = true;
        Add(st::kLbbb);
    } else if (qrs >= incomplete && qrs < complete && RbbbShape(m_in)) {
        m_bIrbbb = true;
        Add(st::kIncompleteRbbb);
    } else if (Adult() && qrs >= incomplete && qrs < complete && IncompleteLbbbShape(m_in)) {
        // The incomplete left block is described for adults only.
        m_bIlbbb = true;
        Add(st::kIncompleteLbbb);
    }
}

// Nonspecific intraventricular conduction delay: a QRS above 110 ms (adults), 90 ms (8-16
// years), 80 ms (below 8 years) that no bundle branch block explains, nor below the complete
// block's duration an incomplete or a fascicular block. The limits were set on the QRS as read
// in single leads; the global QRS (second earliest onset to second latest offset of twelve
// simultaneous leads) comes out longer, so the delay must also show in the leads themselves:
// the third longest of their own durations above the limit too, where known.
void CRules::Ivcd() {
    if (Paced() || !Known(m_in.m_nQrsDur) || m_bRbbb || m_bLbbb || m_bIrbbb || m_bIlbbb) {
        return;
    }
    const int qrs = m_in.m_nQrsDur;
    int ivcd = 110, complete = 120;
    if (!Adult()) {
        ivcd = m_pPed->m_nToDays <= 8 * 365 ? 80 : 90;
        complete = m_pPed->m_nToDays <= 4 * 365 ? 90 : 100;
    }
    const bool leadsWide = !Known(m_in.m_nLeadQrs) || m_in.m_nLeadQrs > ivcd;
    if (qrs > ivcd && leadsWide && (qrs >= complete || (!m_bLafb && !m_bLpfb))) {
        m_bIvcd = true;
        Add(st::kIvcd);
    }
}

void CRules::Axis() {
    const int axis = m_in.m_nQrsAxis;
    if (!Known(axis) || Paced()) {
        return;
    }
    if (Adult()) {
        // Fascicular blocks (adults): left anterior with an axis of -45 to -90, qR in aVL
        // with an R peak time of 45 ms or more, and rS in II, III and aVF; left posterior
        // with an axis of +90 to +180, rS in I and aVL and qR in III and aVF; both with a QRS
        // below 120 ms unless a right bundle branch block widens it, and without a complete
        // left bundle branch block.
        const bool narrowEnough = m_bRbbb || !Known(m_in.m_nQrsDur) || m_in.m_nQrsDur < 120;
        auto rS = [&](int p) {
            const CInterpLead& l = L(p);
            return l.m_bMeasured && -l.m_nSAmp > l.m_nRAmp && l.m_nRAmp > 0;
        };
        auto qR = [&](int p) {
            const CInterpLead& l = L(p);
            return l.m_bMeasured && l.m_nQAmp < 0 && l.m_nRAmp > -l.m_nQAmp;
        };
        if (!m_bLbbb && narrowEnough && axis <= -45 && axis >= -90) {
            const CInterpLead& avl = L(kIpaVL);
            if (qR(kIpaVL) && Known(avl.m_nRPeakMs) && avl.m_nRPeakMs >= 45 && rS(kIpII) &&
                rS(kIpIII) && rS(kIpaVF)) {
                m_bLafb = true;
                Add(st::kLafb);
            }
        }
        if (!m_bLbbb && narrowEnough && axis >= 90 && axis <= 180) {
            if (rS(kIpI) && rS(kIpaVL) && qR(kIpIII) && qR(kIpaVF) && !m_bRvh) {
                m_bLpfb = true;
                Add(st::kLpfb);
            }
        }
        if (axis < -90) {
            Add(st::kExtremeAxis);
        } else if (axis < -30 && !m_bLafb) {
            Add(st::kLeftAxis);
        } else if (axis > 90 && !m_bLpfb) {
            Add(st::kRightAxis);
        }
        return;
    }
    // Children: outside the 2nd-98th percentile range of the age group.
    if (axis < -90 && m_pPed->m_nAxisHigh < 180) {
        Add(st::kExtremeAxis);
    } else if (axis < m_pPed->m_nAxisLow && axis >= -90) {
        Add(st::kLeftAxis);
    } else if (axis > m_pPed->m_nAxisHigh) {
        Add(st::kRightAxis);
    }
}

void CRules::QWaves() {
    if (m_bLbbb || Paced()) {
        return;
    }
    auto count = [&](std::initializer_list<int> leads, bool (*test)(const CInterpLead&)) {
        int k = 0;
        for (int p : leads) {
            k += test(L(p)) ? 1 : 0;
        }
        return k;
    };
    if (count({kIpII, kIpIII, kIpaVF}, PathologicalQ) >= 2 && PathologicalQ(L(kIpaVF))) {
        Add(st::kQInferior);
    }
    if (SeptalQ(L(kIpV2)) && SeptalQ(L(kIpV3))) {
        Add(st::kQAnteroseptal);
    }
    if (PathologicalQ(L(kIpV4)) && (PathologicalQ(L(kIpV3)) || PathologicalQ(L(kIpV5)))) {
        Add(st::kQAnterior);
    }
    if ((PathologicalQ(L(kIpI)) && PathologicalQ(L(kIpaVL))) ||
        (PathologicalQ(L(kIpV5)) && PathologicalQ(L(kIpV6)))) {
        Add(st::kQLateral);
    }
}

// Voltage criteria alone for left ventricular hypertrophy from this age on, years.
constexpr int kLvhVoltageMinAge = 35;

void CRules::Hypertrophy() {
    if (Paced() || m_bLbbb) {
        return;
    }
    const int rv1 = std::max(L(kIpV1).m_nRAmp, L(kIpV1).m_nRpAmp);
    const int sv1 = -L(kIpV1).m_nSAmp;
    const int rv5 = L(kIpV5).m_nRAmp, rv6 = L(kIpV6).m_nRAmp;
    const int sv5 = -L(kIpV5).m_nSAmp, sv6 = -L(kIpV6).m_nSAmp;
    const int axis = m_in.m_nQrsAxis;
    if (!Adult()) {
        // Children: voltages above the 98th percentile of the age group.
        if (L(kIpV1).m_bMeasured && L(kIpV6).m_bMeasured) {
            if (!m_bRbbb && (rv1 > m_pPed->m_nRV1High || sv6 > m_pPed->m_nSV6High)) {
                m_bRvh = true;
                Add(st::kRvh);
            }
            if (rv6 > m_pPed->m_nRV6High || sv1 > m_pPed->m_nSV1High) {
                Add(st::kLvhVoltage);
            }
        }
        return;
    }
    // Right ventricular hypertrophy: right axis deviation with R V1 + S V5/V6 >= 1.05 mV, or
    // a dominant R in V1 of at least 0.7 mV; not with a right bundle branch block.
    if (!m_bRbbb && Known(axis) && axis > 90 && L(kIpV1).m_bMeasured) {
        if (rv1 + std::max(sv5, sv6) >= 1050 || (rv1 >= 700 && rv1 > sv1)) {
            m_bRvh = true;
            Add(st::kRvh);
        }
    }
    // Left ventricular hypertrophy: the Sokolow-Lyon index (S V1 + R V5/V6 >= 3.5 mV) or the
    // Cornell voltage (R aVL + S V3 > 2.8 mV in men, > 2.0 mV in women). R aVL alone (>= 1.1 mV)
    // is not a criterion of its own: it rises with a leftward frontal axis, and the Cornell
    // voltage carries it (alone, it was all that 6 of 17 normal ECGs read LVH by voltage met).
    const int sokolow = sv1 + std::max(rv5, rv6);
    const int cornell = L(kIpaVL).m_nRAmp - L(kIpV3).m_nSAmp;
    const int cornellLimit = m_in.m_eSex == ESex::kFemale ? 2000 : 2800;
    const bool voltage = (L(kIpV1).m_bMeasured && sokolow >= 3500) ||
                         (L(kIpV3).m_bMeasured && cornell > cornellLimit);
    if (!voltage) {
        return;
    }
    // With a repolarisation abnormality of the lateral leads: ST depression or T inversion in
    // V5 or V6, or in I and aVL.
    auto strain = [&](int p) {
        const CInterpLead& l = L(p);
        return l.m_bMeasured &&
               ((l.m_nTMinus <= -100 && -l.m_nTMinus > l.m_nTPlus) || l.m_nStJx <= -50);
    };
    const bool repol =
        !m_bRbbb && (strain(kIpV5) || strain(kIpV6) || (strain(kIpI) && strain(kIpaVL)));
    // The QRS voltage of healthy adults is higher the younger they are, and the voltage
    // criteria, set on older adults, lose their specificity below about 35 years (AHA/ACCF/HRS
    // 2009 recommendations, Part V, Hancock et al.): voltage alone is not stated there.
    if (!repol && AgeYears() >= 0 && AgeYears() < kLvhVoltageMinAge) {
        return;
    }
    Add(repol ? st::kLvhRepol : st::kLvhVoltage);
}

void CRules::Voltage() {
    bool limbLow = true, chestLow = true;
    for (int p = kIpI; p <= kIpaVF; ++p) {
        limbLow = limbLow && L(p).m_bMeasured && PeakToPeak(L(p)) < 500;
    }
    for (int p = kIpV1; p <= kIpV6; ++p) {
        chestLow = chestLow && L(p).m_bMeasured && PeakToPeak(L(p)) < 1000;
    }
    if (limbLow) {
        Add(st::kLowVoltageLimb);
    }
    if (chestLow) {
        Add(st::kLowVoltagePrecordial);
    }
}

// ST depression: the ST point at most this far above the J point is horizontal or down-sloping.
constexpr int kUpSlopeMicrovolts = 20;
// Secondary ST elevation of a wide QRS: below this share of the deepest wave before it.
constexpr double kDiscordantStShare = 0.25;
// Minor ST depression: at least 0.05 mV at the J point and at the ST point.
constexpr int kMinorStDepression = -50;

void CRules::StSegment() {
    if (Paced() || m_bLbbb) {
        Add(st::kSecondaryStT);
        return;
    }
    const bool male = m_in.m_eSex != ESex::kFemale;
    // ST elevation at the J point in two contiguous leads: 0.1 mV, in V2 and V3 0.2 mV (men
    // of 40 and over), 0.25 mV (men under 40), 0.15 mV (women).
    auto elevationLimit = [&](int p) {
        if (p != kIpV2 && p != kIpV3) {
            return 100;
        }
        if (!male) {
            return 150;
        }
        return AgeYears() >= 40 || AgeYears() < 0 ? 200 : 250;
    };
    // ST depression, horizontal or down-sloping, in two contiguous leads: 0.05 mV in V2 and
    // V3, 0.1 mV elsewhere, at the J point and still at the ST point after it (J + 80 ms, J + 60
    // ms above 100 per minute), both against the PR level; horizontal or down-sloping: the ST
    // point not more than kUpSlopeMicrovolts above the J point.
    auto depressionLimit = [&](int p) { return p == kIpV2 || p == kIpV3 ? -50 : -100; };
    // With a QRS of the complete block's duration, the ST elevation after a mainly negative
    // complex is discordant, the secondary repolarisation of the abnormal depolarisation, while
    // it stays below kDiscordantStShare of the complex's deepest wave (the proportion of Smith
    // et al., Ann Emerg Med 2012;60:766-776, for the discordant ST elevation of a left bundle
    // branch block; the complete left block itself is not judged at all).
    const bool wide = Known(m_in.m_nQrsDur) && m_in.m_nQrsDur >= 120;
    auto elevated = [&](int p) {
        const CInterpLead& l = L(p);
        const int deepest = -Deepest(l);
        const bool discordant = wide && deepest > l.m_nRAmp &&
                                l.m_nStJ < kDiscordantStShare * static_cast<double>(deepest);
        return l.m_bMeasured && l.m_nStJ >= elevationLimit(p) && !discordant;
    };
    auto depressed = [&](int p) {
        const CInterpLead& l = L(p);
        const int lim = depressionLimit(p);
        return l.m_bMeasured && l.m_nStJx <= lim && l.m_nStJ <= lim / 2 &&
               l.m_nStJx - l.m_nStJ <= kUpSlopeMicrovolts;
    };
    // Minor ST depression (the Minnesota Code's 4-2: 0.05 to 0.1 mV, horizontal or
    // down-sloping) in two contiguous leads: "Nonspecific ST depression".
    auto minor = [&](int p) {
        const CInterpLead& l = L(p);
        return l.m_bMeasured && l.m_nStJx <= kMinorStDepression && l.m_nStJ <= kMinorStDepression &&
               l.m_nStJx - l.m_nStJ <= kUpSlopeMicrovolts;
    };
    bool anyMinor = false;
    bool elev[3] = {false, false, false}, dep[3] = {false, false, false};
    for (const CPair& pair : kPairs) {
        // V1-V3 are secondary in a right bundle branch block.
        const bool rightChest = pair.m_nA <= kIpV3 && pair.m_nA >= kIpV1;
        if (m_bRbbb && rightChest) {
            continue;
        }
        elev[pair.m_eRegion] |= elevated(pair.m_nA) && elevated(pair.m_nB);
        dep[pair.m_eRegion] |= depressed(pair.m_nA) && depressed(pair.m_nB);
        anyMinor = anyMinor || (minor(pair.m_nA) && minor(pair.m_nB));
    }
    // ST elevation in the leads of pathological Q waves is that of an infarction of undetermined
    // age (a persisting elevation, an aneurysm, or an evolving infarction): it is worded so, as
    // in the AHA/ACCF/HRS 2009 recommendations (Part VI, Wagner et al.), not as acute injury.
    const bool qInferior = m_pOut->Has(st::kQInferior);
    const bool qAnterior = m_pOut->Has(st::kQAnteroseptal) || m_pOut->Has(st::kQAnterior);
    const bool qLateral = m_pOut->Has(st::kQLateral);
    if (elev[kInferior])
        Add(qInferior ? st::kStElevQInferior : st::kStElevInferior);
    if (elev[kAnterior])
        Add(qAnterior ? st::kStElevQAnterior : st::kStElevAnterior);
    if (elev[kLateral])
        Add(qLateral ? st::kStElevQLateral : st::kStElevLateral);
    if (dep[kInferior] && !elev[kInferior])
        Add(st::kStDepInferior);
    if (dep[kAnterior] && !elev[kAnterior])
        Add(st::kStDepAnterior);
    if (dep[kLateral] && !elev[kLateral])
        Add(st::kStDepLateral);
    const bool stated = elev[kInferior] || elev[kAnterior] || elev[kLateral] || dep[kInferior] ||
                        dep[kAnterior] || dep[kLateral];
    if (anyMinor && !stated) {
        Add(st::kStDepMinor);
    }
}

// Low or flat T: a flat T below kFlatTMicrovolts where the R reaches kFlatTMinR; an upright T
// below 1/kLowTRatio of an R of at least kLowTMinR.
constexpr int kFlatTMicrovolts = 50;
constexpr int kFlatTMinR = 500;
constexpr int kLowTRatio = 20;
constexpr int kLowTMinR = 1000;

void CRules::TWaves() {
    if (Paced() || m_bLbbb) {
        return;
    }
    // Negative T (at least 0.1 mV, and deeper than the positive part) in two leads of a region
    // where T is upright in the normal ECG (Minnesota Code 5-1 / 5-2): I, II, aVL and aVF with
    // an R of at least 0.5 mV, V2 ... V6. In children V2-V3 are left out (juvenile pattern),
    // in a right bundle branch block V1-V3.
    auto inverted = [&](int p) {
        const CInterpLead& l = L(p);
        if (!l.m_bMeasured || l.m_nTMinus > -100 || -l.m_nTMinus <= l.m_nTPlus) {
            return false;
        }
        if ((p == kIpaVL || p == kIpaVF) && l.m_nRAmp < 500) {
            return false;
        }
        if ((p == kIpV2 || p == kIpV3) && (!Adult() || m_bRbbb)) {
            return false;
        }
        return true;
    };
    auto twoOf = [&](std::initializer_list<int> leads) {
        int k = 0;
        for (int p : leads) {
            k += inverted(p) ? 1 : 0;
        }
        return k >= 2;
    };
    const bool inferior = twoOf({kIpII, kIpaVF});
    const bool anterior = twoOf({kIpV2, kIpV3, kIpV4});
    const bool lateral = twoOf({kIpI, kIpaVL, kIpV5, kIpV6});
    const bool lvhStrain = m_pOut->Has(st::kLvhRepol);
    if (inferior)
        Add(st::kTInvInferior);
    if (anterior)
        Add(st::kTInvAnterior);
    if (lateral && !lvhStrain)
        Add(st::kTInvLateral);
    // Low or flat T in two leads.
    if (!inferior && !anterior && !lateral) {
        // Two kinds of low T count together: a flat T (below 0.05 mV, not inverted) in I, II,
        // V4-V6 with an R of 0.5 mV or more (the Minnesota Code's 5-3 in spirit), and an upright
        // T below a twentieth of a tall R (1.0 mV or more) in I, II, aVL, V3-V6 (its 5-4).
        int flat = 0;
        for (int p : {kIpI, kIpII, kIpaVL, kIpV3, kIpV4, kIpV5, kIpV6}) {
            const CInterpLead& l = L(p);
            if (!l.m_bMeasured || l.m_nTMinus <= -100) {
                continue;
            }
            const bool flatT = p != kIpaVL && p != kIpV3 && l.m_nRAmp >= kFlatTMinR &&
                               l.m_nTPlus < kFlatTMicrovolts;
            const bool lowT = l.m_nRAmp >= kLowTMinR && l.m_nTPlus > 0 &&
                              l.m_nTPlus * kLowTRatio < l.m_nRAmp && -l.m_nTMinus < l.m_nTPlus;
            flat += flatT || lowT ? 1 : 0;
        }
        if (flat >= 2) {
            Add(st::kTLowFlat);
        }
    }
}

void CRules::Qt() {
    // With a wide QRS complex (a bundle branch block, or any QRS of the complete block's
    // duration) the QT mostly measures the conduction delay: the recommendations below ask for
    // the JT or a QRS-adjusted QT there, which are not reported; no QT statement is made.
    const int qtc = m_in.m_nQTc;
    const int wide = Adult() ? 120 : (m_pPed->m_nToDays <= 4 * 365 ? 90 : 100);
    if (Paced() || m_bLbbb || m_bRbbb || (Known(m_in.m_nQrsDur) && m_in.m_nQrsDur >= wide)) {
        return;
    }
    // The QT is judged rate-corrected by a linear regression function, as the AHA/ACCF/HRS
    // recommendations (Part IV, Rautaharju et al., Circulation 2009;119:e241-e250) ask in place
    // of Bazett's formula, which over-corrects at fast rates and under-corrects at slow ones:
    // the Framingham function QTc = QT + 154 ms x (1 - RR), RR in seconds (Sagie et al., Am J
    // Cardiol 1992;70:797-801). Without the QT and RR the reported (Bazett) QTc stands in.
    int corrected = qtc;
    if (Known(m_in.m_nQT) && Known(m_in.m_nRR) && m_in.m_nRR > 0) {
        corrected = static_cast<int>(
            std::lround(m_in.m_nQT + kLinearQtSlopeMs * (1.0 - m_in.m_nRR / 1000.0)));
    }
    // Prolonged QTc: 450 ms or more in men, 460 ms or more in women and children.
    const int longLimit = !Adult() || m_in.m_eSex == ESex::kFemale ? 460 : 450;
    if (Known(corrected) && corrected >= longLimit) {
        Add(st::kLongQtc);
        return;
    }
    // Short QT (adults): a corrected QT of 390 ms or less.
    if (Adult() && Known(m_in.m_nQT) && Known(m_in.m_nRR) && m_in.m_nRR > 0 &&
        corrected <= kShortQtcMs) {
        Add(st::kShortQtc);
    }
}

void CRules::Run(const interp::CRhythmResult& rhythm) {
    m_eRhythm = rhythm.m_eRhythm;
    Conduction(rhythm);
    // RVH before the axis rules: a right axis with RVH is not a posterior fascicular block.
    Hypertrophy();
    Axis();
    Ivcd();
    QWaves();
    Voltage();
    StSegment();
    TWaves();
    Qt();
}

// With a second- or third-degree AV block the ventricles do not follow the atria one to one:
// the atrial rhythm is named from the P waves (sinus, by the atrial rate; an ectopic atrial
// rhythm stays one), and what the rhythm analysis made of the ventricular beats alone
// (fibrillation or sinus arrhythmia from the irregular RR, an undetermined or a junctional
// rhythm) is dropped.
void AvBlockRhythm(const CAvBlockResult& av, const CPaediatricNorm* ped,
                   interp::CRhythmResult* pRhythm) {
    interp::CRhythmResult& r = *pRhythm;
    const int brady = ped != nullptr ? ped->m_nRateLow : interp::kAdultBradycardia;
    const int tachy = ped != nullptr ? ped->m_nRateHigh : interp::kAdultTachycardia;
    const bool ectopic = r.m_eRhythm == ERhythm::kEctopicAtrial;
    std::vector<int> kept;
    for (int n : r.m_statements) {
        const bool replaced =
            n == st::kSinusRhythm || n == st::kSinusBradycardia || n == st::kSinusTachycardia ||
            n == st::kSinusArrhythmia || n == st::kAtrialFibrillation || n == st::kAfRapid ||
            n == st::kAfSlow || n == st::kRhythmUndetermined || n == st::kJunctionalRhythm;
        if (!replaced) {
            kept.push_back(n);
        }
    }
    if (!ectopic) {
        r.m_eRhythm = ERhythm::kSinus;
        kept.insert(kept.begin(), av.m_nAtrialRate < brady   ? st::kSinusBradycardia
                                  : av.m_nAtrialRate > tachy ? st::kSinusTachycardia
                                                             : st::kSinusRhythm);
    }
    r.m_statements = kept;
    r.m_figures.m_bIrregular = false;
}

}  // namespace

CInterpretation Interpret(const CInterpretationInput& input) {
    CInterpretation out;
    CPaediatricNorm norm{};
    const bool paediatric =
        (input.m_nAgeYears >= 0 && input.m_nAgeYears < kAdultYears) || input.m_nAgeDays >= 0
            ? PaediatricNormFor(input.m_nAgeYears, input.m_nAgeDays, &norm)
            : false;
    out.m_bPaediatric = paediatric;
    const CPaediatricNorm* ped = paediatric ? &norm : nullptr;

    interp::CRhythmResult rhythm = interp::AnalyseRhythm(input, ped);
    CAvBlockResult av;
    if (rhythm.m_eRhythm != ERhythm::kPaced && rhythm.m_eRhythm != ERhythm::kAtrialFlutter) {
        av = AnalyseAvBlock(input.m_beats, input.m_atrialWavesMs);
    }
    if (av.m_eBlock != EAvBlock::kNone) {
        AvBlockRhythm(av, ped, &rhythm);
    }
    out.m_rhythm = rhythm.m_figures;
    out.m_statements = rhythm.m_statements;
    CRules rules(input, ped, av, &out);
    rules.Run(rhythm);

    // Report order: the catalogue's order (rhythm first), each statement once.
    std::vector<int> ordered;
    for (const CStatementDef& d : StatementCatalogue()) {
        if (out.Has(d.m_nNumber)) {
            ordered.push_back(d.m_nNumber);
        }
    }
    out.m_statements = std::move(ordered);

    // The verdict: the most severe statement. "Normal ECG" also needs a sinus rhythm and the
    // measurements it rests on; without them the ECG is at least borderline.
    ESeverity worst = ESeverity::kNormal;
    for (int number : out.m_statements) {
        const CStatementDef* d = FindStatement(number);
        if (d != nullptr && d->m_eSeverity > worst) {
            worst = d->m_eSeverity;
        }
    }
    const bool complete = rhythm.m_eRhythm == ERhythm::kSinus && Known(input.m_nQrsDur) &&
                          Known(input.m_nQrsAxis) && Known(input.m_nQTc) && Known(rhythm.m_nPR);
    // Leads without signal were not judged: what they would show is not known.
    const bool allLeads = input.m_nLeadsWithoutSignal == 0;
    if (worst == ESeverity::kNormal && (!complete || !allLeads)) {
        worst = ESeverity::kBorderline;
    }
    out.m_eOverall = static_cast<EOverall>(static_cast<int>(worst));
    out.m_statements.push_back(worst == ESeverity::kNormal       ? st::kNormalEcg
                               : worst == ESeverity::kBorderline ? st::kBorderlineEcg
                                                                 : st::kAbnormalEcg);
    if (!allLeads) {
        out.m_statements.push_back(st::kLeadsWithoutSignal);
    }
    if (paediatric) {
        out.m_statements.push_back(st::kPaediatricNorms);
    }
    out.m_statements.push_back(st::kUnconfirmed);
    return out;
}

}  // namespace quorvi_analysis
