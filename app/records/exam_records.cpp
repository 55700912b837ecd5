/*
 * Chooses which leads of an examination are shown and resets its record. Both selection functions
 * turn display positions into channel indexes through kDisplayToChannel and copy lead pointers,
 * not samples, so a selection is usable only as long as the examination's leads exist. The
 * clearing functions are nested: ClearScpData calls ClearScpAnaData, which calls
 * ClearDiagTextList.
 */
#include "records/exam_records.h"

#include <algorithm>
#include <cstring>

// selection->leadCount is an input here and must be set before the call. An unsupported count or
// group number leaves it unchanged, with null pointers in the list.
void SetEcgCanalData(const vexacore::sig_lead_group* examGroup, int groupNumber,
                     vexacore::sig_lead_group* selection) {
    if (selection == nullptr) {
        return;
    }
    std::fill(std::begin(selection->leads), std::end(selection->leads), nullptr);
    if (examGroup == nullptr || examGroup->leadCount == 0) {
        return;
    }
    int first = -1;
    int count = 0;
    switch (selection->leadCount) {
        case 1:
            if (groupNumber >= 0 && groupNumber < 12) {
                first = groupNumber;
                count = 1;
            }
            break;
        case 3:
            // Groups count from 0: group 2 of three leads starts at position 6 and takes 6, 7 and
            // 8.
            if (groupNumber >= 0 && groupNumber < 4) {
                first = 3 * groupNumber;
                count = 3;
            }
            break;
        case 6:
            if (groupNumber >= 0 && groupNumber < 2) {
                first = 6 * groupNumber;
                count = 6;
            }
            break;
        // Twelve leads fill the whole list, so the group number is ignored.
        case 12:
            first = 0;
            count = 12;
            break;
        default:
            break;
    }
    for (int i = 0; i < count; ++i) {
        selection->leads[i] = examGroup->leads[vexacore::kDisplayToChannel[first + i]];
    }
}

// Chosen leads are packed from index 0 without gaps: flags at positions 0 and 2 fill leads[0] and
// leads[1]. leadCount is neither read nor written.
void SetEcgCanals_Manual(const vexacore::sig_lead_group* examGroup, const uint8_t flags[12],
                         vexacore::sig_lead_group* selection) {
    if (selection == nullptr) {
        return;
    }
    std::fill(std::begin(selection->leads), std::end(selection->leads), nullptr);
    if (examGroup == nullptr || flags == nullptr) {
        return;
    }
    int next = 0;
    for (int pos = 0; pos < 12; ++pos) {
        if (flags[pos] != 0) {
            selection->leads[next++] = examGroup->leads[vexacore::kDisplayToChannel[pos]];
        }
    }
}

void ClearScpData(vexacore::ecg_scp_data* scp, vexacore::sig_lead_group* anaGroup) {
    if (scp != nullptr) {
        // sizeof gives the full size only while these members are arrays; as pointers they would
        // be cleared in part.
        std::memset(scp->lastName, 0, sizeof(scp->lastName));
        std::memset(scp->firstName, 0, sizeof(scp->firstName));
        std::memset(scp->idNumber, 0, sizeof(scp->idNumber));
        std::memset(scp->secondLastName, 0, sizeof(scp->secondLastName));
        std::memset(scp->birthDate, 0, sizeof(scp->birthDate));
        scp->height = 0;
        scp->heightUnit = 0;
        scp->weight = 0;
        scp->weightUnit = 0;
        scp->sex = 0;
    }
    // This stands outside the null check, so anaGroup is reset even without a record.
    ClearScpAnaData(scp, 1, anaGroup);
}

int ClearScpAnaData(vexacore::ecg_scp_data* scp, int clearSpikes,
                    vexacore::sig_lead_group* anaGroup) {
    if (anaGroup != nullptr) {
        // Only the count is reset; the lead pointers in the group stay as they were.
        anaGroup->leadCount = 0;
    }
    if (scp == nullptr) {
        return 1;
    }
    scp->leadMeasurements.Clear();
    ClearDiagTextList(scp);
    vexacore::section7& g = scp->globalMeasurements;
    g.qrs.clear();
    // With clearSpikes 0, the spike list and its count both survive.
    if (clearSpikes != 0) {
        g.spikes.clear();
        g.spikeCount = 0;
    }
    g.qrsCount = 0;
    g.averageRR = 0;
    g.averagePP = 0;
    // These fields use kNotComputed, not 0, as their empty value, so readers must test for that
    // marker.
    g.ventricularRate = vexacore::kNotComputed;
    g.atrialRate = vexacore::kNotComputed;
    g.QTc = vexacore::kNotComputed;
    g.QTr = vexacore::kNotComputed;
    return 1;
}

int ClearDiagTextList(vexacore::ecg_scp_data* scp) {
    if (scp != nullptr) {
        scp->statements.statements.clear();
        // The count is stored apart from the list, so both must be reset together.
        scp->statements.count = 0;
    }
    return 1;
}
