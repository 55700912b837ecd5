// Conversion of the analysis results into the SCP-side record.
#include "records/analysis_converters.h"

#include <cstring>
#include <ctime>

#include "quorvi_analysis/analysis.h"
#include "records/analysis_interface.h"
#include "vexacore/byte_io.h"

namespace qa = quorvi_analysis;

namespace {

// The values that stand for "no measurement". Test for them before any arithmetic, since a scaled
// or shifted mark is no longer recognised.
bool IsMark(int v) {
    return v == 29999 || v == 29998 || v == 19999;
}

// Value `index` of a section, or the mark 29999 when the section or the place lies outside
// the vector.
int Value(const int16_t* vector, const hes_section_data (&sections)[20], int section, int index) {
    // Sections count from 1, the array from 0. The bound below is that of the whole vector, not of
    // the section, whose length is not known here.
    const hes_section_data& s = sections[section - 1];
    if (s.pValues == nullptr || index < 0 ||
        (s.pValues - vector) + index >= qa::kMeasurementValues) {
        return qa::kNotAvailable;
    }
    return s.pValues[index];
}

// Brings axes above 180 degrees into the signed form: 270 becomes -90, while 180 stays.
int Axis(int v) {
    return !IsMark(v) && v > 180 ? v - 360 : v;
}

// Samples of the representative beat to milliseconds; marks stay marks.
int16_t SamplesToMs(int v) {
    return static_cast<int16_t>(IsMark(v) ? v : v * qa::kSampleMs);
}

}  // namespace

// The descriptors point into the vector and own nothing, so it must outlive them. A null vector
// still yields numbered descriptors, with null pValues.
void SetHesSections(const int16_t* vector, hes_section_data (&sections)[20]) {
    for (int s = 1; s <= 20; ++s) {
        sections[s - 1] = hes_section_data{};
        sections[s - 1].nSection = static_cast<int16_t>(s);
        if (vector == nullptr) {
            continue;
        }
        // Each table entry is an offset from the start of the vector. One that points before the
        // end of the table itself, such as 0, counts as no section.
        const int start = vector[qa::kSectionIndexTable + s - 1];
        if (start >= qa::kSectionIndexTable + 20 && start < qa::kMeasurementValues) {
            sections[s - 1].pValues = vector + start;
        }
    }
}

int SetAnalysisTextFrom(const uint8_t* text, vexacore::ecg_scp_data* scp) {
    if (text == nullptr || scp == nullptr) {
        return 1;
    }
    vexacore::textual_diagnostic& d = scp->statements;
    for (int line = 0; line < qa::kTextLines; ++line) {
        // A line has its kind in byte 0 and its text from byte 2 on.
        const uint8_t* p = text + line * qa::kTextLineBytes;
        const char kind = static_cast<char>(p[0]);
        // strchr also finds the terminating zero of its string, so a kind of 0 needs a test of its
        // own.
        if (std::strchr("BFHQRSTZ", kind) == nullptr || kind == 0) {
            continue;
        }
        const char* body = reinterpret_cast<const char*>(p + 2);
        // Text that fills all 80 places has no terminator, hence the bounded length.
        const size_t len = strnlen(body, qa::kTextLineBytes - 2);
        if (len == 0 || (kind == 'R' && len >= 3 && std::strncmp(body, "---", 3) == 0)) {
            continue;
        }
        vexacore::statement_field f;
        // The size before the append is the number, so it continues after statements already in
        // the record. One call adds at most 126, which keeps a list that started empty within the
        // 8-bit sequence and count.
        f.sequence = static_cast<uint8_t>(d.statements.size());
        f.text.assign(body, len);
        d.statements.push_back(std::move(f));
    }
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.month = static_cast<uint8_t>(t.tm_mon + 1);
    d.day = static_cast<uint8_t>(t.tm_mday);
    d.hour = static_cast<uint8_t>(t.tm_hour);
    d.minute = static_cast<uint8_t>(t.tm_min);
    d.second = static_cast<uint8_t>(t.tm_sec);
    d.count = static_cast<uint8_t>(d.statements.size());
    return 1;
}

int SetAnalysisText(const CHesAnalysis& analysis, vexacore::ecg_scp_data* scp) {
    return SetAnalysisTextFrom(analysis.m_pAnaTextResult, scp);
}

// Rebuilds both tables from scratch, so a repeated call does not accumulate entries. Marks are
// kept in the global measurements but become 0 in the lead records.
int SetMeasurementTableFrom(const int16_t* vector, vexacore::ecg_scp_data* scp) {
    if (vector == nullptr || scp == nullptr) {
        return 0;
    }
    hes_section_data sections[20];
    SetHesSections(vector, sections);
    auto v = [&](int section, int index) { return Value(vector, sections, section, index); };

    vexacore::section7& g = scp->globalMeasurements;
    g.averageRR = static_cast<uint16_t>(v(1, qa::meas::kS1AverageRR));
    g.averagePP = 0;
    g.qrs.clear();
    vexacore::qrsMeasurement q;
    q.pDuration = static_cast<int16_t>(v(3, qa::meas::kS3PDuration));
    q.prInterval = static_cast<int16_t>(v(3, qa::meas::kS3PR));
    q.qrsDuration = static_cast<int16_t>(v(3, qa::meas::kS3QrsDuration));
    q.qtInterval = static_cast<int16_t>(v(3, qa::meas::kS3QT));
    // The vector holds these wave limits as sample positions, unlike the durations and intervals
    // above, which are taken over unscaled.
    q.pOnset = SamplesToMs(v(3, qa::meas::kS3POn));
    q.pOffset = SamplesToMs(v(3, qa::meas::kS3POff));
    q.qrsOnset = SamplesToMs(v(3, qa::meas::kS3QrsOn));
    q.qrsOffset = SamplesToMs(v(3, qa::meas::kS3QrsOff));
    q.tOffset = SamplesToMs(v(3, qa::meas::kS3TOff));
    q.pAxis = static_cast<int16_t>(Axis(v(14, qa::meas::kS14PAxis)));
    q.qrsAxis = static_cast<int16_t>(Axis(v(14, qa::meas::kS14QrsAxis)));
    q.tAxis = static_cast<int16_t>(Axis(v(14, qa::meas::kS14TAxis)));
    g.qrs.push_back(q);
    g.qrsCount = 1;
    g.QTc = static_cast<uint16_t>(v(1, qa::meas::kS1QTc));
    g.QTr = static_cast<uint16_t>(v(1, qa::meas::kS1QTr));

    vexacore::lead_measurement_table& t = scp->leadMeasurements;
    t.fields.clear();
    for (int p = 0; p < qa::kRepLeads; ++p) {
        vexacore::measurement_field f(-p);
        // 53 values of two bytes; the last one filled below is values[52].
        f.byteLength = 106;
        for (int16_t& x : f.values) {
            x = 0;
        }
        // Within a section each quantity is a row with one value per lead, so p picks the lead
        // from the row's start.
        f.values[4] = static_cast<int16_t>(v(5, qa::meas::kS5QDuration + p));
        f.values[5] = static_cast<int16_t>(v(5, qa::meas::kS5RDuration + p));
        f.values[6] = static_cast<int16_t>(v(5, qa::meas::kS5SDuration + p));
        f.values[9] = static_cast<int16_t>(v(5, qa::meas::kS5QAmplitude + p));
        f.values[10] = static_cast<int16_t>(v(5, qa::meas::kS5RAmplitude + p));
        f.values[11] = static_cast<int16_t>(v(5, qa::meas::kS5SAmplitude + p));
        f.values[15] = static_cast<int16_t>(v(16, qa::meas::kS16PPlus + p));
        f.values[16] = static_cast<int16_t>(v(16, qa::meas::kS16PMinus + p));
        f.values[17] = static_cast<int16_t>(v(15, qa::meas::kS15TPlus + p));
        f.values[18] = static_cast<int16_t>(v(15, qa::meas::kS15TMinus + p));
        f.values[28] = static_cast<int16_t>(v(11, qa::meas::kS11StJ80 + p));
        f.values[50] = static_cast<int16_t>(v(5, qa::meas::kS5QrsIntegral + p));
        f.values[51] = static_cast<int16_t>(v(15, qa::meas::kS15StTIntegral + p));
        f.values[52] = static_cast<int16_t>(v(16, qa::meas::kS16PIntegral + p));
        // A 0 in a lead record can therefore mean either a measured zero or no measurement.
        for (int16_t& x : f.values) {
            if (IsMark(x)) {
                x = 0;
            }
        }
        t.fields.push_back(f);
    }
    t.count = static_cast<uint8_t>(t.fields.size());
    return 1;
}

int SetMeasurementTable(const CHesAnalysis& analysis, vexacore::ecg_scp_data* scp) {
    return SetMeasurementTableFrom(analysis.m_pMeasurementVector, scp);
}

// The channels end up pointing into refBuffer, so the buffer must live as long as the group's
// samples are used.
int SetRepresentativeData(CHesAnalysis& analysis, int16_t* refBuffer, int refCapacity,
                          vexacore::sig_lead_group* anaGroup, vexacore::ecg_scp_data* scp) {
    const uint8_t* rep = analysis.m_pRepresentative;
    if (rep == nullptr || refBuffer == nullptr || anaGroup == nullptr || scp == nullptr) {
        return 0;
    }
    for (int c = 0; c < 12; ++c) {
        if (anaGroup->leads[c] == nullptr) {
            return 0;
        }
    }
    std::memcpy(analysis.m_repInfo, rep, sizeof analysis.m_repInfo);
    auto le16 = [&](int at) { return vexacore::LoadI16(rep + at); };
    const int multiplier = le16(qa::kRepInfoMultiplier);
    const int interval = le16(qa::kRepInfoInterval);
    int perLead = le16(qa::kRepInfoLength);
    // The samples area holds 500 per lead; a larger count in the block is not trusted.
    if (perLead <= 0 || perLead > qa::kRepLength) {
        perLead = qa::kRepLength;
    }
    // At the full length this asks for 500 * 12 = 6000 values. On refusal m_repInfo is already
    // updated, while refBuffer, the group and scp are untouched.
    if (refCapacity < perLead * qa::kRepLeads) {
        return 0;
    }
    const uint8_t* samples = rep + qa::kRepSamplesOffset;
    for (int k = 0; k < perLead; ++k) {
        for (int l = 0; l < qa::kRepLeads; ++l) {
            // The source holds the twelve leads of one sample side by side. With 500 per lead,
            // sample 2 of lead 3 is value 2 * 12 + 3 = 27, at byte 54, and goes to
            // refBuffer[1502].
            const int at = 2 * (k * qa::kRepLeads + l);
            refBuffer[l * perLead + k] = vexacore::LoadI16(samples + at);
        }
    }
    scp->refBeatMultiplier = static_cast<uint16_t>(multiplier);
    scp->refBeatInterval = static_cast<uint16_t>(interval);
    // An interval of 2000 gives a rate of 500; zero or a negative interval gives 0 instead of a
    // division by zero.
    scp->refBeatRate = interval > 0 ? 1000000 / interval : 0;
    scp->refBeatLength = perLead;

    // Same order as kChannelLeadCode and the group's leads, because one channel index serves all
    // three.
    static const char* const kChannelNames[12] = {"I",  "II", "V1",  "V2",  "V3",  "V4",
                                                  "V5", "V6", "III", "aVR", "aVL", "aVF"};
    bool filled[12] = {};
    for (int k = 0; k < qa::kRepLeads; ++k) {
        const uint8_t code = rep[qa::kRepInfoLeadCodes + k];
        int channel = -1;
        for (int c = 0; c < 12; ++c) {
            if (vexacore::kChannelLeadCode[c] == code) {
                channel = c;
            }
        }
        // An unknown code is skipped, and of two rows with the same code the first one wins.
        if (channel < 0 || filled[channel]) {
            continue;
        }
        vexacore::sig_single_lead* lead = anaGroup->leads[channel];
        // The row is k, the lead's place in the block, not the channel, since the two orders need
        // not agree.
        lead->samples = refBuffer + k * perLead;
        lead->capacity = perLead;
        lead->leadCode = code;
        lead->SetName(kChannelNames[channel]);
        filled[channel] = true;
    }
    anaGroup->leadCount = 12;
    return 1;
}
