/*
 * Turns frame numbers into gaps and sample bodies into slots. Only NextFrame keeps state, the
 * previous number, so it must see the frames in order.
 */
#include "link/sample_decoder.h"

#include "link/frame_codec.h"
#include "vexacore/byte_io.h"
#include "vexacore/leads.h"

namespace {

constexpr int kMaxFrameGap = 2000;

}  // namespace

CFrameGap CSampleDecoder::NextFrame(int32_t number) {
    CFrameGap gap;
    if (m_nPrevFrame == -1) {
        // The first frame gets an assumed predecessor, giving d = 1 and no gap; number 0 yields
        // 2047.
        m_nPrevFrame = (number + kFrameNumbers - 1) % kFrameNumbers;
    }
    // The remainder can be negative in C++: from 2046 to 1 it is -2045, which becomes 3, so two
    // slots are filled.
    const int32_t d = ((number - m_nPrevFrame) % kFrameNumbers + kFrameNumbers) % kFrameNumbers;
    if (d > 1 && d < kMaxFrameGap) {
        gap.nFill = d - 1;
    }
    gap.bBreak = d > kBreakGap;
    m_nPrevFrame = number;
    return gap;
}

int32_t CSampleDecoder::DecodeSample(const uint8_t* body, int16_t* slot) {
    for (int channel = 0; channel < 8; ++channel) {
        slot[channel] = vexacore::LoadI16(body + 2 + 2 * channel);
    }
    const vexacore::DerivedLeads derived = vexacore::DeriveLeads(slot[0], slot[1]);
    slot[8] = derived.III;
    slot[9] = derived.aVR;
    slot[10] = derived.aVL;
    slot[11] = derived.aVF;
    const uint8_t electrodesOff = body[18];
    const auto low = static_cast<uint8_t>((body[19] & ~0x27) | 0x80);
    slot[12] = static_cast<int16_t>(static_cast<uint16_t>((electrodesOff << 8) | low));
    return electrodesOff != 0 || (low & 0x40) != 0 ? 1 : 0;
}
