// Fuzz target of the examination description reader. What it reads must write and read back to
// the same texts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexacore/records.h"
#include "vexacore/table_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);  // no bytes beyond the input
    auto description = std::make_unique<vexacore::ExamDescription>();
    if (vexacore::ReadExamDescFile(input.data(), input.size(), *description) != 1) {
        return 0;
    }
    const std::vector<uint8_t> file = vexacore::BuildExamDescFile(*description);
    auto again = std::make_unique<vexacore::ExamDescription>();
    if (vexacore::ReadExamDescFile(file.data(), file.size(), *again) != 1) {
        __builtin_trap();
    }
    // Texts come back up to their first zero, and never longer than one unit short of the array.
    auto same = [](const char16_t* a, const char16_t* b, std::size_t capacity) {
        const std::size_t n = vexacore::FieldLength(a, capacity);
        const std::size_t kept = n < capacity ? n : capacity - 1;
        return vexacore::FieldLength(b, capacity) == kept && std::equal(a, a + kept, b);
    };
    if (!same(description->szSpare1, again->szSpare1, 5000) ||
        !same(description->szSpare2, again->szSpare2, 5000) ||
        !same(description->szDescription, again->szDescription, 10000)) {
        __builtin_trap();
    }
    return 0;
}
