// Shared between the interpretation's units: the rhythm analysis and its result.
#pragma once

#include <vector>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis::interp {

enum class ERhythm : int {
    kUndetermined = 0,
    kSinus,  // sinus rhythm (with bradycardia, tachycardia or arrhythmia)
    kEctopicAtrial,
    kJunctional,
    kAtrialFibrillation,
    kAtrialFlutter,
    kPaced,  // most beats ventricular paced
};

struct CRhythmResult {
    ERhythm m_eRhythm = ERhythm::kUndetermined;
    std::vector<int> m_statements;  // rhythm statements, report order
    CRhythmFigures m_figures;
    int m_nPR = kNoValue;  // PR of the conducted beats, ms (atrial rhythms only)
};

// Thresholds of the rhythm analysis (docs/analysis-statements.md gives their sources).
constexpr int kMinBeats = 3;
// Sinus bradycardia below 50 per minute: the lower limit of the normal resting rate that the
// AHA/ACCF/HRS recommendations for the standardization and interpretation of the ECG (Part II,
// the diagnostic statement list, Mason et al. 2007) adopt in place of the older 60, so that the
// 50-59 per minute common in healthy adults at rest reads as sinus rhythm.
constexpr int kAdultBradycardia = 50;
// A regular narrow rhythm without P waves below this rate is a junctional escape rhythm (the
// junction's intrinsic rate is 40-60 per minute).
constexpr int kAdultJunctionalEscape = 60;
constexpr int kAdultTachycardia = 100;       // above: tachycardia
constexpr double kSinusPFraction = 0.8;      // at least: P waves before the beats
constexpr double kNoPFraction = 0.5;         // below: P waves absent
constexpr double kNoPFractionStrict = 0.1;   // below: no P wave at all
constexpr double kNoWavesMedianStep = 0.15;  // fibrillation without measured waves
constexpr int kMaxPRSpread = 50;             // PR of the beats with P within this range, ms
constexpr int kConsistentPRSpread = 20;      // ... with P before fewer than 80 % of the beats
constexpr double kIrregularNormRmssd = 0.10;
constexpr double kIrregularEntropy = 0.60;
constexpr double kRegularNormRmssd = 0.06;
constexpr double kClearlyIrregularNormRmssd = 0.15;   // irregular without P waves, any entropy
constexpr double kClearlyIrregularMedianStep = 0.08;  // ... with this median RR change
constexpr int kSinusArrhythmiaMs = 160;               // RR range of sinus arrhythmia, ms
constexpr double kSinusArrhythmiaShare = 0.10;
constexpr int kPaceBeforeMs = 160;  // a spike this close before the beat paces it
constexpr int kPaceAfterMs = 20;
constexpr int kFlutterRateLow = 240, kFlutterRateHigh = 350;
constexpr double kFlutterMinConduction = 1.5;    // atrial rate at least this times the ventricular
constexpr double kFlutterRatioTolerance = 0.08;  // of the ratio: a whole conduction ratio
// Variable conduction: an RR interval within this share of an atrial cycle of a whole multiple
// (2 ... kFlutterMaxBlock) of it; that many of the intervals so; at least this many of them at
// multiples other than the commonest; the median distance of an interval from the median of
// its multiple's intervals at most kFlutterGroupSpread of a cycle.
constexpr double kFlutterMultipleTolerance = 0.25;
constexpr int kFlutterMinIntervals = 6;
constexpr int kFlutterMaxBlock = 8;
constexpr double kFlutterMultipleShare = 0.75;
constexpr int kFlutterMinOtherMultiple = 2;
constexpr double kFlutterGroupSpread = 0.08;
constexpr int kAfRapid = 100, kAfSlow = 60;
constexpr int kJunctionalMaxPR = 120;  // retrograde P with a short PR

// The rhythm analysis. ped: paediatric norms, or null for adult limits.
CRhythmResult AnalyseRhythm(const CInterpretationInput& in, const CPaediatricNorm* ped);

// The representative beat's P wave as a matching template: each lead's samples from
// kPPadBeforeMs before the P onset to kPPadAfterMs after the P offset, less their mean.
struct CPTemplate {
    int m_nFrom = 0;       // first sample in the representative beat
    int m_nLength = 0;     // samples
    int m_nPadBefore = 0;  // samples from the template's start to the P onset
    std::vector<std::vector<double>> m_leads;
    double m_dEnergy = 0;  // summed over the leads
};
// False when the input has no usable P wave (none, too short, outside the beat, a lead
// missing, or smaller than kPMinTemplateMicrovolts).
bool BuildPTemplate(const CBeatPInput& in, CPTemplate* pOut);

// Irregularity figures of an RR series (ms).
void RrIrregularity(const std::vector<double>& rr, double* pNormRmssd, double* pEntropy,
                    double* pTurningPoints);

}  // namespace quorvi_analysis::interp
