// The stages of the analysis, each its own unit (docs/analysis.md describes the methods):
//   1. conditioning.cpp  lead derivation, pacemaker spike removal, baseline removal, mains check
//   2. qrs_detect.cpp    multi-lead QRS detection on the spatial velocity
//   3. beats.cpp         beat typing and the median representative beat
//   4. delineate.cpp     global wave limits, intervals, QTc, frontal axes
//   5. measure.cpp       per-lead wave measurements
//   6. output.cpp        the measurement vector, representative cycles and text lines
// Signals are floats in microvolts at 500 samples per second; positions are sample indices.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

// Display positions of the twelve leads.
enum DisplayLead : int {
    kLeadI = 0,
    kLeadII,
    kLeadIII,
    kLeadaVR,
    kLeadaVL,
    kLeadaVF,
    kLeadV1,
    kLeadV2,
    kLeadV3,
    kLeadV4,
    kLeadV5,
    kLeadV6,
};
// The eight independent leads (I, II, V1 ... V6) by display position.
extern const int kIndependentLeads[8];

// Twelve leads in display order.
struct CLeadSet {
    std::array<std::vector<float>, kRepLeads> m_lead;
    int Samples() const { return static_cast<int>(m_lead[0].size()); }
};

// --- Stage 1: conditioning ------------------------------------------------------------------

// Builds the twelve leads from interleaved 8-lead samples (I, II, V1 ... V6 per sample):
// III = II - I, aVR = -(I + II) / 2, aVL = I - II / 2, aVF = II - I / 2.
CLeadSet DeriveLeadSet(const int16_t* interleaved, int samples);

// Replaces the samples around each pacemaker spike (given in samples) by a straight line in
// every lead, so that the spike neither triggers the detector nor enters the averages.
void RemoveSpikes(CLeadSet& leads, const std::vector<int>& spikeSamples);

// Zero-phase baseline removal for detection and typing: a second-order Butterworth high-pass
// at kBaselineCornerHz run forward and backward (no phase shift).
constexpr double kBaselineCornerHz = 0.5;
void RemoveBaseline(std::vector<float>& signal);
// Baseline removal for measurement: a natural cubic spline through the isoelectric level at
// the given knots (samples; the level is the mean of 20 ms around each) is subtracted, so the
// ST segment is left exactly as recorded. Fewer than two knots subtract a constant.
void SubtractSplineBaseline(std::vector<float>& signal, const std::vector<int>& knots);

// Amplitude (microvolts, peak) of the mains component of 50 and of 60 Hz in a lead.
struct CMainsLevel {
    double m_d50 = 0, m_d60 = 0;
};
CMainsLevel MeasureMains(const std::vector<float>& signal);
// The mains check: too much noise when kMainsLeadsLimit or more of the eight independent
// leads carry a mains component above kMainsLimitMicrovolts. Returns the largest amplitude.
constexpr double kMainsLimitMicrovolts = 100.0;
constexpr int kMainsLeadsLimit = 3;
bool MainsTooHigh(const CLeadSet& leads, double* pLargest);

// Leads that carry no signal: a recorded lead whose samples stay within kFlatLeadMicrovolts
// over the whole record was not recorded (a file that holds only the limb leads) or its
// electrode was off; the leads derived from a flat I or II are flat with it. A flat lead is
// not measured: its wave measurements are not available and the interpretation does not judge
// it (a missing chest lead is no low voltage).
constexpr double kFlatLeadMicrovolts = 10.0;
std::array<bool, kRepLeads> FlatLeads(const CLeadSet& leads);

// --- Stage 2: QRS detection -----------------------------------------------------------------

// The spatial velocity: the length of the 8-lead derivative vector of the leads smoothed over
// `smoothing` samples and, when highPass > 1, less their mean over highPass samples.
std::vector<float> SpatialVelocity(const CLeadSet& leads, int smoothing, int highPass = 0);

// Detected complexes: fiducial points (samples), ascending.
std::vector<int> DetectQrs(const CLeadSet& leads);
constexpr int kMinComplexes = 3;

// --- Stage 3: beat typing and representative beats ------------------------------------------

struct CBeat {
    int m_nFiducial = 0;  // aligned fiducial sample
    int m_nClass = 0;     // 0 dominant morphology, 1 ... others
    bool m_bPremature = false;
    bool m_bAveraged = false;  // entered the representative beat
    // A beat of another shape within kCutBeatMs of the record's start or end: its complex or
    // its neighbourhood is cut by the record, so its shape is not judged (no ectopic beat),
    // except a first beat whole in the record and plainly ventricular (kCutOnsetMs ...).
    bool m_bCut = false;
    // Another shape that comes early: sooner than kVentricularEarly of the dominant beats'
    // median interval, or followed by a pause (its interval below kVentricularPause of the next
    // one). A beat of another shape at its expected time is the dominant beat disturbed (noise,
    // an artefact, the respiration), not a premature ventricular complex.
    bool m_bVentricular = false;
    // No complex at all: a spike, or a deflection in one or two leads alone (kArtefactShare of
    // its energy) while the other leads hold less than kArtefactEnergy of a dominant complex's
    // energy there (an electrode's noise or movement). Such a detection is no beat: it enters
    // neither the rhythm nor the averages.
    bool m_bArtefact = false;
    // How far the QRS onset lies before the fiducial point (samples; the 8-lead slope sum).
    int m_nOnsetBefore = 0;
};
constexpr double kArtefactEnergy = 0.2;
constexpr double kArtefactShare = 0.6;  // of the beat's own energy in the one or two leads
// A spike: this share of the region's slope energy within kSpikeMs.
constexpr double kSpikeShare = 0.8;
constexpr int kSpikeMs = 10;
// Another shape whose fiducial point lies off the complex: the seed's shape found again within
// kFiducialSearchMs of it, at kFiducialMatch or more and a like energy.
constexpr int kFiducialSearchMs = 180;
constexpr double kFiducialMatch = 0.95;
constexpr int kCutBeatMs = 200;
// A first beat of another shape within kCutBeatMs that is still typed (a premature ventricular
// complex): its QRS onset at least kCutOnsetMs into the record and kCutTailMs of the record
// after its fiducial point (the QRS and most of the T wave), its shape below kCutShape of the
// seed's at kCutEnergy of its energy or more, and a pause after it of kCutPause of the expected
// interval.
constexpr int kCutOnsetMs = 40;
constexpr int kCutTailMs = 360;
constexpr double kCutShape = 0.5;
constexpr double kCutEnergy = 1.2;
constexpr double kCutPause = 1.1;
constexpr double kVentricularEarly = 0.9;
constexpr double kVentricularPause = 0.8;
constexpr double kVentricularFarShape = 0.7;
constexpr double kVentricularFarEnergy = 1.5;
struct CBeatTyping {
    std::vector<CBeat> m_beats;
    int m_nDominant = 0;  // beats of the dominant class
    int m_nAveraged = 0;  // beats that built the representative beat
    int m_nPremature = 0;
};
// Normalised 8-lead correlation of the QRS regions of two beats at the best lag (up to
// maxLag samples); *pLag receives the lag of b relative to a.
double BeatCorrelation(const CLeadSet& leads, int a, int b, int maxLag, int* pLag);
CBeatTyping TypeBeats(const CLeadSet& leads, const std::vector<int>& fiducials);
constexpr double kSameMorphology = 0.90;

// Median beat of each lead over the averaged beats: kRepLength samples with the fiducial at
// kRepFiducial.
CLeadSet BuildRepresentative(const CLeadSet& leads, const CBeatTyping& typing);

// --- Stage 4: delineation -------------------------------------------------------------------

constexpr int kNoPoint = -1;
constexpr std::array<int, kRepLeads> NoPoints() {
    std::array<int, kRepLeads> a{};
    a.fill(kNoPoint);
    return a;
}
struct CFiducials {
    int m_nPOn = kNoPoint, m_nPOff = kNoPoint;  // kNoPoint when no P wave is found
    int m_nQrsOn = kNoPoint, m_nQrsOff = kNoPoint, m_nTOff = kNoPoint;
    // The PR interval of the leads that carry the P wave, each from its own P onset to its own
    // QRS onset (samples; their median): the global PR runs from the earliest P onset of any
    // lead to the earliest QRS onset of any lead, often of two different leads.
    int m_nLeadPR = kNoPoint;
    // Each lead's own QRS duration, from its own onset to its own offset (samples; kNoPoint
    // where the lead gave no limits): the global QRS runs from the second earliest onset to the
    // second latest offset of the leads, often of different leads.
    std::array<int, kRepLeads> m_leadQrs = NoPoints();
    // Each lead's own PR (its own P onset to its own QRS onset, samples) where it carries the P
    // wave; kNoPoint elsewhere.
    std::array<int, kRepLeads> m_leadPRs = NoPoints();
};
struct CGlobalMeasures {
    CFiducials m_points;  // samples in the representative beat
    int m_nRR = 0;        // average RR, ms
    int m_nPDuration = kNotAvailable, m_nPR = kNotAvailable, m_nQrsDuration = kNotAvailable;
    int m_nLeadPR = kNotAvailable;  // ms, see CFiducials::m_nLeadPR
    // The third longest of the leads' own QRS durations (CFiducials::m_leadQrs), ms: the QRS
    // as wide as this in at least three leads read one by one.
    int m_nLeadQrs = kNotAvailable;
    int m_nLeadIIPR = kNotAvailable;  // lead II's own PR (CFiducials::m_leadPRs), ms
    int m_nQT = kNotAvailable, m_nQTc = kNotAvailable, m_nQTr = kNotAvailable;
    int m_nPAxis = kNotAvailable, m_nQrsAxis = kNotAvailable, m_nTAxis = kNotAvailable;
};
// Average RR interval in ms over all complexes (their aligned fiducials).
int AverageRR(const std::vector<int>& fiducials);
int AverageRR(const CBeatTyping& typing);
// Wave limits on the representative beats of all leads. rrMs limits the search windows.
CFiducials Delineate(const CLeadSet& rep, int rrMs);
// Intervals, QTc (Bazett: QT / sqrt(RR / 1 s)), QTr and the frontal axes from the limits.
CGlobalMeasures GlobalMeasures(const CLeadSet& rep, const CFiducials& points, int rrMs);
// Frontal axis (degrees, 0 ... 359) of the net areas of leads I and aVF, kNotAvailable when
// both are too small.
int FrontalAxis(double areaI, double areaaVF);

// --- Stage 5: per-lead measurements ---------------------------------------------------------

struct CLeadMeasures {
    // Durations ms, amplitudes microvolts (Q, S, S', T-, P- negative), integrals uV*ms/100.
    int m_nQDur = 0, m_nRDur = 0, m_nSDur = 0, m_nRpDur = 0, m_nSpDur = 0;
    int m_nQAmp = 0, m_nRAmp = 0, m_nSAmp = 0, m_nRpAmp = 0, m_nSpAmp = 0;
    int m_nJAmp = 0, m_nStJ80 = 0, m_nStJ60 = 0;
    int m_nTPlus = 0, m_nTMinus = 0, m_nPPlus = 0, m_nPMinus = 0;
    int m_nQrsIntegral = 0, m_nStTIntegral = 0, m_nPIntegral = 0;
    bool m_bHasP = false, m_bHasT = false;
};
// The ST level is measured this long after the J point (the QRS offset).
constexpr int kStPointMs = 80;
// A QRS wave counts when it reaches kMinWaveMicrovolts and lasts kMinWaveMs.
constexpr int kMinWaveMicrovolts = 20;
constexpr int kMinWaveMs = 6;
CLeadMeasures MeasureLead(const std::vector<float>& beat, const CFiducials& points);

// --- The whole pipeline ---------------------------------------------------------------------

struct CPipelineResult {
    int m_nResult = kResultOk;
    std::vector<int> m_fiducials;  // detected complexes (samples of the 10 s)
    CBeatTyping m_typing;
    CLeadSet m_rep;          // representative beats (microvolts, PR level at 0)
    CLeadSet m_conditioned;  // the leads the representative beats were built from
    CGlobalMeasures m_global;
    std::array<CLeadMeasures, kRepLeads> m_leads;
    double m_dMains = 0;
    int m_nSpikes = 0;
    std::array<bool, kRepLeads> m_bFlat{};  // leads without signal (FlatLeads), not measured
};
// Runs stages 1-5 on the 8 interleaved recorded leads. spikeMs: pacemaker spike times in ms;
// spikeCount: the count the recorder reported (may exceed the listed times).
CPipelineResult RunPipeline(const int16_t* interleaved, int samples,
                            const std::vector<int>& spikeMs, int spikeCount);

// --- Stage 6: outputs -----------------------------------------------------------------------
void WriteMeasurementVector(const CPipelineResult& result, int16_t* vector);
void WriteRepresentative(const CPipelineResult& result, uint8_t* buffer);
// The text lines: the title (kind A), then the interpretation's statements in the table's
// language (interpretation may be null: no statements).
void WriteTextLines(const CPipelineResult& result, const CInterpretation* interpretation,
                    const int16_t* textTable, int language, uint8_t* text);

// --- Stage 7: interpretation ----------------------------------------------------------------
// The interpretation's input from the measured result (the P wave of each beat is searched
// here, on leads II and V1).
CInterpretationInput InterpretationInputFrom(const CPipelineResult& result,
                                             const std::vector<int>& spikeMs, int ageYears,
                                             ESex sex);

// Mean of x[a..b], clipped to the signal; 0 for an empty range.
float MeanOf(const std::vector<float>& x, int a, int b);
// Median of a small set (the vector is reordered).
float Median(std::vector<float>& values);

}  // namespace quorvi_analysis
