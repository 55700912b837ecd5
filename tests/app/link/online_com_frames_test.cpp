// The recorder frame routines of the link object: frames as the PC builds them, frames as it
// decodes them, and the short reads of the socket stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link_test_support.h"
#include "vexacore/checksums.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bytes that have reached the unit end and removes them, so the next call returns only
// newer ones. The escape test relies on this to discard 128 frames before it looks at the 129th.
Bytes Sent(const linktest::SocketLink& s) {
    return s.ReceivedByUnit(5);
}

TEST(OnlineComWrite, StartCommandAsFirstFrame) {
    linktest::SocketLink s;
    const uint8_t start[] = {47, 0, 0};
    EXPECT_EQ(s.link->WritePacket(1, start, 3), 8);
    // Delimiter, type 1, sequence 0, the three payload bytes (47 is 0x2F), the CRC over type to
    // payload, delimiter: eight bytes, which is also the returned count.
    EXPECT_EQ(Sent(s), (Bytes{0x80, 0x01, 0x00, 0x2F, 0x00, 0x00, 0x2B, 0x80}));
    EXPECT_EQ(s.link->CurrentPacket(), 1);
}

TEST(OnlineComWrite, SequenceByte0x80IsEscapedAndCoveredByTheCrc) {
    linktest::SocketLink s;
    const uint8_t start[] = {47, 0, 0};
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(s.link->WritePacket(1, start, 3), 8);
    }
    Sent(s);
    // The 128 earlier frames used the numbers 0 to 127, so this one has 128. That is the delimiter
    // value 0x80 and goes out as the pair 0x81 0x81, which makes nine bytes instead of eight.
    EXPECT_EQ(s.link->WritePacket(1, start, 3), 9);  // the 129th frame
    const Bytes frame = Sent(s);
    ASSERT_EQ(frame.size(), 9u);
    EXPECT_EQ(frame[2], 0x81);
    EXPECT_EQ(frame[3], 0x81);
    // The six bytes are type, escaped pair and payload, so the CRC is taken over the escaped form
    // rather than the plain one.
    EXPECT_EQ(frame[7], vexacore::crc7(0, frame.data() + 1, 6));
    // ... and again 256 frames later.
    for (int i = 0; i < 255; ++i) {
        s.link->WritePacket(1, start, 3);
        Sent(s);
    }
    // After 384 frames the counter stands at 384, whose low byte is 0x80 again, so the escape is
    // needed once more.
    EXPECT_EQ(s.link->WritePacket(1, start, 3), 9);
}

TEST(OnlineComWrite, Payload0x80IsEscaped0x81IsNot) {
    linktest::SocketLink s;
    const uint8_t payload[] = {0x80, 0x81, 0x05};
    EXPECT_EQ(s.link->WritePacket(1, payload, 3), 9);
    const Bytes frame = Sent(s);
    EXPECT_EQ(frame, (Bytes{0x80, 0x01, 0x00, 0x81, 0x81, 0x81, 0x05,
                            vexacore::crc7(0, frame.data() + 1, 6), 0x80}));
}

TEST(OnlineComWrite, AtMost256PayloadBytesAreTaken) {
    linktest::SocketLink s;
    std::vector<uint8_t> payload(300, 0x80);  // every byte escaped: the largest possible frame
    // Of the 300 bytes 256 are taken without an error, and they double to 512 on the wire. Three
    // bytes stand before them, CRC and delimiter after.
    EXPECT_EQ(s.link->WritePacket(1, payload.data(), 300), 3 + 512 + 2);
    const Bytes frame = Sent(s);
    ASSERT_EQ(frame.size(), 517u);
    EXPECT_EQ(frame.back(), 0x80);
    EXPECT_EQ(frame[515], vexacore::crc7(0, frame.data() + 1, 514));
}

TEST(OnlineComWrite, ShortSendOnAClosedSocketGivesZero) {
    linktest::SocketLink s;
    s.stream->ClosePeer();
    const uint8_t start[] = {47, 0, 0};
    EXPECT_EQ(s.link->WritePacket(1, start, 3), 0);
}

struct FilterCase {
    int nFilter;
    Bytes payload;
};

TEST(OnlineComFilter, FrameLayoutPerSelection) {
    // Selection 0 puts the three entries into one frame, 1, 3 and 5 give a single entry, and 2 and
    // 4 give five zero bytes. In an entry the two bytes after the code hold the length of the
    // value, low byte first: 27, 2, 0 is followed by the two bytes 25, 0.
    const FilterCase cases[] = {
        {0, {27, 2, 0, 25, 0, 28, 2, 0, 35, 0, 29, 1, 0, 2}},
        {1, {27, 2, 0, 25, 0}},
        {3, {28, 2, 0, 35, 0}},
        {5, {29, 1, 0, 2}},
        {2, {0, 0, 0, 0, 0}},
        {4, {0, 0, 0, 0, 0}},
    };
    for (const FilterCase& c : cases) {
        linktest::SocketLink s;
        const int32_t length = s.link->SetFilterBuffer(c.nFilter);
        ASSERT_EQ(length, static_cast<int32_t>(c.payload.size()) + 5) << "nFilter " << c.nFilter;
        const uint8_t* frame = s.link->FilterBuffer();
        EXPECT_EQ(frame[0], 0x80);
        EXPECT_EQ(frame[1], 1);
        EXPECT_EQ(frame[2], 0);  // sequence byte from the frame counter
        EXPECT_EQ(Bytes(frame + 3, frame + 3 + c.payload.size()), c.payload) << c.nFilter;
        EXPECT_EQ(frame[length - 2],
                  vexacore::crc7(0, frame + 1, static_cast<uint32_t>(length - 3)));
        EXPECT_EQ(frame[length - 1], 0x80);
        // Building the frame alone moves the counter on, without a call to WritePacket.
        EXPECT_EQ(s.link->CurrentPacket(), 1);
    }
}

TEST(OnlineComFilter, MainsCodes) {
    const std::pair<uint16_t, uint8_t> cases[] = {{50, 2}, {60, 1}, {0, 0}, {55, 0}};
    for (const auto& [mains, code] : cases) {
        linktest::SocketLink s;
        // The link already exists here, so it has to read the mains value when the frame is built,
        // not keep a copy from its construction.
        s.filters.mains = mains;
        ASSERT_EQ(s.link->SetFilterBuffer(5), 9);
        EXPECT_EQ(s.link->FilterBuffer()[6], code) << mains;
    }
}

// Decoding.
struct DecodeResult {
    int32_t result;
    int32_t type;
    int32_t bodySize;
    int32_t number;
    int32_t pos;
};

DecodeResult Decode(COnlineCom& link, const Bytes& bytes, int32_t start = 0) {
    // No case expects -7, so an output that GetDataPacket leaves unwritten is noticed wherever a
    // test checks it.
    DecodeResult r{0, -7, -7, -7, start};
    r.result = link.GetDataPacket(bytes.data(), static_cast<int32_t>(bytes.size()), &r.pos, &r.type,
                                  &r.bodySize, &r.number);
    return r;
}

// The CRC is taken over the plain bytes, so a body has to be escaped after this step, not before.
Bytes WithCrc(Bytes body) {
    body.push_back(vexacore::crc7(0, body.data(), static_cast<uint32_t>(body.size())));
    return body;
}

Bytes Framed(const Bytes& wireBody, int leading = 1) {
    Bytes out(static_cast<size_t>(leading), 0x80);
    out.insert(out.end(), wireBody.begin(), wireBody.end());
    out.push_back(0x80);
    out.push_back(0x80);  // start of a next frame, so the buffer does not end at the close
    return out;
}

TEST(OnlineComDecode, EscapesDecode) {
    linktest::SocketLink s;
    const Bytes body = WithCrc({7, 1, 0x80, 0x81, 0x10});
    Bytes wire;
    for (uint8_t b : body) {
        if (b == 0x80 || b == 0x81) {
            wire.push_back(0x81);
            // Toward the PC the second byte is the original XOR 0x81: 0x80 becomes 0x81 0x01 and
            // 0x81 becomes 0x81 0x00. The frames the PC writes use another form, 0x81 0x81 for
            // 0x80.
            wire.push_back(static_cast<uint8_t>(b ^ 0x81));
        } else {
            wire.push_back(b);
        }
    }
    ASSERT_EQ(wire[2], 0x81);
    ASSERT_EQ(wire[3], 0x01);
    ASSERT_EQ(wire[5], 0x00);
    const DecodeResult r = Decode(*s.link, Framed(wire));
    EXPECT_EQ(r.result, 7);
    EXPECT_EQ(r.bodySize, 6);
    EXPECT_EQ(Bytes(s.link->PacketData(), s.link->PacketData() + 6), body);
    EXPECT_EQ(r.pos, static_cast<int32_t>(wire.size()) + 1);  // on the closing 0x80
}

TEST(OnlineComDecode, DelimiterRunsAndShortBodies) {
    linktest::SocketLink s;
    const Bytes body = WithCrc({9, 2, 3});
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
        int32_t bodySize;
    };
    // There are three outcomes: the type of a good frame, 0 for one that is rejected, and -1 when
    // the data ends before the closing delimiter. One link serves the whole table, so a cut-off
    // frame must leave nothing behind for the next call.
    const Case cases[] = {
        {"three delimiters are skipped", Framed(body, 3), 9, 4},
        {"four delimiters give an empty body", Framed(body, 4), 0, 0},
        {"body of two bytes", Framed({9, 2}), 0, 0},
        {"wrong CRC", Framed({9, 2, 3, static_cast<uint8_t>(body[3] ^ 1)}), 0, 4},
        {"cut off by the end of the buffer", Bytes{0x80, 9, 2, 3}, -1, 0},
        {"cut off inside an escape", Bytes{0x80, 9, 2, 0x81}, -1, 0},
        {"just a delimiter", Bytes{0x80}, -1, 0},
    };
    for (const Case& c : cases) {
        const DecodeResult r = Decode(*s.link, c.bytes);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.bodySize, c.bodySize) << c.name;
    }
}

TEST(OnlineComDecode, TooLongFrameIsSkipped) {
    linktest::SocketLink s;
    Bytes body(257, 0x11);
    EXPECT_EQ(Decode(*s.link, Framed(WithCrc(Bytes(256, 0x11)))).result, 0x11);  // 257 decoded
    body.push_back(0x22);
    body.push_back(0x33);
    // The body now has 259 bytes, two more than the 257 (256 and the CRC) that were still accepted
    // above.
    const DecodeResult r = Decode(*s.link, Framed(body));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.pos, 1 + 257);  // where the 258th byte would have been collected
}

TEST(OnlineComDecode, ElevenBitFrameNumberAndRElectrode) {
    linktest::SocketLink s;
    Bytes body = {4, 0x05};
    for (int i = 0; i < 16; ++i) {
        body.push_back(static_cast<uint8_t>(i));
    }
    body.push_back(0x00);
    body.push_back(0x43);
    const DecodeResult r = Decode(*s.link, Framed(WithCrc(body)));
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(r.bodySize, 21);
    // The low eight bits come from the second body byte and the upper three from the low bits of
    // the status byte: 0x43 & 7 = 3, and 3 * 256 + 5 = 773. Bit 0x40 of the same status byte is a
    // separate flag.
    EXPECT_EQ(r.number, 0x305);
    EXPECT_EQ(r.number, 773);
    EXPECT_NE(s.link->PacketData()[19] & 0x40, 0);
}

TEST(OnlineComDecode, SimulatorFramesDecodeBackToTheirSamples) {
    linktest::SocketLink s;
    // These values put 0x80 and 0x81 among the sample bytes, so the frame decodes only if the
    // escapes are undone. The number 2047 used below is the largest that fits in 11 bits.
    recsim::Sample sample = linktest::MakeSample(-32768, 0x7F80, 0x81, true);
    sample.anLeads[5] = static_cast<int16_t>(0x8180);
    const Bytes frame = linktest::SampleFrame(2047, sample);
    const DecodeResult r = Decode(*s.link, frame);
    ASSERT_EQ(r.result, 4);
    EXPECT_EQ(r.number, 2047);
    const uint8_t* body = s.link->PacketData();
    for (int lead = 0; lead < 8; ++lead) {
        const auto v = static_cast<int16_t>(body[2 + 2 * lead] | (body[3 + 2 * lead] << 8));
        EXPECT_EQ(v, sample.anLeads[lead]) << lead;
    }
    EXPECT_EQ(body[18], 0x81);
}

TEST(OnlineComRead, SocketReadPacketCountsWhatCame) {
    linktest::SocketLink s;
    uint8_t buffer[16];
    s.SendFromUnit({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(s.link->ReadPacket(buffer, 8), 8);
    EXPECT_EQ(buffer[7], 8);
    // A partial read gives -1, not the count, yet the byte is taken from the stream and stored.
    EXPECT_EQ(s.link->ReadPacket(buffer, 8), -1);  // one byte of eight
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(s.link->ReadPacket(buffer, 8), 0);  // nothing
}

TEST(OnlineComRead, ReadPacketEndsAtOnceWhenTheProgramCloses) {
    linktest::SocketLink s;
    linktest::ResetFlags(*s.link);
    s.Flags().g_nAppExit.store(1);
    uint8_t buffer[8];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.link->ReadPacket(buffer, 8), 0);
    // Nothing was sent, so the 0 alone could also come from an ordinary empty read; the time limit
    // is what tests the early end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(OnlineComRead, ReadPacketFastStoresAtTheOffset) {
    linktest::SocketLink s;
    uint8_t buffer[32] = {};
    EXPECT_EQ(s.link->ReadPacketFast(buffer, 10, 4), 0);
    s.SendFromUnit({5, 6, 7});
    EXPECT_EQ(s.link->ReadPacketFast(buffer, 10, 4), 3);
    EXPECT_EQ(buffer[4], 5);
    EXPECT_EQ(buffer[6], 7);
    EXPECT_EQ(buffer[3], 0);
}

}  // namespace

namespace {

// Closing moves the connection state on: an orderly close is 102, a failed set-up -111; a lost
// stream and a unit that stopped answering keep their state, so the window still shows why.
TEST(OnlineComClose, StateAfterClosing) {
    const std::pair<int32_t, int32_t> cases[] = {{2, 102},     {9, 102},     {10, 102},
                                                 {-110, -111}, {-900, -900}, {-112, -112}};
    for (const auto& [before, after] : cases) {
        linktest::SocketLink s;
        s.Flags().g_nGetExamState.store(before);
        EXPECT_EQ(s.link->CloseComPort(0), 1);
        EXPECT_EQ(s.Flags().g_nGetExamState.load(), after) << before;
        EXPECT_EQ(s.stream->Write(reinterpret_cast<const uint8_t*>("x"), 1), -1);  // closed
    }
}

}  // namespace
