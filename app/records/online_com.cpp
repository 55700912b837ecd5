/*
 * Runs a live ECG session with a recorder over a serial port (connection type 1) or a socket
 * (other values). MainLoop sends the start command, then repeatedly reads bytes, lets WalkReceived
 * cut them into frames with GetDataPacket, and passes sample frames to HandleSample, which writes
 * slots into a round buffer and sends acknowledgements. An unfinished frame is carried over to the
 * next read. Atomic g_ flags carry stop requests, filter changes and the session state. The
 * transport must be chosen before SetParameters, which uses the stored type; WaitForShow and
 * MainLoop set it themselves.
 */
#include "records/online_com.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "records/shared_flags.h"
#include "vexacore/checksums.h"
#include "vexacore/leads.h"
#include "vexacore/messages.h"
#include "vexacore/qrs_detection.h"
#include "vexacore/socket_io.h"

namespace {

constexpr uint8_t kFrameDelimiter = 0x80;
constexpr uint8_t kFrameEscape = 0x81;
constexpr int kMaxPayload = 256;

// Frame types and the command payloads the PC sends.
constexpr uint8_t kTypeCommand = 1;
constexpr uint8_t kTypePresence = 2;
constexpr uint8_t kTypeAck = 3;
constexpr uint8_t kTypeSample = 4;
constexpr uint8_t kStartCommand[] = {47, 0, 0};
constexpr uint8_t kStopCommand[] = {48, 0, 0};
constexpr uint8_t kPresenceQuery[] = {46, 0, 0};
// Same bytes as the start command; the frame type tells the two apart.
constexpr uint8_t kStreamAck[] = {47, 0, 0};
constexpr uint8_t kSetupEntry[] = {0, 3, 0, 0x54, 0x32, 0x00};  // tag 0, length 3, "T2"

// Filter entries: tag, 16-bit little-endian length, value.
constexpr uint8_t kIsolineTag = 27;
constexpr uint8_t kLowPassTag = 28;
constexpr uint8_t kMainsTag = 29;

// A decoded sample frame: type, frame number low byte, 16 sample bytes, electrode-off byte,
// status byte, CRC.
constexpr int kSampleBodySize = 21;

constexpr int kMaxFrameGap = 2000;
constexpr int kBreakGap = 4;
constexpr int kMaxCarryOver = 2000;
constexpr int kResyncReserve = 100;

int16_t ReadLe16(const uint8_t* p) {
    // The low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

// Both pointers are kept, not copied from. signalBuffer is written without a null check and must
// hold kRoundBufferWords words; filters may be null.
COnlineCom::COnlineCom(int16_t* signalBuffer, online_sig_filters* filters)
    : m_buff(kReceiveBufferSize, 0),
      m_pReceivedBuff(kReceiveBufferSize, 0),
      m_signalBuffer(signalBuffer),
      m_pCurrFilters(filters) {}

void COnlineCom::AttachSocket(int socket) {
    m_BT_Socket = socket;
    if (socket >= 0) {
        // The read methods poll and sleep by themselves. A blocking socket could hold them inside
        // a receive call, where the exit flags are not looked at.
        vexacore::SocketSetNonBlocking(socket, true);
    }
}

void COnlineCom::Sleep(int ms) const {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Frame as sent: 0x80, type, sequence byte (0x80 sent as 0x81 0x81), payload with each 0x80
// sent as 0x81 0x81 (0x81 itself unchanged), CRC-7 over everything from the type on as sent,
// 0x80. Returns the frame length.
int32_t COnlineCom::BuildFrame(uint8_t* out, uint8_t type, const uint8_t* payload, int length) {
    // out must have room for the worst case: 256 payload bytes all escaped make 512, and with two
    // delimiters, type, escaped sequence byte and CRC the frame has 518 bytes.
    int n = 0;
    out[n++] = kFrameDelimiter;
    out[n++] = type;
    const auto sequence = static_cast<uint8_t>(m_nCurrPacket & 0xFF);
    if (sequence == kFrameDelimiter) {
        out[n++] = kFrameEscape;
        out[n++] = kFrameEscape;
    } else {
        out[n++] = sequence;
    }
    // Counts every frame built, whether or not it is sent; only the low byte travels, so 256 goes
    // out as 0.
    ++m_nCurrPacket;
    if (length > kMaxPayload) {
        length = kMaxPayload;
    }
    for (int i = 0; i < length; ++i) {
        if (payload[i] == kFrameDelimiter) {
            out[n++] = kFrameEscape;
            out[n++] = kFrameEscape;
        } else {
            out[n++] = payload[i];
        }
    }
    // The CRC skips the opening delimiter. For the start command with sequence 5, n is 6 here,
    // five bytes are covered and the finished frame has 8.
    out[n] = crc7(0, out + 1, static_cast<uint32_t>(n - 1));
    ++n;
    out[n++] = kFrameDelimiter;
    return n;
}

// All or nothing for the caller: the result is count, or 0 when the port is absent, the data is
// too large for the socket buffer or the write falls short.
int32_t COnlineCom::SendBytes(const uint8_t* bytes, int32_t count, const char* traceText) {
    if (m_nBTConnectType == 1) {
        if (_serialPort == nullptr) {
            vexacore::Trace(std::string(traceText) + " no port");
            return 0;
        }
        if (_serialPort->Write(bytes, count) != count) {
            vexacore::Trace(std::string(traceText) + " " + _serialPort->ErrorText());
            return 0;
        }
        return count;
    }
    if (count > static_cast<int32_t>(sizeof m_pSendingBuff)) {
        return 0;
    }
    std::memcpy(m_pSendingBuff, bytes, static_cast<size_t>(count));
    const int sent = vexacore::SocketSend(m_BT_Socket, m_pSendingBuff, static_cast<size_t>(count));
    return sent == count ? count : 0;
}

int32_t COnlineCom::WritePacket(uint8_t type, const uint8_t* payload, int16_t length) {
    // A negative length or a missing payload is sent as a frame without payload, not reported as
    // an error.
    if (length < 0 || (length > 0 && payload == nullptr)) {
        length = 0;
    }
    const int32_t size = BuildFrame(m_sendingBuff, type, payload, length);
    return SendBytes(m_sendingBuff, size, "Write Packet Exception:");
}

int32_t COnlineCom::WriteData(const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0) {
        return 0;
    }
    return SendBytes(bytes, count, "COnlineCom::WriteData Exception:");
}

// Builds the command frame in m_filterBuff and returns its length; sending is left to the caller.
// Without a filter set, zeros are used.
int32_t COnlineCom::SetFilterBuffer(int32_t nFilter) {
    const online_sig_filters none{};
    const online_sig_filters& filters = m_pCurrFilters != nullptr ? *m_pCurrFilters : none;
    const uint8_t isoline[] = {kIsolineTag, 2, 0, static_cast<uint8_t>(filters.highPass & 0xFF), 0};
    const uint8_t lowPass[] = {kLowPassTag, 2, 0, static_cast<uint8_t>(filters.lowPass & 0xFF), 0};
    const uint8_t mainsCode = filters.mains == 50 ? 2 : (filters.mains == 60 ? 1 : 0);
    const uint8_t mains[] = {kMainsTag, 1, 0, mainsCode};

    uint8_t payload[sizeof isoline + sizeof lowPass + sizeof mains] = {};
    int length = 0;
    auto append = [&](const uint8_t* entry, int size) {
        std::memcpy(payload + length, entry, static_cast<size_t>(size));
        length += size;
    };
    switch (nFilter) {
        // The entries take 5, 5 and 4 bytes, so their tags stand at payload offsets 0, 5 and 10.
        // WalkReceived looks for this order when the frame is confirmed, so both places must
        // change together.
        case 0:
            append(isoline, sizeof isoline);
            append(lowPass, sizeof lowPass);
            append(mains, sizeof mains);
            break;
        case 1:
            append(isoline, sizeof isoline);
            break;
        case 3:
            append(lowPass, sizeof lowPass);
            break;
        case 5:
            append(mains, sizeof mains);
            break;
        default:
            length = 5;  // no entries: five zero bytes; the frame is not used
            break;
    }
    return BuildFrame(m_filterBuff, kTypeCommand, payload, length);
}

// Returns count when complete, the negated number of bytes when short, and 0 when nothing came or
// the read failed. Eight bytes wanted and five received gives -5.
int32_t COnlineCom::ReadPacket(uint8_t* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    if (count > kReceiveBufferSize) {
        count = kReceiveBufferSize;
    }
    int32_t received = 0;
    if (m_nBTConnectType == 1) {
        if (_serialPort == nullptr) {
            return 0;
        }
        // Waits up to 40 x 20 ms, about 800 ms, for the full count, then reads anyway. A negative
        // value ends the wait so that the read can report the error.
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (g_nAppExit.load() != 0) {
                return 0;
            }
            const int waiting = _serialPort->BytesToRead();
            if (waiting < 0 || waiting >= count) {
                break;
            }
            Sleep(20);
        }
        const int n = _serialPort->Read(buffer, count);
        if (n < 0) {
            vexacore::Trace("Read serialPort exception " + _serialPort->ErrorText());
            return 0;
        }
        received = n;
    } else {
        const auto start = std::chrono::steady_clock::now();
        // Pieces are gathered one behind the other until count is reached. The 3-second check
        // bounds the wait if the receive calls themselves take long.
        for (int attempt = 0; attempt < 40 && received < count; ++attempt) {
            Sleep(20);
            if (g_nAppExit.load() != 0) {
                return 0;
            }
            const int n = vexacore::SocketRecv(m_BT_Socket, m_pReceivedBuff.data() + received,
                                               static_cast<size_t>(count - received));
            if (n > 0) {
                received += n;
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed >= std::chrono::milliseconds(3000)) {
                break;
            }
        }
        std::memcpy(buffer, m_pReceivedBuff.data(), static_cast<size_t>(received));
    }
    return received == count ? count : -received;
}

// Makes a single attempt and takes what is there. The bytes go to buffer + offset, so the caller
// must provide offset + maxCount bytes. A failed read also gives 0, the same as no data.
int32_t COnlineCom::ReadPacketFast(uint8_t* buffer, int32_t maxCount, int32_t offset) {
    if (buffer == nullptr || maxCount <= 0 || offset < 0) {
        return 0;
    }
    if (m_nBTConnectType == 1) {
        if (_serialPort == nullptr) {
            return 0;
        }
        const int waiting = _serialPort->BytesToRead();
        if (waiting <= 0) {
            return 0;
        }
        const int take = waiting < maxCount ? waiting : maxCount;
        const int n = _serialPort->Read(buffer + offset, take);
        if (n < 0) {
            vexacore::Trace("ReadPacketFast Exception: " + _serialPort->ErrorText());
            return 0;
        }
        return n;
    }
    if (maxCount > kReceiveBufferSize) {
        maxCount = kReceiveBufferSize;
    }
    const int n =
        vexacore::SocketRecv(m_BT_Socket, m_pReceivedBuff.data(), static_cast<size_t>(maxCount));
    if (n <= 0) {
        // Pauses when the socket has nothing, so a polling caller does not spin.
        Sleep(20);
        return 0;
    }
    std::memcpy(buffer + offset, m_pReceivedBuff.data(), static_cast<size_t>(n));
    return n;
}

// Frame as received: 0x80, escaped body, 0x80; in the body 0x81 means "the next byte XOR 0x81".
// Decoded body: type, frame number low byte, data, CRC-7 over the decoded bytes before it.
int32_t COnlineCom::GetDataPacket(const uint8_t* buffer, int32_t size, int32_t* pos, int32_t* type,
                                  int32_t* bodySize, int32_t* number) {
    *bodySize = 0;
    // After a complete frame *pos rests on its closing delimiter. The next call steps over that
    // byte and over the opening delimiter that may follow, so both shared and doubled delimiters
    // work.
    int32_t p = *pos + 1;  // the byte at *pos ends the previous frame or starts this one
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
            // 0x81 0x01 becomes 0x80 and 0x81 0x00 becomes 0x81.
            value = static_cast<uint8_t>(buffer[p] ^ kFrameEscape);
        }
        // Keeps the decoded bytes within m_pPacketData when a closing delimiter was lost.
        if (count >= kMaxBody) {
            *pos = p;
            return kFrameSkip;  // frame too long
        }
        m_pPacketData[count++] = value;
        ++p;
    }
    *pos = p;
    if (p >= size) {
        // No closing delimiter yet: *pos equals size, which ends the caller's walk, and the frame
        // is tried again with more data.
        return kFrameCutOff;
    }
    if (count <= 2) {
        return kFrameSkip;
    }
    *bodySize = count;
    *type = m_pPacketData[0];
    // Frame number: 11 bits, the high three in the status byte of a sample frame.
    const int32_t high = count > 19 ? (m_pPacketData[19] & 7) : 0;
    *number = (high << 8) + m_pPacketData[1];
    // Size, type and number are already filled in at this point, so the caller must go by the
    // return value before using them.
    if (crc7(0, m_pPacketData, static_cast<uint32_t>(count - 1)) != m_pPacketData[count - 1]) {
        return kFrameSkip;
    }
    return *type;
}

// Call this after the slot is written: the release store lets a reader that loads the position
// with acquire see the finished slot. On wrapping, the acknowledgement block restarts too, because
// it is counted from the start of the buffer.
void COnlineCom::StoreSlotPosition(int32_t position) {
    if (position >= kRoundBufferWords) {
        position = 0;
        m_nPrevStartAck = 0;
    }
    m_nRoundBuffPos.store(position, std::memory_order_release);
}

// Zero slots stand in for lost frames and keep later samples at their place in time. Their word 12
// is 0, while a received slot has bit 0x80 set there.
void COnlineCom::WriteFilledSlots(int count) {
    for (int i = 0; i < count; ++i) {
        const int32_t p = m_nRoundBuffPos.load(std::memory_order_relaxed);
        std::memset(m_signalBuffer + p, 0, kSlotWords * sizeof(int16_t));
        StoreSlotPosition(p + kSlotWords);
    }
}

void COnlineCom::HandleSample(const uint8_t* body, int32_t number) {
    if (m_nPrevFrame == -1) {
        // The first frame of a stream may carry any number; this makes it count as expected.
        m_nPrevFrame = number - 1;
    }
    // Numbers have 11 bits, so 2047 is followed by 0.
    const bool expected = number == m_nPrevFrame + 1 || (number == 0 && m_nPrevFrame == 2047);
    if (!expected) {
        const int32_t gap = number - m_nPrevFrame;  // no wrap-around is applied
        // After frame 10, frame 14 gives gap 4 and three zero slots; frame 15 gives gap 5, four
        // zero slots and the break flag as well.
        if (gap > 1 && gap < kMaxFrameGap) {
            WriteFilledSlots(gap - 1);
        }
        if (gap > kBreakGap) {
            g_nBreakSave.store(1);
        }
    }

    // Read the position after the gap is filled, since filling moves it.
    const int32_t p = m_nRoundBuffPos.load(std::memory_order_relaxed);
    int16_t* slot = m_signalBuffer + p;
    for (int channel = 0; channel < 8; ++channel) {
        // Samples start behind the type and number bytes, two bytes per channel, at body offsets 2
        // to 17.
        slot[channel] = ReadLe16(body + 2 + 2 * channel);
    }
    // The four remaining limb leads are calculated from the first two channels, so eight channels
    // are enough for twelve leads.
    const DerivedLeads derived = DeriveLeads(slot[0], slot[1]);
    slot[8] = derived.III;
    slot[9] = derived.aVR;
    slot[10] = derived.aVL;
    slot[11] = derived.aVF;

    const uint8_t electrodesOff = body[18];
    // Clears the three frame number bits and bit 0x20, then sets 0x80. Status 0x45 becomes 0xC0,
    // and with electrode byte 0x02 the word is 0x02C0.
    const auto low = static_cast<uint8_t>((body[19] & ~0x27) | 0x80);
    slot[12] = static_cast<int16_t>(static_cast<uint16_t>((electrodesOff << 8) | low));
    g_bShowInop.store(electrodesOff != 0 || (low & 0x40) != 0 ? 1 : 0);

    // Heart rate from every second sample (the 3rd, 5th, 7th ... of this call).
    if (++m_nDecimation >= 3) {
        // Restarting at 1 instead of 0 makes the next hit come two samples later, not three.
        m_nDecimation = 1;
        ++m_nSinceQrs;
        if (QRSDetection(slot[0] / 10, 0) != 0) {
            // 15000 counts per minute are 250 per second, so a QRS distance of 250 gives 60 beats.
            // The counter was just raised, so the divisor is at least 1. More than 1200 counts,
            // 4.8 seconds, without a QRS sets the rate to 0.
            m_nHR.store(15000 / m_nSinceQrs);
            m_nSinceQrs = 0;
        } else if (m_nSinceQrs > 1200) {
            m_nHR.store(0);
        }
    }

    if (p > (m_nPrevStartAck + 1) * kAckBlockWords) {
        // Dividing the position, instead of adding 1, keeps the block right after a jump: if
        // filled slots crossed several blocks, one acknowledgement covers them.
        m_nPrevStartAck = p / kAckBlockWords;
        WritePacket(kTypeAck, kStreamAck, sizeof kStreamAck);
    }
    // Publishes the slot once its samples, derived leads and status word are in place.
    StoreSlotPosition(p + kSlotWords);
    m_nPrevFrame = number;
}

void COnlineCom::BeginStream() {
    m_nPrevFrame = -1;
    m_nDecimation = 0;
    m_nSinceQrs = 0;
}

// Returns where the last attempted frame began; bytes from there on must be kept. After a complete
// final frame this is its closing delimiter, so one byte is carried over and serves as the start
// of the next walk.
int32_t COnlineCom::WalkReceived(const uint8_t* data, int32_t total) {
    int32_t pos = 0;
    int32_t start = 0;
    while (pos < total) {
        start = pos;
        int32_t type = 0;
        int32_t bodySize = 0;
        int32_t number = 0;
        const int32_t result = GetDataPacket(data, total, &pos, &type, &bodySize, &number);
        if (result == 3) {
            // Body offsets 2, 7 and 12 are the payload offsets 0, 5 and 10 of SetFilterBuffer(0)
            // behind type and number. The size test keeps bytes of an earlier frame from being
            // compared.
            if (bodySize > 12 && m_pPacketData[2] == kIsolineTag &&
                m_pPacketData[7] == kLowPassTag && m_pPacketData[12] == kMainsTag) {
                g_nChangeFilters.store(3);
            }
        } else if (result == kTypeSample && bodySize == kSampleBodySize) {
            HandleSample(m_pPacketData, number);
        } else if (result == kFrameSkip) {
            // Steps off the current byte first, as it may be the rejected frame's own closing
            // delimiter, then searches for the next one.
            ++pos;
            while (pos < total && data[pos] != kFrameDelimiter) {
                ++pos;
            }
            // With fewer than 100 bytes left the walk waits for more data. start still marks the
            // rejected frame, so that frame is carried over too.
            if (total - pos < kResyncReserve) {
                break;
            }
        }
    }
    return start;
}

void COnlineCom::MainLoop(int32_t nConnectType) {
    m_nBTConnectType = nConnectType;
    m_nHR.store(0);
    m_nRoundBuffPos.store(0, std::memory_order_release);
    m_nPrevStartAck = 0;

    uint8_t answer[8];
    WritePacket(kTypeCommand, kStartCommand, sizeof kStartCommand);
    Sleep(20);
    // The reply is taken off the line but not examined.
    ReadPacket(answer, sizeof answer);

    m_nRoundBuffPos.store(0, std::memory_order_release);
    g_nGetExamState.store(10);
    vexacore::Trace("ONLINE_PACKET_SET  g_nGetExamState = 10");

    int32_t carried = 0;
    int emptyReads = 0;
    BeginStream();

    // g_nShowOnline must already be 1 on entry, otherwise the loop is skipped and the stop command
    // follows directly.
    while (g_nAppExit.load() == 0 && g_nShowOnline.load() == 1 && g_nResetConn.load() != 1) {
        // The flag goes from 1 (requested) to 2 (sent), and WalkReceived sets 3 when the recorder
        // confirms the entries.
        if (g_nChangeFilters.load() == 1) {
            const int32_t length = SetFilterBuffer(0);
            g_nChangeFilters.store(2);
            WriteData(m_filterBuff, length);
        }

        // New bytes are placed behind the carried ones, so nFastReadMax plus up to 1999 carried
        // bytes must fit in m_buff.
        const int32_t got = ReadPacketFast(m_buff.data(), m_timing.nFastReadMax, carried);
        const int32_t total = carried + got;
        Sleep(m_timing.nCycleSleepMs);
        if (got <= 0) {
            // Only consecutive empty reads count. Read errors also arrive as 0, so a lost link
            // ends here with state -900. The carried bytes are left untouched meanwhile.
            if (++emptyReads > m_timing.nMaxEmptyReads) {
                g_nGetExamState.store(-900);
                break;
            }
            continue;
        }
        emptyReads = 0;

        const int32_t start = WalkReceived(m_buff.data(), total);

        // Keep the unfinished frame (from the last attempt's start) for the next read.
        carried = total - start;
        // A remainder of 2000 bytes or more without a usable frame is dropped, so it cannot fill
        // the buffer. memmove is needed because the two ranges can overlap.
        if (carried > 0 && carried < kMaxCarryOver) {
            if (start > 0) {
                std::memmove(m_buff.data(), m_buff.data() + start, static_cast<size_t>(carried));
            }
        } else {
            carried = 0;
        }
    }

    // Reached on each way out of the loop, including the timeout.
    WritePacket(kTypeCommand, kStopCommand, sizeof kStopCommand);
    Sleep(20);
    ReadPacket(answer, sizeof answer);
}

// Any received byte counts as presence; the content is not checked. A second read 200 ms later
// gives a slow recorder another chance.
int32_t COnlineCom::WaitForShow(int32_t transport) {
    m_nBTConnectType = transport;
    uint8_t answer[256];
    if (WritePacket(kTypePresence, kPresenceQuery, sizeof kPresenceQuery) <= 0) {
        return 0;
    }
    Sleep(200);
    int32_t got = ReadPacketFast(answer, sizeof answer, 0);
    if (got <= 0) {
        Sleep(200);
        got = ReadPacketFast(answer, sizeof answer, 0);
    }
    return got > 0 ? 1 : 0;
}

int32_t COnlineCom::SetParameters() {
    uint8_t answer[512];
    if (m_nBTConnectType == 1 && _serialPort != nullptr) {
        // Old input is discarded here and by the short read below, so that it is not taken for the
        // reply to the setup entry.
        _serialPort->DiscardBuffers();
    }
    g_nGetExamState.store(2);
    Sleep(10);
    ReadPacketFast(answer, 261, 0);

    const int32_t written = WritePacket(kTypeCommand, kSetupEntry, sizeof kSetupEntry);
    Sleep(20);
    // The reply is expected to be as long as the frame sent. A shorter one gives a negative result
    // and still passes; only 0 counts as no answer.
    if (written <= 0 || ReadPacket(answer, written) == 0) {
        g_nGetExamState.store(-110);
        return 0;
    }

    const int32_t length = SetFilterBuffer(0);
    vexacore::Trace("set filters");
    const int32_t sent = WriteData(m_filterBuff, length);
    if (sent > 0) {
        Sleep(200);
    }
    if (sent <= 0 || ReadPacket(answer, sent) == 0) {
        g_nGetExamState.store(-110);
        return 0;
    }
    return 1;
}

// Closes by the transport passed in, not by the stored connection type.
int32_t COnlineCom::CloseComPort(int32_t transport) {
    if (transport == 1) {
        vexacore::Trace("CloseComPort");
        if (_serialPort != nullptr) {
            _serialPort->CloseStream();
            _serialPort->Close();
        }
    } else {
        vexacore::SocketClose(m_BT_Socket);
        m_BT_Socket = -1;
    }
    // Failures outlive the closing: -110 becomes -111 and -900 stays, while any other state
    // becomes 102.
    int32_t state = g_nGetExamState.load();
    if (state == -110) {
        state = -111;
    } else if (state != -900) {
        state = 102;
    }
    g_nGetExamState.store(state);
    return 1;
}
