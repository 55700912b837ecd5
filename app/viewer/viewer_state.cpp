/*
 * Defines the shared view state with its starting values.
 */
#include "viewer/viewer_state.h"

int32_t g_nCurrSpeed = 250;
int32_t g_nCurrAmplitude = 10;
int32_t g_nCurrSigPos = 0;
