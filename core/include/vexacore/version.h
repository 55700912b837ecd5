#pragma once

namespace vexacore {
// The library's version text, "major.minor.patch".
const char* LibraryVersion();
}  // namespace vexacore
