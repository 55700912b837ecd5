// The interpretation stage of the analysis: turns the measured beats, intervals, axes and
// per-lead wave measurements into rhythm and morphology statements, and the overall verdict
// "normal ECG" / "borderline ECG" / "abnormal ECG".
//
// The stage works on its own input record (CInterpretationInput), so it does not depend on how
// the measuring stages are built; the pipeline fills the record after measurement. The
// statements carry a stable code (the SCP-ECG acronym where one exists), a text number into
// the language text table, a kind letter for the text result lines and a severity.
// docs/analysis-statements.md lists every statement with its criteria and their sources.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvi_analysis {

// A value the measuring stages could not give.
constexpr int kNoValue = -32768;

// --- Input ----------------------------------------------------------------------------------

enum class EBeatType : int {
    kDominant = 0,     // the dominant morphology, not premature
    kPremature = 1,    // dominant (supraventricular) morphology, premature
    kVentricular = 2,  // a different, ventricular-looking morphology
};

struct CInterpBeat {
    int m_nRMs = 0;  // time of the fiducial point, ms from the start
    EBeatType m_eType = EBeatType::kDominant;
    bool m_bP = false;       // a P wave precedes this beat
    int m_nPRMs = kNoValue;  // its PR interval, ms (when m_bP)
    // The activity in the stretch before that P wave (from the previous T wave's end, at most
    // kPLevelBeforeMs) against the P wave's own: RMS ratio; -1 where not measured.
    double m_dPSurround = -1;
};

// Per-lead measurements of the representative beat. Amplitudes in microvolts (Q, S, S', T-,
// P- are zero or negative), durations in ms; a wave that is absent has duration and amplitude 0.
struct CInterpLead {
    bool m_bMeasured = false;
    int m_nQDur = 0, m_nQAmp = 0;
    int m_nRDur = 0, m_nRAmp = 0;
    int m_nSDur = 0, m_nSAmp = 0;
    int m_nRpDur = 0, m_nRpAmp = 0;  // R'
    int m_nSpDur = 0, m_nSpAmp = 0;  // S'
    int m_nStJ = 0;                  // ST level at the J point (QRS offset)
    int m_nStJx = 0;                 // ST level at the J point + CInterpretationInput::m_nStPointMs
    int m_nTPlus = 0, m_nTMinus = 0;
    int m_nPPlus = 0, m_nPMinus = 0;
    // R wave shape (MeasureRWave): R peak time from the QRS onset to the peak of the last R
    // wave (R' when present), ms (kNoValue: no R wave or not measured); notched or slurred.
    int m_nRPeakMs = kNoValue;
    bool m_bRNotched = false, m_bRSlurred = false;
    int m_nRTopMs = 0;  // CRWaveShape::m_nTopMs
};

enum class ESex : int { kUnknown = 0, kMale = 1, kFemale = 2 };

// Display positions of the twelve leads (the order of m_leads).
enum InterpLead : int {
    kIpI = 0,
    kIpII,
    kIpIII,
    kIpaVR,
    kIpaVL,
    kIpaVF,
    kIpV1,
    kIpV2,
    kIpV3,
    kIpV4,
    kIpV5,
    kIpV6,
};

struct CInterpretationInput {
    std::vector<CInterpBeat> m_beats;  // every detected beat, in time order
    std::vector<int> m_spikesMs;       // pacemaker spikes, ms from the start
    // Global intervals of the representative beat, ms (kNoValue when not available).
    int m_nPDur = kNoValue, m_nPR = kNoValue, m_nQrsDur = kNoValue;
    int m_nLeadPR = kNoValue;    // PR of the leads that carry the P wave (their median), ms
    int m_nLeadQrs = kNoValue;   // third longest of the leads' own QRS durations, ms
    int m_nLeadIIPR = kNoValue;  // lead II's own PR where it carries the P wave, ms
    int m_nQT = kNoValue, m_nQTc = kNoValue;
    int m_nRR = kNoValue;         // average RR, ms
    int m_nHeartRate = kNoValue;  // per minute; from m_nRR when not given
    // Frontal axes, degrees -179 ... 180 (kNoValue when not available).
    int m_nPAxis = kNoValue, m_nQrsAxis = kNoValue, m_nTAxis = kNoValue;
    std::array<CInterpLead, 12> m_leads{};
    int m_nStPointMs = 80;  // where m_nStJx is measured after the J point
    // Atrial activity between the QRS-T complexes, when an atrial analysis gave it: the
    // dominant atrial rate per minute and whether the atrial waves are regular (0 = unknown).
    int m_nAtrialRate = 0;
    bool m_bAtrialRegular = false;
    // P waves found anywhere in the record (FindAtrialWaves), conducted or not: each the time
    // in ms from which a beat conducted from it has its PR (R time - P time = PR); empty when
    // not searched.
    std::vector<int> m_atrialWavesMs;
    // Broad, disorganised atrial activity of fibrillation in the QRST-cancelled signal.
    bool m_bAtrialFibrillatory = false;
    // N when the atrial waves were found only as waves locked N:1 to the beats in the mean
    // cardiac cycle (0 otherwise).
    int m_nAtrialLockedRatio = 0;
    // Leads that carried no signal (not recorded, or an electrode off throughout): they are not
    // judged, so the interpretation is incomplete.
    int m_nLeadsWithoutSignal = 0;
    // A repeating atrial wave at m_nAtrialRate by the looser test (CAtrialActivity::m_bOrganised).
    bool m_bAtrialOrganised = false;
    int m_nAgeYears = -1;  // -1 unknown: adult criteria
    int m_nAgeDays = -1;   // for infants, when known
    ESex m_eSex = ESex::kUnknown;
};

// --- Output ---------------------------------------------------------------------------------

enum class ESeverity : int { kNormal = 0, kBorderline = 1, kAbnormal = 2 };

// Kind letters of the text result lines (the first byte of a line). The program keeps the
// lines of kinds B, F, H, Q, R, S, T and Z as statements and drops the others; an R line whose
// text begins with "---" is a separator and is dropped as well.
namespace kind {
constexpr char kTitle = 'A';        // title and version line (not a statement)
constexpr char kRhythm = 'R';       // rhythm, rate, ectopy, pacing
constexpr char kConduction = 'B';   // AV and intraventricular conduction, fascicular blocks
constexpr char kQrs = 'Q';          // axis, Q waves
constexpr char kHypertrophy = 'H';  // hypertrophy and voltage
constexpr char kSt = 'S';           // ST segment
constexpr char kTWave = 'T';        // T waves and QT
constexpr char kFinal = 'F';        // the overall verdict
constexpr char kNote = 'Z';         // the closing note (unconfirmed report)
constexpr char kMeasurement = 'M';  // measurement summary line (not a statement)
}  // namespace kind

struct CStatementDef {
    int m_nNumber;          // text number in the language text table (frozen)
    const char* m_pCode;    // stable code: the SCP-ECG acronym, or our own "QV..." code
    char m_cKind;           // kind letter
    ESeverity m_eSeverity;  // contribution to the overall verdict
};

// Statement numbers (frozen: a number keeps its meaning in every language and version).
namespace st {
// Rhythm
constexpr int kSinusRhythm = 100, kSinusBradycardia = 101, kSinusTachycardia = 102,
              kSinusArrhythmia = 103, kAtrialFibrillation = 104, kAtrialFlutter = 105,
              kEctopicAtrialRhythm = 106, kJunctionalRhythm = 107, kPacs = 108, kPvcs = 109,
              kPacedRhythm = 110, kPacedBeats = 111, kRhythmUndetermined = 112, kAfRapid = 113,
              kAfSlow = 114, kPacemakerSpikes = 115;
// Atrial flutter with a fixed conduction ratio
constexpr int kFlutter2To1 = 117, kFlutter3To1 = 118, kFlutter4To1 = 119;
// Atrial flutter whose ventricles follow a varying number of flutter waves
constexpr int kFlutterVariable = 129;
// Waves locked 2:1 in the mean cycle alone: flutter cannot be told from sinus tachycardia.
constexpr int kPossibleFlutter2To1 = 116;
// Conduction
constexpr int kFirstDegreeAvBlock = 120, kRbbb = 121, kIncompleteRbbb = 122, kLbbb = 123,
              kLafb = 124, kLpfb = 125, kIvcd = 126;
// Axis and Q waves
constexpr int kLeftAxis = 130, kRightAxis = 131, kExtremeAxis = 132, kQInferior = 133,
              kQAnteroseptal = 134, kQAnterior = 135, kQLateral = 136;
// Hypertrophy and voltage
constexpr int kLvhVoltage = 140, kLvhRepol = 141, kRvh = 142, kLowVoltageLimb = 143,
              kLowVoltagePrecordial = 144;
// ST and T
constexpr int kStElevInferior = 150, kStElevAnterior = 151, kStElevLateral = 152,
              kStDepInferior = 153, kStDepAnterior = 154, kStDepLateral = 155,
              kStElevQInferior = 156, kStElevQAnterior = 157, kStElevQLateral = 158,
              kStDepMinor = 159, kTInvInferior = 160, kTInvAnterior = 161, kTInvLateral = 162,
              kTLowFlat = 163, kLongQtc = 164, kShortQtc = 165;
// Overall and notes
constexpr int kNormalEcg = 180, kBorderlineEcg = 181, kAbnormalEcg = 182, kUnconfirmed = 190,
              kPaediatricNorms = 191, kSecondaryStT = 192, kLeadsWithoutSignal = 193;
// Incomplete left bundle branch block and the second- and third-degree AV blocks
constexpr int kIncompleteLbbb = 127, kAvBlockMobitz1 = 170, kAvBlockMobitz2 = 171,
              kAvBlock2To1 = 172, kAvBlockThird = 173;
}  // namespace st

// The whole catalogue, in the order the statements are reported.
const std::vector<CStatementDef>& StatementCatalogue();
// The definition of a statement number; null when there is none.
const CStatementDef* FindStatement(int number);

enum class EOverall : int { kNormal = 0, kBorderline = 1, kAbnormal = 2 };

// The rhythm analysis' figures, for the report and for tests.
struct CRhythmFigures {
    int m_nBeats = 0;
    int m_nRate = kNoValue;  // per minute, from the beats that are not premature
    int m_nVentricular = 0, m_nPremature = 0, m_nPaced = 0;
    double m_dPFraction = 0;      // share of the non-ventricular beats with a P wave
    double m_dNormRmssd = 0;      // RMSSD / mean RR of the RR intervals
    double m_dEntropy = 0;        // Shannon entropy of the RR histogram (0 ... 1)
    double m_dTurningPoints = 0;  // turning-point ratio of the RR series
    int m_nPRSpread = kNoValue;   // max - min PR of the beats with P, ms
    bool m_bIrregular = false;
    int m_nFlutterConduction = 0;  // flutter waves per conducted beat when fixed; 0: not known
};

struct CInterpretation {
    std::vector<int> m_statements;  // statement numbers, report order (overall included)
    EOverall m_eOverall = EOverall::kBorderline;
    bool m_bPaediatric = false;  // judged against the paediatric norms
    CRhythmFigures m_rhythm;
    bool Has(int number) const;
};

// Runs the rhythm analysis and the statement rules.
CInterpretation Interpret(const CInterpretationInput& input);

// --- P waves of the single beats -----------------------------------------------------------

// Finds, for each beat, whether a P wave like the representative beat's precedes it and at
// which PR. The representative beat's stretch from kPPadBeforeMs before the P onset to
// kPPadAfterMs after the P offset (a P wave is a single deflection between level stretches;
// fibrillation and flutter waves go on) is matched to each beat's signal by correlation over
// all the given leads together, at shifts of up to kPSearchEarlyMs earlier and kPSearchLateMs
// later than in the representative beat.
struct CBeatPInput {
    std::vector<const float*> m_leads;          // conditioned leads, microvolts, 500/s
    int m_nSamples = 0;                         // samples of each lead
    std::vector<int> m_fiducials;               // the beats' fiducial samples
    std::vector<const float*> m_rep;            // the representative beats of the same leads
    int m_nRepLength = 0;                       // samples of each representative beat
    int m_nRepFiducial = 0;                     // the fiducial point within them
    int m_nPOn = kNoValue, m_nPOff = kNoValue;  // P wave within them (samples); none: no P
    int m_nTemplatePRMs = kNoValue;             // PR of the representative beat, ms
    int m_nTEndAfter = kNoValue;                // its T wave's end after the fiducial (samples)
};
constexpr int kPSearchEarlyMs = 60;
constexpr int kPSearchLateMs = 40;
constexpr int kPPadBeforeMs = 40, kPPadAfterMs = 20;
constexpr double kPMinCorrelation = 0.8;
constexpr double kPMinAmplitudeRatio = 0.6, kPMaxAmplitudeRatio = 1.6;
constexpr int kPMinTemplateMicrovolts = 40;  // smaller representative P: no P waves found
// The stretch before a found P wave in which its surroundings are measured: up to
// kPLevelBeforeMs, from the previous beat's T wave end on; shorter than kPLevelMinMs: none.
constexpr int kPLevelBeforeMs = 80, kPLevelMinMs = 30;
// Where the atrial activity is fibrillatory, a P wave found with more activity before it than
// this (m_dPSurround) is taken for a fibrillatory wave (the interpretation stage).
constexpr double kPFibrillatorySurround = 0.7;
// Sets m_bP and m_nPRMs of beats[k] for the fiducial k.
void FindBeatP(const CBeatPInput& in, std::vector<CInterpBeat>* pBeats);

// Premature atrial complexes (after FindBeatP and the conducted classes): each
// supraventricular beat is re-judged from the beats' times, since the typing's test against
// the median cycle of the record takes the phasic shortening of a sinus arrhythmia for
// ectopy. A beat is early when it follows the previous supraventricular beat sooner than
// kPacPrematurity of the last sinus cycle before it (a cycle neither of whose beats was
// early), or of
// the mean of that cycle and the one after the beat where the one after is longer. A run of
// early beats (one or more) is premature when the cycle after its last beat is at least
// kPacReturn times that beat's own (the pause of a sinus node reset by the ectopic impulse);
// where that cycle is not seen (the record's end, a ventricular beat) or the beat opens the
// series (no sinus cycle before it), its P wave must be absent or at a PR more than
// kPacOtherPrMs off the dominant one. Ventricular beats are left as they are and break the
// series. No beat is premature without an atrial rhythm to be early in: where the atrial
// activity is fibrillatory (CAtrialActivity::m_bFibrillatory) and P waves stand before fewer
// than half of the supraventricular beats.
constexpr double kPacPrematurity = 0.80;
constexpr double kPacReturn = 1.2;
constexpr int kPacOtherPrMs = 20;
void JudgeAtrialPrematurity(std::vector<CInterpBeat>* pBeats, bool fibrillatory);

// --- R wave shape --------------------------------------------------------------------------

// R peak time and notching or slurring of the R wave of one lead's representative beat
// (microvolts, 500/s), between the QRS onset and offset (samples). r_wave.cpp describes the
// method and its thresholds.
struct CRWaveShape {
    int m_nPeakMs = kNoValue;  // QRS onset to the peak of the last R wave, ms; kNoValue: no R
    bool m_bNotched = false;   // two separate peaks within the positive part
    bool m_bSlurred = false;   // a shoulder on the up- or downstroke
    // How long the R wave stays within kPlateauBand of its peak, ms (0: no R wave).
    int m_nTopMs = 0;
};
constexpr double kPlateauBand = 0.15;
CRWaveShape MeasureRWave(const float* beat, int samples, int qrsOn, int qrsOff);

// --- Second- and third-degree AV block -----------------------------------------------------

// The P waves of the whole record: the representative beat's P wave (as for FindBeatP) is
// matched by correlation at every position outside the QRS-T complexes (from 40 ms before
// each fiducial point to blankAfterMs after it: the T wave's end), so that P waves that no
// QRS complex follows are found as well. Returns the times (ms) of the matches, each moved
// by the representative beat's PR so that a beat conducted from it has R time - P time = its
// PR; empty without a P wave in the representative beat. A P wave on a T wave is not looked
// for: a T wave's slope matches a P wave too easily.
constexpr double kAtrialWaveMinCorrelation = 0.85;
std::vector<int> FindAtrialWaves(const CBeatPInput& in, int blankAfterMs);

// P waves when the representative beat has none (they do not keep a fixed place before the
// QRS complexes, as in a third-degree block): the representative beat is subtracted at every
// beat, and the bumps of a P wave's width (about 50 ms against the level 60-90 ms on either
// side) that stand well above the residual's level outside the QRS-T complexes (as for
// FindAtrialWaves) are taken. Times as for FindAtrialWaves (the P onset; the PR of a beat
// conducted from it is then about R time - P time).
std::vector<int> FindDissociatedPWaves(const CBeatPInput& in, int blankAfterMs);

enum class EAvBlock : int { kNone = 0, kMobitz1, kMobitz2, kTwoToOne, kThird };
struct CAvBlockResult {
    EAvBlock m_eBlock = EAvBlock::kNone;
    int m_nAtrialRate = 0;  // P waves per minute (0: too few P waves)
    int m_nDropped = 0;     // P waves without a following QRS complex
};
// Second- and third-degree AV block from the beat times and the P wave times (ms);
// av_block.cpp gives the criteria.
CAvBlockResult AnalyseAvBlock(const std::vector<CInterpBeat>& beats,
                              const std::vector<int>& pWavesMs);

// --- Atrial activity -----------------------------------------------------------------------

// The atrial activity between and beneath the ventricular complexes, in three looks at the
// inferior leads and V1 (each band-passed to about 5 to 15 Hz, where the sharp turns of flutter
// waves have their energy and the T wave little):
//  - QRST cancellation (average beat subtraction: the mean QRST complex of the dominant beats
//    is subtracted from every beat, as for the atrial signal in fibrillation): what remains is
//    the atrial activity that is not locked to the beats. Its spectrum (Welch) gives the
//    dominant atrial frequency and the organisation (the share of the power in the dominant
//    peak and its harmonic): flutter a narrow peak at 4-6 Hz, fibrillation a broad one at
//    4-9 Hz (fibrillatory: dominant at kFibrillationMinHz or more, organisation below
//    kFibrillationMaxOrganisation, kFibrillationMinBandShare of the power at 4-9 Hz).
//  - the normalised autocorrelation of that residual outside the QRS complexes at the flutter
//    cycle lengths (kAtrialCycleMinMs to kAtrialCycleMaxMs): a repeating atrial wave correlates
//    with itself one and two cycles later and against itself half a cycle later.
//  - with a fixed conduction the flutter waves are locked to the beats and cancel with the
//    QRST; then the mean cardiac cycle (from one R to the next, over the regular cycles) holds
//    them. Outside the QRS it is fitted by least squares with the cycle's harmonics: a smooth
//    part (up to 4 Hz: T wave, baseline) and the harmonics at multiples of N (a wave that
//    recurs N times per cycle, N = 2, 3, 4). When these explain nearly all of the non-smooth
//    part (kLockedMinShare) the wave before the QRS recurs in the ST-T: flutter with N:1
//    conduction. A P wave comes once per cycle and spreads over all harmonics.
struct CAtrialInput {
    std::vector<const float*> m_leads;  // conditioned leads (II, III, aVF, V1), microvolts, 500/s
    int m_nSamples = 0;
    std::vector<int> m_fiducials;  // the beats' fiducial samples
    std::vector<bool> m_dominant;  // per fiducial: a beat of the dominant form (empty: all)
    // The QRS complex around the fiducial point, ms (kNoValue: 60 before and 100 after).
    int m_nQrsBeforeMs = kNoValue, m_nQrsAfterMs = kNoValue;
};
struct CAtrialActivity {
    int m_nRate = 0;          // atrial waves per minute; 0 when none repeat
    bool m_bRegular = false;  // a regular, organised atrial wave (flutter)
    // A repeating atrial wave by the looser test (kAtrialOrganisedCorrelation at the cycle,
    // the spectral peak at the same rate): flutter only with other evidence.
    bool m_bOrganised = false;
    int m_nLockedRatio = 0;     // waves per cardiac cycle when they are locked to the beats
    double m_dCorrelation = 0;  // correlation at the atrial cycle
    double m_dAmplitude = 0;    // RMS of the band-passed atrial signal, microvolts
    double m_dHalf = 0;         // correlation at half the cycle
    double m_dTwice = 0;        // correlation at two cycles (locked: lowest at the fractions)
    // The residual of the QRST cancellation.
    double m_dDominantHz = 0;      // dominant frequency, 3-10 Hz
    double m_dOrganisation = 0;    // share of 2-15 Hz power in the dominant peak and harmonic
    double m_dBandShare = 0;       // share of 2-15 Hz power at 4-9 Hz (noise: about 0.4)
    double m_dResidualRms = 0;     // RMS of the residual outside the QRS complexes, microvolts
    bool m_bFibrillatory = false;  // broad, disorganised atrial activity peaking at 5-9 Hz
};
constexpr int kAtrialCycleMinMs = 170, kAtrialCycleMaxMs = 260;
constexpr double kAtrialMinCorrelation = 0.55;      // at one and at two cycles
constexpr double kAtrialMaxHalfCorrelation = -0.3;  // at half the cycle
constexpr double kAtrialMinMicrovolts = 20;
// The looser test: correlation at the cycle, amplitude, and the spectrum's largest peak from
// 4 Hz up at most this far from the cycle's frequency.
constexpr double kAtrialOrganisedCorrelation = 0.3;
constexpr double kAtrialOrganisedMicrovolts = 12;
constexpr double kAtrialOrganisedMaxHzApart = 0.5;
// The mean cycle: share of its non-smooth part explained by the N-fold harmonics (N = 3, 4;
// N = 2), the correlation of that part with itself one atrial cycle later, and its RMS.
constexpr double kLockedMinShare = 0.955;
constexpr double kLockedMinShare2To1 = 0.985;
constexpr double kLockedMinRecurrence = 0.3;
constexpr double kLockedMinMicrovolts = 8;
constexpr double kCycleTolerance = 0.04;  // regular cycles: RR within 4 % of median
constexpr double kFibrillationMinHz = 5.0, kFibrillationMaxHz = 9.0;
constexpr double kFibrillationMaxOrganisation = 0.6;
constexpr double kFibrillationMinBandShare = 0.45;
constexpr double kFibrillationMinMicrovolts = 10;
CAtrialActivity MeasureAtrialActivity(const CAtrialInput& in);

// --- Text lines ----------------------------------------------------------------------------

// Writes the statements as text result lines of kTextLineBytes (82) bytes: kind letter, a
// blank, the text (at most 79 bytes) and its terminating zero. An R line "---" separates the
// rhythm statements from the rest; the closing note (kUnconfirmed, kind Z) ends the list.
// text(number) returns the 8-bit text of a statement in the report's language (empty: the
// statement is written with its code instead). Writes from line firstLine on, at most up to
// line maxLines - 1; returns the index of the next free line.
int WriteStatementLines(const CInterpretation& result, const std::function<std::string(int)>& text,
                        uint8_t* lines, int firstLine, int maxLines);
constexpr int kInterpLineBytes = 82;
constexpr int kInterpLineTextBytes = kInterpLineBytes - 3;

// --- Paediatric norms -----------------------------------------------------------------------

// 2nd and 98th percentiles of one age group (durations ms, amplitudes microvolts, axis degrees).
struct CPaediatricNorm {
    int m_nFromDays, m_nToDays;                          // age group [from, to)
    int m_nRateLow, m_nRateHigh;                         // heart rate, per minute
    int m_nAxisLow, m_nAxisHigh;                         // QRS frontal axis
    int m_nPRLow, m_nPRHigh;                             // PR interval
    int m_nQrsHigh;                                      // QRS duration, 98th percentile
    int m_nRV1High, m_nSV1High, m_nRV6High, m_nSV6High;  // 98th percentiles
};
// The age groups of the compiled table, youngest first.
const std::vector<CPaediatricNorm>& PaediatricNorms();
// The norms for an age (years, and days when known); false for adults (16 years and over) or
// an unknown age. An infant known only as "0 years" gets the widest limits of the first year.
bool PaediatricNormFor(int ageYears, int ageDays, CPaediatricNorm* pNorm);
// The inner percentiles low-high (5-95 or 25-75) of the same age groups, derived from the
// 2nd-98th percentile ranges assuming a normal distribution: centre the middle of the range,
// standard deviation its width / (2 x 2.0537), then centre -/+ z x deviation (z 1.6449 for
// 5-95, 0.6745 for 25-75), rounded half up. Heart rate, QRS axis and PR only; the values
// published as a 98th percentile alone (QRS duration, V1/V6 voltages) stay kNormNotSet.
// Empty for other percentile pairs. scripts/make-analysis-files writes the same values.
constexpr int kNormNotSet = 29999;
std::vector<CPaediatricNorm> DerivedPaediatricNorms(int lowPercentile, int highPercentile);

// --- Statement text files -------------------------------------------------------------------

// One language's statement texts, read from analysis/statements/<language>.txt (UTF-8):
//   # comment
//   100 SR "Sinus rhythm"
// number, code, text in double quotes (\" and \\ escaped). Returns 1 on success; 0 and a
// message naming the line on a malformed file.
struct CStatementText {
    int m_nNumber = 0;
    std::string m_code;
    std::string m_text;  // UTF-8
};
int ParseStatementTexts(const std::string& content, std::vector<CStatementText>* pTexts,
                        std::string* pError);

}  // namespace quorvi_analysis
