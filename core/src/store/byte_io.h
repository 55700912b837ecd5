// The store files use the library's one set of little-endian helpers (vexacore/byte_io.h);
// these names keep the store code's spelling of them.
#pragma once

#include "vexacore/byte_io.h"

namespace vexacore::store {

using vexacore::CByteReader;
using vexacore::CByteWriter;
using vexacore::LoadU16;
using vexacore::LoadU32;
using vexacore::StoreU16;
using vexacore::StoreU32;

}  // namespace vexacore::store
