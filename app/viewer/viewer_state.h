// The view state the viewer, the print layout and the e-mail and PDF commands read: paper speed,
// gain and review position. Written by the viewer on the user-interface thread only.
#pragma once

#include <cstdint>

extern int32_t g_nCurrSpeed;      // tenths of mm/s (25 ... 1000); 250 at start
extern int32_t g_nCurrAmplitude;  // mm/mV; 10 at start
extern int32_t g_nCurrSigPos;     // review position: ms from the start to the left edge
