// The recorder link object: the frame routines over a byte stream and the acquisition loop of
// the ECG unit's protocol. Frames are built and decoded by the pure codec (frame_codec.h),
// samples by the sample decoder (sample_decoder.h); this object adds the transport, the round
// buffer, the heart rate and the thread flags. No Qt: the service tool and the fuzzers use it too.
//
// Threads: one thread at a time uses the object (the communication thread). The round buffer,
// m_nRoundBuffPos and m_nHR are read concurrently by the live view and the recorder: a slot is
// complete before the position that covers it is stored (release ordering); readers load the
// position with acquire ordering. The flags (Flags()) are written and read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/byte_stream.h"
#include "link/frame_codec.h"
#include "link/link_flags.h"
#include "link/sample_decoder.h"
#include "vexacore/qrs_detection.h"
#include "vexacore/records.h"

// Loop timing. The defaults are the unit's real-time pace; tests and tools that drive a simulated
// unit faster than real time shorten the pause and allow larger reads.
struct CLinkTiming {
    int nCycleSleepMs = 40;   // pause of the acquisition cycle after each read
    int nFastReadMax = 1000;  // bytes taken per ReadPacketFast in the loop
    int nMaxEmptyReads = 60;  // empty reads in a row after which the stream counts as lost
};

class COnlineCom {
  public:
    static constexpr int kRoundBufferWords = 845000;  // 65,000 slots of 13 words
    static constexpr int kSlotWords = ::kSlotWords;
    static constexpr int kAckBlockWords = 3250;  // one acknowledgement per 250 samples
    static constexpr int kReceiveBufferSize = 100000;
    static constexpr int kMaxBody = kMaxFrameBody;
    static constexpr int32_t kFrameSkip = ::kFrameSkip;
    static constexpr int32_t kFrameCutOff = ::kFrameCutOff;

    // signalBuffer: the round buffer of kRoundBufferWords words; filters: the current settings.
    // Neither is owned; both outlive the object.
    COnlineCom(int16_t* signalBuffer, vexacore::online_sig_filters* filters);
    COnlineCom(const COnlineCom&) = delete;
    COnlineCom& operator=(const COnlineCom&) = delete;

    // The transport (not owned; nullptr detaches). Its kind becomes m_nBTConnectType.
    void AttachStream(CByteStream* stream);
    CByteStream* Stream() const { return m_pStream; }
    void SetTiming(const CLinkTiming& timing) { m_timing = timing; }
    // New filter settings, from any thread (the frame routines read them under the same lock).
    void SetFilters(const vexacore::online_sig_filters& filters);

    // The link's thread flags, and ResetFlags: every flag to 0 and the heart-rate detector to a
    // new detector's state.
    CLinkFlags& Flags() { return m_flags; }
    const CLinkFlags& Flags() const { return m_flags; }
    void ResetFlags();

    // Frame routines.
    int32_t WritePacket(uint8_t type, const uint8_t* payload, int16_t length);
    int32_t WriteData(const uint8_t* bytes, int32_t count);
    int32_t SetFilterBuffer(int32_t nFilter);
    int32_t ReadPacket(uint8_t* buffer, int32_t count);
    int32_t ReadPacketFast(uint8_t* buffer, int32_t maxCount, int32_t offset);
    int32_t GetDataPacket(const uint8_t* buffer, int32_t size, int32_t* pos, int32_t* type,
                          int32_t* bodySize, int32_t* number);

    // The acquisition loop; returns when the view closes, a reset is asked, the link ends or the
    // stream stops.
    void MainLoop(int32_t nConnectType);

    // The decode path of the loop, also used on its own by the benchmark and the fuzzer:
    // BeginStream forgets the previous frame number and the heart-rate counters; WalkReceived
    // decodes every complete frame of data[0, total), stores the samples and returns the start
    // of the last attempt (the unfinished frame to keep for the next read).
    void BeginStream();
    int32_t WalkReceived(const uint8_t* data, int32_t total);

    // Presence query: 1 when the unit answered anything, else 0.
    int32_t WaitForShow(int32_t transport);
    // Parameter set-up (set-up entry, then the filter entries): 1, or 0 with state -110.
    int32_t SetParameters();
    // Closes the transport and moves the connection state on; returns 1.
    int32_t CloseComPort(int32_t transport);

    // For readers on other threads.
    int32_t RoundBufferPosition() const { return m_nRoundBuffPos.load(std::memory_order_acquire); }
    int32_t HeartRate() const { return m_nHR.load(std::memory_order_relaxed); }
    const int16_t* SignalBuffer() const { return m_signalBuffer; }
    // The body of the last frame GetDataPacket decoded.
    const uint8_t* PacketData() const { return m_pPacketData; }
    int32_t CurrentPacket() const { return m_nCurrPacket; }
    // The last filter frame built by SetFilterBuffer (bytes as sent).
    const uint8_t* FilterBuffer() const { return m_filterBuff; }

  private:
    int32_t BuildFrame(uint8_t* out, uint8_t type, const uint8_t* payload, int length);
    int32_t SendBytes(const uint8_t* bytes, int32_t count, const char* traceText);
    void StoreSlotPosition(int32_t position);
    void HandleSample(const uint8_t* body, int32_t number);
    void WriteFilledSlots(int count);
    void Sleep(int ms) const;

    int32_t m_nBTConnectType = CByteStream::kSerialPort;
    CByteStream* m_pStream = nullptr;
    int32_t m_nCurrPacket = 0;
    CLinkTiming m_timing;
    CLinkFlags m_flags;
    vexacore::CQrsDetector m_qrsDetector;
    CSampleDecoder m_decoder;

    uint8_t m_sendingBuff[kMaxFrameSize] = {};
    uint8_t m_filterBuff[kMaxFrameSize] = {};
    std::vector<uint8_t> m_buff;
    uint8_t m_pPacketData[kMaxFrameBody + 3] = {};

    int16_t* m_signalBuffer;
    vexacore::online_sig_filters* m_pCurrFilters;
    std::mutex m_filterLock;  // guards *m_pCurrFilters between SetFilters and the frame routines
    std::atomic<int32_t> m_nRoundBuffPos{0};
    std::atomic<int32_t> m_nHR{0};
    int32_t m_nPrevStartAck = 0;

    // Acquisition state of one MainLoop call.
    int32_t m_nDecimation = 0;  // counts samples for the heart rate (every second one)
    int32_t m_nSinceQrs = 0;    // detector samples since the last QRS
};
