// Fuzz target of the patient table reader. A table that reads must also write and read again
// with the same number of records.
#include <cstdint>
#include <list>
#include <vector>

#include "fuzz_table_frame.h"
#include "vexacore/table_file.h"

namespace {

void ReadAndRewrite(std::vector<uint8_t> image) {
    std::list<vexacore::PatientData> records;
    const vexacore::TableReadResult read =
        vexacore::ReadPatientTable(image.data(), image.size(), records);
    if (read.nResult != 1 || read.bVersionMismatch) {
        return;
    }
    static std::vector<uint8_t> s_block(vexacore::kPatientBlockSize);
    const int64_t size =
        vexacore::BuildPatientTable(records, read.nLastNumber, s_block.data(), s_block.size());
    if (size < 0) {
        return;
    }
    std::list<vexacore::PatientData> again;
    const vexacore::TableReadResult second =
        vexacore::ReadPatientTable(s_block.data(), static_cast<std::size_t>(size), again);
    if (second.nResult != 1 || again.size() != records.size() ||
        second.nLastNumber != read.nLastNumber) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAndRewrite(std::vector<uint8_t>(data, data + size));
    ReadAndRewrite(FrameFuzzTable(vexacore::kPatientTableMagic, data, size));
    return 0;
}
