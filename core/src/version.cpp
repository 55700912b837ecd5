/*
 * Hands out the version constant through a function, returning kVersion unchanged.
 */
#include "vexacore/version.h"

namespace vexacore {

const char* LibraryVersion() {
    return kVersion;
}

}  // namespace vexacore
