/*
 * Lengthens the records of interrupted long examinations to what their HES files hold. HesSamples
 * derives a usable sample count from header and file size; RecoverInterruptedRecordings compares
 * it with each record, gathers the corrected copies, applies them to the base and writes the table
 * once at the end.
 */
#include "record/recording_recovery.h"

#include <cstdio>
#include <vector>

#include "vexacore/byte_io.h"
#include "vexacore/conversions.h"
#include "vexacore/hes_file.h"
#include "vexacore/store_paths.h"

namespace {

// Samples the file really holds: its header's count, never more than its size allows.
int64_t HesSamples(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Must precede the subtraction below: size is unsigned and would wrap for a file shorter than
    // its header.
    if (error || size < static_cast<std::uintmax_t>(vexacore::kHesHeaderSize)) {
        return -1;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    uint8_t header[vexacore::kHesHeaderSize];
    const bool read = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (!read) {
        return -1;
    }
    vexacore::HesHeaderFields fields;
    if (vexacore::ReadHesHeader(header, sizeof(header), &fields) != 1 || fields.sampleCount < 0) {
        return -1;
    }
    // The integer division drops a frame that was only partly written.
    const int64_t onDisk =
        static_cast<int64_t>(size - vexacore::kHesHeaderSize) / vexacore::kHesFrameBytes;
    return fields.sampleCount < onDisk ? fields.sampleCount : onDisk;
}

}  // namespace

int RecoverInterruptedRecordings(vexacore::CExamDataBase& base) {
    if (base.TableRefused() || base.m_nStoreKind != vexacore::kStoreKindFolder) {
        return 0;
    }
    // Changes are collected first so that the base is not modified while its Records() are being
    // walked.
    std::vector<vexacore::ExamData> changed;
    for (const vexacore::ExamData& exam : base.Records()) {
        if (exam.nExamType != 11) {
            continue;
        }
        const int64_t samples =
            HesSamples(vexacore::DBFilePath(exam.nPatientID, exam.nExamID, base.m_szLocation,
                                            vexacore::kFileTypeHes, base.m_nStoreKind));
        // nDuration counts two per sample: 5000 samples make 10000, so a record already at 10000
        // or more is left alone. The -1 of an unreadable file fails the first test.
        if (samples <= 0 || samples * 2 <= exam.nDuration || samples > vexacore::kHesMaxSamples) {
            continue;
        }
        vexacore::ExamData updated = exam;
        updated.nDuration = static_cast<int32_t>(samples * 2);
        updated.nSamplesPerLead = static_cast<int32_t>(samples);
        changed.push_back(updated);
    }
    int count = 0;
    for (vexacore::ExamData& exam : changed) {
        if (base.SetCurrent(exam.nExamID) == 1 && base.UpdateExamData(&exam) == 1) {
            ++count;
        }
    }
    if (count > 0 && base.UpdateDBFile() != 1) {
        return -1;
    }
    return count;
}
