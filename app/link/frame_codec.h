// The recorder frame codec: pure functions over bytes, no state and no I/O.
//
// Frame as the PC sends it: 0x80, type, sequence byte, payload, CRC-7, 0x80. A sequence or
// payload byte 0x80 is sent as 0x81 0x81, every other byte (0x81 included) unchanged; the CRC-7
// covers the bytes from the type to the last payload byte as sent (escaped).
//
// Frame as the unit sends it: 0x80, escaped body, 0x80, where inside the body 0x81 x stands for
// x XOR 0x81. Decoded body: type, frame number low byte, data, CRC-7 over the decoded bytes
// before it; 3 to 257 bytes. A sample frame (type 4) has 21: eight int16 little-endian samples
// (I, II, V1..V6) at 2, the electrode-off byte at 18, the status byte at 19 (bits 0..2: frame
// number bits 8..10), the CRC at 20.
#pragma once

#include <cstdint>

constexpr uint8_t kFrameDelimiter = 0x80;
constexpr uint8_t kFrameEscape = 0x81;
constexpr int kMaxFramePayload = 256;  // payload bytes taken by EncodeFrame
constexpr int kMaxFrameBody = 257;     // decoded body bytes of one received frame
// Start, type, escaped sequence byte, every payload byte escaped, CRC, end.
constexpr int kMaxFrameSize = 1 + 1 + 2 + 2 * kMaxFramePayload + 1 + 1;

constexpr int kFrameNumbers = 2048;  // frame numbers are 11 bits wide and wrap 2047 -> 0
constexpr int kSampleBodySize = 21;

// Results of DecodeFrame besides a frame type (1..255).
constexpr int32_t kFrameSkip = 0;     // bad CRC, too long or too short: step on and resynchronise
constexpr int32_t kFrameCutOff = -1;  // the buffer ended before the frame did

// Builds a frame into out (room for kMaxFrameSize bytes) and returns its length. At most
// kMaxFramePayload payload bytes are taken; a negative length counts as 0.
int32_t EncodeFrame(uint8_t type, uint8_t sequence, const uint8_t* payload, int32_t length,
                    uint8_t* out);

// Decodes the frame that starts at *pos (the byte there is taken to be the 0x80 that ends the
// previous frame or starts this one; up to two more 0x80 are skipped) into body (room for
// kMaxFrameBody bytes). Returns the frame type for a frame whose CRC matches, kFrameSkip or
// kFrameCutOff; *pos is left on the closing 0x80 (or where it stopped). *bodySize is the decoded
// count (0 unless the frame was complete and longer than 2 bytes), *number the 11-bit frame
// number (meaningful for a sample frame only).
int32_t DecodeFrame(const uint8_t* buffer, int32_t size, int32_t* pos, uint8_t* body,
                    int32_t* bodySize, int32_t* type, int32_t* number);
