/*
 * Turns an open examination into the input of the analysis: a header followed by frames of eight
 * 16-bit values, one per lead. MakeAnalysisInput checks the leads, finds how many samples they
 * share, has SetHesHeader build the header and then averages or repeats source samples to reach
 * 500 frames per second. ConvertScpFileToHes calls it and writes the bytes to AnalysisInputPath().
 * Language, folder and fixed date are kept as members, so their setters must run before these
 * calls to have an effect.
 */
#include "records/ecg_hes_file.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "vexacore/atomic_file.h"
#include "vexacore/byte_io.h"
#include "vexacore/hes_file.h"

EcgHesFile::EcgHesFile() {
    for (int i = 0; i < kSectionCount; ++i) {
        // Section numbers start at 1, so section n sits at index n - 1.
        m_sections[i].nSection = static_cast<int16_t>(i + 1);
    }
}

vexacore::DateTimeParts EcgHesFile::Today() const {
    if (m_today) {
        return *m_today;
    }
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct, not a buffer shared between threads. tm counts years
    // from 1900 and months from 0, hence the offsets below: tm_year 124 with tm_mon 0 is January
    // 2024.
    std::tm local{};
    localtime_r(&now, &local);
    vexacore::DateTimeParts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    return parts;
}

int EcgHesFile::SetHesHeader(vexacore::PatientData* patient, uint8_t* header, int full,
                             vexacore::ExamData* exam, vexacore::ecg_scp_data* scp) {
    return vexacore::BuildHesHeader(patient, header, full, exam, scp, Today(), m_nLanguage);
}

int EcgHesFile::ConvertScpFileToHes(vexacore::sig_lead_group* group, vexacore::PatientData* patient,
                                    vexacore::ExamData* exam, int start,
                                    vexacore::ecg_scp_data* scp) {
    std::vector<uint8_t> bytes;
    if (MakeAnalysisInput(group, patient, exam, start, scp, &bytes) != 1) {
        return 0;
    }
    // With ec the call reports failure without throwing. ec is not examined, so the result rests
    // on the write alone.
    std::error_code ec;
    std::filesystem::create_directories(m_analysisFolder, ec);
    return vexacore::WriteFileAtomically(AnalysisInputPath(), bytes) ? 1 : 0;
}

int EcgHesFile::MakeAnalysisInput(vexacore::sig_lead_group* group, vexacore::PatientData* patient,
                                  vexacore::ExamData* exam, int start, vexacore::ecg_scp_data* scp,
                                  std::vector<uint8_t>* input) {
    if (input == nullptr) {
        return 0;
    }
    input->clear();
    if (group == nullptr || exam == nullptr || scp == nullptr) {
        return 0;
    }
    // The limit becomes the smallest capacity of the eight leads, so one sample index is valid in
    // each of them.
    int64_t limit = std::numeric_limits<int32_t>::max();
    for (int lead = 0; lead < vexacore::kHesLeads; ++lead) {
        const vexacore::sig_single_lead* l = group->leads[lead];
        if (l == nullptr || l->samples == nullptr) {
            return 0;
        }
        limit = std::min<int64_t>(limit, l->capacity);
    }
    // A count of 0 or less is taken as unknown, and the capacities alone bound the reading.
    if (exam->nSamplesPerLead > 0) {
        limit = std::min<int64_t>(limit, exam->nSamplesPerLead);
    }

    uint8_t header[vexacore::kHesHeaderSize];
    if (SetHesHeader(patient, header, 0, exam, scp) != 1) {
        return 0;
    }

    // Microvolts per unit, and source samples per output sample (500 per second out). A rate
    // that was never filled is taken from the interval, as the writers do.
    const double a = vexacore::SaneAmplitudeMultiplier(exam->nAmplitudeMultiplier) / 1000.0;
    const int32_t rate = exam->nSamplingRate > 0
                             ? exam->nSamplingRate
                             : 1000000 / vexacore::SaneSampleInterval(exam->nSampleInterval);
    // At 1000 per second d is 2 and pairs are averaged; at 250 it is 0.5, run is 1 and each sample
    // is used twice.
    const double d = rate / 500.0;
    const int64_t run = std::max<int64_t>(1, static_cast<int64_t>(d));
    // The start is in milliseconds; at the examination's rate its sample is start x rate / 1000.
    double p = start > 0 ? (start / 2) * d : 0.0;

    std::vector<uint8_t>& bytes = *input;
    bytes.assign(header, header + sizeof(header));
    bytes.reserve(sizeof(header) + vexacore::kHesAnalysisSamples * vexacore::kHesFrameBytes);
    int written = 0;
    for (int out = 0; out < vexacore::kHesAnalysisSamples; ++out) {
        const auto index = static_cast<int64_t>(p);
        // p only grows, so the first run that does not fit ends the loop. With 10000 samples at
        // 1000 per second from 0, the last run covers 9998 and 9999, giving 5000 frames.
        if (index + run > limit) {
            break;
        }
        for (int lead = 0; lead < vexacore::kHesLeads; ++lead) {
            const int16_t* samples = group->leads[lead]->samples;
            double sum = 0;
            for (int64_t k = 0; k < run; ++k) {
                sum += samples[index + k];
            }
            // Clamping comes before the cast because converting an out-of-range double to int16_t
            // is undefined. Samples 3 and 4 with a = 2.5 give 8.75, stored as 8.
            const double value = std::trunc(sum / static_cast<double>(run) * a);
            vexacore::AppendI16(bytes, static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0)));
        }
        ++written;
        // p keeps its fraction: with d = 1.5 the indexes are 0, 1, 3, 4.
        p += d;
    }
    // The header is already in the buffer, so it must be cleared to hand back an empty input.
    if (written == 0) {
        bytes.clear();
        return 0;
    }
    // The analysis reads 10 seconds whatever the signal holds: past the end of the signal the
    // input is 0, never what the lead buffers held before.
    bytes.resize(sizeof(header) + static_cast<std::size_t>(vexacore::kHesAnalysisSamples) *
                                      vexacore::kHesFrameBytes,
                 0);
    return 1;
}
