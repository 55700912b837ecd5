// The sample decoder: from the decoded body of a sample frame to one slot of the round buffer,
// and from the sequence of frame numbers to the samples lost before each frame. Pure: no I/O,
// no threads.
//
// Slot (13 words): I, II, V1..V6 as received; III = II - I, aVR = -(I + II) / 2,
// aVL = I - II / 2, aVF = II - I / 2 (truncating); the status word: low byte = status byte with
// bits 0..2 and 5 cleared, OR 0x80 (a received sample); high byte = the electrode-off byte.
// A filled (lost) sample is 13 zero words.
#pragma once

#include <cstdint>

constexpr int kSlotWords = 13;

// Frames lost before the current one and what the loss means for a recording.
struct CFrameGap {
    int32_t nFill = 0;    // zero slots to write before the sample
    bool bBreak = false;  // the loss ends a running recording (more than three frames)
};

class CSampleDecoder {
  public:
    static constexpr int kMaxFill = 1998;  // the largest gap that is filled
    static constexpr int kBreakGap = 4;    // a gap of more than this many frame numbers breaks

    // Forgets the previous frame number (a new stream begins).
    void Restart() { m_nPrevFrame = -1; }

    // The gap before the frame numbered number (0..2047), counted modulo 2048 so that a loss
    // across the 2047 -> 0 wrap is filled and flagged like any other: d = (F - P) mod 2048;
    // d = 1 is the expected frame, 1 < d < 2000 fills d - 1 slots, d > 4 breaks, d >= 2000 fills
    // nothing but breaks, d = 0 (the same number again) neither.
    CFrameGap NextFrame(int32_t number);

    // Writes the slot of a 21-byte sample body; returns 1 when the sample reports any electrode
    // not connected (the electrode-off byte is not 0 or the R bit is set), else 0.
    static int32_t DecodeSample(const uint8_t* body, int16_t* slot);

  private:
    int32_t m_nPrevFrame = -1;
};
