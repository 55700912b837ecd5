// The running copy's reader of a hand-over message's body over arbitrary bytes: the name it
// takes is at most 250 units, holds no zero unit, and writing it again gives back the bytes it
// came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "../../app/platform/hand_over_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string name = DecodeHandOverText(std::span<const uint8_t>(data, size));
    if (name.size() > kHandOverReadUnits || name.find(u'\0') != std::u16string::npos) {
        std::abort();
    }
    const std::vector<uint8_t> again = EncodeHandOverText(name);
    if (again.size() != name.size() * 2 || (size > 0 && again.size() > size)) {
        std::abort();
    }
    for (std::size_t i = 0; i < again.size(); ++i) {
        if (again[i] != data[i]) {
            std::abort();
        }
    }
    return 0;
}
