// Statement rules on constructed measurements: each criterion just below and just above its
// threshold, the suppressions between statements, the paediatric limits and the verdict.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"

namespace quorvi_analysis {
namespace {

using testing::Lead;
using testing::NormalAdult;
using Mutate = std::function<void(CInterpretationInput&)>;

// One row of the rule table: a change to the normal adult input, the statements that must then
// appear and those that must not. A statement in neither list goes unchecked, so a row with an
// empty m_present says nothing about what else the result holds.
struct CRuleCase {
    const char* m_pName;
    // Runs on a freshly built NormalAdult() input, so a row sets just the fields that differ from
    // the normal adult and cannot affect the rows after it.
    Mutate m_mutate;
    std::vector<int> m_present;
    std::vector<int> m_absent;
};

// The QRS duration is a parameter so that the same shape can be placed on either side of the
// limits: 120 ms gives the complete block, 118 ms the incomplete one and 108 ms neither. The axis
// is left alone, which lets the pattern be combined with Lafb().
void Rbbb(CInterpretationInput& in, int qrs) {
    in.m_nQrsDur = qrs;
    in.m_leads[kIpV1].m_nRpAmp = 600;
    in.m_leads[kIpV1].m_nRpDur = 50;
    in.m_leads[kIpI].m_nSDur = 44;
    in.m_leads[kIpV6].m_nSDur = 44;
}

// A complete left bundle branch block: V1 mainly negative, broad R without q in I, V5 and V6
// whose peak comes 80 ms after the QRS onset, notched in V6.
void Lbbb(CInterpretationInput& in) {
    // 150 ms is well inside the complete block. Rows that need another duration set it after
    // calling Lbbb(), because this assignment would overwrite an earlier value.
    in.m_nQrsDur = 150;
    // Each Lead() assignment replaces the whole lead, including durations, peak times and notch
    // flags. The single fields below must therefore be set after these four lines, and rows that
    // adjust a lead must do so after the call.
    in.m_leads[kIpV1] = Lead(0, 0, 100, -1500, 400);
    in.m_leads[kIpI] = Lead(0, 0, 900, 0, -200, -300);
    in.m_leads[kIpV5] = Lead(0, 0, 1500, 0, 0, -300);
    in.m_leads[kIpV6] = Lead(0, 0, 1200, 0, 0, -300);
    // The three leads without an S wave get a broad R peaking at 80 ms, above the 60 ms limit for
    // V5 and V6. The rows with 60 and 62 ms overwrite these peaks to test the limit itself.
    for (int p : {kIpI, kIpV5, kIpV6}) {
        in.m_leads[p].m_nRDur = 110;
        in.m_leads[p].m_nRPeakMs = 80;
    }
    // The r wave of V1 must stay short, since the block needs a normal initial r in V1-V3. The row
    // that gives V2 an R of 60 ms shows the same shape falling back to the conduction delay.
    in.m_leads[kIpV1].m_nRDur = 20;
    // This late peak in V4 matters for the incomplete block: with 60 ms here and a QRS of 116 ms
    // the result is a plain conduction delay.
    in.m_leads[kIpV4].m_nRPeakMs = 70;
    // V6 is the one lead given a notch, so a row can remove the notch criterion by clearing this
    // flag and then try a substitute, such as a slurred R in aVL or flat-topped R waves.
    in.m_leads[kIpV6].m_bRNotched = true;
}

// A left anterior fascicular block: axis -50, qR in aVL with its R peak 50 ms after the QRS
// onset, rS in II, III and aVF.
void Lafb(CInterpretationInput& in) {
    // The axis has to be far enough to the left for the block: with -44 and everything else
    // unchanged the result is the plain left axis statement.
    in.m_nQrsAxis = -50;
    in.m_leads[kIpaVL] = Lead(10, -100, 800, 0, 200);
    // Set after the Lead() assignment, which would otherwise discard it. 50 ms leaves a margin
    // over the 45 ms limit, and the rows with 44 and 45 ms replace it to test the boundary.
    in.m_leads[kIpaVL].m_nRPeakMs = 50;
    // In II, III and aVF the S wave is deeper than the R wave, for example 300 uV against 700 uV
    // in lead II. This rS form is a criterion of its own, so changing aVF alone is enough to lose
    // the block.
    in.m_leads[kIpII] = Lead(0, 0, 300, -700, 100);
    in.m_leads[kIpIII] = Lead(0, 0, 200, -1000, 100);
    in.m_leads[kIpaVF] = Lead(0, 0, 250, -800, 100);
}

// Applies one change to II, III and aVF in place. The callback gets a reference to the lead, so
// fields it does not set keep the values they had, unlike an assignment from Lead().
void Inferior(CInterpretationInput& in, const std::function<void(CInterpLead&)>& f) {
    for (int p : {kIpII, kIpIII, kIpaVF}) {
        f(in.m_leads[p]);
    }
}

// The table is built once, on the first call, and both table-driven tests walk it. A new row is
// therefore checked for its own statements and also for the verdict and the closing note. Rows are
// shared and const, so a lambda should work on its argument alone.
const std::vector<CRuleCase>& Cases() {
    static const std::vector<CRuleCase> s_cases = {
        {"normal adult",
         [](CInterpretationInput&) {},
         {st::kSinusRhythm, st::kNormalEcg},
         {st::kBorderlineEcg, st::kAbnormalEcg, st::kLeftAxis}},
        // Axis: -30 ... +90 normal.
        {"axis -30", [](auto& in) { in.m_nQrsAxis = -30; }, {st::kNormalEcg}, {st::kLeftAxis}},
        {"axis -31",
         [](auto& in) { in.m_nQrsAxis = -31; },
         {st::kLeftAxis, st::kBorderlineEcg},
         {st::kNormalEcg}},
        {"axis 90", [](auto& in) { in.m_nQrsAxis = 90; }, {}, {st::kRightAxis}},
        {"axis 91", [](auto& in) { in.m_nQrsAxis = 91; }, {st::kRightAxis}, {}},
        {"axis -90", [](auto& in) { in.m_nQrsAxis = -90; }, {st::kLeftAxis}, {st::kExtremeAxis}},
        {"axis -91", [](auto& in) { in.m_nQrsAxis = -91; }, {st::kExtremeAxis}, {st::kLeftAxis}},
        {"left anterior fascicular block", Lafb, {st::kLafb, st::kAbnormalEcg}, {st::kLeftAxis}},
        {"axis -44 is no fascicular block",
         [](auto& in) {
             // The pattern comes first and the deviation second. In the reverse order Lafb() would
             // reset the axis to -50 and the row would test the full block again. The other rows
             // built on a pattern follow the same order.
             Lafb(in);
             in.m_nQrsAxis = -44;
         },
         {st::kLeftAxis},
         {st::kLafb}},
        // LAFB: R peak time in aVL 45 ms or more; QRS below 120 ms unless with a RBBB; the
        // fascicular block explains a QRS of 110-119 ms (no IVCD beside it).
        {"LAFB with R peak time 44 ms in aVL",
         [](auto& in) {
             Lafb(in);
             in.m_leads[kIpaVL].m_nRPeakMs = 44;
         },
         {st::kLeftAxis},
         {st::kLafb}},
        {"LAFB with R peak time 45 ms in aVL",
         [](auto& in) {
             Lafb(in);
             in.m_leads[kIpaVL].m_nRPeakMs = 45;
         },
         {st::kLafb},
         {st::kLeftAxis}},
        {"LAFB needs rS in aVF",
         [](auto& in) {
             // An R of 800 uV over an S of 100 uV turns the rS of aVF into a mainly positive
             // complex. II and III still show rS, so the row proves that two of the three inferior
             // leads are not enough.
             Lafb(in);
             in.m_leads[kIpaVF] = Lead(0, 0, 800, -100, 100);
         },
         {st::kLeftAxis},
         {st::kLafb}},
        {"LAFB at QRS 118 ms explains the delay",
         [](auto& in) {
             // 118 ms alone would count as a conduction delay in an adult, as the row with 112 ms
             // and no block shape shows. Here the fascicular block accounts for it, so the delay
             // must not be reported as well.
             Lafb(in);
             in.m_nQrsDur = 118;
         },
         {st::kLafb},
         {st::kIvcd}},
        {"LAFB pattern at QRS 120 ms is a conduction delay",
         [](auto& in) {
             Lafb(in);
             in.m_nQrsDur = 120;
         },
         {st::kIvcd, st::kLeftAxis},
         {st::kLafb}},
        {"LAFB with RBBB (bifascicular)",
         [](auto& in) {
             // The two patterns write different leads, so neither undoes the other, and Rbbb()
             // supplies the QRS duration. At 140 ms the fascicular block would normally be ruled
             // out; it stays because the right bundle branch block explains the width.
             Lafb(in);
             Rbbb(in, 140);
         },
         {st::kLafb, st::kRbbb},
         {st::kIvcd}},
        // First-degree AV block: PR above 200 ms.
        {"PR 200",
         [](auto& in) {
             // The PR is stored per beat, so every beat is changed to move the PR of the whole
             // recording. 200 ms is still normal and 202 ms in the next row is not: the limit
             // itself does not count as a block.
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 200;
         },
         {st::kNormalEcg},
         {st::kFirstDegreeAvBlock}},
        {"PR 202",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 202;
         },
         {st::kFirstDegreeAvBlock, st::kSinusRhythm},
         {st::kNormalEcg}},
        // The global PR (earliest P onset of any lead to the earliest QRS onset) above the
        // limit while the leads that carry the P wave read it within: no block.
        {"PR 212 of the beats, 196 in the leads with the P wave",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 212;
             // The beats read 212 ms, above the limit, but the leads carrying the P wave read 196
             // ms, within it. Both have to exceed 200 ms, which the next row does with 240 and 226
             // ms.
             in.m_nLeadPR = 196;
         },
         {st::kNormalEcg},
         {st::kFirstDegreeAvBlock}},
        {"PR 240 of the beats, 226 in the leads with the P wave",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 240;
             in.m_nLeadPR = 226;
         },
         {st::kFirstDegreeAvBlock},
         {st::kNormalEcg}},
        // Lead II, where it carries the P wave, must read the PR above the limit too.
        {"PR 230 of the beats, 206 in the leads, 198 in lead II",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 230;
             in.m_nLeadPR = 206;
             // The beats (230 ms) and the leads (206 ms) both pass the limit, so lead II at 198 ms
             // is what prevents the block. Raising lead II to 202 ms in the next row brings the
             // statement back.
             in.m_nLeadIIPR = 198;
         },
         {st::kNormalEcg},
         {st::kFirstDegreeAvBlock}},
        {"PR 230 of the beats, 206 in the leads, 202 in lead II",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 230;
             in.m_nLeadPR = 206;
             in.m_nLeadIIPR = 202;
         },
         {st::kFirstDegreeAvBlock},
         {st::kNormalEcg}},
        {"PR 230 of the beats, 196 in the leads, 232 in lead II",
         [](auto& in) {
             for (auto& b : in.m_beats)
                 b.m_nPRMs = 230;
             in.m_nLeadPR = 196;
             // Lead II can veto a block but not establish one: its 232 ms does not make up for the
             // 196 ms read in the leads with the P wave.
             in.m_nLeadIIPR = 232;
         },
         {st::kNormalEcg},
         {st::kFirstDegreeAvBlock}},
        // Bundle branch blocks and the conduction delay.
        {"RBBB at 120 ms",
         [](auto& in) { Rbbb(in, 120); },
         {st::kRbbb, st::kAbnormalEcg},
         {st::kIncompleteRbbb, st::kIvcd}},
        {"RBBB shape at 118 ms is incomplete",
         [](auto& in) { Rbbb(in, 118); },
         {st::kIncompleteRbbb},
         {st::kRbbb, st::kIvcd}},
        {"RBBB shape at 108 ms",
         [](auto& in) { Rbbb(in, 108); },
         {},
         {st::kIncompleteRbbb, st::kRbbb, st::kIvcd}},
        {"QRS 110 without a block shape", [](auto& in) { in.m_nQrsDur = 110; }, {}, {st::kIvcd}},
        {"QRS 112 without a block shape",
         [](auto& in) { in.m_nQrsDur = 112; },
         {st::kIvcd},
         {st::kRbbb, st::kLbbb}},
        // The global QRS (second earliest onset to second latest offset of the leads) above the
        // limit: the delay must show in at least three leads' own durations too.
        {"QRS 118, third longest lead 112",
         [](auto& in) {
             // Both figures lie above the adult limit of 110 ms, so the delay is reported. The
             // next two rows lower one figure at a time to 110 ms, and either one at the limit is
             // enough to suppress it.
             in.m_nQrsDur = 118;
             in.m_nLeadQrs = 112;
         },
         {st::kIvcd},
         {st::kNormalEcg}},
        {"QRS 118, third longest lead 110",
         [](auto& in) {
             in.m_nQrsDur = 118;
             in.m_nLeadQrs = 110;
         },
         {st::kNormalEcg},
         {st::kIvcd}},
        {"QRS 110, third longest lead 116",
         [](auto& in) {
             in.m_nQrsDur = 110;
             in.m_nLeadQrs = 116;
         },
         {},
         {st::kIvcd}},
        {"RBBB at 124 ms, third longest lead 104",
         [](auto& in) {
             // The check against the third longest lead belongs to the unspecific delay. With the
             // right bundle branch shape the global 124 ms decides, so 104 ms in the leads neither
             // removes the block nor makes it incomplete.
             Rbbb(in, 124);
             in.m_nLeadQrs = 104;
         },
         {st::kRbbb},
         {st::kIvcd, st::kIncompleteRbbb}},
        {"LBBB",
         Lbbb,
         {st::kLbbb, st::kSecondaryStT, st::kAbnormalEcg},
         {st::kTInvLateral, st::kRbbb, st::kIvcd, st::kLvhVoltage}},
        // Below 120 ms the left block pattern with late R peaks in V4-V6 is the incomplete
        // block (an IVCD before the incomplete block was named).
        {"LBBB shape at 118 ms is incomplete",
         [](auto& in) {
             Lbbb(in);
             in.m_nQrsDur = 118;
         },
         {st::kIncompleteLbbb},
         {st::kLbbb, st::kIvcd}},
        {"LBBB shape at 110 ms is incomplete",
         [](auto& in) {
             Lbbb(in);
             in.m_nQrsDur = 110;
         },
         {st::kIncompleteLbbb},
         {st::kLbbb, st::kIvcd}},
        {"LBBB shape at 108 ms",
         [](auto& in) {
             Lbbb(in);
             in.m_nQrsDur = 108;
         },
         {},
         {st::kIncompleteLbbb, st::kLbbb, st::kIvcd}},
        {"incomplete LBBB needs a late R peak in V4",
         [](auto& in) {
             // 116 ms is in the range of the incomplete block and the rest of the shape is intact,
             // so the earlier peak in V4 alone turns the result into a conduction delay.
             Lbbb(in);
             in.m_nQrsDur = 116;
             in.m_leads[kIpV4].m_nRPeakMs = 60;
         },
         {st::kIvcd},
         {st::kIncompleteLbbb}},
        {"incomplete LBBB is not judged in children",
         [](auto& in) {
             // At 14 years the paediatric QRS limit applies, so 96 ms is already a delay although
             // an adult would need more than 110 ms. The left block shape is present, yet the
             // result stays the unspecific statement.
             Lbbb(in);
             in.m_nAgeYears = 14;
             in.m_nQrsDur = 96;
         },
         {st::kIvcd},
         {st::kIncompleteLbbb}},
        // Complete LBBB: R peak time above 60 ms in V5 and V6, a notched or slurred R in I,
        // aVL, V5 or V6, no q in I, V5, V6, a normal R peak time in V1-V3.
        {"LBBB with R peak time 60 ms in V5",
         [](auto& in) {
             // V6 keeps its 80 ms, so one lead at the limit is enough to lose the block: the peak
             // must come after 60 ms in both V5 and V6. The next row passes with 62 ms in each.
             Lbbb(in);
             in.m_leads[kIpV5].m_nRPeakMs = 60;
         },
         {st::kIvcd},
         {st::kLbbb}},
        {"LBBB with R peak time 62 ms in V5 and V6",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV5].m_nRPeakMs = 62;
             in.m_leads[kIpV6].m_nRPeakMs = 62;
         },
         {st::kLbbb},
         {st::kIvcd}},
        {"LBBB without a notched or slurred R",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV6].m_bRNotched = false;
         },
         {st::kIvcd},
         {st::kLbbb}},
        // A broad R with a flat top (within 15 % of its peak for 40 ms) in two of I, aVL, V5,
        // V6 stands for the notch; in one lead alone it does not.
        {"LBBB with flat-topped R waves in I and V6",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV6].m_bRNotched = false;
             in.m_leads[kIpI].m_nRTopMs = 42;
             in.m_leads[kIpV6].m_nRTopMs = 40;
         },
         {st::kLbbb},
         {st::kIvcd}},
        {"LBBB with a flat-topped R in V6 alone",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV6].m_bRNotched = false;
             in.m_leads[kIpV6].m_nRTopMs = 58;
             in.m_leads[kIpI].m_nRTopMs = 38;
         },
         {st::kIvcd},
         {st::kLbbb}},
        {"LBBB with a slurred R in aVL",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV6].m_bRNotched = false;
             in.m_leads[kIpaVL].m_bRSlurred = true;
         },
         {st::kLbbb},
         {st::kIvcd}},
        // The QRS offset placed late: the ST elevation of V1 after its deep S wave reads as an
        // R' and the ST depression of I and V6 after their broad R waves as S waves, each
        // ending at its peak (the J level).
        {"LBBB whose ST shifts read as an R' in V1 and S waves in I and V6",
         [](auto& in) {
             // The R' of 500 uV ends at an ST level of 490 uV, so the signal hardly returns from
             // its peak, and the S waves of -300 uV end at -290 uV. With 50 and 44 ms these waves
             // are long enough for a right bundle branch block, so the missing return is what
             // tells them apart.
             Lbbb(in);
             in.m_leads[kIpV1].m_nRpAmp = 500;
             in.m_leads[kIpV1].m_nRpDur = 50;
             in.m_leads[kIpV1].m_nStJ = 490;
             for (int p : {kIpI, kIpV6}) {
                 in.m_leads[p].m_nSAmp = -300;
                 in.m_leads[p].m_nSDur = 44;
                 in.m_leads[p].m_nStJ = -290;
             }
         },
         {st::kLbbb},
         {st::kRbbb, st::kIvcd}},
        {"RBBB whose R' and S waves return towards the baseline",
         [](auto& in) {
             // The counterpart of the row above: the R' of 600 uV falls back to 150 uV and the S
             // waves of -300 uV to -100 uV by the J point. They are real terminal waves, and the
             // right bundle branch block must stand.
             Rbbb(in, 140);
             in.m_leads[kIpV1].m_nStJ = 150;
             in.m_leads[kIpI].m_nSAmp = -300;
             in.m_leads[kIpI].m_nStJ = -100;
             in.m_leads[kIpV6].m_nSAmp = -300;
             in.m_leads[kIpV6].m_nStJ = -100;
         },
         {st::kRbbb},
         {st::kLbbb, st::kIvcd}},
        {"LBBB with an RS complex in V5",
         [](auto& in) {
             // The S wave of 900 uV outweighs the R of 500 uV, so V5 shows an RS complex and its
             // peak at 40 ms is not held against the block. V6 still has the late, notched R.
             Lbbb(in);
             in.m_leads[kIpV5] = Lead(0, 0, 500, -900, 0, -200);
             in.m_leads[kIpV5].m_nRPeakMs = 40;
         },
         {st::kLbbb},
         {st::kIvcd}},
        {"LBBB shape with a q in V6",
         [](auto& in) {
             Lbbb(in);
             // A q wave needs both a duration and an amplitude here. One q in V6 is enough to rule
             // the block out, although the late peaks and the notch are all still present.
             in.m_leads[kIpV6].m_nQDur = 20;
             in.m_leads[kIpV6].m_nQAmp = -100;
         },
         {st::kIvcd},
         {st::kLbbb}},
        {"LBBB shape with a late initial r in V2",
         [](auto& in) {
             Lbbb(in);
             in.m_leads[kIpV2].m_nRDur = 60;
         },
         {st::kIvcd},
         {st::kLbbb}},
        {"unmeasured R peak times give no LBBB",
         [](auto& in) {
             Lbbb(in);
             // kNoValue marks a peak time that was not measured. It must neither pass as a late
             // peak nor be skipped as if the criterion were met, so the result falls back to the
             // conduction delay.
             in.m_leads[kIpV5].m_nRPeakMs = kNoValue;
         },
         {st::kIvcd},
         {st::kLbbb}},
        // RBBB: a wide S (above 40 ms, or longer than R) in I and V6; a dominant R in V1
        // needs its peak after 50 ms.
        {"RBBB with S of 40 ms in I",
         [](auto& in) {
             Rbbb(in, 130);
             in.m_leads[kIpI].m_nSDur = 40;
         },
         {st::kIvcd},
         {st::kRbbb}},
        {"RBBB with dominant R in V1 peaking at 50 ms",
         [](auto& in) {
             Rbbb(in, 130);
             // Replacing V1 after Rbbb() removes the R' that the helper set, which leaves a
             // dominant single R of 800 uV over an S of 200 uV. The block then depends on the peak
             // time: 50 ms is too early and 52 ms in the next row is enough.
             in.m_leads[kIpV1] = Lead(0, 0, 800, -200, 100);
             in.m_leads[kIpV1].m_nRPeakMs = 50;
         },
         {st::kIvcd},
         {st::kRbbb}},
        {"RBBB with dominant R in V1 peaking at 52 ms",
         [](auto& in) {
             Rbbb(in, 130);
             in.m_leads[kIpV1] = Lead(0, 0, 800, -200, 100);
             in.m_leads[kIpV1].m_nRPeakMs = 52;
         },
         {st::kRbbb},
         {st::kIvcd}},
        // Left ventricular hypertrophy: Sokolow-Lyon 3.5 mV, Cornell 2.8 / 2.0 mV.
        {"Sokolow-Lyon 3480 uV",
         [](auto& in) {
             // The sum is S in V1 plus R in V5: 1800 + 1680 = 3480 uV, just below 3.5 mV. The next
             // row reaches 1800 + 1700 = 3500 uV and counts, so the limit is inclusive.
             in.m_leads[kIpV1].m_nSAmp = -1800;
             in.m_leads[kIpV5].m_nRAmp = 1680;
         },
         {},
         {st::kLvhVoltage, st::kLvhRepol}},
        {"Sokolow-Lyon 3500 uV",
         [](auto& in) {
             in.m_leads[kIpV1].m_nSAmp = -1800;
             in.m_leads[kIpV5].m_nRAmp = 1700;
         },
         {st::kLvhVoltage},
         {st::kLvhRepol}},
        // Voltage alone is not judged below 35 years; with the repolarisation abnormality it is.
        {"Sokolow-Lyon 3500 uV at 34 years",
         [](auto& in) {
             // The same 3500 uV that gives the voltage statement in the row above is taken as
             // normal at 34 years. The next row adds T inversion in V5 and V6, and the hypertrophy
             // is then reported in its form with repolarisation abnormality.
             in.m_nAgeYears = 34;
             in.m_leads[kIpV1].m_nSAmp = -1800;
             in.m_leads[kIpV5].m_nRAmp = 1700;
         },
         {st::kNormalEcg},
         {st::kLvhVoltage, st::kLvhRepol}},
        {"Sokolow-Lyon 3500 uV at 34 years with lateral T inversion",
         [](auto& in) {
             in.m_nAgeYears = 34;
             in.m_leads[kIpV1].m_nSAmp = -1800;
             in.m_leads[kIpV5].m_nRAmp = 1700;
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nTPlus = 0;
                 in.m_leads[p].m_nTMinus = -150;
             }
         },
         {st::kLvhRepol},
         {st::kLvhVoltage}},
        {"Cornell 2001 uV in a woman",
         [](auto& in) {
             // R in aVL plus S in V3 gives 1000 + 1001 = 2001 uV, just over the 2.0 mV limit for
             // women. The next row leaves the sex of the normal adult and the same sum stays below
             // the 2.8 mV for men.
             in.m_eSex = ESex::kFemale;
             in.m_leads[kIpaVL].m_nRAmp = 1000;
             in.m_leads[kIpV3].m_nSAmp = -1001;
         },
         {st::kLvhVoltage},
         {}},
        {"Cornell 2001 uV in a man",
         [](auto& in) {
             in.m_leads[kIpaVL].m_nRAmp = 1000;
             in.m_leads[kIpV3].m_nSAmp = -1001;
         },
         {},
         {st::kLvhVoltage}},
        // R aVL alone is no criterion (it rises with a leftward axis); within the Cornell
        // voltage it counts.
        {"R aVL 1600 uV alone",
         [](auto& in) { in.m_leads[kIpaVL].m_nRAmp = 1600; },
         {st::kNormalEcg},
         {st::kLvhVoltage, st::kLvhRepol}},
        {"R aVL 1600 uV with S V3 1300 uV: Cornell 2900 uV in a man",
         [](auto& in) {
             in.m_leads[kIpaVL].m_nRAmp = 1600;
             in.m_leads[kIpV3].m_nSAmp = -1300;
         },
         {st::kLvhVoltage},
         {st::kNormalEcg}},
        {"Cornell 2801 uV in a man",
         [](auto& in) {
             in.m_leads[kIpaVL].m_nRAmp = 1000;
             in.m_leads[kIpV3].m_nSAmp = -1801;
         },
         {st::kLvhVoltage},
         {}},
        {"voltage with lateral T inversion",
         [](auto& in) {
             // 2000 + 2200 = 4200 uV is far above the voltage limit. The inverted T waves of V5
             // and V6 are then explained by the hypertrophy, so one combined statement replaces
             // both the voltage statement and the lateral T inversion.
             in.m_leads[kIpV1].m_nSAmp = -2000;
             in.m_leads[kIpV5].m_nRAmp = 2200;
             in.m_leads[kIpV5].m_nTPlus = 0;
             in.m_leads[kIpV5].m_nTMinus = -200;
             in.m_leads[kIpV6].m_nTPlus = 0;
             in.m_leads[kIpV6].m_nTMinus = -200;
         },
         {st::kLvhRepol, st::kAbnormalEcg},
         {st::kLvhVoltage, st::kTInvLateral}},
        // Right ventricular hypertrophy needs a right axis.
        {"RVH",
         [](auto& in) {
             // An axis of 110 is to the right of the normal limit of 90, which the tall R in V1
             // needs to count as hypertrophy. The hypertrophy then also explains the axis, so
             // kLpfb must not appear beside it.
             in.m_nQrsAxis = 110;
             in.m_leads[kIpV1] = Lead(0, 0, 800, -300, 100);
         },
         {st::kRvh},
         {st::kLpfb}},
        {"tall R in V1 with a normal axis",
         [](auto& in) { in.m_leads[kIpV1] = Lead(0, 0, 800, -300, 100); },
         {},
         {st::kRvh}},
        // Low voltage: limb leads < 0.5 mV, precordial leads < 1.0 mV peak to peak.
        {"limb leads 490 uV",
         [](auto& in) {
             // The loop relies on the six limb leads being consecutive in the lead enumeration,
             // from kIpI to kIpaVF. Peak to peak is R plus the depth of S: 390 + 100 = 490 uV,
             // against 400 + 100 = 500 uV in the next row, which is no longer low.
             for (int p = kIpI; p <= kIpaVF; ++p)
                 in.m_leads[p] = Lead(0, 0, 390, -100, 100);
         },
         {st::kLowVoltageLimb},
         {st::kLowVoltagePrecordial}},
        {"limb leads 500 uV",
         [](auto& in) {
             for (int p = kIpI; p <= kIpaVF; ++p)
                 in.m_leads[p] = Lead(0, 0, 400, -100, 100);
         },
         {},
         {st::kLowVoltageLimb}},
        {"precordial leads 990 uV",
         [](auto& in) {
             for (int p = kIpV1; p <= kIpV6; ++p)
                 in.m_leads[p] = Lead(0, 0, 490, -500, 200);
         },
         {st::kLowVoltagePrecordial},
         {}},
        // Pathological Q: 30 ms and 0.1 mV in two contiguous leads; V2-V3 any Q of 20 ms.
        {"inferior Q 30 ms",
         [](auto& in) {
             // Duration and depth must both be met. The depth of 150 uV is beyond 0.1 mV in this
             // row and the next, so just the duration, 30 against 28 ms, separates them.
             Inferior(in, [](CInterpLead& l) {
                 l.m_nQDur = 30;
                 l.m_nQAmp = -150;
             });
         },
         {st::kQInferior, st::kAbnormalEcg},
         {}},
        {"inferior Q 28 ms",
         [](auto& in) {
             Inferior(in, [](CInterpLead& l) {
                 l.m_nQDur = 28;
                 l.m_nQAmp = -150;
             });
         },
         {},
         {st::kQInferior}},
        {"Q in III alone",
         [](auto& in) {
             in.m_leads[kIpIII].m_nQDur = 40;
             in.m_leads[kIpIII].m_nQAmp = -300;
         },
         {},
         {st::kQInferior}},
        {"QS in V2 and V3",
         [](auto& in) {
             // A QS complex is entered as an R of zero with the whole deflection in the S
             // amplitude, and the q fields stay zero. The rule therefore has to recognise it from
             // the missing R, not from a q duration.
             in.m_leads[kIpV2] = Lead(0, 0, 0, -1200, 300);
             in.m_leads[kIpV3] = Lead(0, 0, 0, -900, 300);
         },
         {st::kQAnteroseptal},
         {}},
        {"QS in V1 only",
         [](auto& in) { in.m_leads[kIpV1] = Lead(0, 0, 0, -900, 100); },
         {},
         {st::kQAnteroseptal}},
        {"lateral Q in V5 and V6",
         [](auto& in) {
             in.m_leads[kIpV5].m_nQDur = 40;
             in.m_leads[kIpV5].m_nQAmp = -300;
             in.m_leads[kIpV6].m_nQDur = 40;
             in.m_leads[kIpV6].m_nQAmp = -300;
         },
         {st::kQLateral},
         {}},
        // ST elevation at J: 0.1 mV; V2-V3 0.2 (men >= 40), 0.25 (men < 40), 0.15 (women).
        {"inferior ST +100",
         [](auto& in) { Inferior(in, [](CInterpLead& l) { l.m_nStJ = l.m_nStJx = 100; }); },
         {st::kStElevInferior, st::kAbnormalEcg},
         {}},
        // With a wide QRS the ST elevation after a mainly negative complex is discordant and
        // secondary below a quarter of its deepest wave.
        {"wide QRS, inferior rS with ST +200 after an S of -1200",
         [](auto& in) {
             // A quarter of the 1200 uV S wave is 300 uV. The elevation of 200 uV stays below it
             // and is secondary to the wide QRS; the 350 uV of the next row exceeds it and is
             // reported.
             in.m_nQrsDur = 150;
             Inferior(in, [](CInterpLead& l) {
                 l.m_nRAmp = 200;
                 l.m_nSAmp = -1200;
                 l.m_nStJ = l.m_nStJx = 200;
             });
         },
         {},
         {st::kStElevInferior}},
        {"wide QRS, inferior rS with ST +350 after an S of -1200",
         [](auto& in) {
             in.m_nQrsDur = 150;
             Inferior(in, [](CInterpLead& l) {
                 l.m_nRAmp = 200;
                 l.m_nSAmp = -1200;
                 l.m_nStJ = l.m_nStJx = 350;
             });
         },
         {st::kStElevInferior},
         {}},
        // With pathological Q waves in the same leads: an infarction of undetermined age.
        {"inferior ST +150 with inferior Q waves",
         [](auto& in) {
             // Q waves and ST elevation share the same leads, so the combined statement replaces
             // the plain elevation while the Q statement stays. The next row moves the Q waves to
             // V5 and V6, and the two findings are then reported separately.
             Inferior(in, [](CInterpLead& l) {
                 l.m_nStJ = l.m_nStJx = 150;
                 l.m_nQDur = 40;
                 l.m_nQAmp = -300;
             });
         },
         {st::kQInferior, st::kStElevQInferior, st::kAbnormalEcg},
         {st::kStElevInferior}},
        {"inferior ST +150 with lateral Q waves",
         [](auto& in) {
             Inferior(in, [](CInterpLead& l) { l.m_nStJ = l.m_nStJx = 150; });
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nQDur = 40;
                 in.m_leads[p].m_nQAmp = -300;
             }
         },
         {st::kQLateral, st::kStElevInferior},
         {st::kStElevQInferior}},
        {"inferior ST +98",
         [](auto& in) { Inferior(in, [](CInterpLead& l) { l.m_nStJ = l.m_nStJx = 98; }); },
         {st::kNormalEcg},
         {st::kStElevInferior}},
        {"V2-V3 ST +200 in a man of 50",
         [](auto& in) {
             // Only the J level is raised, because elevation is judged at J. 200 uV reaches the
             // limit for men from 40 years on; at 30 years, in the next row, the limit is 250 uV
             // and the same tracing is unremarkable.
             in.m_leads[kIpV2].m_nStJ = 200;
             in.m_leads[kIpV3].m_nStJ = 200;
         },
         {st::kStElevAnterior},
         {}},
        {"V2-V3 ST +200 in a man of 30",
         [](auto& in) {
             in.m_nAgeYears = 30;
             in.m_leads[kIpV2].m_nStJ = 200;
             in.m_leads[kIpV3].m_nStJ = 200;
         },
         {},
         {st::kStElevAnterior}},
        {"V2-V3 ST +150 in a woman",
         [](auto& in) {
             in.m_eSex = ESex::kFemale;
             in.m_leads[kIpV2].m_nStJ = 150;
             in.m_leads[kIpV3].m_nStJ = 150;
         },
         {st::kStElevAnterior},
         {}},
        // ST depression: -0.1 mV (-0.05 in V2-V3), horizontal or down-sloping.
        {"lateral ST -100",
         [](auto& in) {
             // Both the J level and the later ST level are lowered by the same amount, which makes
             // the depression horizontal. Lowering J alone would describe an up-sloping segment,
             // which does not count.
             in.m_leads[kIpV5].m_nStJ = in.m_leads[kIpV5].m_nStJx = -100;
             in.m_leads[kIpV6].m_nStJ = in.m_leads[kIpV6].m_nStJx = -100;
         },
         {st::kStDepLateral},
         {}},
        {"lateral ST -98",
         [](auto& in) {
             in.m_leads[kIpV5].m_nStJ = in.m_leads[kIpV5].m_nStJx = -98;
             in.m_leads[kIpV6].m_nStJ = in.m_leads[kIpV6].m_nStJx = -98;
         },
         {},
         {st::kStDepLateral}},
        {"lateral ST -70 horizontal: nonspecific",
         [](auto& in) {
             in.m_leads[kIpV5].m_nStJ = in.m_leads[kIpV5].m_nStJx = -70;
             in.m_leads[kIpV6].m_nStJ = in.m_leads[kIpV6].m_nStJx = -70;
         },
         {st::kStDepMinor, st::kBorderlineEcg},
         {st::kStDepLateral, st::kNormalEcg}},
        {"lateral ST -70 in one lead",
         [](auto& in) { in.m_leads[kIpV5].m_nStJ = in.m_leads[kIpV5].m_nStJx = -70; },
         {st::kNormalEcg},
         {st::kStDepMinor}},
        {"lateral ST -120 at J rising to -100 at J + 80 (up-sloping)",
         [](auto& in) {
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nStJ = -130;
                 in.m_leads[p].m_nStJx = -100;
             }
         },
         {},
         {st::kStDepLateral}},
        {"lateral ST -150 down-sloping beside the minor depression",
         [](auto& in) {
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nStJ = -100;
                 in.m_leads[p].m_nStJx = -150;
             }
         },
         {st::kStDepLateral},
         {st::kStDepMinor}},
        {"up-sloping J depression",
         [](auto& in) {
             // The later ST level is not touched, so the segment has recovered from -150 uV and
             // slopes upwards. Depth at J alone must not give the depression statement.
             in.m_leads[kIpV5].m_nStJ = -150;
             in.m_leads[kIpV6].m_nStJ = -150;
         },
         {},
         {st::kStDepLateral}},
        // T inversion: 0.1 mV in two leads of a region.
        {"lateral T -100",
         [](auto& in) {
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nTPlus = 0;
                 in.m_leads[p].m_nTMinus = -100;
             }
         },
         {st::kTInvLateral, st::kAbnormalEcg},
         {}},
        {"lateral T -98",
         [](auto& in) {
             // 98 uV misses the inversion limit of 100 uV, but the T waves are still not normally
             // upright, so the low or flat T statement takes over instead of a normal result.
             for (int p : {kIpV5, kIpV6}) {
                 in.m_leads[p].m_nTPlus = 0;
                 in.m_leads[p].m_nTMinus = -98;
             }
         },
         {st::kTLowFlat},
         {st::kTInvLateral}},
        // Low T: below 0.05 mV with an R of 0.5 mV in I, II, V4-V6, or upright below a
        // twentieth of an R of 1.0 mV or more in I, II, aVL, V3-V6; in two leads.
        {"T 49 uV in I and V6",
         [](auto& in) {
             // 49 uV is just under the fixed 50 uV limit, and two of the listed leads are
             // affected. The next row gives 49 uV to aVL and V3, which are judged only against the
             // R wave, and only from an R of 1.0 mV on.
             in.m_leads[kIpI].m_nTPlus = 49;
             in.m_leads[kIpV6].m_nTPlus = 49;
         },
         {st::kTLowFlat, st::kBorderlineEcg},
         {st::kNormalEcg}},
        {"T 49 uV in aVL and V3 with R of 0.7-0.9 mV",
         [](auto& in) {
             in.m_leads[kIpaVL] = Lead(0, 0, 900, -100, 49);
             in.m_leads[kIpV3].m_nTPlus = 49;
         },
         {st::kNormalEcg},
         {st::kTLowFlat}},
        {"T below R / 20 in aVL and V5 (R 1.6 and 2.0 mV)",
         [](auto& in) {
             // A twentieth of the R wave is 1600 / 20 = 80 uV in aVL and 2000 / 20 = 100 uV in V5,
             // so 79 and 99 uV are both too low. The next row uses exactly 80 and 100 uV, which
             // are accepted.
             in.m_leads[kIpaVL] = Lead(0, 0, 1600, -100, 79);
             in.m_leads[kIpV5].m_nRAmp = 2000;
             in.m_leads[kIpV5].m_nTPlus = 99;
         },
         {st::kTLowFlat},
         {st::kNormalEcg}},
        {"T of R / 20 in aVL and V5",
         [](auto& in) {
             in.m_leads[kIpaVL] = Lead(0, 0, 1600, -100, 80);
             in.m_leads[kIpV5].m_nRAmp = 2000;
             in.m_leads[kIpV5].m_nTPlus = 100;
         },
         {st::kNormalEcg},
         {st::kTLowFlat}},
        {"T below R / 20 in one lead only",
         [](auto& in) {
             in.m_leads[kIpV5].m_nRAmp = 2000;
             in.m_leads[kIpV5].m_nTPlus = 99;
         },
         {st::kNormalEcg},
         {st::kTLowFlat}},
        {"T below R / 20 in V4 and V5 but R under 1.0 mV",
         [](auto& in) {
             in.m_leads[kIpV4] = Lead(0, 0, 980, -400, 48);
             in.m_leads[kIpV5] = Lead(0, 0, 980, -200, 60);
         },
         {st::kNormalEcg},
         {st::kTLowFlat}},
        {"negative T in aVL with a small R",
         [](auto& in) {
             in.m_leads[kIpaVL].m_nTMinus = -200;
             in.m_leads[kIpI].m_nTPlus = 0;
             in.m_leads[kIpI].m_nTMinus = -150;
         },
         {},
         {st::kTInvLateral}},
        // The QT corrected linearly, QT + 154 ms x (1 - RR s): long from 450 (men) / 460
        // (women), short up to 390. At RR 1 s the corrected QT is the QT.
        {"QTc 449 man",
         [](auto& in) {
             // With an RR of 1000 ms the correction term is zero, so the QT can be set to the
             // limit directly: 449 ms is normal for a man and 450 ms in the next row is long.
             in.m_nQT = 449;
             in.m_nRR = 1000;
         },
         {},
         {st::kLongQtc}},
        {"QTc 450 man",
         [](auto& in) {
             in.m_nQT = 450;
             in.m_nRR = 1000;
         },
         {st::kLongQtc},
         {}},
        {"QTc 459 woman",
         [](auto& in) {
             in.m_eSex = ESex::kFemale;
             in.m_nQT = 459;
             in.m_nRR = 1000;
         },
         {},
         {st::kLongQtc}},
        {"QTc 460 woman",
         [](auto& in) {
             in.m_eSex = ESex::kFemale;
             in.m_nQT = 460;
             in.m_nRR = 1000;
         },
         {st::kLongQtc},
         {}},
        // The fast heart that Bazett over-corrects: at RR 600 ms a QT of 370 is 478 by Bazett
        // and 432 linearly; a QT of 390 is 452 linearly. At RR 1.2 s a QT of 425 is 388 by
        // Bazett and 394 linearly.
        {"fast heart: Bazett long, linear correction not",
         [](auto& in) {
             // The correction adds 154 x (1 - 0.6) = 61.6 ms, which makes 370 ms about 432 ms,
             // below 450 ms. The reported QTc of 478 ms is set to show that it is ignored while QT
             // and RR are available.
             in.m_nQT = 370;
             in.m_nRR = 600;
             in.m_nQTc = 478;
         },
         {st::kNormalEcg},
         {st::kLongQtc}},
        {"fast heart: QT 390 at RR 600 ms corrects to 452",
         [](auto& in) {
             // 390 + 61.6 = 451.6 ms, rounded to 452 ms, so this QT is long by the linear
             // correction too. Together with the row above it brackets the limit at the same heart
             // rate.
             in.m_nQT = 390;
             in.m_nRR = 600;
             in.m_nQTc = 503;
         },
         {st::kLongQtc},
         {}},
        {"without QT and RR the reported QTc stands in",
         [](auto& in) {
             // Without a QT the linear correction cannot be computed, so the reported QTc of 470
             // ms decides. The missing value must not be read as a very small QT either, hence the
             // check for the short QT statement.
             in.m_nQT = kNoValue;
             in.m_nQTc = 470;
         },
         {st::kLongQtc},
         {st::kShortQtc}},
        {"QTc 391",
         [](auto& in) {
             in.m_nQT = 391;
             in.m_nRR = 1000;
         },
         {st::kNormalEcg},
         {st::kShortQtc}},
        {"QTc 390",
         [](auto& in) {
             in.m_nQT = 390;
             in.m_nRR = 1000;
         },
         {st::kShortQtc, st::kBorderlineEcg},
         {}},
        {"slow heart: Bazett short, linear correction not",
         [](auto& in) {
             // The correction is negative at a slow rate: 154 x (1 - 1.2) = -30.8 ms, so 425 ms
             // becomes about 394 ms. That is above the short limit of 390 ms, although the
             // reported 388 ms is below it.
             in.m_nQT = 425;
             in.m_nRR = 1200;
             in.m_nQTc = 388;
         },
         {},
         {st::kShortQtc}},
        {"short QT not judged with a wide QRS",
         [](auto& in) {
             // 380 ms at an RR of 1000 ms would be short with a narrow QRS. The width of 124 ms
             // suppresses that judgement and is itself reported as a conduction delay.
             in.m_nQrsDur = 124;
             in.m_nQT = 380;
             in.m_nRR = 1000;
         },
         {st::kIvcd},
         {st::kShortQtc}},
        {"long QTc not judged with a QRS of 120 ms",
         [](auto& in) {
             in.m_nQrsDur = 120;
             in.m_nQTc = 480;
         },
         {st::kIvcd},
         {st::kLongQtc}},
        {"long QTc not judged in RBBB",
         [](auto& in) {
             Rbbb(in, 140);
             in.m_nQTc = 480;
         },
         {st::kRbbb},
         {st::kLongQtc}},
        // Missing measurements never give "normal ECG".
        {"no QTc", [](auto& in) { in.m_nQTc = kNoValue; }, {st::kBorderlineEcg}, {st::kNormalEcg}},
        {"no QRS duration",
         [](auto& in) { in.m_nQrsDur = kNoValue; },
         {st::kBorderlineEcg},
         {st::kNormalEcg}},
        // Children against the paediatric limits.
        {"child of 2: R V1 1900 uV",
         [](auto& in) {
             // The age selects the paediatric limits, and the beats are rebuilt at 110 per minute
             // with a PR of 120 ms because adult values would not suit a child of this age. An R
             // of 1900 uV in V1 is then too high, while the 1700 uV of the next row is accepted.
             in.m_nAgeYears = 2;
             in.m_beats = testing::SinusBeats(110, 120);
             in.m_leads[kIpV1] = Lead(0, 0, 1900, -900, 100);
         },
         {st::kRvh, st::kPaediatricNorms},
         {st::kSinusTachycardia}},
        {"child of 2: R V1 1700 uV",
         [](auto& in) {
             in.m_nAgeYears = 2;
             in.m_beats = testing::SinusBeats(110, 120);
             in.m_leads[kIpV1] = Lead(0, 0, 1700, -900, 100);
             // Needed for the normal verdict: the QRS has to lie within the limit for this age
             // too, which the rows with 80 and 82 ms below place at 80 ms.
             in.m_nQrsDur = 70;
         },
         {st::kPaediatricNorms, st::kNormalEcg},
         {st::kRvh}},
        {"child of 3: axis 120",
         [](auto& in) {
             in.m_nAgeYears = 3;
             in.m_beats = testing::SinusBeats(110, 120);
             in.m_nQrsAxis = 120;
         },
         {},
         {st::kRightAxis}},
        {"child of 7: rate 120, T inverted in V2-V3",
         [](auto& in) {
             in.m_nAgeYears = 7;
             // 120 per minute is a sinus tachycardia in an adult but within the limits at 7 years.
             // Inverted T waves in V2 and V3 are likewise accepted at this age, so neither
             // statement may appear.
             in.m_beats = testing::SinusBeats(120, 140);
             for (int p : {kIpV2, kIpV3}) {
                 in.m_leads[p].m_nTPlus = 0;
                 in.m_leads[p].m_nTMinus = -300;
             }
         },
         {st::kSinusRhythm},
         {st::kSinusTachycardia, st::kTInvAnterior}},
        {"child of 7: PR 170 is no AV block",
         [](auto& in) {
             in.m_nAgeYears = 7;
             in.m_beats = testing::SinusBeats(90, 160);
         },
         {},
         {st::kFirstDegreeAvBlock}},
        {"child of 7: PR 170",
         [](auto& in) {
             in.m_nAgeYears = 7;
             // 170 ms would be normal in an adult, whose limit is 200 ms, so this row fails if the
             // adult limit is applied to a child.
             in.m_beats = testing::SinusBeats(90, 170);
         },
         {st::kFirstDegreeAvBlock},
         {}},
        {"child of 2: QRS 80",
         [](auto& in) {
             in.m_nAgeYears = 2;
             in.m_beats = testing::SinusBeats(110, 120);
             in.m_nQrsDur = 80;
         },
         {},
         {st::kIvcd}},
        {"child of 2: QRS 82",
         [](auto& in) {
             in.m_nAgeYears = 2;
             in.m_beats = testing::SinusBeats(110, 120);
             in.m_nQrsDur = 82;
         },
         {st::kIvcd},
         {}},
        {"child of 7: QRS 100 is a conduction delay",
         [](auto& in) {
             in.m_nAgeYears = 7;
             in.m_nQrsDur = 100;
         },
         {st::kIvcd},
         {}},
    };
    return s_cases;
}

// Each row gets its own input, so a failure points to one change. The trace adds the row's name
// and the message adds the statement's code, since the bare number would say little.
TEST(InterpretationRules, ThresholdsAndSuppressions) {
    for (const CRuleCase& c : Cases()) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        c.m_mutate(in);
        const CInterpretation out = Interpret(in);
        for (int number : c.m_present) {
            EXPECT_TRUE(out.Has(number)) << "missing " << FindStatement(number)->m_pCode;
        }
        for (int number : c.m_absent) {
            EXPECT_FALSE(out.Has(number)) << "unexpected " << FindStatement(number)->m_pCode;
        }
    }
}

TEST(InterpretationRules, EveryResultEndsWithVerdictAndUnconfirmedNote) {
    for (const CRuleCase& c : Cases()) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        c.m_mutate(in);
        const CInterpretation out = Interpret(in);
        // Asserted rather than expected because the next line reads the last element, which an
        // empty list does not have. Three is the least a result can hold: a finding such as the
        // rhythm, the verdict and the closing note.
        ASSERT_GE(out.m_statements.size(), 3u);
        EXPECT_EQ(out.m_statements.back(), st::kUnconfirmed);
        // Counts the verdict statements by adding the truth value of each comparison. Exactly one
        // of normal, borderline and abnormal must be present, so neither a missing verdict nor two
        // contradicting ones pass.
        int verdicts = 0;
        for (int n : out.m_statements) {
            verdicts += n == st::kNormalEcg || n == st::kBorderlineEcg || n == st::kAbnormalEcg;
        }
        EXPECT_EQ(verdicts, 1);
        // The verdict matches the most severe statement.
        ESeverity worst = ESeverity::kNormal;
        for (int n : out.m_statements) {
            worst = std::max(worst, FindStatement(n)->m_eSeverity);
        }
        // A lower bound, not an equality: the overall severity may exceed that of the listed
        // statements but never fall below the worst of them. The comparison relies on the
        // enumerators being ordered from mild to severe.
        EXPECT_GE(static_cast<int>(out.m_eOverall), static_cast<int>(worst));
    }
}

TEST(InterpretationRules, PacedRhythmSuppressesMorphology) {
    CInterpretationInput in = NormalAdult();
    for (const CInterpBeat& b : in.m_beats) {
        // A spike 60 ms before every beat makes all beats paced, which is what turns the finding
        // into a paced rhythm instead of single paced beats.
        in.m_spikesMs.push_back(b.m_nRMs - 60);
    }
    // The values from here on would each give a statement in an unpaced tracing: a wide QRS, a
    // left axis, a long QTc, inverted T waves and ST depression. They show that pacing suppresses
    // the findings, not that there was nothing to find.
    in.m_nQrsDur = 160;
    in.m_nQrsAxis = -70;
    in.m_nQT = 480;
    in.m_nQTc = 500;
    for (int p : {kIpV5, kIpV6}) {
        in.m_leads[p].m_nTPlus = 0;
        in.m_leads[p].m_nTMinus = -400;
        in.m_leads[p].m_nStJ = in.m_leads[p].m_nStJx = -200;
    }
    const CInterpretation out = Interpret(in);
    EXPECT_TRUE(out.Has(st::kPacedRhythm));
    EXPECT_TRUE(out.Has(st::kAbnormalEcg));
    for (int n : {st::kLbbb, st::kIvcd, st::kLeftAxis, st::kLongQtc, st::kTInvLateral,
                  st::kStDepLateral, st::kSinusRhythm}) {
        EXPECT_FALSE(out.Has(n)) << FindStatement(n)->m_pCode;
    }
}

TEST(InterpretationRules, PaediatricNormGroups) {
    CPaediatricNorm n{};
    // The function returns false when no paediatric group applies: from 16 years on, and when
    // neither years nor days are known (-1). Callers have to check the result before using the
    // norm.
    EXPECT_FALSE(PaediatricNormFor(16, -1, &n));
    EXPECT_FALSE(PaediatricNormFor(-1, -1, &n));
    ASSERT_TRUE(PaediatricNormFor(15, -1, &n));
    EXPECT_EQ(n.m_nFromDays, 12 * 365);
    // At 0 years the age in days picks the group: day 3 falls into the one that ends at day 7. At
    // 15 years the days may stay unknown, and the group starting at 12 x 365 days is found from
    // the years alone.
    ASSERT_TRUE(PaediatricNormFor(0, 3, &n));
    EXPECT_EQ(n.m_nToDays, 7);
    // Known only as "under one year": the widest limits of the first year.
    ASSERT_TRUE(PaediatricNormFor(0, -1, &n));
    EXPECT_EQ(n.m_nRateLow, 95);
    EXPECT_EQ(n.m_nRateHigh, 180);
    EXPECT_EQ(n.m_nAxisHigh, 180);
    EXPECT_EQ(n.m_nRV1High, 2550);
    // The groups follow each other without gaps.
    const auto& all = PaediatricNorms();
    // Starts at the second group because each one is compared with its predecessor. Equal
    // boundaries mean that a group begins on the day count where the one before it ends, so a
    // child growing older never falls between two groups.
    for (size_t k = 1; k < all.size(); ++k) {
        EXPECT_EQ(all[k].m_nFromDays, all[k - 1].m_nToDays);
        EXPECT_LT(all[k].m_nRateLow, all[k].m_nRateHigh);
    }
}

// The norm file the driver hands the core carries the same table as the compiled one.
TEST(InterpretationRules, NormFileMatchesCompiledNorms) {
    // The values read from the file are compared with PaediatricNorms(), so a limit changed on one
    // side alone fails here and both have to be updated together.
    testing::ExpectNormFileHolds(testing::NormFileValues("ped02_98.bin"), 2, 98, PaediatricNorms());
}

}  // namespace
}  // namespace quorvi_analysis
