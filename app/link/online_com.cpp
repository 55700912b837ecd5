/*
 * Speaks the recorder's protocol over an attached CByteStream: commands go out as frames, and
 * received sample frames become slots in a ring buffer. WaitForShow looks for the unit,
 * SetParameters configures it, MainLoop streams until a flag or silence ends it, and CloseComPort
 * closes the stream and settles the final state. Without AttachStream every read and write returns
 * 0. Other threads meet this one through the atomic m_flags, the slot position m_nRoundBuffPos and
 * the filter settings guarded by m_filterLock.
 */
#include "link/online_com.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vexacore/messages.h"

namespace {

// Frame types and the command payloads the PC sends.
constexpr uint8_t kTypeCommand = 1;
constexpr uint8_t kTypePresence = 2;
constexpr uint8_t kTypeAck = 3;
constexpr uint8_t kTypeSample = 4;
constexpr uint8_t kStartCommand[] = {47, 0, 0};
constexpr uint8_t kStopCommand[] = {48, 0, 0};
constexpr uint8_t kPresenceQuery[] = {46, 0, 0};
constexpr uint8_t kStreamAck[] = {47, 0, 0};
constexpr uint8_t kSetupEntry[] = {0, 3, 0, 0x54, 0x32, 0x00};  // tag 0, length 3, "T2"

// Filter entries: tag, 16-bit little-endian length, value.
constexpr uint8_t kIsolineTag = 27;
constexpr uint8_t kLowPassTag = 28;
constexpr uint8_t kMainsTag = 29;

// A remainder of this many bytes or more is dropped by MainLoop instead of being carried to the
// next read.
constexpr int kMaxCarryOver = 2000;
// With fewer bytes than this left after a skipped frame, WalkReceived stops and waits for more
// data.
constexpr int kResyncReserve = 100;

// Serial port waits: the count of waiting bytes is polled every 20 ms, at most 40 times; a read
// then waits up to the port's read time-out.
constexpr int kPollMs = 20;
constexpr int kPollAttempts = 40;
constexpr int kSerialReadTimeoutMs = 2500;
constexpr int kSocketReadLimitMs = 3000;

}  // namespace

// signalBuffer must be non-null and hold kRoundBufferWords values, as HandleSample writes straight
// into it. filters may be null; SetFilterBuffer then encodes zeros.
COnlineCom::COnlineCom(int16_t* signalBuffer, vexacore::online_sig_filters* filters)
    : m_buff(kReceiveBufferSize, 0), m_signalBuffer(signalBuffer), m_pCurrFilters(filters) {}

// Passing null detaches the stream but keeps the last connection type.
void COnlineCom::AttachStream(CByteStream* stream) {
    m_pStream = stream;
    if (stream != nullptr) {
        m_nBTConnectType = stream->ConnectType();
    }
}

void COnlineCom::SetFilters(const vexacore::online_sig_filters& filters) {
    // SetFilterBuffer copies the struct under the same lock, so a frame never mixes old and new
    // settings. Storing them sends nothing; MainLoop sends when g_nChangeFilters is 1.
    const std::lock_guard<std::mutex> lock(m_filterLock);
    if (m_pCurrFilters != nullptr) {
        *m_pCurrFilters = filters;
    }
}

void COnlineCom::ResetFlags() {
    m_flags.Reset();
    m_qrsDetector.Reset();
}

void COnlineCom::Sleep(int ms) const {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The sequence byte is the frame counter modulo 256; the counter grows with every frame built.
int32_t COnlineCom::BuildFrame(uint8_t* out, uint8_t type, const uint8_t* payload, int length) {
    const auto sequence = static_cast<uint8_t>(m_nCurrPacket & 0xFF);
    ++m_nCurrPacket;
    return EncodeFrame(type, sequence, payload, length, out);
}

int32_t COnlineCom::SendBytes(const uint8_t* bytes, int32_t count, const char* traceText) {
    if (m_pStream == nullptr) {
        return 0;
    }
    // A short write counts as a failure, so callers see either the full count or 0.
    if (m_pStream->Write(bytes, count) != count) {
        if (m_nBTConnectType == CByteStream::kSerialPort) {
            vexacore::Trace(std::string(traceText) + " " + m_pStream->ErrorText());
        }
        return 0;
    }
    return count;
}

int32_t COnlineCom::WritePacket(uint8_t type, const uint8_t* payload, int16_t length) {
    if (length < 0 || (length > 0 && payload == nullptr)) {
        length = 0;
    }
    // The size returned is that of the whole frame with its escapes, not the payload length;
    // SetParameters uses it as the length of the answer to read.
    const int32_t size = BuildFrame(m_sendingBuff, type, payload, length);
    return SendBytes(m_sendingBuff, size, "Write Packet Exception:");
}

int32_t COnlineCom::WriteData(const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0) {
        return 0;
    }
    return SendBytes(bytes, count, "COnlineCom::WriteData Exception:");
}

int32_t COnlineCom::SetFilterBuffer(int32_t nFilter) {
    vexacore::online_sig_filters filters{};
    {
        const std::lock_guard<std::mutex> lock(m_filterLock);
        if (m_pCurrFilters != nullptr) {
            filters = *m_pCurrFilters;
        }
    }
    // Each entry is tag, length, value, low byte first. In the full set the tags fall at payload
    // offsets 0, 5 and 10, which WalkReceived finds at body offsets 2, 7 and 12, behind the type
    // and number bytes.
    const uint8_t isoline[] = {kIsolineTag, 2, 0, static_cast<uint8_t>(filters.highPass & 0xFF), 0};
    const uint8_t lowPass[] = {kLowPassTag, 2, 0, static_cast<uint8_t>(filters.lowPass & 0xFF), 0};
    // 50 is sent as 2, 60 as 1 and any other value as 0.
    const uint8_t mainsCode = filters.mains == 50 ? 2 : (filters.mains == 60 ? 1 : 0);
    const uint8_t mains[] = {kMainsTag, 1, 0, mainsCode};

    uint8_t payload[sizeof isoline + sizeof lowPass + sizeof mains] = {};
    int length = 0;
    auto append = [&](const uint8_t* entry, int size) {
        std::memcpy(payload + length, entry, static_cast<size_t>(size));
        length += size;
    };
    switch (nFilter) {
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

int32_t COnlineCom::ReadPacket(uint8_t* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0 || m_pStream == nullptr) {
        return 0;
    }
    if (count > kReceiveBufferSize) {
        count = kReceiveBufferSize;
    }
    int32_t received = 0;
    if (m_nBTConnectType == CByteStream::kSerialPort) {
        for (int attempt = 0; attempt < kPollAttempts; ++attempt) {
            if (m_flags.g_nAppExit.load() != 0) {
                return 0;
            }
            const int waiting = m_pStream->BytesToRead();
            // A negative count also ends the polling; the read below then decides the outcome.
            if (waiting < 0 || waiting >= count) {
                break;
            }
            Sleep(kPollMs);
        }
        const int n = m_pStream->Read(buffer, count, kSerialReadTimeoutMs);
        if (n < 0) {
            vexacore::Trace("Read serialPort exception " + m_pStream->ErrorText());
            return 0;
        }
        received = n;
    } else {
        const auto start = std::chrono::steady_clock::now();
        for (int attempt = 0; attempt < kPollAttempts && received < count; ++attempt) {
            Sleep(kPollMs);
            if (m_flags.g_nAppExit.load() != 0) {
                return 0;
            }
            const int n = m_pStream->Read(buffer + received, count - received, 0);
            // A negative result is treated like no data, and the loop tries again until its
            // attempts or time run out.
            if (n > 0) {
                received += n;
            }
            // The sleeps alone add up to 800 ms, so this limit matters only when the reads
            // themselves take long.
            if (std::chrono::steady_clock::now() - start >=
                std::chrono::milliseconds(kSocketReadLimitMs)) {
                break;
            }
        }
    }
    // A partial answer is returned negated: 5 of 8 bytes give -5. Only 0 means that nothing usable
    // came, and that is what SetParameters tests for.
    return received == count ? count : -received;
}

// Makes one read and returns what it got. maxCount limits the new bytes only, so the buffer needs
// room for offset + maxCount.
int32_t COnlineCom::ReadPacketFast(uint8_t* buffer, int32_t maxCount, int32_t offset) {
    if (buffer == nullptr || maxCount <= 0 || offset < 0 || m_pStream == nullptr) {
        return 0;
    }
    if (m_nBTConnectType == CByteStream::kSerialPort) {
        const int waiting = m_pStream->BytesToRead();
        if (waiting <= 0) {
            return 0;
        }
        // Asking for no more than is already waiting keeps the read from sitting out its time-out.
        const int take = waiting < maxCount ? waiting : maxCount;
        const int n = m_pStream->Read(buffer + offset, take, kSerialReadTimeoutMs);
        if (n < 0) {
            vexacore::Trace("ReadPacketFast Exception: " + m_pStream->ErrorText());
            return 0;
        }
        return n;
    }
    if (maxCount > kReceiveBufferSize) {
        maxCount = kReceiveBufferSize;
    }
    const int n = m_pStream->Read(buffer + offset, maxCount, 0);
    if (n <= 0) {
        // Pauses after an empty socket read so that a polling caller does not spin.
        Sleep(kPollMs);
        return 0;
    }
    return n;
}

int32_t COnlineCom::GetDataPacket(const uint8_t* buffer, int32_t size, int32_t* pos, int32_t* type,
                                  int32_t* bodySize, int32_t* number) {
    // The body lands in m_pPacketData, which the next call overwrites, so it must be used before
    // then.
    return DecodeFrame(buffer, size, pos, m_pPacketData, bodySize, type, number);
}

void COnlineCom::StoreSlotPosition(int32_t position) {
    // On wrapping, the acknowledgement block restarts too; otherwise HandleSample would send none
    // until the position passed the old block again.
    if (position >= kRoundBufferWords) {
        position = 0;
        m_nPrevStartAck = 0;
    }
    // The release store comes after the slot's samples are written, so a reader that loads the
    // position with acquire sees them complete.
    m_nRoundBuffPos.store(position, std::memory_order_release);
}

void COnlineCom::WriteFilledSlots(int count) {
    for (int i = 0; i < count; ++i) {
        const int32_t p = m_nRoundBuffPos.load(std::memory_order_relaxed);
        std::memset(m_signalBuffer + p, 0, kSlotWords * sizeof(int16_t));
        StoreSlotPosition(p + kSlotWords);
    }
}

void COnlineCom::HandleSample(const uint8_t* body, int32_t number) {
    const CFrameGap gap = m_decoder.NextFrame(number);
    // Zeroed slots stand in for lost frames and go in first, so the new sample keeps its place in
    // time; the position must therefore be loaded after this call.
    WriteFilledSlots(gap.nFill);
    if (gap.bBreak) {
        m_flags.g_nBreakSave.store(1);
    }

    const int32_t p = m_nRoundBuffPos.load(std::memory_order_relaxed);
    int16_t* slot = m_signalBuffer + p;
    m_flags.g_bShowInop.store(CSampleDecoder::DecodeSample(body, slot));

    // Heart rate from every second sample (the 3rd, 5th, 7th ... of this call).
    if (++m_nDecimation >= 3) {
        m_nDecimation = 1;
        // Counts detector samples, 250 per second by the 4.8 s limit of 1200. A beat after 250 of
        // them gives 15000 / 250 = 60 per minute. Counting before the division keeps the divisor
        // at 1 or more.
        ++m_nSinceQrs;
        if (m_qrsDetector.Detect(slot[0] / 10, 0) != 0) {
            // The first beat after the start or after a pause of more than 4.8 s gives no
            // rate: the count then spans no beat-to-beat interval.
            m_nHR.store(m_nSinceQrs <= 1200 ? 15000 / m_nSinceQrs : 0);
            m_nSinceQrs = 0;
        } else if (m_nSinceQrs > 1200) {
            m_nHR.store(0);
        }
    }

    // Acknowledges once per block: from block 0, the first slot that starts beyond kAckBlockWords
    // sends one and sets m_nPrevStartAck to 1, so the next waits until 2 * kAckBlockWords is
    // passed.
    if (p > (m_nPrevStartAck + 1) * kAckBlockWords) {
        m_nPrevStartAck = p / kAckBlockWords;
        WritePacket(kTypeAck, kStreamAck, sizeof kStreamAck);
    }
    StoreSlotPosition(p + kSlotWords);
}

// Must run before the first sample of a stream, or the decimation and beat counts would continue
// from the previous one.
void COnlineCom::BeginStream() {
    m_decoder.Restart();
    m_nDecimation = 0;
    m_nSinceQrs = 0;
}

// Handles every complete frame in the buffer and returns where the last attempt began, which is
// where MainLoop starts its carry-over. If the data ends exactly on a closing 0x80, that byte
// alone is returned as the start and serves as the opening of the next frame.
int32_t COnlineCom::WalkReceived(const uint8_t* data, int32_t total) {
    int32_t pos = 0;
    int32_t start = 0;
    while (pos < total) {
        start = pos;
        int32_t type = 0;
        int32_t bodySize = 0;
        int32_t number = 0;
        const int32_t result = GetDataPacket(data, total, &pos, &type, &bodySize, &number);
        // 3 is kTypeAck. Only an answer with all three filter tags in place confirms a filter
        // change; the size check keeps the test from reading bytes left by an earlier frame.
        if (result == 3) {
            if (bodySize > 12 && m_pPacketData[2] == kIsolineTag &&
                m_pPacketData[7] == kLowPassTag && m_pPacketData[12] == kMainsTag) {
                m_flags.g_nChangeFilters.store(3);
            }
        } else if (result == kTypeSample && bodySize == kSampleBodySize) {
            HandleSample(m_pPacketData, number);
        } else if (result == kFrameSkip) {
            // Steps off the current byte first, because it may be the very delimiter on which
            // decoding stopped.
            ++pos;
            while (pos < total && data[pos] != kFrameDelimiter) {
                ++pos;
            }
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
    // Takes the answer off the stream without checking it; a silent unit is noticed later through
    // empty reads. Eight bytes is the size of an unescaped frame with three payload bytes.
    ReadPacket(answer, sizeof answer);

    m_nRoundBuffPos.store(0, std::memory_order_release);
    m_flags.g_nGetExamState.store(10);
    vexacore::Trace("ONLINE_PACKET_SET  g_nGetExamState = 10");

    int32_t carried = 0;
    int emptyReads = 0;
    BeginStream();

    while (m_flags.g_nAppExit.load() == 0 && m_flags.g_nShowOnline.load() == 1 &&
           m_flags.g_nResetConn.load() != 1) {
        if (m_flags.g_nChangeFilters.load() == 1) {
            const int32_t length = SetFilterBuffer(0);
            // Moving to 2 keeps the next cycle from sending the same request again.
            m_flags.g_nChangeFilters.store(2);
            WriteData(m_filterBuff, length);
        }

        const int32_t got = ReadPacketFast(m_buff.data(), m_timing.nFastReadMax, carried);
        const int32_t total = carried + got;
        Sleep(m_timing.nCycleSleepMs);
        if (got <= 0) {
            // Only consecutive empty reads count. The carried bytes are kept meanwhile, so a frame
            // split by a pause can still be completed.
            if (++emptyReads > m_timing.nMaxEmptyReads) {
                m_flags.g_nGetExamState.store(-900);
                break;
            }
            continue;
        }
        emptyReads = 0;

        const int32_t start = WalkReceived(m_buff.data(), total);

        // Keep the unfinished frame (from the last attempt's start) for the next read.
        carried = total - start;
        if (carried > 0 && carried < kMaxCarryOver) {
            // With total 130 and start 30, 100 bytes move down by 30; the ranges overlap, hence
            // memmove. At start 0 they are already in place.
            if (start > 0) {
                std::memmove(m_buff.data(), m_buff.data() + start, static_cast<size_t>(carried));
            }
        } else {
            carried = 0;
        }
    }

    // Sent however the loop ended, including after the state became -900.
    WritePacket(kTypeCommand, kStopCommand, sizeof kStopCommand);
    Sleep(20);
    ReadPacket(answer, sizeof answer);
}

int32_t COnlineCom::WaitForShow(int32_t transport) {
    m_nBTConnectType = transport;
    uint8_t answer[256];
    if (WritePacket(kTypePresence, kPresenceQuery, sizeof kPresenceQuery) <= 0) {
        return 0;
    }
    Sleep(200);
    // Any bytes at all count as a sign of the unit; they are not decoded. A slow unit gets a
    // second chance after another 200 ms.
    int32_t got = ReadPacketFast(answer, sizeof answer, 0);
    if (got <= 0) {
        Sleep(200);
        got = ReadPacketFast(answer, sizeof answer, 0);
    }
    return got > 0 ? 1 : 0;
}

int32_t COnlineCom::SetParameters() {
    uint8_t answer[512];
    if (m_nBTConnectType == CByteStream::kSerialPort && m_pStream != nullptr) {
        // Drops stale bytes, which would otherwise be taken for the answer to the setup command.
        m_pStream->DiscardBuffers();
    }
    m_flags.g_nGetExamState.store(2);
    Sleep(10);
    ReadPacketFast(answer, 261, 0);

    const int32_t written = WritePacket(kTypeCommand, kSetupEntry, sizeof kSetupEntry);
    Sleep(20);
    // The answer is expected to be as long as the command sent, but a partial one passes as well;
    // only complete silence or a failed write ends in -110.
    if (written <= 0 || ReadPacket(answer, written) == 0) {
        m_flags.g_nGetExamState.store(-110);
        return 0;
    }

    const int32_t length = SetFilterBuffer(0);
    vexacore::Trace("set filters");
    const int32_t sent = WriteData(m_filterBuff, length);
    if (sent > 0) {
        Sleep(200);
    }
    if (sent <= 0 || ReadPacket(answer, sent) == 0) {
        m_flags.g_nGetExamState.store(-110);
        return 0;
    }
    return 1;
}

int32_t COnlineCom::CloseComPort(int32_t transport) {
    if (transport == CByteStream::kSerialPort) {
        vexacore::Trace("CloseComPort");
    }
    if (m_pStream != nullptr) {
        m_pStream->Close();
    }
    // A lost stream and a unit that stopped answering stay visible as what they are; any other
    // state becomes "closed".
    int32_t state = m_flags.g_nGetExamState.load();
    // Runs even without a stream, so the state is always settled: 10 becomes 102, -110 becomes
    // -111, and -900 and -112 stay.
    if (state == -110) {
        state = -111;
    } else if (state != -900 && state != -112) {
        state = 102;
    }
    m_flags.g_nGetExamState.store(state);
    return 1;
}
