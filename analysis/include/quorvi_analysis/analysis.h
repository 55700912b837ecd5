// The ECG analysis core: takes 10 seconds of eight recorded leads (I, II, V1 ... V6, microvolts,
// 500 samples per second) with the pacemaker block and the control values, and returns the
// result code, the measurement vector, the representative cycles and the text lines.
//
// The core depends on nothing of the program: the caller hands it plain buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvi_analysis {

// --- Sizes of the exchanged buffers (frozen: the program's interface records use them) -------
constexpr int kInputSamples = 5000;  // per lead, 10 s at 500 per second
constexpr int kInputLeads = 8;       // I, II, V1 ... V6
constexpr int kSampleRate = 500;
constexpr int kSampleMs = 2;  // one sample is 2 ms
constexpr int kHeaderBytes = 1024;
constexpr int kPaceValues = 92;
constexpr int kControlValues = 20;
constexpr int kTextTableValues = 17251;
constexpr int kNormBytes = 2004;
constexpr int kTextLines = 126;
constexpr int kTextLineBytes = 82;
constexpr int kTextResultBytes = kTextLines * kTextLineBytes;  // 10332
constexpr int kMeasurementValues = 1419;
constexpr int kRepInfoBytes = 3280;
constexpr int kRepLength = 500;  // samples per lead of a representative cycle
constexpr int kRepLeads = 12;
constexpr int kRepSamplesOffset = kRepInfoBytes + 2;
constexpr int kRepresentativeBytes = kRepSamplesOffset + kRepLength * kRepLeads * 2;  // 51288

// The representative cycle's fiducial point (the QRS) lies at this sample in every lead.
constexpr int kRepFiducial = 200;

// --- Pacemaker block ------------------------------------------------------------------------
constexpr int kPaceMode = 0;    // 1 no spikes, 2 spikes
constexpr int kPaceCount = 1;   // spike count (may exceed the 40 times listed)
constexpr int kPaceTimes = 9;   // [9 ... 48] spike times in ms
constexpr int kPaceFlags = 49;  // [49 ... 88] 1 for each listed spike
constexpr int kPaceMaxListed = 40;

// --- Control block --------------------------------------------------------------------------
constexpr int kControlLanguage = 2;
constexpr int kControlNormSelector = 7;

// --- Result codes ---------------------------------------------------------------------------
constexpr int kResultOk = 0;
constexpr int kResultTooManySpikes = 100;  // more than kMaxSpikes pacemaker spikes
constexpr int kResultTooFewComplexes = 110;
constexpr int kResultMainsNoise = 120;
constexpr int kResultTypingFailed = 300;
constexpr int kResultAveragingFailed = 500;
constexpr int kResultFiducialsFailed = 600;
constexpr int kResultMeasurementFailed = 700;
constexpr int kResultNoAge = 1000;
constexpr int kMaxSpikes = 30;

// --- Measurement vector ---------------------------------------------------------------------
// Values 30 ... 49 hold the start index of the result sections 1 ... 20. A value that is not
// available is kNotAvailable (global) or kNotMeasuredLead (per lead).
constexpr int kSectionIndexTable = 30;
constexpr int16_t kNotAvailable = 29999;
constexpr int16_t kNotMeasuredLead = 19999;

// Start of section s (1-20) in a vector written by the core, or -1 when the index is unusable.
int SectionStart(const int16_t* vector, int section);

// Places inside the sections (lead p is the display position 0-11: I, II, III, aVR, aVL, aVF,
// V1 ... V6). docs/analysis-files.md lists every value.
namespace meas {
// Section 1: rhythm and corrected QT.
constexpr int kS1HeartRate = 0, kS1QrsCount = 1, kS1DominantCount = 2, kS1PrematureCount = 3,
              kS1MainsMicrovolts = 5, kS1SpikeCount = 6, kS1MinRR = 70, kS1MaxRR = 71,
              kS1AverageRR = 72, kS1QTc = 65, kS1QTr = 58;
// Section 3: fiducials within the representative cycle (samples) and the global intervals (ms).
constexpr int kS3POn = 0, kS3POff = 1, kS3QrsOn = 2, kS3QrsOff = 3, kS3TOff = 4, kS3Fiducial = 5,
              kS3PDuration = 15, kS3PR = 16, kS3QT = 18, kS3QrsDuration = 20;
// Section 5: QRS waves.
constexpr int kS5RpDuration = 0, kS5RpAmplitude = 12, kS5QDuration = 24, kS5QAmplitude = 36,
              kS5RDuration = 48, kS5RAmplitude = 60, kS5SpDuration = 72, kS5SDuration = 84,
              kS5SAmplitude = 96, kS5QrsIntegral = 108, kS5SpAmplitude = 120, kS5JAmplitude = 132;
// Section 11: ST.
constexpr int kS11StJ80 = 0, kS11StJ60 = 12;
// Section 14: frontal axes.
constexpr int kS14PAxis = 0, kS14QrsAxis = 3, kS14TAxis = 9;
// Section 15: T wave.
constexpr int kS15TPlus = 72, kS15TMinus = 96, kS15StTIntegral = 120;
// Section 16: P wave.
constexpr int kS16PPlus = 12, kS16PMinus = 36, kS16PIntegral = 84;
}  // namespace meas

// --- Representative cycles' information block (byte offsets) --------------------------------
constexpr int kRepInfoMultiplier = 264;  // int16, nanovolts per unit
constexpr int kRepInfoInterval = 266;    // int16, microseconds
constexpr int kRepInfoLength = 268;      // int16, samples per lead
constexpr int kRepInfoFiducial = 270;    // int16, sample of the fiducial point
constexpr int kRepInfoLeadCodes = 282;   // 12 bytes, SCP lead codes of the interleaved leads

// SCP lead codes of the display positions, the order of the interleaved leads.
extern const uint8_t kDisplayLeadCodes[kRepLeads];
extern const char* const kDisplayLeadNames[kRepLeads];

// --- The call -------------------------------------------------------------------------------

// What the core is given. All pointers refer to the caller's buffers of the sizes above.
struct CAnalysisInput {
    const uint8_t* pHeader = nullptr;     // kHeaderBytes (age and sex are read from it)
    const int16_t* pSamples = nullptr;    // kInputSamples x kInputLeads, interleaved, microvolts
    const int16_t* pPace = nullptr;       // kPaceValues
    const int32_t* pControl = nullptr;    // kControlValues
    const int16_t* pTextTable = nullptr;  // kTextTableValues (may be null: no text lines)
    const uint8_t* pNorms = nullptr;      // kNormBytes (may be null)
};

// Where the core writes. Any pointer may be null: that output is then not produced.
struct CAnalysisOutput {
    uint8_t* pText = nullptr;            // kTextResultBytes
    int16_t* pMeasurements = nullptr;    // kMeasurementValues
    uint8_t* pRepresentative = nullptr;  // kRepresentativeBytes
};

// Runs the whole analysis. Returns the result code (kResultOk on success). Never throws; the
// outputs are always written in full (with marks where a value is not available), also on
// failure.
int AnalyseEcg(const CAnalysisInput& input, const CAnalysisOutput& output);

// The program version written into the text result.
const char* AnalysisVersion();

}  // namespace quorvi_analysis
