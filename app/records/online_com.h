// The recorder link: the frame routines and the acquisition loop of the ECG unit's protocol.
//
// Frames are delimited by 0x80, use 0x81 as escape byte and end with a CRC-7 byte; the format
// is described beside GetDataPacket and WritePacket. The link object itself has no window and no
// Qt: it talks to one of two transports, a serial port behind the small CSerialPortBase
// interface (QSerialPort in the program, termios in the command-line tool) or a connected
// non-blocking stream socket (Bluetooth RFCOMM; a socket pair in tests).
//
// Threads: one thread at a time uses the object (the communication thread). The round buffer,
// m_nRoundBuffPos and m_nHR are read concurrently by the live view and the recorder: a slot is
// complete before the position that covers it is stored (release ordering); readers load the
// position with acquire ordering.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vexacore/records.h"

// What the frame routines need of a serial port. Used blocking, on the thread that owns it.
class CSerialPortBase {
  public:
    virtual ~CSerialPortBase() = default;
    // Bytes waiting to be read; -1 on an error.
    virtual int BytesToRead() = 0;
    // Waits up to the port's read time-out for at least one byte and returns the bytes available,
    // at most count; 0 on time-out, -1 on an error.
    virtual int Read(uint8_t* data, int count) = 0;
    // Writes all bytes within the port's write time-out; count on success, -1 on time-out/error.
    virtual int Write(const uint8_t* data, int count) = 0;
    // Discards both port buffers.
    virtual void DiscardBuffers() = 0;
    // Closes the port's stream, then the port.
    virtual void CloseStream() {}
    virtual void Close() = 0;
    // Text of the last failure, for traces.
    virtual std::string ErrorText() { return {}; }
};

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
    static constexpr int kSlotWords = 13;
    static constexpr int kAckBlockWords = 3250;  // one acknowledgement per 250 samples
    static constexpr int kReceiveBufferSize = 100000;
    static constexpr int kMaxBody = 257;  // decoded body bytes of one frame

    // Results of GetDataPacket besides a frame type.
    static constexpr int32_t kFrameSkip = 0;     // bad CRC, too long or too short
    static constexpr int32_t kFrameCutOff = -1;  // the buffer ended before the frame did

    // signalBuffer: the round buffer of kRoundBufferWords words; filters: the current settings.
    // Neither is owned; both outlive the object.
    COnlineCom(int16_t* signalBuffer, online_sig_filters* filters);
    COnlineCom(const COnlineCom&) = delete;
    COnlineCom& operator=(const COnlineCom&) = delete;

    // Transports (not owned). The serial port is used when m_nBTConnectType is 1, the socket
    // otherwise; the socket must be connected and is switched to non-blocking.
    void AttachSerialPort(CSerialPortBase* port) { _serialPort = port; }
    void AttachSocket(int socket);
    void SetTiming(const CLinkTiming& timing) { m_timing = timing; }
    void SetTransport(int32_t nConnectType) { m_nBTConnectType = nConnectType; }

    // Frame routines.
    int32_t WritePacket(uint8_t type, const uint8_t* payload, int16_t length);
    int32_t WriteData(const uint8_t* bytes, int32_t count);
    int32_t SetFilterBuffer(int32_t nFilter);
    int32_t ReadPacket(uint8_t* buffer, int32_t count);
    int32_t ReadPacketFast(uint8_t* buffer, int32_t maxCount, int32_t offset);
    int32_t GetDataPacket(const uint8_t* buffer, int32_t size, int32_t* pos, int32_t* type,
                          int32_t* bodySize, int32_t* number);

    // The acquisition loop; returns when the view closes, a reset is asked, the program ends
    // or the stream stops.
    void MainLoop(int32_t nConnectType);

    // The decode path of the loop, also used on its own by the benchmark: BeginStream forgets the
    // previous frame number and the heart-rate counters; WalkReceived decodes every complete
    // frame of data[0, total), stores the samples and returns the start of the last attempt (the
    // unfinished frame to keep for the next read).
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

    int32_t m_nBTConnectType = 1;
    CSerialPortBase* _serialPort = nullptr;
    int m_BT_Socket = -1;
    int32_t m_nCurrPacket = 0;
    CLinkTiming m_timing;

    // The frame being built: at most 256 payload bytes, each of which may be escaped, plus start,
    // type, the escaped sequence byte, CRC and end.
    uint8_t m_sendingBuff[520] = {};
    uint8_t m_pSendingBuff[2560] = {};
    uint8_t m_writeBuff[512] = {};
    uint8_t m_startAckBuff[50] = {};
    uint8_t m_filterBuff[50] = {};
    std::vector<uint8_t> m_buff;
    std::vector<uint8_t> m_pReceivedBuff;
    uint8_t m_pPacketData[512] = {};

    int16_t* m_signalBuffer;
    online_sig_filters* m_pCurrFilters;
    std::atomic<int32_t> m_nRoundBuffPos{0};
    std::atomic<int32_t> m_nHR{0};
    int32_t m_nPrevStartAck = 0;

    // Acquisition state of one MainLoop call.
    int32_t m_nPrevFrame = -1;  // previous frame number, -1 = none yet
    int32_t m_nDecimation = 0;  // counts samples for the heart rate (every second one)
    int32_t m_nSinceQrs = 0;    // detector samples since the last QRS
};
