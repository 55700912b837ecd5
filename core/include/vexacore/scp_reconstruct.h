// Rebuilding the ECG from the high-compression forms of SCP-ECG rhythm data: reference-beat
// subtraction (the residual plus the reference beat of section 5 over each beat's subtraction
// zone of section 4) and bimodal compression (the residual kept at full rate inside the protected
// zones of section 4 and decimated outside them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexacore {

// One QRS complex of section 4. Sample numbers count from 1 at the rhythm's full rate.
struct ScpBeat {
    uint16_t type = 0;      // reference beats are subtracted from complexes of type 0
    uint32_t start = 0;     // first sample of the subtraction zone
    uint32_t fiducial = 0;  // the complex's fiducial sample
    uint32_t end = 0;       // last sample of the subtraction zone
};

// A protected zone of section 4: samples kept at full rate by bimodal compression.
struct ScpZone {
    uint32_t start = 0;
    uint32_t end = 0;
};

// What sections 3 and 4 say about the rhythm data.
struct ScpLeadLayout {
    bool bReferenceBeatSubtraction = false;
    int samples = 0;                    // per lead, at full rate
    std::vector<uint32_t> firstSample;  // per lead position
    uint16_t referenceDurationMs = 0;
    uint16_t fiducial = 0;  // sample number of the fiducial in the reference beat
    std::vector<ScpBeat> beats;
    std::vector<ScpZone> protectedZones;
};

// Section 5, decoded: per lead position, samples in units of the multiplier.
struct ScpReferenceBeats {
    uint16_t multiplier = 0;  // nV
    uint16_t interval = 0;    // us
    std::vector<std::vector<int16_t>> leads;
};

// Section 6, decoded: per lead position, the stored values in units of the multiplier.
struct ScpRhythm {
    uint16_t multiplier = 0;
    uint16_t interval = 0;
    bool bimodal = false;
    std::vector<std::vector<int16_t>> leads;
};

// The rebuilt ECG: per lead position, samples at the full rate in units of the multiplier.
struct ScpReconstruction {
    int32_t multiplier = 0;
    int32_t interval = 0;
    std::vector<std::vector<int16_t>> leads;
};

// Undoes first (mode 1) or second (mode 2) differences in place; mode 0 leaves the values.
void UndoDifferences(int16_t* values, int count, int mode);

// 1 when rebuilt; 0 with the reason (naming the field) when the sections do not fit together.
int ReconstructScpRhythm(const ScpLeadLayout& layout, const ScpReferenceBeats& refBeats,
                         const ScpRhythm& rhythm, ScpReconstruction* out, std::string* why);

}  // namespace vexacore
