/*
 * Converts between payload bytes and delimited, checksummed frames in both directions. The two
 * directions escape differently, so DecodeFrame is not the inverse of EncodeFrame. DecodeFrame
 * reports progress through *pos, which lets a caller walk a buffer holding several frames.
 */
#include "link/frame_codec.h"

#include "vexacore/checksums.h"

int32_t EncodeFrame(uint8_t type, uint8_t sequence, const uint8_t* payload, int32_t length,
                    uint8_t* out) {
    if (length < 0 || payload == nullptr) {
        length = 0;
    }
    if (length > kMaxFramePayload) {
        length = kMaxFramePayload;
    }
    int32_t n = 0;
    auto put = [&](uint8_t value) {
        if (value == kFrameDelimiter) {
            out[n++] = kFrameEscape;
            out[n++] = kFrameEscape;
        } else {
            out[n++] = value;
        }
    };
    out[n++] = kFrameDelimiter;
    out[n++] = type;
    put(sequence);
    for (int32_t i = 0; i < length; ++i) {
        put(payload[i]);
    }
    // Three payload bytes without escapes make n 6 here: the CRC covers the 5 bytes from out[1],
    // goes to out[6], and the frame is 8 long.
    out[n] = vexacore::crc7(0, out + 1, static_cast<uint32_t>(n - 1));
    ++n;
    out[n++] = kFrameDelimiter;
    return n;
}

int32_t DecodeFrame(const uint8_t* buffer, int32_t size, int32_t* pos, uint8_t* body,
                    int32_t* bodySize, int32_t* type, int32_t* number) {
    *bodySize = 0;
    int32_t p = *pos + 1;
    if (p < size && buffer[p] == kFrameDelimiter) {
        ++p;
        if (p < size && buffer[p] == kFrameDelimiter) {
            ++p;
        }
    }
    int32_t count = 0;
    while (p < size && buffer[p] != kFrameDelimiter) {
        uint8_t value = buffer[p];
        if (value == kFrameEscape) {
            if (p + 1 >= size) {
                p = size;  // the escaped byte has not arrived yet
                break;
            }
            ++p;
            // For example 0x81 0x01 decodes to 0x80, and 0x81 0x00 to 0x81.
            value = static_cast<uint8_t>(buffer[p] ^ kFrameEscape);
        }
        if (count >= kMaxFrameBody) {
            *pos = p;
            return kFrameSkip;  // frame too long
        }
        body[count++] = value;
        ++p;
    }
    *pos = p;
    if (p >= size) {
        return kFrameCutOff;
    }
    // *type and *number stay unwritten on this and the earlier returns, so callers should
    // initialise them.
    if (count <= 2) {
        return kFrameSkip;
    }
    *bodySize = count;
    *type = body[0];
    // Low byte 0x10 with status bits 5 gives 5 * 256 + 16 = 1296.
    const int32_t high = count > 19 ? (body[19] & 7) : 0;
    *number = (high << 8) + body[1];
    if (vexacore::crc7(0, body, static_cast<uint32_t>(count - 1)) != body[count - 1]) {
        return kFrameSkip;
    }
    return *type;
}
