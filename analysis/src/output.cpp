// Stage 6: the three outputs in the forms the program reads (docs/analysis-files.md).
#include <algorithm>
#include <cstring>
#include <vector>

#include "quorvi_analysis/pipeline.h"
#include "quorvi_analysis/text_table.h"

namespace quorvi_analysis {

namespace {

// Section sizes in values; section s starts where s - 1 ends, after the index table.
constexpr int kSectionSize[20] = {80, 10, 30, 10, 144, 10, 10, 10, 10, 10,
                                  24, 10, 10, 12, 144, 96, 10, 10, 10, 10};
// Summing the sizes before a section gives its place: section 2 starts at 50 + 80 = 130, section 3
// at 140 and section 5 at 180. Changing one size moves each section after it.
constexpr int kFirstSection = 50;

// Saturates instead of wrapping: 40000 is stored as 32767, where a bare cast would turn it into a
// negative number.
int16_t Clamp16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Writes the low byte first whatever the byte order of the host. Going through an unsigned value
// keeps the bit pattern of negatives, so -2 becomes the bytes FE FF.
void Put16(uint8_t* p, int v) {
    const uint16_t u = static_cast<uint16_t>(Clamp16(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

// Reads the start back from the index table inside the vector, so WriteMeasurementVector must have
// filled it first. Sections count from 1; a null vector, a section outside 1 to 20 or a stored
// start out of range gives -1.
int SectionStart(const int16_t* vector, int section) {
    if (vector == nullptr || section < 1 || section > 20) {
        return -1;
    }
    const int start = vector[kSectionIndexTable + section - 1];
    return start >= kFirstSection && start < kMeasurementValues ? start : -1;
}

void WriteMeasurementVector(const CPipelineResult& r, int16_t* vector) {
    std::fill(vector, vector + kMeasurementValues, kNotAvailable);
    int start = kFirstSection;
    // One element more than there are sections, so that section numbers 1 to 20 index it directly.
    int s[21] = {};
    for (int k = 0; k < 20; ++k) {
        vector[kSectionIndexTable + k] = static_cast<int16_t>(start);
        s[k + 1] = start;
        start += kSectionSize[k];
    }
    // Clears only the values ahead of the index table; the result code goes into value 0
    // afterwards, or this loop would erase it.
    for (int k = 0; k < kSectionIndexTable; ++k) {
        vector[k] = 0;
    }
    vector[0] = static_cast<int16_t>(r.m_nResult);
    // Per-lead sections start as "not measured".
    for (int sec : {5, 11, 15, 16}) {
        std::fill(vector + s[sec], vector + s[sec] + kSectionSize[sec - 1], kNotMeasuredLead);
    }
    // The index counts from 0 within the section and must stay below the section's size, or the
    // value lands in the next section.
    auto set = [&](int sec, int index, int value) { vector[s[sec] + index] = Clamp16(value); };
    // The complexes: the detections less the typing's artefacts (spikes, one lead's noise).
    std::vector<int> complexes;
    for (size_t k = 0; k < r.m_fiducials.size(); ++k) {
        // A run that stopped before typing has no typed beats, so each detection is then counted.
        // Otherwise beat k of the typing must belong to fiducial k.
        if (k >= r.m_typing.m_beats.size() || !r.m_typing.m_beats[k].m_bArtefact) {
            complexes.push_back(r.m_fiducials[k]);
        }
    }
    set(1, meas::kS1QrsCount, static_cast<int>(complexes.size()));
    set(1, meas::kS1SpikeCount, r.m_nSpikes);
    set(1, meas::kS1MainsMicrovolts, static_cast<int>(r.m_dMains + 0.5));
    // After a failure only the counts and the mains level are reported; the other measurements
    // keep their fill values.
    if (r.m_nResult != kResultOk) {
        return;
    }
    const CGlobalMeasures& g = r.m_global;
    set(1, meas::kS1AverageRR, g.m_nRR);
    set(1, meas::kS1HeartRate, g.m_nRR > 0 ? (60000 + g.m_nRR / 2) / g.m_nRR : kNotAvailable);
    set(1, meas::kS1DominantCount, r.m_typing.m_nDominant);
    set(1, meas::kS1PrematureCount, r.m_typing.m_nPremature);
    // The first interval seeds the minimum, since a start at 0 would always win. With fewer than
    // two complexes both stay 0.
    int minRR = 0, maxRR = 0;
    for (size_t k = 1; k < complexes.size(); ++k) {
        const int rr = (complexes[k] - complexes[k - 1]) * kSampleMs;
        minRR = k == 1 ? rr : std::min(minRR, rr);
        maxRR = std::max(maxRR, rr);
    }
    set(1, meas::kS1MinRR, minRR);
    set(1, meas::kS1MaxRR, maxRR);
    set(1, meas::kS1QTc, g.m_nQTc);
    set(1, meas::kS1QTr, g.m_nQTr);

    const CFiducials& p = g.m_points;
    // Translates the pipeline's mark for a missing point into the one the vector uses.
    auto point = [](int v) { return v == kNoPoint ? static_cast<int>(kNotAvailable) : v; };
    set(3, meas::kS3POn, point(p.m_nPOn));
    set(3, meas::kS3POff, point(p.m_nPOff));
    set(3, meas::kS3QrsOn, point(p.m_nQrsOn));
    set(3, meas::kS3QrsOff, point(p.m_nQrsOff));
    set(3, meas::kS3TOff, point(p.m_nTOff));
    set(3, meas::kS3Fiducial, kRepFiducial);
    set(3, meas::kS3PDuration, g.m_nPDuration);
    set(3, meas::kS3PR, g.m_nPR);
    set(3, meas::kS3QrsDuration, g.m_nQrsDuration);
    set(3, meas::kS3QT, g.m_nQT);

    set(14, meas::kS14PAxis, g.m_nPAxis);
    set(14, meas::kS14QrsAxis, g.m_nQrsAxis);
    set(14, meas::kS14TAxis, g.m_nTAxis);

    // Each per-lead constant is the place of lead 0, and l steps from there through the leads.
    for (int l = 0; l < kRepLeads; ++l) {
        if (r.m_bFlat[l]) {
            continue;  // a lead without signal: its measurements stay not available
        }
        const CLeadMeasures& m = r.m_leads[l];
        set(5, meas::kS5QDuration + l, m.m_nQDur);
        set(5, meas::kS5QAmplitude + l, m.m_nQAmp);
        set(5, meas::kS5RDuration + l, m.m_nRDur);
        set(5, meas::kS5RAmplitude + l, m.m_nRAmp);
        set(5, meas::kS5SDuration + l, m.m_nSDur);
        set(5, meas::kS5SAmplitude + l, m.m_nSAmp);
        set(5, meas::kS5RpDuration + l, m.m_nRpDur);
        set(5, meas::kS5RpAmplitude + l, m.m_nRpAmp);
        set(5, meas::kS5SpDuration + l, m.m_nSpDur);
        set(5, meas::kS5SpAmplitude + l, m.m_nSpAmp);
        set(5, meas::kS5JAmplitude + l, m.m_nJAmp);
        set(5, meas::kS5QrsIntegral + l, m.m_nQrsIntegral);
        set(11, meas::kS11StJ80 + l, m.m_nStJ80);
        set(11, meas::kS11StJ60 + l, m.m_nStJ60);
        // Without a T wave the fields hold no measurement; skipping them keeps the "not measured"
        // mark, which a reader can tell from a true amplitude of 0. The P wave is handled alike.
        if (m.m_bHasT) {
            set(15, meas::kS15TPlus + l, m.m_nTPlus);
            set(15, meas::kS15TMinus + l, m.m_nTMinus);
            set(15, meas::kS15StTIntegral + l, m.m_nStTIntegral);
        }
        if (m.m_bHasP) {
            set(16, meas::kS16PPlus + l, m.m_nPPlus);
            set(16, meas::kS16PMinus + l, m.m_nPMinus);
            set(16, meas::kS16PIntegral + l, m.m_nPIntegral);
        }
    }
}

// The header fields are written even when the analysis failed; the samples then stay zero.
void WriteRepresentative(const CPipelineResult& r, uint8_t* buffer) {
    std::memset(buffer, 0, kRepresentativeBytes);
    Put16(buffer + kRepInfoMultiplier, 1000);  // the samples are microvolts
    Put16(buffer + kRepInfoInterval, 1000000 / kSampleRate);
    Put16(buffer + kRepInfoLength, kRepLength);
    Put16(buffer + kRepInfoFiducial, kRepFiducial);
    std::memcpy(buffer + kRepInfoLeadCodes, kDisplayLeadCodes, kRepLeads);
    if (r.m_nResult != kResultOk || r.m_rep.Samples() != kRepLength) {
        return;
    }
    uint8_t* out = buffer + kRepSamplesOffset;
    // Samples are interleaved: all leads of one instant, then the next instant. Sample k of lead l
    // is value k * kRepLeads + l.
    for (int k = 0; k < kRepLength; ++k) {
        for (int l = 0; l < kRepLeads; ++l) {
            const float v = r.m_rep.m_lead[l][k];
            // The cast truncates toward zero, so the half is added away from zero: -3.6 becomes
            // -4.1 and then -4.
            Put16(out, static_cast<int>(v >= 0 ? v + 0.5f : v - 0.5f));
            out += 2;
        }
    }
}

void WriteTextLines(const CPipelineResult& r, const CInterpretation* interpretation,
                    const int16_t* textTable, int language, uint8_t* text) {
    std::memset(text, 0, kTextResultBytes);
    (void)r;
    (void)language;
    const CTextTable table(textTable, kTextTableValues);
    std::string title = table.Text(kTextTitle);
    if (title.empty()) {
        title = "ECG analysis";
    }
    title += " ";
    title += AnalysisVersion();
    // Two bytes go to the kind and the space, and one stays zero from the memset to end the line;
    // a longer title is cut.
    const size_t len = std::min<size_t>(title.size(), kTextLineBytes - 3);
    text[0] = static_cast<uint8_t>(kind::kTitle);
    text[1] = ' ';
    std::memcpy(text + 2, title.data(), len);
    if (interpretation != nullptr) {
        WriteStatementLines(
            *interpretation, [&table](int number) { return table.Text(number); }, text, 1,
            kTextLines);
    }
}

}  // namespace quorvi_analysis
