// The statement catalogue: number, code, kind letter and severity of every statement the
// interpretation can make, in report order. docs/analysis-statements.md gives the criteria.
#include <algorithm>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr ESeverity N = ESeverity::kNormal;
constexpr ESeverity B = ESeverity::kBorderline;
constexpr ESeverity X = ESeverity::kAbnormal;

}  // namespace

const std::vector<CStatementDef>& StatementCatalogue() {
    // Codes of the SCP-ECG statement list where it has one; "QV..." codes are our own.
    static const std::vector<CStatementDef> s_catalogue = {
        {st::kSinusRhythm, "SR", kind::kRhythm, N},
        {st::kSinusBradycardia, "SBRAD", kind::kRhythm, B},
        {st::kSinusTachycardia, "STACH", kind::kRhythm, B},
        {st::kSinusArrhythmia, "SARRH", kind::kRhythm, N},
        {st::kAtrialFibrillation, "AFIB", kind::kRhythm, X},
        {st::kAfRapid, "QVAFRVR", kind::kRhythm, X},
        {st::kAfSlow, "QVAFSVR", kind::kRhythm, X},
        {st::kAtrialFlutter, "AFLT", kind::kRhythm, X},
        // Atrial flutter with a fixed conduction ratio (in place of "Atrial flutter").
        {st::kFlutter2To1, "QVAFL21", kind::kRhythm, X},
        {st::kFlutter3To1, "QVAFL31", kind::kRhythm, X},
        {st::kFlutter4To1, "QVAFL41", kind::kRhythm, X},
        // Atrial flutter with variable conduction (in place of "Atrial flutter").
        {st::kFlutterVariable, "QVAFLV", kind::kRhythm, X},
        {st::kPossibleFlutter2To1, "QVAFL2P", kind::kRhythm, X},
        {st::kEctopicAtrialRhythm, "QVEAR", kind::kRhythm, B},
        {st::kJunctionalRhythm, "QVJUNC", kind::kRhythm, X},
        {st::kPacedRhythm, "PACE", kind::kRhythm, X},
        {st::kPacedBeats, "QVPACB", kind::kRhythm, X},
        {st::kPacemakerSpikes, "QVSPIKE", kind::kRhythm, B},
        {st::kRhythmUndetermined, "QVRUND", kind::kRhythm, B},
        {st::kPacs, "PAC", kind::kRhythm, B},
        {st::kPvcs, "PVC", kind::kRhythm, B},
        {st::kFirstDegreeAvBlock, "1AVB", kind::kConduction, B},
        {st::kRbbb, "CRBBB", kind::kConduction, X},
        {st::kIncompleteRbbb, "IRBBB", kind::kConduction, B},
        {st::kLbbb, "CLBBB", kind::kConduction, X},
        {st::kLafb, "LAFB", kind::kConduction, X},
        {st::kLpfb, "LPFB", kind::kConduction, X},
        {st::kIvcd, "IVCD", kind::kConduction, B},
        // Incomplete left bundle branch block and the second- and third-degree AV blocks.
        {st::kIncompleteLbbb, "ILBBB", kind::kConduction, B},
        {st::kAvBlockMobitz1, "QVAVB2I", kind::kConduction, X},
        {st::kAvBlockMobitz2, "QVAVB2II", kind::kConduction, X},
        {st::kAvBlock2To1, "QVAVB21", kind::kConduction, X},
        {st::kAvBlockThird, "3AVB", kind::kConduction, X},
        {st::kLeftAxis, "QVLAD", kind::kQrs, B},
        {st::kRightAxis, "QVRAD", kind::kQrs, B},
        {st::kExtremeAxis, "QVEAD", kind::kQrs, X},
        {st::kQInferior, "IMI", kind::kQrs, X},
        {st::kQAnteroseptal, "ASMI", kind::kQrs, X},
        {st::kQAnterior, "AMI", kind::kQrs, X},
        {st::kQLateral, "LMI", kind::kQrs, X},
        {st::kLvhVoltage, "VCLVH", kind::kHypertrophy, B},
        {st::kLvhRepol, "LVH", kind::kHypertrophy, X},
        {st::kRvh, "RVH", kind::kHypertrophy, X},
        {st::kLowVoltageLimb, "LVOLT", kind::kHypertrophy, B},
        {st::kLowVoltagePrecordial, "QVLVOLTP", kind::kHypertrophy, B},
        {st::kStElevInferior, "QVSTEI", kind::kSt, X},
        {st::kStElevAnterior, "QVSTEA", kind::kSt, X},
        {st::kStElevLateral, "QVSTEL", kind::kSt, X},
        // ST elevation in the leads of pathological Q waves (in place of the acute wording).
        {st::kStElevQInferior, "QVSTEQI", kind::kSt, X},
        {st::kStElevQAnterior, "QVSTEQA", kind::kSt, X},
        {st::kStElevQLateral, "QVSTEQL", kind::kSt, X},
        {st::kStDepInferior, "QVSTDI", kind::kSt, X},
        {st::kStDepAnterior, "QVSTDA", kind::kSt, X},
        {st::kStDepLateral, "QVSTDL", kind::kSt, X},
        {st::kStDepMinor, "STD_", kind::kSt, B},
        {st::kSecondaryStT, "QVSECST", kind::kSt, N},
        {st::kTInvInferior, "QVTINVI", kind::kTWave, X},
        {st::kTInvAnterior, "QVTINVA", kind::kTWave, X},
        {st::kTInvLateral, "QVTINVL", kind::kTWave, X},
        {st::kTLowFlat, "LOWT", kind::kTWave, B},
        {st::kLongQtc, "LNGQT", kind::kTWave, X},
        {st::kShortQtc, "QVSHQT", kind::kTWave, B},
        {st::kNormalEcg, "NORM", kind::kFinal, N},
        {st::kBorderlineEcg, "QVBORD", kind::kFinal, N},
        {st::kAbnormalEcg, "QVABN", kind::kFinal, N},
        // Said after the verdict, which it makes at least borderline (never "Normal ECG").
        {st::kLeadsWithoutSignal, "QVNOSIG", kind::kNote, N},
        {st::kPaediatricNorms, "QVPED", kind::kNote, N},
        {st::kUnconfirmed, "QVUNCF", kind::kNote, N},
    };
    return s_catalogue;
}

const CStatementDef* FindStatement(int number) {
    const auto& all = StatementCatalogue();
    const auto it = std::find_if(
        all.begin(), all.end(), [number](const CStatementDef& d) { return d.m_nNumber == number; });
    return it == all.end() ? nullptr : &*it;
}

bool CInterpretation::Has(int number) const {
    return std::find(m_statements.begin(), m_statements.end(), number) != m_statements.end();
}

}  // namespace quorvi_analysis
