// Fuzz target of the examination table reader, for a folder store and a network store. A table
// that reads must also write and read again with the same records.
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

#include "fuzz_table_frame.h"
#include "vexacore/table_file.h"

namespace {

void ReadAndRewrite(const std::vector<uint8_t>& input, bool network) {
    std::vector<uint8_t> image = input;
    std::list<vexacore::ExamData> records;
    const vexacore::TableReadResult read =
        vexacore::ReadExamTable(image.data(), image.size(), network, records);
    if (read.nResult != 1 || read.bVersionMismatch) {
        return;
    }
    static std::vector<uint8_t> s_block(vexacore::kExamBlockSize);
    const int64_t size =
        vexacore::BuildExamTable(records, read.nLastNumber, s_block.data(), s_block.size());
    if (size < 0) {
        return;
    }
    std::list<vexacore::ExamData> again;
    const vexacore::TableReadResult second =
        vexacore::ReadExamTable(s_block.data(), static_cast<std::size_t>(size), network, again);
    if (second.nResult != 1 || again.size() != records.size()) {
        __builtin_trap();
    }
    // The stored fields (offsets 0-31) come back as they were read.
    auto a = records.begin();
    for (auto b = again.begin(); b != again.end(); ++a, ++b) {
        if (std::memcmp(&*a, &*b, 32) != 0) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> raw(data, data + size);
    const std::vector<uint8_t> framed = FrameFuzzTable(vexacore::kExamTableMagic, data, size);
    for (bool network : {false, true}) {
        ReadAndRewrite(raw, network);
        ReadAndRewrite(framed, network);
    }
    return 0;
}
