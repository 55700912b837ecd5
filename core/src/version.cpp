#include "vexacore/version.h"

namespace vexacore {
const char* LibraryVersion() {
    return "0.1.0";
}
}  // namespace vexacore
