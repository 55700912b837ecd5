// The one byte-stream interface under the recorder link. The frame routines see nothing but a
// stream of bytes; a serial port (Qt Serial Port in the program, termios in the service tool), a
// connected stream socket (Bluetooth RFCOMM, a socket pair, a local socket) and the simulated unit
// in-process are small adapters over it.
//
// A stream is used by one thread at a time (the communication thread), blocking with time-outs.
#pragma once

#include <cstdint>
#include <string>

class CByteStream {
  public:
    // What the frame routines call the transport: 1 for a serial port, 0 for a socket.
    static constexpr int32_t kSerialPort = 1;
    static constexpr int32_t kSocket = 0;

    virtual ~CByteStream() = default;

    // kSerialPort or kSocket: a serial port is read with the serial port's waits, a socket with
    // the socket's (the link's traces and the connection cycle follow it too).
    virtual int32_t ConnectType() const = 0;
    // Bytes waiting to be read; -1 on an error.
    virtual int BytesToRead() = 0;
    // Waits up to timeoutMs (0: not at all) for at least one byte and reads the bytes available,
    // at most count. Returns the count read, 0 when nothing came in time, -1 on an error.
    virtual int Read(uint8_t* data, int count, int timeoutMs) = 0;
    // Writes all count bytes; count on success, -1 on a time-out or an error.
    virtual int Write(const uint8_t* data, int count) = 0;
    // Discards whatever is waiting in both directions.
    virtual void DiscardBuffers() = 0;
    // Closes the stream; further calls fail. Closing twice is harmless.
    virtual void Close() = 0;
    // Text of the last failure, for traces.
    virtual std::string ErrorText() const { return {}; }
};
